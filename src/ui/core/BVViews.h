#pragma once
// The shared view helpers every screen builds with. Each call makes a new view.

#include "Appearance.h"
#include "SegmentedControl.h"

#include <QLabel>
#include <QString>

#include <functional>

class DoneBar;
class PhraseLabel;
class QHBoxLayout;
class QPushButton;
class SearchBar;
class TextField;
class ViewController;

// A label wrapping over as many lines as it needs (WrappingLabel: a word too wide for a line breaks
// at its end), in the bold or regular system font of size points.
QLabel* BVLabel(const QString& text, bool bold, const DynamicColor& color, double size);
// A BVLabel kept on one line, ending in "…" where it is too narrow (ElidedLabel).
QLabel* BVOneLineLabel(const QString& text, bool bold, const DynamicColor& color, double size);
// A label that wraps only between its phrases (PhraseLabel), in the bold or regular system font.
PhraseLabel* BVPhraseLabel(const QString& text, bool bold, const DynamicColor& color, double size);
// A BVLabel for money: digits of equal width, bold when bold is set, else semibold.
QLabel* BVMoneyLabel(const QString& text, bool bold, const DynamicColor& color, double size);
// A card: BVSheet, corners 6, a 0.5 border in BVHairlineBorder and a soft shadow that shows outside it.
QWidget* BVCardView();
// Rounds a card from BVCardView with radius instead (its shadow keeps the usual corners).
void BVSetCardCornerRadius(QWidget* card, double radius);
// A hairline in BVHairline, 0.5 high (one pixel on a desktop screen).
QWidget* BVHairlineView();
// The look of the app's segmented controls: navy when selected, bold there, in points.
SegmentedControl::Look BVSegmentLook(double points);
// The list screens' small segmented controls: 32 points high, 13-point titles.
void BVStyleListSegment(SegmentedControl* segments);
// A list screen's flat text button (the month pager's "‹ Trước" / "Sau ›"): bold navy text, a hand.
QPushButton* BVFlatTextButton(const QString& title, QWidget* parent);
// A list screen's month row: "‹ Trước" at the left, the month title (bold navy, titlePoints,
// centred between two stretches) and "Sau ›" at the right. A tap on the title runs onTitle. Its
// views are named <name>.prevMonth, <name>.monthTitle and <name>.nextMonth.
struct BVMonthRow {
    QHBoxLayout* layout = nullptr;
    QLabel* title = nullptr;
};
BVMonthRow BVMonthPagerRow(QWidget* parent, const QString& name, double titlePoints,
                           std::function<void()> onPrev, std::function<void()> onNext,
                           std::function<void()> onTitle);
// The keyboard bar with "Xong", which ends the editing of the field being edited.
DoneBar* BVDoneToolbar();
// A list screen's search bar, named name, with the "Xong" bar: each edit runs reload; the search
// key ends the editing; "Huỷ" clears the text, ends the editing and runs reload.
SearchBar* BVListSearchBar(ViewController* screen, const QString& name, const QString& placeholder,
                           std::function<void()> reload);
// The account screens' text fields (the cloud account card, the admin panel's search): a 1-point
// border on BVFieldBG, corners 10, 12 points in front of the text and rightPadding after it, a navy
// caret, the regular system font of points, height high, with the "Xong" bar over the keyboard.
void BVStyleAccountField(TextField* field, double points, int height, int rightPadding);
// A tap anywhere in the screen runs action (screens end editing there); the tap still reaches the
// button, field or switch under it.
void BVInstallTapToDismiss(ViewController* controller, std::function<void()> action);
