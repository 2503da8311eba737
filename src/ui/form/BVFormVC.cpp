#include "BVFormVC.h"

#include "BVDateSheetVC.h"
#include "BVDrive.h"
#include "BVFormBuilders.h"
#include "BVFormTotalBar.h"
#include "BVRowView.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "Dates.h"
#include "Fonts.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "QtText.h"
#include "ScrollBars.h"
#include "VerticalScrollArea.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The navy masthead with its two top corners rounded.
class Masthead : public QWidget {
public:
    Masthead() { setObjectName("form.masthead"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = rect();
        const double radius = 6;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + radius);
        path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
        path.lineTo(r.right() + 1 - radius, r.top());
        path.quadTo(QPointF(r.right() + 1, r.top()), QPointF(r.right() + 1, r.top() + radius));
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, BVNavy().resolved());
    }
};

// The "BV" badge that stands in for the app icon, which the desktop build does not ship.
class LogoBadge : public QLabel {
public:
    LogoBadge() : QLabel("BV")
    {
        setObjectName("form.logo");
        setFixedSize(46, 46);
        setAlignment(Qt::AlignCenter);
        setFont(Fonts::bold(17));
        Appearance::bind(this, QPalette::WindowText, BVGold());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = BVGold().resolved();
        fill.setAlphaF(0.16);
        p.setBrush(fill);
        p.setPen(QPen(BVGold().resolved(), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

BVFormVC::BVFormVC(QWidget* parent) : ViewController(parent)
{
    setTitle("Kavoli");
}

BVFormVC::~BVFormVC()
{
    NotificationCenter::shared().removeObserver(this);
}

void BVFormVC::viewDidLoad()
{
    setTitle("Kavoli");
    // The tab's symbol is set where the shell makes the tab's navigation stack.
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());
    selectedDate_ = nowSeconds();

    buildUI();
    BVInstallTapToDismiss(this, [this] { bvDismissKeyboard(); });

    applyPaymentToForm(BVStore::defaultPaymentDictionary());
    addRowForSection("muncua", nullptr);
    recompute();
    markDraftBaseline();

    BVDrive::shared().setFormDirtyChecker([form = QPointer<BVFormVC>(this)] {
        return form ? form->hasUnsavedEdits() : false;
    });
    NotificationCenter::shared().addObserver(this, BVDriveDidPullRemoteNotification,
                                             [this](const std::string&) { drivePulled(); });
}

void BVFormVC::viewWillAppear()
{
    recompute();
}

void BVFormVC::buildUI()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    scrollView_ = new VerticalScrollArea();
    scrollView_->setObjectName("form.scroll");
    // A thin bar, so the card keeps nearly the phone's width.
    ScrollBars::makeThin(scrollView_);
    auto* content = new QWidget();
    content->setObjectName("form.content");
    Appearance::bind(content, QPalette::Window, BVBG());
    content->setAutoFillBackground(true);
    contentStack_ = new QVBoxLayout(content);
    contentStack_->setContentsMargins(12, 12, 12, 16);
    contentStack_->setSpacing(16);
    scrollView_->setWidget(content);
    // Dragging the form closes the keyboard.
    connect(scrollView_->verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { endEditing(); });
    root->addWidget(scrollView_, 1);

    totalBar_ = new BVFormTotalBar();
    connect(totalBar_->saveButton(), &QPushButton::clicked, this, [this] { onSave(); });
    root->addWidget(totalBar_);

    QWidget* card = BVCardView();
    card->setObjectName("form.card");
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(0, 0, 0, 0);
    cardStack->setSpacing(0);
    cardStack->addWidget(mastheadBand());
    cardStack->addWidget(metaBlock());
    static const std::map<std::string, QString> chips = {
        {"muncua", "02"}, {"congboc", "03"},   {"congcau", "04"}, {"congdaymay", "05"},
        {"suachua", "06"}, {"anuong", "07"},   {"xangdau", "08"}, {"chipduong", "09"},
        {"khac", "10"},   {"can", "11"},       {"laimay", "12"},
    };
    for (const std::string& key : BVStore::sectionKeys()) {
        cardStack->addWidget(BVHairlineView());
        const auto chip = chips.find(key);
        cardStack->addWidget(sectionBlockForKey(key, chip != chips.end() ? chip->second : QString()));
    }
    cardStack->addWidget(BVHairlineView());
    cardStack->addWidget(summaryBlock());
    cardStack->addWidget(BVHairlineView());
    cardStack->addWidget(noteBlock());
    QLabel* footer = BVLabel("Kavoli — phiếu tính chi phí chuyến hàng", false, BVSubInk(), 12.5);
    footer->setObjectName("form.footer");
    footer->setAlignment(Qt::AlignCenter);
    footer->setContentsMargins(16, 2, 16, 16);
    cardStack->addWidget(footer);
    contentStack_->addWidget(card);

    QPushButton* clear = BVFilledButton("Nhập mới (xoá form)", DynamicColor(QColor(118, 118, 128, 31), QColor(118, 118, 128, 61)),
                                        BVNavyText(), Fonts::bold(15.5), 10, 12, 10);
    clear->setObjectName("form.new");
    clear->setFixedHeight(48);
    connect(clear, &QPushButton::clicked, this, [this] { onNew(); });
    contentStack_->addWidget(clear);
    contentStack_->addStretch(1);
}

QWidget* BVFormVC::mastheadBand()
{
    auto* band = new Masthead();
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new LogoBadge(), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    titles->addWidget(BVLabel("KAVOLI", true, DynamicColor(Qt::white), 19));
    titles->addWidget(BVLabel("Phiếu tính chi phí chuyến hàng", false, BVGold(), 12.5));
    row->addLayout(titles, 1);
    return band;
}

QWidget* BVFormVC::metaBlock()
{
    soPhieuLabel_ = BVMoneyLabel(QString(), true, BVSubInk(), 13);
    soPhieuLabel_->setObjectName("form.soPhieu");
    soPhieuLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QVBoxLayout* stack = nullptr;
    QWidget* block = BVSectionBlockWithHeader(BVNumberedHeader("01", "Thông tin chuyến", soPhieuLabel_, nullptr), &stack);
    block->setObjectName("form.meta");

    timePill_ = datePillButton();
    timePill_->setObjectName("form.timePill");
    datePill_ = datePillButton();
    datePill_->setObjectName("form.datePill");
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(BVFormCaption("NGÀY GIỜ"), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(timePill_, 0, Qt::AlignVCenter);
    row->addWidget(datePill_, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    refreshDatePills();
    return block;
}

QPushButton* BVFormVC::datePillButton()
{
    QPushButton* pill = BVFilledButton(QString(), BVInputBG(), BVNavyText(), Fonts::monospacedDigits(15.5, QFont::DemiBold),
                                       8, 8, 13, BVHairlineBorder());
    connect(pill, &QPushButton::clicked, this, [this] { editDateTime(); });
    return pill;
}

double BVFormVC::selectedDate() const
{
    return selectedDate_.value_or(nowSeconds());
}

void BVFormVC::refreshDatePills()
{
    const double date = selectedDate();
    timePill_->setText(qs(formatDate(date, "HH:mm")));
    datePill_->setText(qs(formatDate(date, "dd/MM/yy")));
    soPhieuLabel_->setText(QStringLiteral("Số phiếu %1").arg(qs(BVStore::invoiceNumberForDate(date))));
}

void BVFormVC::editDateTime()
{
    endEditing();
    auto* sheet = new BVDateSheetVC();
    sheet->onDone = [form = QPointer<BVFormVC>(this)](double date) {
        if (!form) return;
        form->selectedDate_ = date;
        form->refreshDatePills();
    };
    Presenter::shared().presentOverScreen(this, sheet);
    if (sheet->picker()) sheet->picker()->setDate(selectedDate());
}

void BVFormVC::drivePulled()
{
    showToast("Đã đồng bộ dữ liệu mới nhất từ Google Drive");
}

void BVFormVC::showToast(const QString& text)
{
    Presenter::shared().showToast(this, text);
}

void BVFormVC::bvDismissKeyboard()
{
    endEditing();
}
