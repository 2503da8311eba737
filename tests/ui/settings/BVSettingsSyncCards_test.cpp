// The Drive, sharing and cloud cards from the engines' stored state: which buttons show, the status
// texts, the confirmations, the Drive web address, the tap series and the server editor.
#include "SettingsScreenFixture.h"

#include "BVServerAddress.h"
#include "QtText.h"
#include "StyledButton.h"

#include <QUrl>

namespace {

class SyncCardsTest : public SettingsScreenTest {
  protected:
    // Closes the keyboard first, as a person does to reach a field under the "Xong" bar.
    void typeField(QLineEdit* f, const QString& text)
    {
        tapXong();
        typeInto(f, text);
    }
    // Signed in to Google as a sign-in leaves the device; fileScope: the access sharing needs.
    void signInToGoogle(bool fileScope)
    {
        SecretStore::shared().set(SyncSettings::driveSecretService(), kBVDriveRefreshTokenAccount, "google-refresh");
        UserDefaults::standard().set(kBVDriveEmailKey, "chu.xe@example.com");
        UserDefaults::standard().set(kBVDriveGrantedScopesKey,
                                     fileScope ? "https://x/auth/drive.appdata https://x/auth/drive.file email"
                                               : "https://x/auth/drive.appdata email");
    }
    void enterSharedMode()
    {
        UserDefaults::standard().set(kBVDriveSharedFileIdKey, "shared-file-1");
        UserDefaults::standard().set(kBVDriveSharedRoleKey, 1);
    }
    QStringList shownButtons(const char* cardName) const
    {
        QStringList titles;
        auto* card = ui_test::named<QWidget>(nav.get(), cardName);
        for (auto* b : card->findChildren<StyledButton*>())
            if (b->isVisibleTo(card)) titles << b->text();
        return titles;
    }
    StyledButton* button(const char* name) const { return ui_test::named<StyledButton>(nav.get(), name); }
    void tapCredit(int times)
    {
        for (int i = 0; i < times; ++i)
            tapNamed("settings.credit");
    }
};

TEST_F(SyncCardsTest, DriveAndSharingButtonsFollowTheGoogleState)
{
    struct Case {
        const char* name;
        bool signedIn, fileScope, shared;
        QStringList drive, sharing;
        QString shareStatus; // empty: the Drive status text
    };
    const QStringList signedInDrive = {"Sao lưu lên Drive ngay", "Khôi phục từ Drive", "Đăng xuất Google"};
    const Case cases[] = {
        {"signed out", false, false, false, {"Đăng nhập Google"}, {}, "Đăng nhập Google trước để dùng chia sẻ."},
        {"without the file scope", true, false, false, signedInDrive, {"Mở Google Drive để phân quyền"},
         "Tài khoản chưa cấp quyền Drive mở rộng — đăng xuất rồi đăng nhập lại để bật chia sẻ."},
        {"private", true, true, false, signedInDrive,
         {"Bật chia sẻ dữ liệu", "Kết nối dữ liệu được chia sẻ", "Mở Google Drive để phân quyền"}, ""},
        {"shared", true, true, true, signedInDrive,
         {"Kết nối dữ liệu được chia sẻ", "Mở Google Drive để phân quyền", "Ngắt kết nối chia sẻ"}, ""},
        {"shared without the scope", true, false, true, signedInDrive,
         {"Mở Google Drive để phân quyền", "Ngắt kết nối chia sẻ"},
         "Tài khoản chưa cấp quyền Drive mở rộng — đăng xuất rồi đăng nhập lại để bật chia sẻ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVDrive::shared().signOut();
        BVDrive::shared().clearSharedPrefs();
        if (c.signedIn) signInToGoogle(c.fileScope);
        if (c.shared) enterSharedMode();
        open();
        EXPECT_EQ(shownButtons("settings.driveCard"), c.drive);
        EXPECT_EQ(shownButtons("settings.sharingCard"), c.sharing);
        EXPECT_EQ(labelText("settings.driveStatus"), qs(BVDrive::shared().statusText()));
        EXPECT_EQ(labelText("settings.shareStatus"),
                  c.shareStatus.isEmpty() ? qs(BVDrive::shared().statusText()) : c.shareStatus);
        nav.reset();
        ui_test::settle();
    }
}

TEST_F(SyncCardsTest, HiddenButtonsTakeNoSpace)
{
    open();
    auto* card = ui_test::named<QWidget>(nav.get(), "settings.sharingCard");
    const int signedOutHeight = card->height();
    signInToGoogle(true);
    BVDrive::shared().notifyStatus();
    loop().runPending();
    ui_test::settle();
    // Three buttons of 47 points and their spacing of 11 came in.
    EXPECT_GE(card->height() - signedOutHeight, 3 * (47 + 11) - 2);
    EXPECT_EQ(shownButtons("settings.sharingCard").size(), 3);
}

TEST_F(SyncCardsTest, CloudCardFollowsTheRole)
{
    struct Case {
        const char* role; // nullptr: signed out
        bool loginGroup;
        QStringList buttons;
    };
    const Case cases[] = {
        {nullptr, true, {"Đăng nhập"}},
        {"owner", false, {"Panel Admin", "Đăng xuất tài khoản"}},
        {"editor", false, {"Đăng xuất tài khoản"}},
        {"viewer", false, {"Đăng xuất tài khoản"}},
        {"pending", false, {"Đăng xuất tài khoản"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role ? c.role : "signed out");
        if (c.role) signInToCloud(c.role);
        open();
        auto* group = ui_test::named<QWidget>(nav.get(), "settings.cloudLoginGroup");
        EXPECT_EQ(group->isVisibleTo(settings), c.loginGroup);
        EXPECT_EQ(shownButtons("settings.cloudCard"), c.buttons);
        EXPECT_EQ(labelText("settings.cloudStatus"), qs(BVCloud::shared().statusText()));
        nav.reset();
        HttpClient::shared().cancelAllForTesting();
        ui_test::settle();
        BVCloud::shared().logout();
        loop().runPending();
    }
}

TEST_F(SyncCardsTest, ModeControlSwitchesTheForms)
{
    open();
    EXPECT_EQ(shownButtons("settings.cloudCard"), QStringList{"Đăng nhập"});
    tapSegment(ui_test::named<SegmentedControl>(nav.get(), "settings.cloudMode"), 1);
    EXPECT_EQ(shownButtons("settings.cloudCard"), QStringList{"Đăng ký tài khoản mới"});
    tapSegment(ui_test::named<SegmentedControl>(nav.get(), "settings.cloudMode"), 0);
    EXPECT_EQ(shownButtons("settings.cloudCard"), QStringList{"Đăng nhập"});
}

TEST_F(SyncCardsTest, FormsRefuseMissingFieldsBeforeAnyRequest)
{
    open();
    typeField(ui_test::named<QLineEdit>(nav.get(), "settings.cloudUser"), " \t ");
    typeField(ui_test::named<QLineEdit>(nav.get(), "settings.cloudPass"), "bi mat");
    tapXong();
    tapNamed("settings.cloudLogin");
    EXPECT_EQ(presentedTitle(), "Thiếu thông tin");
    EXPECT_EQ(presentedMessage(), "Nhập tên đăng nhập và mật khẩu.");
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 0);
    Presenter::shared().answer("OK");

    tapSegment(ui_test::named<SegmentedControl>(nav.get(), "settings.cloudMode"), 1);
    typeField(ui_test::named<QLineEdit>(nav.get(), "settings.cloudRegUser"), "an");
    // Five UTF-16 units, though "ệ" is two bytes: refused; the fields stay.
    typeField(ui_test::named<QLineEdit>(nav.get(), "settings.cloudRegPass"), "mệt12");
    tapXong();
    tapNamed("settings.cloudRegister");
    EXPECT_EQ(presentedTitle(), "Kiểm tra lại");
    EXPECT_EQ(presentedMessage(), "Tên đăng nhập không được trống và mật khẩu phải có ít nhất 6 ký tự.");
    EXPECT_EQ(ui_test::named<QLineEdit>(nav.get(), "settings.cloudRegPass")->text(), "mệt12");
    EXPECT_EQ(HttpClient::shared().inFlightCount(), 0);
}

TEST_F(SyncCardsTest, ConfirmationsPutHuyFirstAndCancellingCallsNothing)
{
    signInToGoogle(true);
    enterSharedMode();
    signInToCloud("viewer");
    open();
    struct Case {
        const char* button;
        QString title;
        QStringList actions;
    };
    const Case cases[] = {
        {"settings.restore", "Khôi phục từ Drive?", {"Huỷ", "Khôi phục"}},
        {"settings.signOut", "Đăng xuất Google?", {"Huỷ", "Đăng xuất"}},
        {"settings.disconnectShare", "Ngắt kết nối chia sẻ?", {"Huỷ", "Ngắt kết nối"}},
        {"settings.cloudLogout", "Đăng xuất tài khoản Kavoli?", {"Huỷ", "Đăng xuất"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tapNamed(c.button);
        EXPECT_EQ(presentedTitle(), c.title);
        const Presentation* top = Presenter::shared().top();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->actionTitles(), c.actions);
        EXPECT_EQ(top->actionRole("Huỷ"), ActionRole::Cancel);
        EXPECT_EQ(top->actionRole(c.actions[1]), ActionRole::Destructive);
        Presenter::shared().answer("Huỷ");
        loop().runPending();
        EXPECT_TRUE(BVDrive::shared().isSignedIn());
        EXPECT_TRUE(BVDrive::shared().sharedMode());
        EXPECT_TRUE(BVCloud::shared().isLoggedIn());
        EXPECT_EQ(HttpClient::shared().inFlightCount(), 0);
    }
}

TEST_F(SyncCardsTest, SignOutsAndDisconnectRefreshWithoutAlert)
{
    signInToGoogle(true);
    enterSharedMode();
    open();
    tapNamed("settings.disconnectShare");
    Presenter::shared().answer("Ngắt kết nối");
    EXPECT_FALSE(BVDrive::shared().sharedMode());
    EXPECT_EQ(Presenter::shared().count(), 0);
    EXPECT_TRUE(shownButtons("settings.sharingCard").contains("Bật chia sẻ dữ liệu"));
    HttpClient::shared().cancelAllForTesting();

    tapNamed("settings.signOut");
    Presenter::shared().answer("Đăng xuất");
    EXPECT_FALSE(BVDrive::shared().isSignedIn());
    EXPECT_EQ(Presenter::shared().count(), 0);
    EXPECT_EQ(shownButtons("settings.driveCard"), QStringList{"Đăng nhập Google"});
}

TEST_F(SyncCardsTest, SignOutWarningFollowsTheRoleAtTheTap)
{
    const QString ownerText = "Dữ liệu trên máy vẫn giữ nguyên; app ngừng đồng bộ qua Kavoli Cloud và Google Drive "
                              "hoạt động trở lại.";
    const QString wipeText = "Bạn không phải Chủ dữ liệu: bản dữ liệu đã đồng bộ trên máy này sẽ bị XOÁ khỏi máy (bản "
                             "trên máy chủ vẫn nguyên). Đăng nhập lại là tải về lại được.";
    for (const auto& [role, text] : {std::pair{"owner", ownerText}, {"editor", wipeText}, {"viewer", wipeText},
                                     {"pending", wipeText}}) {
        SCOPED_TRACE(role);
        signInToCloud(role);
        open();
        tapNamed("settings.cloudLogout");
        EXPECT_EQ(presentedMessage(), text);
        Presenter::shared().answer("Huỷ");
        nav.reset();
        HttpClient::shared().cancelAllForTesting();
        ui_test::settle();
    }
}

TEST_F(SyncCardsTest, OpenDriveHandsTheSettingToTheBrowserOrSaysWhereToGo)
{
    signInToGoogle(false);
    setenv("KAVOLI_DRIVE_WEB_URL", "https://127.0.0.1:8443/drive/", 1);
    std::vector<QUrl> opened;
    Presenter::shared().setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    open();
    tapNamed("settings.openDrive");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://127.0.0.1:8443/drive/");
    EXPECT_EQ(Presenter::shared().count(), 0);

    Presenter::shared().setUrlOpener([](const QUrl&) { return false; });
    tapNamed("settings.openDrive");
    EXPECT_EQ(presentedTitle(), "Không mở được trình duyệt");
    EXPECT_EQ(presentedMessage(), "Hãy mở địa chỉ này trong trình duyệt: https://127.0.0.1:8443/drive/");
    EXPECT_EQ(Presenter::shared().top()->actionTitles(), QStringList{"OK"});
    Presenter::shared().setUrlOpener(nullptr);
    unsetenv("KAVOLI_DRIVE_WEB_URL");
}

TEST_F(SyncCardsTest, OwnerAddressLineOnlyWhenSet)
{
    unsetenv("KAVOLI_OWNER_GOOGLE_ADDRESS");
    open();
    EXPECT_FALSE(labelText("settings.driveHelp").contains("Đăng nhập bằng tài khoản Google của anh"));
    nav.reset();
    ui_test::settle();
    setenv("KAVOLI_OWNER_GOOGLE_ADDRESS", "chu.xe@example.com", 1);
    open();
    EXPECT_TRUE(labelText("settings.driveHelp").contains("\nĐăng nhập bằng tài khoản Google của anh: chu.xe@example.com\n"));
    unsetenv("KAVOLI_OWNER_GOOGLE_ADDRESS");
}

TEST_F(SyncCardsTest, FiveTapsWithinThreeSecondsOpenTheServerEditor)
{
    open();
    tapCredit(4);
    clock().advance(3.1);
    tapCredit(1);
    EXPECT_EQ(settings->serverTapCount(), 1);
    EXPECT_EQ(Presenter::shared().count(), 0);
    clock().advance(3.1);
    EXPECT_EQ(settings->serverTapCount(), 0);

    for (int i = 0; i < 5; ++i) {
        tapCredit(1);
        clock().advance(2.9);
    }
    EXPECT_EQ(presentedTitle(), "Máy chủ dữ liệu");
    EXPECT_EQ(settings->serverTapCount(), 0);
    const Presentation* editor = Presenter::shared().top();
    EXPECT_EQ(editor->actionTitles(), (QStringList{"Huỷ", "Khôi phục mặc định", "Lưu"}));
    ASSERT_NE(editor->field(0), nullptr);
    EXPECT_EQ(editor->field(0)->keyboard(), KeyboardKind::Url);
    EXPECT_TRUE(editor->field(0)->clearButtonWhileEditing());
    EXPECT_EQ(editor->fieldTexts(), QStringList{qs(BVCloud::shared().baseURL())});
}

TEST_F(SyncCardsTest, ServerEditorTable)
{
    const QString httpsRule =
        "Địa chỉ máy chủ phải bắt đầu bằng https:// (http:// chỉ dùng cho máy chủ trên chính máy này)";
    const QString shapeRule = QString::fromUtf8(kBVServerAddressShapeRefused);
    const std::string current = BVCloud::shared().baseURL(); // the closed loopback port of the tests
    struct Case {
        QString typed;
        QString title;       // empty: nothing shown
        QString message;
        std::string baseURL; // after
        bool signedOut;
    };
    const Case cases[] = {
        {qs(current), "", "", current, false},
        {qs(current) + "/", "", "", current, false},
        {"  " + qs(current) + "\t", "", "", current, false},
        {"http://example.vn", "Địa chỉ máy chủ chưa đúng", httpsRule, current, false},
        {"ftp://x.vn", "Địa chỉ máy chủ chưa đúng", httpsRule, current, false},
        {"https://", "Địa chỉ máy chủ chưa đúng",
         "Địa chỉ máy chủ còn thiếu tên máy chủ sau https:// (vd: https://ten-may-chu)", current, false},
        {"https://u:p@x.vn", "Địa chỉ máy chủ chưa đúng", shapeRule, current, false},
        {"http://127.0.0.1:8080", "Đã đổi máy chủ", "App sẽ dùng máy chủ mới. Hãy đăng nhập lại để đồng bộ.",
         "http://127.0.0.1:8080", true},
        {"https://may-chu.vn/api", "Đã đổi máy chủ", "App sẽ dùng máy chủ mới. Hãy đăng nhập lại để đồng bộ.",
         "https://may-chu.vn/api", true},
        {"", "Đã đổi máy chủ", "App sẽ dùng máy chủ mới. Hãy đăng nhập lại để đồng bộ.", current, true},
    };
    storeDocument(Json{{"invoices", Json::array({Json{{"id", "hd-1"}}})}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        UserDefaults::standard().remove(kBVCloudBaseURLKey);
        signInToCloud("owner");
        open();
        tapCredit(5);
        ASSERT_EQ(presentedTitle(), "Máy chủ dữ liệu");
        Presenter::shared().setFieldText(0, c.typed);
        Presenter::shared().answer("Lưu");
        loop().runPending();
        EXPECT_EQ(presentedTitle(), c.title);
        EXPECT_EQ(presentedMessage(), c.message);
        if (c.title == "Địa chỉ máy chủ chưa đúng") {
            // "OK" opens the editor again with what was typed.
            Presenter::shared().answer("OK");
            EXPECT_EQ(presentedTitle(), "Máy chủ dữ liệu");
            EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{c.typed});
        }
        EXPECT_EQ(BVCloud::shared().baseURL(), c.baseURL);
        EXPECT_EQ(BVCloud::shared().isLoggedIn(), !c.signedOut);
        if (c.signedOut) {
            EXPECT_EQ(SecretStore::shared().get(SyncSettings::cloudSecretService(), kBVCloudApiTokenAccount),
                      std::nullopt);
            EXPECT_EQ(fileDocument().value("invoices", Json()).size(), 1u) << "local data kept";
            EXPECT_TRUE(ui_test::named<QWidget>(nav.get(), "settings.cloudLoginGroup")->isVisibleTo(settings));
        }
        Presenter::shared().reset();
        nav.reset();
        HttpClient::shared().cancelAllForTesting();
        ui_test::settle();
    }
}

// A scheme typed with nothing after it is told that the server's name is missing.
TEST_F(SyncCardsTest, AnAddressWithoutItsHostSaysTheHostIsMissing)
{
    open();
    tapCredit(5);
    ASSERT_EQ(presentedTitle(), "Máy chủ dữ liệu");
    TextField* field = Presenter::shared().top()->field(0);
    ASSERT_NE(field, nullptr);
    ui_test::clearField(field);
    ui_test::type(field, "https://");
    ASSERT_TRUE(Presenter::shared().answer("Lưu"));
    EXPECT_EQ(presentedTitle(), "Địa chỉ máy chủ chưa đúng");
    EXPECT_EQ(presentedMessage(),
              "Địa chỉ máy chủ còn thiếu tên máy chủ sau https:// (vd: https://ten-may-chu)");
    const std::string before = BVCloud::shared().baseURL();
    ASSERT_TRUE(Presenter::shared().answer("OK"));
    EXPECT_EQ(Presenter::shared().top()->fieldTexts(), QStringList{"https://"});
    EXPECT_EQ(BVCloud::shared().baseURL(), before);
}

TEST_F(SyncCardsTest, RestoringTheDefaultServerSaysSo)
{
    UserDefaults::standard().set(kBVCloudBaseURLKey, "https://may-chu.vn");
    open();
    tapCredit(5);
    Presenter::shared().answer("Khôi phục mặc định");
    EXPECT_EQ(presentedTitle(), "Đã khôi phục");
    EXPECT_EQ(presentedMessage(), "App sẽ dùng máy chủ mặc định.");
    EXPECT_EQ(BVCloud::shared().baseURL(), BVCloud::defaultBaseURL());
}

} // namespace
