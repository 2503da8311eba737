#include "BVOnePagePdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

std::optional<std::string> BVOnePagePdf(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    const QSizeF points = image.deviceIndependentSize();
    const double longest = std::max(points.width(), points.height());
    const double scale = longest > BVPdfMaxPagePoints ? BVPdfMaxPagePoints / longest : 1.0;
    const QSizeF page(std::max(1.0, points.width() * scale), std::max(1.0, points.height() * scale));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator("Kavoli");
        // ExactMatch: a size close to a standard paper size must not snap to it.
        writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) return std::nullopt;
        painter.drawImage(QRectF(0, 0, writer.width(), writer.height()), image);
        if (!painter.end()) return std::nullopt;
    }
    if (bytes.isEmpty()) return std::nullopt;
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
