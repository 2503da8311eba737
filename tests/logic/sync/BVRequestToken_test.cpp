#include "BVRequestToken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Moves on two tokens, a and b, one letter each: lower case takes a ticket of that token, upper
// case begins it anew (and keeps the ticket that answers). expected tells, for each ticket in the
// order taken, whether it is still current after the last move ('1') or not ('0').
TEST(BVRequestTokenTest, BeginningAnewMakesEveryEarlierTicketOfThatTokenStale)
{
    const struct {
        const char* name;
        std::string moves;
        std::string expected;
    } cases[] = {
        {"tickets stay current while nothing begins", "aaa", "111"},
        {"beginning anew stales every earlier ticket", "aaA", "001"},
        {"a ticket taken after beginning anew is current", "Aa", "11"},
        {"each beginning stales the one before", "aAA", "001"},
        {"a ticket taken between two beginnings goes stale", "AaAa", "0011"},
        {"the other token's tickets stay current", "abA", "011"},
        {"beginning the other anew leaves this one's alone", "abBa", "1011"},
        {"both begun anew", "abAB", "0011"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BVRequestToken a, b;
        std::vector<BVRequestToken::Ticket> tickets;
        for (char move : c.moves) {
            BVRequestToken& token = (move == 'a' || move == 'A') ? a : b;
            tickets.push_back(move == 'a' || move == 'b' ? token.ticket() : token.beginAnew());
        }
        std::string current;
        for (const auto& ticket : tickets)
            current += ticket.current() ? '1' : '0';
        EXPECT_EQ(current, c.expected);
    }
}

} // namespace
