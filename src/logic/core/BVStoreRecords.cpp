// Invoices and revenue receipts: the two record lists identified by "id".
#include "BVStore.h"
#include "BVStoreDocument.h"
#include "BVStoreEdits.h"

#include "Files.h"
#include "bv_core.h"

#include <algorithm>

namespace {

using bvstore::hasId;

const Json& storedList(const char* key)
{
    const Json& document = bvstore::currentDocument();
    return *document.find(key); // a normalised document always holds both lists
}

std::shared_ptr<const Json> listView(const char* key)
{
    return bvstore::listOf(bvstore::sharedDocument(), key); // keeps the whole parse alive
}

Json firstWithId(const char* key, const std::string& id)
{
    const Json* found = bvstore::firstRecordWithId(key, id);
    return found ? *found : Json(nullptr);
}

bool saveList(const char* key, Json list)
{
    if (!list.is_null() && !list.is_array()) {
        // Writing an object or a number in place of a list would empty it on the next read.
        bvstore::setLastWriteError("Danh sách không hợp lệ.");
        return false;
    }
    return BVStore::writeTopLevelKey(key, list.is_null() ? Json::array() : std::move(list));
}

// Replaces the first record with an equal "id", else appends (also a record without a text id).
bool upsertInList(const char* key, const Json& record)
{
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) { return bvstore::upsertRecordIn(document, key, record); },
        bvstore::numbersAreFinite(record));
}

void upsertInListThen(const char* key, const Json& record, BVStoreWriteDone done)
{
    bvstore::rewriteDocumentWithEditThen(
        [&](Json& document) { return bvstore::upsertRecordIn(document, key, record); },
        bvstore::numbersAreFinite(record), std::move(done));
}

// Removes every record with that id; writes even when none matched.
bool deleteFromList(const char* key, const std::string& id)
{
    using Edit = bvstore::ListEdit;
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) -> std::optional<Edit> {
            auto& list = document[key].get_ref<Json::array_t&>();
            const auto first = std::find_if(list.begin(), list.end(), [&](const Json& e) { return hasId(e, id); });
            if (first == list.end()) return Edit{};
            const auto index = static_cast<std::size_t>(first - list.begin());
            // Only from the first match on: what comes before holds no record with that id.
            const auto rest = std::remove_if(first, list.end(), [&](const Json& e) { return hasId(e, id); });
            const auto removed = list.end() - rest;
            list.erase(rest, list.end());
            if (removed != 1) return std::nullopt;
            return Edit{Edit::Kind::Removed, key, index};
        },
        true);
}

} // namespace

Json BVStore::loadInvoices()
{
    return storedList(bvstore::kInvoicesKey);
}

std::shared_ptr<const Json> BVStore::invoicesView()
{
    return listView(bvstore::kInvoicesKey);
}

bool BVStore::saveInvoices(Json invoices)
{
    return saveList(bvstore::kInvoicesKey, std::move(invoices));
}

bool BVStore::upsertInvoice(const Json& invoice)
{
    return upsertInList(bvstore::kInvoicesKey, invoice);
}

bool BVStore::deleteInvoiceWithId(const std::string& id)
{
    return deleteFromList(bvstore::kInvoicesKey, id);
}

namespace {

// The one write of an invoice's save with what it brings along, and whether all of that holds
// plain numbers. The change refers to its arguments: use it while they live.
struct InvoiceSave {
    std::function<std::optional<bvstore::ListEdits>(Json& document)> change;
    bool plain = true;
};

InvoiceSave invoiceSave(const Json& invoice, const Json& savedHouses, const Json& biEntries)
{
    const auto each = [](const Json& list, const auto& step) {
        if (!list.is_array()) return;
        for (const Json& element : list)
            step(element);
    };
    InvoiceSave save;
    save.plain = bvstore::numbersAreFinite(invoice);
    each(savedHouses,
         [&](const Json& house) { save.plain = save.plain && bvstore::numbersAreFinite(house); });
    each(biEntries, [&](const Json& entry) { save.plain = save.plain && bvstore::numbersAreFinite(entry); });
    save.change = [&invoice, &savedHouses, &biEntries,
                   each](Json& document) -> std::optional<bvstore::ListEdits> {
        // One edit that cannot say what it did makes the write encode the whole document.
        std::optional<bvstore::ListEdits> edits = bvstore::ListEdits{};
        const auto note = [&](std::optional<bvstore::ListEdit> edit) {
            if (!edit)
                edits.reset();
            else if (edits)
                edits->push_back(std::move(*edit));
        };
        each(savedHouses, [&](const Json& house) {
            note(bvstore::upsertSavedHouseIn(document, bv_saved_houses_key(), house));
        });
        note(bvstore::upsertRecordIn(document, bvstore::kInvoicesKey, invoice));
        each(biEntries, [&](const Json& entry) { note(bvstore::appendBiHistoryIn(document, entry)); });
        return edits;
    };
    return save;
}

} // namespace

