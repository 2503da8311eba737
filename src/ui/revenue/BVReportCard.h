#pragma once
// BVReportCard: one report laid out as a tall white card, made only to be drawn into the report
// PDF. Class-level operations only; every call builds new views. Main thread only.
//
// The card keeps its own light palette in the light and the dark style alike, so a report looks
// the same whatever the screen's theme.

#include "Json.h"

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QWidget;

class BVReportCard {
  public:
    // The width of the report PDF page, in points, and its least height.
    static constexpr int pdfWidth = 595;
    static constexpr int pdfMinHeight = 842;

    // The fixed palette.
    static QColor RInk();
    static QColor RHair();
    static QColor RGold();
    static QColor RNavy();
    static QColor RSub();
    static QColor RGreen();
    static QColor RRed();

    // A label in the system font at size points, wrapping over as many lines as it needs.
    static QLabel* lbl(const QString& text, double size, bool bold, const QColor& color);
    // Left text in RInk, a flexible gap, the right text hugging its width in rightColor; both in the
    // same size and weight, top-aligned so a wrapped left text keeps the value on its first line.
    static QWidget* rowLeft(const QString& left, const QString& right, const QColor& rightColor, bool bold,
                            double size);
    // A rule 1 point high in RHair, as wide as its stack.
    static QWidget* hairline();

    // The card for report, laid out at width, its frame (0, 0, width, content height rounded up).
    static std::unique_ptr<QWidget> cardViewForReport(const Json& report, int width);

    // The report PDF: the card at pdfWidth drawn as vectors on one page pdfWidth wide and
    // max(card height, pdfMinHeight) high (see BVOnePagePdf for a card too tall for one page);
    // nullopt when the PDF cannot be made.
    static std::optional<std::string> pdfDataForReport(const Json& report);
};
