// The receipt form's screen: building the cards, loading the record, read-only mode, the date and
// the live summary.
#include "BVRevenueFormVC.h"

#include "BVDateSheetVC.h"
#include "BVDrive.h"
#include "BVFormBuilders.h"
#include "BVPriceInputView.h"
#include "BVReceiptCosts.h"
#include "BVRevenueFormParts.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Dates.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "QtText.h"
#include "StyledButton.h"
#include "TextField.h"
#include "VerticalScrollArea.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace receipt_ui;

// Both readOnly_ and presetInvoiceId_ are still at their defaults here, so only the record is
// taken in; what depends on them waits for viewDidLoad().
BVRevenueFormVC::BVRevenueFormVC(const Json& record, QWidget* parent)
    : ViewController(parent), editingRecord_(record)
{
    // From here on the record is either an object or null, so is_object() alone separates editing
    // from creating in the title, the buttons and the loading.
    if (!editingRecord_.is_object()) editingRecord_ = Json();
    // The draft exists before any control does, so recordId() and selectedDate() answer even while
    // the screen has not loaded. A new receipt starts at the current time.
    draft_ =
        editingRecord_.is_object() ? receiptDraftFromRecord(editingRecord_) : newReceiptDraft(nowSeconds());
}

BVRevenueFormVC::~BVRevenueFormVC()
{
    // The Drive observer added in viewDidLoad() captures this form, so it has to go with it; a
    // later status notification would otherwise call into a destroyed object.
    NotificationCenter::shared().removeObserver(this);
}

// The order matters: buildUI() creates the controls, loadRecordIntoUI() fills them without null
// checks, and applyReadOnly() walks the children that exist by then. The two observers come last,
// so their callbacks find a finished screen.
void BVRevenueFormVC::viewDidLoad()
{
    if (readOnly_)
        setTitle("Phiếu thu (chỉ xem)");
    else
        setTitle(editingRecord_.is_object() ? "Sửa phiếu thu" : "Phiếu thu mới");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());

    buildUI();
    BVInstallTapToDismiss(this, [this] { endEditing(); });
    loadRecordIntoUI();
    applyReadOnly();
    applyWriteAccess();
    NotificationCenter::shared().addObserver(this, BVDriveStatusChangedNotification,
                                             [this](const std::string&) { driveStatusChanged(); });
    // The right to write can change while the form is open, so the buttons are set again on each
    // change and not just once at loading.
    BVObserveWriteAccess(this, [this] { applyWriteAccess(); });
}

// Builds the whole screen without any receipt values. Each card function stores its controls in
// members, and all four cards must exist before refreshSummary() runs, since it writes to labels
// in the sale, cost and summary cards.
void BVRevenueFormVC::buildUI()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new VerticalScrollArea();
    scrollView_->setObjectName("receipt.scroll");
    scrollView_->verticalScrollBar()->setStyleSheet(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px; min-height: "
        "32px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
    // Qt sends actionTriggered for scrolling done by the person, not for a setValue() from code,
    // so a scroll made by the program does not end the typing.
    connect(scrollView_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { endEditing(); });
    root->addWidget(scrollView_);

    content_ = new QWidget();
    content_->setObjectName("receipt.content");
    content_->setAutoFillBackground(true);
    Appearance::bind(content_, QPalette::Window, BVBG());
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(14, 14, 14, 24);
    stack->setSpacing(16);
    stack->addWidget(saleCard());
    stack->addWidget(costCard());
    stack->addWidget(photoCard());
    stack->addWidget(summaryCard());

    const bool editing = editingRecord_.is_object();
    auto* save = new StyledButton(editing ? "Lưu thay đổi" : "Lưu phiếu thu", StyledButton::Look::Filled);
    save->setObjectName("receipt.save");
    save->setFill(BVGold());
    save->setTitleColor(BVNavy());
    save->setInsets(QMargins(10, 13, 10, 13));
    save->setCornerRadius(8);
    save->setFont(Fonts::bold(17));
    save->setFixedHeight(54);
    // Without focus of its own the button leaves the cursor in the field being typed in. onSave()
    // reads the fields first and ends the editing itself, so after a refused save the person can
    // go on typing.
    save->setFocusPolicy(Qt::NoFocus);
    connect(save, &QAbstractButton::clicked, this, [this] { onSave(); });
    stack->addWidget(save);
    saveButton_ = save;
    // Only a stored receipt can be deleted. On a new one deleteButton_ stays null, which is why
    // applyWriteAccess() tests it.
    if (editing) {
        auto* remove = new StyledButton("Xoá phiếu thu này", StyledButton::Look::Bordered);
        remove->setObjectName("receipt.delete");
        remove->setTitleColor(BVRed());
        remove->setCornerRadius(8);
        remove->setFont(Fonts::bold(15.5));
        remove->setFixedHeight(48);
        remove->setFocusPolicy(Qt::NoFocus);
        connect(remove, &QAbstractButton::clicked, this, [this] { onDelete(); });
        stack->addWidget(remove);
        deleteButton_ = remove;
    }
    stack->addStretch(1);
    // Called once the content has its layout, as QScrollArea requires; the scroll area owns
    // content_ from here.
    scrollView_->setWidget(content_);
}

