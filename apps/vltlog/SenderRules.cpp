/*
 * Maps one send reply to an outcome; the link result is tested before the HTTP status and flags.
 */
#include "SenderRules.h"

namespace vlt::vltlog {

SendOutcome classifySend(const SendReply& reply)
{
    // 256 is positive but its low byte is 0, so it falls through to the status checks.
    if (reply.result > 0 && (reply.result & 0xff) != 0) {
        return SendOutcome::Delivered;
    }
    if (reply.result < 0) {
        return SendOutcome::Failed;
    }
    const bool refusedForGood = reply.httpStatus == 400 || reply.httpStatus == 403 || reply.httpStatus == 413;
    return refusedForGood || reply.tooLarge || reply.declined ? SendOutcome::Refused : SendOutcome::Failed;
}

}  // namespace vlt::vltlog
