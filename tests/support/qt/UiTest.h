#pragma once
// Helpers for screen tests: find widgets, tap and type as a user would (real events, so filters and
// handlers run), answer the presenter, and save a widget's picture for the screen gallery.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <filesystem>

namespace ui_test {

// The first descendant of root of type T named name (objectName), or null.
template <class T = QWidget>
T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// The first visible button under root whose text is text, or null.
QAbstractButton* buttonTitled(QWidget* root, const QString& text);

// Presses and releases the mouse at pos (default: the centre) of w.
void tap(QWidget* w, QPoint pos = QPoint(-1, -1));
// Taps the first visible button titled text under root; false when there is none.
bool tapButton(QWidget* root, const QString& text);
// Types text into field key by key, as the user would (its edit callbacks fire).
void type(QLineEdit* field, const QString& text);
// A right-button press, as a desktop user opens a context menu.
void contextClick(QWidget* w);
// Lets queued events (posted tasks, deferred deletes) run.
void settle();

// Lays w out at size and paints it into $KAVOLI_SCREENS_DIR/<name>.png; returns the file.
std::filesystem::path saveScreen(QWidget* w, const QString& name, QSize size = QSize(390, 844));

} // namespace ui_test