// Tonnage and price changes go to refreshSummary(), because the amounts depend on them. The house
// name only drives its suggestions, and the note is simply read at saving.
QWidget* BVRevenueFormVC::saleCard()
{
    QVBoxLayout* stack = nullptr;
    QWidget* view = card(&stack);
    view->setObjectName("receipt.saleCard");
    stack->addWidget(cardTitle("THÔNG TIN BÁN"));

    auto* pills = new QHBoxLayout();
    pills->setSpacing(10);
    // Both pills open the same sheet, since the time and the date are two views of the single
    // timestamp draft_.ts.
    timePill_ = pillButton("clock", [this] { editDateTime(); });
    timePill_->setObjectName("receipt.timePill");
    datePill_ = pillButton("calendar", [this] { editDateTime(); });
    datePill_->setObjectName("receipt.datePill");
    pills->addWidget(timePill_, 1);
    pills->addWidget(datePill_, 1);
    stack->addLayout(pills);

    stack->addWidget(caption("BÁN BAO NHIÊU TẤN — NHẬP MÃ CÂN (KG TRÊN PHIẾU)"));
    tonsField_ = styledField("VD: 11315", KeyboardKind::NumberPad);
    tonsField_->setObjectName("receipt.tons");
    tonsField_->onEditingChanged = [this] { refreshSummary(); };
    tonsField_->onReturn = [this] { endEditing(); };
    stack->addWidget(tonsField_);
    tonsHintLabel_ = caption(QString());
    tonsHintLabel_->setObjectName("receipt.tonsHint");
    stack->addWidget(tonsHintLabel_);

    priceView_ = new BVPriceInputView("GIÁ BÁN MỖI TẤN", "VD: 850");
    priceView_->setObjectName("receipt.price");
    priceView_->onChange = [this] { refreshSummary(); };
    stack->addWidget(priceView_);
    revenueLabel_ = BVMoneyLabel("Doanh thu: 0 đ", true, BVNavyText(), 16);
    revenueLabel_->setObjectName("receipt.revenue");
    stack->addWidget(revenueLabel_);

    stack->addWidget(caption("TÊN NHÀ BÁN (TUỲ CHỌN — DANH SÁCH NHÀ BÁN ĐÃ LƯU)"));
    houseNameField_ = styledField("VD: Nhà anh Tư", KeyboardKind::Default);
    houseNameField_->setObjectName("receipt.house");
    houseNameField_->onEditingBegan = [this] { refreshHouseSuggestions(); };
    houseNameField_->onEditingChanged = [this] { refreshHouseSuggestions(); };
    houseNameField_->onEditingEnded = [this] { houseSuggestions_->hideSoon(); };
    houseNameField_->onReturn = [this] { endEditing(); };
    stack->addWidget(houseNameField_);
    houseSuggestWrap_ = new QWidget();
    houseSuggestWrap_->setObjectName("receipt.houseSuggestions");
    houseSuggestWrap_->setAttribute(Qt::WA_StyledBackground, true);
    Appearance::follow(houseSuggestWrap_, [wrap = houseSuggestWrap_] {
        // The colours end up as plain text in the style sheet, so the string has to be built again
        // when the appearance changes. The dot in the object name is escaped because a selector
        // would otherwise read what follows it as a class.
        wrap->setStyleSheet(
            QStringLiteral(
                "#receipt\\.houseSuggestions { background: %1; border: 0.5px solid %2; border-radius: 8px; }")
                .arg(BVInputBG().resolved().name(QColor::HexArgb),
                     BVHairlineBorder().resolved().name(QColor::HexArgb)));
    });
    houseSuggestions_ = std::make_unique<BVHouseSuggestions>(
        houseSuggestWrap_, "receipt.houseSuggestion",
        [](const Json& house) { return qs(stringForKey(house, "name").value_or("")); },
        [this](const Json& house) {
            // Only the name: the sale price stays as typed. Set in code, so no new suggestions.
            houseNameField_->setText(qs(stringForKey(house, "name").value_or("")));
            houseSuggestions_->hide();
        });
    stack->addWidget(houseSuggestWrap_);

    stack->addWidget(caption("GHI CHÚ (TUỲ CHỌN)"));
    noteField_ = styledField("VD: bán cho anh Tuấn, xưởng 2…", KeyboardKind::Default);
    noteField_->setObjectName("receipt.note");
    noteField_->onReturn = [this] { endEditing(); };
    stack->addWidget(noteField_);
    return view;
}

