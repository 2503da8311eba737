#include "BVSettingsVC.h"

#include "BVBiHistoryVC.h"
#include "BVCloud.h"
#include "BVDrive.h"
#include "BVPriceInputView.h"
#include "BVSettingsTexts.h"
#include "BVSettingsViews.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BuildSettings.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "StyledButton.h"
#include "Switch.h"
#include "TappableLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kPriceWritePause = 0.4;
constexpr char kSectionKeyProperty[] = "bv.sectionKey";

QLabel* heading(const QString& text)
{
    QLabel* label = BVLabel(text, true, BVNavyText(), 14.5);
    label->setObjectName("settings.heading");
    return label;
}

QLabel* help(const QString& text)
{
    return BVLabel(text, false, BVSubInk(), 13.5);
}

} // namespace

BVSettingsVC::BVSettingsVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Cài đặt");
    pickupList_.isSell = false;
    sellList_.isSell = true;
}

BVSettingsVC::~BVSettingsVC()
{
    NotificationCenter::shared().removeObserver(this);
    if (serverTapTimer_) RunLoop::main().cancel(serverTapTimer_);
    // Nothing typed is lost when the screen goes.
    flushPriceWrites();
}

void BVSettingsVC::viewDidLoad()
{
    setObjectName("settings");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("settings.scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Appearance::bind(scroll_->viewport(), QPalette::Window, BVBG());
    scroll_->viewport()->setAutoFillBackground(true);
    auto* content = new QWidget();
    content->setObjectName("settings.content");
    Appearance::bind(content, QPalette::Window, BVBG());
    content->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);
    scroll_->setWidget(content);
    root->addWidget(scroll_);
    BVInstallTapToDismiss(this, [this] { bvDismissKeyboard(); });

    // The thirteen cards in their fixed order.
    using Builder = QWidget* (BVSettingsVC::*)();
    const std::vector<std::pair<const char*, Builder>> cards = {
        {"settings.driveCard", &BVSettingsVC::driveCard},
        {"settings.cloudCard", &BVSettingsVC::cloudCard},
        {"settings.sharingCard", &BVSettingsVC::sharingCard},
        {"settings.pickupHousesCard", &BVSettingsVC::pickupHousesCard},
        {"settings.sellHousesCard", &BVSettingsVC::sellHousesCard},
        {"settings.biHistoryCard", &BVSettingsVC::biHistoryCard},
        {"settings.priceUnitCard", &BVSettingsVC::priceUnitCard},
        {"settings.includeCard", &BVSettingsVC::includeDefaultsCard},
        {"settings.paymentCard", &BVSettingsVC::paymentCard},
        {"settings.saleCard", &BVSettingsVC::saleCard},
        {"settings.themeCard", &BVSettingsVC::themeCard},
        {"settings.roundingCard", &BVSettingsVC::roundingCard},
        {"settings.aboutCard", &BVSettingsVC::aboutCard},
    };
    for (const auto& [name, build] : cards) {
        QWidget* built = (this->*build)();
        built->setObjectName(name);
        stack->addWidget(built);
        if (build == &BVSettingsVC::pickupHousesCard || build == &BVSettingsVC::sellHousesCard ||
            build == &BVSettingsVC::biHistoryCard)
            businessCards_.push_back(built);
    }
    stack->addStretch(1);

    cloudPendingCount_ = -1;
    // Filled in when the tab first shows (viewWillAppear), so building it reads nothing at launch;
    // status notifications refresh it only while it is on screen.
    auto& center = NotificationCenter::shared();
    center.addObserver(this, BVDriveStatusChangedNotification, [this](const std::string&) {
        applyBusinessDataGate();
        if (isVisible()) refresh();
    });
    center.addObserver(this, BVCloudStatusChangedNotification, [this](const std::string&) { cloudSessionChanged(); });
}

void BVSettingsVC::viewWillAppear()
{
    refresh();
}

void BVSettingsVC::hideEvent(QHideEvent* event)
{
    ViewController::hideEvent(event);
    flushPriceWrites();
}

void BVSettingsVC::cloudSessionChanged()
{
    cloudPendingCount_ = -1;
    applyBusinessDataGate(); // also while a screen pushed from here covers this one
    if (isVisible()) refresh();
}

// ---- Building blocks ----

QVBoxLayout* BVSettingsVC::innerStackOf(QWidget* card)
{
    return static_cast<QVBoxLayout*>(card->layout());
}

