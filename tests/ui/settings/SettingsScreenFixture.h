#pragma once
// The settings screen in its tab's navigation stack on a clean device (no Google or cloud account,
// an in-memory secret store), with taps that first scroll the control into view and check that
// nothing covers it, and reads of what the store holds.

#include "BVBiHistoryVC.h"
#include "BVCloud.h"
#include "BVCloudKeys.h"
#include "BVDrive.h"
#include "BVDriveKeys.h"
#include "BVPriceInputView.h"
#include "BVSettingsVC.h"
#include "BVStore.h"
#include "Dates.h"
#include "DoneBar.h"
#include "Files.h"
#include "HttpClient.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Presenter.h"
#include "SecretStore.h"
#include "SyncSettings.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TestEnvironment.h"
#include "TextField.h"
#include "UiTest.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class SettingsScreenTest : public KavoliTest {
  public:
    void SetUp() override
    {
        KavoliTest::SetUp();
        loop().setNow(makeLocalDate(2026, 10, 15, 9, 12, 41));
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        BVStore::registerSettingsDefaults();
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        NotificationCenter::shared().addObserver(this, BVStoreDidChangeNotification,
                                                 [this](const std::string&) { ++storeWrites; });
    }

    void TearDown() override
    {
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
        HttpClient::shared().cancelAllForTesting();
        BVStore::setActiveSettingsUsername(std::nullopt);
        BVDrive::shared().resetForTesting();
        BVCloud::shared().resetForTesting();
        SecretStore::setShared(nullptr);
        KavoliTest::TearDown();
    }

    // The virtual clock, for steps written as lambdas.
    ManualRunLoop& clock() { return loop(); }

    // Puts a document in the data file as another program would (no notification).
    void storeDocument(const Json& document)
    {
        ASSERT_TRUE(writeFileAtomically(BVStore::syncFilePath(), dumpJson(document)).ok);
    }
    Json fileDocument() const { return parseJson(readText(BVStore::syncFilePath())).value_or(Json()); }
    Json accountSettings() const
    {
        const Json doc = fileDocument();
        const Json* byUser = valueForKey(doc, "settingsByUser");
        const Json* an = byUser ? valueForKey(*byUser, "an") : nullptr;
        return an ? *an : Json();
    }

    // Signed in to the account server as a login leaves the device, then the engine's status.
    void signInToCloud(const std::string& role)
    {
        SecretStore::shared().set(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount, "cloud-token");
        UserDefaults::standard().set(kBVCloudUsernameKey, "an");
        UserDefaults::standard().set(kBVCloudRoleKey, role);
        BVCloud::shared().applySessionEffects();
        BVCloud::shared().notifyStatus();
        loop().runPending();
    }

    // Runs the loop until no request is in flight (bounded in real time), then Qt's queued events.
    void settleNet()
    {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(loop().runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 10));
            loop().runPending();
            if (HttpClient::shared().inFlightCount() == 0) break;
        }
        ui_test::settle();
    }

    // Every later write of the store fails: the documents folder would lie under a regular file.
    void breakDocumentsFolder()
    {
        ASSERT_TRUE(writeFileAtomically(root() / "blocker", "x").ok);
        Paths::setForTesting(root() / "blocker" / "docs", configDir(), tempDir());
    }

    void repairDocumentsFolder() { Paths::setForTesting(documentsDir(), configDir(), tempDir()); }

    BVSettingsVC* open()
    {
        settings = new BVSettingsVC();
        nav = std::make_unique<NavigationController>(settings);
        nav->resize(390, 844);
        nav->show();
        // The window has the keyboard, so a tapped field is being edited.
        nav->activateWindow();
        QApplication::setActiveWindow(nav.get());
        ui_test::settle();
        return settings;
    }

    // Scrolls w into view, as a person would before touching it.
    void reveal(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        if (settings && settings->isVisible() && settings->isAncestorOf(w))
            settings->scrollView()->ensureWidgetVisible(w, 0, 60);
        ui_test::settle();
    }
    // A tap at pos of w that must land on w itself: shown, in view, not covered.
    void tapAt(QWidget* w, QPoint pos = QPoint(-1, -1))
    {
        reveal(w);
        if (pos == QPoint(-1, -1)) pos = w->rect().center();
        QWidget* top = w->window();
        QWidget* hit = top->childAt(w->mapTo(top, pos));
        ASSERT_TRUE(hit == w || (hit && w->isAncestorOf(hit)))
            << "the tap lands on " << (hit ? hit->objectName().toStdString() : "nothing") << " instead of "
            << w->objectName().toStdString();
        ui_test::tap(w, pos);
    }
    void tapSegment(SegmentedControl* seg, int index)
    {
        ASSERT_NE(seg, nullptr);
        tapAt(seg, seg->segmentRect(index).center());
    }
    void tapNamed(const char* name) { tapAt(ui_test::named<QWidget>(nav.get(), name)); }
    // Taps into the field, then types key by key.
    void typeInto(QLineEdit* field, const QString& text)
    {
        tapAt(field);
        ui_test::type(field, text);
    }
    // Backspace pressed times at the end of the field, which is tapped first when not being edited.
    static void backspace(QLineEdit* field, int times)
    {
        if (!field->hasFocus()) {
            ui_test::type(field, "");
            ui_test::pressKey(field, Qt::Key_End);
        }
        for (int i = 0; i < times; ++i) ui_test::pressKey(field, Qt::Key_Backspace);
    }
    // Taps "Xong" on the bar above the keyboard, when one shows, as a person does after typing.
    void tapXong()
    {
        for (auto* bar : nav->findChildren<DoneBar*>())
            if (bar->isVisible()) {
                ui_test::tap(bar->doneButton());
                ui_test::settle();
                return;
            }
    }
    // Ends the editing as a tap on empty space does.
    void tapOutside() { tapAt(ui_test::named<QWidget>(nav.get(), "settings.aboutSummary")); }

    QString labelText(const char* name) const
    {
        auto* label = ui_test::named<QLabel>(nav.get(), name);
        return label ? label->text() : QString("<no %1>").arg(name);
    }
    QString presentedTitle() const
    {
        const Presentation* top = Presenter::shared().top();
        return top ? top->title() : QString();
    }
    QString presentedMessage() const
    {
        const Presentation* top = Presenter::shared().top();
        return top ? top->message() : QString();
    }

    std::unique_ptr<NavigationController> nav;
    BVSettingsVC* settings = nullptr;
    int storeWrites = 0;
};
