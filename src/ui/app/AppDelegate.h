#pragma once
// The app shell: prepares the store at launch, builds the window with its four tabs, applies the
// theme, starts the sync engines and keeps the tabs' root screens in line with the signed-in role.

#include "TabBarController.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

class BVFormVC;
class BVHistoryVC;
class BVRevenueVC;
class NavigationController;
class QWidget;
class ViewController;

class AppDelegate : public QObject, public TabBarControllerDelegate {
    Q_OBJECT
  public:
    AppDelegate();
    ~AppDelegate() override;

    // The start-up sequence; ends with the window shown. Always true. What needs the data file
    // or may wait (keeping an unreadable file aside, repairs, clean-up, the secret store's probe,
    // the sync engines) runs once the window's first frame is painted.
    bool didFinishLaunching();
    // Runs after the first paint, before the sync engines start (installs the desktop's store);
    // it calls ready on the main loop once the store is in place, and must not wait meanwhile.
    void setSecretStoreProbe(std::function<void(std::function<void()> ready)> probe);

    // One tab's navigation controller: the tab item and the navy bar with gold buttons.
    static NavigationController* navWithRoot(ViewController* root, const QString& title,
                                             const QString& symbol);

    // Where the window first opens: the phone's size, shortened to fit a smaller screen.
    static QRect firstWindowGeometry();

    // Sets the interface style from the theme setting: 1 light, 2 dark, anything else the desktop's.
    void applyTheme();
    // Schedules one gating pass on the main queue, also when called from there.
    void applyRoleUI();

    // The tab-switch hand-over: held remote documents go to the store, Drive's first.
    void didSelectViewController(TabBarController& tabs, ViewController* selected) override;

    QWidget* window() const { return window_.get(); }
    TabBarController* tabBarController() const { return tabBarController_; }
    NavigationController* formNav() const { return formNav_; }
    NavigationController* historyNav() const { return historyNav_; }
    NavigationController* revenueNav() const { return revenueNav_; }
    NavigationController* settingsNav() const { return settingsNav_; }
    BVFormVC* formVC() const { return formVC_.get(); }
    BVHistoryVC* historyVC() const { return historyVC_.get(); }
    BVRevenueVC* revenueVC() const { return revenueVC_.get(); }
    ViewController* readOnlyPlaceholder() const { return readOnlyPlaceholder_.get(); }
    ViewController* pendingPlaceholderForm() const { return pendingPlaceholderForm_.get(); }
    ViewController* pendingPlaceholderHistory() const { return pendingPlaceholderHistory_.get(); }
    ViewController* pendingPlaceholderRevenue() const { return pendingPlaceholderRevenue_.get(); }
    // Whether the work after the first paint (launch checks, engines' start) has run.
    bool finishedLaunching() const { return finishedLaunching_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void afterFirstPaint();
    void finishLaunching();
    // The rest of finishLaunching once the tonnage repair is over: clean-up, the secret store's
    // probe, then the sync engines (startEnginesWithSecrets) once it is installed.
    void startEngines();
    void startEnginesWithSecrets();
    void runRolePass();
    // The launch message for a data file that could not be read, naming the copy kept of it.
    void tellDataFileUnreadable(const std::filesystem::path& keptCopy);

    // Screens the tabs swap in and out live here, so each survives its time off screen. Declared
    // before the window so that the window (and its tabs) goes first.
    std::unique_ptr<BVFormVC> formVC_;
    std::unique_ptr<BVHistoryVC> historyVC_;
    std::unique_ptr<BVRevenueVC> revenueVC_;
    std::unique_ptr<ViewController> readOnlyPlaceholder_;
    std::unique_ptr<ViewController> pendingPlaceholderForm_;
    std::unique_ptr<ViewController> pendingPlaceholderHistory_;
    std::unique_ptr<ViewController> pendingPlaceholderRevenue_;

    std::unique_ptr<QWidget> window_;
    TabBarController* tabBarController_ = nullptr;
    NavigationController* formNav_ = nullptr;
    NavigationController* historyNav_ = nullptr;
    NavigationController* revenueNav_ = nullptr;
    NavigationController* settingsNav_ = nullptr;
    std::function<void(std::function<void()> ready)> secretStoreProbe_;
    bool firstPaintSeen_ = false;
    bool finishedLaunching_ = false;
};
