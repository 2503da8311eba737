// The Google Drive and sharing cards of the settings: sign-in, backup, restore and sign-out; enable,
// connect, open Drive on the web and leave sharing. What they show comes from the Drive engine at
// each refresh; each action hands its work to the engine and reports in the screen's alert.
#include "BVSettingsVC.h"

#include "BVDrive.h"
#include "BVSharePickerVC.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "StyledButton.h"
#include "Symbols.h"
#include "SyncSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The headings share one object name, so a search by it finds several labels, not one particular
// card's.
QLabel* cardHeading(const QString& text)
{
    QLabel* label = BVLabel(text, true, BVNavyText(), 14.5);
    label->setObjectName("settings.heading");
    return label;
}

QLabel* statusLabel(const char* name)
{
    QLabel* label = BVLabel(QString(), false, BVInk(), 14);
    label->setObjectName(name);
    return label;
}

// A failure without a reason becomes an empty text, so the alert then shows its title alone.
// Backup and restore use this because they report every failure; sign-in and enabling sharing keep
// quiet when there is no message.
QString orEmpty(const std::optional<std::string>& message)
{
    return message ? qs(*message) : QString();
}

} // namespace

// Creates all four buttons whatever the sign-in state is. refreshDriveCard later picks the visible
// ones and uses these members without a null check, so the card must be built before the first
// refresh.
QWidget* BVSettingsVC::driveCard()
{
    QWidget* c = BVCardView();
    auto* inner = new QVBoxLayout(c);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(11);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* icon = new SymbolView("icloud.fill", 17, BVNavyText());
    icon->setFixedWidth(24);
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    titleRow->addWidget(cardHeading("ĐỒNG BỘ GOOGLE DRIVE"), 1, Qt::AlignVCenter);
    inner->addLayout(titleRow);

    QString helpText = "Bản sao lưu nằm trong thư mục \"Kavoli\" trên Google Drive của anh — mở app Google Drive là "
                       "thấy thư mục, bên trong là file dữ liệu. Mất máy hay xoá app, đăng nhập lại là có dữ liệu.";
    // The owner's address is a build setting; without one the line would end in nothing.
    const std::string owner = SyncSettings::ownerGoogleAddress();
    // The line brings its own leading line break, so leaving it out leaves no gap between the
    // paragraphs around it.
    if (!owner.empty()) helpText += "\nĐăng nhập bằng tài khoản Google của anh: " + qs(owner);
    helpText += "\nGoogle Drive và Kavoli Cloud đồng bộ TỰ ĐỘNG song song — đăng nhập tài khoản Cloud không làm "
                "Drive dừng lại.";
    QLabel* help = BVLabel(helpText, false, BVSubInk(), 13.5);
    help->setObjectName("settings.driveHelp");
    inner->addWidget(help);

    // Stays empty until a refresh puts the engine's status text in it.
    driveStatusLabel_ = statusLabel("settings.driveStatus");
    inner->addWidget(driveStatusLabel_);

    signInButton_ = driveButton("Đăng nhập Google", true, BVNavy(), [this] { onSignIn(); });
    backupButton_ = driveButton("Sao lưu lên Drive ngay", true, BVGold(), [this] { onBackup(); });
    backupButton_->setTitleColor(BVNavy());
    restoreButton_ = driveButton("Khôi phục từ Drive", false, BVNavyText(), [this] { onRestore(); });
    signOutButton_ = driveButton("Đăng xuất Google", false, BVRed(), [this] { onSignOut(); });
    signInButton_->setObjectName("settings.signIn");
    backupButton_->setObjectName("settings.backup");
    restoreButton_->setObjectName("settings.restore");
    signOutButton_->setObjectName("settings.signOut");
    // The order in this list is the order on the card. Hidden widgets take no room in a box
    // layout, so the card closes up around the buttons that are shown.
    for (QWidget* b : {signInButton_, backupButton_, restoreButton_, signOutButton_})
        inner->addWidget(b);
    return c;
}

