// The agreed bases' writer: its writes and removals, whatever form the document comes in, land in
// the order they were called; the worker's read sees what was queued before it; and a main-thread
// step called on the worker stops the program instead of waiting for itself.
#include "BVSyncBase.h"

#include "BackgroundWork.h"
#include "SyncTestFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One call of a writer, all with Former::Replaced unless said.
struct BaseStep {
    enum Kind {
        Bytes,        // the document's bytes
        Encoded,      // a parse holding the document under "data"
        EncodedNone,  // a parse without one: nothing written
        Staged,       // staged beside the base from a file holding the document
        StagedFailed, // a stage that failed: the former base goes
        Remove,
        BytesKeepingFormer, // Drive's upload: the former base kept as DriveBeforeUpload
    };
    Kind kind;
    std::string id; // the one invoice of the document, which is agreed on "v-<id>"
};

std::string documentHolding(const std::string& id)
{
    return R"({"version":2,"invoices":[{"id":")" + id + R"("}],"revenues":[]})";
}

Json agreedOnFor(const std::string& id)
{
    return Json("v-" + id);
}

// The id of the base's one invoice, or "" when the file holds no base agreed on it.
std::string baseInvoiceId(const std::optional<BVSyncBase>& base)
{
    if (!base) return "";
    const Json& invoices = base->document["invoices"];
    return invoices.empty() ? "" : stringForKey(invoices[0], "id").value_or("");
}

} // namespace

class BVSyncBaseWriterTest : public KavoliTest {
  protected:
    // Calls writer as step says, on the main thread.
    void call(BVSyncBaseWriter& writer, BVSyncBase::Side side, const BaseStep& step)
    {
        const auto bytes = std::make_shared<const std::string>(documentHolding(step.id));
        switch (step.kind) {
        case BaseStep::Bytes:
            return writer.write(BVSyncBaseSource::bytes(agreedOnFor(step.id), bytes));
        case BaseStep::Encoded:
        case BaseStep::EncodedNone: {
            Json holder = Json::object();
            if (step.kind == BaseStep::Encoded) holder["data"] = *parseJson(*bytes);
            return writer.write(BVSyncBaseSource::encoded(
                agreedOnFor(step.id), std::make_shared<const Json>(std::move(holder)), "data"));
        }
        case BaseStep::Staged: {
            const auto source = documentsDir() / ("staged-source-" + step.id + ".json");
            writeText(source, *bytes);
            auto staged = BVSyncBase::stageOnWorker(BVSyncBase::path(side), agreedOnFor(step.id), source);
            EXPECT_TRUE(staged);
            return writer.write(BVSyncBaseSource::staged(std::move(staged)));
        }
        case BaseStep::StagedFailed:
            return writer.write(BVSyncBaseSource::staged(std::nullopt));
        case BaseStep::Remove:
            return writer.remove();
        case BaseStep::BytesKeepingFormer:
            return writer.write(BVSyncBaseSource::bytes(agreedOnFor(step.id), bytes),
                                BVSyncBaseWriter::Former::Kept);
        }
    }
};