QWidget* BVSettingsVC::card(const QString& headingText, const QString& helpText, QVBoxLayout** inner)
{
    QWidget* card = BVCardView();
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(11);
    if (!headingText.isEmpty()) stack->addWidget(heading(headingText));
    if (!helpText.isEmpty()) stack->addWidget(help(helpText));
    *inner = stack;
    return card;
}

QWidget* BVSettingsVC::switchRowWithTitle(const QString& title, Switch* switchView)
{
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    QLabel* label = BVLabel(title, false, BVInk(), 14.5);
    label->setObjectName("settings.switchTitle");
    line->addWidget(label, 1, Qt::AlignVCenter);
    line->addWidget(switchView, 0, Qt::AlignVCenter);
    return row;
}

Switch* BVSettingsVC::makeSwitch(std::function<void()> handler)
{
    auto* s = new Switch();
    s->setOnTint(BVGold());
    s->onChange = std::move(handler);
    return s;
}

SegmentedControl* BVSettingsVC::makeSegments(const QStringList& titles, double points, std::function<void()> handler)
{
    auto* seg = new SegmentedControl(titles);
    seg->setLook(BVSegmentLook(points));
    seg->setFixedHeight(40);
    seg->onChange = std::move(handler);
    return seg;
}

StyledButton* BVSettingsVC::driveButton(const QString& title, bool filled, const DynamicColor& color,
                                        std::function<void()> action)
{
    auto* button = new StyledButton(title, filled ? StyledButton::Look::Filled : StyledButton::Look::Bordered);
    if (filled) {
        button->setFill(color);
        button->setTitleColor(DynamicColor(QColor(255, 255, 255)));
    } else {
        button->setTitleColor(color);
    }
    button->setInsets(QMargins(10, 12, 10, 12));
    button->setCornerRadius(8);
    button->setFont(Fonts::bold(15.5));
    button->setFixedHeight(47);
    // A tap ends any editing (tap to dismiss); a button holding the focus would lose its press to that.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &StyledButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

BVPriceInputView* BVSettingsVC::makePriceInput(const QString& caption, const QString& placeholder,
                                               PendingPrice& pending, void (BVSettingsVC::*handler)())
{
    auto* input = new BVPriceInputView(caption, placeholder);
    input->setOnlyAboveZero(true); // a default price of 0 or less is stored as 0
    QPointer<BVSettingsVC> self(this);
    input->onChange = [self, handler] {
        if (self) (self.data()->*handler)();
    };
    // Leaving the field writes at once what the pause would have written.
    input->field()->onEditingEnded = [self, &pending] {
        if (self && pending.waiting) self->flushPriceWrites();
    };
    return input;
}

// ---- The inline cards ----

QWidget* BVSettingsVC::biHistoryCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("LỊCH SỬ BÌ",
                      "Bì chỉ nhập khi tạo dòng Mùn cưa mới; sau khi lưu, phiếu sửa không còn hiện Bì nữa. Toàn bộ "
                      "lượng tổng / bì / lượng thực đã nhập được ghi lại ở đây — mở ra để thêm, sửa, xoá. Sửa ở đây "
                      "KHÔNG thay đổi hoá đơn đã lưu.",
                      &inner);
    biCountLabel_ = BVLabel(QString(), false, BVSubInk(), 13.5);
    biCountLabel_->setObjectName("settings.biCount");
    inner->addWidget(biCountLabel_);
    QPushButton* open = BVSettingsPlainButton("Quản lý lịch sử Bì  ›", Fonts::bold(15), BVNavyText(), false);
    open->setObjectName("settings.openBiHistory");
    connect(open, &QPushButton::clicked, this, [this] { openBiHistory(); });
    inner->addWidget(open, 0, Qt::AlignLeft);
    return c;
}

void BVSettingsVC::openBiHistory()
{
    if (NavigationController* nav = navigationController()) nav->push(new BVBiHistoryVC(), true);
}

QWidget* BVSettingsVC::priceUnitCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("ĐƠN VỊ GIÁ MẶC ĐỊNH",
                      "Mỗi ô giá trong phiếu đều tự chọn được đơn vị: nghìn, chục, trăm, triệu. Cài đặt này chỉ chọn "
                      "đơn vị sẵn cho ô giá mới tạo.",
                      &inner);
    QStringList units;
    for (const std::string& name : BVPriceUnitNames()) units << qs(name);
    priceUnitSeg_ = makeSegments(units, 13.5, [this] { priceUnitChanged(); });
    priceUnitSeg_->setObjectName("settings.priceUnit");
    inner->addWidget(priceUnitSeg_);
    inner->addWidget(help("• Nghìn: gõ 85 = 85.000đ    • Chục: gõ 85 = 850.000đ\n"
                          "• Trăm: gõ 85 = 8.500.000đ  • Triệu: gõ 85 = 85.000.000đ"));
    return c;
}

