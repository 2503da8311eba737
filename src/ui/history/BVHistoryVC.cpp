/*
 * Turns the screen's controls into one BVHistoryRequest and shows the month that loadHistoryMonth
 * answers with. viewDidLoad builds the widgets once; after that the search bar, the segments, the
 * month steps, the picker, the store's notifications and each appearance end in reload. That waits
 * for the data file, fills the labels, the costs button and list_, then tells the table to read
 * again. monthStart_ and sortAscending_ carry over from one reload to the next, while the filter
 * and the query are read from their controls.
 */
#include "BVHistoryVC.h"

#include "BVChuaTinhVC.h"
#include "BVMonthYearSheetVC.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Dates.h"
#include "DoneBar.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "QtText.h"
#include "SearchBar.h"
#include "SegmentedControl.h"
#include "TableView.h"
#include "Text.h"
#include "TextField.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

// The costs-outside button: a title on as many lines as it needs, centred, on a bordered sheet.
class BVWrappingButton : public QAbstractButton {
  public:
    explicit BVWrappingButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFont(Fonts::bold(14.5));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumHeight(44);
    }
    // The title colour is the ButtonText role, so it follows the interface style.
    void setTitleColor(const DynamicColor& color)
    {
        Appearance::bind(this, QPalette::ButtonText, color);
        update();
    }

    // Makes the layout ask for a height once it knows the width, so a longer title gets more
    // lines.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures the wrapped title in the width left between the side pads; 10000 is just ample
        // room downwards. At width 366 the text gets 342: a title 36 high gives 56, one 18 high
        // would give 38 and is raised to 44.
        const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(1, width - 2 * kPad), 10000),
                                                      Qt::AlignCenter | Qt::TextWordWrap, this->text());
        return qMax(44, text.height() + 2 * 10);
    }
    // With no width yet, the height is measured as if the button were 366 wide.
    QSize sizeHint() const override { return QSize(200, heightForWidth(width() > 0 ? width() : 366)); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset is half the 0.5 pen, so the border, centred on the path, stays inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        p.fillPath(path, BVSheet().resolved());
        p.strokePath(path, QPen(BVHairlineBorder().resolved(), 0.5));
        QColor title = palette().color(QPalette::ButtonText);
        if (isDown()) title.setAlphaF(0.5);
        p.setPen(title);
        p.setFont(font());
        // The side pads must match those in heightForWidth, or the text would wrap differently
        // from what was measured.
        p.drawText(rect().adjusted(kPad, 0, -kPad, 0), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

  private:
    static constexpr int kPad = 12;
};

BVHistoryVC::BVHistoryVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Lịch sử hoá đơn");
}

BVHistoryVC::~BVHistoryVC()
{
    // The observers added in viewDidLoad capture this, so they must be gone before the object is.
    NotificationCenter::shared().removeObserver(this);
}

namespace {
constexpr int kSpacerIndex = 2; // in the root layout: the controls, the list, then the spacer
} // namespace

