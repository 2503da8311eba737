#pragma once
// The view factories the receipt form's cards are built from.

#include "Appearance.h"

#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TextField;
enum class KeyboardKind;

namespace receipt_ui {

// Bold navy card title, 15 pt.
QLabel* cardTitle(const QString& text);
// Bold quiet caption, 13 pt, wrapping.
QLabel* caption(const QString& text);
// A 50-high field of the input look with the "Xong" bar.
TextField* styledField(const QString& placeholder, KeyboardKind keyboard);
// A 46-high pill of the pill grey with the symbol in gold; its text is set with setPill.
QPushButton* pillButton(const QString& symbol, std::function<void()> action);
void setPill(QPushButton* pill, const QString& text);
// Bold 13.5 pt navy text button.
QPushButton* smallButton(const QString& title, std::function<void()> action);
// A bordered 44-high button, bold 14 pt, navy unless titleColor is given.
QAbstractButton* borderedButton(const QString& title, std::function<void()> action,
                                const DynamicColor& titleColor = DynamicColor());
// A card holding a vertical stack, spacing 11, 14 inside each edge; the stack comes back in stack.
QWidget* card(QVBoxLayout** stack);
// "title ........ value" with the title bold, quiet, 15.5 pt.
QWidget* sumRow(const QString& title, QLabel* value);
// The pill and checklist-row grey, chosen once for the style in use when built.
QColor pillGrey();

} // namespace receipt_ui
