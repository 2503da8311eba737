// The cloud account card of the settings: sign-in and registration on the account server, the
// account's status and sign-out, the owner's admin panel with its count of accounts waiting, and
// the server editor that five taps on the About card's credit line open.
#include "BVSettingsVC.h"

#include "BVAdminPanelVC.h"
#include "BVCloud.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "StyledButton.h"
#include "TextField.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Seconds to wait after the latest tap before the series is dropped. Each tap restarts the wait,
// so the limit applies to the gap between taps, not to the whole series: taps at 0, 2, 4, 6 and 8
// seconds still open the editor at the fifth.
constexpr double kServerTapSeries = 3.0;
// Seconds that must pass after a failed count before a refresh may ask for the user list again.
// Without the pause, each refresh during an outage would send another request.
constexpr double kBadgeRetryPause = 30.0;

// Spaces and tabs only: a line break typed into a user name stays and the server judges it.
QString trimSpacesAndTabs(const QString& text)
{
    // The kept text is the half-open range from first up to but not including last. For " an"
    // followed by a tab, first stops at 1 and last at 3, so mid(1, 2) gives "an".
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    // The test last > first also covers text made of blanks alone: the loop above has then moved
    // first up to last, this one does not run, and the result is empty.
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    return text.mid(first, last - first);
}

// The address as the engine keeps it: trimmed of blanks, without trailing "/".
QString normalisedAddress(const QString& text)
{
    // trimmed() also removes line breaks at both ends, unlike the helper above. The loop then
    // takes off every trailing slash, so "host//" becomes "host", and text made only of slashes
    // ends up empty.
    QString address = text.trimmed();
    while (address.endsWith('/'))
        address.chop(1);
    return address;
}

// Makes a named container with a column layout and hands the layout back through stack, so the
// caller can fill the column and later show or hide it as one widget. The container owns its
// layout, but has no parent itself until the caller adds it to one.
QWidget* vertical(const char* name, QVBoxLayout** stack)
{
    auto* w = new QWidget();
    w->setObjectName(name);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(11);
    *stack = layout;
    return w;
}

} // namespace

// Password echo changes only what is drawn: text() still returns the real characters, which is
// what the sign-in and registration handlers read.
TextField* BVSettingsVC::cloudFieldWithPlaceholder(const QString& placeholder, bool secure)
{
    auto* field = new TextField();
    field->setPlaceholderText(placeholder);
    if (secure) field->setEchoMode(QLineEdit::Password);
    field->setPlainTextEntry();
    BVStyleAccountField(field, 15.5, 47, 12);
    return field;
}

