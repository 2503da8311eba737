#pragma once
// A stack of screens under a navigation bar: push, pop, pop to root, replace the whole stack.
// Screens taken off the stack are deleted, except those marked owned elsewhere (setOwnedElsewhere).

#include "Appearance.h"
#include "ViewController.h"

#include <QFont>

#include <vector>

class QLabel;
class QHBoxLayout;
class QStackedLayout;

struct NavigationBarAppearance {
    DynamicColor background{QColor(248, 248, 248), QColor(22, 22, 24)};
    DynamicColor titleColor{QColor(0, 0, 0), QColor(255, 255, 255)};
    QFont titleFont;  // default: bold 17
    DynamicColor tint{QColor(0, 122, 255), QColor(10, 132, 255)}; // bar buttons
};

class QToolButton;

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigationBar(QWidget* parent = nullptr);
    void setAppearance(const NavigationBarAppearance& appearance);
    const NavigationBarAppearance& appearance() const { return appearance_; }
    // Shows the navigation item of top; backTitle non-empty adds a back button.
    void show(ViewController* top, const QString& backTitle, std::function<void()> back);
    QString titleText() const;
    QString promptText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeButton(const BarButtonItem& item);
    void tintSymbol(QToolButton* button);
    void layoutRow();
    NavigationBarAppearance appearance_;
    QString backTitle_;
    QString fullTitle_;
    QWidget* row_;
    QToolButton* backButton_ = nullptr;
    QLabel* prompt_;
    QLabel* title_;
    QWidget* left_;
    QWidget* right_;
    QHBoxLayout* leftLayout_;
    QHBoxLayout* rightLayout_;
};

class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root, QWidget* parent = nullptr);
    ~NavigationController() override;

    void push(ViewController* vc, bool animated = true);
    // Pops the top screen; the root stays. Returns false when only the root is left.
    bool pop(bool animated = true);
    void popToRoot(bool animated = true);
    void setViewControllers(std::vector<ViewController*> stack, bool animated = false);

    const std::vector<ViewController*>& viewControllers() const { return stack_; }
    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    ViewController* rootViewController() const { return stack_.empty() ? nullptr : stack_.front(); }

    NavigationBar* navigationBar() const { return bar_; }
    void setBarAppearance(const NavigationBarAppearance& appearance) { bar_->setAppearance(appearance); }

    // Marks vc as owned by someone else: taking it off a stack does not delete it.
    static void setOwnedElsewhere(ViewController* vc, bool owned);

signals:
    void stackChanged();

protected:
    void viewWillAppear() override;
    void showEvent(QShowEvent* event) override;

private:
    void adopt(ViewController* vc);
    void release(ViewController* vc);
    void showTop();
    void refreshBar();

    NavigationBar* bar_;
    QWidget* content_;
    QStackedLayout* contentLayout_;
    std::vector<ViewController*> stack_;
    ViewController* shown_ = nullptr;
    // The top screen changed while this stack was off screen: it is told when the stack shows.
    bool appearancePending_ = false;
};
