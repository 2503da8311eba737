#include "BVTheme.h"
#include "BVViews.h"
#include "DoneBar.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BVViews, LabelWrapsOntoAsManyLinesAsItNeeds)
{
    std::unique_ptr<QLabel> label(BVLabel("Chủ dữ liệu cấp cho bạn quyền NGƯỜI XEM: xem, tìm kiếm, lọc và xuất file "
                                          "thoải mái trong tab Lịch sử và Thu – Lãi",
                                          false, BVInk(), 14.5));
    ASSERT_TRUE(label->wordWrap());
    const int oneLine = QFontMetrics(label->font()).height();
    EXPECT_GT(label->heightForWidth(200), 3 * oneLine);
}

TEST(BVViews, MoneyLabelIsSemiboldOrBoldWithEvenDigits)
{
    struct Case {
        bool bold;
        QFont::Weight weight;
    };
    for (const Case c : {Case{false, QFont::DemiBold}, Case{true, QFont::Bold}}) {
        std::unique_ptr<QLabel> label(BVMoneyLabel("1.234.567 đ", c.bold, BVInk(), 15.5));
        EXPECT_EQ(label->font().weight(), c.weight);
        const QFontMetricsF fm(label->font());
        // Amounts stacked in a column line up only when every digit is as wide as the others.
        for (const char* d : {"0", "2", "4", "7", "8", "9"})
            EXPECT_DOUBLE_EQ(fm.horizontalAdvance(d), fm.horizontalAdvance("1")) << d;
    }
}

TEST(BVViews, AStyleChangeRepaintsTheSameWidgets)
{
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    QWidget* card = BVCardView();
    card->setFixedSize(120, 80);
    QLabel* label = BVLabel("Tổng", true, BVInk(), 15);
    layout->addWidget(card);
    layout->addWidget(label);
    screen.resize(200, 200);
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    const QPoint inside = card->geometry().center();
    const QImage light = screen.grab().toImage();
    EXPECT_EQ(light.pixelColor(inside).rgb(), BVSheet().resolve(InterfaceStyle::Light).rgb());

    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    const QImage dark = screen.grab().toImage();
    EXPECT_EQ(dark.pixelColor(inside).rgb(), BVSheet().resolve(InterfaceStyle::Dark).rgb());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), BVInk().resolve(InterfaceStyle::Dark));
    EXPECT_EQ(screen.findChildren<QLabel*>().size(), 1); // nothing was rebuilt
}

TEST(BVViews, HairlineAndCardShapes)
{
    std::unique_ptr<QWidget> line(BVHairlineView());
    EXPECT_EQ(line->maximumHeight(), 1);
}

// The soft shadow shows just outside the card, fades out within a few points, and goes with it.
TEST(BVViews, CardShadowFollowsTheCard)
{
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    QWidget screen;
    screen.setAutoFillBackground(true);
    QWidget* card = BVCardView();
    card->setParent(&screen);
    card->setGeometry(40, 40, 200, 300);
    screen.resize(280, 420);
    const QRgb background = screen.grab().toImage().pixel(2, 2);

    QImage shot = screen.grab().toImage();
    EXPECT_LT(qGray(shot.pixel(140, 343)), qGray(background)); // just below the card
    EXPECT_LT(qGray(shot.pixel(37, 190)), qGray(background));  // just left of it
    EXPECT_EQ(shot.pixel(140, 400), background);                // well below: gone
    EXPECT_EQ(shot.pixel(140, 200), BVSheet().resolve(InterfaceStyle::Light).rgb());

    card->move(40, 10); // the shadow moves up with the card
    shot = screen.grab().toImage();
    EXPECT_EQ(shot.pixel(140, 343), background);
    EXPECT_LT(qGray(shot.pixel(140, 313)), qGray(background));
    card->hide();
    EXPECT_EQ(screen.grab().toImage().pixel(140, 313), background);
}

TEST(BVViews, ButtonUnderTapToDismissStillFires)
{
    ViewController screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* field = new QLineEdit(&screen);
    auto* button = new QPushButton("Lưu", &screen);
    button->setFocusPolicy(Qt::NoFocus); // as the screens' own buttons: a tap leaves the editing to end
    auto* focusable = new QPushButton("Chọn", &screen);
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(focusable);
    screen.resize(300, 200);
    screen.show();
    ui_test::settle();
    int dismissed = 0;
    int clicked = 0;
    BVInstallTapToDismiss(&screen, [&] { ++dismissed; });
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    QObject::connect(focusable, &QPushButton::clicked, [&] { ++clicked; });

    ui_test::tap(field); // a tap into a field is for editing, not for ending it
    EXPECT_EQ(dismissed, 0);
    ASSERT_TRUE(field->hasFocus());
    ui_test::tap(button);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(dismissed, 1);

    ui_test::tap(field);
    ui_test::tap(&screen, QPoint(5, 195)); // empty space
    EXPECT_EQ(dismissed, 2);

    // With nothing being edited there is nothing to end: the focus stays with the pressed button and
    // its click goes through.
    ui_test::tap(focusable);
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(dismissed, 2);
}

TEST(BVViews, TapsOutsideTheScreenAreNotItsOwn)
{
    ViewController screen;
    QPushButton elsewhere("Khác");
    screen.show();
    elsewhere.show();
    ui_test::settle();
    int dismissed = 0;
    BVInstallTapToDismiss(&screen, [&] { ++dismissed; });
    ui_test::tap(&elsewhere);
    EXPECT_EQ(dismissed, 0);
}

TEST(BVViews, DoneToolbarHasXong)
{
    std::unique_ptr<DoneBar> bar(BVDoneToolbar());
    EXPECT_EQ(bar->doneButton()->text(), "Xong");
    EXPECT_EQ(bar->sizeHint().height(), 44);
}

} // namespace
