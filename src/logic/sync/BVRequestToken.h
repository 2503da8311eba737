#pragma once
// Whether a late answer still belongs to what asked for it. A request takes a ticket when it
// leaves; its answer, arriving later, asks the ticket whether it is still current and is dropped
// when it is not. beginAnew() makes every ticket handed out so far stale at once, so one token
// stands for one thing that can end under a request in flight:
// - the account server's sign-in (BVCloud's session): a sign-in, a sign-out or an expired
//   session begins anew; an answer about the old one changes nothing;
// - the account server's sync flight (BVCloud's flight): a cycle or restore push beginning, one
//   given up as stale, or a reset for tests begins anew; only the latest flight's answers
//   move the sync state;
// - the Google account (BVDrive's account session): a sign-out begins anew; an answer to a request
//   sent before it is not this device's.
// Tokens are independent of one another. Main thread only; a ticket holds on to its token, which
// outlives every request (the engines' are theirs for the life of the process).

#include <cstdint>

class BVRequestToken {
  public:
    class Ticket {
      public:
        // True while nothing began anew since the ticket was handed out.
        bool current() const { return number_ == token_->number_; }

      private:
        friend class BVRequestToken;
        Ticket(const BVRequestToken& token, std::uint64_t number) : token_(&token), number_(number) {}
        const BVRequestToken* token_;
        std::uint64_t number_;
    };

    // A ticket of what holds now.
    Ticket ticket() const { return Ticket(*this, number_); }
    // Every ticket handed out so far stops being current; answers the first ticket of what begins.
    Ticket beginAnew()
    {
        ++number_;
        return ticket();
    }

    BVRequestToken() = default;
    // Tickets point at their token: it never moves.
    BVRequestToken(const BVRequestToken&) = delete;
    BVRequestToken& operator=(const BVRequestToken&) = delete;

  private:
    std::uint64_t number_ = 0;
};
