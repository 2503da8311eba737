// Kit pieces the settings need: an alert whose message follows its fields while shown, a view
// behind a table's rows, a one-line label that answers taps and one that ends in "…", wrapping
// labels that no long word widens.
#include "ElidedLabel.h"
#include "PhraseLabel.h"
#include "Presenter.h"
#include "TableBackgroundView.h"
#include "TableView.h"
#include "TappableLabel.h"
#include "UiTest.h"
#include "ViewController.h"
#include "WrappingLabel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct LiveAlertTest : ::testing::Test {
    ViewController screen;
    Presenter& presenter = Presenter::shared();
    void SetUp() override
    {
        screen.resize(390, 844);
        screen.show();
    }
};

TEST_F(LiveAlertTest, AFieldsEditCallbackChangesTheShownMessage)
{
    int edits = 0;
    Alert alert("Thêm Bì", QString());
    alert.addTextField("Tên");
    alert.addTextField("Mã", "1");
    alert.fields[1].onEdit = [&](Presentation& shown) {
        ++edits;
        shown.setMessage(shown.fieldTexts()[1].isEmpty() ? QString() : "Mã: " + shown.fieldTexts()[1]);
    };
    presenter.present(&screen, alert);
    const Presentation* shown = presenter.top();
    auto* message = ui_test::named<QLabel>(shown->overlay(), "kit.alert.message");
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible()); // no message yet: no room taken

    ui_test::type(shown->field(1), "23");
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(shown->message(), "Mã: 123");
    EXPECT_EQ(message->text(), "Mã: 123");
    EXPECT_TRUE(message->isVisible());

    ui_test::type(shown->field(0), "x"); // the other field has no callback
    shown->field(1)->setText("9");       // nor does text set in code
    EXPECT_EQ(edits, 2);
    ASSERT_TRUE(presenter.setFieldText(1, "")); // a test's typing counts as an edit
    EXPECT_EQ(edits, 3);
    EXPECT_FALSE(message->isVisible());

    // A message is shown as written, never as markup.
    Alert plain("T", "<b>A</b>");
    plain.addAction("OK");
    presenter.present(&screen, plain);
    auto* plainMessage = ui_test::named<QLabel>(presenter.top()->overlay(), "kit.alert.message");
    EXPECT_EQ(plainMessage->textFormat(), Qt::PlainText);
}

struct NoRows : TableViewSource {
    int numberOfRows(int) override { return 0; }
    TableCell* cellForRow(const IndexPath&) override { return nullptr; }
};

TEST(TableBackground, FillsTheTableTakesNoTapsAndIsReplaced)
{
    NoRows source;
    TableView table(TableView::Style::Plain);
    table.setSource(&source);
    table.resize(390, 600);
    table.show();
    table.reloadData();
    auto* first = new QLabel("Trống");
    setTableBackgroundView(&table, first);
    ui_test::settle();
    EXPECT_EQ(tableBackgroundView(&table), first);
    EXPECT_EQ(first->geometry(), table.viewport()->rect());
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
    table.resize(300, 400);
    ui_test::settle();
    EXPECT_EQ(first->size(), table.viewport()->size());

    QPointer<QLabel> gone(first);
    auto* second = new QLabel("Khác");
    setTableBackgroundView(&table, second);
    ui_test::settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(tableBackgroundView(&table), second);
    setTableBackgroundView(&table, nullptr);
    ui_test::settle();
    EXPECT_EQ(tableBackgroundView(&table), nullptr);
}

TEST(TappableLabelTest, OneLineCutWithAnEllipsisAndEachTapCounts)
{
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* label = new TappableLabel("Phát triển bởi nhóm Kavoli cùng rất nhiều người bạn ở khắp nơi");
    layout->addWidget(label);
    int taps = 0;
    label->onTap = [&] { ++taps; };
    host.resize(160, 100);
    host.show();
    ui_test::settle();
    EXPECT_EQ(label->height(), label->fontMetrics().height());
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->width());
    ui_test::tap(label);
    ui_test::tap(label);
    EXPECT_EQ(taps, 2);
}

