// The theme setting decides the interface style before the window first shows, and after.
#include "NotificationCenter.h"
#include "ShellFixture.h"

#include "BVTheme.h"
#include "TabBarController.h"
#include "UiTest.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Notes the interface style at the moment the first window is shown.
class FirstShow : public QObject {
  public:
    std::optional<InterfaceStyle> style;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!style && event->type() == QEvent::Show && w && w->isWindow())
            style = Appearance::shared().styleOverride();
        return false;
    }
};

struct Theme : ShellTest {};

TEST_F(Theme, StoredModeIsInPlaceWhenTheWindowFirstShows)
{
    struct Case {
        std::optional<int> stored; // nullopt: never set
        InterfaceStyle style;
    };
    const Case cases[] = {
        {std::nullopt, InterfaceStyle::Unspecified},
        {0, InterfaceStyle::Unspecified},
        {1, InterfaceStyle::Light},
        {2, InterfaceStyle::Dark},
        {5, InterfaceStyle::Unspecified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        TearDown();
        SetUp();
        Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
        if (c.stored) UserDefaults::standard().set("bv_theme_mode", *c.stored);
        FirstShow watcher;
        qApp->installEventFilter(&watcher);
        launch();
        qApp->removeEventFilter(&watcher);
        ASSERT_TRUE(watcher.style.has_value());
        EXPECT_EQ(*watcher.style, c.style);
        EXPECT_EQ(Appearance::shared().styleOverride(), c.style);
    }
}

TEST_F(Theme, ChangingTheSettingRestylesTheOpenWindow)
{
    launch();
    const struct {
        int mode;
        InterfaceStyle style;
    } steps[] = {{2, InterfaceStyle::Dark}, {1, InterfaceStyle::Light}, {0, InterfaceStyle::Unspecified}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        BVStore::setThemeMode(s.mode);
        EXPECT_EQ(Appearance::shared().styleOverride(), s.style);
    }
}

// The bars' buttons wear the app's gold from the first frame, before any screen was pushed, in both
// styles.
TEST_F(Theme, TheRevenueAddButtonIsGoldFromLaunch)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TearDown();
        SetUp();
        UserDefaults::standard().set("bv_theme_mode", mode);
        launch();
        ASSERT_TRUE(ui_test::tapTab(app->tabBarController(), 2));
        auto* add = ui_test::named<QWidget>(app->window(), "revenue.add");
        ASSERT_NE(add, nullptr);
        const QImage plus = add->grab().toImage();
        EXPECT_TRUE(ui_test::holdsColour(plus, plus.rect(), BVGold().resolved()));
        EXPECT_FALSE(ui_test::holdsColour(plus, plus.rect(), QColor(0, 122, 255)));
        EXPECT_FALSE(ui_test::holdsColour(plus, plus.rect(), QColor(10, 132, 255)));
    }
}

} // namespace
