#pragma once
// Small user gestures the row tests share: erasing with the backspace key, tapping one segment,
// starting and ending a field's editing, and laying a view out at phone width.

#include "SegmentedControl.h"
#include "UiTest.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

namespace row_test {

// Presses backspace times at the end of the field, as the user erases.
inline void backspace(QLineEdit* field, int times = 1)
{
    field->end(false);
    for (int i = 0; i < times; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &release);
    }
}

// Erases the whole text key by key, then types text.
inline void retype(QLineEdit* field, const QString& text)
{
    backspace(field, static_cast<int>(field->text().size()));
    ui_test::type(field, text);
}

inline void tapSegment(SegmentedControl* segments, int index)
{
    ui_test::tap(segments, segments->segmentRect(index).center());
}

// The field starts or stops being edited (the keyboard opens or closes).
inline void beginEditing(QLineEdit* field)
{
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &in);
}

inline void endEditing(QLineEdit* field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(field, &out);
}

// Shows w at phone width so its children have their real sizes. The window keeps the focus on
// itself, so no field starts editing merely because the window opened.
inline void layOut(QWidget* w, int height = 1100)
{
    w->resize(390, std::max(height, w->sizeHint().height()));
    w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus();
    w->show();
    ui_test::settle();
}

} // namespace row_test
