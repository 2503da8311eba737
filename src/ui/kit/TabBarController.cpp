#include "TabBarController.h"

#include "Focus.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kTabBarHeight = 56;
}

TabBar::TabBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("kit.tabBar");
    setFixedHeight(kTabBarHeight);
}

void TabBar::setItems(const std::vector<TabBarItem>& items)
{
    items_ = items;
    update();
}

void TabBar::setSelectedIndex(int index)
{
    selected_ = index;
    update();
}

void TabBar::setAppearance(const TabBarAppearance& appearance)
{
    appearance_ = appearance;
    update();
}

QRect TabBar::tabRect(int index) const
{
    if (items_.empty()) return {};
    // In a widened window the tabs stay together under the centred content.
    const int band = qMin(width(), kReadableWidth);
    const int x0 = (width() - band) / 2;
    const int w = band / count();
    return QRect(x0 + index * w, 0, index == count() - 1 ? band - index * w : w, height());
}

void TabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), appearance_.background.resolved());
    p.setPen(QColor(0, 0, 0, 40));
    p.drawLine(0, 0, width(), 0);
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const QColor c = (i == selected_ ? appearance_.tint : appearance_.unselected).resolved();
        const QPixmap icon = Symbols::pixmap(items_[i].symbol, 24, c);
        if (!icon.isNull()) p.drawPixmap(r.center().x() - 12, r.top() + 7, icon);
        p.setPen(c);
        p.setFont(Fonts::system(10.5, QFont::Medium));
        p.drawText(QRect(r.left(), r.top() + 34, r.width(), 16), Qt::AlignHCenter | Qt::AlignTop, items_[i].title);
    }
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return; // only the primary button taps
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(event->position().toPoint())) {
            emit tapped(i);
            return;
        }
}

TabBarController::TabBarController(QWidget* parent) : ViewController(parent)
{
    setObjectName("kit.tabBarController");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* area = new QWidget(this);
    content_ = new QStackedLayout(area);
    layout->addWidget(area, 1);
    bar_ = new TabBar(this);
    layout->addWidget(bar_);
    connect(bar_, &TabBar::tapped, this, &TabBarController::userSelect);
}

TabBarController::~TabBarController()
{
    for (ViewController* vc : controllers_) disconnect(vc, nullptr, this, nullptr);
}

void TabBarController::setViewControllers(const std::vector<ViewController*>& controllers)
{
    for (ViewController* vc : controllers_) {
        disconnect(vc, nullptr, this, nullptr);
        content_->removeWidget(vc);
    }
    controllers_ = controllers;
    for (ViewController* vc : controllers_) {
        content_->addWidget(vc);
        connect(vc, &ViewController::tabBarItemChanged, this, &TabBarController::refreshItems);
        if (auto* nav = qobject_cast<NavigationController*>(vc))
            connect(nav, &NavigationController::stackChanged, this, &TabBarController::refreshBarVisibility);
    }
    refreshItems();
    setSelectedIndex(controllers_.empty() ? -1 : 0);
}

void TabBarController::refreshItems()
{
    std::vector<TabBarItem> items;
    for (ViewController* vc : controllers_) items.push_back(vc->tabBarItem());
    bar_->setItems(items);
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(controllers_.size())) {
        bar_->setSelectedIndex(-1);
        return;
    }
    const bool changed = index != bar_->selectedIndex();
    // The field being edited goes out of sight: its editing ends, and the focus does not wander to a
    // field of the tab coming in.
    if (changed) Focus::endEditingIn(selectedViewController());
    bar_->setSelectedIndex(index);
    ViewController* vc = controllers_[index];
    if (changed) vc->notifyWillAppear();
    content_->setCurrentWidget(vc);
    if (changed) vc->notifyDidAppear();
    refreshBarVisibility();
}

ViewController* TabBarController::selectedViewController() const
{
    const int i = bar_->selectedIndex();
    return i >= 0 && i < static_cast<int>(controllers_.size()) ? controllers_[i] : nullptr;
}

void TabBarController::userSelect(int index)
{
    if (index < 0 || index >= static_cast<int>(controllers_.size())) return;
    setSelectedIndex(index);
    if (delegate_) delegate_->didSelectViewController(*this, controllers_[index]);
}

void TabBarController::refreshBarVisibility()
{
    // Once a pushed screen has hidden the bar, it stays hidden for every screen pushed above it, until
    // that screen is popped: a bar that came back for a screen pushed from it would cover its foot.
    bool hide = false;
    if (auto* nav = qobject_cast<NavigationController*>(selectedViewController())) {
        const auto& stack = nav->viewControllers();
        hide = std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
                           [](const ViewController* vc) { return vc->hidesBottomBarWhenPushed(); });
    }
    bar_->setVisible(!hide);
}