// Works like driveCard: everything is created here, and refreshSharingCard chooses the status text
// and the visible buttons from the account's state.
QWidget* BVSettingsVC::sharingCard()
{
    QWidget* c = BVCardView();
    auto* inner = new QVBoxLayout(c);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(11);
    inner->addWidget(cardHeading("CHIA SẺ & ĐỒNG BỘ NHIỀU NGƯỜI"));
    inner->addWidget(BVLabel(
        "Chia sẻ dữ liệu hoá đơn + Thu–Lãi cho 1–3 người tin cậy:\n• Anh bấm \"Bật chia sẻ dữ liệu\" — app tạo 1 file "
        "trên Google Drive của anh.\n• Mở Google Drive, chia sẻ file brevana-data.json cho từng email, chọn quyền "
        "\"Người xem\" (chỉ xem & xuất) hoặc \"Người chỉnh sửa\" (sửa được như anh).\n• Người kia cài app, đăng nhập "
        "Google của họ, bấm \"Kết nối dữ liệu được chia sẻ\".\nMọi thay đổi tự đồng bộ gần như ngay lập tức (app tự "
        "kiểm tra mỗi ~20 giây khi đang mở).",
        false, BVSubInk(), 13.5));
    shareStatusLabel_ = statusLabel("settings.shareStatus");
    inner->addWidget(shareStatusLabel_);

    enableShareButton_ = driveButton("Bật chia sẻ dữ liệu", true, BVNavy(), [this] { onEnableShare(); });
    connectShareButton_ =
        driveButton("Kết nối dữ liệu được chia sẻ", false, BVNavyText(), [this] { onConnectShare(); });
    openDriveButton_ = driveButton("Mở Google Drive để phân quyền", false, BVNavyText(), [this] { onOpenDrive(); });
    disconnectShareButton_ = driveButton("Ngắt kết nối chia sẻ", false, BVRed(), [this] { onDisconnectShare(); });
    enableShareButton_->setObjectName("settings.enableShare");
    connectShareButton_->setObjectName("settings.connectShare");
    openDriveButton_->setObjectName("settings.openDrive");
    disconnectShareButton_->setObjectName("settings.disconnectShare");
    // Again the list order is the order on screen, with the button that leaves sharing at the end.
    for (QWidget* b : {enableShareButton_, connectShareButton_, openDriveButton_, disconnectShareButton_})
        inner->addWidget(b);
    return c;
}

void BVSettingsVC::refreshDriveCard()
{
    BVDrive& drive = BVDrive::shared();
    // Read once, so that all four buttons follow the same answer: signed out shows only the
    // sign-in button, signed in shows the other three.
    const bool signedIn = drive.isSignedIn();
    driveStatusLabel_->setText(qs(drive.statusText()));
    signInButton_->setVisible(!signedIn);
    backupButton_->setVisible(signedIn);
    restoreButton_->setVisible(signedIn);
    signOutButton_->setVisible(signedIn);
}

// Three facts decide what is shown: whether an account is signed in, whether it may use the shared
// features, and whether sharing is on. Signed in and permitted with sharing off, for example,
// shows enable, connect and open Drive, and hides disconnect.
void BVSettingsVC::refreshSharingCard()
{
    BVDrive& drive = BVDrive::shared();
    const bool signedIn = drive.isSignedIn();
    // The permission is asked for only when an account is signed in; signed out, usable is false
    // without the second call.
    const bool usable = signedIn && drive.canUseSharedFeatures();
    const bool shared = drive.sharedMode();
    // The order of the tests matters. usable is false both when signed out and when the permission
    // is missing, so the signed-out case has to be taken first for the last text to mean only the
    // missing permission.
    if (!signedIn)
        shareStatusLabel_->setText("Đăng nhập Google trước để dùng chia sẻ.");
    else if (usable)
        shareStatusLabel_->setText(qs(drive.statusText()));
    else
        shareStatusLabel_->setText(
            "Tài khoản chưa cấp quyền Drive mở rộng — đăng xuất rồi đăng nhập lại để bật chia sẻ.");
    // Enabling is offered only while sharing is off. Connecting stays available while it is on,
    // since its condition leaves the mode out.
    enableShareButton_->setVisible(usable && !shared);
    connectShareButton_->setVisible(usable);
    openDriveButton_->setVisible(signedIn);
    // Leaving sharing does not ask for the wider permission, so an account in shared mode without
    // it can still go back to private mode.
    disconnectShareButton_->setVisible(signedIn && shared);
}

