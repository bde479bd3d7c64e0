#include "SenderRules.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using vlt::vltlog::classifySend;
using vlt::vltlog::SendOutcome;

struct Case
{
    QString message;
    int result;
    SendOutcome expected;
};

TEST(SenderRulesTest, OnlyTheServersRefusalOfTheRecordItselfIsForGood)
{
    const Case cases[] = {
        {u""_s, 1, SendOutcome::Delivered},
        {u""_s, 0x101, SendOutcome::Delivered},
        {u""_s, 0x100, SendOutcome::Failed},  // low byte 0: not delivered
        {u"서버에 연결할 수 없습니다."_s, -1, SendOutcome::Failed},
        {u"서버와 보안 연결을 맺을 수 없습니다."_s, -2, SendOutcome::Failed},
        {u"서버가 요청을 거부했습니다(HTTP 400)."_s, 0, SendOutcome::Refused},
        {u"서버가 요청을 거부했습니다(HTTP 403)."_s, 0, SendOutcome::Refused},
        {u"서버가 요청을 거부했습니다(HTTP 413)."_s, 0, SendOutcome::Refused},
        {u"요청이 너무 큽니다."_s, 0, SendOutcome::Refused},
        {u"잘못된 요청입니다 (HTTP 400)"_s, 0, SendOutcome::Refused},
        {u"다른 사용자의 요청입니다 (HTTP 403)"_s, 0, SendOutcome::Refused},
        {u"세션이 만료되었습니다 (HTTP 401)"_s, 0, SendOutcome::Failed},
        {u"(HTTP 400) 잠시 후 다시 시도하십시오 (HTTP 429)"_s, 0, SendOutcome::Failed},
        {u"서버가 요청을 거부했습니다(HTTP 401)."_s, 0, SendOutcome::Failed},
        {u"서버가 요청을 거부했습니다(HTTP 429)."_s, 0, SendOutcome::Failed},
        {u"서버가 요청을 거부했습니다(HTTP 503)."_s, 0, SendOutcome::Failed},
        {u"서버가 요청을 거부했습니다(HTTP 4000)."_s, 0, SendOutcome::Failed},
        {u"서버가 요청을 처리하지 못했습니다."_s, 0, SendOutcome::Failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifySend(c.result, c.message), c.expected) << c.message.toStdString() << " " << c.result;
    }
}

}  // namespace
