#pragma once

#include <utility>

#include <QString>

#include "LinkMessages.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/LinkState.h"

// What every exported function of the link library does with a failure: the reason becomes the
// last message and the result is 0; nothing thrown below crosses the module boundary.
namespace vlt::link::facade {

inline int refuse(const QString& message)
{
    processLinkState().setLastMessage(message);
    return 0;
}

inline int refuse(const LinkFailure& error)
{
    return refuse(error.message);
}

// Runs a facade body; an exception ends in result `failure` with a generic reason.
template <class Body> int guardedOr(int failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        try {
            refuse(msg::unexpected());
        } catch (...) {
            // Nothing more can be done without memory.
        }
        return failure;
    }
}

// Runs a facade body; an exception ends in result 0 with a generic reason.
template <class Body> int guarded(Body&& body) noexcept
{
    return guardedOr(0, std::forward<Body>(body));
}

}  // namespace vlt::link::facade