QWidget* BVSettingsVC::includeDefaultsCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("MẶC ĐỊNH KHI TẠO HOÁ ĐƠN MỚI",
                      "Áp dụng cho công tắc \"Tính vào hoá đơn\" trong phiếu mới. Đổi ở đây không sửa các hoá đơn đã "
                      "lưu.",
                      &inner);
    for (const std::string& key : BVStore::sectionKeys()) {
        Switch* s = makeSwitch({});
        s->setObjectName(qs("settings.include." + key));
        s->setProperty(kSectionKeyProperty, qs(key));
        s->onChange = [this, s] { includeDefaultChanged(s); };
        includeSwitches_[key] = s;
        inner->addWidget(switchRowWithTitle(qs(BVStore::titleForSection(key)) + " — tính vào hoá đơn", s));
    }
    return c;
}

QWidget* BVSettingsVC::paymentCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("THANH TOÁN MẶC ĐỊNH",
                      "Áp dụng cho trạng thái thanh toán của hoá đơn MỚI tạo. Hoá đơn đã lưu giữ nguyên trạng thái "
                      "của nó; cần đổi thì mở hoá đơn đó ra sửa.",
                      &inner);
    payPaidSwitch_ = makeSwitch([this] { payPaidDefaultChanged(); });
    payPaidSwitch_->setObjectName("settings.payPaid");
    inner->addWidget(switchRowWithTitle("Hoá đơn mới mặc định: ĐÃ TRẢ (tắt = còn nợ)", payPaidSwitch_));
    inner->addWidget(BVLabel("PHƯƠNG THỨC MẶC ĐỊNH KHI ĐÃ TRẢ", true, BVSubInk(), 12.5));
    payMethodSeg_ = makeSegments({"CK (chuyển khoản)", "Tiền mặt"}, 13.5, [this] { payMethodDefaultChanged(); });
    payMethodSeg_->setObjectName("settings.payMethod");
    inner->addWidget(payMethodSeg_);
    return c;
}

QWidget* BVSettingsVC::saleCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("DOANH THU & CÔNG ĐẨY MÁY MẶC ĐỊNH",
                      "Mọi thứ về giá bán để sẵn ở đây: hoá đơn mới tự điền theo các giá trị này, trong phiếu vẫn "
                      "sửa lại được từng chuyến.",
                      &inner);
    saleDefaultSwitch_ = makeSwitch([this] { saleDefaultChanged(); });
    saleDefaultSwitch_->setObjectName("settings.saleEnabled");
    inner->addWidget(switchRowWithTitle("Hoá đơn mới: tự tính doanh thu / lãi (Tổng kết)", saleDefaultSwitch_));
    salePriceInput_ = makePriceInput("GIÁ BÁN MẶC ĐỊNH (MỖI TẤN / BAO)", "Vd: 10", salePending_,
                                     &BVSettingsVC::salePriceDefaultChanged);
    salePriceInput_->setObjectName("settings.salePrice");
    inner->addWidget(salePriceInput_);
    inner->addWidget(help("Mặc định gốc: gõ 10, đơn vị Trăm = 1.000.000đ/tấn (giá bán hiện tại của anh)."));
    dayMayPriceInput_ = makePriceInput("ĐƠN GIÁ MẶC ĐỊNH — CÔNG ĐẨY MÁY", "Vd: 100", dayMayPending_,
                                       &BVSettingsVC::dayMayPriceDefaultChanged);
    dayMayPriceInput_->setObjectName("settings.dayMayPrice");
    inner->addWidget(dayMayPriceInput_);
    inner->addWidget(
        help("Mặc định gốc: gõ 100, đơn vị Nghìn = 100.000đ. Dòng Công Đẩy Máy mới tạo tự điền giá này."));
    return c;
}

QWidget* BVSettingsVC::themeCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("GIAO DIỆN", QString(), &inner);
    themeSeg_ = makeSegments({"Sáng", "Tối", "Theo máy"}, 14, [this] { themeChanged(); });
    themeSeg_->setObjectName("settings.theme");
    inner->addWidget(themeSeg_);
    inner->addWidget(help("\"Theo máy\" tự đổi sáng/tối theo cài đặt của máy tính."));
    return c;
}

