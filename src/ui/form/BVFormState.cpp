// The invoice form's state: rows added, removed and cleared, the section and sale switches, the
// automatic sale quantities, the payment controls, the draft invoice built from the controls, the
// live recompute that writes every computed label, and the unsaved-edit check.
#include "BVCongBocRowView.h"
#include "BVFormBuilders.h"
#include "BVFormTotalBar.h"
#include "BVFormVC.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "BVSimpleRowView.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "Dates.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "TextField.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString moneyText(double amount)
{
    return qs(BVMoneyStr(amount));
}

QString qtyText(double qty)
{
    return qs(BVQtyStr(qty));
}

const std::map<std::string, QString>& notePlaceholders()
{
    static const std::map<std::string, QString> table = {
        {"congcau", "Tên / ghi chú (vd: Cẩu lên xe)"},
        {"congdaymay", "Tên / ghi chú (vd: Đẩy máy lên xe)"},
        {"suachua", "Tên / ghi chú (vd: Thay lốp)"},
        {"anuong", "Tên / ghi chú (vd: Cơm trưa)"},
        {"xangdau", "Tên / ghi chú (vd: Đổ dầu)"},
        {"chipduong", "Tên / ghi chú (vd: Vé cầu đường)"},
        {"khac", "Tên chi phí (tự ghi — vd: Thuê xe)"},
        {"can", "Tên / ghi chú (vd: Cân xe)"},
        {"laimay", "Tên / ghi chú (vd: Lái máy ca đêm)"},
    };
    return table;
}

// "Jumbo 10,684 tấn • Bao nhỏ: 120 bao" and the like; parts joined by " • ".
QString joined(const QStringList& parts)
{
    return parts.join(QStringLiteral(" • "));
}

} // namespace

const std::vector<BVRowView*>& BVFormVC::rowsOfSection(const std::string& key) const
{
    static const std::vector<BVRowView*> none;
    const auto it = sectionRows_.find(key);
    return it == sectionRows_.end() ? none : it->second;
}

// ---- Switches ----

void BVFormVC::includeSwitchChanged()
{
    recompute();
}

void BVFormVC::jumboBagSwitchChanged()
{
    applyJumboBagOptionToRows();
    const Json shown = recompute();
    if (jumboBagSwitch_->isOn()) prefillCongCauQuantityIfNeeded(&shown);
}

void BVFormVC::applyJumboBagOptionToRows()
{
    for (BVRowView* row : sectionRows_["muncua"])
        if (auto* house = qobject_cast<BVMuncuaRowView*>(row))
            house->setShowsJumboBags(jumboBagSwitch_->isOn());
}

void BVFormVC::prefillCongCauQuantityIfNeeded(const Json* computed)
{
    const auto& crane = sectionRows_["congcau"];
    if (!jumboBagSwitch_->isOn() || crane.empty()) return;
    auto* first = qobject_cast<BVSimpleRowView*>(crane.front());
    // A quantity of 1 (or an empty field) counts as not typed yet.
    if (!first || first->currentQuantity() > 1) return;
    const double jumboBags = computed && computed->is_object()
                                 ? BVStore::num(*computed, "totalJumboBags")
                                 : BVStore::num(computedDraft(), "totalJumboBags");
    if (jumboBags > 0 && jumboBags != first->currentQuantity()) first->applyQuantity(jumboBags);
}

// ---- Sale ----

void BVFormVC::refreshSaleBlocks()
{
    saleInputsStack_->setHidden(!saleSwitch_->isOn());
    saleQtyTonBlock_->setHidden(saleBasisSeg_->selectedIndex() != 0);
    saleQtyBagBlock_->setHidden(saleBasisSeg_->selectedIndex() == 0);
}

void BVFormVC::saleSwitchChanged()
{
    refreshSaleBlocks();
    recompute();
}

void BVFormVC::saleBasisChanged()
{
    refreshSaleBlocks();
    recompute();
}

void BVFormVC::saleQtyCodeEditedAction()
{
    saleQtyCodeEdited_ = true;
    refreshSaleQtyParseLabel();
    recompute();
}

