#include "ScrollBars.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int kShownAfterScrollMs = 900;

const char kStyle[] = R"(
QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 1px 2px 0; }
QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px 1px 2px; }
QScrollBar::handle { background: transparent; border-radius: 2px; }
QScrollBar::handle:vertical { min-height: 36px; }
QScrollBar::handle:horizontal { min-width: 36px; }
QScrollBar[scrolling="true"]::handle, QScrollBar::handle:hover { background: rgba(128, 128, 128, 150); }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)";

void setScrolling(QScrollBar* bar, bool scrolling)
{
    if (bar->property("scrolling").toBool() == scrolling) return;
    bar->setProperty("scrolling", scrolling);
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
}

void thin(QScrollBar* bar)
{
    bar->setStyleSheet(kStyle);
    auto* fade = new QTimer(bar);
    fade->setSingleShot(true);
    fade->setInterval(kShownAfterScrollMs);
    QObject::connect(fade, &QTimer::timeout, bar, [bar] { setScrolling(bar, false); });
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar, fade] {
        setScrolling(bar, true);
        fade->start();
    });
}

} // namespace

void ScrollBars::makeThin(QAbstractScrollArea* area)
{
    thin(area->verticalScrollBar());
    thin(area->horizontalScrollBar());
}
