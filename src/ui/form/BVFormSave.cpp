// Saving the invoice typed in the form (checks, new-house prompts, tare entries, the store write
// and the saved alert with its PDF), starting a new one, and loading a saved one for editing.
#include "BVDrive.h"
#include "BVFileExport.h"
#include "BVFormVC.h"
#include "BVInvoiceCard.h"
#include "BVMuncuaRowView.h"
#include "BVPriceInputView.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Dates.h"
#include "Files.h"
#include "Paths.h"
#include "Presenter.h"
#include "QtText.h"
#include "SegmentedControl.h"
#include "Switch.h"
#include "Text.h"
#include "TextField.h"
#include "Uuid.h"
#include "bv_core.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <set>

namespace {

const QString kNotSavedTitle = QStringLiteral("Chưa lưu được hoá đơn");

void showOkAlert(QWidget* from, const QString& title, const QString& message)
{
    Presenter::shared().present(from, Alert(title, message).addAction("OK"));
}

} // namespace

void BVFormVC::onSave()
{
    // The input on its way to the disk is saved once; its answer follows.
    if (saveUnderWay_) return;
    endEditing();
    if (!BVMayWriteOrTell(this, kNotSavedTitle)) return;
    const bool isNew = !editingId_;
    Json invoice = draftInvoice();
    // A stopped save drops this id; the next attempt makes a new one.
    if (isNew) invoice["id"] = makeUuid();
    BVStore::recomputeInvoice(invoice);

    bool anyRow = false;
    const Json sections = objectForKey(invoice, "sections");
    for (const auto& [key, rows] : sections.items())
        if (rows.is_array() && !rows.empty()) anyRow = true;
    if (!anyRow) {
        showOkAlert(this, "Chưa có dữ liệu", "Hãy thêm ít nhất một dòng chi phí trước khi lưu.");
        return;
    }
    for (BVRowView* row : rowsOfSection("muncua")) {
        auto* house = qobject_cast<BVMuncuaRowView*>(row);
        if (house && !house->tareInputValid()) {
            showOkAlert(
                this, "Bì chưa hợp lệ",
                "Có dòng Mùn cưa bật Bì nhưng mã cân chưa hợp lệ hoặc bì không nhỏ hơn lượng tổng. Sửa "
                "lại rồi lưu tiếp.");
            return;
        }
    }
    promptToSaveNewHousesForInvoice(invoice, isNew);
}

void BVFormVC::promptToSaveNewHousesForInvoice(const Json& invoice, bool isNew)
{
    std::vector<Json> houses;
    std::set<std::string> taken;
    for (const BVRowView* row : rowsOfSection("muncua")) {
        const Json record = row->rawDictionary();
        const std::optional<std::string> raw = stringForKey(record, "name");
        if (!raw) continue;
        const std::string name = trimUnicode(*raw);
        if (name.empty()) continue;
        const std::string key = BVStore::normalizedHouseName(name);
        if (taken.count(key) || !BVStore::savedHouseForName(name).is_null()) continue;
        taken.insert(key);
        houses.push_back(Json{{"name", name},
                              {"priceT", hasKey(record, "priceT") ? record["priceT"] : Json(0)},
                              {"priceUnit", hasKey(record, "priceUnit") ? record["priceUnit"] : Json(0)}});
    }
    promptToSaveNewHouses(houses, 0, invoice, isNew, Json::array());
}

void BVFormVC::promptToSaveNewHouses(const std::vector<Json>& houses, std::size_t index, const Json& invoice,
                                     bool isNew, const Json& kept)
{
    if (index >= houses.size()) {
        finishSaveInvoice(invoice, isNew, kept);
        return;
    }
    const Json& house = houses[index];
    const QString price = qs(BVQtyStr(BVStore::num(house, "priceT")));
    const QString message =
        QStringLiteral("Tên nhà mới: %1\nGiá hiện tại: %2 [%3]/tấn — sửa giá lưu nếu cần:")
            .arg(qs(stringForKey(house, "name").value_or("")), price,
                 BVUnitCaption(integerValue(house["priceUnit"])));
    QPointer<BVFormVC> form(this);
    auto next = [form, houses, index, invoice, isNew](const Json& keptNow) {
        if (form) form->promptToSaveNewHouses(houses, index + 1, invoice, isNew, keptNow);
    };
    Presenter::shared().present(
        this, Alert("Lưu tên nhà này?", message)
                  .addTextField(QString(), price, KeyboardKind::DecimalPad)
                  .addAction("Bỏ qua", ActionRole::Cancel, [next, kept] { next(kept); })
                  .addAction("Lưu", ActionRole::Default, [house, next, kept](const QStringList& fields) {
                      const std::string typed = fields.isEmpty() ? std::string() : ss(fields.front());
                      // Stored with the invoice; not kept once the role is taken away, and the
                      // invoice's own save then tells why.
                      Json keptNow = kept;
                      if (BVDeviceMayWrite())
                          keptNow.push_back(Json{{"name", house["name"]},
                                                 {"priceT", bv_parse_number(typed.c_str())},
                                                 {"priceUnit", house["priceUnit"]}});
                      next(keptNow);
                  }));
}