void BVHistoryVC::viewDidLoad()
{
    setObjectName("history");
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    monthStart_ = startOfMonth(nowSeconds());
    // Made before the table, which is given a plain pointer to it; list_ keeps the ownership.
    list_ = std::make_unique<BVHistoryList>(this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 6, 0, 0);
    root->setSpacing(4);
    auto* stack = new QVBoxLayout();
    stack->setContentsMargins(12, 0, 12, 0);
    stack->setSpacing(8);
    root->addLayout(stack);

    searchBar_ = BVListSearchBar(this, "history.search", "Tìm theo tên nhà, số phiếu, ngày (vd: 21/10)",
                                 [this] { reload(); });
    stack->addWidget(searchBar_);

    filterSeg_ = new SegmentedControl({"Tất cả", "Còn nợ", "Đã trả"}, this);
    filterSeg_->setObjectName("history.filter");
    filterSeg_->setSelectedIndex(0);
    filterSeg_->setFixedHeight(36);
    filterSeg_->setLook(BVSegmentLook(14));
    filterSeg_->onChange = [this] { reload(); };
    stack->addWidget(filterSeg_);

    BVMonthRow monthRow = BVMonthPagerRow(
        this, "history", 16, [this] { prevMonth(); }, [this] { nextMonth(); },
        [this] { presentMonthYearPicker(); });
    monthTitleLabel_ = monthRow.title;
    stack->addLayout(monthRow.layout);

    monthTotalLabel_ = BVMoneyLabel("", true, BVInk(), 14.5);
    monthTotalLabel_->setObjectName("history.monthTotal");
    monthTotalLabel_->setAlignment(Qt::AlignCenter);
    stack->addWidget(monthTotalLabel_);

    sortSeg_ = new SegmentedControl({"Mới nhất", "Cũ nhất"}, this);
    sortSeg_->setObjectName("history.sort");
    sortSeg_->setSelectedIndex(0);
    BVStyleListSegment(sortSeg_);
    sortSeg_->onChange = [this] {
        // The second segment, "Cũ nhất", means ascending. The choice is kept in a field because
        // sortAscending() reports it and reload passes it on.
        sortAscending_ = sortSeg_->selectedIndex() == 1;
        reload();
    };
    stack->addWidget(sortSeg_);

    debtSummaryLabel_ = BVMoneyLabel("", true, BVRed(), 14.5);
    debtSummaryLabel_->setObjectName("history.debtSummary");
    debtSummaryLabel_->hide();
    stack->addWidget(debtSummaryLabel_);

    chuaTinhButton_ = new BVWrappingButton(this);
    chuaTinhButton_->setObjectName("history.chuaTinh");
    connect(chuaTinhButton_, &QAbstractButton::clicked, this, [this] { onChuaTinh(); });
    stack->addWidget(chuaTinhButton_);

    tableView_ = new TableView(TableView::Style::InsetGrouped, this);
    tableView_->setObjectName("history.table");
    tableView_->setBackground(BVBG());
    tableView_->setDismissesKeyboardOnDrag(true);
    tableView_->setSource(list_.get());
    root->addWidget(tableView_, 1);
    // Takes the list's place while the list is hidden, so the controls keep their natural heights.
    root->addStretch(0);
    rootLayout_ = root;

    // Kept out of the layouts: placeEmptyLabel centres it over the whole screen by hand.
    emptyLabel_ = BVLabel("", false, BVSubInk(), 15.5);
    emptyLabel_->setParent(this);
    emptyLabel_->setObjectName("history.empty");
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->hide();

    auto& center = NotificationCenter::shared();
    // Both store events lead to the same full reload, so an edit made on another screen shows here
    // without a call from that screen.
    center.addObserver(this, BVStoreDidReloadNotification, [this](const std::string&) { reload(); });
    center.addObserver(this, BVStoreDidChangeNotification, [this](const std::string&) { reload(); });
}

void BVHistoryVC::viewWillAppear()
{
    reload();
}

