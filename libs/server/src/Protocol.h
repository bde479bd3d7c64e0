#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vlt/server/Limits.h"
#include "vlt/server/Request.h"
#include "vlt/server/Store.h"

namespace vlt::server {

// One request as the transport delivers it.
struct Exchange
{
    std::string_view body;
    std::string source;  // the peer's address
    std::optional<std::string> bearer;
    std::optional<std::string> logKey;
    Section section = Section::LoginStatus;
};

// What to answer: a status, for 200 the link result, and the UTF-8 body.
struct Reply
{
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<int> result;
    int status = 200;
};

// The sections' rules over the store; no transport in here.
class Protocol
{
public:
    Protocol(Store& store, Limits limits)
        : m_store(store)
        , m_limits(limits)
    {}

    [[nodiscard]] Reply handle(const Exchange& exchange);

private:
    struct Caller;

    // Refuses a request without a valid session of an active user, or naming another user.
    std::optional<Reply> authenticate(const Exchange& exchange, const ParsedRequest& request, Caller& caller);
    // The live session of the request's token, if any (no refusal).
    std::optional<Session> sessionOf(const Exchange& exchange);
    // A refusal when the account or the source has failed too often lately.
    std::optional<Reply> limited(const std::string& account, const std::string& source);
    void recordFailure(const std::string& account, const std::string& source);

    Reply loginStatus(const ParsedRequest& request);
    Reply userLogin(const Exchange& exchange, const ParsedRequest& request);
    Reply loginDocument(const User& user);
    Reply checkPassword(const Exchange& exchange, const ParsedRequest& request, const Caller& caller);
    Reply updatePassword(const Exchange& exchange, const ParsedRequest& request, const Caller& caller);
    Reply sendLog(const Exchange& exchange, const ParsedRequest& request, const Caller& caller);
    Reply checkCompany(const ParsedRequest& request);
    Reply schedule(const ParsedRequest& request, const Caller& caller);
    Reply pcInfo(const ParsedRequest& request, const Caller& caller);

    Store& m_store;
    Limits m_limits;
    std::atomic<UnixTime> m_lastPrune{0};
};

}  // namespace vlt::server
