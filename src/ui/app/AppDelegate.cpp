#include "AppDelegate.h"

#include "AppLifecycle.h"
#include "BVCloud.h"
#include "BVCloudPendingPlaceholderVC.h"
#include "BVDrive.h"
#include "BVFormVC.h"
#include "BVHistoryVC.h"
#include "BVReadOnlyPlaceholderVC.h"
#include "BVRevenueVC.h"
#include "BVSettingsVC.h"
#include "BVStore.h"
#include "BVSyncBase.h"
#include "BVSyncGate.h"
#include "BVTheme.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Focus.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "RoleGating.h"
#include "RunLoop.h"
#include "UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kWindowWidth = 390;
constexpr int kWindowHeight = 844;
// Room for the frame a window manager adds: its title bar above, its border below.
constexpr int kWindowFrameAllowance = 40;
constexpr int kTitleBarAllowance = 32;
} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    NotificationCenter::shared().removeObserver(this);
    window_.reset();
}

bool AppDelegate::didFinishLaunching()
{
    BVStore::registerSettingsDefaults();
    // The data file is parsed on a worker while the window is built and painted; nothing on the
    // first screen reads it (a tab's screen reads when it first shows), and a read that comes
    // sooner waits for that parse.
    BVStore::readDataFileInBackground();

    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle("Kavoli");
    window_->setGeometry(firstWindowGeometry());
    window_->setAutoFillBackground(true);
    Appearance::bind(window_.get(), QPalette::Window, BVBG());
    window_->installEventFilter(this);

    formVC_ = std::make_unique<BVFormVC>();
    historyVC_ = std::make_unique<BVHistoryVC>();
    revenueVC_ = std::make_unique<BVRevenueVC>();
    auto* settingsVC = new BVSettingsVC();

    readOnlyPlaceholder_ = std::make_unique<BVReadOnlyPlaceholderVC>();
    pendingPlaceholderForm_ = std::make_unique<BVCloudPendingPlaceholderVC>();
    pendingPlaceholderHistory_ = std::make_unique<BVCloudPendingPlaceholderVC>();
    pendingPlaceholderRevenue_ = std::make_unique<BVCloudPendingPlaceholderVC>();
    const std::initializer_list<ViewController*> kept = {formVC_.get(),
                                                         historyVC_.get(),
                                                         revenueVC_.get(),
                                                         readOnlyPlaceholder_.get(),
                                                         pendingPlaceholderForm_.get(),
                                                         pendingPlaceholderHistory_.get(),
                                                         pendingPlaceholderRevenue_.get()};
    for (ViewController* vc : kept)
        NavigationController::setOwnedElsewhere(vc, true);

    tabBarController_ = new TabBarController();
    tabBarController_->setDelegate(this);

    formNav_ = navWithRoot(formVC_.get(), "Tính tiền", "calculator");
    historyNav_ = navWithRoot(historyVC_.get(), "Lịch sử", "clock.arrow.circlepath");
    revenueNav_ = navWithRoot(revenueVC_.get(), "Thu – Lãi", "banknote");
    settingsNav_ = navWithRoot(settingsVC, "Cài đặt", "gearshape");
    tabBarController_->setViewControllers({formNav_, historyNav_, revenueNav_, settingsNav_});

    TabBarAppearance tabBar;
    tabBar.background = BVSheet();
    tabBar.tint = BVNavyText();
    tabBarController_->setTabBarAppearance(tabBar);

    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabBarController_);

    // Before the window shows, so that its first frame already has the chosen style.
    applyTheme();
    window_->show();
    // No field starts editing merely because the window opened.
    Focus::rest(window_.get());

    auto& center = NotificationCenter::shared();
    center.addObserver(this, BVThemeDidChangeNotification, [this](const std::string&) { applyTheme(); });
    center.addObserver(this, BVDriveStatusChangedNotification, [this](const std::string&) { applyRoleUI(); });
    center.addObserver(this, BVCloudStatusChangedNotification, [this](const std::string&) {
        applyRoleUI();
        BVTellRefusedCloudChange(window_.get());
    });
    // The engines check for newer data when the window comes to the front; a data file another
    // program changed meanwhile is parsed again at once, off the main thread.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window_.get(),
                     [](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive) return;
                         BVStore::readDataFileInBackground();
                         NotificationCenter::shared().post(AppDidBecomeActiveNotification);
                     });

    applyRoleUI();
    return true;
}