// Builds the widgets and keeps them in members. refreshCloudCard uses those members without a null
// check, so the card has to be built before the first refresh, which then sets the status text and
// decides which parts are visible.
QWidget* BVSettingsVC::cloudCard()
{
    QWidget* c = BVCardView();
    auto* inner = new QVBoxLayout(c);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(11);
    QLabel* heading = BVLabel("TÀI KHOẢN KAVOLI", true, BVNavyText(), 14.5);
    heading->setObjectName("settings.heading");
    inner->addWidget(heading);
    inner->addWidget(BVLabel("Tài khoản riêng của app — KHÔNG cần Google. Cả nhà dùng chung một sổ dữ liệu trên máy "
                             "chủ Kavoli Cloud, đồng bộ tự động giữa các máy. Chủ dữ liệu duyệt từng tài khoản và cấp "
                             "quyền Xem (chỉ xem & xuất) hoặc Sửa (sửa được như chủ) trong mục Quản lý người dùng.",
                             false, BVSubInk(), 13.5));
    cloudStatusLabel_ = BVLabel(QString(), false, BVInk(), 14);
    cloudStatusLabel_->setObjectName("settings.cloudStatus");
    inner->addWidget(cloudStatusLabel_);

    QVBoxLayout* group = nullptr;
    // The group holds the mode switch and both forms. Signing in hides all three through this one
    // widget, while the switch only swaps the two panels inside it, so the chosen mode outlasts a
    // sign-in.
    cloudLoginGroup_ = vertical("settings.cloudLoginGroup", &group);
    cloudModeSeg_ = new SegmentedControl({"Đăng nhập", "Đăng ký"});
    cloudModeSeg_->setObjectName("settings.cloudMode");
    cloudModeSeg_->setLook(BVSegmentLook(13.5));
    cloudModeSeg_->setFixedHeight(38);
    cloudModeSeg_->setSelectedIndex(0);
    // The handler uses both panels, which do not exist yet at this point. It is therefore attached
    // after the first selection is made, and the first call is made by hand once the panels are
    // built.
    cloudModeSeg_->onChange = [this] { onCloudModeChanged(); };
    group->addWidget(cloudModeSeg_);

    QVBoxLayout* login = nullptr;
    cloudLoginPanel_ = vertical("settings.cloudLoginPanel", &login);
    cloudUserField_ = cloudFieldWithPlaceholder("Tên đăng nhập", false);
    cloudUserField_->setObjectName("settings.cloudUser");
    cloudPassField_ = cloudFieldWithPlaceholder("Mật khẩu", true);
    cloudPassField_->setObjectName("settings.cloudPass");
    cloudLoginButton_ = driveButton("Đăng nhập", true, BVNavy(), [this] { onCloudLogin(); });
    cloudLoginButton_->setObjectName("settings.cloudLogin");
    login->addWidget(cloudUserField_);
    login->addWidget(cloudPassField_);
    login->addWidget(cloudLoginButton_);
    group->addWidget(cloudLoginPanel_);

    QVBoxLayout* reg = nullptr;
    cloudRegisterPanel_ = vertical("settings.cloudRegisterPanel", &reg);
    cloudRegUserField_ = cloudFieldWithPlaceholder("Tên đăng nhập", false);
    cloudRegUserField_->setObjectName("settings.cloudRegUser");
    cloudRegNameField_ = cloudFieldWithPlaceholder("Tên hiển thị", false);
    cloudRegNameField_->setObjectName("settings.cloudRegName");
    cloudRegPassField_ = cloudFieldWithPlaceholder("Mật khẩu (ít nhất 6 ký tự)", true);
    cloudRegPassField_->setObjectName("settings.cloudRegPass");
    cloudRegisterButton_ = driveButton("Đăng ký tài khoản mới", true, BVNavy(), [this] { onCloudRegister(); });
    cloudRegisterButton_->setObjectName("settings.cloudRegister");
    reg->addWidget(cloudRegUserField_);
    reg->addWidget(cloudRegNameField_);
    reg->addWidget(cloudRegPassField_);
    reg->addWidget(cloudRegisterButton_);
    reg->addWidget(BVLabel("Tài khoản ĐẦU TIÊN đăng ký trên hệ thống sẽ là Chủ dữ liệu. Các tài khoản đăng ký sau ở "
                           "trạng thái Chờ duyệt — chưa xem được dữ liệu.",
                           false, BVSubInk(), 13));
    group->addWidget(cloudRegisterPanel_);
    // Brings the panels into line with the selection made above: index 0 shows the sign-in form
    // and hides the registration form. Without this call both would be visible until the first
    // switch.
    onCloudModeChanged();
    inner->addWidget(cloudLoginGroup_);

    cloudPanelButton_ = driveButton("Panel Admin", true, BVNavy(), [this] { onOpenAdminPanel(); });
    cloudPanelButton_->setObjectName("settings.cloudPanel");
    inner->addWidget(cloudPanelButton_);
    cloudLogoutButton_ = driveButton("Đăng xuất tài khoản", false, BVRed(), [this] { onCloudLogout(); });
    cloudLogoutButton_->setObjectName("settings.cloudLogout");
    inner->addWidget(cloudLogoutButton_);
    return c;
}

// Index 0 is sign-in and any other index is registration, so exactly one panel is shown. The
// panels are only hidden, never emptied, so text typed in one is still there after switching back
// and forth.
void BVSettingsVC::onCloudModeChanged()
{
    const bool login = cloudModeSeg_->selectedIndex() == 0;
    cloudLoginPanel_->setVisible(login);
    cloudRegisterPanel_->setVisible(!login);
}