// The three amount labels start empty; refreshSummary() gives them their first text at the end of
// loadRecordIntoUI().
QWidget* BVRevenueFormVC::summaryCard()
{
    QVBoxLayout* stack = nullptr;
    QWidget* view = card(&stack);
    view->setObjectName("receipt.summaryCard");
    stack->addWidget(cardTitle("TỔNG KẾT PHIẾU THU"));
    sumRevenueLabel_ = BVMoneyLabel(QString(), true, BVNavyText(), 16);
    sumRevenueLabel_->setObjectName("receipt.sumRevenue");
    sumChiLabel_ = BVMoneyLabel(QString(), true, BVNavyText(), 16);
    sumChiLabel_->setObjectName("receipt.sumChi");
    sumProfitLabel_ = BVMoneyLabel(QString(), true, BVGreen(), 19);
    sumProfitLabel_->setObjectName("receipt.sumProfit");
    stack->addWidget(sumRow("Doanh thu", sumRevenueLabel_));
    stack->addWidget(sumRow("Tổng chi", sumChiLabel_));
    QWidget* line = BVHairlineView();
    line->setFixedHeight(1);
    stack->addWidget(line);
    stack->addWidget(sumRow("LÃI", sumProfitLabel_));
    return view;
}

// A stored receipt fills every control from draft_. A new one gets only its prices and units,
// while tonnage, house and note stay blank. The refreshes at the end serve both cases.
void BVRevenueFormVC::loadRecordIntoUI()
{
    if (editingRecord_.is_object()) {
        tonsField_->setText(qs(draft_.tonsText));
        priceView_->setUnit(draft_.salePriceUnit);
        priceView_->setTypedValue(draft_.salePriceT);
        noteField_->setText(qs(draft_.note));
        houseNameField_->setText(qs(draft_.houseName));
        chiManualView_->setUnit(draft_.chiManualUnit);
        chiManualView_->setTypedValue(draft_.chiManualT);
        loadPhoto();
    } else {
        // The preset invoice counts only for a new receipt. If the store returns no object for
        // that id, the form simply opens without a link.
        if (!presetInvoiceId_.empty()) {
            const Json invoice = BVStore::invoiceWithId(presetInvoiceId_);
            if (invoice.is_object()) receiptLinkInvoice(draft_, invoice, true);
        }
        // The sale price and the manual cost have separate default units in the store. Only the
        // sale price also gets a default amount; the manual cost starts at 0.
        priceView_->setUnit(BVStore::defaultSalePriceUnit());
        priceView_->setTypedValue(BVStore::defaultSalePriceT());
        chiManualView_->setUnit(BVStore::defaultPriceUnit());
        chiManualView_->setTypedValue(0);
    }
    refreshDatePills();
    refreshChiMode();
    refreshPhotoUI();
    // This works from draft(), which reads the controls back, so it has to come after they are
    // filled.
    refreshSummary();
}

