#include "UiTest.h"

#include "ButtonTitle.h"
#include "TabBarController.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace ui_test {

namespace {

// The height of the keyboard's "Xong" bar shown over the bottom of w's window, or 0.
int doneBarHeight(QWidget* w)
{
    for (QWidget* bar : w->window()->findChildren<QWidget*>("kit.doneBar", Qt::FindDirectChildrenOnly))
        if (bar->isVisible()) return bar->height();
    return 0;
}

// A person scrolls what they look for into sight, clear of the keyboard's bar where the area can move
// that far; the tap still fails when the bar covers the target afterwards.
void scrollAreasTo(QWidget* w)
{
    const int clearance = w ? doneBarHeight(w) : 0;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            if (area->widget() && area->widget()->isAncestorOf(w)) area->ensureWidgetVisible(w, 0, clearance);
}

QString describe(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += " '" + w->objectName() + "'";
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) name += " \"" + b->text() + "\"";
    return name;
}

// Records the first widget that receives a press of the given button: the one Qt chose.
class PressWatcher : public QObject {
public:
    explicit PressWatcher(Qt::MouseButton button) : button_(button) { qApp->installEventFilter(this); }
    ~PressWatcher() override { qApp->removeEventFilter(this); }
    QPointer<QWidget> receiver;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!receiver && event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QMouseEvent*>(event)->button() == button_)
            receiver = static_cast<QWidget*>(watched);
        return false;
    }

private:
    Qt::MouseButton button_;
};

QPoint pointIn(QWidget* w, QPoint pos)
{
    return pos == QPoint(-1, -1) ? w->rect().center() : pos;
}

QWindow* windowOf(QWidget* w)
{
    QWidget* top = w->window();
    return top->windowHandle();
}

bool reaches(QWidget* target, QWidget* reached)
{
    return reached && (reached == target || target->isAncestorOf(reached));
}

// Clicks button at pos of w through the window; true when the press reached w or one of its children
// (or the press itself took w away).
bool clickThroughWindow(QWidget* w, QPoint pos, Qt::MouseButton button)
{
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, pos);
    PressWatcher watcher(button);
    QPointer<QWidget> guard(w);
    QTest::mousePress(windowOf(w), button, Qt::NoModifier, inTop);
    const bool reached = !guard || reaches(guard, watcher.receiver);
    // The press may have closed the window (or the target); release where the pointer is anyway.
    if (QWindow* window = guard ? windowOf(guard) : nullptr)
        QTest::mouseRelease(window, button, Qt::NoModifier, inTop);
    else if (QWindow* focus = QGuiApplication::focusWindow())
        QTest::mouseRelease(focus, button, Qt::NoModifier, inTop);
    return reached;
}

} // namespace

QAbstractButton* buttonTitled(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if ((b->text() == text || b->text() == buttonTitle(text)) && b->isVisibleTo(root)) return b;
    return nullptr;
}

QString whyUnreachable(QWidget* w, QPoint pos)
{
    if (!w) return "there is no widget";
    pos = pointIn(w, pos);
    QWidget* top = w->window();
    if (!top->isVisible() || !top->windowHandle()) return describe(w) + " is in a window that is not shown";
    if (!w->isVisible()) return describe(w) + " is hidden";
    if (w->width() <= 0 || w->height() <= 0) return describe(w) + " has no size";
    if (!w->rect().contains(pos)) return describe(w) + " does not hold the point";
    const QPoint inTop = w->mapTo(top, pos);
    if (!top->rect().contains(inTop)) return describe(w) + " lies outside its window";
    // Every ancestor clips: a child standing outside its parent cannot be pressed there.
    for (QWidget* p = w == top ? nullptr : w->parentWidget(); p && p != top; p = p->parentWidget())
        if (!p->rect().contains(w->mapTo(p, pos))) return describe(w) + " lies outside " + describe(p);
    QWidget* hit = top->childAt(inTop);
    if (!hit) hit = top;
    if (!reaches(w, hit)) return describe(w) + " is covered by " + describe(hit);
    return QString();
}

