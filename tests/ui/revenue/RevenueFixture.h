#pragma once
// The revenue tab in a navigation stack on a clean installation whose clock reads 15 March 2026,
// over a small month: receipts with and without an invoice link, one linked to an invoice since
// deleted, one at a loss with a photo, an invoice no receipt links, and a receipt in February.
// What the list opens is recorded, not pushed; sheets and alerts are answered through the presenter.

#include "BVDrive.h"
#include "BVHistoryListDetail.h"
#include "BVRevenueFormOpener.h"
#include "BVRevenueVC.h"
#include "BVStore.h"
#include "BVText.h"
#include "Dates.h"
#include "Files.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "RichLabel.h"
#include "SegmentedControl.h"
#include "TableView.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace revenue_fixture {

inline double at(int day, int hour, int minute, int month = 3)
{
    return makeLocalDate(2026, month, day, hour, minute);
}

// A stored invoice: one loading house, its total, and optionally a section kept out of the total.
inline Json invoice(const std::string& id, double ts, const std::string& house, double total,
                    double excludedCan = 0)
{
    Json inv = {
        {"id", id},
        {"ts", ts},
        {"sections", {{"muncua", Json::array({{{"name", house}, {"bagType", 0}, {"amount", total}}})}}},
        {"subtotals", {{"muncua", total}, {"can", excludedCan}}},
        {"total", total},
        {"payment", {{"status", "paid"}, {"method", "ck"}}}};
    if (excludedCan != 0) inv["includeInTotal"] = {{"can", false}};
    return inv;
}

// A stored receipt with its computed keys.
inline Json receipt(const std::string& id, double ts, double tons, double price, double chi,
                    const std::string& house)
{
    return {{"id", id},
            {"ts", ts},
            {"tonsSold", tons},
            {"salePriceT", price / 1e6},
            {"salePriceUnit", 3},
            {"salePrice", price},
            {"revenue", tons * price},
            {"chi", chi},
            {"profit", tons * price - chi},
            {"houseName", house},
            {"note", ""}};
}

// March 2026: r1 (12/03 09:15) linked to A, which keeps "Cân" 200.000 out of its total and r1
// leaves it unticked too; r2 (14/03 16:40) at a loss with a photo; r3 (10/03 07:05) linked to an
// invoice since deleted, leaving "Ăn uống" 100.000 unticked; B (14/03 07:00) linked by nobody.
// February: r4.
inline Json document()
{
    Json r1 = receipt("r1", at(12, 9, 15), 10.5, 1200000, 10000000, "Xưởng Bình");
    r1["linkedInvoiceId"] = "inv-a";
    r1["chiLines"] = Json::array({{{"sectionTitle", "Mùn cưa"}, {"amount", 10000000}, {"included", true}},
                                  {{"sectionTitle", "Cân"}, {"amount", 200000}, {"included", false}}});
    Json r2 = receipt("r2", at(14, 16, 40), 5, 1000000, 6000000, "");
    r2["imageFile"] = "revenue-r2.jpg";
    Json r3 = receipt("r3", at(10, 7, 5), 3, 1000000, 1000000, "Nhà Cô Ba");
    r3["linkedInvoiceId"] = "inv-gone";
    r3["chiLines"] = Json::array({{{"sectionTitle", "Mùn cưa"}, {"amount", 1000000}, {"included", true}},
                                  {{"sectionTitle", "Ăn uống"}, {"amount", 100000}, {"included", false}}});
    Json r4 = receipt("r4", at(20, 10, 0, 2), 2, 1000000, 500000, "Tháng trước");
    return {{"version", 2},
            {"invoices", Json::array({invoice("inv-a", at(12, 8, 30), "Nhà A", 10000000, 200000),
                                      invoice("inv-b", at(14, 7, 0), "Nhà Bé", 8000000)})},
            {"revenues", Json::array({r1, r2, r3, r4})}};
}

} // namespace revenue_fixture

class RevenueScreenTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        loop().setNow(makeLocalDate(2026, 3, 15, 12, 0));
        BVStore::registerSettingsDefaults();
        BVDrive::shared().resetForTesting();
        BVSetInvoiceDetailOpenerForTesting(
            [this](ViewController*, const Json& invoice) { openedInvoices.push_back(invoice); });
        BVSetRevenueFormOpenerForTesting(
            [this](ViewController*, const BVRevenueFormRequest& request) { openedForms.push_back(request); });
    }

    void TearDown() override
    {
        setWriteFailureForTesting(std::nullopt);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        BVSetInvoiceDetailOpenerForTesting({});
        BVSetRevenueFormOpenerForTesting({});
        BVDrive::shared().resetForTesting();
        KavoliTest::TearDown();
    }

    // Puts a document in the data file as another program would (no notification).
    void storeDocument(const Json& document)
    {
        ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(document)).ok);
    }

    BVRevenueVC* open()
    {
        revenue = new BVRevenueVC();
        nav = std::make_unique<NavigationController>(revenue);
        nav->resize(390, 844);
        nav->show();
        ui_test::settle();
        return revenue;
    }

    void setReadOnly(bool readOnly)
    {
        BVDrive::shared().setExternalReadOnly(readOnly);
        BVDrive::shared().notifyStatus();
        loop().runPending();
        ui_test::settle();
    }

    TableView* table() const { return ui_test::named<TableView>(revenue, "revenue.table"); }
    QString labelText(const char* name) const
    {
        auto* label = ui_test::named<QLabel>(revenue, name);
        return label ? label->text() : QString("<no %1>").arg(name);
    }
    bool shown(const char* name) const
    {
        auto* w = ui_test::named<QWidget>(revenue, name);
        return w && w->isVisibleTo(revenue);
    }
    QWidget* header(int section) const { return table()->headerAt(section); }
    QString headerText(int section, const char* name) const
    {
        QWidget* h = header(section);
        auto* label = h ? ui_test::named<QLabel>(h, name) : nullptr;
        return label ? label->text() : QString();
    }
    // The ids of the listed entries, "inv:<id>" for an invoice without receipt, day by day.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> ids;
        for (const DaySection& s : revenue->sections())
            for (const Json& entry : s.items)
                ids.push_back(entry.contains("__invoice") ? "inv:" + entry["__invoice"].value("id", "")
                                                          : entry.value("id", ""));
        return ids;
    }

    void tapSegment(const char* name, int index)
    {
        auto* seg = ui_test::named<SegmentedControl>(revenue, name);
        ASSERT_NE(seg, nullptr) << name;
        ui_test::tap(seg, seg->segmentRect(index).center());
    }
    void tapRow(const IndexPath& index)
    {
        TableCell* cell = table()->cellAt(index);
        ASSERT_NE(cell, nullptr);
        ui_test::tap(cell);
    }
    // A left drag across the row, as a person opens its actions; false when none showed.
    bool swipe(const IndexPath& index)
    {
        TableCell* cell = table()->cellAt(index);
        if (!cell) return false;
        const QPoint from(cell->width() - 20, cell->height() / 2);
        const QPoint to = from - QPoint(120, 0);
        ui_test::scrollTo(cell);
        if (!ui_test::drag(cell, from, to, 1)) return false;
        ui_test::settle();
        return ui_test::buttonTitled(table(), "Xoá") != nullptr;
    }

    // What the top presentation shows: "title | message | actions".
    static QString shownOnTop()
    {
        const Presentation* p = Presenter::shared().top();
        if (!p) return "<nothing>";
        return p->title() + " | " + p->message() + " | " + p->actionTitles().join(", ");
    }
    static bool answer(const QString& title) { return Presenter::shared().answer(title); }

    static QString money(double amount) { return qs(BVMoneyStr(amount)); }

    std::unique_ptr<NavigationController> nav;
    BVRevenueVC* revenue = nullptr;
    std::vector<Json> openedInvoices;
    std::vector<BVRevenueFormRequest> openedForms;
};
