#include "DesktopBack.h"

#include "Focus.h"
#include "NavigationController.h"
#include "Presenter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const char* kDropDown = "kit.dropDown";

enum class Gesture { None, Escape, Back };

Gesture gestureOf(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) return Gesture::Escape;
        if (key->key() == Qt::Key_Left && mods == Qt::AltModifier) return Gesture::Back;
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton)
        return Gesture::Back;
    return Gesture::None;
}

// The stack the gesture is meant for: the one holding the widget that got it (the focused field, the
// widget under the pointer), else the one stack shown in the window (that of the selected tab).
NavigationController* stackFor(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<NavigationController*>(p)) return nav;
    NavigationController* shown = nullptr;
    for (auto* nav : w->window()->findChildren<NavigationController*>()) {
        if (!nav->isVisible()) continue;
        if (shown) return nullptr; // two stacks side by side: which one is meant is unclear
        shown = nav;
    }
    return shown;
}

// A drop-down list shown in the window of w, or null.
QWidget* shownDropDown(QWidget* w)
{
    for (QWidget* list : w->window()->findChildren<QWidget*>())
        if (list->property(kDropDown).toBool() && list->isVisible()) return list;
    return nullptr;
}

// The field being edited in the window of w, or null: a text input holding the keyboard focus.
QWidget* fieldBeingEdited(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != w->window()) return nullptr;
    const bool editable =
        (qobject_cast<QLineEdit*>(focus) && !static_cast<QLineEdit*>(focus)->isReadOnly()) ||
        (qobject_cast<QTextEdit*>(focus) && !static_cast<QTextEdit*>(focus)->isReadOnly()) ||
        (qobject_cast<QPlainTextEdit*>(focus) && !static_cast<QPlainTextEdit*>(focus)->isReadOnly()) ||
        qobject_cast<QAbstractSpinBox*>(focus);
    return editable ? focus : nullptr;
}

class Watcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const Gesture gesture = gestureOf(event);
        if (gesture == Gesture::None || !watched->isWidgetType()) return false;
        // A menu or popup open on the desktop handles its keys and buttons itself.
        if (QApplication::activePopupWidget()) return false;
        auto* w = static_cast<QWidget*>(watched);
        Presenter& presenter = Presenter::shared();
        if (presenter.isPresentingOver(w)) {
            if (gesture == Gesture::Escape) presenter.cancelTop(w);
            return true;
        }
        if (gesture == Gesture::Escape) {
            if (QWidget* list = shownDropDown(w)) {
                list->hide();
                return true;
            }
            if (QWidget* field = fieldBeingEdited(w)) {
                Focus::endEditingIn(field);
                return true;
            }
        }
        NavigationController* nav = stackFor(w);
        if (!nav || nav->viewControllers().size() < 2) return false;
        nav->pop(true);
        return true;
    }
};

} // namespace

void DesktopBack::install()
{
    static Watcher* watcher = nullptr;
    if (watcher || !qApp) return;
    watcher = new Watcher();
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

void DesktopBack::setDropDown(QWidget* list)
{
    if (!list) return;
    list->setProperty(kDropDown, true);
    install(); // a list anywhere closes with Esc, in a stack or not
}
