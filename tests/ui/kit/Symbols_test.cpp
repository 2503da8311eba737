#include "Symbols.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

TEST(Symbols, TheNamesTheScreensUseAllHaveImages)
{
    for (const char* name : {"calculator", "clock.arrow.circlepath", "banknote", "gearshape", "eye.fill",
                             "hourglass", "shippingbox.fill", "list.bullet", "xmark.circle.fill",
                             "plus.circle.fill", "clock", "calendar", "checkmark.square.fill", "square",
                             "icloud.fill", "doc.text.fill", "wallet.pass", "creditcard.fill"})
        EXPECT_TRUE(Symbols::exists(name)) << name;
}

TEST(Symbols, AnUnmappedNameHasNoImage)
{
    EXPECT_FALSE(Symbols::exists("no.such.symbol"));
    EXPECT_TRUE(Symbols::pixmap("no.such.symbol", 24, Qt::black).isNull());
    SymbolView view("no.such.symbol", 44, DynamicColor(Qt::black));
    EXPECT_FALSE(view.hasImage());
}

TEST(Symbols, FirstExistingSkipsUnmappedNames)
{
    EXPECT_EQ(Symbols::firstExisting({"no.such", "wallet.pass", "creditcard.fill"}), "wallet.pass");
    EXPECT_EQ(Symbols::firstExisting({"no.such", "nor.this"}), "");
}

TEST(Symbols, PixmapIsDrawnInTheTint)
{
    const QImage img = Symbols::pixmap("square", 32, QColor(255, 0, 0)).toImage();
    ASSERT_EQ(img.size(), QSize(32, 32));
    bool sawRed = false;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            EXPECT_EQ(c.red(), 255);
            EXPECT_EQ(c.green(), 0);
            sawRed = true;
        }
    EXPECT_TRUE(sawRed);
}

} // namespace
