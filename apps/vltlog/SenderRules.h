#pragma once

#include "LogDelivery.h"

namespace vlt::vltlog {

// What the link library said about one record's send.
struct SendReply
{
    int result = 0;         // the link result: low byte not 0 delivered, 0 refused, below 0 unreachable
    int httpStatus = 0;     // the reply's HTTP status; 0 when no reply came
    bool declined = false;  // the server processed the record and answered result 0
    bool tooLarge = false;  // refused before sending: larger than the server takes
};

// How a record's send counts. A result whose low byte is not 0 is a delivery. The server's
// refusal of the record itself is for good, since sending the same record again can never
// succeed: HTTP 400 malformed, 403 someone else's identity, 413 too large, a record too large to
// send at all, and a processed request answered with result 0. Everything else (no connection,
// TLS, an expired session, a busy or unavailable server, a reply without a result) is worth
// another try.
[[nodiscard]] SendOutcome classifySend(const SendReply& reply);

}  // namespace vlt::vltlog
