#pragma once
// A device signed in (or not) to the in-memory account server on 127.0.0.1: the server is the
// build's default address, the cloud engine is started as the app starts it, and settle() runs the
// virtual loop until no request is in flight (bounded in count and real time).

#include "FakeAccountServer.h"
#include "SyncTestFixture.h"

#include "HttpClient.h"

#include <cstdlib>
#include <optional>
#include <string>

class CloudServerTest : public SyncTest {
  protected:
    BVCloud& cloud = BVCloud::shared();
    FakeAccountServer server;

    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(server.start());
        setenv("KAVOLI_CLOUD_DEFAULT_URL", server.baseUrl().c_str(), 1);
    }
    void TearDown() override
    {
        HttpClient::shared().cancelAllForTesting();
        server.stop();
        unsetenv("KAVOLI_CLOUD_DEFAULT_URL");
        SyncTest::TearDown();
    }

    // Runs the loop until no request is in flight and nothing is posted; fails after 50 rounds.
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            ASSERT_TRUE(loop_->runUntil([] { return HttpClient::shared().inFlightCount() == 0; }, 60));
            loop_->runPending();
            if (HttpClient::shared().inFlightCount() == 0) return;
        }
        FAIL() << "requests kept coming";
    }
    // Moves the virtual clock, settling the requests that each step starts.
    void advance(double seconds)
    {
        const double step = 0.5;
        for (double done = 0; done < seconds; done += step) {
            loop_->advance(step);
            settle();
        }
    }
    bool untilHeld(std::size_t n = 1)
    {
        return loop_->runUntil([&] { return server.heldCount() >= n; }, 60);
    }

    struct Outcome {
        bool called = false, ok = false;
        std::optional<std::string> message;
    };
    BVCloud::Completion recorder(Outcome& outcome)
    {
        return [&outcome](bool ok, std::optional<std::string> message) { outcome = {true, ok, std::move(message)}; };
    }

    Outcome login(const std::string& user, const std::string& password = "pw")
    {
        Outcome outcome;
        cloud.loginWithUsername(user, password, recorder(outcome));
        settle();
        return outcome;
    }
    // An account of that role on the server, signed in on this device after the engine started.
    void signInAs(const std::string& user, const std::string& role)
    {
        server.addAccount(user, "pw", role, "Tên " + user);
        cloud.start();
        settle();
        Outcome outcome = login(user);
        ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
    }

    std::size_t puts() const { return server.countOf("PUT", "/api/data"); }
    std::size_t gets() const { return server.countOf("GET", "/api/data"); }
    // The ids of the invoices of a document.
    static std::string firstInvoiceId(const Json& document)
    {
        Json invoices = arrayForKey(document, "invoices");
        return invoices.empty() ? "" : stringForKey(invoices[0], "id").value_or("");
    }
    static Json documentObject(const std::string& id) { return *parseJson(documentWithInvoice(id)); }
    // A write of the user: an invoice saved.
    static void saveInvoice(const std::string& id) { ASSERT_TRUE(BVStore::upsertInvoice(Json{{"id", id}})); }
};
