#pragma once
// Small user gestures the row tests share: erasing with the backspace key, tapping one segment,
// starting and ending a field's editing, and laying a view out at phone width.

#include "DoneBar.h"
#include "SegmentedControl.h"
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace row_test {

// Presses backspace times at the end of the field, as the user erases.
inline void backspace(QLineEdit* field, int times = 1)
{
    if (!field->hasFocus()) ui_test::tap(field);
    ui_test::pressKey(field, Qt::Key_End);
    for (int i = 0; i < times; ++i) ui_test::pressKey(field, Qt::Key_Backspace);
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

// The field starts being edited: the user taps into it.
inline void beginEditing(QLineEdit* field)
{
    if (!field->hasFocus()) ui_test::tap(field);
}

// The field stops being edited: the user taps its "Xong" bar, or moves on with the Tab key.
inline void endEditing(QLineEdit* field)
{
    auto* textField = qobject_cast<TextField*>(field);
    auto* bar = textField ? qobject_cast<DoneBar*>(textField->inputAccessory()) : nullptr;
    if (bar && bar->isVisible())
        ui_test::tap(bar->doneButton());
    else
        ui_test::pressKey(field, Qt::Key_Tab);
}

// Shows w at phone width so its children have their real sizes. A row stands at the top of a window
// of its own with room below it, as in the form's scroll view, so the keyboard's "Xong" bar at the
// window's bottom covers nothing of it. The window keeps the focus on itself, so no field starts
// editing merely because the window opened.
inline void layOut(QWidget* w, int height = 1100)
{
    QWidget* window = w;
    if (!qobject_cast<ViewController*>(w) && !w->parentWidget()) {
        auto* holder = new QWidget();
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(w);
        column->addStretch(1);
        QObject::connect(w, &QObject::destroyed, holder, &QObject::deleteLater);
        window = holder;
        height = std::max(height, w->sizeHint().height() + 120);
    }
    window->resize(390, std::max(height, window->sizeHint().height()));
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();
    window->show();
    ui_test::settle();
}

} // namespace row_test