QWidget* BVSettingsVC::roundingCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("LÀM TRÒN TỔNG TIỀN", QString(), &inner);
    roundSwitch_ = makeSwitch([this] { roundChanged(); });
    roundSwitch_->setObjectName("settings.round");
    inner->addWidget(
        switchRowWithTitle("Làm tròn TỔNG TIỀN tới nghìn gần nhất (vd: 556.325đ → 556.000đ)", roundSwitch_));
    return c;
}

QWidget* BVSettingsVC::aboutCard()
{
    QVBoxLayout* inner = nullptr;
    QWidget* c = card("VỀ ỨNG DỤNG", QString(), &inner);
    QLabel* summary = BVLabel(
        "Kavoli v2.8.16 — phiếu tính chi phí chuyến mùn cưa: nhiều nhà bốc, tính theo dòng, mỗi ô giá tự chọn đơn "
        "vị nghìn/chục/trăm/triệu (riêng Công bốc tính lùi một bậc đơn vị), mục Công Đẩy Máy, Tổng kết tính doanh "
        "thu/lãi theo lượng bán gõ tay, theo dõi đã trả / còn nợ từng nhà (xem từng tháng với nút chuyển tháng, bấm "
        "tên tháng để chọn tháng/năm, và tìm kiếm trong Lịch sử), tab Thu – Lãi ghi doanh thu bán hàng, tích chọn "
        "chi phí theo chuyến và báo cáo tháng (chi ngoài, PDF / Excel), đồng bộ Google Drive và CHIA SẺ dữ liệu cho "
        "1–3 người (người xem chỉ xem & xuất, người chỉnh sửa sửa như chủ), hoặc dùng TÀI KHOẢN KAVOLI riêng của app "
        "(máy chủ Kavoli Cloud, chủ duyệt và phân quyền ngay trong Cài đặt, đồng bộ tự động giữa các máy), xuất hoá "
        "đơn dạng ảnh / PDF / Excel.\n\nKhoá khối lượng: gõ 6545 = 6 tấn 545 kg; 345 = 345 kg; 10372 = 10 tấn 372 "
        "kg.",
        false, BVInk(), 14);
    summary->setObjectName("settings.aboutSummary");
    inner->addWidget(summary);
    creditLine_ = new TappableLabel(QString::fromUtf8(kAuthorCredit));
    creditLine_->setObjectName("settings.credit");
    creditLine_->setFont(Fonts::bold(13.5));
    creditLine_->setTextColor(BVNavyText());
    creditLine_->setCursor(Qt::PointingHandCursor);
    creditLine_->onTap = [this] { codeByTapped(); };
    inner->addWidget(creditLine_);
    return c;
}

// ---- Refresh ----

void BVSettingsVC::refresh()
{
    if (!isViewLoaded()) return;
    applyBusinessDataGate();
    if (!BVBusinessDataHidden()) refreshSavedHousesList();
    priceUnitSeg_->setSelectedIndex(BVStore::defaultPriceUnit());
    themeSeg_->setSelectedIndex(BVThemeSegmentForMode(BVStore::themeMode()));
    roundSwitch_->setOn(BVStore::roundTotal());
    for (const std::string& key : BVStore::sectionKeys()) {
        const auto it = includeSwitches_.find(key);
        if (it != includeSwitches_.end()) it->second->setOn(BVStore::defaultIncludeForSection(key));
    }
    payPaidSwitch_->setOn(BVStore::defaultPaymentPaid());
    payMethodSeg_->setSelectedIndex(BVStore::defaultPaymentMethod());
    refreshDriveCard();
    saleDefaultSwitch_->setOn(BVStore::defaultSaleEnabled());
    // A status notification comes every sync cycle: a half-typed "12," must stay as typed.
    if (!isBeingEdited(salePriceInput_, salePending_))
        showStoredPrice(salePriceInput_, BVStore::defaultSalePriceUnit(), BVStore::defaultSalePriceT());
    if (!isBeingEdited(dayMayPriceInput_, dayMayPending_))
        showStoredPrice(dayMayPriceInput_, BVStore::defaultDayMayPriceUnit(), BVStore::defaultDayMayPriceT());
    refreshSharingCard();
    refreshCloudCard();
}