void BVHistoryVC::reload()
{
    // The controls read below are null until viewDidLoad has run, and reload is public, so an
    // early call must stop here.
    if (!isViewLoaded()) return;
    // A data file another program changed is parsed on a worker, the window answering
    // meanwhile; the month shows once that parse is done.
    if (!dataReady_.readyOr(this, [this] { reload(); })) return;
    BVHistoryRequest request;
    request.monthStart = monthStart_;
    // The segment order must match the values of BVPaymentFilter, since the index is cast straight
    // to it; an index outside 0 to 2 is clamped first.
    request.filter = static_cast<BVPaymentFilter>(qBound(0, filterSeg_->selectedIndex(), 2));
    request.query = trimUnicode(ss(searchBar_->text()));
    request.sortAscending = sortAscending_;
    BVHistoryMonth month = loadHistoryMonth(request);

    monthTitleLabel_->setText(QString("Tháng %1 ▾").arg(qs(formatDate(monthStart_, "MM/yyyy"))));
    monthTotalLabel_->setText(
        QString("Tổng tháng: %1 • %2 hoá đơn").arg(qs(BVMoneyStr(month.monthTotal))).arg(month.monthCount));

    // The summary's text is rebuilt just when it is shown; the house part is added only if some
    // house is still owed.
    debtSummaryLabel_->setVisible(month.debtSummaryShown);
    if (month.debtSummaryShown) {
        QString text = QString("Tổng còn nợ: %1 • %2 hoá đơn nợ")
                           .arg(qs(BVMoneyStr(month.debtTotal())))
                           .arg(month.owedCount);
        if (month.houseCount > 0) text += QString(" • %1 nhà còn nợ").arg(month.houseCount);
        debtSummaryLabel_->setText(text);
    }

    // Moved into the field first, because the title below counts the lines from there and
    // onChuaTinh later hands over the same ones.
    chuaTinhLines_ = std::move(month.chuaTinhLines);
    chuaTinhButton_->setText(QString("Chưa tính (ngoài hoá đơn): %1 mục • %2  ›")
                                 .arg(chuaTinhLines_.size())
                                 .arg(qs(BVMoneyStr(month.chuaTinhSum))));
    chuaTinhButton_->setTitleColor(chuaTinhLines_.empty() ? BVSubInk() : BVRed());
    // A new title can need another number of lines, so the layout has to ask for the height again.
    chuaTinhButton_->updateGeometry();

    // Asked before the sections and house lines are moved out of month, which leaves nothing
    // dependable there to ask about.
    const bool hasContent = month.hasListContent();
    list_->setContent(std::move(month.sections), std::move(month.houseLines));
    // Two reasons for an empty list: invoices exist but none match, or there are none at all.
    emptyLabel_->setText(month.hasAnyInvoices
                             ? "Không thấy hoá đơn nào khớp bộ lọc / từ khoá."
                             : "Chưa có hoá đơn nào.\nSang tab Kavoli để tạo hoá đơn đầu tiên.");
    emptyLabel_->setVisible(!hasContent);
    tableView_->setVisible(hasContent);
    // Without content the spacer takes the free height the hidden table gave up; with content it
    // must shrink to 0 so that the table gets it all.
    rootLayout_->setStretch(kSpacerIndex, hasContent ? 0 : 1);
    placeEmptyLabel();
    tableView_->reloadData();
}

void BVHistoryVC::prevMonth()
{
    // monthStart_ stays on day 1, a day that exists in every month, so stepping by one cannot land
    // on a missing date.
    monthStart_ = addMonths(monthStart_, -1);
    reload();
}

void BVHistoryVC::nextMonth()
{
    monthStart_ = addMonths(monthStart_, 1);
    reload();
}

void BVHistoryVC::presentMonthYearPicker()
{
    const BVMonthYearRange range = monthYearRange(*BVStore::invoicesView(), monthStart_, nowSeconds());
    auto* sheet = new BVMonthYearSheetVC();
    sheet->setInitialMonth(range.shownMonth);
    sheet->setInitialYear(range.shownYear);
    sheet->setStartYear(range.startYear);
    sheet->setEndYear(range.endYear);
    // The sheet's callback may outlive this screen; the guarded pointer turns null then and the
    // choice is dropped.
    QPointer<BVHistoryVC> weak(this);
    sheet->setOnDone([weak](int month, int year) {
        if (!weak) return;
        // Builds day 1 of the chosen month, as monthStart_ requires. The setter alone redraws
        // nothing, hence the reload after it.
        weak->setMonthStart(makeLocalDate(year, month, 1));
        weak->reload();
    });
    Presenter::shared().presentOverScreen(this, sheet);
}

void BVHistoryVC::onChuaTinh()
{
    NavigationController* nav = navigationController();
    if (!nav) return;
    auto* list = new BVChuaTinhVC(TableView::Style::InsetGrouped);
    // The lines come from the last reload, so the pushed list agrees with the count and sum on the
    // button.
    list->setLines(chuaTinhLines_);
    nav->push(list, true);
}

void BVHistoryVC::placeEmptyLabel()
{
    // A resize can arrive before viewDidLoad has made the label.
    if (!emptyLabel_) return;
    const int w = qMax(1, width() - 64);
    // The height depends on the wrapped text, so this runs after each new text as well as on
    // resize. On a 390 by 700 screen the label is 326 wide; 40 high, it sits at y 330.
    const int h = emptyLabel_->heightForWidth(w);
    emptyLabel_->setGeometry(32, (height() - h) / 2, w, h);
    emptyLabel_->raise();
}

void BVHistoryVC::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    placeEmptyLabel();
}
