// The report card, block by block for every combination of the export flags, its colours, and the
// report PDF read back by pdfinfo and pdfimages: one page, its size, vectors and no image.
#include "ReportFixture.h"

#include "Appearance.h"
#include "BVOnePagePdf.h"
#include "BVReportCard.h"
#include "BVText.h"
#include "BuildSettings.h"
#include "Files.h"
#include "QtText.h"
#include "TestEnvironment.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

namespace fx = report_fixture;

// The texts of the card's labels, top to bottom.
QStringList texts(QWidget* card)
{
    QStringList all;
    for (QLabel* label : card->findChildren<QLabel*>())
        all << label->text();
    return all;
}

// The blocks between the gold rule and the footer, by their headings: S, Y, M, R, X, Xi, F.
QString blocks(QWidget* card)
{
    const std::pair<const char*, const char*> headings[] = {
        {"TỔNG KẾT", "S"},
        {"CHI TIẾT THEO NĂM", "Y"},
        {"CHI TIẾT THEO THÁNG", "M"},
        {"CHI TIẾT PHIẾU THU", "R"},
        {"CHI NGOÀI — KHÔNG TÍNH VÀO LÃI", "X"},
        {"Chi tiết chi ngoài (mỗi khoản một dòng):", "Xi"},
        {"TỔNG KẾT LẠI", "F"}};
    QStringList found;
    for (const QString& text : texts(card))
        for (const auto& [heading, letter] : headings)
            if (text == heading) found << letter;
    return found.join(",");
}

// The colour of the value on the row whose left text is left.
QColor valueColor(QWidget* card, const QString& left)
{
    for (QWidget* row : card->findChildren<QWidget*>("report.row")) {
        auto* l = row->findChild<QLabel*>("report.rowLeft");
        auto* r = row->findChild<QLabel*>("report.rowRight");
        if (l && r && l->text() == left) return r->palette().color(QPalette::WindowText);
    }
    return QColor();
}

class ReportCardTest : public KavoliTest {};

struct FlagCase {
    std::optional<bool> monthly;
    std::optional<bool> yearly;
    std::optional<bool> receipts;
    const char* blocks;
};

TEST_F(ReportCardTest, EachFlagCombinationGivesItsBlocks)
{
    const FlagCase cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "S,R,X,Xi"},
        {false, false, false, "S,X"},
        {false, false, true, "S,R,X,Xi"},
        {true, false, false, "M,X,F"},
        {true, false, true, "M,R,X,Xi,F"},
        {false, true, false, "Y,X,F"},
        {false, true, true, "Y,R,X,Xi,F"},
        {true, true, false, "Y,M,X,F"},
        {true, true, true, "Y,M,R,X,Xi,F"},
    };
    for (const FlagCase& c : cases) {
        Json report = fx::report();
        if (c.monthly) report["showMonthlyBreakdown"] = *c.monthly;
        if (c.yearly) report["showYearlyBreakdown"] = *c.yearly ? 1 : 0;
        if (c.receipts) report["showReceiptDetail"] = *c.receipts;
        SCOPED_TRACE(report.dump());
        const auto card = BVReportCard::cardViewForReport(report, 595);
        EXPECT_EQ(blocks(card.get()), c.blocks);
    }
}

