#pragma once
// Screens side by side behind a bottom tab bar. The delegate hears of every tab the user taps,
// also of the tab already shown.

#include "Appearance.h"
#include "ViewController.h"

#include <vector>

class QStackedLayout;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual void didSelectViewController(TabBarController& tabs, ViewController* selected) = 0;
};

struct TabBarAppearance {
    DynamicColor background{QColor(255, 255, 255), QColor(28, 28, 30)};
    DynamicColor tint{QColor(0, 122, 255), QColor(10, 132, 255)};          // the selected tab
    DynamicColor unselected{QColor(142, 142, 147), QColor(142, 142, 147)}; // the others
};

class TabBar : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);
    void setItems(const std::vector<TabBarItem>& items);
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    int count() const { return static_cast<int>(items_.size()); }
    TabBarItem item(int index) const { return items_.at(index); }
    // The rectangle of one tab, in the bar's coordinates (for taps).
    QRect tabRect(int index) const;
    void setAppearance(const TabBarAppearance& appearance);

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<TabBarItem> items_;
    int selected_ = -1;
    TabBarAppearance appearance_;
};

class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QWidget* parent = nullptr);
    ~TabBarController() override;

    void setViewControllers(const std::vector<ViewController*>& controllers);
    const std::vector<ViewController*>& viewControllers() const { return controllers_; }

    // Selecting in code tells the delegate nothing, as on the phone.
    void setSelectedIndex(int index);
    int selectedIndex() const { return bar_->selectedIndex(); }
    ViewController* selectedViewController() const;

    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }
    TabBar* tabBar() const { return bar_; }
    void setTabBarAppearance(const TabBarAppearance& appearance) { bar_->setAppearance(appearance); }

    // What a tap on tab index does: select it, then tell the delegate.
    void userSelect(int index);

private:
    void refreshItems();
    void refreshBarVisibility();

    TabBar* bar_;
    QStackedLayout* content_;
    std::vector<ViewController*> controllers_;
    TabBarControllerDelegate* delegate_ = nullptr;
};
