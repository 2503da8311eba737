// The detail screen's payment card and its payment changes, for the invoice as a whole and for each
// loading house still owed.
#include "BVDetailButtons.h"
#include "BVDetailVC.h"
#include "BVRoundedFill.h"

#include "BVPaymentLabel.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVViews.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Fonts.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "StyledButton.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPaid = 0;
constexpr int kOwed = 1;
constexpr int kByTransfer = 0;
constexpr int kInCash = 1;

const char kChooseMethod[] = "Chọn phương thức thanh toán (mặc định: Chuyển khoản)";

// The coloured pill that states the payment.
class StatusPill : public BVRoundedFill {
  public:
    StatusPill(const QString& text, const DynamicColor& color) : BVRoundedFill(color, 10)
    {
        setObjectName("detail.statusPill");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        QLabel* label = BVLabel(text, true, DynamicColor(Qt::white), 16.5);
        label->setObjectName("detail.statusText");
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
};

} // namespace

QWidget* BVDetailVC::buildPaymentCard()
{
    QWidget* card = BVCardView();
    card->setObjectName("detail.paymentCard");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(11);

    column->addWidget(BVLabel("THANH TOÁN", true, BVNavyText(), 13));

    const bool owed = BVStore::isDebtInvoice(invoice_);
    const bool readOnly = !BVDeviceMayWrite();
    column->addWidget(new StatusPill(
        owed ? QString("CÒN NỢ") : "ĐÃ TRẢ — " + BVPaidMethodLabel(BVStore::paymentMethodOfInvoice(invoice_)),
        owed ? BVRed() : BVGreen()));

    if (!readOnly) {
        if (owed) {
            StyledButton* markPaid = detailButton("Đánh dấu đã trả", BVGold(), BVNavy());
            markPaid->setFont(Fonts::bold(16.5));
            markPaid->setObjectName("detail.markPaid");
            connect(markPaid, &QAbstractButton::clicked, this, [this] { onMarkPaid(); });
            column->addWidget(markPaid);
        } else {
            StyledButton* markDebt = detailBorderedButton("Chuyển lại thành còn nợ", BVRed());
            markDebt->setInsets(QMargins(10, 10, 10, 10));
            markDebt->setFont(Fonts::bold(14.5));
            markDebt->setFixedHeight(44);
            markDebt->setObjectName("detail.markDebt");
            connect(markDebt, &QAbstractButton::clicked, this, [this] { onMarkDebt(); });
            column->addWidget(markDebt);
        }
    }

    const Json houses = BVStore::unpaidHousesOfInvoice(invoice_);
    if (!houses.empty()) {
        column->addWidget(BVHairlineView());
        column->addWidget(BVLabel("NHÀ CHƯA TRẢ", true, BVNavyText(), 13));
        for (const Json& house : houses) {
            const std::string houseName = house.value("name", "");
            const QString name = qs(houseName);
            const QString amount = qs(BVMoneyStr(BVStore::num(house, "amount")));
            if (readOnly) {
                QLabel* line = BVLabel(QString("%1 — %2 — Chưa trả").arg(name, amount), true, BVRed(), 14.5);
                line->setObjectName("detail.unpaidHouse");
                column->addWidget(line);
                continue;
            }
            StyledButton* button =
                detailBorderedButton(QString("%1 — %2 — Đánh dấu đã trả").arg(name, amount), BVRed());
            button->setInsets(QMargins(10, 10, 10, 10));
            button->setFont(Fonts::bold(14.5));
            button->setMaximumLines(2);
            button->setFixedHeight(48);
            button->setObjectName("detail.housePaid");
            const int rowIndex = house.value("rowIndex", -1);
            connect(button, &QAbstractButton::clicked, this,
                    [this, rowIndex, houseName] { onHousePaid(rowIndex, houseName); });
            column->addWidget(button);
        }
    }

    paymentCard_ = card;
    return card;
}

void BVDetailVC::refreshPaymentCard()
{
    if (!stack_ || !paymentCard_) return;
    const int index = stack_->indexOf(paymentCard_);
    if (index < 0) return;
    QWidget* old = paymentCard_;
    stack_->removeWidget(old);
    old->hide();
    old->deleteLater();
    stack_->insertWidget(index, buildPaymentCard());
}

void BVDetailVC::onMarkPaid()
{
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(this, Alert::actionSheet("Đánh dấu đã trả", kChooseMethod)
                                          .addAction("Chuyển khoản (CK)", ActionRole::Default,
                                                     [self] {
                                                         if (self)
                                                             self->applyPaymentStatus(kPaid, kByTransfer);
                                                     })
                                          .addAction("Tiền mặt", ActionRole::Default,
                                                     [self] {
                                                         if (self) self->applyPaymentStatus(kPaid, kInCash);
                                                     })
                                          .addAction("Huỷ", ActionRole::Cancel));
}

