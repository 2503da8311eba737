#include "UiTest.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdlib>

namespace ui_test {

QAbstractButton* buttonTitled(QWidget* root, const QString& text)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;
    return nullptr;
}

void tap(QWidget* w, QPoint pos)
{
    if (pos == QPoint(-1, -1)) pos = w->rect().center();
    const QPointF local(pos);
    const QPointF global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

bool tapButton(QWidget* root, const QString& text)
{
    QAbstractButton* b = buttonTitled(root, text);
    if (!b) return false;
    tap(b);
    return true;
}

void type(QLineEdit* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

void contextClick(QWidget* w)
{
    const QPoint pos = w->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
    QApplication::sendEvent(w, &event);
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

} // namespace ui_test
