// The user's edits: invoices saved, edited and deleted as the invoice form does, the form's unsaved
// state, and switching tabs.
#include "DeviceCommands.h"

#include "BVCloud.h"
#include "BVDrive.h"
#include "BVStore.h"
#include "BVSyncGate.h"
#include "Device.h"
#include "Files.h"
#include "ManualRunLoop.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An invoice as the form saves it, its note holding the text.
Json saveInvoice(Device& device, const std::string& id, const std::string& note)
{
    // Starts from the stored invoice, so saving an id the device holds changes the note and keeps
    // the other fields. An unknown id gets a new invoice dated by the virtual clock.
    Json invoice = BVStore::invoiceWithId(id);
    if (!invoice.is_object()) invoice = {{"id", id}, {"ts", device.loop().now()}};
    invoice["note"] = note;
    // Comes after the note is set and before the save, so that the stored invoice is the
    // recomputed one.
    BVStore::recomputeInvoice(invoice);
    if (!BVStore::upsertInvoice(invoice)) return deviceFailure("not saved: " + BVStore::lastWriteError());
    return deviceOk();
}

// Every kept-records file, oldest first: its content with "file" its name.
Json keptRecords()
{
    Json kept = Json::array();
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing folder gives an empty list, not an exception. Files with another extension are
    // passed over.
    for (fs::directory_iterator it(BVSyncGate::keptRecordsDir(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path());
    // Directory order is unspecified. Sorting goes by path, so "oldest first" holds as far as the
    // file names sort by age.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto bytes = readFile(file);
        auto parsed = bytes ? parseJson(*bytes) : std::nullopt;
        // A file that cannot be read or parsed, or that holds no object, still gets an entry with
        // only its name, so a damaged file shows up in the answer and is not lost from the count.
        Json entry = parsed && parsed->is_object() ? *parsed : Json::object();
        // Replaces a "file" field from the content, should there be one.
        entry["file"] = file.filename().string();
        kept.push_back(std::move(entry));
    }
    return kept;
}

} // namespace

// Saving and deleting go through BVStore, whose last write error becomes the failure text. "dirty"
// and "clean" touch only the flag on the device, and "tab" goes to the sync objects.
void addStoreCommands(DeviceCommandTable& table)
{
    table["save"] = {"save <id> <note...>: save an invoice (new or not) with that note",
                     [](Device& device, const DeviceArgs& args) {
                         // The note is taken with rest(1), so "save a1 two  words" keeps both
                         // inner blanks.
                         if (args.size() < 2) return deviceFailure("save needs an id and a note");
                         return saveInvoice(device, args.word(0), args.rest(1));
                     }};
    table["edit"] = {"edit <id> <note...>: change the note of an invoice the device holds",
                     [](Device& device, const DeviceArgs& args) {
                         if (args.size() < 2) return deviceFailure("edit needs an id and a note");
                         // The one difference from "save", which would create the invoice. A test
                         // that mistypes an id gets a failure and not a new record.
                         if (!BVStore::invoiceWithId(args.word(0)).is_object())
                             return deviceFailure("no invoice " + args.word(0));
                         return saveInvoice(device, args.word(0), args.rest(1));
                     }};
    table["delete"] = {"delete <id>: delete an invoice the device holds",
                       [](Device&, const DeviceArgs& args) {
                           if (args.size() < 1) return deviceFailure("delete needs an id");
                           // Looked up first, so an unknown id is told apart from a delete that
                           // could not be written.
                           if (!BVStore::invoiceWithId(args.word(0)).is_object())
                               return deviceFailure("no invoice " + args.word(0));
                           if (!BVStore::deleteInvoiceWithId(args.word(0)))
                               return deviceFailure("not deleted: " + BVStore::lastWriteError());
                           return deviceOk();
                       }};
    table["dirty"] = {"dirty: the invoice form now holds unsaved edits",
                      [](Device& device, const DeviceArgs&) {
                          // Read by the checker that launch() gave to BVDrive. The flag is held in
                          // memory only, so a restarted device begins with a clean form.
                          device.formDirty = true;
                          return deviceOk();
                      }};
    table["clean"] = {"clean: the invoice form holds no unsaved edits",
                      [](Device& device, const DeviceArgs&) {
                          device.formDirty = false;
                          return deviceOk();
                      }};
    table["tab"] = {"tab: switch tabs (a held remote copy is applied when the form is clean)",
                    [](Device&, const DeviceArgs&) {
                        // The cloud step is passed along as a callback, which leaves it to BVDrive
                        // when it runs. The answer is "ok" whether or not a held copy was applied.
                        BVDrive::shared().applyPendingRemoteIfPossible(
                            [] { BVCloud::shared().applyPendingRemoteIfPossible(); });
                        return deviceOk();
                    }};
}

void addStoreStateParts(DeviceStateParts& parts)
{
    // Loaded from the store at each request, so it shows what is stored now.
    parts["store"] = [](Device&) { return BVStore::loadRootDictionary(); };
    parts["kept"] = [](Device&) { return keptRecords(); };
    // Only what tells invoices apart for the tests' oracle, far smaller than "store" and "kept":
    // "store" [[id, note]...] and "kept" [[id, note]...] over every kept file.
    parts["notes"] = [](Device&) {
        // Adds one pair for each invoice of a document; an absent id or note becomes an empty
        // string, so each pair has two entries.
        auto pairs = [](const Json& document, Json& into) {
            for (const Json& invoice : arrayForKey(document, "invoices"))
                into.push_back(Json::array(
                    {stringForKey(invoice, "id").value_or(""), stringForKey(invoice, "note").value_or("")}));
        };
        Json store = Json::array(), kept = Json::array();
        pairs(BVStore::loadRootDictionary(), store);
        // Pairs from all kept files go into one list in file order. An invoice kept in two files
        // appears twice, and which file it came from is seen only in "kept".
        for (const Json& file : keptRecords())
            pairs(file, kept);
        return Json{{"store", store}, {"kept", kept}};
    };
    parts["form"] = [](Device& device) { return Json{{"dirty", device.formDirty}}; };
}