void BVFormVC::finishSaveInvoice(const Json& invoice, bool isNew, const Json& keptHouses)
{
    // The role may have been taken away while a question about a new house was open.
    if (!BVMayWriteOrTell(this, kNotSavedTitle)) return;

    // The tare entries are stored with their invoice, never before it: the history keeps the first
    // entry of each biId, so one stored by a failed save would outlive the tare typed for the retry.
    const double ts = BVStore::num(invoice, "ts");
    const std::string number = BVStore::invoiceNumberForDate(ts);
    Json biEntries = Json::array();
    for (BVRowView* row : rowsOfSection("muncua")) {
        auto* house = qobject_cast<BVMuncuaRowView*>(row);
        if (!house) continue;
        Json entry = house->biSnapshot();
        if (!entry.is_object()) continue;
        entry["biId"] = house->biId();
        entry["ts"] = ts;
        entry["invoiceNumber"] = number;
        entry["houseName"] = stringForKey(house->rawDictionary(), "name").value_or("");
        biEntries.push_back(std::move(entry));
    }
    // One write for the invoice, its new houses and its tare entries. The window keeps answering
    // while the disk takes it; what a save brings follows once the disk holds it.
    saveUnderWay_ = true;
    SaveInFlight save{invoice, isNew, draftSignature(), inputGeneration_};
    QPointer<BVFormVC> form(this);
    BVStore::upsertInvoiceWithThen(invoice, keptHouses, biEntries, [form, save](bool saved) {
        if (form) {
            form->saveAnswered(save, saved);
        } else if (saved) {
            BVDrive::shared().applyPendingRemoteIfPossible();
        }
    });
}

void BVFormVC::saveAnswered(const SaveInFlight& save, bool saved)
{
    saveUnderWay_ = false;
    // A save that did not reach the disk is not announced as saved: the input stays, still unsaved.
    if (!saved) {
        showOkAlert(this, kNotSavedTitle,
                    QStringLiteral("Không ghi được dữ liệu vào máy: %1").arg(qs(BVStore::lastWriteError())));
        return;
    }

    // The baseline is the input saved: an edit typed while the disk took it is still unsaved, and
    // an input put in its place meanwhile keeps its own baseline.
    const bool sameInput = save.generation == inputGeneration_;
    if (sameInput) draftBaseline_ = save.signature;
    BVDrive::shared().applyPendingRemoteIfPossible();

    const std::string id = stringForKey(save.invoice, "id").value_or("");
    Json stored = BVStore::invoiceWithId(id);
    if (stored.is_null()) stored = save.invoice;
    const bool isNew = save.isNew;
    const QString message = QStringLiteral("%1\nTổng tiền: %2")
                                .arg(isNew ? QStringLiteral("Hoá đơn mới đã được lưu vào lịch sử.")
                                           : QStringLiteral("Hoá đơn đã được cập nhật."),
                                     qs(BVMoneyStr(BVStore::num(stored, "total"))));
    // A new invoice's form starts over after the alert, unless it holds another input by then.
    QPointer<BVFormVC> form(this);
    const auto startOver = [form, isNew, generation = save.generation] {
        if (form && isNew && form->inputGeneration_ == generation) form->resetForm();
    };
    Presenter::shared().present(this, Alert("Đã lưu hoá đơn", message)
                                          .addAction("Chia sẻ PDF ngay", ActionRole::Default,
                                                     [form, stored, startOver] {
                                                         if (!form) return;
                                                         form->sharePDFForInvoice(stored);
                                                         startOver();
                                                     })
                                          .addAction("Xong", ActionRole::Default, startOver));
}

void BVFormVC::sharePDFForInvoice(const Json& invoice)
{
    const std::optional<std::string> pdf = BVInvoiceCard::pdfDataForInvoice(invoice);
    if (!pdf) return;
    const std::string name = "hoadon-" + BVStore::invoiceNumberForDate(BVStore::num(invoice, "ts")) + ".pdf";
    const std::filesystem::path path = Paths::tempDir() / name;
    if (!writeFileAtomically(path, *pdf).ok) return;
    BVShareExportFile(this, path);
}

void BVFormVC::onNew()
{
    resetForm();
}

