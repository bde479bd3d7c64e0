#pragma once

#include <QString>

#include "LogDelivery.h"

namespace vlt::vltlog {

// How a record's failed send counts, from the link result and its last message. A result whose
// low byte is not 0 is a delivery. Result 0 with the server's refusal of the request itself
// (HTTP 400 malformed, 403 someone else's identity, 413 too large) is for good: sending the same
// record again can never succeed. Everything else (no connection, TLS, an expired session, a
// busy or unavailable server) is worth another try.
[[nodiscard]] SendOutcome classifySend(int result, const QString& lastMessage);

}  // namespace vlt::vltlog