// Sets every text and visibility from the engine's present state rather than flipping it, so it
// can be called as often as needed and in any order with other events.
void BVSettingsVC::refreshCloudCard()
{
    BVCloud& cloud = BVCloud::shared();
    const bool loggedIn = cloud.isLoggedIn();
    cloudStatusLabel_->setText(qs(cloud.statusText()));
    cloudLoginGroup_->setVisible(!loggedIn);
    cloudLogoutButton_->setVisible(loggedIn);
    // Both buttons follow the same flag, because sign-in and registration share cloudBusy_. The
    // handlers set or clear the flag first and then refresh; in the opposite order the buttons
    // would show the previous state.
    cloudLoginButton_->setEnabled(!cloudBusy_);
    cloudRegisterButton_->setEnabled(!cloudBusy_);
    // Role 0 is the owner. The role counts only while an account is signed in, so a signed-out
    // screen never shows the panel button.
    const bool owner = loggedIn && cloud.role() == 0;
    cloudPanelButton_->setVisible(owner);
    // Other roles stop here and never ask for the user list.
    if (!owner) return;
    // A count of zero or more is known and is only shown. A negative one means unknown and starts
    // a fetch, unless one is already running or the pause after a failure is not over: after a
    // failure at second 100, refreshes before second 130 do not ask.
    if (cloudPendingCount_ >= 0)
        updatePanelBadgeTitle();
    else if (!cloudBadgeFetching_ && RunLoop::main().now() >= cloudBadgeRetryAt_)
        fetchPendingCount();
}

// ---- Badge ----

void BVSettingsVC::fetchPendingCount()
{
    // Raised before the request goes out, so a refresh that arrives while the answer is pending
    // does not start a second one.
    cloudBadgeFetching_ = true;
    // The answer may come after the screen has been deleted. QPointer turns null by then, and the
    // callback leaves without touching any member.
    QPointer<BVSettingsVC> self(this);
    BVCloud::shared().fetchUsersWithCompletion([self](std::optional<Json> users, std::optional<std::string> error) {
        if (!self) return;
        self->cloudBadgeFetching_ = false;
        // An error, a missing list and an answer that is not an array are all treated as a
        // failure. The count stays unknown and no timer is started: the first refresh after the
        // pause tries again.
        if (error || !users || !users->is_array()) {
            self->cloudBadgeRetryAt_ = RunLoop::main().now() + kBadgeRetryPause;
            return;
        }
        long long pending = 0;
        for (const Json& user : *users) {
            // The type is checked before get, which throws on a value that is not text. Entries
            // without a role or with one of another type are simply not counted, so roles "owner",
            // "pending", "pending" give 2.
            const Json* role = valueForKey(user, "role");
            if (role && role->is_string() && role->get<std::string>() == "pending") ++pending;
        }
        // Clears any pause left by an earlier failure. From here on the count is known, and
        // refreshes show it without a new request.
        self->cloudBadgeRetryAt_ = 0;
        self->cloudPendingCount_ = pending;
        self->updatePanelBadgeTitle();
    });
}

void BVSettingsVC::updatePanelBadgeTitle()
{
    // Zero and unknown both give the bare title; a count of 2 gives "Panel Admin • 2 chờ duyệt".
    if (cloudPendingCount_ <= 0)
        cloudPanelButton_->setText("Panel Admin");
    else
        cloudPanelButton_->setText(QString("Panel Admin • %1 chờ duyệt").arg(cloudPendingCount_));
}

void BVSettingsVC::onOpenAdminPanel()
{
    // The panel is created without a parent. If there is no navigation controller to push it on,
    // nothing else would take it over, so it is deleted here.
    auto* panel = new BVAdminPanelVC();
    panel->setHidesBottomBarWhenPushed(true);
    if (NavigationController* nav = navigationController())
        nav->push(panel, true);
    else
        delete panel;
}

// ---- Login, registration, sign-out ----

void BVSettingsVC::onCloudLogin()
{
    // Only the user name is trimmed. The password goes on exactly as typed, because a blank in it
    // may be part of it.
    const QString username = trimSpacesAndTabs(cloudUserField_->text());
    const QString password = cloudPassField_->text();
    // This check comes before the busy flag is raised, so leaving early cannot keep the buttons
    // disabled. A name made only of blanks is empty after trimming and stops here too.
    if (username.isEmpty() || password.isEmpty()) {
        showAlert("Thiếu thông tin", "Nhập tên đăng nhập và mật khẩu.");
        return;
    }
    bvDismissKeyboard();
    // Raised before refresh, which disables both buttons from it, and kept until the answer
    // arrives. Meanwhile refuseServerChangeWhileBusy also uses it to keep the server address from
    // changing under the request.
    cloudBusy_ = true;
    refresh();
    QPointer<BVSettingsVC> self(this);
    BVCloud::shared().loginWithUsername(ss(username), ss(password), [self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        self->cloudBusy_ = false;
        if (ok) {
            // Cleared on success only; after a refusal the password stays in the field for another
            // try.
            self->cloudPassField_->clear();
            // The role is read after the sign-in has succeeded. Role 3 is an account still waiting
            // for approval, and gets a text saying whom to ask instead of the promise of syncing.
            self->showAlert("Đăng nhập thành công",
                            BVCloud::shared().role() == 3
                                ? "Tài khoản đang ở trạng thái Chờ duyệt — nhờ Chủ dữ liệu cấp quyền Xem / Sửa trong "
                                  "mục Quản lý người dùng."
                                : "Đã kết nối Kavoli Cloud. Dữ liệu sẽ tự đồng bộ giữa các máy.");
        } else {
            self->showAlert("Đăng nhập chưa được", message ? qs(*message) : QString());
        }
        // Runs after both outcomes, once the flag is down: it enables the buttons again and, after
        // a success, replaces the forms with the sign-out button.
        self->refresh();
    });
}

