#pragma once
// A PDF of one page holding one image, the page the image's size in points.

#include <QImage>

#include <optional>
#include <string>

// PDF viewers refuse pages longer than this many points on a side (the format's own limit).
inline constexpr double BVPdfMaxPagePoints = 14400.0;

// The PDF bytes, or nullopt when image is null or the PDF cannot be written. A page that would be
// longer than BVPdfMaxPagePoints is scaled down as a whole to fit, so the file stays one page that
// viewers open.
std::optional<std::string> BVOnePagePdf(const QImage& image);
