// The card laid out off screen and drawn into an image and a one-page PDF.
#include "BVInvoiceCard.h"

#include "BVOnePagePdf.h"

#include <QLayout>
#include <QPainter>
#include <QWidget>

namespace {

bool& renderFails()
{
    static bool fails = false;
    return fails;
}

} // namespace

std::unique_ptr<QWidget> BVInvoiceCard::renderedCardForInvoice(const Json& invoice, int width, QSize* size)
{
    QWidget* card = cardForInvoice(invoice, width);
    auto host = std::make_unique<QWidget>();
    host->setObjectName("BVInvoiceCard.host");
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, Qt::white);
    host->setPalette(palette);
    host->setGeometry(0, 0, width, 100);
    card->setParent(host.get());
    card->setGeometry(0, 0, width, 100);

    // The wrapping labels decide the height, so it is asked for at the card's width; a layout pass
    // at the provisional height would be thrown away.
    card->ensurePolished();
    const int height = std::max(card->layout()->totalHeightForWidth(width), card->minimumSizeHint().height());
    host->setGeometry(0, 0, width, height);
    card->setGeometry(0, 0, width, height);
    // A hidden widget hears of its new size only when drawn; lay it out now, so that the host
    // handed back is laid out at its final size.
    card->layout()->invalidate();
    card->layout()->activate();
    if (size) *size = QSize(width, height);
    return host;
}

void BVInvoiceCard::setRenderFailsForTesting(bool fails)
{
    renderFails() = fails;
}

QImage BVInvoiceCard::renderedImageForInvoice(const Json& invoice)
{
    if (renderFails()) return QImage();
    QSize size;
    const std::unique_ptr<QWidget> host = renderedCardForInvoice(invoice, exportWidth, &size);
    return imageOfRenderedCard(*host, size);
}

QImage BVInvoiceCard::imageOfRenderedCard(QWidget& host, const QSize& size)
{
    if (size.isEmpty()) return QImage();
    // RGB32: an opaque image, so a PDF holds it without a separate transparency mask.
    QImage image(size * 2, QImage::Format_RGB32);
    if (image.isNull()) return QImage(); // too large to allocate
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    host.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

std::optional<std::string> BVInvoiceCard::pdfDataForInvoice(const Json& invoice)
{
    const QImage image = renderedImageForInvoice(invoice);
    if (image.isNull()) return std::nullopt;
    return BVOnePagePdf(image);
}