TEST_F(ReportCardTest, FullCardTextsInOrder)
{
    Json report = fx::report();
    report["showMonthlyBreakdown"] = true;
    report["showYearlyBreakdown"] = 1;
    report["showReceiptDetail"] = true;
    const auto card = BVReportCard::cardViewForReport(report, 595);
    auto m = [](double v) { return qs(BVMoneyStr(v)); };
    const QStringList expected = {
        "KAVOLI — THU & LÃI",
        "BÁO CÁO TỔNG THU – LÃI",
        "Kỳ báo cáo: Năm 2026",
        "CHI TIẾT THEO NĂM",
        "Năm 2026",
        "Tháng 3 — 18,5 tấn",
        QString("Thu: %1  •  Chi: %2  •  Lãi: %3").arg(m(20600000), m(17000000), m(3600000)),
        "Tổng kết Năm 2026 — 18,5 tấn",
        QString("Tổng thu: %1  •  Tổng chi: %2  •  Tổng lãi: %3  •  Chưa tính: %4  •  Tổng lãi thực: %5")
            .arg(m(20600000), m(17000000), m(3600000), m(300000), m(3300000)),
        "CHI TIẾT THEO THÁNG",
        "Tháng 03/2026 — 18,5 tấn",
        QString("Thu: %1  •  Chi: %2  •  Lãi: %3").arg(m(20600000), m(17000000), m(3600000)),
        "CHI TIẾT PHIẾU THU",
        "12/03/2026 09:15 — 10,5 tấn",
        QString("Giá: %1/tấn  •  Thu: %2  •  Chi: %3  •  Lãi: %4")
            .arg(m(1200000), m(12600000), m(10000000), m(2600000)),
        "CHI NGOÀI — KHÔNG TÍNH VÀO LÃI",
        "Cân",
        m(200000),
        "Ăn uống",
        m(100000),
        "Chi tiết chi ngoài (mỗi khoản một dòng):",
        "12/03/2026 • PC-20260312-0830 • Cân",
        m(200000),
        "10/03/2026 • Ăn uống",
        m(100000),
        "TỔNG KẾT LẠI",
        "Tổng thu",
        m(20600000),
        "Tổng chi (đã tính)",
        m(17000000),
        "Tổng lãi",
        m(3600000),
        "Chưa tính (ngoài hoá đơn)",
        m(300000),
        "Tổng lãi thực",
        m(3300000),
        QString::fromUtf8(kAuthorCredit)};
    EXPECT_EQ(texts(card.get()), expected);
    EXPECT_EQ(card->findChildren<QWidget*>("report.hairline").size(), 5); // Y, M, R, before F, footer
    EXPECT_EQ(card->width(), 595);
}

TEST_F(ReportCardTest, ProfitsAreColouredByTheirOwnSign)
{
    struct Case {
        double profit;
        double excluded;
        bool profitGreen;
        bool realGreen;
    };
    const Case cases[] = {
        {0, 0, true, true}, {-1, 0, false, false}, {100, 300, true, false}, {-100, -300, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profit);
        Json report = fx::report();
        report["totalProfit"] = c.profit;
        report["totalExcluded"] = c.excluded;
        const auto summary = BVReportCard::cardViewForReport(report, 595);
        EXPECT_EQ(valueColor(summary.get(), "TỔNG LÃI"),
                  c.profitGreen ? BVReportCard::RGreen() : BVReportCard::RRed());
        report["showMonthlyBreakdown"] = true;
        const auto closing = BVReportCard::cardViewForReport(report, 595);
        EXPECT_EQ(valueColor(closing.get(), "Tổng lãi"),
                  c.profitGreen ? BVReportCard::RGreen() : BVReportCard::RRed());
        EXPECT_EQ(valueColor(closing.get(), "Tổng lãi thực"),
                  c.realGreen ? BVReportCard::RGreen() : BVReportCard::RRed());
    }
}

TEST_F(ReportCardTest, ExcludedBlockFollowsTheExactTotal)
{
    // Sections that cancel out: nothing outside, whatever the lists hold.
    Json report = fx::report();
    report["totalExcluded"] = 0;
    report["excludedBySection"] =
        Json::parse(R"([{"sectionTitle": "A", "amount": 100}, {"sectionTitle": "B", "amount": -100}])");
    QStringList shown = texts(BVReportCard::cardViewForReport(report, 595).get());
    EXPECT_TRUE(shown.contains("Không có chi ngoài trong kỳ."));
    EXPECT_FALSE(shown.contains("A"));
    EXPECT_FALSE(shown.contains("Chi tiết chi ngoài (mỗi khoản một dòng):"));

    // A negative total shows the rows, in red.
    report["totalExcluded"] = -50;
    const auto card = BVReportCard::cardViewForReport(report, 595);
    shown = texts(card.get());
    EXPECT_FALSE(shown.contains("Không có chi ngoài trong kỳ."));
    EXPECT_TRUE(shown.contains("A"));
    EXPECT_EQ(valueColor(card.get(), "A"), BVReportCard::RRed());

    // No receipts and an empty receipt list: its note.
    Json empty = Json{{"title", "BÁO CÁO THU – LÃI"}, {"period", "Tháng 03/2026"}};
    shown = texts(BVReportCard::cardViewForReport(empty, 595).get());
    EXPECT_TRUE(shown.contains("Không có phiếu thu nào trong kỳ."));
    EXPECT_TRUE(shown.contains("Không có chi ngoài trong kỳ."));
    EXPECT_TRUE(shown.contains(qs(BVMoneyStr(0))));
}