void AppDelegate::setSecretStoreProbe(std::function<void(std::function<void()> ready)> probe)
{
    secretStoreProbe_ = std::move(probe);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.get() && event->type() == QEvent::Paint && !firstPaintSeen_) {
        firstPaintSeen_ = true;
        window_->removeEventFilter(this);
        // A task of its own, so the frame reaches the screen before this work begins.
        QPointer<AppDelegate> self(this);
        RunLoop::main().post([self] {
            if (self) self->afterFirstPaint();
        });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::afterFirstPaint()
{
    // The launch checks read the whole document: they come once the parse begun at launch is
    // done, the window answering meanwhile instead of waiting for it.
    QPointer<AppDelegate> self(this);
    BVStore::afterDataFileParsed([self] {
        if (self) self->finishLaunching();
    });
}

void AppDelegate::finishLaunching()
{
    // Before anything can write: a data file that does not read whole is kept aside now, so the
    // user can be told where it is.
    if (const auto keptCopy = BVStore::unreadableDataFileCopy()) tellDataFileUnreadable(*keptCopy);
    // Neither sync engine observes the store yet, so the repair reaches none of them. Its look
    // over every receipt runs on a worker, the window answering meanwhile.
    QPointer<AppDelegate> self(this);
    BVStore::repairLegacyRevenueTonsInBackground([self] {
        if (self) self->startEngines();
    });
}

void AppDelegate::startEngines()
{
    // Left behind by a write that was cut short; another instance writing now keeps its own.
    BVStore::removeLeftoverTemporaryFiles();
    BVSyncGate::removeLeftoverTemporaryFiles();
    BVSyncBase::removeLeftoverTemporaryFiles();
    UserDefaults::standard().removeLeftoverTemporaryFiles();

    // The secret store's probe may wait up to 2 s for the desktop's service, off the main thread;
    // the engines then read the sign-in state from whichever store it installed.
    if (!secretStoreProbe_) return startEnginesWithSecrets();
    QPointer<AppDelegate> self(this);
    secretStoreProbe_([self] {
        if (self) self->startEnginesWithSecrets();
    });
}

void AppDelegate::startEnginesWithSecrets()
{
    // The cloud engine first: its sign-in state decides the active settings account and whether
    // the Drive engine is read-only.
    BVCloud::shared().start();
    BVDrive::shared().start();
    applyRoleUI();
    // What an engine's start changed on disk (a pull) is parsed off the main thread.
    BVStore::readDataFileInBackground();
    finishedLaunching_ = true;
}

// The phone's size where the screen has room for it; on a smaller screen (a laptop's 768 pixels) the
// window is shortened to fit whole, title bar included, and placed inside the screen's free area.
QRect AppDelegate::firstWindowGeometry()
{
    QRect geometry(0, 0, kWindowWidth, kWindowHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return geometry;
    const QRect free = screen->availableGeometry();
    geometry.setWidth(qMin(kWindowWidth, free.width()));
    if (free.height() < kWindowHeight + kWindowFrameAllowance)
        geometry.setHeight(qMax(0, free.height() - kWindowFrameAllowance));
    geometry.moveCenter(free.center());
    geometry.moveTop(qMax(free.top() + kTitleBarAllowance, geometry.top()));
    return geometry;
}

void AppDelegate::tellDataFileUnreadable(const std::filesystem::path& keptCopy)
{
    const QString message = QString("Tệp dữ liệu trên máy bị hỏng nên đang hiện trống. Bản gốc được giữ lại, "
                                    "không bị ghi đè: %1")
                                .arg(QString::fromStdString(keptCopy.filename().string()));
    Presenter::shared().present(window_.get(), Alert("Không đọc được dữ liệu", message).addAction("OK"));
}

NavigationController* AppDelegate::navWithRoot(ViewController* root, const QString& title,
                                               const QString& symbol)
{
    auto* nav = new NavigationController(root);
    nav->setTabBarItem({title, symbol});
    NavigationBarAppearance bar;
    bar.background = BVNavy();
    bar.titleColor = DynamicColor(Qt::white);
    bar.titleFont = Fonts::bold(17);
    bar.tint = BVGold();
    nav->setBarAppearance(bar);
    return nav;
}

void AppDelegate::applyTheme()
{
    switch (BVStore::themeMode()) {
    case 1:
        Appearance::shared().setStyleOverride(InterfaceStyle::Light);
        break;
    case 2:
        Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
        break;
    default:
        Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
        break;
    }
}

void AppDelegate::applyRoleUI()
{
    // Always a task of its own, so a pass never runs inside the notification that asked for it.
    QPointer<AppDelegate> self(this);
    RunLoop::main().post([self] {
        if (self) self->runRolePass();
    });
}

void AppDelegate::runRolePass()
{
    const bool pending = BVBusinessDataHidden();
    const bool readOnly = BVDrive::shared().readOnly();
    GatedTabs tabs;
    tabs.form = {formNav_, formVC_.get(), pendingPlaceholderForm_.get()};
    tabs.history = {historyNav_, historyVC_.get(), pendingPlaceholderHistory_.get()};
    tabs.revenue = {revenueNav_, revenueVC_.get(), pendingPlaceholderRevenue_.get()};
    tabs.readOnlyPlaceholder = readOnlyPlaceholder_.get();
    tabs.settings = settingsNav_;
    applyRoleGating(tabs, pending, readOnly);
}

void AppDelegate::didSelectViewController(TabBarController&, ViewController*)
{
    // Drive's copy first, then the cloud's: the later one is what the store holds.
    BVDrive::shared().applyPendingRemoteIfPossible([] { BVCloud::shared().applyPendingRemoteIfPossible(); });
}
