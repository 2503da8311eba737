// The data file: reading and normalising, the record lists, and the old-file retirement.
#include "DataFileFixture.h"

#include "BVStoreDocument.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <fstream>

namespace {

// The total is a double, so it is stored as a floating-point number even when a test passes a
// whole one such as 9.
Json invoice(const std::string& id, double total = 0)
{
    return Json{{"id", id}, {"ts", 1700000000.5}, {"total", total}};
}

class DataFileTest : public DataFileFixture {};

TEST_F(DataFileTest, EmptyStoreReadsEmptyAndCreatesNoFile)
{
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
    EXPECT_EQ(BVStore::loadRevenues(), Json::array());
    EXPECT_TRUE(BVStore::invoiceWithId("A").is_null());
    // The bytes offered for syncing are a complete, normalised document even though there is no
    // file behind them.
    EXPECT_EQ(parseJson(BVStore::syncFileData()),
              (Json{{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}}));
    // Reading must leave no trace: no file appears, the modification date stays 0 and no observer
    // is called.
    EXPECT_FALSE(fileExists(dataFile()));
    EXPECT_EQ(BVStore::localStoreModifiedDate(), 0.0);
    EXPECT_EQ(changes, 0);
}

TEST_F(DataFileTest, RecordsRoundTripWithUnknownKeysAndIntegerTypes)
{
    writeRaw(R"({"version":2,"invoices":[],"revenues":[],"extraTop":{"keep":[1,2]}})");
    // Whole numbers and fractions are mixed on purpose, with 0 beside 0.0, and futureKey stands
    // for data that the store has to carry along without knowing it.
    const Json record = {
        {"id", "INV-1"},
        {"ts", 1700000000.25},
        {"futureKey", {{"nested", true}}},
        {"sections", {{"muncua", {{{"weightKg", 12340}, {"tons", 12.34}, {"amount", 0}}}}}},
        {"salePrice", 0},
        {"revenue", 0.0},
    };
    ASSERT_TRUE(BVStore::upsertInvoice(record));

    // Checks both what the store answers and what a fresh parse of the file gives, so a difference
    // between memory and disk would show.
    for (const Json& stored : {BVStore::invoiceWithId("INV-1"), fileDocument()["invoices"][0]}) {
        EXPECT_EQ(stored, record);
        // Json compares 0 and 0.0 as equal, so the comparison above would miss a number that
        // changed its type; the types need checks of their own.
        EXPECT_TRUE(stored["sections"]["muncua"][0]["weightKg"].is_number_integer());
        EXPECT_TRUE(stored["salePrice"].is_number_integer());
        EXPECT_TRUE(stored["revenue"].is_number_float());
    }
    const Json document = fileDocument();
    EXPECT_EQ(document["extraTop"], (Json{{"keep", {1, 2}}}));
    EXPECT_TRUE(document["version"].is_number_integer());
}

// One file content and the document it must read as. The name becomes part of the test's name, and
// PrintTo makes GoogleTest print it in place of the raw bytes of the struct.
struct NormaliseCase {
    const char* name;
    const char* fileBytes;
    Json expected;
    friend void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.name; }
};

class NormaliseTest : public DataFileFixture, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseTest, ReadNormalisesAndNextWriteStoresIt)
{
    writeRaw(GetParam().fileBytes);
    EXPECT_EQ(BVStore::loadRootDictionary(), GetParam().expected);

    // Writing an unrelated key must store the normalised form of the rest too. For VersionOne the
    // file then holds version 2, the invoice A, an empty revenues list and the new biHistory.
    ASSERT_TRUE(BVStore::writeTopLevelKey("biHistory", Json::array()));
    Json written = GetParam().expected;
    written["biHistory"] = Json::array();
    EXPECT_EQ(fileDocument(), written);
}

// Stands above the suite that copies it, because objects of one source file are initialised in the
// order of their definitions.
const Json kEmptyDocument = {{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}};

