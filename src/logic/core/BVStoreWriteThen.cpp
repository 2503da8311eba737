// The store writes that answer on the main loop instead of returning: for now the write itself
// runs before the call returns, and only its answer waits for the loop.
#include "BVStore.h"
#include "RunLoop.h"

#include <functional>
#include <utility>

namespace {

void answerLater(bool saved, std::function<void(bool)> done)
{
    RunLoop::main().post([saved, done = std::move(done)] {
        if (done) done(saved);
    });
}

} // namespace

void BVStore::upsertInvoiceWithThen(const Json& invoice, const Json& savedHouses, const Json& biEntries,
                                    BVStoreWriteDone done)
{
    answerLater(upsertInvoiceWith(invoice, savedHouses, biEntries), std::move(done));
}

void BVStore::upsertRevenueThen(const Json& record, BVStoreWriteDone done)
{
    answerLater(upsertRevenue(record), std::move(done));
}
