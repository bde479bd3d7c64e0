/*
 * Answers client requests: handle parses the body for its section and passes it to the method for
 * that section, which turns store lookups into a Reply. Login status, login and company check need
 * no session; the other sections go through authenticate first, which fills the Caller they work
 * from. A Reply carries a status for malformed input, token or storage trouble and a result number
 * for the outcome of a request. Password checks share one pattern: limited runs before the check
 * and recordFailure after a wrong password, both under the same account and source keys.
 */
#include "Protocol.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <mutex>

#include <pugixml.hpp>

#include "vlt/server/Limits.h"
#include "vlt/server/Password.h"
#include "vlt/server/Store.h"
#include "vlt/server/Tokens.h"

namespace vlt::server {
namespace {

// Texts the link library hands to the user (VLT_GetLastMessage): short, Korean.
// Why one text: a refusal must not tell whether the company or user id exists or is limited.
constexpr const char* kLoginRefused = "회사 ID, 사용자 ID 또는 비밀번호가 올바르지 않습니다.";
// Sent when the source, not the account, is over its limit, so it tells nothing about any account.
constexpr const char* kTooManyAttempts = "로그인 시도가 너무 많습니다. 잠시 후 다시 시도하십시오.";
constexpr const char* kWrongPassword = "비밀번호가 올바르지 않습니다.";
// The text promises five minutes, while the limit applied is
// m_limits.passwordCheckValiditySeconds; change them together.
constexpr const char* kCheckFirst = "비밀번호를 확인한 뒤 5분 안에 변경하십시오.";
constexpr const char* kPasswordPolicy = "새 비밀번호가 비밀번호 정책에 맞지 않습니다.";
constexpr const char* kPasswordSame = "현재 비밀번호와 새 비밀번호가 동일합니다.";

// Texts of refusals by status.
constexpr const char* kStorageDown = "storage unavailable";

// An unfilled request field holds this word.
constexpr std::string_view kUnfilled = "value";

// Wall-clock time, because the values are stored with sessions and failures and compared again in
// later requests.
UnixTime nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// For requests that are refused or cannot be served; the result number stays at its default.
Reply status(int code, std::string text)
{
    Reply reply;
    reply.status = code;
    reply.body = std::move(text);
    return reply;
}

// For requests that were processed, including those answered "no". The status stays at its
// default, and userLogin takes 200 there to mean success.
Reply result(int value, std::string body = {})
{
    Reply reply;
    reply.result = value;
    reply.body = std::move(body);
    return reply;
}

Reply storageDown()
{
    return status(503, kStorageDown);
}

// Key for counting failures of one account, such as "account:acme/kim". The prefix keeps it apart
// from the "source:" keys, which go through the same store calls.
std::string accountScope(std::string_view company, std::string_view user)
{
    std::string scope = "account:";
    scope += company;
    scope += '/';
    scope += user;
    return scope;
}

std::string sourceScope(std::string_view source)
{
    return "source:" + std::string(source);
}

std::string documentText(const pugi::xml_document& document)
{
    struct Writer : pugi::xml_writer
    {
        std::string text;

        // pugixml may deliver the text in several chunks, so each is appended.
        void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;

    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.text;
}

// The value is set as text, so pugixml escapes characters such as "&" and "<" on saving. An empty
// value still adds its element.
void addElement(pugi::xml_node& parent, const char* name, const std::string& value)
{
    parent.append_child(name).text().set(value.c_str());
}

// A password the server would accept as new: long enough, with letters and digits.
bool meetsPolicy(const std::string& password, int minLength)
{
    // The length is in bytes, not characters: a Hangul syllable counts as three in UTF-8. A policy
    // minimum below kPasswordFloor is raised to it.
    const auto length = static_cast<int>(password.size());
    if (length < std::max(minLength, kPasswordFloor) || length > kPasswordCeiling) {
        return false;
    }
    const bool letter = std::any_of(password.begin(), password.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    const bool digit =
        std::any_of(password.begin(), password.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
    // Taking unsigned char matters: as negative signed values, UTF-8 bytes above 0x7F would pass
    // for control characters. Such bytes are allowed but count neither as letter nor as digit.
    const bool control =
        std::any_of(password.begin(), password.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    return letter && digit && !control;
}

// Reads a policy number, giving 0 for empty text, a non-digit or too large a value: "12" gives 12,
// "12a" gives 0. The range test runs before each multiplication, so the value reaches at most
// 1000009 and cannot overflow. In updatePassword a 0 leaves kPasswordFloor as the minimum.
int toInt(const std::string& text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 100000) {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The longest value, in characters, that the schedule and PC-information requests take.
constexpr std::size_t kMaxValueChars = 256;
// The longest number taken; more digits could overflow a 64-bit count.
constexpr std::size_t kMaxNumberDigits = 18;

// Counts the bytes that start a character by skipping continuation bytes, which have the form
// 10xxxxxx. A three-byte Hangul syllable such as EA B0 80 counts once, for EA.
std::size_t utf8Chars(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// The name of the first field longer than kMaxValueChars, or empty.
std::string oversizedField(const ParsedRequest& request)
{
    for (const auto& [name, value] : request.fields) {
        if (utf8Chars(value) > kMaxValueChars) {
            return name;
        }
    }
    return {};
}

// Takes plain digits only: no sign, blank or empty text. Eighteen digits stay below the 64-bit
// maximum of about 9.2e18, so the from_chars result needs no check.
std::optional<std::int64_t> decimal(std::string_view text)
{
    if (text.empty() || text.size() > kMaxNumberDigits
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Each entry "<mount point>:<size MB>:<free MB>", entries joined by ";". The mount point may hold
// ":" itself, so the two numbers are taken from the end.
bool wellFormedDisks(std::string_view disks)
{
    // An empty list is well formed. In "/mnt:a:500:120" the last colon is at 10 and the one before
    // it at 6, which leaves "/mnt:a" as the mount point.
    while (!disks.empty()) {
        const std::size_t semicolon = disks.find(';');
        const std::string_view entry = disks.substr(0, semicolon);
        const std::size_t freeAt = entry.rfind(':');
        // Position 0 is refused here because freeAt - 1 below would wrap around and search the
        // whole entry again.
        if (freeAt == std::string_view::npos || freeAt == 0) {
            return false;
        }
        const std::size_t sizeAt = entry.rfind(':', freeAt - 1);
        if (sizeAt == std::string_view::npos || sizeAt == 0 || !decimal(entry.substr(sizeAt + 1, freeAt - sizeAt - 1))
            || !decimal(entry.substr(freeAt + 1))) {
            return false;
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        disks.remove_prefix(semicolon + 1);
        // Nothing after a semicolon means a trailing separator, so "/:500:120;" is refused.
        if (disks.empty()) {
            return false;
        }
    }
    return true;
}

// A verifier to check against when the account does not exist, so that a refusal takes as long
// whether or not the user is known.
const std::string& decoyVerifier()
{
    // Hashed once, on first use, and kept; C++ guards the initialisation of a local static against
    // concurrent first calls.
    static const std::string verifier = hashPassword("decoy-password-never-matches").value_or(std::string());
    return verifier;
}

}  // namespace

// The state of a request that needs a session.
struct Protocol::Caller
{
    // Both members are copies made by authenticate, so a handler sees the values from that moment
    // even after it writes to the store.
    Session session;
    User user;
};

Reply Protocol::handle(const Exchange& exchange)
{
    const auto request = parseRequest(exchange.section, exchange.body);
    if (!request) {
        return status(400, request.error());
    }
    // The sections that need a session are listed by name and break out to the authentication
    // below.
    switch (exchange.section) {
    case Section::LoginStatus:
        return loginStatus(*request);
    case Section::UserLogin:
        return userLogin(exchange, *request);
    case Section::CheckCompany:
        return checkCompany(*request);
    case Section::CheckPassword:
    case Section::UpdatePassword:
    case Section::SendLog:
    case Section::Schedule:
    case Section::PCInfo:
        break;
    }
    Caller caller;
    // A value here is the refusal to send; nullopt means that `caller` has been filled.
    if (std::optional<Reply> refused = authenticate(exchange, *request, caller)) {
        return *refused;
    }
    switch (exchange.section) {
    case Section::CheckPassword:
        return checkPassword(exchange, *request, caller);
    case Section::UpdatePassword:
        return updatePassword(exchange, *request, caller);
    case Section::SendLog:
        return sendLog(exchange, *request, caller);
    case Section::Schedule:
        return schedule(*request, caller);
    case Section::PCInfo:
        return pcInfo(*request, caller);
    // Reached by a section that passes the first switch but has no case here, so a new session
    // section needs an entry in both.
    default:
        return status(400, "unknown section");
    }
}

// Returns the refusal to send, or nullopt once `caller` is filled. The cheap checks of the token's
// presence and form come before any store access, and the session is looked up by the token's
// hash, not by the token.
std::optional<Reply> Protocol::authenticate(const Exchange& exchange, const ParsedRequest& request, Caller& caller)
{
    if (!exchange.bearer) {
        return status(401, "token missing");
    }
    if (!wellFormedToken(*exchange.bearer)) {
        return status(401, "token unknown");
    }
    const std::string hash = tokenHash(*exchange.bearer);
    const auto session = m_store.findSession(hash);
    // Two levels are tested: an empty outer value means the store failed, an empty inner one that
    // no such session exists. The first answers 503 and the second 401, so an outage does not look
    // like a bad token.
    if (!session) {
        return storageDown();
    }
    const UnixTime now = nowSeconds();
    if (!*session || !(*session)->live) {
        return status(401, "token unknown");
    }
    // Idle time runs from lastSeen, which touchSession moves on, while the lifetime runs from
    // created and cannot be extended by use. A session exactly at a limit still passes.
    if (now - (*session)->lastSeen > m_limits.sessionIdleSeconds
        || now - (*session)->created > m_limits.sessionLifetimeSeconds) {
        (void)m_store.endSession(hash);
        return status(401, "token expired");
    }
    // The user is read again for each authenticated request, so an account that stops being active
    // loses its session at its next request.
    const auto user = m_store.findUser((*session)->company, (*session)->userId);
    if (!user) {
        return storageDown();
    }
    if (!*user || (*user)->status != UserStatus::Active) {
        (void)m_store.endSession(hash);
        return status(401, "token expired");
    }
    // The identity is the session's; a request naming someone else is refused.
    const std::string company = request.field("COMPANYID");
    const std::string userId = request.field("USERID");
    if ((!company.empty() && company != (*session)->company) || (!userId.empty() && userId != (*session)->userId)) {
        return status(403, "identity is not the session's");
    }
    // Comes after the identity check, so a request refused above does not extend the session. The
    // stored address and client id are passed back unchanged.
    if (!m_store.touchSession(hash, now, (*session)->lastIp, (*session)->lastClientId)) {
        return storageDown();
    }
    caller.session = **session;
    caller.user = **user;
    return std::nullopt;
}

// Decides whether a password may be tried at all, and must run before verification. With a limit
// of 5, five failures inside the window block the sixth attempt, even with the right password.
std::optional<Reply> Protocol::limited(const std::string& account, const std::string& source)
{
    const UnixTime since = nowSeconds() - m_limits.failureWindowSeconds;
    const auto bySource = m_store.countFailedLogins(source, since);
    const auto byAccount = m_store.countFailedLogins(account, since);
    if (!bySource || !byAccount) {
        return storageDown();
    }
    if (*bySource >= m_limits.failuresPerSource) {
        return status(429, kTooManyAttempts);
    }
    // A limited account gets the ordinary login refusal, so the caller cannot tell it from a wrong
    // password. The source test comes first, so when both limits are reached the answer is 429.
    if (*byAccount >= m_limits.failuresPerAccount) {
        return result(0, kLoginRefused);
    }
    return std::nullopt;
}

// Counts the failure under both keys: one source trying many accounts fills the source count, and
// many sources trying one account fill the account count. Store errors are ignored here, since the
// caller sends its refusal either way.
void Protocol::recordFailure(const std::string& account, const std::string& source)
{
    const UnixTime now = nowSeconds();
    (void)m_store.recordFailedLogin(account, now);
    (void)m_store.recordFailedLogin(source, now);
    // Old failures no longer count; forget them now and then.
    UnixTime last = m_lastPrune.load();
    // If several threads get here at once, compare_exchange_strong lets one of them move the time
    // forward and prune; the others find it changed and skip. Pruning drops only failures older
    // than the window that limited counts.
    if (now - last > m_limits.failureWindowSeconds && m_lastPrune.compare_exchange_strong(last, now)) {
        (void)m_store.pruneFailedLogins(now - m_limits.failureWindowSeconds);
    }
}

Reply Protocol::loginStatus(const ParsedRequest& request)
{
    const auto user = m_store.findUser(request.field("COMPANYID"), request.field("USERID"));
    if (!user) {
        return storageDown();
    }
    // An existing account that is not active answers 99 without a document.
    if (*user && (*user)->status != UserStatus::Active) {
        return result(99);
    }
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("response");
    // These defaults also serve an unknown user, who gets the same document as a user without a
    // live session.
    std::string live = "0";
    std::string ip;
    std::string clientId;
    if (*user) {
        const auto session = m_store.findLiveSession((*user)->company, (*user)->userId);
        if (!session) {
            return storageDown();
        }
        const UnixTime now = nowSeconds();
        // The same two limits as in authenticate, because a session past them may still be marked
        // live in the store until a request with its token ends it. This method only reads and
        // ends nothing.
        if (*session && now - (*session)->lastSeen <= m_limits.sessionIdleSeconds
            && now - (*session)->created <= m_limits.sessionLifetimeSeconds) {
            live = "1";
            ip = (*session)->lastIp;
            clientId = (*session)->lastClientId;
        }
    }
    addElement(root, "loginstatus", live);
    addElement(root, "lastaccessipaddress", ip);
    addElement(root, "lastaccessclientid", clientId);
    return result(1, documentText(document));
}

// Serves two purposes. A numeric address in IPADDRESS makes it a login that opens a session;
// without one it only checks the password, and notes the check on the session of the bearer token
// if that belongs to the same user. Both return the login document.
Reply Protocol::userLogin(const Exchange& exchange, const ParsedRequest& request)
{
    const std::string company = request.field("COMPANYID");
    const std::string userId = request.field("USERID");
    const std::string account = accountScope(company, userId);
    const std::string source = sourceScope(exchange.source);
    if (std::optional<Reply> refused = limited(account, source)) {
        return *refused;
    }
    const auto user = m_store.findUser(company, userId);
    if (!user) {
        return storageDown();
    }
    const std::string password = request.field("PASSWORD");
    const bool known = *user && (*user)->status == UserStatus::Active && !(*user)->verifier.empty();
    // Both branches run verifyPassword, so the work is alike for known and unknown accounts. The
    // comma operator discards the decoy's outcome and yields false, so even the decoy password
    // logs nobody in.
    const bool matches = known ? verifyPassword((*user)->verifier, password)
                               : (static_cast<void>(verifyPassword(decoyVerifier(), password)), false);
    if (!matches) {
        // Recorded for unknown accounts as well, so that the limits behave the same for them.
        recordFailure(account, source);
        return result(0, kLoginRefused);
    }
    (void)m_store.clearFailedLogins(account);

    const UnixTime now = nowSeconds();
    const std::string ip = request.field("IPADDRESS");
    const bool opensSession = isIpAddress(ip);
    std::string token;
    if (opensSession) {
        token = newSessionToken();
        Session session;
        // The session holds only the token's hash; the token itself goes to the client in the
        // header below.
        session.tokenHash = tokenHash(token);
        session.company = company;
        session.userId = userId;
        session.lastIp = ip;
        session.lastClientId = request.field("CLIENTID");
        session.created = now;
        session.lastSeen = now;
        // The login counts as a password check, so updatePassword accepts a new password without
        // the current one until the validity time has passed.
        session.lastPasswordCheck = now;
        session.live = true;
        if (!m_store.openSession(session, true)) {
            return storageDown();
        }
    } else if (const auto caller = sessionOf(exchange);
               caller && caller->company == company && caller->userId == userId) {
        // A password check inside the user's own live session; nothing else moves.
        (void)m_store.recordPasswordCheck(caller->tokenHash, now);
    }
    // The user can be dereferenced here because `matches` is true only when `known` found one.
    Reply reply = loginDocument(**user);
    if (reply.status != 200) {
        return reply;
    }
    // The token is added after the status test, so it leaves only with a complete login document.
    if (opensSession) {
        reply.headers.emplace_back("X-Vlt-Session", token);
    }
    return reply;
}

// Finds the caller's session where having one is optional. It applies the tests authenticate uses
// for the token and session, but any failure, a store error included, simply means no session, and
// it neither ends nor touches the session.
std::optional<Session> Protocol::sessionOf(const Exchange& exchange)
{
    if (!exchange.bearer || !wellFormedToken(*exchange.bearer)) {
        return std::nullopt;
    }
    const auto session = m_store.findSession(tokenHash(*exchange.bearer));
    if (!session || !*session || !(*session)->live) {
        return std::nullopt;
    }
    const UnixTime now = nowSeconds();
    if (now - (*session)->lastSeen > m_limits.sessionIdleSeconds
        || now - (*session)->created > m_limits.sessionLifetimeSeconds) {
        return std::nullopt;
    }
    return **session;
}

Reply Protocol::loginDocument(const User& user)
{
    const auto company = m_store.findCompany(user.company);
    const auto department = m_store.findDepartment(user.company, user.deptCode);
    // A user without a policy name falls under the one called "default"; updatePassword makes the
    // same choice.
    const auto policy = m_store.findPolicy(user.company, user.policy.empty() ? "default" : user.policy);
    if (!company || !department || !policy) {
        return storageDown();
    }
    // Only a store failure stops the document. A missing policy leaves the default values, and a
    // missing department or company gives an empty name.
    Policy values;
    if (*policy) {
        values = **policy;
    }
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("response");
    addElement(root, "username", user.name);
    addElement(root, "deptcode", user.deptCode);
    addElement(root, "deptname", *department ? (*department)->name : std::string());
    addElement(root, "companyname", *company ? (*company)->name : std::string());
    addElement(root, "usertype", user.userType);
    // The element names are part of the reply format, so their spelling has to stay as it is.
    addElement(root, "decordingpermissionflag", values.decordingpermissionflag);
    addElement(root, "forcedterminationflag", values.forcedterminationflag);
    addElement(root, "forcedterminationpwd", values.forcedterminationpwd);
    addElement(root, "realtimeobservationflag", values.realtimeobservationflag);
    addElement(root, "needchangepasswordflag", values.needchangepasswordflag);
    addElement(root, "exclusionsearchfolders", values.exclusionsearchfolders);
    addElement(root, "systempasswordsetupflag", values.systempasswordsetupflag);
    addElement(root, "systempasswordminlength", values.systempasswordminlength);
    addElement(root, "systempasswordexpirationperiod", values.systempasswordexpirationperiod);
    addElement(root, "screensaveractivationflag", values.screensaveractivationflag);
    addElement(root, "screensaverwaitingminutes", values.screensaverwaitingminutes);
    // Only the first character is sent, and an empty setting becomes "0".
    const std::string job = values.jobprocessingtype.empty() ? std::string("0") : values.jobprocessingtype.substr(0, 1);
    // The flag is inverted: firstIssued set gives "0", otherwise "1".
    const std::string first = user.firstIssued ? "0" : "1";
    addElement(root, "jobprocessingtype", job);
    addElement(root, "firstflag", first);
    Reply reply = result(1, documentText(document));
    // The headers repeat the values of the last two elements, so both places must be filled from
    // the same variables.
    reply.headers.emplace_back("X-Vlt-Job", job);
    reply.headers.emplace_back("X-Vlt-First", first);
    return reply;
}

Reply Protocol::checkPassword(const Exchange& exchange, const ParsedRequest& request, const Caller& caller)
{
    const std::string account = accountScope(caller.user.company, caller.user.userId);
    const std::string source = sourceScope(exchange.source);
    // Uses the same keys as userLogin, so failures here and at login add up to one count.
    if (std::optional<Reply> refused = limited(account, source)) {
        return *refused;
    }
    if (!verifyPassword(caller.user.verifier, request.field("PASSWORD"))) {
        recordFailure(account, source);
        return result(0, kWrongPassword);
    }
    (void)m_store.clearFailedLogins(account);
    // updatePassword reads this time from the session in a later request. A store failure is
    // therefore reported rather than ignored, or the client would be told of a check that was not
    // kept.
    if (!m_store.recordPasswordCheck(caller.session.tokenHash, nowSeconds())) {
        return storageDown();
    }
    return result(1);
}

Reply Protocol::updatePassword(const Exchange& exchange, const ParsedRequest& request, const Caller& caller)
{
    // The client sends the new password in PASSWORD; a request that fills NEWPASSWORD carries the
    // current password in PASSWORD and the new one in NEWPASSWORD.
    const std::string newField = request.field("NEWPASSWORD");
    // NEWPASSWORD counts as filled only if it is neither empty nor the placeholder word. With
    // NEWPASSWORD "value" and PASSWORD "abc1", the new password is "abc1" and `current` stays
    // empty.
    const bool separate = !newField.empty() && newField != kUnfilled;
    const std::string fresh = separate ? newField : request.field("PASSWORD");
    const std::string current = separate ? request.field("PASSWORD") : std::string();

    const UnixTime now = nowSeconds();
    // The change needs one of two proofs: the current password in this request, which is limited
    // and counted like a login, or a recent check stored on the session. An empty `current` takes
    // the second way, where a time of 0 means no check was made.
    if (!current.empty()) {
        const std::string account = accountScope(caller.user.company, caller.user.userId);
        const std::string source = sourceScope(exchange.source);
        if (std::optional<Reply> refused = limited(account, source)) {
            return *refused;
        }
        if (!verifyPassword(caller.user.verifier, current)) {
            recordFailure(account, source);
            return result(0, kWrongPassword);
        }
    } else if (caller.session.lastPasswordCheck == 0
               || now - caller.session.lastPasswordCheck > m_limits.passwordCheckValiditySeconds) {
        return result(0, kCheckFirst);
    }
    const auto policy =
        m_store.findPolicy(caller.user.company, caller.user.policy.empty() ? "default" : caller.user.policy);
    if (!policy) {
        return storageDown();
    }
    // With no policy or an unreadable number the minimum is 0, and meetsPolicy then applies its
    // own floor.
    const int minLength = *policy ? toInt((*policy)->systempasswordminlength) : 0;
    if (!meetsPolicy(fresh, minLength)) {
        return result(0, kPasswordPolicy);
    }
    // Only a verifier of the current password is at hand, so sameness is tested by verifying the
    // new one against it.
    if (verifyPassword(caller.user.verifier, fresh)) {
        return result(0, kPasswordSame);
    }
    const auto verifier = hashPassword(fresh);
    if (!verifier) {
        return storageDown();
    }
    if (!m_store.setUserPassword(caller.user.company, caller.user.userId, *verifier, false)) {
        return storageDown();
    }
    return result(1);
}

Reply Protocol::sendLog(const Exchange& exchange, const ParsedRequest& request, const Caller& caller)
{
    // The key identifies the record when a client sends it again, so a record without one is
    // refused before anything is stored.
    if (!exchange.logKey || !wellFormedLogKey(*exchange.logKey)) {
        return status(400, "missing or malformed X-Vlt-Log-Key");
    }
    ReceivedMeta meta;
    meta.key = *exchange.logKey;
    // Lower case makes two spellings of one key equal, so a resend in the other case is still
    // recognised.
    std::transform(meta.key.begin(), meta.key.end(), meta.key.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    // The sender comes from the session, while the record's own fields are kept as the client sent
    // them.
    meta.senderCompany = caller.session.company;
    meta.senderUser = caller.session.userId;
    meta.received = nowSeconds();
    const auto f = [&request](std::string_view name) {
        return request.field(name);
    };

    StoreResult<bool> stored = false;
    if (request.type == "SendUserLog") {
        // The record is filled by position, so the order must follow the members of its type.
        // Neighbouring fields are all texts, and swapping two would still compile. The same holds
        // for the three records below.
        stored = m_store.addUserLog({meta,
                                     f("COMPANYID"),
                                     f("DEPTCODE"),
                                     f("DEPTNAME"),
                                     f("USERID"),
                                     f("USERNAME"),
                                     f("USERTYPE"),
                                     f("LOGTYPE"),
                                     f("LOGDATA")});
    } else if (request.type == "SendSearchLog") {
        stored = m_store.addSearchLog({meta,
                                       f("COMPANYID"),
                                       f("DEPTCODE"),
                                       f("DEPTNAME"),
                                       f("USERID"),
                                       f("USERNAME"),
                                       f("USERTYPE"),
                                       f("SEARCHTYPE"),
                                       f("SEARCHID"),
                                       f("SEARCHSEQNO"),
                                       f("SEARCHDATE"),
                                       f("PATTERNID"),
                                       f("PATTERNSUBID"),
                                       f("PATTERNCATEGORYNAME"),
                                       f("PATTERNNAME"),
                                       f("SEARCHWORD"),
                                       f("SEARCHPATH"),
                                       f("RESULT"),
                                       f("FILETYPE"),
                                       f("IPADDRESS"),
                                       f("CLIENTID"),
                                       f("FILEID")});
    } else if (request.type == "SendSearchDate") {
        stored = m_store.addScanPeriod({meta,
                                        f("COMPANYID"),
                                        f("DEPTCODE"),
                                        f("DEPTNAME"),
                                        f("USERID"),
                                        f("USERNAME"),
                                        f("USERTYPE"),
                                        f("SEARCHTYPE"),
                                        f("SEARCHID"),
                                        f("STARTDATETIME"),
                                        f("ENDDATETIME"),
                                        f("IPADDRESS"),
                                        f("CLIENTID")});
    } else {
        // Every type not named above lands here, so a new type needs its own branch before this
        // one.
        stored = m_store.addActionUpdate({meta,
                                          f("COMPANYID"),
                                          f("USERID"),
                                          f("SEARCHID"),
                                          f("SEARCHSEQNO"),
                                          f("SEARCHPATH"),
                                          f("RESULT"),
                                          f("IPADDRESS"),
                                          f("CLIENTID")});
    }
    // This tests whether the store call worked, not the bool inside it.
    if (!stored) {
        return storageDown();
    }
    // A record stored before under the same key answers as delivered: the sender may drop it.
    return result(1);
}

Reply Protocol::checkCompany(const ParsedRequest& request)
{
    const auto company = m_store.findCompany(request.field("COMPANYID"));
    if (!company) {
        return storageDown();
    }
    // An unknown company is an ordinary answer of 0, not an error status.
    return result(*company ? 1 : 0);
}

Reply Protocol::schedule(const ParsedRequest& request, const Caller& caller)
{
    // The limit covers every field of the request, also those this method does not use.
    if (const std::string name = oversizedField(request); !name.empty()) {
        return status(400, name + " is longer than " + std::to_string(kMaxValueChars) + " characters");
    }
    // Company and department come from the user record read by authenticate, not from the request.
    const auto schedules = m_store.schedulesFor(caller.user.company, caller.user.deptCode);
    if (!schedules) {
        return storageDown();
    }
    pugi::xml_document document;
    // The list element is created before the loop, so a department without schedules still gets an
    // empty policylist and result 1.
    pugi::xml_node list = document.append_child("response").append_child("policylist");
    for (const Schedule& entry : *schedules) {
        pugi::xml_node policy = list.append_child("policy");
        const auto add = [&policy](const char* name, const std::string& value) {
            addElement(policy, name, value);
        };
        // The enum's number goes out as it is, so renumbering ScheduleKind would change the reply
        // format.
        add("searchscheduletype", std::to_string(static_cast<int>(entry.kind)));
        const std::string hour = std::to_string(entry.hour);
        const std::string minute = std::to_string(entry.minute);
        // Each kind has its own element names for the time. A weekly entry on day 1 at 9:05 gives
        // dayofweekforweek 1, searchhoursforweek 9 and searchminutesforweek 5, without leading
        // zeros.
        switch (entry.kind) {
        case ScheduleKind::Daily:
            add("searchhoursforday", hour);
            add("searchminutesforday", minute);
            break;
        case ScheduleKind::Weekly:
            add("dayofweekforweek", std::to_string(entry.dayOfWeek));
            add("searchhoursforweek", hour);
            add("searchminutesforweek", minute);
            break;
        case ScheduleKind::Monthly:
            add("nthweekformonth", std::to_string(entry.nthWeek));
            add("dayofweekformonth", std::to_string(entry.dayOfWeek));
            add("searchhoursformonth", hour);
            add("searchminutesformonth", minute);
            break;
        case ScheduleKind::OnDate:
            add("searchspecifieddate", entry.date);
            add("searchhoursforspecifieddate", hour);
            add("searchminutesforspecifieddate", minute);
            break;
        }
    }
    return result(1, documentText(document));
}

// Checks the whole report before its single store call at the end, so a refused request stores
// nothing. The first failing field decides the message.
Reply Protocol::pcInfo(const ParsedRequest& request, const Caller& caller)
{
    if (const std::string name = oversizedField(request); !name.empty()) {
        return status(400, name + " is longer than " + std::to_string(kMaxValueChars) + " characters");
    }
    PcReport report;
    // The report is filed under the session's identity, so the request cannot choose another user.
    report.company = caller.session.company;
    report.userId = caller.session.userId;
    report.clientId = request.field("CLIENTID");
    if (report.clientId.empty()) {
        return status(400, "CLIENTID missing");
    }
    // decimal refuses empty text, so this number has to be filled in; the same goes for MEMORYMB.
    const auto cpuCount = decimal(request.field("CPUCOUNT"));
    if (!cpuCount) {
        return status(400, "CPUCOUNT is not a number");
    }
    const auto memoryMb = decimal(request.field("MEMORYMB"));
    if (!memoryMb) {
        return status(400, "MEMORYMB is not a number");
    }
    report.disks = request.field("DISKS");
    // Unlike the numbers, the disk list may be empty. The oversizedField test above also caps the
    // whole list at kMaxValueChars characters.
    if (!wellFormedDisks(report.disks)) {
        return status(400, "DISKS is not a list of <mount point>:<size MB>:<free MB>");
    }
    report.cpuCount = *cpuCount;
    report.memoryMb = *memoryMb;
    report.hostName = request.field("HOSTNAME");
    report.ipAddress = request.field("IPADDRESS");
    report.osName = request.field("OSNAME");
    report.kernel = request.field("KERNEL");
    report.cpu = request.field("CPU");
    report.received = nowSeconds();
    if (!m_store.putPcReport(report)) {
        return storageDown();
    }
    return result(1);
}

}  // namespace vlt::server