bool tap(QWidget* w, QPoint pos)
{
    scrollTo(w); // a person scrolls to what they mean to tap
    const QString why = whyUnreachable(w, pos);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "tap: " << why.toStdString();
        return false;
    }
    if (!w->isEnabled()) {
        ADD_FAILURE() << "tap: " << describe(w).toStdString() << " is disabled";
        return false;
    }
    pos = pointIn(w, pos);
    const QString name = describe(w);
    // A button pressed and released in place clicks; when it does not, the click was lost on the way
    // (the button moved, or lost its press), as a person would find.
    auto* button = qobject_cast<QAbstractButton*>(w);
    std::unique_ptr<QSignalSpy> clicked(button ? new QSignalSpy(button, &QAbstractButton::clicked) : nullptr);
    QPointer<QWidget> guard(w);
    if (!clickThroughWindow(w, pos, Qt::LeftButton)) {
        ADD_FAILURE() << "tap: the press did not reach " << name.toStdString();
        return false;
    }
    if (clicked && guard && clicked->isEmpty()) {
        ADD_FAILURE() << "tap: " << name.toStdString() << " took the press but did not click";
        return false;
    }
    return true;
}

bool tapRefused(QWidget* w, QPoint pos)
{
    scrollTo(w);
    const QString why = whyUnreachable(w, pos);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "tapRefused: " << why.toStdString();
        return false;
    }
    // The press happens as a person's would, so an enabled control that should have refused it reacts
    // and the test sees what a person would get.
    const bool enabled = w->isEnabled();
    const QString name = describe(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    std::unique_ptr<QSignalSpy> clicked(button ? new QSignalSpy(button, &QAbstractButton::clicked) : nullptr);
    if (!clickThroughWindow(w, pointIn(w, pos), Qt::LeftButton)) {
        ADD_FAILURE() << "tapRefused: the press did not reach " << name.toStdString();
        return false;
    }
    if (enabled) {
        ADD_FAILURE() << "tapRefused: " << name.toStdString() << " is enabled";
        return false;
    }
    if (clicked && !clicked->isEmpty()) {
        ADD_FAILURE() << "tapRefused: " << name.toStdString() << " clicked";
        return false;
    }
    return true;
}

bool tapDone(QWidget* w)
{
    for (QAbstractButton* b : w->window()->findChildren<QAbstractButton*>("kit.doneBar.done"))
        if (b->isVisible()) return tap(b);
    return false;
}

void scrollTo(QWidget* w)
{
    settle(); // what was just added shows and takes its place first, as before a person's eyes
    if (!w || !w->isVisible()) return;
    scrollAreasTo(w);
    settle();
}

bool tapButton(QWidget* root, const QString& text)
{
    QAbstractButton* b = buttonTitled(root, text);
    if (!b) return false;
    scrollTo(b);
    return tap(b);
}

void type(QLineEdit* field, const QString& text)
{
    if (!field) {
        ADD_FAILURE() << "type: there is no field";
        return;
    }
    if (!field->hasFocus()) {
        if (!tap(field)) return;
        if (!field->hasFocus()) {
            ADD_FAILURE() << "type: a tap on " << describe(field).toStdString() << " did not give it the focus";
            return;
        }
        QTest::keyClick(windowOf(field), Qt::Key_End);
    }
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, windowOf(field), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void contextClick(QWidget* w)
{
    scrollTo(w);
    const QString why = whyUnreachable(w);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "contextClick: " << why.toStdString();
        return;
    }
    if (!clickThroughWindow(w, w->rect().center(), Qt::RightButton))
        ADD_FAILURE() << "contextClick: the press did not reach " << describe(w).toStdString();
}

void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* top = w->window();
    if (!top->isVisible() || !top->windowHandle()) {
        ADD_FAILURE() << "pressKey: the window of " << describe(w).toStdString() << " is not shown";
        return;
    }
    QTest::keyClick(top->windowHandle(), key, modifiers);
}