void BVFormVC::saleQtyBagsEditedAction()
{
    saleQtyBagsEdited_ = true;
    recompute();
}

void BVFormVC::refreshSaleQtyParseLabel()
{
    BVRowView::showWeightHint(saleQtyParseLabel_, saleQtyCodeField_->text());
}

// ---- Payment ----

void BVFormVC::paymentStatusChanged()
{
    refreshPaymentMethodVisibility();
}

void BVFormVC::applyPaymentToForm(const Json& payment)
{
    BVSelectPaymentSegments(payStatusSeg_, payMethodSeg_, payment);
    refreshPaymentMethodVisibility();
}

// ---- Rows ----

void BVFormVC::plusTapped(const std::string& key)
{
    if (!key.empty()) addRowForSection(key, nullptr);
    recompute();
}

BVRowView* BVFormVC::newRowForSection(const std::string& key)
{
    if (key == "muncua") return new BVMuncuaRowView();
    if (key == "congboc") return new BVCongBocRowView();
    const auto& table = notePlaceholders();
    const auto it = table.find(key);
    return new BVSimpleRowView(it != table.end() ? it->second : QStringLiteral("Tên / ghi chú"));
}

void BVFormVC::addRowForSection(const std::string& key, const Json* dict)
{
    BVRowView* row = newRowForSection(key);
    row->onDelete = [form = QPointer<BVFormVC>(this), key](BVRowView* gone) {
        if (form) form->removeRow(gone, key);
    };
    if (dict) {
        row->loadFromDictionary(*dict);
    } else if (auto* simple = qobject_cast<BVSimpleRowView*>(row)) {
        if (key == "congdaymay")
            simple->applyDefaultPriceTyped(BVStore::defaultDayMayPriceT(), BVStore::defaultDayMayPriceUnit());
        else if (key == "can")
            simple->applyDefaultPriceTyped(30, 0);
    }
    // Set after the load, whose own onChange would recompute the whole form once per loaded row;
    // the callers recompute once the rows are in.
    row->onChange = [form = QPointer<BVFormVC>(this)] {
        if (form) form->recompute();
    };
    if (auto* house = qobject_cast<BVMuncuaRowView*>(row)) {
        house->setShowsJumboBags(jumboBagSwitch_->isOn());
        // A row filled from a saved invoice never offers the tare block again.
        house->setAllowsTare(dict == nullptr);
    }
    sectionRows_[key].push_back(row);
    sectionStacks_[key]->addWidget(row);
    refreshEmptyLabelForSection(key);
    if (key == "congcau" && !dict) prefillCongCauQuantityIfNeeded();
}

void BVFormVC::removeRow(BVRowView* row, const std::string& key)
{
    auto& rows = sectionRows_[key];
    const auto it = std::find(rows.begin(), rows.end(), row);
    if (it == rows.end()) return;
    rows.erase(it);
    row->hide();
    sectionStacks_[key]->removeWidget(row);
    // Its own delete button is still on the call stack.
    row->deleteLater();
    refreshEmptyLabelForSection(key);
    recompute();
}

void BVFormVC::clearSection(const std::string& key)
{
    const std::vector<BVRowView*> rows = sectionRows_[key];
    for (BVRowView* row : rows) {
        row->hide();
        sectionStacks_[key]->removeWidget(row);
        row->deleteLater();
    }
    sectionRows_[key].clear();
    refreshEmptyLabelForSection(key);
}

void BVFormVC::refreshEmptyLabelForSection(const std::string& key)
{
    sectionEmptyLabels_[key]->setHidden(!sectionRows_[key].empty());
}

// ---- Draft and recompute ----

