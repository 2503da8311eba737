#include "ViewController.h"

#include "NavigationController.h"
#include "Presenter.h"
#include "TabBarController.h"

#include <QApplication>

BarButtonItem BarButtonItem::withTitle(const QString& title, std::function<void()> action)
{
    BarButtonItem item;
    item.title = title;
    item.action = std::move(action);
    return item;
}

BarButtonItem BarButtonItem::withSymbol(const QString& symbol, std::function<void()> action)
{
    BarButtonItem item;
    item.symbol = symbol;
    item.action = std::move(action);
    return item;
}

BarButtonItem BarButtonItem::add(std::function<void()> action)
{
    BarButtonItem item = withSymbol("plus", std::move(action));
    item.objectName = "kit.bar.add";
    return item;
}

BarButtonItem BarButtonItem::refresh(std::function<void()> action)
{
    BarButtonItem item = withSymbol("arrow.clockwise", std::move(action));
    item.objectName = "kit.bar.refresh";
    return item;
}

ViewController::ViewController(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void ViewController::setTitle(const QString& title)
{
    // An equal title would only make the navigation bar rebuild its buttons.
    if (title == title_) return;
    title_ = title;
    emit navigationItemChanged();
}

void ViewController::setPrompt(const QString& prompt)
{
    // Role gating sets the same prompt again at each pass; only a change rebuilds the bar.
    if (prompt == prompt_) return;
    prompt_ = prompt;
    emit navigationItemChanged();
}

void ViewController::setRightBarButtons(std::vector<BarButtonItem> items)
{
    right_ = std::move(items);
    emit navigationItemChanged();
}

void ViewController::setTabBarItem(const TabBarItem& item)
{
    tabItem_ = item;
    emit tabBarItemChanged();
}

void ViewController::loadViewIfNeeded()
{
    if (loaded_) return;
    loaded_ = true;
    viewDidLoad();
}

void ViewController::notifyWillAppear()
{
    loadViewIfNeeded();
    viewWillAppear();
}

void ViewController::notifyDidAppear()
{
    viewDidAppear();
}

NavigationController* ViewController::navigationController() const
{
    if (nav_) return nav_;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<NavigationController*>(w)) return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<TabBarController*>(w)) return tabs;
    return nullptr;
}

void ViewController::endEditing()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) focus->clearFocus();
}

void ViewController::dismiss()
{
    Presenter::shared().dismiss(this);
}
