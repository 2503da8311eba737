// The receipt form's writes: saving the receipt with its photo, deleting it, and the selling
// houses (the suggestions under the house field and the two prompts that save a new one).
#include "BVRevenueFormVC.h"

#include "BVDrive.h"
#include "BVReceiptHouses.h"
#include "BVReceiptPhoto.h"
#include "BVStore.h"
#include "BVText.h"
#include "BVTheme.h"
#include "BVWriteAccess.h"
#include "BVWriteGate.h"
#include "Files.h"
#include "NavigationController.h"
#include "Presenter.h"
#include "QtText.h"
#include "TextField.h"
#include "bv_core.h"

namespace {

QString writeFailedMessage()
{
    return QStringLiteral("Không ghi được dữ liệu vào máy: %1").arg(qs(BVStore::lastWriteError()));
}

} // namespace

void BVRevenueFormVC::alert(const QString& title, const QString& message)
{
    Presenter::shared().present(this, Alert(title, message).addAction("OK"));
}

// ---- Saving ----

void BVRevenueFormVC::onSave()
{
    // The receipt on its way to the disk is saved once; its answer follows.
    if (saveUnderWay_) return;
    if (readOnly_ || !BVMayWriteOrTell(this, "Chưa lưu được phiếu thu")) return;
    BVReceiptDraft receipt = draft();
    // No tonnage, or an amount too large to keep: the form stays with everything as typed.
    if (const auto refusal = receiptSaveRefusal(receipt)) {
        alert(qs(refusal->title), qs(refusal->message));
        return;
    }
    endEditing();

    const bool pending = !pendingImage_.isNull();
    auto photo = std::make_shared<BVReceiptPhotoSave>(
        BVReceiptPhotoSave::prepare(receipt.recordId, receipt.imageFile, receipt.imageDriveId, pending,
                                    pending ? encodedPendingImage() : std::nullopt, imageRemoved_));
    receipt.imageFile = photo->imageFile();
    receipt.imageDriveId = photo->imageDriveId();
    const Json record = receiptRecord(receipt);

    QPointer<BVRevenueFormVC> form(this);
    auto finish = [form, record, photo] {
        if (form)
            form->finishSave(record, photo);
        else
            photo->abandon();
    };
    const std::string newHouse = receiptNewHouseName(receipt.houseName);
    if (newHouse.empty())
        finish();
    else
        promptToSaveRevenueHouse(newHouse, finish);
}

void BVRevenueFormVC::finishSave(const Json& record, std::shared_ptr<BVReceiptPhotoSave> photo)
{
    // Nothing is reported as saved unless it reached the disk: the form stays with all its input,
    // its photo still pending or removed, and the photo files as they were.
    // The role may have been taken away while a question about the house was open.
    if (!BVMayWriteOrTell(this, "Chưa lưu được phiếu thu")) {
        photo->abandon();
        return;
    }
    // The window keeps answering while the disk takes the receipt; the photo files, the upload and
    // the way back follow once the disk holds it, also when the person has left the form meanwhile.
    saveUnderWay_ = true;
    QPointer<BVRevenueFormVC> form(this);
    QPointer<NavigationController> nav(navigationController());
    BVStore::upsertRevenueThen(record, [form, nav, record, photo](bool saved) {
        if (form) form->saveUnderWay_ = false;
        QWidget* host = form ? static_cast<QWidget*>(form) : nav;
        if (!saved) {
            photo->abandon();
            if (host)
                Presenter::shared().present(
                    host, Alert("Chưa lưu được phiếu thu", writeFailedMessage()).addAction("OK"));
            return;
        }
        std::string photoFailure = photo->failure();
        const std::string moved = photo->commit();
        if (photoFailure.empty()) photoFailure = moved;

        if (stringForKey(record, "imageFile"))
            BVDrive::shared().uploadRevenuePhotoForRecordId(stringForKey(record, "id").value_or(""));
        if (nav && form && nav->topViewController() == form) nav->pop();
        host = nav ? static_cast<QWidget*>(nav) : form;
        if (!photoFailure.empty() && host)
            Presenter::shared().present(host, Alert("Chưa lưu được ảnh", qs(photoFailure)).addAction("OK"));
    });
}

