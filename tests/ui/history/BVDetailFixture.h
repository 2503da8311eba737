#pragma once
// The detail screen on a clean installation: stored invoices made by the store's own computation,
// the screen pushed onto a navigation stack in a phone-sized window, the photo library pointed
// under the test's folder, and helpers to read what the screen shows.

#include "../../logic/history/HistoryMonthFixture.h"
#include "AppDelegate.h"
#include "BVDetailVC.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "NavigationController.h"
#include "PhotoLibrary.h"
#include "Presenter.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace detail_fixture {

// 21/10/2026 14:05 in the tests' time zone: invoice number PC-20261021-1405.
inline constexpr double kTs = 1792566300;
inline constexpr char kNumber[] = "PC-20261021-1405";

inline Json house(const std::string& name, int bagType, const Json& payment)
{
    Json row = {{"name", name}, {"bagType", bagType}, {"payment", payment}, {"priceT", 1}, {"priceUnit", 3}};
    if (bagType == 0) {
        row["weightCode"] = "10500"; // 10.5 t at 1 million a tonne
    } else {
        row["bags"] = 100; // 100 bags at 15 thousand
        row["priceT"] = 15;
        row["priceUnit"] = 0;
    }
    return row;
}
using history_fixture::owed;
using history_fixture::paid;

// A computed invoice with the given loading houses, its own payment, labour and a note.
inline Json invoice(const std::string& id, const Json& houses, const Json& payment)
{
    Json inv = {{"id", id},
                {"ts", kTs},
                {"moneyUnit", 0},
                {"sections",
                 {{"muncua", houses},
                  {"congboc", Json::array({{{"note", "Bốc xưởng"},
                                            {"basis", 1},
                                            {"qty", 100},
                                            {"rateT", 2},
                                            {"priceUnit", 0},
                                            {"rateScale", 2}}})}}},
                {"saleEnabled", false},
                {"payment", payment},
                {"note", "Giao sáng"},
                {"jumboBagPerHouse", false}};
    BVStore::recomputeInvoice(inv);
    return inv;
}

} // namespace detail_fixture

class DetailTest : public KavoliTest {
  protected:
    std::unique_ptr<QWidget> window;
    NavigationController* nav = nullptr;
    QPointer<BVDetailVC> detail;

    void SetUp() override
    {
        KavoliTest::SetUp();
        BVDrive::shared().resetForTesting();
        PhotoLibrary::setFolder(QString::fromStdString((root() / "Pictures" / "Kavoli").string()));
    }
    void TearDown() override
    {
        window.reset();
        ui_test::settle();
        PhotoLibrary::setFolder("");
        BVDrive::shared().resetForTesting();
        KavoliTest::TearDown();
    }

    // Stores the invoice, then opens the detail on it, as the history does.
    void open(const Json& stored)
    {
        ASSERT_TRUE(BVStore::upsertInvoice(stored));
        openWithoutStoring(stored);
    }
    void openWithoutStoring(const Json& inv)
    {
        window = std::make_unique<QWidget>();
        window->resize(390, 844);
        auto* root = new ViewController();
        root->setTitle("Lịch sử hoá đơn");
        // The history tab's navigation stack, with the app's bar.
        nav = AppDelegate::navWithRoot(root, "Lịch sử", "clock.arrow.circlepath");
        nav->setParent(window.get());
        nav->resize(390, 844);
        detail = new BVDetailVC(inv);
        nav->push(detail, false);
        window->show();
        ui_test::settle();
    }

    bool onScreen() const { return detail && nav->topViewController() == detail; }

    // The visible buttons' titles, top to bottom.
    std::vector<std::string> buttons() const
    {
        std::vector<std::pair<int, std::string>> found;
        for (QAbstractButton* b : detail->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(detail) && !b->text().isEmpty())
                found.emplace_back(b->mapTo(detail, QPoint(0, 0)).y(), b->text().toStdString());
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> titles;
        for (const auto& f : found)
            titles.push_back(f.second);
        return titles;
    }
    bool hasButton(const std::string& title) const
    {
        const auto titles = buttons();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }
    std::string pillText() const
    {
        auto* label = ui_test::named<QLabel>(detail, "detail.statusText");
        return label ? label->text().toStdString() : "<no pill>";
    }
    std::vector<std::string> unpaidHouseLines() const
    {
        std::vector<std::string> lines;
        for (QLabel* l : detail->findChildren<QLabel*>("detail.unpaidHouse"))
            if (l->isVisibleTo(detail)) lines.push_back(l->text().toStdString());
        return lines;
    }
    bool tap(const QString& title) { return ui_test::tapButton(detail, title); }

    // The top presentation's kind, title, message and actions, in one comparable text.
    static std::string shown()
    {
        const Presentation* p = Presenter::shared().top();
        if (!p) return "<nothing>";
        return (p->title() + " | " + p->message() + " | " + p->actionTitles().join(", ")).toStdString();
    }
    static bool answer(const QString& action) { return Presenter::shared().answer(action); }

    static Json stored(const std::string& id) { return BVStore::invoiceWithId(id); }
    // Makes the device read-only the way a Drive viewer of a shared file is, and announces it.
    void setReadOnly(bool readOnly)
    {
        BVDrive::shared().setExternalReadOnly(readOnly);
        BVDrive::shared().notifyStatus();
        loop().runPending();
        ui_test::settle();
    }
};
