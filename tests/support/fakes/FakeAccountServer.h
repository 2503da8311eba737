#pragma once
// The account server for tests: its REST interface with a real server's rules, in memory.
// The first account registered owns the data, later ones wait as "pending"; data is read by
// owner, editor and viewer and written by owner and editor against the current "version";
// administration is the owner's, never on the owner; removing an account ends its tokens.

#include "FakeHttpServer.h"
#include "Json.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

class FakeAccountServer : public FakeHttpServer {
  public:
    FakeAccountServer();

    // Adds an account as if registered (createdAt from the server's clock); false when taken.
    bool addAccount(const std::string& username, const std::string& password, const std::string& role,
                    const std::string& displayName = "");
    // A new valid token of username, as a login would give.
    std::string tokenFor(const std::string& username);
    // Ends every token of username (an expired sign-in).
    void expireTokens(const std::string& username);
    // Changes the role of username as the owner's panel would; false when there is no such account.
    bool setRoleOf(const std::string& username, const std::string& role);
    // The role of username, or nullopt when there is no such account.
    std::optional<std::string> roleOf(const std::string& username) const;

    // Stores data as the next version; returns that version.
    std::int64_t putData(const Json& data);
    std::int64_t version() const;
    std::optional<Json> data() const;
    // Every stored document, oldest first (index i is version i + 1).
    std::vector<Json> versions() const;

    // The bodies of the PUTs of the data, in order of arrival (refused ones too).
    std::vector<Json> putBodies() const;

    // Registration times in milliseconds come from this clock (settable, so tests can fix them).
    void setNowMillis(std::int64_t millis);

  private:
    struct Account {
        std::string username, password, displayName, role;
        std::int64_t createdAt = 0;
    };

    FakeResponse reg(const FakeRequest& req);
    FakeResponse login(const FakeRequest& req);
    FakeResponse me(const FakeRequest& req);
    FakeResponse getData(const FakeRequest& req);
    FakeResponse setData(const FakeRequest& req);
    FakeResponse users(const FakeRequest& req);
    FakeResponse setRole(const FakeRequest& req);
    FakeResponse removeUser(const FakeRequest& req);

    // The account of the request's bearer token; caller holds state_.
    Account* authorized(const FakeRequest& req);
    Account* findLocked(const std::string& username);
    std::string newTokenLocked(const std::string& username);
    Json userJson(const Account& a) const;

    mutable std::mutex state_;
    std::vector<Account> accounts_;
    std::map<std::string, std::string> tokens_; // token -> username
    std::vector<Json> versions_;
    std::vector<Json> putBodies_;
    std::int64_t nowMillis_ = 1700000000000;
    std::mt19937_64 random_{std::random_device{}()};
};
