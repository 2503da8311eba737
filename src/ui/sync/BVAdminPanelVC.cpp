#include "BVAdminPanelVC.h"

#include "BVAdminUsers.h"
#include "BVCloud.h"
#include "BVRoundedFill.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "PhraseLabel.h"
#include "Presenter.h"
#include "QtText.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 72;
constexpr int kHeaderHeight = 108;

QLabel* avatarLabel(const std::string& shownName)
{
    auto* avatar = new QLabel(qs(BVAdminAvatarLetter(shownName)));
    avatar->setObjectName("admin.avatar");
    avatar->setTextFormat(Qt::PlainText);
    avatar->setFixedSize(44, 44);
    // The card's height comes from its texts (a 72-point row leaves them 42): the circle stands a
    // point over them at the top and the bottom, as on the phone.
    avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(Fonts::bold(19));
    Appearance::follow(avatar, [avatar] {
        avatar->setStyleSheet(QString("QLabel { background: %1; color: white; border-radius: 22px; }")
                                  .arg(BVNavy().resolved().name()));
    });
    return avatar;
}

QWidget* roleBadge(const std::string& role)
{
    auto* badge = new BVRoundedFill(BVAdminPanelVC::roleBadgeColor(role), 8);
    badge->setObjectName("admin.badge");
    auto* layout = new QHBoxLayout(badge);
    layout->setContentsMargins(8, 5, 8, 5);
    QLabel* text = BVLabel(BVAdminPanelVC::roleBadgeText(role), true,
                           role == "owner" ? BVNavy() : DynamicColor(QColor(Qt::white)), 12);
    text->setObjectName("admin.badgeText");
    text->setWordWrap(false);
    layout->addWidget(text);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace

BVAdminPanelVC::BVAdminPanelVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Panel Admin");
    setRightBarButton(BarButtonItem::refresh([this] { loadUsers(); }));
}

void BVAdminPanelVC::viewDidLoad()
{
    setObjectName("adminPanel");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    table_ = new TableView(TableView::Style::Plain, this);
    table_->setObjectName("admin.table");
    table_->setBackground(BVBG());
    table_->setSeparatorsShown(false);
    table_->setDismissesKeyboardOnDrag(true);
    table_->setRefreshHandler([this] { loadUsers(); });
    table_->setSource(this);
    table_->setTableHeaderView(buildHeader());
    root->addWidget(table_);
}

void BVAdminPanelVC::viewWillAppear()
{
    loadUsers();
}

QWidget* BVAdminPanelVC::buildHeader()
{
    auto* header = new QWidget();
    header->setObjectName("admin.header");
    header->setAutoFillBackground(true);
    Appearance::bind(header, QPalette::Window, BVBG());
    header->setFixedHeight(kHeaderHeight);
    header->resize(width(), kHeaderHeight);
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(16, 14, 16, 0);
    stack->setSpacing(10);

    statsLabel_ = BVLabel("Đang tải danh sách…", true, BVNavyText(), 14.5);
    statsLabel_->setObjectName("admin.stats");
    stack->addWidget(statsLabel_);

    searchField_ = new TextField();
    searchField_->setObjectName("admin.search");
    searchField_->setPlaceholderText("Tìm theo tên hiển thị hoặc tên đăng nhập");
    searchField_->setPlainTextEntry();
    searchField_->setClearButtonWhileEditing(true);
    searchField_->setReturnKey(TextField::ReturnKey::Search);
    BVStyleAccountField(searchField_, 15, 44, 8);
    searchField_->onEditingChanged = [this] { searchChanged(); };
    searchField_->onReturn = [this] { textFieldShouldReturn(); };
    stack->addWidget(searchField_);
    stack->addStretch(1);
    return header;
}

void BVAdminPanelVC::loadUsers()
{
    if (loading_) return; // the running request serves
    loading_ = true;
    QPointer<BVAdminPanelVC> self(this);
    BVCloud::shared().fetchUsersWithCompletion([self](std::optional<Json> users, std::optional<std::string> error) {
        if (!self) return;
        self->loading_ = false;
        self->table_->endRefreshing();
        if (error) {
            self->statsLabel_->setText("Không tải được danh sách người dùng");
            self->showAlert("Không tải được danh sách", qs(*error));
            return;
        }
        self->allUsers_ = users && users->is_array() ? *users : Json::array();
        self->applyFilter();
    });
}

void BVAdminPanelVC::applyFilter()
{
    shownUsers_ = BVAdminFilterUsers(allUsers_, ss(searchField_->text()));
    statsLabel_->setText(qs(BVAdminStatsText(allUsers_)));
    table_->reloadData();
}

void BVAdminPanelVC::searchChanged()
{
    applyFilter();
}

bool BVAdminPanelVC::textFieldShouldReturn()
{
    endEditing();
    return true;
}

