// The test helpers tap as a person does: through the window, where the pointer is. A control that a
// person could not click (covered, hidden, zero-sized, outside the window) fails the tap.
#include "UiTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Window {
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    QPushButton* button = new QPushButton("Lưu", top.get());
    int clicks = 0;
    Window()
    {
        top->resize(390, 400);
        button->setGeometry(20, 20, 120, 40);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    void show()
    {
        top->show();
        ui_test::settle();
    }
};

TEST(Tapping, AVisibleButtonTakesTheTap)
{
    Window w;
    w.show();
    EXPECT_TRUE(ui_test::tap(w.button));
    EXPECT_TRUE(ui_test::tapButton(w.top.get(), "Lưu"));
    EXPECT_EQ(w.clicks, 2);
}

TEST(Tapping, AButtonAPersonCouldNotClickFailsTheTap)
{
    struct Case {
        const char* what;
        std::function<void(Window&)> spoil;
        const char* why;
    };
    const Case cases[] = {
        {"covered by a label drawn over it",
         [](Window& w) {
             auto* label = new QLabel("Tiêu đề", w.top.get());
             label->setGeometry(0, 0, 390, 80);
             label->show();
         },
         "covered by QLabel"},
        {"hidden", [](Window& w) { w.button->hide(); }, "is hidden"},
        {"zero-sized", [](Window& w) { w.button->resize(0, 40); }, "has no size"},
        {"outside the window", [](Window& w) { w.button->move(500, 20); }, "outside its window"},
        {"outside its parent",
         [](Window& w) {
             auto* box = new QWidget(w.top.get());
             box->setGeometry(0, 0, 60, 60);
             w.button->setParent(box);
             w.button->setGeometry(40, 0, 120, 40);
             box->show();
             w.button->show();
         },
         "lies outside QWidget"},
        {"in a window that is not shown", [](Window& w) { w.top->hide(); }, "not shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.show();
        c.spoil(w);
        ui_test::settle();
        const QPoint centre = w.button->width() > 0 ? w.button->rect().center() : QPoint(0, 0);
        // The middle of its visible part for the one standing half outside its parent.
        const QPoint point = std::string(c.what) == "outside its parent" ? QPoint(100, 20) : centre;
        EXPECT_NONFATAL_FAILURE(ui_test::tap(w.button, point), c.why);
        EXPECT_EQ(w.clicks, 0);
    }
}

TEST(Tapping, ADisabledButtonRefusesTheTap)
{
    Window w;
    w.show();
    w.button->setEnabled(false);
    EXPECT_NONFATAL_FAILURE(ui_test::tap(w.button), "is disabled");
    EXPECT_TRUE(ui_test::tapRefused(w.button));
    EXPECT_EQ(w.clicks, 0);
    w.button->setEnabled(true);
    EXPECT_NONFATAL_FAILURE(ui_test::tapRefused(w.button), "is enabled");
    EXPECT_EQ(w.clicks, 1); // the enabled button did take that tap
}

TEST(Tapping, TypingGoesToTheTappedFieldAtTheEndOfItsText)
{
    Window w;
    auto* first = new QLineEdit("Nhà ", w.top.get());
    auto* second = new QLineEdit(w.top.get());
    first->setGeometry(20, 100, 200, 36);
    second->setGeometry(20, 150, 200, 36);
    w.show();
    ui_test::type(first, "Dầu");
    ui_test::type(second, "12,5");
    ui_test::type(second, "0");
    EXPECT_EQ(first->text(), "Nhà Dầu");
    EXPECT_EQ(second->text(), "12,50");
    EXPECT_TRUE(second->hasFocus());
}

} // namespace