void BVDetailVC::onMarkDebt()
{
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(this,
                                Alert("Chuyển lại thành còn nợ?", "Hoá đơn sẽ được tính là chưa thanh toán.")
                                    .addAction("Huỷ", ActionRole::Cancel)
                                    .addAction("Chuyển thành còn nợ", ActionRole::Destructive, [self] {
                                        if (self) self->applyPaymentStatus(kOwed, kByTransfer);
                                    }));
}

void BVDetailVC::onHousePaid(int rowIndex, const std::string& houseName)
{
    if (rowIndex < 0) return;
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    const QString name = houseName.empty() ? QString("nhà này") : qs(houseName);
    QPointer<BVDetailVC> self(this);
    auto pay = [self, rowIndex, houseName](int method) {
        return [self, rowIndex, houseName, method] {
            if (self) self->applyHousePayment(rowIndex, houseName, method);
        };
    };
    Presenter::shared().present(this,
                                Alert::actionSheet(QString("%1 đã trả bằng?").arg(name), kChooseMethod)
                                    .addAction("Chuyển khoản (CK)", ActionRole::Default, pay(kByTransfer))
                                    .addAction("Tiền mặt", ActionRole::Default, pay(kInCash))
                                    .addAction("Huỷ", ActionRole::Cancel));
}

void BVDetailVC::applyPaymentStatus(int status, int method)
{
    // A sheet opened just before the role was taken away changes nothing.
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    changeStoredInvoice([status, method](Json& stored) {
        stored["payment"] = BVStore::paymentDictionaryWithStatus(status, method);
        return true;
    });
}

void BVDetailVC::applyHousePayment(int rowIndex, const std::string& houseName, int method)
{
    if (rowIndex < 0 || !BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    changeStoredInvoice([rowIndex, houseName, method](Json& stored) {
        // The row must still be the owed house that was tapped: an edit stored since the screen
        // opened may have moved, removed or paid it.
        const Json owedNow = BVStore::unpaidHousesOfInvoice(stored);
        const bool stillOwed = std::any_of(owedNow.begin(), owedNow.end(), [&](const Json& house) {
            return house.value("rowIndex", -1) == rowIndex && house.value("name", "") == houseName;
        });
        if (!stillOwed) return false;
        // Only the row's payment changes; the other rows, objects or not, keep their places.
        auto sections = stored.find("sections");
        if (sections == stored.end() || !sections->is_object()) return false;
        auto rows = sections->find("muncua");
        if (rows == sections->end() || !rows->is_array() || rowIndex >= static_cast<int>(rows->size()))
            return false;
        Json& row = (*rows)[static_cast<std::size_t>(rowIndex)];
        if (!row.is_object()) return false;
        row["payment"] = BVStore::paymentDictionaryWithStatus(kPaid, method);
        return true;
    });
}

void BVDetailVC::changeStoredInvoice(const std::function<bool(Json& stored)>& change)
{
    // Start from the record as stored now, so edits saved or pulled since the screen opened stay
    // and a deleted invoice is not written back.
    const std::string id = stringForKey(invoice_, "id").value_or("");
    Json stored = BVStore::invoiceWithId(id);
    if (!stored.is_object()) {
        showInvoiceGone();
        return;
    }
    Json changed = stored;
    if (!change(changed)) {
        // Nothing to change any more: show the record as it is stored now.
        showStoredInvoice(stored);
        return;
    }
    if (!BVStore::upsertInvoice(changed)) {
        showStoredInvoice(stored);
        showWriteFailed();
        return;
    }
    const Json fresh = BVStore::invoiceWithId(id);
    showStoredInvoice(fresh.is_object() ? fresh : changed);
}

void BVDetailVC::showStoredInvoice(const Json& stored)
{
    invoice_ = stored;
    refreshPaymentCard();
    installBillCard();
}

void BVDetailVC::showInvoiceGone()
{
    QPointer<BVDetailVC> self(this);
    Presenter::shared().present(this, Alert("Không tìm thấy hoá đơn", "Hoá đơn này đã bị xoá.")
                                          .addAction("OK", ActionRole::Default, [self] {
                                              if (!self) return;
                                              NavigationController* nav = self->navigationController();
                                              if (nav && nav->topViewController() == self) nav->pop(true);
                                          }));
}

void BVDetailVC::showWriteFailed()
{
    Presenter::shared().present(
        this, Alert("Chưa lưu được thay đổi",
                    QString("Không ghi được dữ liệu vào máy: %1").arg(qs(BVStore::lastWriteError())))
                  .addAction("OK"));
}