// A version that is old, missing or a text becomes the number 2, and a record list of the wrong
// type becomes an empty one. A top-level array is taken as the list of invoices, its stray 3
// included, and savedHouses keeps its element 1 unfiltered.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseTest,
    ::testing::Values(
        NormaliseCase{"VersionOne",
                      R"({"version":1,"invoices":[{"id":"A"}],"revenues":[]})",
                      {{"version", 2}, {"invoices", {{{"id", "A"}}}}, {"revenues", Json::array()}}},
        NormaliseCase{
            "RevenuesText",
            R"({"invoices":[],"revenues":"x","savedHouses":[1]})",
            {{"version", 2}, {"invoices", Json::array()}, {"revenues", Json::array()}, {"savedHouses", {1}}}},
        NormaliseCase{"InvoicesObject", R"({"version":"2","invoices":{"id":"A"}})", kEmptyDocument},
        NormaliseCase{"TopLevelArray",
                      R"([{"id":"A"},3])",
                      {{"version", 2}, {"invoices", {{{"id", "A"}}, 3}}, {"revenues", Json::array()}}},
        NormaliseCase{"EmptyObject", "{}", kEmptyDocument}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataFileTest, UpsertReplacesFirstMatchOnlyAndAppendsOtherwise)
{
    // The list holds what an upsert has to step over: a bare number, a second record with the same
    // id, and an id that is a number.
    ASSERT_TRUE(BVStore::saveInvoices(Json{invoice("A", 1), 7, invoice("A", 2), {{"id", 5}}}));
    ASSERT_TRUE(BVStore::upsertInvoice(invoice("A", 9)));
    // A record without an id matches nothing, so it is appended rather than refused.
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"note", "no id"}}));
    ASSERT_TRUE(BVStore::upsertInvoice(invoice("B", 3)));

    EXPECT_EQ(BVStore::loadInvoices(),
              (Json{invoice("A", 9), 7, invoice("A", 2), {{"id", 5}}, {{"note", "no id"}}, invoice("B", 3)}));
    EXPECT_EQ(BVStore::invoiceWithId("A"), invoice("A", 9));
    // One notification for each of the four writes so far: the saved list and three upserts.
    EXPECT_EQ(changes, 4);

    // Unlike the upsert, a delete takes every record with the id, so both remaining A invoices go;
    // the bare number and the record with the numeric id stay.
    ASSERT_TRUE(BVStore::deleteInvoiceWithId("A"));
    EXPECT_EQ(BVStore::loadInvoices(), (Json{7, {{"id", 5}}, {{"note", "no id"}}, invoice("B", 3)}));
}

