#include "BVOnePagePdf.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>

#include <algorithm>
#include <cmath>

std::optional<std::string> BVOnePagePdf(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    const QSizeF points = image.deviceIndependentSize();
    return BVOnePagePdf(points, [&image, points](QPainter& painter) {
        painter.drawImage(QRectF(QPointF(0, 0), points), image);
    });
}

std::optional<std::string> BVOnePagePdf(const QSizeF& points, const std::function<void(QPainter&)>& draw)
{
    if (points.isEmpty()) return std::nullopt;
    const double longest = std::max(points.width(), points.height());
    const double scale = longest > BVPdfMaxPagePoints ? BVPdfMaxPagePoints / longest : 1.0;
    const QSizeF page(std::max(1.0, points.width() * scale), std::max(1.0, points.height() * scale));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator("Kavoli");
        // The screen's resolution: fonts sized in screen points resolve to the same size on the page.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int dpi =
            std::max(1, static_cast<int>(std::lround(screen ? screen->logicalDotsPerInchY() : 96.0)));
        writer.setResolution(dpi);
        // ExactMatch: a size close to a standard paper size must not snap to it.
        writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) return std::nullopt;
        const double unitsPerPoint = dpi / 72.0;
        painter.scale(unitsPerPoint * scale, unitsPerPoint * scale);
        draw(painter);
        if (!painter.end()) return std::nullopt;
    }
    if (bytes.isEmpty()) return std::nullopt;
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
