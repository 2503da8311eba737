// The shared-file picker: its rows, the confirmation, a refused connection, and the gallery of the
// sync cards and the picker.
#include "SettingsScreenFixture.h"

#include "BVSharePickerVC.h"
#include "QtText.h"
#include "RichLabel.h"
#include "TableView.h"

#include <QImage>
#include <QScrollBar>

namespace {

class SharePickerTest : public SettingsScreenTest {
  protected:
    BVSharePickerVC* picker = nullptr;

    static std::vector<SharedFileCandidate> threeCandidates()
    {
        const double at = makeLocalDate(2026, 10, 14, 7, 5, 0);
        return {{"f-own", "chu.xe@example.com", at, false, true},
                {"f-edit", "ba.lan@example.com", at - 86400, true, false},
                {"f-view", "", at - 2 * 86400, false, false}};
    }
    void openPicker(std::vector<SharedFileCandidate> candidates)
    {
        open();
        picker = new BVSharePickerVC();
        picker->setCandidates(std::move(candidates));
        picker->setHidesBottomBarWhenPushed(true);
        nav->push(picker, false);
        ui_test::settle();
    }
    TableCell* row(int index) const { return picker->tableView()->cellAt({0, index}); }
    void expectSaved(const QString& name)
    {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        const QImage saved(QString::fromStdString(ui_test::saveScreen(nav.get(), name).string()));
        EXPECT_EQ(saved.size(), QSize(390, 844)) << name.toStdString();
    }
};

TEST_F(SharePickerTest, RowsNameTheOwnerAndTheRole)
{
    openPicker(threeCandidates());
    EXPECT_EQ(picker->title(), "Chọn file được chia sẻ");
    ASSERT_EQ(picker->tableView()->numberOfRows(0), 3);
    const QString titles[] = {"File của chính bạn", "Dữ liệu của ba.lan@example.com", "Dữ liệu của "};
    const QString details[] = {"Cập nhật: 07:05 14/10/2026 • Quyền: Chủ dữ liệu",
                               "Cập nhật: 07:05 13/10/2026 • Quyền: Chỉnh sửa",
                               "Cập nhật: 07:05 12/10/2026 • Quyền: Chỉ xem"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row(i)->textLabel()->text(), titles[i]);
        EXPECT_EQ(row(i)->detailLabel()->text(), details[i]);
        EXPECT_TRUE(row(i)->hasDisclosureIndicator());
    }
    // The own file is the owner's whatever its edit right says.
    SharedFileCandidate own{"f", "x@example.com", 0, true, true};
    EXPECT_TRUE(BVSharePickerVC::detailFor(own).endsWith("Quyền: Chủ dữ liệu"));
}

TEST_F(SharePickerTest, HuyKeepsThePickerAndARefusedConnectionStays)
{
    openPicker(threeCandidates());
    ui_test::tap(row(1));
    EXPECT_EQ(presentedTitle(), "Kết nối dữ liệu này?");
    EXPECT_EQ(Presenter::shared().top()->actionTitles(), (QStringList{"Huỷ", "Kết nối"}));
    Presenter::shared().answer("Huỷ");
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(Presenter::shared().count(), 0);

    // Signed out of Google: the engine refuses with its message, the list stays.
    ui_test::tap(row(1));
    Presenter::shared().answer("Kết nối");
    settleNet();
    EXPECT_EQ(presentedTitle(), "Không kết nối được");
    EXPECT_FALSE(presentedMessage().isEmpty());
    EXPECT_EQ(Presenter::shared().top()->actionTitles(), QStringList{"OK"});
    Presenter::shared().answer("OK");
    EXPECT_EQ(nav->topViewController(), picker);
    EXPECT_EQ(picker->tableView()->numberOfRows(0), 3);
}

TEST_F(SharePickerTest, Gallery)
{
    for (const auto style : {InterfaceStyle::Light, InterfaceStyle::Dark}) {
        Appearance::shared().setStyleOverride(style);
        const QString suffix = style == InterfaceStyle::Dark ? "-dark" : "-light";

        open();
        expectSaved("settings-sync-signed-out" + suffix);
        nav.reset();
        ui_test::settle();

        SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount, "google-refresh");
        UserDefaults::standard().set(kBVDriveEmailKey, "chu.xe@example.com");
        UserDefaults::standard().set(kBVDriveGrantedScopesKey, "https://x/auth/drive.appdata https://x/auth/drive.file");
        signInToCloud("owner");
        open();
        settleNet();
        expectSaved("settings-sync-signed-in" + suffix);
        nav.reset();
        HttpClient::shared().cancelAllForTesting();
        ui_test::settle();
        BVCloud::shared().logout();

        UserDefaults::standard().set(kBVDriveSharedFileIdKey, "shared-file-1");
        UserDefaults::standard().set(kBVDriveSharedRoleKey, 2);
        UserDefaults::standard().set(kBVDriveSharedOwnerEmailKey, "ba.lan@example.com");
        open();
        expectSaved("settings-sync-shared-viewer" + suffix);
        for (int i = 0; i < 5; ++i)
            tapNamed("settings.credit");
        expectSaved("settings-server-editor" + suffix);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();

        BVDrive::shared().signOut();
        BVDrive::shared().clearSharedPrefs();
        openPicker(threeCandidates());
        expectSaved("share-picker" + suffix);
        Presenter::shared().reset();
        nav.reset();
        ui_test::settle();
    }
    Appearance::shared().setStyleOverride(InterfaceStyle::Light);
}

} // namespace