// ---- Drive actions: each completion refreshes, then alerts ----

void BVSettingsVC::onSignIn()
{
    // The sign-in can outlast this screen. The callback holds a QPointer instead of this, and does
    // nothing once the screen has been deleted.
    QPointer<BVSettingsVC> self(this);
    BVDrive::shared().signInFromViewController([self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        // Refreshed first, so that the card behind the alert already shows the new state.
        self->refresh();
        // Three outcomes: success is announced, a failure with a reason shows it, and a failure
        // with no reason or an empty one ends silently, with only the card refreshed.
        if (ok)
            self->showAlert("Đăng nhập thành công",
                            "Đã kết nối Google Drive. Dữ liệu sẽ tự đồng bộ sau mỗi lần lưu hoá đơn.");
        else if (message && !message->empty())
            self->showAlert("Không đăng nhập được", qs(*message));
    });
}

void BVSettingsVC::onBackup()
{
    QPointer<BVSettingsVC> self(this);
    BVDrive::shared().backupNowWithCompletion([self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        self->refresh();
        // Unlike sign-in, every failure is reported here, if need be with an empty text: the user
        // asked for a backup and has to learn that none was made.
        if (ok)
            self->showAlert("Đã sao lưu", "Dữ liệu mới nhất đã được đẩy lên thư mục \"Kavoli\" trên Google Drive.");
        else
            self->showAlert("Sao lưu thất bại", orEmpty(message));
    });
}

void BVSettingsVC::onRestore()
{
    // The same guarded pointer is copied into the confirmation and from there into the completion.
    // Each tests it again, because the screen may go away while the question is open or while the
    // restore runs.
    QPointer<BVSettingsVC> self(this);
    Alert confirm("Khôi phục từ Drive?", "Dữ liệu hiện tại trên máy sẽ bị GHI ĐÈ bằng bản trên Google Drive.");
    confirm.addAction("Huỷ", ActionRole::Cancel);
    // The restore overwrites the data on the device, so it starts only from this action; Cancel
    // has no handler and changes nothing.
    confirm.addAction("Khôi phục", ActionRole::Destructive, [self] {
        if (!self) return;
        BVDrive::shared().restoreNowWithCompletion([self](bool ok, std::optional<std::string> message) {
            if (!self) return;
            self->refresh();
            // A text from the engine takes precedence on success. If it is missing or empty, the
            // general sentence is shown, so this alert is never blank.
            if (ok)
                self->showAlert("Đã khôi phục", message && !message->empty() ? qs(*message)
                                                                             : "Dữ liệu từ Drive đã được tải về máy.");
            else
                self->showAlert("Khôi phục thất bại", orEmpty(message));
        });
    });
    Presenter::shared().present(this, confirm);
}

void BVSettingsVC::onSignOut()
{
    QPointer<BVSettingsVC> self(this);
    Alert confirm("Đăng xuất Google?", "Dữ liệu trên máy vẫn giữ nguyên; chỉ ngắt đồng bộ Drive.");
    confirm.addAction("Huỷ", ActionRole::Cancel);
    confirm.addAction("Đăng xuất", ActionRole::Destructive, [self] {
        if (!self) return;
        // signOut takes no completion, so the card is refreshed straight after it, and the changed
        // buttons are the only confirmation.
        BVDrive::shared().signOut();
        self->refresh();
    });
    Presenter::shared().present(this, confirm);
}

