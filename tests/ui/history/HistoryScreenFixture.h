#pragma once
// The history screen in a navigation stack on a clean installation whose clock reads 15 October
// 2026, with helpers that read what the screen shows. What the lists open is recorded in opened.

#include "../../logic/history/HistoryMonthFixture.h"
#include "BVDrive.h"
#include "BVHistoryListDetail.h"
#include "BVHistoryVC.h"
#include "BVStore.h"
#include "BVText.h"
#include "Files.h"
#include "NavigationController.h"
#include "QtText.h"
#include "RichLabel.h"
#include "TableView.h"
#include "TestEnvironment.h"
#include "UiTest.h"

#include <QAbstractButton>
#include <QLabel>

#include <memory>
#include <vector>

class HistoryScreenTest : public KavoliTest {
  protected:
    void SetUp() override
    {
        KavoliTest::SetUp();
        loop().setNow(makeLocalDate(2026, 10, 15, 12, 0));
        BVStore::registerSettingsDefaults();
        BVDrive::shared().resetForTesting();
        BVSetInvoiceDetailOpenerForTesting(
            [this](ViewController*, const Json& invoice) { opened.push_back(invoice); });
    }

    void TearDown() override
    {
        setWriteFailureForTesting(std::nullopt);
        nav.reset();
        ui_test::settle();
        BVSetInvoiceDetailOpenerForTesting({});
        BVDrive::shared().resetForTesting();
        KavoliTest::TearDown();
    }

    // Puts a document in the data file as another program would (no notification), and has the
    // store parse it, as the app does once it notices (so a reload shows it at once).
    void storeDocument(const Json& document)
    {
        ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(document)).ok);
        BVStore::invoicesView();
    }

    BVHistoryVC* open()
    {
        history = new BVHistoryVC();
        nav = std::make_unique<NavigationController>(history);
        nav->resize(390, 844);
        nav->show();
        ui_test::settle();
        return history;
    }

    QString labelText(const char* name) const
    {
        auto* label = ui_test::named<QLabel>(history, name);
        return label ? label->text() : QString("<no %1>").arg(name);
    }
    bool shown(const char* name) const
    {
        auto* w = ui_test::named<QWidget>(history, name);
        return w && w->isVisibleTo(history);
    }
    QAbstractButton* costsButton() const
    {
        return ui_test::named<QAbstractButton>(history, "history.chuaTinh");
    }
    TableView* table() const { return ui_test::named<TableView>(history, "history.table"); }

    QString headerText(int section, const char* name) const
    {
        QWidget* header = table()->headerAt(section);
        auto* label = header ? ui_test::named<QLabel>(header, name) : nullptr;
        return label ? label->text() : QString();
    }
    QString rowTitle(int section, int row) const
    {
        TableCell* cell = table()->cellAt({section, row});
        return cell ? cell->textLabel()->text() : QString();
    }
    QString rowDetail(int section, int row) const
    {
        TableCell* cell = table()->cellAt({section, row});
        return cell ? cell->detailLabel()->plainText() : QString();
    }
    // The ids of the listed invoices, section by section.
    std::vector<std::string> listedIds() const
    {
        std::vector<std::string> ids;
        for (const DaySection& s : history->sections())
            for (const Json& inv : s.items)
                ids.push_back(inv.value("id", ""));
        return ids;
    }

    static QString money(double amount) { return qs(BVMoneyStr(amount)); }

    std::unique_ptr<NavigationController> nav;
    BVHistoryVC* history = nullptr;
    std::vector<Json> opened;
};
