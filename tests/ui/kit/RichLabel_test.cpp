// The label of coloured runs that lays its text out itself: where its lines break, that the sizes it
// remembers follow every change, and that the runs' colours are drawn and follow the style.
#include "RichLabel.h"
#include "UiTest.h"

#include <QFontMetrics>
#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QString kDetail = "PC-20261021-0800  •  12,5 tấn  •  Tổng: 12.345.000 đ  •  CÒN NỢ";

TEST(RichLabel, AnAmountKeepsItsDongAndABulletEndsItsLineAtEveryWidth)
{
    RichLabel label;
    label.setRuns({{kDetail, QColor(Qt::black), QFont()}});
    const int widest = label.minimumSizeHint().width();
    const int natural = label.sizeHint().width();
    ASSERT_LT(widest, natural);
    int wrapped = 0;
    for (int width = widest; width <= natural; width += 3) {
        const QStringList lines = label.lines(width);
        wrapped += lines.size() > 1;
        for (const QString& line : lines) {
            const QString start = line.trimmed();
            EXPECT_FALSE(start.startsWith(u'đ')) << width << ": " << line.toStdString();
            EXPECT_FALSE(start.startsWith(u'•')) << width << ": " << line.toStdString();
        }
        // Nothing is lost or changed but the spaces that hold.
        QString joined = lines.join(QString());
        joined.replace(QChar(0x00A0), u' ');
        EXPECT_EQ(joined, kDetail);
    }
    EXPECT_GT(wrapped, 5);
}

TEST(RichLabel, ANewlineBreaksTheLineAndNoWordIsCut)
{
    RichLabel label;
    label.setText("Dòng một\nDòng hai");
    EXPECT_EQ(label.lines(1000).size(), 2);
    EXPECT_EQ(label.plainText(), "Dòng một\nDòng hai");
    // The narrowest it asks for still holds its widest word whole.
    label.setText("Nhà anh Tư PC-20261021-0800");
    const int widest = QFontMetrics(label.font()).horizontalAdvance("PC-20261021-0800");
    EXPECT_GE(label.minimumSizeHint().width(), widest);
    for (const QString& line : label.lines(label.minimumSizeHint().width()))
        EXPECT_TRUE(line.trimmed() != "PC-" && !line.trimmed().startsWith("20261021")) << line.toStdString();
}

TEST(RichLabel, SizesFollowEveryChangeOfTextFontAndRuns)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* label = new RichLabel();
    column->addWidget(label);
    window.resize(200, 400);
    window.show();
    label->setRuns({{"Ngắn", QColor(Qt::black), QFont()}});
    const int width = 160;
    const int oneLine = label->heightForWidth(width);
    EXPECT_EQ(label->heightForWidth(width), oneLine); // remembered, the same
    EXPECT_GT(label->heightForWidth(width), 0);

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"plain text set after runs, longer", [&] { label->setText(kDetail); }},
        {"a larger font", [&] { label->setFont(QFont(label->font().family(), 24)); }},
        {"the same text as runs in a larger font still",
         [&] {
             QFont big = label->font();
             big.setPointSize(30);
             label->setRuns({{kDetail, QColor(Qt::black), big}});
         }},
    };
    int before = oneLine;
    for (const Step& step : steps) {
        step.change();
        const int after = label->heightForWidth(width);
        EXPECT_GT(after, before) << step.what;
        before = after;
    }
    // Narrower never takes fewer lines.
    EXPECT_GE(label->heightForWidth(width / 2), label->heightForWidth(width));
    // And back to a short text: back to one line's height in the runs' font.
    label->setRuns({{"Ngắn", QColor(Qt::black), QFont()}});
    label->setFont(QFont());
    EXPECT_EQ(label->heightForWidth(width), oneLine);

    // The layout gives the label the height it asks for at its width.
    label->setText(kDetail);
    window.resize(150, 400);
    ui_test::settle();
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

TEST(RichLabel, RunsAreDrawnInTheirColoursWhichFollowTheStyle)
{
    RichLabel label;
    QFont bold;
    bold.setBold(true);
    bold.setPointSize(20);
    label.setRuns({{"Tổng  •  ", QColor(0, 0, 0), bold},
                   {"CÒN NỢ", DynamicColor(QColor(255, 0, 0), QColor(0, 0, 255)), bold}});
    label.resize(label.sizeHint());
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    QImage light = label.grab().toImage();
    EXPECT_TRUE(ui_test::holdsColour(light, light.rect(), QColor(255, 0, 0)));
    EXPECT_FALSE(ui_test::holdsColour(light, light.rect(), QColor(0, 0, 255)));

    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    QImage dark = label.grab().toImage();
    EXPECT_TRUE(ui_test::holdsColour(dark, dark.rect(), QColor(0, 0, 255)));
    EXPECT_FALSE(ui_test::holdsColour(dark, dark.rect(), QColor(255, 0, 0)));
    Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);

    // Plain text set afterwards takes the label's text colour, not the runs'.
    label.setText("CÒN NỢ");
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 160, 0));
    label.setPalette(palette);
    QImage plain = label.grab().toImage();
    EXPECT_TRUE(ui_test::holdsColour(plain, plain.rect(), QColor(0, 160, 0)));
    EXPECT_FALSE(ui_test::holdsColour(plain, plain.rect(), QColor(255, 0, 0)));
}

} // namespace