TEST_F(ReportCardTest, SamePaletteInTheDarkStyle)
{
    Appearance::shared().setStyleOverride(InterfaceStyle::Dark);
    const auto card = BVReportCard::cardViewForReport(fx::report(), 595);
    Appearance::shared().setStyleOverride(InterfaceStyle::Unspecified);
    EXPECT_EQ(card->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(valueColor(card.get(), "Tổng thu"), BVReportCard::RInk());
    EXPECT_EQ(BVReportCard::RInk(), QColor::fromRgbF(0.10f, 0.11f, 0.14f));
    auto* credit = card->findChild<QLabel*>("report.credit");
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->palette().color(QPalette::WindowText), BVReportCard::RSub());
    EXPECT_TRUE(credit->alignment() & Qt::AlignHCenter);
}

class ReportPdfTest : public ReportCardTest {
  protected:
    // Writes the report's PDF and reads it back.
    fx::PdfPage pdfOf(const Json& report, int* images = nullptr)
    {
        const std::optional<std::string> pdf = BVReportCard::pdfDataForReport(report);
        EXPECT_TRUE(pdf.has_value());
        if (!pdf) return {};
        const std::filesystem::path path = root() / "report.pdf";
        EXPECT_TRUE(writeFileAtomically(path, *pdf).ok);
        if (images) {
            const fx::Tool list = fx::runTool("pdfimages", {"-list", fx::pathText(path)});
            *images = static_cast<int>(list.output.split('\n', Qt::SkipEmptyParts).size()) - 2;
        }
        return fx::pdfInfo(path);
    }
};

TEST_F(ReportPdfTest, PageIsTheCardsHeightAtLeastA4)
{
    struct Case {
        const char* name;
        Json report;
    };
    const Case cases[] = {{"short", Json{{"title", "BÁO CÁO THU – LÃI"}, {"period", "Ngày 05/05/2025"}}},
                          {"tall", fx::longReport(40)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int height = BVReportCard::cardViewForReport(c.report, 595)->height();
        int images = -1;
        const fx::PdfPage page = pdfOf(c.report, &images);
        EXPECT_EQ(page.pages, 1);
        EXPECT_EQ(page.width, 595);
        EXPECT_NEAR(page.height, std::max(height, 842), 0.5);
        EXPECT_EQ(images, 0) << "drawn as vectors, not as an image";
    }
}

TEST_F(ReportPdfTest, ACardTallerThanAPageCanBeIsScaledDownAsAWhole)
{
    const Json report = fx::longReport(400);
    const int height = BVReportCard::cardViewForReport(report, 595)->height();
    ASSERT_GT(height, BVPdfMaxPagePoints) << "the fixture must be taller than one page can be";
    int images = -1;
    const fx::PdfPage page = pdfOf(report, &images);
    EXPECT_EQ(page.pages, 1);
    EXPECT_NEAR(page.height, BVPdfMaxPagePoints, 1);
    EXPECT_NEAR(page.width, 595.0 * BVPdfMaxPagePoints / height, 1);
    EXPECT_EQ(images, 0);

    // The whole card is on the page, scaled: its title at the top, the credit line at the bottom
    // (read a region at a time: the reader gives up on the text of a whole page this full).
    const std::filesystem::path path = root() / "report.pdf";
    auto textIn = [&path](int y, int height) {
        return fx::runTool("pdftotext", {"-r", "72", "-x", "0", "-y", QString::number(y), "-W", "600", "-H",
                                         QString::number(height), fx::pathText(path), "-"})
            .output;
    };
    EXPECT_TRUE(textIn(0, 100).contains("BÁO CÁO TỔNG THU – LÃI"));
    const QString bottom = textIn(static_cast<int>(BVPdfMaxPagePoints) - 60, 60);
    EXPECT_TRUE(bottom.contains(QString::fromUtf8(kAuthorCredit))) << bottom.toStdString();
    EXPECT_TRUE(bottom.contains("12/03/2026 • PC-20260312-0830 • Cân")) << bottom.toStdString();
}

} // namespace