void BVSettingsVC::onCloudRegister()
{
    const QString username = trimSpacesAndTabs(cloudRegUserField_->text());
    const QString displayName = trimSpacesAndTabs(cloudRegNameField_->text());
    // The password is not trimmed, so blanks count towards its length: "abc12" is refused and
    // "abc123" passes. The display name is not checked at all and may be empty.
    const QString password = cloudRegPassField_->text();
    // QString counts UTF-16 units, as the rule does.
    if (username.isEmpty() || password.size() < 6) {
        showAlert("Kiểm tra lại", "Tên đăng nhập không được trống và mật khẩu phải có ít nhất 6 ký tự.");
        return;
    }
    bvDismissKeyboard();
    cloudBusy_ = true;
    refresh();
    QPointer<BVSettingsVC> self(this);
    BVCloud::shared().registerWithUsername(
        ss(username), ss(password), ss(displayName),
        [self](bool ok, std::optional<std::string> role, std::optional<std::string> message) {
            if (!self) return;
            self->cloudBusy_ = false;
            if (ok) {
                self->cloudRegPassField_->clear();
                // Only the role "owner" brings the first-account text. Any other role, or none in
                // the answer, is announced as waiting for approval.
                self->showAlert("Đăng ký thành công",
                                role && *role == "owner"
                                    ? "Bạn là tài khoản ĐẦU TIÊN trên hệ thống — bạn là Chủ dữ liệu, dùng được ngay "
                                      "mọi tính năng."
                                    : "Tài khoản đã tạo và đang ở trạng thái Chờ duyệt. Nhờ Chủ dữ liệu mở Cài đặt → "
                                      "Quản lý người dùng để cấp quyền cho bạn.");
            } else {
                self->showAlert("Đăng ký chưa được", message ? qs(*message) : QString());
            }
            self->refresh();
        });
}

void BVSettingsVC::onCloudLogout()
{
    // The warning follows the role at the tap.
    const bool owner = BVCloud::shared().role() == 0;
    // The role changes only the warning. The sign-out below is the same call for everyone, so the
    // two texts have to match what the engine's logout does for each role.
    Alert confirm("Đăng xuất tài khoản Kavoli?",
                  owner ? "Dữ liệu trên máy vẫn giữ nguyên; app ngừng đồng bộ qua Kavoli Cloud và Google Drive hoạt "
                          "động trở lại."
                        : "Bạn không phải Chủ dữ liệu: bản dữ liệu đã đồng bộ trên máy này sẽ bị XOÁ khỏi máy (bản "
                          "trên máy chủ vẫn nguyên). Đăng nhập lại là tải về lại được.");
    confirm.addAction("Huỷ", ActionRole::Cancel);
    QPointer<BVSettingsVC> self(this);
    confirm.addAction("Đăng xuất", ActionRole::Destructive, [self] {
        if (!self) return;
        BVCloud::shared().logout();
        self->refresh();
    });
    Presenter::shared().present(this, confirm);
}

// ---- Server editor ----