bool wheel(QWidget* w, int notches, QPoint pos)
{
    const QString why = whyUnreachable(w, pos);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "wheel: " << why.toStdString();
        return false;
    }
    QWidget* top = w->window();
    const QPointF inTop = w->mapTo(top, pointIn(w, pos));
    QWheelEvent event(inTop, top->mapToGlobal(inTop), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The window hands the wheel to the widget under the pointer, as for the window system's own.
    QApplication::sendEvent(top->windowHandle(), &event);
    settle();
    return true;
}

void clearField(QLineEdit* field)
{
    if (!field) {
        ADD_FAILURE() << "clearField: there is no field";
        return;
    }
    if (!field->hasFocus() && (!tap(field) || !field->hasFocus())) {
        ADD_FAILURE() << "clearField: " << describe(field).toStdString() << " did not take the focus";
        return;
    }
    QTest::keyClick(windowOf(field), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(windowOf(field), Qt::Key_Delete);
}

bool clickBackButton(QWidget* w)
{
    const QString why = whyUnreachable(w);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "clickBackButton: " << why.toStdString();
        return false;
    }
    return clickThroughWindow(w, w->rect().center(), Qt::BackButton);
}

bool drag(QWidget* w, QPoint from, QPoint to, int steps)
{
    const QString why = whyUnreachable(w, from);
    if (!why.isEmpty()) {
        ADD_FAILURE() << "drag: " << why.toStdString();
        return false;
    }
    QWidget* top = w->window();
    QWindow* window = top->windowHandle();
    const QPoint a = w->mapTo(top, from);
    const QPoint b = w->mapTo(top, to);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= steps; ++i) QTest::mouseMove(window, a + (b - a) * i / steps);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, b);
    return true;
}

bool tapRow(TableView* table, const IndexPath& index)
{
    TableCell* cell = table ? table->cellAt(index) : nullptr;
    if (!cell) {
        ADD_FAILURE() << "tapRow: there is no row " << index.section << "." << index.row;
        return false;
    }
    scrollTo(cell);
    return tap(table->cellAt(index));
}

bool tapTab(TabBarController* tabs, int index)
{
    TabBar* bar = tabs->tabBar();
    if (index < 0 || index >= bar->count()) {
        ADD_FAILURE() << "tapTab: there is no tab " << index;
        return false;
    }
    const bool tapped = tap(bar, bar->tabRect(index).center());
    settle();
    return tapped;
}

bool chooseMenuItem(QMenu* menu, const QString& text)
{
    if (!menu) {
        ADD_FAILURE() << "chooseMenuItem: there is no menu";
        return false;
    }
    for (QAction* action : menu->actions())
        if (action->text() == buttonTitle(text)) {
            const bool tapped = tap(menu, menu->actionGeometry(action).center());
            settle();
            return tapped;
        }
    return false;
}

bool chooseRowAction(TableView* table, const IndexPath& index, const QString& text)
{
    TableCell* cell = table ? table->cellAt(index) : nullptr;
    if (!cell) {
        ADD_FAILURE() << "chooseRowAction: there is no row " << index.section << "." << index.row;
        return false;
    }
    scrollTo(cell);
    contextClick(table->cellAt(index));
    QMenu* menu = nullptr;
    for (QMenu* m : table->findChildren<QMenu*>("kit.rowMenu"))
        if (m->isVisible()) menu = m;
    if (!menu) return false;
    const bool chosen = chooseMenuItem(menu, text);
    if (!chosen) menu->close();
    return chosen;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::filesystem::path saveScreen(QWidget* w, const QString& name, QSize size)
{
    const char* dir = std::getenv("KAVOLI_SCREENS_DIR");
    const QString folder = dir && *dir ? QString::fromLocal8Bit(dir) : QDir::tempPath() + "/kavoli-screens";
    QDir().mkpath(folder);
    if (size.isValid()) w->resize(size);
    w->ensurePolished();
    if (w->layout()) w->layout()->activate();
    settle();
    const QString path = folder + "/" + name + ".png";
    w->grab().save(path, "PNG");
    return std::filesystem::path(path.toStdString());
}

bool holdsColour(const QImage& image, const QRect& rect, const QColor& colour)
{
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 30)
                return true;
        }
    return false;
}

} // namespace ui_test
