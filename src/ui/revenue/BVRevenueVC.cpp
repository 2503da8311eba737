/*
 * Shows one month of receipts and unlinked invoices grouped by day, with controls to page, search,
 * filter, sort, add, open and delete. The controls change monthStart_, filterDay_, sortAscending_
 * or the search text, and reload passes all four to loadRevenueMonth. Its answer fills the labels
 * and sections_, the list that the table callbacks index. The right to write is asked when an
 * action is offered and again when it runs, because it can change in between.
 */
#include "BVRevenueVC.h"

#include "BVDateSheetVC.h"
#include "BVHistoryList.h"
#include "BVHistoryListDetail.h"
#include "BVRevenueFormOpener.h"
#include "BVRevenueMonth.h"
#include "BVRevenueRowCell.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Dates.h"
#include "DoneBar.h"
#include "Files.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "PhraseLabel.h"
#include "Presenter.h"
#include "QtText.h"
#include "SearchBar.h"
#include "SegmentedControl.h"
#include "StyledButton.h"
#include "TextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kWholeMonth = QStringLiteral("Cả tháng");
const QString kOneDay = QStringLiteral("Một ngày…");

} // namespace

BVRevenueVC::BVRevenueVC(QWidget* parent) : ViewController(parent)
{
    // Only the title is set here; the widgets are made in viewDidLoad, so the widget pointers stay
    // null until then.
    setTitle("Thu – Lãi");
}

BVRevenueVC::~BVRevenueVC()
{
    // The store observers added in viewDidLoad capture this, so they must be gone before the
    // object is.
    NotificationCenter::shared().removeObserver(this);
}

// Takes the action as a member pointer, so one helper serves all three report buttons. The
// connection has this as its context, so Qt drops it when the screen is destroyed.
QWidget* BVRevenueVC::borderedButton(const QString& title, void (BVRevenueVC::*action)())
{
    auto* button = new StyledButton(title, StyledButton::Look::Bordered, this);
    button->setTitleColor(BVNavyText());
    button->setCornerRadius(8);
    button->setInsets(QMargins(4, 9, 4, 9));
    button->setFont(Fonts::bold(13.5));
    button->setMaximumLines(2);
    button->setFixedHeight(44);
    connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    return button;
}

