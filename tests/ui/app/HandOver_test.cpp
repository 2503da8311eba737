// Every tab selection hands the documents the engines held back to the store, Drive's first.
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "ShellFixture.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct HandOver : ShellTest {
    bool formDirty = false;
    std::vector<std::string> replacedWith; // the invoice id the store held after each replacement

    void SetUp() override
    {
        ShellTest::SetUp();
        launch();
        // Stands in for the invoice form's own check.
        BVDrive::shared().setFormDirtyChecker([this] { return formDirty; });
        NotificationCenter::shared().addObserver(
            this, BVStoreDidReloadNotification, [this](const std::string&) {
                const Json invoices = BVStore::loadInvoices();
                replacedWith.push_back(invoices.empty() ? "" : stringForKey(invoices[0], "id").value_or(""));
            });
    }

    static std::string documentWithInvoice(const std::string& id)
    {
        return R"({"version":2,"invoices":[{"id":")" + id + R"("}],"revenues":[]})";
    }

    // Both engines find a newer document while the form has unsaved edits, and hold it.
    void holdACopyInEachEngine()
    {
        formDirty = true;
        UserDefaults::standard().set("bv_drive_folder_file_id", "file"); // the Drive file in use
        BVDrive::shared().holdOrApplyRemoteData(documentWithInvoice("from-drive"), 1.7e9, "file");
        BVCloud::shared().adoptRemoteObject(*parseJson(documentWithInvoice("from-cloud")), 7);
        ASSERT_TRUE(BVDrive::shared().hasPendingRemoteData());
        ASSERT_TRUE(BVCloud::shared().hasPendingRemoteData());
        ASSERT_TRUE(replacedWith.empty());
    }

    // The cloud's copy is compared and written on the worker and swapped in afterwards.
    void handedOver()
    {
        ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    }

    // Taps a tab and waits until what it handed over has been taken in (on the background worker).
    void tapTab(int i)
    {
        TabBar* bar = app->tabBarController()->tabBar();
        ui_test::tap(bar, bar->tabRect(i).center());
        ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
    }
};

TEST_F(HandOver, EverySelectionAppliesDriveThenCloudAlsoOfTheTabShown)
{
    // Tab 0 is shown at launch: the first tap re-selects it.
    for (const int tab : {0, 0, 1, 2, 3, 1}) {
        SCOPED_TRACE(tab);
        holdACopyInEachEngine();
        formDirty = false;
        replacedWith.clear();
        tapTab(tab);
        EXPECT_EQ(app->tabBarController()->selectedIndex(), tab);
        handedOver();
        EXPECT_EQ(replacedWith, (std::vector<std::string>{"from-drive", "from-cloud"}));
        EXPECT_FALSE(BVDrive::shared().hasPendingRemoteData());
        EXPECT_FALSE(BVCloud::shared().hasPendingRemoteData());
        replacedWith.clear();
    }
}

TEST_F(HandOver, SelectionWhileTheFormIsDirtyKeepsBothCopiesForLater)
{
    holdACopyInEachEngine();
    tapTab(1);
    EXPECT_TRUE(replacedWith.empty());
    EXPECT_TRUE(BVDrive::shared().hasPendingRemoteData());
    EXPECT_TRUE(BVCloud::shared().hasPendingRemoteData());

    formDirty = false;
    tapTab(1);
    handedOver();
    EXPECT_EQ(replacedWith, (std::vector<std::string>{"from-drive", "from-cloud"}));
}

TEST_F(HandOver, SelectingInCodeHandsNothingOver)
{
    holdACopyInEachEngine();
    formDirty = false;
    app->tabBarController()->setSelectedIndex(2);
    EXPECT_TRUE(replacedWith.empty());
    EXPECT_TRUE(BVDrive::shared().hasPendingRemoteData());
}

} // namespace
