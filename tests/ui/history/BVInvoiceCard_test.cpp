// The invoice card: its lines and texts for every row shape, its fixed print colours, and its
// image and one-page PDF checked with real readers (Qt's image reader, pdfinfo, pdfimages).
#include "BVBillPalette.h"
#include "BVInvoiceCard.h"
#include "BVOnePagePdf.h"
#include "BVTheme.h"
#include "InvoiceFixtures.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using fixtures::everyShapeInvoice;

// The card's label texts in the order they are laid out, top to bottom.
void collectTexts(QLayout* layout, QStringList& out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout()) {
            collectTexts(inner, out);
        } else if (QWidget* w = item->widget()) {
            if (auto* label = qobject_cast<QLabel*>(w)) out << label->text();
            if (w->layout()) collectTexts(w->layout(), out);
        }
    }
}

QStringList cardTexts(QWidget* card)
{
    QStringList texts;
    collectTexts(card->layout(), texts);
    return texts;
}

QLabel* labelWithText(QWidget* card, const QString& text)
{
    for (QLabel* label : card->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// True when every one of wanted appears in texts, in that order.
::testing::AssertionResult inOrder(const QStringList& texts, const QStringList& wanted)
{
    int at = 0;
    for (const QString& w : wanted) {
        const int found = texts.indexOf(w, at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing or out of order: \"" << w.toStdString()
                                                 << "\"\nin: " << texts.join(" | ").toStdString();
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

struct ToolRun {
    int exitCode = -1;
    QString out;
};

ToolRun runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

class BVInvoiceCardTest : public KavoliTest {
  protected:
    std::unique_ptr<QWidget> card(const Json& invoice, int width = 390)
    {
        return std::unique_ptr<QWidget>(BVInvoiceCard::cardForInvoice(invoice, width));
    }
    QString writeBytes(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = root() / name;
        writeText(path, bytes);
        return QString::fromStdString(path.string());
    }
};

TEST_F(BVInvoiceCardTest, EveryRowShapeShowsItsLinesInOrder)
{
    const auto view = card(everyShapeInvoice());
    const QStringList texts = cardTexts(view.get());
    EXPECT_TRUE(inOrder(
        texts,
        {"KAVOLI", "Phiếu tính chi phí chuyến hàng", "Số phiếu: PC-20240315-0930", "09:30 — 15/03/2024",
         // loading houses: Jumbo with code and jumbo bags, Jumbo without a name, small bags
         "MÙN CƯA", "Cộng: 13.558.000 đ (13Tr558k)", "Xưởng Bà Tư", "10.684.000 đ (10Tr684k)",
         "Jumbo • 10 tấn 684 kg × 1.000.000 đ/tấn • Mã 10684 • 12 bao", "Đã trả (CK)", "Bao Jumbo",
         "999.000 đ (999k)", "Jumbo • 999 kg × 1.000.000 đ/tấn", "CÒN NỢ", "Nhà Dầu Tiếng",
         "Bao nhỏ • 150 bao × 12.500 đ/bao", "Đã trả (Tiền mặt)",
         "Tổng mục: Jumbo 11,683 tấn • Bao nhỏ: 150 bao • Jumbo: 12 bao",
         // labour by tonnes with and without a code, by bags (whose code is never shown)
         "CÔNG BỐC", "Bốc xưởng", "Theo tấn • 10,684 tấn × 55.000 đ/tấn • Mã 10684", "Công bốc",
         "Theo tấn • 2,5 tấn × 40.000 đ/tấn", "Bốc bao", "Theo bao • 150 bao × 1.500 đ/bao",
         // simple rows: with a note, and named after the section without one
         "ĂN UỐNG", "Cơm trưa", "SL 2 × 45.000 đ", "XĂNG DẦU", "Xăng dầu", "SL 1 × 1.500.000 đ", "CÂN",
         "Cộng: 50.000 đ (50k)", "Không tính vào tổng tiền", "Cân xe",
         // summary, total, payment, sale, note
         "Mùn cưa", "13.558.000 đ (13Tr558k)", "Công bốc", "Ăn uống", "Xăng dầu", "Cân (không tính)",
         "50.000 đ (50k)", "Đã ghi — không tính vào hoá đơn", "TỔNG TIỀN", "16.060.620 đ (16Tr60k620)",
         "Thanh toán", "ĐÃ TRẢ (CK)", "Đơn giá bán: 1.500.000 đ/tấn  •  Đã bán: 11,683 tấn", "Doanh thu",
         "17.524.500 đ (17Tr524k)", "Lãi", "1.463.880 đ (1Tr463k)", "Ghi chú",
         "Giao cho anh Sáu ở Bến Cát"}));
    // Empty and malformed sections leave no trace; a labour row by bags never shows its code.
    for (const char* absent : {"SỬA CHỮA", "KHÁC", "CÔNG CẨU", "TỔNG TIỀN (đã làm tròn)"})
        EXPECT_FALSE(texts.contains(absent)) << absent;
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains("Mã 999")) << t.toStdString();
    EXPECT_EQ(texts.count("Không tính vào tổng tiền"), 1);
}

TEST_F(BVInvoiceCardTest, VariantsOfAnInvoiceChangeTheirLines)
{
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        QStringList shown;
        QStringList notShown;
    };
    const std::vector<Case> cases = {
        {"rounded total", [](Json& i) { i["rounded"] = true; }, {"TỔNG TIỀN (đã làm tròn)"}, {"TỔNG TIỀN"}},
        {"owed invoice",
         [](Json& i) {
             i["payment"] = {{"status", "debt"}, {"method", "cash"}};
         },
         {"Thanh toán", "CÒN NỢ"},
         {"ĐÃ TRẢ (CK)", "ĐÃ TRẢ (Tiền mặt)"}},
        {"paid without a method",
         [](Json& i) {
             i["payment"] = {{"status", "paid"}};
         },
         {"ĐÃ TRẢ (CK)"},
         {}},
        {"paid in cash",
         [](Json& i) {
             i["payment"] = {{"status", "paid"}, {"method", "cash"}};
         },
         {"ĐÃ TRẢ (Tiền mặt)"},
         {"ĐÃ TRẢ (CK)"}},
        {"no payment at all", [](Json& i) { i.erase("payment"); }, {"ĐÃ TRẢ (CK)"}, {}},
        {"house paid without a method",
         [](Json& i) {
             i["sections"]["muncua"][2]["payment"] = {{"status", "paid"}};
         },
         {"Đã trả (CK)"},
         {"Đã trả (Tiền mặt)"}},
        {"jumbo bags not counted per house",
         [](Json& i) { i["jumboBagPerHouse"] = false; },
         {"Jumbo • 10 tấn 684 kg × 1.000.000 đ/tấn • Mã 10684",
          "Tổng mục: Jumbo 11,683 tấn • Bao nhỏ: 150 bao"},
         {"Jumbo • 10 tấn 684 kg × 1.000.000 đ/tấn • Mã 10684 • 12 bao",
          "Tổng mục: Jumbo 11,683 tấn • Bao nhỏ: 150 bao • Jumbo: 12 bao"}},
        {"stored totals all 0: counted again from the rows",
         [](Json& i) { i["totalTons"] = 0, i["totalBags"] = 0, i["totalJumboBags"] = 0; },
         {"Tổng mục: Jumbo 11,683 tấn • Bao nhỏ: 150 bao • Jumbo: 12 bao"},
         {}},
        {"only small bags stored: tonnes are not counted again",
         [](Json& i) { i["totalTons"] = 0, i["totalJumboBags"] = 0; },
         {"Tổng mục: Bao nhỏ: 150 bao • Jumbo: 12 bao"},
         {}},
        {"rows without tonnes or bags: no totals line",
         [](Json& i) {
             i["sections"]["muncua"] = Json::array({{{"name", "Trống"}, {"bagType", 1}, {"amount", 0}}});
             i["totalTons"] = 0, i["totalBags"] = 0, i["totalJumboBags"] = 0;
         },
         {"Trống", "Bao nhỏ • 0 bao × 0 đ/bao"},
         {}},
        {"sale switched off", [](Json& i) { i["saleEnabled"] = false; }, {}, {"Doanh thu", "Lãi"}},
        {"sale without a basis", [](Json& i) { i.erase("saleBasis"); }, {}, {"Doanh thu", "Lãi"}},
        {"sale price 0", [](Json& i) { i["salePriceT"] = 0; }, {}, {"Doanh thu", "Lãi"}},
        {"sale by bags without a sold count",
         [](Json& i) { i["saleBasis"] = 1, i["salePrice"] = 20000, i.erase("saleQtyTons"); },
         {"Đơn giá bán: 20.000 đ/bao  •  Đã bán: 150 bao", "Doanh thu"},
         {}},
        {"sale by tonnes without a sold quantity",
         [](Json& i) { i.erase("saleQtyTons"), i["totalTons"] = 12; },
         {"Đơn giá bán: 1.500.000 đ/tấn  •  Đã bán: 12 tấn"},
         {}},
        {"note that is not a text", [](Json& i) { i["note"] = 42; }, {}, {"Ghi chú"}},
        {"empty note", [](Json& i) { i["note"] = ""; }, {}, {"Ghi chú"}},
        {"nothing excluded",
         [](Json& i) { i.erase("includeInTotal"), i["excludedTotal"] = 0; },
         {"CÂN", "Cân"},
         {"Không tính vào tổng tiền", "Cân (không tính)", "Đã ghi — không tính vào hoá đơn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json invoice = everyShapeInvoice();
        c.change(invoice);
        const auto view = card(invoice);
        const QStringList texts = cardTexts(view.get());
        EXPECT_TRUE(inOrder(texts, c.shown));
        for (const QString& t : c.notShown)
            EXPECT_FALSE(texts.contains(t)) << t.toStdString();
    }
}

TEST_F(BVInvoiceCardTest, OnlyExcludedSectionsAreMarkedAndTotalZero)
{
    Json invoice = everyShapeInvoice();
    invoice["includeInTotal"] = {
        {"muncua", false}, {"congboc", "no"}, {"anuong", 0}, {"xangdau", false}, {"can", false}};
    invoice["total"] = 0;
    invoice["excludedTotal"] = 16110620;
    invoice["saleEnabled"] = false;
    const auto view = card(invoice);
    const QStringList texts = cardTexts(view.get());
    EXPECT_EQ(texts.count("Không tính vào tổng tiền"), 5);
    EXPECT_TRUE(
        inOrder(texts, {"Mùn cưa (không tính)", "Công bốc (không tính)", "Ăn uống (không tính)",
                        "Xăng dầu (không tính)", "Cân (không tính)", "Đã ghi — không tính vào hoá đơn",
                        "16.110.620 đ (16Tr110k)", "TỔNG TIỀN", "0 đ (0đ)"}));
    for (const char* t : {"Mùn cưa (không tính)", "Cân (không tính)", "Cộng: 13.558.000 đ (13Tr558k)"})
        EXPECT_EQ(textColor(labelWithText(view.get(), t)), BVBillSubInk().resolve(InterfaceStyle::Light))
            << t;
    EXPECT_EQ(textColor(labelWithText(view.get(), "Không tính vào tổng tiền")),
              BVBillRed().resolve(InterfaceStyle::Light));
}

TEST_F(BVInvoiceCardTest, LinesTakeTheirPrintColours)
{
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        QString text;
        DynamicColor color;
    };
    const std::vector<Case> cases = {
        {"subtotal of a counted section", [](Json&) {}, "Cộng: 13.558.000 đ (13Tr558k)", BVBillGold()},
        {"totals line", [](Json&) {}, "Tổng mục: Jumbo 11,683 tấn • Bao nhỏ: 150 bao • Jumbo: 12 bao",
         BVBillGold()},
        {"owed house",
         [](Json& i) {
             i["sections"]["muncua"][0]["payment"] = {{"status", "debt"}};
         },
         "CÒN NỢ", BVBillRed()},
        {"paid house", [](Json&) {}, "Đã trả (CK)", BVBillGreen()},
        {"line detail", [](Json&) {}, "SL 2 × 45.000 đ", BVBillSubInk()},
        {"line amount", [](Json&) {}, "90.000 đ (90k)", BVBillInk()},
        {"summary label", [](Json&) {}, "Ăn uống", BVBillSubInk()},
        {"total", [](Json&) {}, "16.060.620 đ (16Tr60k620)", BVNavy()},
        {"invoice number", [](Json&) {}, "Số phiếu: PC-20240315-0930", BVNavy()},
        {"paid invoice", [](Json&) {}, "ĐÃ TRẢ (CK)", BVBillGreen()},
        {"sale line", [](Json&) {}, "Đơn giá bán: 1.500.000 đ/tấn  •  Đã bán: 11,683 tấn", BVBillSubInk()},
        {"profit above 0", [](Json&) {}, "1.463.880 đ (1Tr463k)", BVBillGreen()},
        {"profit of 0", [](Json& i) { i["profit"] = 0; }, "0 đ (0đ)", BVBillGreen()},
        {"loss", [](Json& i) { i["profit"] = -250000; }, "-250.000 đ (-250k)", BVBillRed()},
        {"profit label keeps the ink", [](Json&) {}, "Lãi", BVBillInk()},
        {"owed invoice",
         [](Json& i) {
             i["payment"] = {{"status", "debt"}};
         },
         "CÒN NỢ", BVBillRed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json invoice = everyShapeInvoice();
        invoice["sections"]["muncua"].erase(1); // so that each case's "CÒN NỢ" is the only one
        c.change(invoice);
        const auto view = card(invoice);
        const QLabel* label = labelWithText(view.get(), c.text);
        ASSERT_NE(label, nullptr) << c.text.toStdString();
        EXPECT_EQ(textColor(label), c.color.resolve(InterfaceStyle::Light));
    }
}

TEST_F(BVInvoiceCardTest, WeightTextOfAJumboLine)
{
    const std::vector<std::pair<double, QString>> cases = {
        {10684, "10 tấn 684 kg"},  {10000, "10 tấn 0 kg"},
        {684, "684 kg"},           {999.9, "999 kg"},
        {1000.7, "1 tấn 0 kg"},    {0, "0 kg"},
        {2e9, "2000000 tấn 0 kg"}, {1e300, "9000000000000 tấn 0 kg"},
    };
    for (const auto& [kg, text] : cases)
        EXPECT_EQ(BVInvoiceCard::weightTextForKg(kg), text) << kg;
}

TEST_F(BVInvoiceCardTest, RowBuildersDefaultToInkAndKeepLabelsOnOneLine)
{
    QWidget host;
    auto* stack = new QVBoxLayout(&host);
    BVInvoiceCard::addRowToStack(stack, "Đã ghi — không tính vào hoá đơn", "1.234.567 đ (1Tr234k)", false);
    BVInvoiceCard::addItemToStack(stack, "Xưởng Bà Tư", "", 1234567, "Lưu ý", DynamicColor());
    host.setFixedWidth(390);
    host.resize(390, host.heightForWidth(390));
    host.layout()->activate();
    const QColor ink = BVBillInk().resolve(InterfaceStyle::Light);
    for (const char* t : {"Đã ghi — không tính vào hoá đơn", "1.234.567 đ (1Tr234k)", "Lưu ý"}) {
        const QLabel* label = labelWithText(&host, t);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(textColor(label), ink) << t;
    }
    // A label at its natural width never wraps beside its value.
    const QLabel* label = labelWithText(&host, "Đã ghi — không tính vào hoá đơn");
    EXPECT_LT(label->height(), 2 * QFontMetrics(label->font()).lineSpacing());
    // The form without a detail adds no detail line.
    EXPECT_EQ(host.findChildren<QLabel*>().size(), 5);
}

TEST_F(BVInvoiceCardTest, MastheadShowsTheGoldBadge)
{
    const auto view = card(everyShapeInvoice());
    const QWidget* badge = view->findChild<QWidget*>("BVInvoiceCard.logoBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(40, 40));
    const QLabel* bv = labelWithText(view.get(), "BV");
    ASSERT_NE(bv, nullptr);
    EXPECT_TRUE(badge->isAncestorOf(bv));
    EXPECT_EQ(textColor(bv), BVGold().resolve(InterfaceStyle::Light));
}

TEST_F(BVInvoiceCardTest, CardWidthIsFixedAndTheRenderedHostFitsIt)
{
    const auto view = card(everyShapeInvoice(), 500);
    EXPECT_EQ(view->minimumWidth(), 500);
    EXPECT_EQ(view->maximumWidth(), 500);

    QSize size;
    const auto host = BVInvoiceCard::renderedCardForInvoice(everyShapeInvoice(), 760, &size);
    EXPECT_EQ(size.width(), 760);
    EXPECT_EQ(host->size(), size);
    const QWidget* inner = host->findChild<QWidget*>("BVInvoiceCard");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->geometry(), QRect(QPoint(0, 0), size));
    // The footer closes the card 22 points above its bottom: nothing is cut and nothing is left over.
    const QWidget* footer = host->findChild<QWidget*>("BVInvoiceCard.footer");
    EXPECT_EQ(footer->mapTo(inner, QPoint(0, footer->height())).y(), size.height() - 22);
    // A long note wraps, and the card grows with it.
    Json noted = everyShapeInvoice();
    noted["note"] = QString("Giao hàng buổi sáng, gọi trước cho anh Sáu. ").repeated(12).toStdString();
    QSize longer;
    BVInvoiceCard::renderedCardForInvoice(noted, 760, &longer);
    EXPECT_GT(longer.height(), size.height() + 40);
}

TEST_F(BVInvoiceCardTest, TheDarkStyleGivesTheSameLightCard)
{
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
    const QImage light = BVInvoiceCard::renderedImageForInvoice(everyShapeInvoice());
    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    const QImage dark = BVInvoiceCard::renderedImageForInvoice(everyShapeInvoice());
    ASSERT_FALSE(dark.isNull());
    EXPECT_EQ(dark.pixelColor(4, 4), QColor(Qt::white));
    const QWidget* masthead = nullptr;
    const auto host = BVInvoiceCard::renderedCardForInvoice(everyShapeInvoice(), 760);
    masthead = host->findChild<QWidget*>("BVInvoiceCard.masthead");
    const QPoint inBand =
        masthead->mapTo(host.get(), QPoint(masthead->width() - 6, masthead->height() / 2)) * 2;
    EXPECT_EQ(dark.pixelColor(inBand).rgb(), BVNavy().resolve(InterfaceStyle::Light).rgb());
    EXPECT_TRUE(dark == light) << "the card changed with the style";
    const QLabel* ink = labelWithText(host.get(), "Xưởng Bà Tư");
    EXPECT_EQ(textColor(ink), BVBillInk().resolve(InterfaceStyle::Light));
}

TEST_F(BVInvoiceCardTest, ImageIs760PointsAtTwiceTheResolutionAsPngAndJpg)
{
    QSize size;
    BVInvoiceCard::renderedCardForInvoice(everyShapeInvoice(), 760, &size);
    const QImage image = BVInvoiceCard::renderedImageForInvoice(everyShapeInvoice());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(size));
    for (const char* format : {"PNG", "JPG"}) {
        const QString path = QString::fromStdString((root() / "hoadon").string()) + "." + format;
        ASSERT_TRUE(image.save(path, format)) << format;
        const QImage read(path);
        ASSERT_FALSE(read.isNull()) << format;
        EXPECT_EQ(read.size(), QSize(1520, size.height() * 2)) << format;
        // Drawn, not blank: the navy band is there at the top left.
        EXPECT_LT(read.pixelColor(2 * 40, 2 * 40).lightness(), 100) << format;
    }
}

TEST_F(BVInvoiceCardTest, PdfIsOnePageHoldingTheCardImage)
{
    QSize size;
    BVInvoiceCard::renderedCardForInvoice(everyShapeInvoice(), 760, &size);
    const std::optional<std::string> pdf = BVInvoiceCard::pdfDataForInvoice(everyShapeInvoice());
    ASSERT_TRUE(pdf.has_value());
    ASSERT_EQ(pdf->rfind("%PDF-", 0), 0u);
    const QString path = writeBytes("hoadon.pdf", *pdf);

    const ToolRun info = runTool("pdfinfo", {path});
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.out.toStdString();
    EXPECT_TRUE(
        info.out.contains(QRegularExpression(QString("Page size:\\s+760 x %1 pts").arg(size.height()))))
        << info.out.toStdString();

    const ToolRun images = runTool("pdfimages", {"-list", path});
    ASSERT_EQ(images.exitCode, 0);
    QStringList rows = images.out.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 1) << images.out.toStdString();
    const QStringList cols = rows[0].simplified().split(' ');
    EXPECT_EQ(cols[0], "1");     // page
    EXPECT_EQ(cols[2], "image"); // not a mask
    EXPECT_EQ(cols[3], "1520");
    EXPECT_EQ(cols[4], QString::number(size.height() * 2));
}

// The long card is taller than a PDF page can be. Its drawing and its one-page PDF are tested
// apart: each needs an image of a quarter of a gigabyte, which alone takes seconds to fill.
TEST_F(BVInvoiceCardTest, LongInvoiceIsDrawnToItsVeryEnd)
{
    const Json invoice = fixtures::longInvoice(300);
    QSize size;
    const auto host = BVInvoiceCard::renderedCardForInvoice(invoice, 760, &size);
    ASSERT_GT(size.height(), BVPdfMaxPagePoints) << "the fixture must be taller than one page can be";
    // Drawn as renderedImageForInvoice draws it, from the card laid out here (laid out once).
    const QImage image = BVInvoiceCard::imageOfRenderedCard(*host, size);
    ASSERT_EQ(image.size(), size * 2);
    // Drawn to the very end, far beyond 16-bit pixel coordinates: the total sits near the bottom.
    const QWidget* footer = host->findChild<QWidget*>("BVInvoiceCard.footer");
    ASSERT_NE(footer, nullptr);
    const QRect footerPixels(footer->mapTo(host.get(), QPoint(0, 0)) * 2, footer->size() * 2);
    int inked = 0; // counted until there is ink enough
    for (int y = footerPixels.top(); y <= footerPixels.bottom() && inked <= 50; ++y)
        for (int x = footerPixels.left(); x <= footerPixels.right(); ++x)
            inked += image.pixelColor(x, y).lightness() < 200;
    EXPECT_GT(inked, 50);
}

TEST_F(BVInvoiceCardTest, LongInvoiceStaysOnePageScaledToTheViewersLimit)
{
    QSize size;
    BVInvoiceCard::renderedCardForInvoice(fixtures::longInvoice(300), 760, &size);
    ASSERT_GT(size.height(), BVPdfMaxPagePoints) << "the fixture must be taller than one page can be";
    // The page follows the image's size alone: an image of the long card's size, as
    // renderedImageForInvoice makes it (what it shows is the test above's).
    QImage image(size * 2, QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    const std::optional<std::string> pdf = BVOnePagePdf(image);
    ASSERT_TRUE(pdf.has_value());
    const QString path = writeBytes("dai.pdf", *pdf);

    const ToolRun info = runTool("pdfinfo", {path});
    ASSERT_EQ(info.exitCode, 0) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.out.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info.out);
    ASSERT_TRUE(m.hasMatch()) << info.out.toStdString();
    EXPECT_LE(m.captured(2).toDouble(), BVPdfMaxPagePoints);
    EXPECT_GE(m.captured(2).toDouble(), BVPdfMaxPagePoints - 1);
    EXPECT_NEAR(m.captured(1).toDouble(), 760.0 * BVPdfMaxPagePoints / size.height(), 1.0);

    const ToolRun images = runTool("pdfimages", {"-list", path});
    const QStringList rows = images.out.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 1) << images.out.toStdString();
    EXPECT_EQ(rows[0].simplified().split(' ')[3], "1520");
}

TEST_F(BVInvoiceCardTest, OnePagePdfRefusesANullImage)
{
    EXPECT_FALSE(BVOnePagePdf(QImage()).has_value());
}

TEST_F(BVInvoiceCardTest, GalleryCard)
{
    const QImage image = BVInvoiceCard::renderedImageForInvoice(everyShapeInvoice());
    const char* dir = std::getenv("KAVOLI_SCREENS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "no screen gallery folder";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(dir) + "/invoice-card.png", "PNG"));
}

} // namespace
