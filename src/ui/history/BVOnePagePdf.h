#pragma once
// A PDF of one page: one image, the page the image's size in points, or whatever a painter draws
// on a page of a given size.

#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>
#include <string>

class QPainter;

// PDF viewers refuse pages longer than this many points on a side (the format's own limit).
inline constexpr double BVPdfMaxPagePoints = 14400.0;

// The PDF bytes, or nullopt when image is null or the PDF cannot be written. A page that would be
// longer than BVPdfMaxPagePoints is scaled down as a whole to fit, so the file stays one page that
// viewers open.
std::optional<std::string> BVOnePagePdf(const QImage& image);

// The PDF bytes of one page of points in size on which draw paints, in points from the top left,
// as vectors; the same scaling rule holds for a page too long. nullopt when it cannot be written.
// Text comes out at the size it has on screen: a point of the page is a pixel of the screen.
std::optional<std::string> BVOnePagePdf(const QSizeF& points, const std::function<void(QPainter&)>& draw);