bool BVStore::upsertInvoiceWith(const Json& invoice, const Json& savedHouses, const Json& biEntries)
{
    const InvoiceSave save = invoiceSave(invoice, savedHouses, biEntries);
    return bvstore::rewriteDocumentWithEdits(save.change, save.plain);
}

void BVStore::upsertInvoiceWithThen(const Json& invoice, const Json& savedHouses, const Json& biEntries,
                                    BVStoreWriteDone done)
{
    const InvoiceSave save = invoiceSave(invoice, savedHouses, biEntries);
    bvstore::rewriteDocumentWithEditsThen(save.change, save.plain, std::move(done));
}

Json BVStore::invoiceWithId(const std::string& id)
{
    return firstWithId(bvstore::kInvoicesKey, id);
}

Json BVStore::loadRevenues()
{
    return storedList(bvstore::kRevenuesKey);
}

std::shared_ptr<const Json> BVStore::revenuesView()
{
    return listView(bvstore::kRevenuesKey);
}

bool BVStore::saveRevenues(Json revenues)
{
    return saveList(bvstore::kRevenuesKey, std::move(revenues));
}

bool BVStore::upsertRevenue(const Json& record)
{
    Json computed = record;
    recomputeRevenue(computed);
    return upsertInList(bvstore::kRevenuesKey, computed);
}

void BVStore::upsertRevenueThen(const Json& record, BVStoreWriteDone done)
{
    Json computed = record;
    recomputeRevenue(computed);
    upsertInListThen(bvstore::kRevenuesKey, computed, std::move(done));
}

Json BVStore::revenueWithId(const std::string& id)
{
    return firstWithId(bvstore::kRevenuesKey, id);
}

std::optional<std::string> BVStore::deleteRevenueWithId(const std::string& id, bool* written)
{
    const bvstore::DocumentLock lock; // the photo named is the one of the record deleted
    const std::optional<std::string> imageFile =
        stringForKey(firstWithId(bvstore::kRevenuesKey, id), "imageFile");
    const bool ok = deleteFromList(bvstore::kRevenuesKey, id);
    if (written) *written = ok;
    // The name comes from a document other devices write; only a plain name may become a path.
    return ok && imageFile && isPlainFileName(*imageFile) ? imageFile : std::nullopt;
}

bool BVStore::setRevenueImageDriveId(const std::optional<std::string>& driveId,
                                     const std::optional<std::string>& recordId)
{
    if (!recordId) return true;
    const bvstore::DocumentLock lock;
    const Json record = firstWithId(bvstore::kRevenuesKey, *recordId);
    if (record.is_null()) return true;
    const bool recording = driveId && !driveId->empty();
    if (recording) {
        if (stringForKey(record, "imageDriveId") == driveId) return true;
    } else if (!hasKey(record, "imageDriveId")) {
        return true;
    }
    using Edit = bvstore::ListEdit;
    return bvstore::rewriteDocumentWithEdit(
        [&](Json& document) -> std::optional<Edit> {
            auto& list = document[bvstore::kRevenuesKey].get_ref<Json::array_t&>();
            const auto found =
                std::find_if(list.begin(), list.end(), [&](const Json& e) { return hasId(e, *recordId); });
            if (found == list.end()) return Edit{};
            if (recording) {
                (*found)["imageDriveId"] = *driveId;
            } else {
                found->erase("imageDriveId");
            }
            return Edit{Edit::Kind::Replaced, bvstore::kRevenuesKey, static_cast<std::size_t>(found - list.begin())};
        },
        true); // no number comes in; the text is checked as the document is encoded
}

std::filesystem::path BVStore::revenueImagesDirectory()
{
    const auto folder = documentsDir() / "revenue-images";
    createDirectories(folder); // a failure shows when the photo itself is written
    return folder;
}

bvstore::ListEdit bvstore::upsertRecordIn(Json& document, const char* listKey, const Json& record)
{
    auto& list = document[listKey].get_ref<Json::array_t&>();
    if (const auto id = stringForKey(record, "id")) {
        if (const auto found = firstPositionWithId(document[listKey], listKey, *id)) {
            list[*found] = record;
            return {ListEdit::Kind::Replaced, listKey, *found};
        }
    }
    list.push_back(record);
    return {ListEdit::Kind::Appended, listKey, list.size() - 1};
}