Json BVFormVC::draftInvoice() const
{
    Json draft = Json::object();
    draft["id"] = editingId_.value_or("draft");
    draft["ts"] = selectedDate();
    draft["moneyUnit"] = 0;
    Json sections = Json::object();
    for (const std::string& key : BVStore::sectionKeys()) {
        Json rows = Json::array();
        for (const BVRowView* row : rowsOfSection(key))
            rows.push_back(row->rawDictionary());
        sections[key] = std::move(rows);
    }
    draft["sections"] = std::move(sections);
    Json include = Json::object();
    for (const auto& [key, control] : sectionSwitches_)
        include[key] = control->isOn();
    if (!include.empty()) draft["includeInTotal"] = std::move(include);
    draft["saleEnabled"] = saleSwitch_->isOn();
    const double salePriceT = salePriceInput_->typedValue();
    if (saleSwitch_->isOn() || salePriceT > 0) {
        const int basis = saleBasisSeg_->selectedIndex();
        draft["saleBasis"] = basis;
        draft["salePriceT"] = salePriceT;
        draft["salePriceUnit"] = salePriceInput_->unit();
        if (basis == 1)
            draft["saleQtyBags"] = BVRowView::numberOf(saleQtyBagsField_);
        else
            draft["saleQtyCode"] = ss(saleQtyCodeField_->text());
    }
    draft["payment"] =
        BVStore::paymentDictionaryWithStatus(payStatusSeg_->selectedIndex(), payMethodSeg_->selectedIndex());
    draft["note"] = ss(noteField_->text());
    draft["jumboBagPerHouse"] = jumboBagSwitch_->isOn();
    return draft;
}

Json BVFormVC::computedDraft() const
{
    Json invoice = draftInvoice();
    BVStore::recomputeInvoice(invoice);
    return invoice;
}

Json BVFormVC::recompute()
{
    if (!isViewLoaded() || !saleSwitch_) return nullptr;
    Json invoice = computedDraft();
    const double totalTons = BVStore::num(invoice, "totalTons");
    const double totalBags = BVStore::num(invoice, "totalBags");

    // The sale quantities follow the trip until the user types in them, and the revenue below
    // always uses the quantity the field shows. The trip's totals come from the rows alone, so
    // both fields can be filled from the first computation before the one recomputation.
    bool saleQuantityFilled = false;
    if (!saleQtyCodeEdited_) {
        const QString expected = totalTons > 0
                                     ? QString::number(static_cast<long long>(std::llround(totalTons * 1000)))
                                     : QString();
        if (saleQtyCodeField_->text() != expected) {
            saleQtyCodeField_->setText(expected);
            refreshSaleQtyParseLabel();
            saleQuantityFilled = true;
        }
    }
    if (!saleQtyBagsEdited_) {
        const QString expected = totalBags > 0 ? qtyText(totalBags) : QString();
        if (saleQtyBagsField_->text() != expected) {
            saleQtyBagsField_->setText(expected);
            saleQuantityFilled = true;
        }
    }
    if (saleQuantityFilled) invoice = computedDraft();
    writeComputedLabels(invoice);
    return invoice;
}

