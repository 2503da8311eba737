#pragma once
// One screen: a widget with a title, navigation-bar buttons, a prompt line and a first-load hook.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class NavigationController;
class TabBarController;

// The widest a screen's content grows in a widened window: beyond it, fields and lines would be too
// long to read at a glance, so the content stays centred at this width.
constexpr int kReadableWidth = 600;

// A button of the navigation bar: a title, or a symbol shown as its image.
struct BarButtonItem {
    QString title;
    QString symbol;
    std::function<void()> action;
    QString objectName; // lets tests find it

    static BarButtonItem withTitle(const QString& title, std::function<void()> action);
    static BarButtonItem withSymbol(const QString& symbol, std::function<void()> action);
    // The system "add" item (a plus sign).
    static BarButtonItem add(std::function<void()> action);
    // The system "refresh" item (a circular arrow).
    static BarButtonItem refresh(std::function<void()> action);
};

struct TabBarItem {
    QString title;
    QString symbol; // empty: no image
};

class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // The short line shown above the title in the navigation bar; empty for none.
    QString prompt() const { return prompt_; }
    void setPrompt(const QString& prompt);

    const std::vector<BarButtonItem>& rightBarButtons() const { return right_; }
    void setRightBarButtons(std::vector<BarButtonItem> items);
    void setRightBarButton(const BarButtonItem& item) { setRightBarButtons({item}); }
    void clearRightBarButtons() { setRightBarButtons({}); }

    TabBarItem tabBarItem() const { return tabItem_; }
    void setTabBarItem(const TabBarItem& item);

    // While this screen is pushed on a stack, the tab bar is hidden: for it and for every screen
    // pushed above it.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool hide) { hidesBottomBar_ = hide; }

    // Builds the screen once (viewDidLoad); containers call it before the first show.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return loaded_; }

    // Called by the containers each time the screen comes into view.
    void notifyWillAppear();
    void notifyDidAppear();

    // The navigation or tab container that holds this screen, if any.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Ends all editing inside this screen (the keyboard closes).
    void endEditing();

    // Removes this screen when it was presented by the presenter (a sheet or a full-screen overlay).
    void dismiss();

signals:
    void navigationItemChanged();
    void tabBarItemChanged();

protected:
    // The first-load hook: build the screen here, not in the constructor.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}

private:
    friend class NavigationController;
    QString title_;
    QString prompt_;
    std::vector<BarButtonItem> right_;
    TabBarItem tabItem_;
    bool hidesBottomBar_ = false;
    bool loaded_ = false;
    NavigationController* nav_ = nullptr;
};
