#pragma once
// The pieces the invoice form's card is made of: numbered chips and headers, block frames,
// captions, summary lines, segment looks and buttons, and label setters that touch a label only
// when its text or colour really changes (the form rewrites every label on each keystroke).

#include "Appearance.h"
#include "Json.h"

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class SegmentedControl;

// A navy chip with a two-digit number in gold.
QWidget* BVNumberChip(const QString& number);
// Bold, quiet 11.5-point caption.
QLabel* BVFormCaption(const QString& text);
// A header line: chip, the title in capitals, then the optional right-hand view (which takes the
// free width) and the optional add button.
QWidget* BVNumberedHeader(const QString& number, const QString& title, QWidget* trailing, QPushButton* addButton);
// The gold "plus.circle.fill" button of a section, labelled "Thêm dòng <title>" for accessibility.
QPushButton* BVAddRowButton(const QString& title);
// A block: a container with a vertical stack (spacing 10, 14 from top and bottom, 16 from the
// sides) holding the header (when given) and a hairline; the stack is handed back through inner.
QWidget* BVSectionBlockWithHeader(QWidget* header, QVBoxLayout** inner);
// A summary line: the title (regular, ink, 13.5 pt) and the value stretched to the right.
QWidget* BVSummaryRow(const QString& title, QLabel* value, QLabel** titleOut = nullptr);
// Two full-width lines, 2 and 0.75 high, 2 apart, inside a strip of the given height.
QWidget* BVDoubleRule(const DynamicColor& color, double height);
// Navy selection with a white bold title, ink titles otherwise, at the given size and height.
void BVStyleSegment(SegmentedControl* segments, double fontSize, int height = 40);
// A button with a solid fill, as the form's save button and date pills are drawn.
QPushButton* BVFilledButton(const QString& title, const DynamicColor& fill, const DynamicColor& titleColor,
                            const QFont& font, int radius, int padV, int padH,
                            const DynamicColor& border = DynamicColor());

// Setters that leave an unchanged label alone.
void BVSetLabelText(QLabel* label, const QString& text);
void BVSetLabelColor(QLabel* label, const DynamicColor& color);
// Selects a stored payment in the status and method segments: only exactly "debt" owes, only
// exactly "cash" is cash.
void BVSelectPaymentSegments(SegmentedControl* status, SegmentedControl* method, const Json& payment);