void BVRevenueVC::viewDidLoad()
{
    setObjectName("revenue");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    // The first reload needs a valid month, so the current one is set before anything can ask for
    // the list.
    monthStart_ = startOfMonth(nowSeconds());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* stack = new QVBoxLayout();
    stack->setContentsMargins(12, 10, 12, 0);
    stack->setSpacing(10);
    root->addLayout(stack);

    // The month card: paging, the tappable title and the totals.
    QWidget* card = BVCardView();
    card->setObjectName("revenue.monthCard");
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(14, 12, 14, 12);
    cardStack->setSpacing(8);
    BVMonthRow monthRow = BVMonthPagerRow(
        this, "revenue", 16.5, [this] { prevMonth(); }, [this] { nextMonth(); },
        [this] { monthTitleTapped(); });
    monthTitleLabel_ = monthRow.title;
    cardStack->addLayout(monthRow.layout);
    // The totals break between their phrases, never inside "Tổng chi: 17.000.000 đ (17Tr)".
    monthTotalsLabel_ = BVPhraseLabel(QString(), true, BVInk(), 14);
    monthTotalsLabel_->setFont(Fonts::monospacedDigits(14, QFont::Bold));
    monthTotalsLabel_->setObjectName("revenue.monthTotals");
    monthTotalsLabel_->setAlignment(Qt::AlignCenter);
    cardStack->addWidget(monthTotalsLabel_);
    stack->addWidget(card);

    // The report buttons, equal widths.
    auto* reportRow = new QHBoxLayout();
    reportRow->setSpacing(10);
    QWidget* excluded = borderedButton("Báo cáo chi ngoài tháng", &BVRevenueVC::onExcludedReport);
    excluded->setObjectName("revenue.excludedReport");
    QWidget* exportMonth = borderedButton("Xuất báo cáo tháng", &BVRevenueVC::onExport);
    exportMonth->setObjectName("revenue.export");
    QWidget* aggregate = borderedButton("Báo cáo tổng", &BVRevenueVC::onAggregateReport);
    aggregate->setObjectName("revenue.aggregate");
    for (QWidget* button : {excluded, exportMonth, aggregate})
        reportRow->addWidget(button, 1);
    stack->addLayout(reportRow);

    searchBar_ = new SearchBar("Tìm theo tên nhà, số phiếu, ghi chú, ngày…", this);
    searchBar_->setObjectName("revenue.search");
    searchBar_->field()->setInputAccessory(BVDoneToolbar());
    // Every change of the text reads the store again; there is no separate search step, and the
    // search key only closes the keyboard.
    searchBar_->onTextChanged = [this](const QString&) { reload(); };
    searchBar_->onSearch = [this] { endEditing(); };
    searchBar_->onCancel = [this] {
        // The text is cleared before the reload, because reload takes the query from the field
        // itself.
        searchBar_->setText("");
        endEditing();
        reload();
    };
    stack->addWidget(searchBar_);

    auto* filterRow = new QHBoxLayout();
    filterRow->setSpacing(10);
    // onChange goes by position, not by text: 0 is the whole month and 1 is one day.
    // clearDayFilter and the day sheet's cancel handler rely on the same order.
    daySeg_ = new SegmentedControl({kWholeMonth, kOneDay}, this);
    daySeg_->setObjectName("revenue.daySeg");
    daySeg_->setSelectedIndex(0);
    BVStyleListSegment(daySeg_);
    daySeg_->onChange = [this] {
        if (daySeg_->selectedIndex() == 0) {
            filterDay_.reset();
            reload();
        } else {
            // Nothing is filtered yet at this point. filterDay_ is set only when the sheet returns
            // a day, so the list stays as it was while the sheet is open.
            presentDayFilterSheet();
        }
    };
    sortSeg_ = new SegmentedControl({"Mới nhất", "Cũ nhất"}, this);
    sortSeg_->setObjectName("revenue.sortSeg");
    sortSeg_->setSelectedIndex(0);
    BVStyleListSegment(sortSeg_);
    sortSeg_->onChange = [this] {
        // Position 1, "Cũ nhất", means ascending. The initial position 0 agrees with
        // sortAscending_ starting as false.
        sortAscending_ = sortSeg_->selectedIndex() == 1;
        reload();
    };
    filterRow->addWidget(daySeg_, 1);
    filterRow->addWidget(sortSeg_, 1);
    stack->addLayout(filterRow);

    root->addSpacing(6);
    // The table's place stays taken while the table is hidden, so the controls keep to the top.
    auto* tableArea = new QWidget(this);
    auto* tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableView_ = new TableView(TableView::Style::InsetGrouped, tableArea);
    tableView_->setObjectName("revenue.table");
    tableView_->setBackground(BVBG());
    tableView_->setDismissesKeyboardOnDrag(true);
    tableView_->setSource(this);
    tableLayout->addWidget(tableView_);
    root->addWidget(tableArea, 1);

    emptyLabel_ = BVLabel("", false, BVSubInk(), 15.5);
    // The label is a child of the screen but in no layout, so placeEmptyLabel has to give it its
    // place.
    emptyLabel_->setParent(this);
    emptyLabel_->setObjectName("revenue.empty");
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->hide();

    // Observers come after all the widgets, because reload uses the search bar, the labels and the
    // table without checking them for null.
    auto& center = NotificationCenter::shared();
    center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { reload(); });
    center.addObserver(this, BVStoreDidReloadNotification, [this](const std::string&) { reload(); });
    BVObserveWriteAccess(this, [this] { applyReadOnlyUI(); });
    // The list is first filled when the screen appears.
    applyReadOnlyUI();
}

void BVRevenueVC::viewWillAppear()
{
    // The cloud engine applies its sign-in state after the screen is built at launch.
    applyReadOnlyUI();
    reload();
}

void BVRevenueVC::applyReadOnlyUI()
{
    // The "+" is the only right button: it is made again only when the state has changed.
    const bool mayWrite = BVDeviceMayWrite();
    // The test leaves when the bar already matches. With no button and no right, true != false
    // returns; with a button and the right, false != true returns. Only the two mismatches go on:
    // a button without the right is cleared, and the right without a button adds one.
    if (rightBarButtons().empty() != mayWrite) return;
    if (!mayWrite) {
        clearRightBarButtons();
        return;
    }
    BarButtonItem add = BarButtonItem::add([this] { onAdd(); });
    add.objectName = "revenue.add";
    setRightBarButton(add);
}

void BVRevenueVC::reload()
{
    // A notification or a caller may come before the view is built, when the widgets below are
    // still null.
    if (!isViewLoaded()) return;
    // The request is built from the current state each time, so a caller only has to change a
    // field and call reload. The month and the day filter are both sent, which is why the code
    // that changes one keeps the other in step.
    BVRevenueRequest request;
    request.monthStart = monthStart_;
    request.filterDay = filterDay_;
    request.query = ss(searchBar_->text());
    request.sortAscending = sortAscending_;
    BVRevenueMonth month = loadRevenueMonth(request);

    monthTitleLabel_->setText(qs(month.monthTitle));
    monthTotalsLabel_->setText(qs(month.totalsText));
    // sections_ has to be replaced before reloadData below, since the table's counts, headers and
    // cells are taken from it.
    sections_ = std::move(month.sections);
    emptyLabel_->setText(qs(month.emptyText));
    emptyLabel_->setVisible(sections_.empty());
    tableView_->setVisible(!sections_.empty());
    // The label's height depends on its text, so it is placed again after the new text is set.
    placeEmptyLabel();
    tableView_->reloadData();
}

