// A wheel draws its band and its chosen item in the look's colours, resolved for the current style.
#include "PickerWheel.h"
#include "UiTest.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

struct StyleGuard {
    ~StyleGuard() { Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified); }
};

// Whether some pixel of rect in image is close to colour.
TEST(PickerWheelLook, BandAndChosenTextFollowTheStyle)
{
    struct Case {
        InterfaceStyle style;
        QColor band, text;
    };
    const Case cases[] = {
        {InterfaceStyle::Light, QColor(250, 0, 0), QColor(0, 0, 250)},
        {InterfaceStyle::Dark, QColor(0, 250, 0), QColor(250, 250, 0)},
    };
    StyleGuard guard;
    PickerWheel wheel({"1", "2", "3"});
    PickerWheel::Look look;
    look.band = DynamicColor(cases[0].band, cases[1].band);
    look.text = DynamicColor(cases[0].text, cases[1].text);
    look.font.setBold(true);
    wheel.setLook(look);
    wheel.setSelectedIndex(1);
    wheel.resize(120, 5 * PickerWheel::RowHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        Appearance::shared().setStyleOverride(c.style);
        const QImage image = wheel.grab().toImage();
        const QRect chosen = wheel.itemRect(1);
        EXPECT_EQ(image.pixelColor(4, chosen.center().y()), c.band);
        EXPECT_TRUE(ui_test::holdsColour(image, chosen, c.text));
        EXPECT_FALSE(ui_test::holdsColour(image, wheel.itemRect(0), c.text)); // rows off the band fade
    }
}

} // namespace