void BVSettingsVC::applyBusinessDataGate()
{
    if (!isViewLoaded()) return;
    const bool hidden = BVBusinessDataHidden();
    for (QWidget* card : businessCards_)
        card->setHidden(hidden);
    NavigationController* nav = navigationController();
    if (!hidden || !nav) return;
    std::vector<ViewController*> kept = nav->viewControllers();
    const auto tare = std::find_if(kept.begin(), kept.end(), [](ViewController* vc) {
        return qobject_cast<BVBiHistoryVC*>(vc) != nullptr;
    });
    if (tare == kept.end()) return;
    kept.erase(tare, kept.end());
    nav->setViewControllers(kept);
}

bool BVSettingsVC::isBeingEdited(BVPriceInputView* input, const PendingPrice& pending) const
{
    return pending.waiting || input->field()->hasFocus();
}

void BVSettingsVC::showStoredPrice(BVPriceInputView* input, int unit, double value)
{
    // The unit first, so that the hint is worked out once with both in place.
    input->setUnit(unit);
    input->setTypedValue(value);
}

// ---- Change handlers ----

void BVSettingsVC::showWriteFailure(std::function<void()> then)
{
    BVShowWriteFailure(this, std::move(then));
}

void BVSettingsVC::priceUnitChanged()
{
    if (BVStore::setDefaultPriceUnit(priceUnitSeg_->selectedIndex())) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::includeDefaultChanged(Switch* includeSwitch)
{
    const QString key = includeSwitch ? includeSwitch->property(kSectionKeyProperty).toString() : QString();
    if (key.isEmpty()) return;
    if (BVStore::setDefaultInclude(includeSwitch->isOn(), ss(key))) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::payPaidDefaultChanged()
{
    if (BVStore::setDefaultPaymentPaid(payPaidSwitch_->isOn())) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::payMethodDefaultChanged()
{
    if (BVStore::setDefaultPaymentMethod(payMethodSeg_->selectedIndex())) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::saleDefaultChanged()
{
    if (BVStore::setDefaultSaleEnabled(saleDefaultSwitch_->isOn())) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::themeChanged()
{
    // The store announces the theme, and the app shell applies it.
    if (BVStore::setThemeMode(BVThemeModeForSegment(themeSeg_->selectedIndex()))) return;
    showWriteFailure();
    refresh();
}

void BVSettingsVC::roundChanged()
{
    if (BVStore::setRoundTotal(roundSwitch_->isOn())) return;
    showWriteFailure();
    refresh();
}

// With an account signed in every write rewrites the whole data file: a keystroke must not.
void BVSettingsVC::salePriceDefaultChanged()
{
    armPriceWrite(salePending_, &BVSettingsVC::writeSalePrice);
}

void BVSettingsVC::dayMayPriceDefaultChanged()
{
    armPriceWrite(dayMayPending_, &BVSettingsVC::writeDayMayPrice);
}

void BVSettingsVC::armPriceWrite(PendingPrice& pending, void (BVSettingsVC::*write)())
{
    RunLoop& loop = RunLoop::main();
    if (pending.timer) loop.cancel(pending.timer);
    pending.waiting = true;
    QPointer<BVSettingsVC> self(this);
    pending.timer = loop.after(kPriceWritePause, [self, write] {
        if (self) (self.data()->*write)();
    });
}

void BVSettingsVC::flushPriceWrites()
{
    if (salePending_.waiting) writeSalePrice();
    if (dayMayPending_.waiting) writeDayMayPrice();
}

void BVSettingsVC::writeSalePrice()
{
    RunLoop::main().cancel(salePending_.timer);
    salePending_ = {};
    if (BVStore::setDefaultSalePrice(salePriceInput_->typedValue(), salePriceInput_->unit())) return;
    showWriteFailure();
    showStoredPrice(salePriceInput_, BVStore::defaultSalePriceUnit(), BVStore::defaultSalePriceT());
}

void BVSettingsVC::writeDayMayPrice()
{
    RunLoop::main().cancel(dayMayPending_.timer);
    dayMayPending_ = {};
    if (BVStore::setDefaultDayMayPrice(dayMayPriceInput_->typedValue(), dayMayPriceInput_->unit())) return;
    showWriteFailure();
    showStoredPrice(dayMayPriceInput_, BVStore::defaultDayMayPriceUnit(), BVStore::defaultDayMayPriceT());
}

// ---- Alert and keyboard ----

void BVSettingsVC::showAlert(const QString& title, const QString& message)
{
    Alert alert(title, message);
    alert.addAction("OK");
    Presenter::shared().present(this, alert);
}

void BVSettingsVC::bvDismissKeyboard()
{
    endEditing();
}