void BVFormVC::writeComputedLabels(const Json& invoice)
{
    const Json subtotals = objectForKey(invoice, "subtotals");
    const Json sections = objectForKey(invoice, "sections");
    for (const std::string& key : BVStore::sectionKeys()) {
        const bool included = BVStore::invoice(invoice, key);
        const double subtotal = BVStore::num(subtotals, key);
        const QString money = moneyText(subtotal);
        QLabel* header = sectionSubtotals_[key];
        BVSetLabelText(header, included ? money : QStringLiteral("%1 (không tính)").arg(money));
        BVSetLabelColor(header, included ? BVGoldText() : BVSubInk());
        BVSetLabelText(sectionSwitchNotes_[key],
                       included ? QString() : QStringLiteral("Không tính vào tổng tiền"));

        const auto& rows = sectionRows_[key];
        const Json computed = arrayForKey(sections, key);
        for (std::size_t i = 0; i < rows.size() && i < computed.size(); ++i)
            rows[i]->setAmountText(moneyText(BVStore::num(computed[i], "amount")));

        summaryRowViews_[key]->setHidden(rows.empty());
        if (!rows.empty()) {
            const QString title = qs(BVStore::titleForSection(key));
            BVSetLabelText(summaryValueLabels_[key], money);
            BVSetLabelText(summaryTitleLabels_[key],
                           included ? title : QStringLiteral("%1 (không tính)").arg(title));
            BVSetLabelColor(summaryValueLabels_[key], included ? BVInk() : BVSubInk());
            BVSetLabelColor(summaryTitleLabels_[key], included ? BVInk() : BVSubInk());
        }
    }

    const double excluded = BVStore::num(invoice, "excludedTotal");
    excludedMemoRow_->setHidden(excluded <= 0);
    if (excluded > 0) BVSetLabelText(excludedMemoValue_, moneyText(excluded));

    const double total = BVStore::num(invoice, "total");
    const double totalTons = BVStore::num(invoice, "totalTons");
    const double totalBags = BVStore::num(invoice, "totalBags");

    if (muncuaSummaryQtyLabel_) {
        QStringList parts;
        if (totalTons > 0) parts << QStringLiteral("Jumbo %1 tấn").arg(qtyText(totalTons));
        if (totalBags > 0) parts << QStringLiteral("Bao nhỏ: %1 bao").arg(qtyText(totalBags));
        const double jumboBags = BVStore::num(invoice, "totalJumboBags");
        if (jumboBagSwitch_->isOn() && jumboBags > 0)
            parts << QStringLiteral("Jumbo: %1 bao").arg(qtyText(jumboBags));
        BVSetLabelText(muncuaSummaryQtyLabel_,
                       parts.isEmpty() ? QStringLiteral("Chưa có số liệu") : joined(parts));
        const bool included = BVStore::invoice(invoice, "muncua");
        const QString money = moneyText(BVStore::num(subtotals, "muncua"));
        BVSetLabelText(muncuaSummaryMoneyLabel_,
                       included ? money : QStringLiteral("%1 (không tính)").arg(money));
        BVSetLabelColor(muncuaSummaryMoneyLabel_, included ? BVGoldText() : BVSubInk());
        muncuaSummaryRow_->setHidden(sectionRows_["muncua"].empty());
    }

    const bool rounded = truthForKey(invoice, "rounded", false);
    const bool saleShown =
        saleSwitch_->isOn() && hasKey(invoice, "saleBasis") && BVStore::num(invoice, "salePriceT") > 0;

    const QString totalText = moneyText(total);
    BVSetLabelText(totalBar_->totalValueLabel(), totalText);
    BVSetLabelText(summaryTotalValue_, totalText);

    QStringList quantities;
    if (totalTons > 0) quantities << QStringLiteral("%1 tấn").arg(qtyText(totalTons));
    if (totalBags > 0) quantities << QStringLiteral("%1 bao").arg(qtyText(totalBags));
    const QString trip = joined(quantities);
    BVSetLabelText(saleTotalsLabel_,
                   trip.isEmpty() ? QString() : QStringLiteral("Tổng chuyến: %1").arg(trip));

    saleResultRow_->setHidden(!saleShown);
    if (saleShown) {
        const double profit = BVStore::num(invoice, "profit");
        BVSetLabelText(saleRevenueValue_, moneyText(BVStore::num(invoice, "revenue")));
        BVSetLabelText(saleProfitValue_, moneyText(profit));
        BVSetLabelColor(saleProfitValue_, profit >= 0 ? BVGreen() : BVRed());
        BVSetLabelText(
            totalBar_->totalSubLabel(),
            QStringLiteral("Lãi %1%2")
                .arg(moneyText(profit), rounded ? QStringLiteral("  •  (đã làm tròn)") : QString()));
    } else {
        BVSetLabelText(totalBar_->totalSubLabel(),
                       rounded ? QStringLiteral("(đã làm tròn tới nghìn)") : trip);
    }
}

// ---- Unsaved edits ----

std::string BVFormVC::draftSignature() const
{
    // Sorted keys, no pretty printing: equal drafts give equal texts.
    return dumpJson(draftInvoice());
}

void BVFormVC::markDraftBaseline()
{
    draftBaseline_ = draftSignature();
}

bool BVFormVC::hasUnsavedEdits() const
{
    if (!isViewLoaded() || !draftBaseline_ || !saleSwitch_) return false;
    return draftSignature() != *draftBaseline_;
}
