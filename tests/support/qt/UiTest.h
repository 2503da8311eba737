#pragma once
// Helpers for screen tests: find widgets, tap and type as a person would, answer the presenter, and save
// a widget's picture for the screen gallery. Taps and keys go through the top-level window (Qt picks the
// receiver by hit-testing, as for a real pointer), and a tap that would not reach its target fails the
// test: a control a person could not click cannot pass.

#include "TableView.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <filesystem>

class QMenu;
class TabBarController;

namespace ui_test {

// The first descendant of root of type T named name (objectName), or null.
template <class T = QWidget>
T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// The first visible button under root whose title is text (as shown: a title's "&" is itself), or null.
QAbstractButton* buttonTitled(QWidget* root, const QString& text);

// Why a press at pos (default: the centre) of w would not reach w or one of its children: it is
// hidden, zero-sized, outside its window, or covered by another widget. Empty when it would.
QString whyUnreachable(QWidget* w, QPoint pos = QPoint(-1, -1));

// Presses and releases the left button at pos (default: the centre) of w through its window, after
// scrolling w into sight as a person would (only scroll areas move; nothing else is helped). Fails
// the test, and returns false, when the press does not reach w or one of its children, or when w is
// disabled (a person's tap would do nothing).
bool tap(QWidget* w, QPoint pos = QPoint(-1, -1));
// The same tap on a control that must refuse it: it is there to be clicked, but disabled. Fails the
// test when the press would not reach it, when it is enabled, or when it reacts (a button clicks).
bool tapRefused(QWidget* w, QPoint pos = QPoint(-1, -1));
// Ends the editing as a person does, with a tap on the "Xong" bar shown above the keyboard in the window
// of w; false when none is shown.
bool tapDone(QWidget* w);
// Scrolls every scroll area holding w until w is in sight, as a person scrolls to what they look for.
void scrollTo(QWidget* w);
// Taps the first visible button titled text under root, scrolled into sight; false when there is none.
bool tapButton(QWidget* root, const QString& text);
// Types text key by key into field, as a person would: a field not being edited is tapped first and
// its cursor put at the end; the keys go through the window to the focused widget.
void type(QLineEdit* field, const QString& text);
// A right-button click at the centre of w through its window, as a desktop user opens a context menu.
void contextClick(QWidget* w);
// A key (with modifiers) pressed and released through the window of w, to its focused widget.
void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The mouse wheel turned by notches (positive: away from the user, as to scroll up) at pos (default:
// the centre) of w, through its window: the widget under the pointer gets it.
bool wheel(QWidget* w, int notches, QPoint pos = QPoint(-1, -1));
// Empties a field as a person does: tapped when not being edited, then select all and delete by keys.
void clearField(QLineEdit* field);
// The mouse's own back button clicked at the centre of w, through its window.
bool clickBackButton(QWidget* w);
// Presses at from, moves in steps to to, releases there (points of w), through the window.
bool drag(QWidget* w, QPoint from, QPoint to, int steps = 6);
// Scrolls the table until the row is in sight, as a person would, then taps the row's cell.
bool tapRow(TableView* table, const IndexPath& index);
// Taps the tab of that index in the tab bar.
bool tapTab(TabBarController* tabs, int index);
// Taps the item titled text of an open menu.
bool chooseMenuItem(QMenu* menu, const QString& text);
// Opens the row's context menu with a right click and chooses the item titled text; false when the
// row offers no such item.
bool chooseRowAction(TableView* table, const IndexPath& index, const QString& text);
// Lets queued events (posted tasks, deferred deletes) run.
void settle();

// True when some pixel of image within rect is near colour (antialiased edges blend into others).
bool holdsColour(const QImage& image, const QRect& rect, const QColor& colour);

// Lays w out at size and paints it into $KAVOLI_SCREENS_DIR/<name>.png; returns the file.
std::filesystem::path saveScreen(QWidget* w, const QString& name, QSize size = QSize(390, 844));

} // namespace ui_test