TEST(ElidedLabelTest, EndsInAnEllipsisWhereTooNarrowAndNeverWidensItsRow)
{
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    const QString whole = "@nguyenvanthanh.vantai.mientay • Đăng ký 01/10/2026";
    auto* label = new ElidedLabel(whole);
    auto* badge = new QLabel("Người chỉnh sửa");
    row->addWidget(label, 1);
    row->addWidget(badge);
    host.resize(800, 60);
    host.show();
    ui_test::settle();
    EXPECT_EQ(label->text(), whole);
    EXPECT_EQ(label->shownText(), whole);

    host.resize(390, 60);
    ui_test::settle();
    EXPECT_EQ(label->text(), whole); // what is read stays whole
    EXPECT_TRUE(label->shownText().startsWith("@nguyen"));
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->width());
    EXPECT_LT(label->geometry().right(), badge->geometry().left()); // the badge keeps its width
    EXPECT_EQ(badge->width(), badge->sizeHint().width());
}

// Whether the image has a pixel darker than mid-grey in rows [top, bottom).
bool inkBetween(const QImage& image, int top, int bottom)
{
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

TEST(WrappingLabelTest, AWordWiderThanTheColumnBreaksInsideItAndNeverWidensIt)
{
    const QString digits(309, QLatin1Char('1'));
    const QString text = "Nhà anh Tư  •  " + digits + " Nghìn/tấn";
    auto* wrapping = new WrappingLabel(text);
    auto* phrases = new PhraseLabel(text);
    for (QLabel* label : std::initializer_list<QLabel*>{wrapping, phrases}) {
        SCOPED_TRACE(label == wrapping ? "wrapping label" : "phrase label");
        QWidget host;
        host.setStyleSheet("background: white; color: black;");
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(label);
        column->addStretch(1);
        host.resize(300, 400);
        host.show();
        ui_test::settle();
        EXPECT_LE(host.minimumSizeHint().width(), 300);
        EXPECT_EQ(label->width(), 300);
        const int lines =
            (label->height() - label->fontMetrics().height()) / label->fontMetrics().lineSpacing() + 1;
        EXPECT_GE(lines, 5);
        // The digits are drawn down to the last line.
        const QImage drawn = label->grab().toImage();
        EXPECT_TRUE(inkBetween(drawn, label->height() - label->fontMetrics().height(), label->height()));
        label->setParent(nullptr);
    }
    const QStringList lines = phrases->lines(300);
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    for (const QString& line : lines)
        EXPECT_LE(phrases->fontMetrics().horizontalAdvance(line), 300) << line.toStdString();
    delete wrapping;
    delete phrases;
}

TEST(WrappingLabelTest, DrawsAsAPlainWrappingLabelWhileEveryWordFits)
{
    for (const QString& text :
         {QString("Đã ghi 3 mục Bì."),
          QString("Tên nhà bốc + giá/tấn dùng cho phiếu Mùn cưa. Gõ tên trong phiếu sẽ gợi ý "
                  "nhà đã lưu; lưu tên mới ngay khi lưu phiếu.")}) {
        WrappingLabel wrapping(text);
        QLabel plain(text);
        plain.setWordWrap(true);
        for (QLabel* label : std::initializer_list<QLabel*>{&wrapping, &plain}) {
            label->setStyleSheet("background: white; color: black;");
            label->resize(240, label->heightForWidth(240));
        }
        EXPECT_EQ(wrapping.heightForWidth(240), plain.heightForWidth(240));
        EXPECT_EQ(wrapping.minimumSizeHint(), plain.minimumSizeHint());
        EXPECT_EQ(wrapping.grab().toImage(), plain.grab().toImage());
    }
}

} // namespace
