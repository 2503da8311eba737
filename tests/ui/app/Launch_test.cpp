// What the start-up sequence does to the store before anything observes it.
#include "BVStoreDocument.h"
#include "Dates.h"
#include "Files.h"
#include "Presenter.h"
#include "ShellFixture.h"
#include "TabBarController.h"
#include "UiTest.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct Launch : ShellTest {};

TEST_F(Launch, KilogramTonnageIsRepairedBeforeEitherEngineWatchesTheStore)
{
    // A signed-in Google account and a cloud editor whose settings already exist: any store write
    // the engines saw would be marked for upload.
    SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount,
                              "google-refresh");
    signInToCloud("editor");
    ASSERT_TRUE(BVStore::setActiveSettingsUsername(std::string("an")));
    BVStore::setActiveSettingsUsername(std::nullopt);
    ASSERT_TRUE(BVStore::saveRevenues(
        Json::array({{{"id", "kg"}, {"tonsSold", 3000}, {"salePriceT", 1}, {"salePriceUnit", 0}}})));

    launch();

    EXPECT_EQ(BVStore::loadRevenues()[0]["tonsSold"], 3.0);
    EXPECT_FALSE(BVDrive::shared().hasPendingUpload());
    EXPECT_FALSE(BVCloud::shared().localDirty());
    // The engines do watch from then on.
    ASSERT_TRUE(BVStore::saveRevenues(BVStore::loadRevenues()));
    EXPECT_TRUE(BVDrive::shared().hasPendingUpload());
    EXPECT_TRUE(BVCloud::shared().localDirty());
}

TEST_F(Launch, AnUnreadableDataFileIsKeptAsideAndNamedOnce)
{
    const auto dataFile = BVStore::syncFilePath();
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a number out of range", R"({"invoices":[{"id":"A","total":1e999}],"revenues":[]})"},
        {"nested too deep", "{\"invoices\":" + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"cut down", R"({"invoices":[{"id":"A"}],"revenues":[],"invoices":[]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(dataFile, c.bytes);
        launch();
        const std::string copyName =
            "brevana-data.json.unreadable-" + formatDate(loop().now(), "yyyyMMdd-HHmmss");
        EXPECT_EQ(readText(dataFile.parent_path() / copyName), c.bytes);

        const Presentation* shown = Presenter::shared().top();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->title(), "Không đọc được dữ liệu");
        EXPECT_EQ(shown->message(),
                  QString::fromStdString("Tệp dữ liệu trên máy bị hỏng nên đang hiện trống. "
                                         "Bản gốc được giữ lại, không bị ghi đè: " +
                                         copyName));
        EXPECT_EQ(shown->actionTitles(), QStringList{"OK"});
        if (std::string(c.what) == "cut down") ui_test::saveScreen(app->window(), "launch-unreadable-data");
        ASSERT_TRUE(Presenter::shared().answer("OK"));
        EXPECT_EQ(Presenter::shared().top(), nullptr); // once

        removeFile(dataFile.parent_path() / copyName);
        removeFile(dataFile);
        app.reset();
        loop().advance(2); // the next copy gets a name of its own
    }

    // A data file that reads whole, or none at all, brings no message.
    launch();
    EXPECT_EQ(Presenter::shared().top(), nullptr);
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    app.reset();
    launch();
    EXPECT_EQ(Presenter::shared().top(), nullptr);
}

TEST_F(Launch, LeftoversOfInterruptedWritesAreRemovedOnceTheWindowShows)
{
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}}));
    const auto docsLeftover = BVStore::documentsDir() / ".brevana-data.json.tmp-4242-0-17";
    const auto settingsLeftover =
        UserDefaults::standard().filePath().parent_path() / ".defaults.json.tmp-4242-1-3";
    const auto baseLeftovers = {BVStore::documentsDir() / ".sync-base-drive.json.tmp-4242-2-5",
                                BVStore::documentsDir() / ".sync-base-cloud.json.tmp-4242-3-9"};
    writeText(docsLeftover, "half a document");
    writeText(settingsLeftover, "half the settings");
    for (const auto& leftover : baseLeftovers)
        writeText(leftover, "half a base");
    launch();
    EXPECT_FALSE(fileExists(docsLeftover));
    EXPECT_FALSE(fileExists(settingsLeftover));
    for (const auto& leftover : baseLeftovers)
        EXPECT_FALSE(fileExists(leftover)) << leftover;
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "A"}}}));
}

TEST_F(Launch, TheHistoryTabBehindTheFormLoadsItsMonthOnlyWhenFirstShown)
{
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "A"}, {"ts", loop().now()}, {"total", 500000}}));
    launch();
    auto* monthTotal = app->historyVC()->findChild<QLabel*>("history.monthTotal");
    ASSERT_NE(monthTotal, nullptr);
    EXPECT_EQ(monthTotal->text(), ""); // built, but nothing read for it while it is hidden

    TabBar* bar = app->tabBarController()->tabBar();
    ui_test::tap(bar, bar->tabRect(1).center());
    EXPECT_TRUE(monthTotal->isVisible());
    EXPECT_TRUE(monthTotal->text().contains("1 hoá đơn")) << monthTotal->text().toStdString();
}

TEST_F(Launch, TheWindowShowsBeforeTheDataFileIsParsedAndATabOpenedMeanwhileShowsItsData)
{
    // Written as another program would, so the store has not parsed it yet.
    writeText(BVStore::syncFilePath(), R"({"version":2,"invoices":[{"id":"A","ts":)" +
                                           std::to_string(static_cast<long long>(loop().now())) +
                                           R"(,"total":500000}],"revenues":[]})");
    bvstore::holdBackgroundReadsForTesting(true);
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->didFinishLaunching());
    loop().runPending();
    // The shell is built and shown without reading the data file: the parse is still held.
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_TRUE(bvstore::backgroundReadPendingForTesting());

    // The history tab, opened before the parse is done, opens at once without waiting for it,
    // and shows the invoice once the parse is done.
    TabBar* bar = app->tabBarController()->tabBar();
    ui_test::tap(bar, bar->tabRect(1).center());
    auto* monthTotal = app->historyVC()->findChild<QLabel*>("history.monthTotal");
    ASSERT_NE(monthTotal, nullptr);
    EXPECT_TRUE(monthTotal->isVisible());
    EXPECT_TRUE(bvstore::backgroundReadPendingForTesting());
    bvstore::holdBackgroundReadsForTesting(false);
    EXPECT_TRUE(loop().runUntil([&] { return monthTotal->text().contains("1 hoá đơn"); }, 30))
        << monthTotal->text().toStdString();
}

TEST_F(Launch, WorkThatNeedsTheDataFileWaitsForTheFirstPaint)
{
    const auto leftover = BVStore::documentsDir() / ".brevana-data.json.tmp-4242-0-17";
    writeText(BVStore::syncFilePath(), R"({"invoices":[],"revenues":[],"invoices":[]})");
    writeText(leftover, "half a document");
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->didFinishLaunching());
    loop().runPending();
    EXPECT_EQ(Presenter::shared().top(), nullptr);
    EXPECT_TRUE(fileExists(leftover));

    paintFirstFrame();
    finishLaunching();
    ASSERT_NE(Presenter::shared().top(), nullptr);
    EXPECT_EQ(Presenter::shared().top()->title(), "Không đọc được dữ liệu");
    EXPECT_FALSE(fileExists(leftover));
}

} // namespace