// A write of one record encodes that record alone into the bytes of the last write: whatever
// the write, the file holds exactly the bytes of the whole document encoded afresh.
TEST_F(DataFileTest, OneRecordWritesLeaveTheBytesOfTheWholeDocumentEncoded)
{
    const auto inv = [](const char* id, Json note) { return Json{{"id", id}, {"note", std::move(note)}, {"total", 1.5}}; };
    // The model is the expected document. Each step changes the store and the model in the same
    // way, and the two are compared after it.
    Json model = {{"version", 2},
                  {"invoices", Json::array({inv("A", "Mùn cưa"), inv("B", "tab\t\"q\""), inv("C", 3)})},
                  {"revenues", Json::array({{{"id", "R"}, {"tonsSold", 2.0}}})},
                  {"biHistory", Json::array({{{"biId", "x"}}})},
                  {"savedHouses", Json::array({{{"name", "Nhà A"}}})},
                  {"settingsByUser", Json::object()}};
    // Gives the store a last written version, whose bytes the first step can build on.
    ASSERT_TRUE(BVStore::saveRootDictionary(model));
    // Works on the underlying vector because erase_if needs the container itself. The elements
    // must be objects whose id, if there is one, is a text, or value() throws.
    const auto removeId = [](Json& list, const char* id) {
        std::erase_if(list.get_ref<Json::array_t&>(), [&](const Json& e) { return e.value("id", "") == id; });
    };
    // The write goes through the store; expected makes the same change to the model by hand.
    struct Step {
        const char* name;
        std::function<bool()> write;
        std::function<void(Json&)> expected;
        bool encodesWhole = false; // a change that does not say what it did
    };
    const Json house = {{"name", "Nhà B"}, {"priceT", 5}};
    const Json renamed = {{"name", "nhà b"}, {"priceT", 6}};
    // The steps build on each other, so their order matters. The invoices go from A, B, C to A, B,
    // C, D, then by deletes to B, D, then B, then none, which covers removing the first, a middle,
    // the last and the only element, each with different commas around it.
    const std::vector<Step> steps{
        {"replace, longer", [&] { return BVStore::upsertInvoice(inv("B", "một ghi chú dài hơn")); },
         [&](Json& m) { m["invoices"][1] = inv("B", "một ghi chú dài hơn"); }},
        {"replace, shorter", [&] { return BVStore::upsertInvoice(Json{{"id", "A"}}); },
         [&](Json& m) { m["invoices"][0] = Json{{"id", "A"}}; }},
        {"append", [&] { return BVStore::upsertInvoice(inv("D", nullptr)); },
         [&](Json& m) { m["invoices"].push_back(inv("D", nullptr)); }},
        {"delete the first", [] { return BVStore::deleteInvoiceWithId("A"); }, [&](Json& m) { removeId(m["invoices"], "A"); }},
        {"delete one between", [] { return BVStore::deleteInvoiceWithId("C"); }, [&](Json& m) { removeId(m["invoices"], "C"); }},
        {"delete the last", [] { return BVStore::deleteInvoiceWithId("D"); }, [&](Json& m) { removeId(m["invoices"], "D"); }},
        {"delete an absent id", [] { return BVStore::deleteInvoiceWithId("none"); }, [](Json&) {}},
        {"receipt photo id", [] { return BVStore::setRevenueImageDriveId(std::string("drive-1"), std::string("R")); },
         [](Json& m) { m["revenues"][0]["imageDriveId"] = "drive-1"; }},
        {"delete the only one", [] { return BVStore::deleteInvoiceWithId("B"); }, [&](Json& m) { removeId(m["invoices"], "B"); }},
        {"append to an empty list", [&] { return BVStore::upsertInvoice(inv("E", 1)); },
         [&](Json& m) { m["invoices"].push_back(inv("E", 1)); }},
        {"append again", [&] { return BVStore::upsertInvoice(inv("E2", 2)); },
         [&](Json& m) { m["invoices"].push_back(inv("E2", 2)); }},
        {"an invoice with a kept house and two tare entries",
         [&] {
             // One call changes three lists at once: the house, the invoice and both tare entries
             // must be in the file after this single write.
             return BVStore::upsertInvoiceWith(inv("K", 1), Json::array({house}),
                                               Json::array({{{"biId", "y"}}, {{"biId", "z"}}}));
         },
         [&](Json& m) {
             // The house lands at index 1, after "Nhà A", and the invoice at index 2, after E and
             // E2; the next step relies on both positions.
             m["savedHouses"].push_back(house);
             m["invoices"].push_back(inv("K", 1));
             m["biHistory"].push_back({{"biId", "y"}});
             m["biHistory"].push_back({{"biId", "z"}});
         }},
        {"again: the house replaced by its folded name, a tare entry already there left out",
         [&] {
             // "nhà b" differs from the stored "Nhà B" in case alone, so it counts as the same
             // house and replaces it. The tare entry y is already stored, and its version with n
             // must not overwrite the first.
             return BVStore::upsertInvoiceWith(inv("K", 2), Json::array({renamed}),
                                               Json::array({{{"biId", "y"}, {"n", 1}}}));
         },
         [&](Json& m) {
             m["savedHouses"][1] = renamed;
             m["invoices"][2] = inv("K", 2);
         }},
        {"an account's settings seeded",
         [] {
             // Choosing an account without stored settings writes a copy of the device's settings
             // under its name. The account is then left again so that the later steps run without
             // one; the answer kept is that of the write.
             const bool ok = BVStore::setActiveSettingsUsername(std::string("chu"));
             BVStore::setActiveSettingsUsername(std::nullopt);
             return ok;
         },
         [](Json& m) { m["settingsByUser"]["chu"] = BVStore::deviceBusinessSettings(); }},
        {"a new list between two others", [] { return BVStore::saveSavedSellHouses(Json::array({{{"name", "Bán"}}})); },
         [](Json& m) { m["savedSellHouses"] = Json::array({{{"name", "Bán"}}}); }},
        {"a new member sorting last", [] { return BVStore::writeTopLevelKey("zz", Json{{"a", 1}}); },
         [](Json& m) { m["zz"] = Json{{"a", 1}}; }},
        {"a new member sorting first", [] { return BVStore::writeTopLevelKey("Aa", 1); },
         [](Json& m) { m["Aa"] = 1; }},
        {"a whole list", [&] { return BVStore::saveInvoices(Json::array({inv("F", 1), inv("F", 2)})); },
         [&](Json& m) { m["invoices"] = Json::array({inv("F", 1), inv("F", 2)}); }},
        {"then one of its records", [&] { return BVStore::upsertInvoice(inv("F", 3)); },
         [&](Json& m) { m["invoices"][0] = inv("F", 3); }},
        {"delete an id two records share", [] { return BVStore::deleteInvoiceWithId("F"); },
         [&](Json& m) { removeId(m["invoices"], "F"); }, true},
        {"another program's file, then a replace",
         [&] {
             // The file changes behind the store's back, so the bytes of the last write no longer
             // apply. The replace has to start from the new content, or H would be lost and older
             // members would return.
             writeRaw(R"({"version":2,"invoices":[{"id":"G","n":1},{"id":"H"}],"revenues":[]})");
             return BVStore::upsertInvoice(Json{{"id", "G"}, {"n", 22}});
         },
         [](Json& m) {
             // The whole model is replaced, since nothing from the earlier steps survives in the
             // new file.
             m = {{"version", 2}, {"invoices", Json::array({{{"id", "G"}, {"n", 22}}, {{"id", "H"}}})}, {"revenues", Json::array()}};
         }},
        {"receipt appended", [] { return BVStore::upsertRevenue(Json{{"id", "S"}, {"tonsSold", 1}}); },
         [](Json& m) {
             // The store is expected to recompute a receipt as it saves it, so the model passes
             // its copy through the same function before comparing.
             Json computed = {{"id", "S"}, {"tonsSold", 1}};
             BVStore::recomputeRevenue(computed);
             m["revenues"].push_back(computed);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The counter runs on through the whole process, so only its growth during this step says
        // anything.
        const std::size_t wholeBefore = bvstore::wholeEncodingsForTesting();
        ASSERT_TRUE(step.write());
        // Without this check, a store that encoded the whole document each time would pass as
        // well, since the bytes would be the same.
        EXPECT_EQ(bvstore::wholeEncodingsForTesting() - wholeBefore, step.encodesWhole ? 1u : 0u);
        // The model is changed after the write because the account step copies the device settings
        // as they stand once the store has run.
        step.expected(model);
        // Compares bytes, not parsed values, so a misplaced comma, a different member order or a
        // leftover of a longer record shows up.
        EXPECT_EQ(rawFile(), dumpJson(model));
        EXPECT_EQ(BVStore::loadRootDictionary(), model);
    }
}

TEST_F(DataFileTest, DeletingAnAbsentIdStillWritesAndAnnounces)
{
    // There is no file yet, so the delete that finds nothing also creates the file, holding the
    // empty document.
    ASSERT_TRUE(BVStore::deleteInvoiceWithId("nothing"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fileDocument(), kEmptyDocument);
    EXPECT_GT(BVStore::localStoreModifiedDate(), 0.0);
}

TEST_F(DataFileTest, SaveListRefusesWhatIsNotAListAndTakesNullAsEmpty)
{
    // The braces decide the type: this is a list of one object, while the next line, with one pair
    // less, is the object itself and must be refused.
    ASSERT_TRUE(BVStore::saveRevenues(Json{{{"id", "R"}}}));
    EXPECT_FALSE(BVStore::saveRevenues(Json{{"id", "R"}}));
    // The refused save left the stored list as it was.
    EXPECT_EQ(BVStore::loadRevenues().size(), 1u);
    ASSERT_TRUE(BVStore::saveRevenues(nullptr));
    EXPECT_EQ(BVStore::loadRevenues(), Json::array());
    // Two notifications for three calls: the refused save announces nothing.
    EXPECT_EQ(changes, 2);
}

TEST_F(DataFileTest, DeleteRevenueAnswersThePhotoOfTheFirstMatch)
{
    struct Case {
        Json stored;
        std::optional<std::string> photo;
    };
    // With two records under one id, the photo of the first is answered although both are deleted.
    // An imageFile that is null or a number gives no photo, and so does an id that is not found.
    const Case cases[] = {
        {Json{{{"id", "R"}, {"imageFile", "a.jpg"}}, {{"id", "R"}, {"imageFile", "b.jpg"}}}, "a.jpg"},
        {Json{{{"id", "R"}, {"imageFile", nullptr}}}, std::nullopt},
        {Json{{{"id", "R"}, {"imageFile", 12}}}, std::nullopt},
        {Json{{{"id", "other"}, {"imageFile", "c.jpg"}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(BVStore::saveRevenues(c.stored));
        // Starts as false so that the check below proves the call set it. It must be true even
        // where no photo is answered, because a missing photo does not mean a failed write.
        bool written = false;
        EXPECT_EQ(BVStore::deleteRevenueWithId("R", &written), c.photo) << c.stored;
        EXPECT_TRUE(written);
        EXPECT_TRUE(BVStore::revenueWithId("R").is_null());
    }
}

TEST_F(DataFileTest, DriveIdOfAReceiptPhotoIsWrittenOnlyOnAChange)
{
    ASSERT_TRUE(BVStore::saveRevenues(Json{{{"id", "R"}, {"imageFile", "p.jpg"}}}));
    struct Step {
        std::optional<std::string> driveId;
        std::optional<std::string> recordId;
        Json expectedDriveId; // null: the key is absent
        int writes;
    };
    // The steps share one record, so each starts from the drive id the step before left behind.
    const Step steps[] = {
        {"", "R", nullptr, 0},           // nothing to remove
        {"D1", "R", "D1", 1},            // recorded
        {"D1", "R", "D1", 0},            // the same id again
        {"D1", "missing", "D1", 0},      // no such record
        {"D2", std::nullopt, "D1", 0},   // no record id
        {"D2", "R", "D2", 1},            // replaced
        {std::nullopt, "R", nullptr, 1}, // removed
    };
    for (const auto& step : steps) {
        const int before = changes;
        // True does not mean that something was written: steps that change nothing, even those
        // with a missing record or no record id, also succeed.
        EXPECT_TRUE(BVStore::setRevenueImageDriveId(step.driveId, step.recordId));
        const Json record = BVStore::revenueWithId("R");
        // The key is looked up first because the record is const, and operator[] on a const Json
        // must not be given a missing key.
        EXPECT_EQ(hasKey(record, "imageDriveId") ? record["imageDriveId"] : Json(), step.expectedDriveId);
        EXPECT_EQ(record["imageFile"], "p.jpg");
        EXPECT_EQ(changes - before, step.writes) << step.driveId.value_or("null");
    }
}

TEST_F(DataFileTest, OldDataFileIsMovedAsideOnlyWhileNoDataFileExists)
{
    const auto old = docs / "invoices.json";
    const auto backup = docs / "invoices.json.v1.bak";
    // An older backup is already in place, to show that moving the old file aside replaces it
    // instead of failing.
    ASSERT_TRUE(writeFileAtomically(backup, "older backup").ok);
    ASSERT_TRUE(writeFileAtomically(old, R"([{"id":"OLD"}])").ok);

    // The read moves the old file but does not import it: its invoice OLD is not in the answer.
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
    EXPECT_FALSE(fileExists(old));
    EXPECT_EQ(readFile(backup), R"([{"id":"OLD"}])");

    // From here on a data file exists, so a new invoices.json must be left where it is.
    ASSERT_TRUE(BVStore::saveInvoices(Json::array()));
    ASSERT_TRUE(writeFileAtomically(old, "new old file").ok);
    BVStore::loadInvoices();
    EXPECT_EQ(readFile(old), "new old file");
}

TEST_F(DataFileTest, ReadsFollowTheFileWhenAnotherProgramChangesIt)
{
    writeRaw(R"({"invoices":[{"id":"A"}]})");
    EXPECT_FALSE(BVStore::invoiceWithId("A").is_null());

    writeRaw(R"({"invoices":[{"id":"B"}]})"); // same size, new file
    EXPECT_TRUE(BVStore::invoiceWithId("A").is_null());
    EXPECT_FALSE(BVStore::invoiceWithId("B").is_null());

    // Rewritten in place with the same size: the modification time tells the versions apart.
    const auto before = std::filesystem::last_write_time(dataFile());
    {
        // Opened for reading and writing, the file keeps its content and is not truncated. The
        // inner block closes the stream, so the byte is on disk before the time is set.
        std::fstream file(dataFile(), std::ios::in | std::ios::out | std::ios::binary);
        // Counting from 0, offset 20 is the letter between the quotes of the id: the text up to
        // and including the opening quote takes positions 0 to 19. B becomes C and the size stays
        // the same.
        file.seekp(20);
        file.put('C');
    }
    // Set by hand because a quick rewrite can fall within the same clock tick; a single nanosecond
    // must be enough to tell the versions apart.
    std::filesystem::last_write_time(dataFile(), before + std::chrono::nanoseconds(1));
    EXPECT_FALSE(BVStore::invoiceWithId("C").is_null());

    std::filesystem::remove(dataFile());
    EXPECT_EQ(BVStore::loadInvoices(), Json::array());
}

// A parse begun on a worker thread (at launch, or when another program changed the file) serves
// the next read only while the file is still the one it read.
TEST_F(DataFileTest, ReadsAfterABackgroundParseFollowTheFile)
{
    // Says what happens to the file between the start of the parse and the next read, and what
    // that read must answer.
    struct Case {
        const char* what;
        bool changeWhileParsing;
        bool removeWhileParsing;
        Json expected;
    };
    const Case cases[] = {
        {"file unchanged", false, false, Json::array({{{"id", "B"}}})},
        {"replaced meanwhile", true, false, Json::array({{{"id", "C2"}}})},
        {"removed meanwhile", false, true, Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round begins with A already read, so a stale answer would show as A and a misused
        // background parse as B.
        writeRaw(R"({"invoices":[{"id":"A"}]})");
        ASSERT_FALSE(BVStore::invoiceWithId("A").is_null());

        // Holding the parse keeps it pending for as long as the test needs, so the outcome does
        // not depend on the speed of the worker thread.
        bvstore::holdBackgroundReadsForTesting(true);
        writeRaw(R"({"invoices":[{"id":"B"}]})");
        BVStore::readDataFileInBackground();
        EXPECT_TRUE(bvstore::backgroundReadPendingForTesting());
        BVStore::readDataFileInBackground(); // one at a time
        // The parse was started for the file with B. If its result were used without checking the
        // file again, this case would answer B instead of C2.
        if (c.changeWhileParsing) writeRaw(R"({"invoices":[{"id":"C2"}]})");
        if (c.removeWhileParsing) std::filesystem::remove(dataFile());
        EXPECT_EQ(BVStore::loadInvoices(), c.expected); // waits for the held parse
        EXPECT_FALSE(bvstore::backgroundReadPendingForTesting());
        bvstore::holdBackgroundReadsForTesting(false);
    }

    // Nothing to parse: the file is the one last read, or there is none.
    writeRaw(R"({"invoices":[{"id":"D"}]})");
    ASSERT_FALSE(BVStore::invoiceWithId("D").is_null());
    BVStore::readDataFileInBackground();
    EXPECT_FALSE(bvstore::backgroundReadPendingForTesting());
    std::filesystem::remove(dataFile());
    BVStore::readDataFileInBackground();
    EXPECT_FALSE(bvstore::backgroundReadPendingForTesting());
}

// A write while a background parse of the file it replaces is still under way: the write is what
// later reads see, and an unreadable file it replaces is still kept aside first.
TEST_F(DataFileTest, AWriteDuringABackgroundParseKeepsItsOwnDocument)
{
    // The second "invoices" member makes the store treat this file as unreadable, so A must not
    // turn up in the result.
    writeRaw(R"({"invoices":[{"id":"A"}],"revenues":[],"invoices":7})");
    bvstore::holdBackgroundReadsForTesting(true);
    BVStore::readDataFileInBackground();
    // The parse is still held here. The write must neither wait for a result to merge nor be
    // overwritten once the parse is let go.
    ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", "B"}}));
    bvstore::holdBackgroundReadsForTesting(false);
    EXPECT_EQ(BVStore::loadInvoices(), (Json{{{"id", "B"}}}));
    EXPECT_EQ(fileDocument()["invoices"], (Json{{{"id", "B"}}}));
    bool kept = false;
    // The end of the name varies, so the folder is searched for the prefix; rfind with position 0
    // matches at the start of the name only.
    for (const auto& entry : std::filesystem::directory_iterator(docs))
        kept = kept || entry.path().filename().string().rfind("brevana-data.json.unreadable-", 0) == 0;
    EXPECT_TRUE(kept);
}

TEST_F(DataFileTest, ValuesWithoutAJsonFormReadBackAsTheFileHoldsThem)
{
    // One value at a time, so that each check (numbers before, texts while encoding) is seen alone,
    // through a one-record write and a whole-list write.
    struct Value {
        const char* what;
        std::function<void(Json&)> put;
        std::function<void(const Json&)> check;
    };
    // NaN and infinity have no JSON form and read back as null. A byte that is not valid UTF-8
    // becomes U+FFFD, the bytes EF BF BD, in a text as well as in a key. The literals are split
    // because a hex escape would otherwise take the following d as another digit.
    const std::vector<Value> values{
        {"not a number", [](Json& r) { r["v"] = std::nan(""); }, [](const Json& r) { EXPECT_TRUE(r["v"].is_null()); }},
        {"infinite", [](Json& r) { r["v"] = HUGE_VAL; }, [](const Json& r) { EXPECT_TRUE(r["v"].is_null()); }},
        {"invalid text", [](Json& r) { r["v"] = std::string("b\xff" "d"); },
         [](const Json& r) { EXPECT_EQ(r["v"], "b\xEF\xBF\xBD" "d"); }},
        {"invalid key", [](Json& r) { r[std::string("k\xff")] = 1; },
         [](const Json& r) { EXPECT_EQ(r[std::string("k\xEF\xBF\xBD")], 1); }},
    };
    const std::vector<std::pair<const char*, std::function<bool(const Json&)>>> writes{
        {"upsert", [](const Json& r) { return BVStore::upsertInvoice(r); }},
        {"whole list", [](const Json& r) { return BVStore::saveInvoices(Json::array({r})); }},
    };
    for (const auto& [write, perform] : writes) {
        for (const Value& value : values) {
            SCOPED_TRACE(std::string(write) + ", " + value.what);
            Json record = invoice("N");
            value.put(record);
            ASSERT_TRUE(perform(record));
            const Json stored = BVStore::invoiceWithId("N");
            value.check(stored);
            // What the store answers must be what the file holds, not the value that was passed
            // in.
            EXPECT_EQ(stored, fileDocument()["invoices"][0]);
            // Emptied so that the next upsert appends a new N instead of replacing this one.
            ASSERT_TRUE(BVStore::saveInvoices(Json::array()));
        }
    }
}

TEST_F(DataFileTest, SerializedInvoicesKeepTheRestOfTheDocument)
{
    writeRaw(R"({"version":2,"invoices":[{"id":"A"}],"revenues":[{"id":"R"}],"other":1})");
    // The new list goes into the returned bytes only; the other members come from the current
    // file.
    const auto encoded = parseJson(BVStore::serializedDataForInvoices(Json{{{"id", "Z"}}}));
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)["invoices"], (Json{{{"id", "Z"}}}));
    EXPECT_EQ((*encoded)["revenues"], (Json{{{"id", "R"}}}));
    EXPECT_EQ((*encoded)["other"], 1);
    // Null is taken as an empty list, as it is when a list is saved.
    EXPECT_EQ(parseJson(BVStore::serializedDataForInvoices(nullptr)).value()["invoices"], Json::array());
    EXPECT_EQ(BVStore::invoiceWithId("A"), (Json{{"id", "A"}})); // nothing written
    EXPECT_EQ(changes, 0);
}

TEST_F(DataFileTest, RevenueImagesFolderIsCreatedInTheDocumentsFolder)
{
    // Asking for the path is enough to create the folder; no photo has been stored before.
    const auto folder = BVStore::revenueImagesDirectory();
    EXPECT_EQ(folder, docs / "revenue-images");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

} // namespace
