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

TEST(Symbols, EachSizeAndTintKeepsItsOwnImage)
{
    // Asked again, and between other sizes and tints, each comes back drawn as asked.
    struct Case {
        int side;
        QColor tint;
    };
    const Case cases[] = {{32, QColor(255, 0, 0)},
                          {32, QColor(0, 0, 255)},
                          {16, QColor(255, 0, 0)},
                          {32, QColor(255, 0, 0, 128)}};
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 %2 round %3")
                             .arg(c.side)
                             .arg(c.tint.name(QColor::HexArgb))
                             .arg(round)
                             .toStdString());
            const QImage img = Symbols::pixmap("square", c.side, c.tint).toImage();
            ASSERT_EQ(img.size(), QSize(c.side, c.side));
            int strongest = 0;
            for (int y = 0; y < c.side; ++y)
                for (int x = 0; x < c.side; ++x) {
                    const QColor px = img.pixelColor(x, y);
                    strongest = qMax(strongest, px.alpha());
                    if (px.alpha() == 255) EXPECT_EQ(px.rgb(), c.tint.rgb());
                }
            EXPECT_NEAR(strongest, c.tint.alpha(), 1);
        }
    EXPECT_TRUE(Symbols::pixmap("no.such.symbol", 24, Qt::black).isNull());
}

} // namespace