QString BVAdminPanelVC::roleBadgeText(const std::string& role)
{
    return qs(BVAdminRoleBadgeText(role));
}

DynamicColor BVAdminPanelVC::roleBadgeColor(const std::string& role)
{
    if (role == "owner") return BVGold();
    if (role == "editor") return BVGreen();
    if (role == "viewer") return BVNavyText();
    return BVRed();
}

int BVAdminPanelVC::numberOfRows(int)
{
    return static_cast<int>(shownUsers_.size());
}

TableCell* BVAdminPanelVC::cellForRow(const IndexPath& index)
{
    const Json& user = shownUsers_.at(index.row);
    const std::string shownName = BVAdminShownName(user);
    auto* cell = new TableCell();
    cell->setObjectName("admin.row");
    cell->setBackground(DynamicColor(QColor(Qt::transparent)));
    cell->useCustomContent();
    cell->setMinimumHeight(kRowHeight);
    auto* inset = static_cast<QVBoxLayout*>(cell->contentView()->layout());
    inset->setContentsMargins(14, 5, 14, 5);

    auto* card = new BVRoundedFill(BVSheet(), 12);
    card->setObjectName("admin.card");
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(11);
    row->addWidget(avatarLabel(shownName), 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    // Beside a wide badge a long name ends in "…" rather than under the badge.
    QLabel* name = BVOneLineLabel(qs(shownName), true, BVInk(), 15.5);
    name->setObjectName("admin.name");
    // Beside a wide badge the registration date goes whole onto a second line, and the card grows;
    // a user name too long for its line ends in "…".
    PhraseLabel* account = BVPhraseLabel(qs(BVAdminAccountLine(user)), false, BVSubInk(), 13);
    account->setSeparator(QStringLiteral(" • "));
    account->setElideLongPhrases(true);
    account->setObjectName("admin.account");
    names->addWidget(name);
    names->addWidget(account);
    row->addLayout(names, 1);
    row->addWidget(roleBadge(BVAdminRole(user)), 0, Qt::AlignVCenter);
    inset->addWidget(card);
    return cell;
}

void BVAdminPanelVC::didSelectRow(const IndexPath& index)
{
    if (index.row < 0 || index.row >= static_cast<int>(shownUsers_.size())) return;
    const Json user = shownUsers_.at(index.row);
    const std::string role = BVAdminRole(user);
    if (role == "owner") {
        showAlert("Chủ dữ liệu", "Đây là tài khoản chủ — quyền của chủ không đổi và không xoá được.");
        return;
    }
    const std::string username = BVAdminUserName(user);
    const std::string shownName = BVAdminShownName(user);
    Alert sheet = Alert::actionSheet(qs(shownName), qs("@" + username + " — Quyền hiện tại: ") + roleBadgeText(role));
    QPointer<BVAdminPanelVC> self(this);
    for (const auto& action : BVAdminRoleActions(role))
        sheet.addAction(qs(action.title), ActionRole::Default, [self, role = action.role, username] {
            if (self) self->changeRole(role, username);
        });
    sheet.addAction("Xoá tài khoản", ActionRole::Destructive, [self, username, shownName] {
        if (self) self->confirmDeleteUser(username, shownName);
    });
    sheet.addAction("Huỷ", ActionRole::Cancel);
    Presenter::shared().present(this, sheet);
}

void BVAdminPanelVC::changeRole(const std::string& role, const std::string& username)
{
    QPointer<BVAdminPanelVC> self(this);
    BVCloud::shared().setRole(role, username, [self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        if (ok)
            NotificationCenter::shared().post(BVCloudStatusChangedNotification);
        else
            self->showAlert("Đổi quyền chưa được", qs(message.value_or("")));
        self->loadUsers();
    });
}

void BVAdminPanelVC::confirmDeleteUser(const std::string& username, const std::string& shownName)
{
    QPointer<BVAdminPanelVC> self(this);
    Alert alert("Xoá tài khoản?", qs(shownName + " (@" + username +
                                     ") sẽ bị xoá khỏi hệ thống và mất quyền truy cập ngay. Dữ liệu dùng chung "
                                     "KHÔNG bị xoá."));
    alert.addAction("Huỷ", ActionRole::Cancel);
    alert.addAction("Xoá", ActionRole::Destructive, [self, username] {
        if (!self) return;
        BVCloud::shared().removeUsername(username, [self](bool ok, std::optional<std::string> message) {
            if (!self) return;
            if (!ok) return self->showAlert("Xoá chưa được", qs(message.value_or("")));
            NotificationCenter::shared().post(BVCloudStatusChangedNotification);
            self->loadUsers();
        });
    });
    Presenter::shared().present(this, alert);
}

void BVAdminPanelVC::showAlert(const QString& title, const QString& message)
{
    Alert alert(title, message);
    alert.addAction("OK", ActionRole::Cancel);
    Presenter::shared().present(this, alert);
}