void BVSettingsVC::codeByTapped()
{
    ++serverTapCount_;
    RunLoop& loop = RunLoop::main();
    // Only the latest tap's timer may live. An older one left running would set the count to zero
    // in the middle of a series. An id of 0 means that no timer is running.
    if (serverTapTimer_) loop.cancel(serverTapTimer_);
    QPointer<BVSettingsVC> self(this);
    serverTapTimer_ = loop.after(kServerTapSeries, [self] {
        if (!self) return;
        // This timer has just fired, so its id is dropped first; otherwise the reset would try to
        // cancel a timer that is already spent.
        self->serverTapTimer_ = 0;
        self->resetServerTapCount();
    });
    if (serverTapCount_ >= 5) {
        // Reset before the editor opens, which also cancels the timer started just above. The next
        // tap then counts as the first of a new series.
        resetServerTapCount();
        presentServerEditor();
    }
}

void BVSettingsVC::resetServerTapCount()
{
    serverTapCount_ = 0;
    if (serverTapTimer_) RunLoop::main().cancel(serverTapTimer_);
    serverTapTimer_ = 0;
}

void BVSettingsVC::presentServerEditor(const std::optional<QString>& typed)
{
    Alert editor("Máy chủ dữ liệu", "Đổi địa chỉ máy chủ đồng bộ tài khoản. Đổi máy chủ sẽ đăng xuất tài khoản hiện "
                                    "tại; dữ liệu trên máy được giữ nguyên.");
    // On a first opening nothing was typed and the address in use is shown. After a refusal the
    // rejected text comes back, even when it is empty, since value_or falls back only when there
    // is no value at all.
    editor.addTextField(QString(), typed.value_or(qs(BVCloud::shared().baseURL())), KeyboardKind::Url);
    editor.fields.back().clearButton = true;
    editor.fields.back().plainEntry = true;
    QPointer<BVSettingsVC> self(this);
    editor.addAction("Huỷ", ActionRole::Cancel);
    // value(0) gives an empty string if the list has no entry. Restoring does not need the typed
    // text itself; it is passed along so that the editor can show it again if the change is
    // refused.
    editor.addAction("Khôi phục mặc định", ActionRole::Default, [self](const QStringList& texts) {
        if (self) self->restoreDefaultServer(texts.value(0));
    });
    editor.addAction("Lưu", ActionRole::Default, [self](const QStringList& texts) {
        if (self) self->saveServerAddress(texts.value(0));
    });
    Presenter::shared().present(this, editor);
}

// Returns true when the change is refused, and the caller must then stop. OK opens the editor
// again with the typed text, so nothing has to be entered twice. The flag covers registration as
// well as sign-in.
bool BVSettingsVC::refuseServerChangeWhileBusy(const QString& typed)
{
    if (!cloudBusy_) return false;
    QPointer<BVSettingsVC> self(this);
    Alert busy("Đang đăng nhập", "Chờ đăng nhập xong rồi hãy đổi máy chủ.");
    busy.addAction("OK", ActionRole::Default, [self, typed] {
        if (self) self->presentServerEditor(typed);
    });
    Presenter::shared().present(this, busy);
    return true;
}

void BVSettingsVC::restoreDefaultServer(const QString& typed)
{
    if (refuseServerChangeWhileBusy(typed)) return;
    // No value removes the override, which brings back the default server.
    BVCloud::shared().setBaseURLOverride(std::nullopt);
    showAlert("Đã khôi phục", "App sẽ dùng máy chủ mặc định.");
    refresh();
}

void BVSettingsVC::saveServerAddress(const QString& typed)
{
    // The trimmed copy is compared and stored, while typed stays untouched so that the editor can
    // return with exactly what was entered.
    const QString address = trimSpacesAndTabs(typed);
    // Retyping the address in use (with a trailing "/", say) keeps the signed-in account.
    if (!address.isEmpty() && normalisedAddress(address) == qs(BVCloud::shared().baseURL())) return;
    if (refuseServerChangeWhileBusy(typed)) return;
    // The result is the reason for a refusal, or nothing when the address was accepted. An address
    // left empty is passed as no value and so selects the default server, as the restore button
    // does.
    const std::optional<std::string> refused =
        BVCloud::shared().setBaseURLOverride(address.isEmpty() ? std::nullopt : std::optional(ss(address)));
    if (refused) {
        QPointer<BVSettingsVC> self(this);
        Alert wrong("Địa chỉ máy chủ chưa đúng", qs(*refused));
        wrong.addAction("OK", ActionRole::Default, [self, typed] {
            if (self) self->presentServerEditor(typed);
        });
        Presenter::shared().present(this, wrong);
        return;
    }
    showAlert("Đã đổi máy chủ", "App sẽ dùng máy chủ mới. Hãy đăng nhập lại để đồng bộ.");
    refresh();
}