// ---- Sharing actions ----

void BVSettingsVC::onEnableShare()
{
    QPointer<BVSettingsVC> self(this);
    BVDrive::shared().enableSharingWithCompletion([self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        self->refresh();
        // Success means that the file exists, not that anyone else can see it. The text therefore
        // leads the user through granting access in Google Drive, which nothing here does. A
        // failure without a reason stays silent, as for sign-in.
        if (ok)
            self->showAlert("Đã bật chia sẻ",
                            "Đã tạo file brevana-data.json trên Google Drive của anh. Mở Google Drive, tìm file đó, "
                            "bấm Chia sẻ và thêm email của từng người — chọn \"Người xem\" hoặc \"Người chỉnh sửa\" "
                            "tuỳ ý anh.");
        else if (message && !message->empty())
            self->showAlert("Chưa bật được chia sẻ", qs(*message));
    });
}

void BVSettingsVC::onConnectShare()
{
    // Connecting takes two steps: this method fetches the files shared with the account, then
    // hands them to a picker screen where the choice is made. Nothing is connected here.
    QPointer<BVSettingsVC> self(this);
    BVDrive::shared().fetchSharedCandidatesWithCompletion(
        [self](std::optional<std::vector<SharedFileCandidate>> candidates, std::optional<std::string> error) {
            if (!self) return;
            // The error is tested first, so a failed request is not mistaken for an account that
            // has no shared files.
            if (error) {
                self->showAlert("Không lấy được danh sách file", qs(*error));
                return;
            }
            // A missing list and an empty one get the same explanation. The first test also
            // protects the second, which would otherwise look into an optional that holds nothing.
            if (!candidates || candidates->empty()) {
                self->showAlert("Chưa thấy file nào",
                                "Chưa có file brevana-data.json nào được chia sẻ tới tài khoản này. Người chia sẻ "
                                "cần mở Google Drive và chia sẻ file cho đúng email anh đang đăng nhập.");
                return;
            }
            auto* picker = new BVSharePickerVC();
            // The list is moved, not copied, and must not be read from candidates afterwards. It
            // is set before the push, so the picker already has its entries when it appears.
            picker->setCandidates(std::move(*candidates));
            picker->setHidesBottomBarWhenPushed(true);
            // The picker has no parent yet; without a navigation controller to push it on, it
            // would leak unless deleted here.
            if (NavigationController* nav = self->navigationController())
                nav->push(picker, true);
            else
                delete picker;
        });
}

void BVSettingsVC::onOpenDrive()
{
    // Kept in a variable because it is needed twice: to open the browser and, when that fails, to
    // show the address so that the user can type it in.
    const QString address = qs(SyncSettings::driveWebURL());
    // Only https reaches the browser (the setting refuses anything else).
    if (!Presenter::shared().openUrl(QUrl(address)))
        showAlert("Không mở được trình duyệt", QString("Hãy mở địa chỉ này trong trình duyệt: %1").arg(address));
}

void BVSettingsVC::onDisconnectShare()
{
    QPointer<BVSettingsVC> self(this);
    Alert confirm("Ngắt kết nối chia sẻ?",
                  "App quay về chế độ riêng tư với dữ liệu hiện tại trên máy. File chia sẻ trên Drive KHÔNG bị xoá — "
                  "anh vẫn mở lại hoặc kết nối lại bất cứ lúc nào.");
    confirm.addAction("Huỷ", ActionRole::Cancel);
    // Leaving sharing happens only on this answer. As with the Google sign-out there is no
    // completion to wait for, so the refresh follows at once and switches the buttons back to the
    // private state.
    confirm.addAction("Ngắt kết nối", ActionRole::Destructive, [self] {
        if (!self) return;
        BVDrive::shared().disconnectSharing();
        self->refresh();
    });
    Presenter::shared().present(this, confirm);
}