// Sets the filter and the segment together so that they agree. The paging methods and the month
// sheet call reload themselves once the month is set as well.
void BVRevenueVC::clearDayFilter()
{
    filterDay_.reset();
    daySeg_->setSelectedIndex(0);
}

void BVRevenueVC::prevMonth()
{
    // A filter day belongs to the month being left; kept, it would ask for a day outside the new
    // month.
    clearDayFilter();
    // monthStart_ is day 1, which exists in every month, so stepping never meets a missing date: 1
    // March goes to 1 February, and 1 January to 1 December of the year before.
    monthStart_ = addMonths(monthStart_, -1);
    reload();
}

void BVRevenueVC::nextMonth()
{
    clearDayFilter();
    monthStart_ = addMonths(monthStart_, 1);
    reload();
}

// Lets the user jump to a month by picking any day in it: 17 May becomes 1 May through
// startOfMonth. The day itself is not kept, and a day filter that was on is dropped.
void BVRevenueVC::monthTitleTapped()
{
    auto* sheet = new BVDateSheetVC();
    sheet->setPickerMode(DatePicker::Mode::Date);
    sheet->setSheetTitle("Chọn tháng");
    // The sheet may outlive this screen. QPointer turns null when the screen is deleted, and the
    // callback then does nothing.
    sheet->onDone = [self = QPointer<BVRevenueVC>(this)](double date) {
        if (!self) return;
        self->monthStart_ = startOfMonth(date);
        self->clearDayFilter();
        self->reload();
    };
    Presenter::shared().presentOverScreen(this, sheet);
    // The picker is asked for after presenting and used only if there is one; it opens on the
    // month in view.
    if (sheet->picker()) sheet->picker()->setDate(monthStart_);
}

// Picks the day for the filter. The month follows the day: with March in view, picking 5 April
// moves the screen to April and filters on the 5th.
void BVRevenueVC::presentDayFilterSheet()
{
    auto* sheet = new BVDateSheetVC();
    sheet->setPickerMode(DatePicker::Mode::Date);
    sheet->setSheetTitle("Chọn ngày");
    QPointer<BVRevenueVC> self(this);
    sheet->onDone = [self](double date) {
        if (!self) return;
        self->filterDay_ = date;
        // Without this the request would pair the new day with the month seen before.
        self->monthStart_ = startOfMonth(date);
        self->reload();
    };
    sheet->cancelHandler = [self] {
        if (!self) return;
        // Tapping the segment has already moved it to "Một ngày…". On cancel it goes back to what
        // filterDay_ says: position 1 if an earlier day is still in force, otherwise 0.
        self->daySeg_->setSelectedIndex(self->filterDay_ ? 1 : 0);
    };
    Presenter::shared().presentOverScreen(this, sheet);
    // Opens on the day already filtered, or on day 1 of the month when there is none.
    if (sheet->picker()) sheet->picker()->setDate(filterDay_.value_or(monthStart_));
}

void BVRevenueVC::onAdd()
{
    // The button may still be on the bar when the right has just been lost, so the right is asked
    // again here.
    if (!BVDeviceMayWrite()) return;
    BVOpenRevenueForm(this, {});
}

int BVRevenueVC::numberOfSections()
{
    return static_cast<int>(sections_.size());
}

int BVRevenueVC::numberOfRows(int section)
{
    // An unknown section counts as empty rather than reading outside sections_.
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[section].items.size());
}

// Returns a reference into sections_, valid only until the next reload replaces the list. Code
// that needs the entry later takes a copy. A section out of range throws instead of reading past
// the end.
const Json& BVRevenueVC::entryAt(const IndexPath& index) const
{
    return sections_.at(index.section).items.at(index.row);
}

// Builds the day's title and its profit, summed from the listed entries. A search that hides
// receipts therefore changes the sum too. Entries of 300000 and -500000 give -200000 in red; a sum
// of exactly 0 is green.
QWidget* BVRevenueVC::headerForSection(int section)
{
    const DaySection& day = sections_.at(section);
    double profit = 0;
    for (const Json& entry : day.items)
        profit += numberForKey(entry, "profit"); // an invoice without receipt adds nothing
    auto* header = new QWidget();
    header->setObjectName("revenue.dayHeader");
    header->setAttribute(Qt::WA_TranslucentBackground);
    auto* col = new QVBoxLayout(header);
    col->setContentsMargins(6, 8, 6, 4);
    col->setSpacing(2);
    QLabel* title = BVLabel(BVHistoryDayTitle(day.day), true, BVNavyText(), 14);
    title->setObjectName("revenue.dayTitle");
    QLabel* sum =
        BVMoneyLabel("Lãi ngày: " + qs(BVMoneyStr(profit)), true, profit >= 0 ? BVGreen() : BVRed(), 14);
    sum->setObjectName("revenue.dayProfit");
    sum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    col->addWidget(title);
    col->addWidget(sum);
    return header;
}

