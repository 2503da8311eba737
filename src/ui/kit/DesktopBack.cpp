#include "DesktopBack.h"

#include "NavigationController.h"
#include "Presenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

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

class Watcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const Gesture gesture = gestureOf(event);
        if (gesture == Gesture::None || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        Presenter& presenter = Presenter::shared();
        if (presenter.isPresentingOver(w)) {
            if (gesture == Gesture::Escape) presenter.cancelTop(w);
            return true;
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