TEST_F(BVSyncBaseWriterTest, CallsQueuedBackToBackLandInTheirOrder)
{
    using S = BaseStep;
    struct Case {
        const char* name;
        bool drive;
        std::vector<BaseStep> steps;
        std::string base;         // the invoice of the base left, "" for none
        std::string beforeUpload; // Drive's kept former base, "" for none
    };
    const std::vector<Case> cases = {
        {"a write, a staged commit, a removal and a write",
         false,
         {{S::Bytes, "A"}, {S::Staged, "B"}, {S::Remove, ""}, {S::Bytes, "C"}},
         "C",
         ""},
        {"the removal last", false, {{S::Bytes, "A"}, {S::Staged, "B"}, {S::Remove, ""}}, "", ""},
        {"the staged commit last", false, {{S::Bytes, "A"}, {S::Remove, ""}, {S::Staged, "B"}}, "B", ""},
        {"a write after a staged commit", true, {{S::Staged, "A"}, {S::Bytes, "B"}}, "B", ""},
        {"a parse after bytes", false, {{S::Bytes, "A"}, {S::Encoded, "B"}}, "B", ""},
        {"bytes after a parse", false, {{S::Encoded, "A"}, {S::Bytes, "B"}}, "B", ""},
        {"a parse without the document leaves the base",
         false,
         {{S::Bytes, "A"}, {S::EncodedNone, "B"}},
         "A",
         ""},
        {"a stage that failed removes the base", false, {{S::Bytes, "A"}, {S::StagedFailed, ""}}, "", ""},
        {"an upload keeps the base it replaces",
         true,
         {{S::Bytes, "A"}, {S::BytesKeepingFormer, "B"}},
         "B",
         "A"},
        {"an upload on no base keeps none",
         true,
         {{S::Bytes, "A"}, {S::BytesKeepingFormer, "B"}, {S::Remove, ""}, {S::BytesKeepingFormer, "C"}},
         "C",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto side = c.drive ? BVSyncBase::Side::Drive : BVSyncBase::Side::Cloud;
        BVSyncBaseWriter& writer = c.drive ? BVSyncBaseWriter::drive() : BVSyncBaseWriter::cloud();
        for (const auto s :
             {BVSyncBase::Side::Cloud, BVSyncBase::Side::Drive, BVSyncBase::Side::DriveBeforeUpload})
            std::filesystem::remove(BVSyncBase::path(s));
        {
            // Every call is queued while the worker is busy: none lands before the others.
            WorkerHold hold;
            for (const BaseStep& step : c.steps)
                call(writer, side, step);
            EXPECT_FALSE(fileExists(BVSyncBase::path(side))) << "written on the main thread";
        }
        // The main thread's read waits for the writes queued before it.
        EXPECT_EQ(baseInvoiceId(writer.readOnMainThread(agreedOnFor(c.base))), c.base);
        EXPECT_EQ(fileExists(BVSyncBase::path(side)), !c.base.empty());
        const auto kept = BVSyncBase::path(BVSyncBase::Side::DriveBeforeUpload);
        EXPECT_EQ(baseInvoiceId(BVSyncBase::readOnWorker(kept, agreedOnFor(c.beforeUpload))), c.beforeUpload);
        EXPECT_EQ(fileExists(kept), !c.beforeUpload.empty());
    }
}

TEST_F(BVSyncBaseWriterTest, TheWorkersReadSeesTheWritesQueuedBeforeIt)
{
    std::optional<std::string> seen;
    for (const char* id : {"FIRST", "SECOND"}) {
        seen.reset();
        WorkerHold hold; // the write is still queued when the read is
        BVSyncBaseWriter::cloud().write(BVSyncBaseSource::bytes(
            agreedOnFor(id), std::make_shared<const std::string>(documentHolding(id))));
        BackgroundWork::run<std::string>(
            [file = BVSyncBase::path(BVSyncBase::Side::Cloud), agreedOn = agreedOnFor(id)] {
                return baseInvoiceId(BVSyncBase::readOnWorker(file, agreedOn));
            },
            [&](std::optional<std::string> read) { seen = read.value_or("(failed)"); });
        hold.release();
        ASSERT_TRUE(loop().runUntil([&] { return seen.has_value(); }, 30));
        EXPECT_EQ(*seen, id);
    }
}

class BVSyncBaseWriterDeathTest : public KavoliTest {};

// On the worker, the main thread's read would wait for the very task it runs in: the program
// stops there, naming the step, instead of hanging. The writes are stopped too, as they would no
// longer be ordered with the engine's others.
TEST_F(BVSyncBaseWriterDeathTest, AMainThreadStepCalledOnTheWorkerStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* step;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"readOnMainThread", [] { BVSyncBaseWriter::cloud().readOnMainThread(Json(1)); }},
        {"write",
         [] {
             BVSyncBaseWriter::drive().write(
                 BVSyncBaseSource::bytes(Json("F"), std::make_shared<const std::string>("{}")));
         }},
        {"remove", [] { BVSyncBaseWriter::cloud().remove(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_DEATH(
            {
                // A read waiting for itself would hang the worker: the test process ends after
                // a bounded wait instead, which fails the test.
                BackgroundWork::run([call = c.call] { call(); });
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::_Exit(0); // no static destructor: one would join the hung worker
            },
            std::string("BVSyncBaseWriter::") + c.step + ": called on the background worker");
    }
}
