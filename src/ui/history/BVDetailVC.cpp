#include "BVDetailVC.h"

#include "BVDetailButtons.h"
#include "BVFormVC.h"
#include "BVInvoiceCard.h"
#include "BVStore.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Presenter.h"
#include "ScrollBars.h"
#include "StyledButton.h"
#include "TabBarController.h"

#include <QGraphicsDropShadowEffect>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kStackSpacing = 16;
constexpr int kStackMargin = 14;
constexpr int kCardCornerRadius = 8;

// Holds the invoice card: a soft shadow around it and the card's corners rounded off.
class BillHolder : public QWidget {
  public:
    BillHolder()
    {
        setObjectName("detail.billHolder");
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, qRound(0.08 * 255)));
        shadow->setBlurRadius(20); // Qt's blur radius is about twice the phone's shadow radius
        shadow->setOffset(0, 3);
        setGraphicsEffect(shadow);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void setCard(QWidget* card)
    {
        layout()->addWidget(card);
        // The layout sizes the card after the holder's own resize: round it whenever the card itself
        // changes size, or a stale mask cuts off what a new card grew by.
        card->installEventFilter(this);
        roundCorners(card);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched->isWidgetType() && watched->parent() == this)
            roundCorners(static_cast<QWidget*>(watched));
        return QWidget::eventFilter(watched, event);
    }

  private:
    static void roundCorners(QWidget* card)
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(card->rect()), kCardCornerRadius, kCardCornerRadius);
        card->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

BVDetailVC::BVDetailVC(const Json& invoice, QWidget* parent) : ViewController(parent), invoice_(invoice)
{
    setTitle("Chi tiết hoá đơn");
}

BVDetailVC::~BVDetailVC()
{
    NotificationCenter::shared().removeObserver(this);
}

void BVDetailVC::viewDidLoad()
{
    setAutoFillBackground(true);
    Appearance::bind(this, QPalette::Window, BVBG());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("detail.scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBars::makeThin(scroll);
    Appearance::bind(scroll->viewport(), QPalette::Window, BVBG());
    outer->addWidget(scroll);

    auto* content = new QWidget();
    content->setObjectName("detail.content");
    Appearance::bind(content, QPalette::Window, BVBG());
    stack_ = new QVBoxLayout(content);
    stack_->setContentsMargins(kStackMargin, kStackMargin, kStackMargin, kStackMargin);
    stack_->setSpacing(kStackSpacing);
    scroll->setWidget(content);

    billHolder_ = new BillHolder();
    stack_->addWidget(billHolder_);
    installBillCard();

    stack_->addWidget(buildPaymentCard());

    StyledButton* share = detailButton("Chia sẻ PDF", BVGold(), BVNavy());
    share->setFont(Fonts::bold(17));
    share->setFixedHeight(54);
    share->setObjectName("detail.sharePdf");
    connect(share, &QAbstractButton::clicked, this, [this] { onSharePDF(); });
    stack_->addWidget(share);

    editButton_ = detailButton("Sửa hoá đơn", BVNavy(), DynamicColor(Qt::white));
    editButton_->setObjectName("detail.edit");
    connect(editButton_, &QAbstractButton::clicked, this, [this] { onEdit(); });
    stack_->addWidget(editButton_);

    StyledButton* exportButton = detailBorderedButton("Xuất file khác (Ảnh / Excel)", BVNavyText());
    exportButton->setObjectName("detail.export");
    connect(exportButton, &QAbstractButton::clicked, this, [this] { onExport(); });
    stack_->addWidget(exportButton);

    deleteButton_ = detailBorderedButton("Xoá hoá đơn", BVRed());
    deleteButton_->setObjectName("detail.delete");
    connect(deleteButton_, &QAbstractButton::clicked, this, [this] { onDelete(); });
    stack_->addWidget(deleteButton_);
    stack_->addStretch(1);

    applyReadOnlyUI();
    BVObserveWriteAccess(this, [this] { roleMayHaveChanged(); });
}

void BVDetailVC::applyReadOnlyUI()
{
    const bool readOnly = !BVDeviceMayWrite();
    if (editButton_) editButton_->setHidden(readOnly);
    if (deleteButton_) deleteButton_->setHidden(readOnly);
}

void BVDetailVC::roleMayHaveChanged()
{
    applyReadOnlyUI();
    refreshPaymentCard();
}

void BVDetailVC::installBillCard()
{
    if (billCard_) {
        billCard_->hide();
        billCard_->deleteLater();
    }
    billCard_ = BVInvoiceCard::cardForInvoice(invoice_, 100);
    billCard_->setObjectName("detail.billCard");
    // The card follows the holder's width instead of the one it was made with.
    billCard_->setMinimumWidth(0);
    billCard_->setMaximumWidth(QWIDGETSIZE_MAX);
    static_cast<BillHolder*>(billHolder_)->setCard(billCard_);
}

void BVDetailVC::onEdit()
{
    if (!BVMayWriteOrTell(this, "Chế độ xem")) return;
    // The form is the root of the first tab unless a placeholder stands in for it.
    if (TabBarController* tabs = tabBarController(); tabs && !tabs->viewControllers().empty()) {
        if (auto* formNav = qobject_cast<NavigationController*>(tabs->viewControllers().front())) {
            if (auto* form = qobject_cast<BVFormVC*>(formNav->rootViewController()))
                form->loadInvoiceForEditing(invoice_);
            formNav->popToRoot(false);
        }
        tabs->setSelectedIndex(0);
    }
    if (NavigationController* nav = navigationController()) nav->popToRoot(false);
}

void BVDetailVC::onDelete()
{
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(this, Alert("Xoá hoá đơn?", "Hoá đơn này sẽ bị xoá vĩnh viễn khỏi lịch sử.")
                                          .addAction("Huỷ", ActionRole::Cancel)
                                          .addAction("Xoá", ActionRole::Destructive, [self] {
                                              if (self) self->deleteConfirmed();
                                          }));
}

void BVDetailVC::deleteConfirmed()
{
    // The role may have been taken away while the question was open.
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    if (!BVStore::deleteInvoiceWithId(stringForKey(invoice_, "id").value_or(""))) {
        // Nothing was removed: stay on the invoice that is still stored.
        showWriteFailed();
        return;
    }
    if (NavigationController* nav = navigationController()) nav->pop(true);
}
