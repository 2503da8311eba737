#include "Focus.h"

#include <QApplication>
#include <QWidget>

void Focus::endEditingIn(QWidget* area)
{
    if (!area) return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = area->window()->focusWidget();
    if (focus && focus != area->window() && (focus == area || area->isAncestorOf(focus))) rest(area);
}

void Focus::rest(QWidget* w)
{
    if (w) w->window()->setFocus(Qt::OtherFocusReason);
}