void BVRevenueFormVC::applyReadOnly()
{
    if (!readOnly_) return;
    // Nothing in the cards responds, but the scroll area under them still scrolls.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // Ignoring the mouse does not stop the Tab key from reaching a field, so focus is switched off
    // as well. This covers only the widgets present now; any added later would need the same.
    for (QWidget* child : content_->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);
    auto* dim = new QGraphicsOpacityEffect(content_);
    dim->setOpacity(0.92);
    content_->setGraphicsEffect(dim);
}

// Works in both directions: the buttons come back when writing is allowed again. Hiding them is
// only the visible part, as onSave() and onDelete() check the access themselves.
void BVRevenueFormVC::applyWriteAccess()
{
    if (readOnly_) return; // the read-only form offers nothing in any state
    const bool mayWrite = BVDeviceMayWrite();
    if (saveButton_) saveButton_->setVisible(mayWrite);
    if (deleteButton_) deleteButton_->setVisible(mayWrite);
}

// Lays the typed values over a copy of draft_, which typing itself never changes. Id, date,
// invoice link and photo names therefore come from draft_, the rest from the controls.
BVReceiptDraft BVRevenueFormVC::draft() const
{
    BVReceiptDraft draft = draft_;
    // Before buildUI() there are no controls, and the draft is returned as it stands. Once this
    // field exists the others are read unchecked, so do not call this halfway through building.
    if (!tonsField_) return draft;
    draft.tonsText = ss(tonsField_->text());
    draft.salePriceT = priceView_->typedValue();
    draft.salePriceUnit = priceView_->unit();
    draft.chiManualT = chiManualView_->typedValue();
    draft.chiManualUnit = chiManualView_->unit();
    draft.note = ss(noteField_->text());
    draft.houseName = ss(houseNameField_->text());
    return draft;
}

// Takes one draft and derives both the hint and all amounts from it, so the sale, cost and summary
// cards cannot show different states of the input.
void BVRevenueFormVC::refreshSummary()
{
    const BVReceiptDraft now = draft();
    const BVTonsHint hint = receiptTonsHint(now.tonsText);
    BVSetLabelText(tonsHintLabel_, qs(hint.text));
    BVSetLabelColor(tonsHintLabel_, hint.invalid ? BVRed() : BVSubInk());

    const BVReceiptSummary summary = receiptSummary(now);
    BVSetLabelText(revenueLabel_, "Doanh thu: " + qs(BVMoneyStr(summary.revenue)));
    BVSetLabelText(chiTotalLabel_, "Tổng chi (đã tính): " + qs(BVMoneyStr(summary.chi)));
    BVSetLabelText(sumRevenueLabel_, qs(BVMoneyStr(summary.revenue)));
    BVSetLabelText(sumChiLabel_, qs(BVMoneyStr(summary.chi)));
    BVSetLabelText(sumProfitLabel_, qs(BVMoneyStr(summary.profit)));
    // A profit of exactly 0 still shows green; red starts below zero.
    BVSetLabelColor(sumProfitLabel_, summary.profit >= 0 ? BVGreen() : BVRed());
}

void BVRevenueFormVC::refreshDatePills()
{
    setPill(timePill_, qs(formatDate(draft_.ts, "HH:mm")));
    setPill(datePill_, qs(formatDate(draft_.ts, "dd/MM/yyyy")));
}

void BVRevenueFormVC::editDateTime()
{
    endEditing();
    auto* sheet = new BVDateSheetVC();
    // The sheet may answer after the form is gone, hence the guarded pointer. Only draft_.ts
    // changes here; the store sees the new date when the receipt is saved.
    sheet->onDone = [form = QPointer<BVRevenueFormVC>(this)](double date) {
        if (!form) return;
        form->draft_.ts = date;
        form->refreshDatePills();
    };
    Presenter::shared().presentOverScreen(this, sheet);
    // The picker is asked for only after the sheet is presented, and may be null. It opens at the
    // receipt's own time, not at the present moment.
    if (sheet->picker()) sheet->picker()->setDate(draft_.ts);
}