void BVFormVC::resetForm()
{
    ++inputGeneration_;
    editingId_.reset();
    setTitle("Kavoli");
    selectedDate_ = nowSeconds();
    refreshDatePills();
    for (const std::string& key : BVStore::sectionKeys())
        clearSection(key);
    for (const std::string& key : BVStore::sectionKeys())
        sectionSwitches_[key]->setOn(BVStore::defaultIncludeForSection(key));
    jumboBagSwitch_->setOn(false);
    addRowForSection("muncua", nullptr);

    saleSwitch_->setOn(BVStore::defaultSaleEnabled());
    saleBasisSeg_->setSelectedIndex(0);
    salePriceInput_->setUnit(BVStore::defaultSalePriceUnit());
    salePriceInput_->setTypedValue(BVStore::defaultSalePriceT());
    saleQtyCodeEdited_ = false;
    saleQtyBagsEdited_ = false;
    saleQtyCodeField_->clear();
    saleQtyBagsField_->clear();
    refreshSaleBlocks();
    refreshSaleQtyParseLabel();

    applyPaymentToForm(BVStore::defaultPaymentDictionary());
    noteField_->clear();
    recompute();
    markDraftBaseline();
    BVDrive::shared().applyPendingRemoteIfPossible();
    scrollToTop();
}

void BVFormVC::loadInvoiceForEditing(const Json& invoice)
{
    loadViewIfNeeded();
    ++inputGeneration_;
    editingId_ = stringForKey(invoice, "id").value_or("");
    setTitle("Sửa hoá đơn");
    selectedDate_ = BVStore::num(invoice, "ts");
    refreshDatePills();
    // Before the rows, so that loaded loading-house rows show their Jumbo-bag field or not.
    jumboBagSwitch_->setOn(truthForKey(invoice, "jumboBagPerHouse", false));

    const Json sections = objectForKey(invoice, "sections");
    for (const std::string& key : BVStore::sectionKeys()) {
        clearSection(key);
        for (const Json& row : arrayForKey(sections, key))
            if (row.is_object()) addRowForSection(key, &row);
    }
    for (const std::string& key : BVStore::sectionKeys())
        sectionSwitches_[key]->setOn(BVStore::invoice(invoice, key));

    saleSwitch_->setOn(BVStore::saleEnabledForInvoice(invoice));
    applySaleFromInvoice(invoice);

    if (const auto code = stringForKey(invoice, "saleQtyCode")) {
        saleQtyCodeField_->setText(qs(*code));
        saleQtyCodeEdited_ = true;
    } else {
        saleQtyCodeField_->clear();
        saleQtyCodeEdited_ = false;
    }
    if (hasKey(invoice, "saleQtyBags")) {
        const double bags = BVStore::num(invoice, "saleQtyBags");
        saleQtyBagsField_->setText(bags > 0 ? qs(BVQtyStr(bags)) : QString());
        saleQtyBagsEdited_ = true;
    } else {
        saleQtyBagsField_->clear();
        saleQtyBagsEdited_ = false;
    }
    refreshSaleBlocks();
    refreshSaleQtyParseLabel();

    applyPaymentToForm(BVStore::effectivePaymentOfInvoice(invoice));
    noteField_->setText(qs(stringForKey(invoice, "note").value_or("")));
    recompute();
    markDraftBaseline();
    scrollToTop();
}

void BVFormVC::applySaleFromInvoice(const Json& invoice)
{
    if (!hasKey(invoice, "saleBasis")) {
        saleBasisSeg_->setSelectedIndex(0);
        salePriceInput_->setUnit(BVStore::defaultSalePriceUnit());
        salePriceInput_->setTypedValue(BVStore::defaultSalePriceT());
        return;
    }
    const long long basis = integerValue(invoice["saleBasis"]);
    // Any basis but 0 sells by bags, as the store computes it.
    saleBasisSeg_->setSelectedIndex(basis != 0 ? 1 : 0);
    if (hasKey(invoice, "salePriceUnit")) {
        salePriceInput_->setUnit(static_cast<int>(integerValue(invoice["salePriceUnit"])));
        salePriceInput_->setTypedValue(BVStore::num(invoice, "salePriceT"));
    } else if (BVStore::num(invoice, "salePrice") > 0) {
        // An older record keeps its sale price in đồng.
        salePriceInput_->setUnit(0);
        salePriceInput_->setTypedValue(BVStore::num(invoice, "salePrice") / 1000);
    } else {
        salePriceInput_->setTypedValue(BVStore::num(invoice, "salePriceT"));
    }
}

void BVFormVC::scrollToTop()
{
    scrollView_->verticalScrollBar()->setValue(0);
}
