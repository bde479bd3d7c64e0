#include "SenderRules.h"

#include <gtest/gtest.h>

namespace {

using vlt::vltlog::classifySend;
using vlt::vltlog::SendOutcome;
using vlt::vltlog::SendReply;

struct Case
{
    SendReply reply;
    SendOutcome expected;
};

TEST(SenderRulesTest, OnlyTheServersRefusalOfTheRecordItselfIsForGood)
{
    const Case cases[] = {
        {{1, 200, false, false}, SendOutcome::Delivered},
        {{0x101, 200, false, false}, SendOutcome::Delivered},
        {{0x100, 200, false, false}, SendOutcome::Failed},  // low byte 0: not delivered
        {{-1, 0, false, false}, SendOutcome::Failed},       // no connection, timeout
        {{-2, 0, false, false}, SendOutcome::Failed},       // TLS refused
        {{0, 400, false, false}, SendOutcome::Refused},
        {{0, 403, false, false}, SendOutcome::Refused},
        {{0, 413, false, false}, SendOutcome::Refused},
        {{0, 0, false, true}, SendOutcome::Refused},    // too large to send at all
        {{0, 200, true, false}, SendOutcome::Refused},  // processed and answered 0
        {{0, 200, false, false}, SendOutcome::Failed},  // a reply without a result
        {{0, 401, false, false}, SendOutcome::Failed},  // session expired: log in again
        {{0, 429, false, false}, SendOutcome::Failed},
        {{0, 503, false, false}, SendOutcome::Failed},
        {{0, 302, false, false}, SendOutcome::Failed},
        {{0, 0, false, false}, SendOutcome::Failed},  // no session to send with
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifySend(c.reply), c.expected)
            << c.reply.result << " " << c.reply.httpStatus << " " << c.reply.declined << " " << c.reply.tooLarge;
    }
}

}  // namespace