// ---- Deleting ----

void BVRevenueFormVC::onDelete()
{
    // The receipt is still on its way to the disk; once there, the form closes.
    if (saveUnderWay_) return;
    if (readOnly_ || !BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    QPointer<BVRevenueFormVC> form(this);
    Presenter::shared().present(
        this, Alert("Xoá phiếu thu này?", "Phiếu thu và ảnh đính kèm (trên máy này) sẽ bị xoá.")
                  .addAction("Huỷ", ActionRole::Cancel)
                  .addAction("Xoá", ActionRole::Destructive, [form] {
                      if (form) form->deleteConfirmed();
                  }));
}

void BVRevenueFormVC::deleteConfirmed()
{
    if (!BVMayWriteOrTell(this, kBVChangeNotSavedTitle)) return;
    bool written = false;
    const std::optional<std::string> imageFile = BVStore::deleteRevenueWithId(draft_.recordId, &written);
    if (!written) {
        alert("Chưa lưu được thay đổi", writeFailedMessage());
        return;
    }
    // The Drive copy stays; only this device's file goes, and only under a plain name.
    if (imageFile)
        if (const auto path = BVStore::revenueImagePathForFileName(*imageFile)) removeFile(*path);
    if (NavigationController* nav = navigationController()) nav->pop();
}

// ---- Selling houses ----

void BVRevenueFormVC::promptToSaveRevenueHouse(const std::string& name, std::function<void()> then)
{
    QPointer<BVRevenueFormVC> form(this);
    const QString message =
        QStringLiteral("Tên nhà bán mới: %1\nNhập giá bán mỗi tấn để lưu (dùng cho phiếu Thu – Lãi):")
            .arg(qs(name));
    Presenter::shared().present(this,
                                Alert("Lưu tên nhà bán này?", message)
                                    .addTextField("Giá bán mỗi tấn", QString(), KeyboardKind::DecimalPad)
                                    .addAction("Lưu", ActionRole::Default,
                                               [form, name, then](const QStringList& fields) {
                                                   const std::string typed =
                                                       fields.isEmpty() ? std::string() : ss(fields.front());
                                                   const double price = bv_parse_number(typed.c_str());
                                                   if (form)
                                                       form->promptRevenueHouseUnit(name, price, then);
                                                   else if (then)
                                                       then();
                                               })
                                    .addAction("Bỏ qua", ActionRole::Cancel, [then] {
                                        if (then) then();
                                    }));
}

void BVRevenueFormVC::promptRevenueHouseUnit(const std::string& name, double price,
                                             std::function<void()> then)
{
    Alert sheet = Alert::actionSheet("Đơn vị giá", "Chọn đơn vị cho giá bán mỗi tấn vừa nhập:");
    const std::vector<std::string> units = BVPriceUnitNames();
    for (std::size_t unit = 0; unit < units.size(); ++unit)
        sheet.addAction(qs(units[unit]), ActionRole::Default, [name, price, unit, then] {
            // A house answered after the role was taken away is not kept; the receipt's own save
            // then tells why.
            if (BVDeviceMayWrite())
                BVStore::upsertSavedSellHouse(
                    Json{{"name", name}, {"priceT", price}, {"priceUnit", static_cast<int>(unit)}});
            if (then) then();
        });
    sheet.addAction("Huỷ", ActionRole::Cancel, [then] {
        if (then) then();
    });
    Presenter::shared().present(this, sheet);
}

void BVRevenueFormVC::refreshHouseSuggestions()
{
    houseSuggestions_->show(
        savedHouseSuggestions(BVStore::loadSavedSellHouses(), ss(houseNameField_->text())));
}
