// On a laptop's screen (1366 x 768, the tests' virtual screen for this binary) the window opens whole:
// the phone's width, and no taller than the screen's free area leaves room for.
#include "../ShellFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

TEST_F(ShellTest, TheWindowOpensWholeOnASmallScreen)
{
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(free.height(), 768) << "this binary runs on the 1366 x 768 virtual screen";
    launch();
    const QWidget* window = app->window();
    EXPECT_EQ(window->width(), 390);
    EXPECT_LE(window->height(), 768 - 40); // a window manager's title bar fits above it
    EXPECT_GE(window->height(), 600);
    EXPECT_TRUE(free.contains(window->frameGeometry())) << "the whole window is on the screen";
}