TableCell* BVRevenueVC::cellForRow(const IndexPath& index)
{
    // Each call makes a new cell, so nothing from another row has to be cleared.
    auto* cell = new BVRevenueRowCell();
    cell->showEntry(entryAt(index));
    return cell;
}

// An unlinked invoice opens a new receipt form with that invoice preset, or just the invoice's
// detail for a read-only user, who cannot create a receipt. A receipt opens in the form in both
// cases, locked through readOnly when writing is not allowed.
void BVRevenueVC::didSelectRow(const IndexPath& index)
{
    // A copy, so that the entry stays valid even if a reload replaces sections_ while the form is
    // being opened.
    const Json entry = entryAt(index);
    const bool readOnly = !BVDeviceMayWrite();
    if (const Json* invoice = invoiceOfEntry(entry)) {
        if (readOnly) {
            BVOpenInvoiceDetail(this, *invoice);
            return;
        }
        BVRevenueFormRequest request;
        request.presetInvoiceId = stringForKey(*invoice, "id").value_or("");
        BVOpenRevenueForm(this, request);
        return;
    }
    BVRevenueFormRequest request;
    request.record = entry;
    request.readOnly = readOnly;
    BVOpenRevenueForm(this, request);
}

std::vector<RowAction> BVRevenueVC::trailingActions(const IndexPath& index)
{
    if (!BVDeviceMayWrite()) return {};
    const Json entry = entryAt(index);
    // The action deletes receipts, and an unlinked invoice has none to delete.
    if (isUnlinkedInvoiceEntry(entry)) return {};
    QPointer<BVRevenueVC> self(this);
    // The action only asks. done travels through the alert: "Huỷ" reports false, and "Xoá" hands
    // it to deleteReceipt, which reports the real result. The entry is captured by value because
    // the list may be reloaded while the alert is open.
    return {RowAction{"Xoá", true, [self, entry](std::function<void(bool)> done) {
                          if (!self) return;
                          Presenter::shared().present(
                              self, Alert("Xoá phiếu thu này?",
                                          "Phiếu thu và ảnh đính kèm (trên máy này) sẽ bị xoá.")
                                        .addAction("Huỷ", ActionRole::Cancel,
                                                   [done] {
                                                       if (done) done(false);
                                                   })
                                        .addAction("Xoá", ActionRole::Destructive, [self, entry, done] {
                                            if (self) self->deleteReceipt(entry, done);
                                        }));
                      }}};
}

// Deletes the receipt first and its photo second. Each way out calls done if there is one: false
// when writing is refused or fails, true after a deletion.
void BVRevenueVC::deleteReceipt(const Json& receipt, const std::function<void(bool)>& done)
{
    // An action offered before the role was taken away writes nothing.
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) {
        if (done) done(false);
        return;
    }
    bool written = false;
    const std::optional<std::string> photo =
        BVStore::deleteRevenueWithId(stringForKey(receipt, "id").value_or(""), &written);
    // Leaving here keeps the photo file, since the receipt that names it is still stored.
    if (!written) {
        Presenter::shared().present(this, Alert("Chưa lưu được thay đổi", "Không ghi được dữ liệu vào máy: " +
                                                                              qs(BVStore::lastWriteError()))
                                              .addAction("OK"));
        if (done) done(false);
        return;
    }
    // Only a plain file name names a photo in the receipts' folder; anything else removes nothing.
    if (photo) {
        if (const auto path = BVStore::revenueImagePathForFileName(*photo)) removeFile(*path);
    }
    reload();
    if (done) done(true);
}

// Centres the label 40 below the middle of the screen with margins of 32. At 400 by 800 with a
// text height of 40, w is 336 and the top is 400 + 40 - 20 = 420, so its centre lies at 440. The
// width never drops below 1, even on a screen narrower than the margins.
void BVRevenueVC::placeEmptyLabel()
{
    // A resize can arrive before viewDidLoad has made the label.
    if (!emptyLabel_) return;
    const int w = qMax(1, width() - 64);
    const int h = emptyLabel_->heightForWidth(w);
    emptyLabel_->setGeometry(32, height() / 2 + 40 - h / 2, w, h);
    emptyLabel_->raise();
}

void BVRevenueVC::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placeEmptyLabel();
}
