/*
 * Posts XML requests over HTTPS through one reused libcurl handle and turns each outcome into a
 * ServerAnswer. Requests end up in Impl::perform, which copies the trust anchor and token under
 * the settings lock, runs the transfer under the transfer lock and judges the reply by its HTTP
 * status and X-Vlt-Result header. A successful login stores the token and the user's identity and
 * can write a session file, from which useSessionFile restores server, anchor and token, for
 * instance in another process. Schedule and PC reports also need the identity, so they are refused
 * until this process has logged in itself.
 */
#include "vlt/link/ServerTransport.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ServerMessages.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/core/WriteAll.h"

namespace vlt::link {

namespace {

// Connecting counts towards the total as well: a connection that takes 4 s leaves 11 s for sending
// the request and receiving the reply.
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 15000;
// Far above what any reply buffer takes (a UTF-8 reply is at most twice its CP949 form).
constexpr qsizetype kMaxReplyBody = qsizetype{1024} * 1024;
// Counted in UTF-16 units and without the HTTP status that may be added behind the text.
constexpr qsizetype kMaxMessageChars = 240;
constexpr qsizetype kMaxTokenLength = 512;
constexpr qsizetype kLogKeyLength = 32;
constexpr off_t kMaxSessionFile = off_t{64} * 1024;
// One permission bit for group or others is enough to refuse a file: 0640 leaves 0040 under this
// mask, while 0600 leaves 0.
constexpr mode_t kOthersMask = S_IRWXG | S_IRWXO;
constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;

const char* const kEmpty = "";
// Written as the first line of a session file and compared as a whole line on reading, so even a
// trailing blank makes the file count as damaged.
constexpr QByteArrayView kSessionMagic("vlt-session 1");

// The name becomes the last segment of the request URL, so changing one here sends that request to
// another address. The switch has no default, which lets the compiler warn about an enumerator
// without a name.
const char* sectionName(ServerSection section)
{
    switch (section) {
    case ServerSection::LoginStatus:
        return "LoginStatus";
    case ServerSection::UserLogin:
        return "UserLogin";
    case ServerSection::CheckPassword:
        return "CheckPassword";
    case ServerSection::UpdatePassword:
        return "UpdatePassword";
    case ServerSection::SendLog:
        return "SendLog";
    case ServerSection::CheckCompany:
        return "CheckCompany";
    case ServerSection::Schedule:
        return "Schedule";
    case ServerSection::PCInfo:
        return "PCInfo";
    }
    return "";
}

// libcurl's global setup has to come before the first handle; call_once keeps it to one run even
// when several clients are built at the same time.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Memory handed out by libcurl has to go back through the matching libcurl function, so unique_ptr
// gets a deleter for each kind used here.
struct CurlUrlDeleter
{
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

struct SlistDeleter
{
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

struct CurlTextDeleter
{
    void operator()(char* text) const noexcept { curl_free(text); }
};

// The request URL: https://<host>:<port><base path>/<section>. Empty when the address cannot make
// a URL. An IPv6 literal (with or without brackets, with or without a zone) is bracketed.
QByteArray serverUrl(const ServerInfo& info, ServerSection section)
{
    QString host = info.host;
    // Brackets are taken off first, so that both spellings of an IPv6 address take the same path
    // below; they are put back once the zone is split off.
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    QByteArray hostPart;
    QByteArray zone;
    // The port is a separate field, so a colon in the host is taken as the mark of an IPv6
    // address. For example, fe80::1%eth0 gives the zone eth0 and the host part [fe80::1].
    if (host.contains(QLatin1Char(':'))) {
        if (const qsizetype percent = host.indexOf(QLatin1Char('%')); percent >= 0) {
            zone = host.mid(percent + 1).toUtf8();
            host.truncate(percent);
        }
        hostPart = '[' + host.toUtf8() + ']';
    } else {
        // These characters would shift the borders of the URL's parts: a slash would begin the
        // path, and an @ would turn what precedes it into a user name.
        static const QString forbidden = QStringLiteral("/?#@\\[]%");
        for (const QChar c : host) {
            if (forbidden.contains(c)) {
                return {};
            }
        }
        hostPart = host.toUtf8();
    }
    // Brings the base path to a form with a leading and no trailing slash. With the section
    // SendLog, "api/" becomes /api/SendLog, and an empty base or a lone "/" becomes /SendLog.
    QString base = info.serverObject;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (!base.isEmpty() && !base.startsWith(QLatin1Char('/'))) {
        base.prepend(QLatin1Char('/'));
    }
    const QByteArray path = (base + QLatin1Char('/') + QLatin1String(sectionName(section))).toUtf8();
    const QByteArray port = QByteArray::number(info.port);

    const std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    // Any part that libcurl rejects makes the whole URL empty, which perform reports as a bad
    // address. Only the path is percent-encoded on entry, and its slashes stay as they are.
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, hostPart.constData(), 0) != CURLUE_OK
        || (!zone.isEmpty() && curl_url_set(url.get(), CURLUPART_ZONEID, zone.constData(), 0) != CURLUE_OK)
        || curl_url_set(url.get(), CURLUPART_PORT, port.constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PATH, path.constData(), CURLU_URLENCODE) != CURLUE_OK) {
        return {};
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    // curl_url_get allocated the text; the returned QByteArray is a copy, made before the deleter
    // frees the original.
    const std::unique_ptr<char, CurlTextDeleter> owned(text);
    return {owned.get()};
}

// Visible ASCII without blanks: safe in a header and on a line of the session file.
bool isToken(QByteArrayView token)
{
    if (token.isEmpty() || token.size() > kMaxTokenLength) {
        return false;
    }
    for (const char c : token) {
        // Bytes from 0x80 up fail whichever way char is signed: as negative values they lie below
        // '!', as positive ones above '~'.
        if (c < '!' || c > '~') {
            return false;
        }
    }
    return true;
}

// The size is tested before front(), which needs at least one byte. The login takes the front of
// both flag headers and relies on this check.
bool isFlagCharacter(QByteArrayView flag)
{
    return flag.size() == 1 && flag.front() >= '!' && flag.front() <= '~';
}

// A server's text as a one-line message of bounded length; `fallback` when it has none.
QString serverText(const QByteArray& body, const QString& fallback)
{
    // simplified() folds line breaks, tabs and runs of blanks into single blanks. The loop then
    // blanks the remaining control and format characters, among them the direction marks that
    // could reorder the displayed message.
    QString text = QString::fromUtf8(body).simplified();
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QLatin1Char(' ');
        }
    }
    if (text.size() > kMaxMessageChars) {
        text.truncate(kMaxMessageChars);
    }
    return text.isEmpty() ? fallback : text;
}

// The link result of a transfer that did not bring a reply.
int transportFailure(CURLcode code, QString& message)
{
    // Failures of the TLS handshake, the certificate or the trust file get a result of their own,
    // so that a caller can tell them from a network problem. A timeout shares its result with the
    // other network failures and differs only in the text.
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        message = msg::tlsRefused();
        return kResultTlsRefused;
    case CURLE_OPERATION_TIMEDOUT:
        message = msg::timedOut();
        return kResultUnreachable;
    default:
        message = msg::unreachable();
        return kResultUnreachable;
    }
}

struct ReplyBody
{
    QByteArray data;
    // Set when collectBody stopped the transfer because of the size.
    bool overflow = false;
};

// libcurl calls this for each piece of the body, and a return value other than the piece's length
// aborts the transfer. The limit is tested before appending: with 1,000,000 bytes held, a piece of
// 60,000 would make 1,060,000, over the 1,048,576 allowed, so it is dropped.
size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* body = static_cast<ReplyBody*>(user);
    const size_t length = size * count;
    if (static_cast<size_t>(body->data.size()) + length > static_cast<size_t>(kMaxReplyBody)) {
        body->overflow = true;
        return 0;  // ends the transfer
    }
    body->data.append(data, static_cast<qsizetype>(length));
    return length;
}

// Returns a copy, because libcurl owns the header and may replace it on the next use of the
// handle. Call it with the transfer lock still held. The -1 asks for the last request of the
// transfer, and CURLH_HEADER leaves trailers and interim responses out. A missing header gives an
// empty value.
QByteArray headerValue(CURL* curl, const char* name)
{
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr
        || header->value == nullptr) {
        return {};
    }
    return QByteArray(header->value).trimmed();
}

// A decimal integer and nothing else.
bool parseResult(const QByteArray& text, int& result)
{
    if (text.isEmpty()) {
        return false;
    }
    // Checked by hand because toInt() also takes surrounding blanks and a plus sign. A lone "-"
    // gets through this loop, but toInt() then fails on it, as it does on a value beyond int such
    // as 3000000000.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-')) {
            return false;
        }
    }
    bool ok = false;
    result = text.toInt(&ok);
    return ok;
}

// Replaces the file at `path` with `content` in one step: a private temporary beside it, synced,
// then renamed over it.
bool replaceFile(const QString& path, const QByteArray& content)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary lies in the target's own folder because rename replaces a file in one step
    // only within one file system. mkostemp writes the final name over the six X characters.
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The mode is set before any content is written, and readPrivateFile later insists on it.
    // Syncing before the rename keeps a crash from leaving the final name on an incomplete file.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && vlt::writeAll(fd, content) && ::fsync(fd) == 0;
    // Closed whether or not the writing worked; a failing close counts as a failed write.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    // Syncing the folder makes the rename itself last through a power loss. Its outcome is not
    // reported, since the new file is already in place.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to be
// released. data() detaches a shared array first, so wiping a local copy leaves a member assigned
// from it intact.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
    bytes.clear();
}

// The file at `path` when it is a regular file of this user that nobody else may touch.
enum class PrivateRead
{
    Done,
    Missing,
    NotPrivate,
};

PrivateRead readPrivateFile(const QString& path, QByteArray& content)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link, which
    // counts as not private. Other failures, such as no file or no permission, count as missing.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno == ELOOP ? PrivateRead::NotPrivate : PrivateRead::Missing;
    }
    struct stat info = {};
    PrivateRead verdict = PrivateRead::Done;
    // The checks look at the open descriptor, not at the path, so they hold for the very file that
    // is read afterwards even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        verdict = PrivateRead::Missing;
    } else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & kOthersMask) != 0
               || info.st_size > kMaxSessionFile) {
        verdict = PrivateRead::NotPrivate;
    } else {
        std::array<char, 4096> chunk{};
        for (;;) {
            const ssize_t got = ::read(fd, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                verdict = PrivateRead::Missing;
                break;
            }
            if (got == 0) {
                break;
            }
            content.append(chunk.data(), got);
            // Tested again while reading, because the file can grow after fstat reported its size.
            if (content.size() > kMaxSessionFile) {
                verdict = PrivateRead::NotPrivate;
                break;
            }
        }
        // The session token has passed through this buffer.
        OPENSSL_cleanse(chunk.data(), chunk.size());
    }
    ::close(fd);
    return verdict;
}

// The identity a filled request names: its COMPANYID and USERID.
struct Identity
{
    QString companyId;
    QString userId;
};

// Decodes the request and takes the first non-empty COMPANYID and USERID, at whatever depth they
// stand. The login uses it to remember whom the request named.
Identity requestIdentity(QByteArrayView request)
{
    QString text = vlt::ansi::toUnicode(request.data(), request.size());
    // Why: the declaration names the code page the bytes had; the text is already decoded.
    if (text.startsWith(QLatin1String("<?xml"))) {
        // A declaration that is never closed removes the whole text, which ends in an empty
        // identity.
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        text.remove(0, end < 0 ? text.size() : end + 2);
    }
    Identity identity;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == QLatin1String("COMPANYID") && identity.companyId.isEmpty()) {
            identity.companyId = reader.readElementText();
        } else if (reader.name() == QLatin1String("USERID") && identity.userId.isEmpty()) {
            identity.userId = reader.readElementText();
        }
    }
    // Malformed XML, or one of the two elements holding child elements, discards both values, so
    // that half an identity is never kept.
    if (reader.hasError()) {
        return {};
    }
    return identity;
}

// A request of type `type` with `elements` in their order, as CP949. Values are escaped, and
// characters XML cannot carry become blanks, so that the server reads each value as given.
QByteArray requestBody(QLatin1String type, std::initializer_list<std::pair<QLatin1String, QString>> elements)
{
    QString body =
        QLatin1String(R"(<?xml version="1.0" encoding="euc-kr"?><request type=")") + type + QLatin1String("\">");
    for (const auto& [name, value] : elements) {
        // Tabs and line breaks are below 0x20 too, so they also become blanks and each value stays
        // on one line.
        QString clean = value;
        for (QChar& c : clean) {
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) {
                c = QLatin1Char(' ');
            }
        }
        // Only the value is escaped: the & of R&D becomes an entity. The element names go in as
        // they are and must be valid XML names.
        body += QLatin1Char('<') + name + QLatin1Char('>') + clean.toHtmlEscaped() + QLatin1String("</") + name
                + QLatin1Char('>');
    }
    body += QLatin1String("</request>");
    return vlt::ansi::fromUnicode(body);
}

}  // namespace

// 16 random bytes give 32 lowercase hexadecimal digits, the form isLogKey accepts. The result is
// empty when the generator fails, so callers have to check for that before sending.
QByteArray newLogKey()
{
    std::array<unsigned char, kLogKeyLength / 2> random{};
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(random.data()), static_cast<qsizetype>(random.size())).toHex();
}

// Takes digits of either case. Since nothing else passes, the key cannot break the header line it
// is put into.
bool isLogKey(QByteArrayView key)
{
    if (key.size() != kLogKeyLength) {
        return false;
    }
    for (const char c : key) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

// Holds the libcurl handle and the session state behind ServerClient. The handle belongs to the
// transfer lock, the remaining fields to the settings lock.
struct ServerClient::Impl
{
    // What a transfer brought back besides the answer: the login's headers.
    struct Exchange
    {
        ServerAnswer answer;
        QByteArray jobType;
        QByteArray firstFlag;
        QByteArray session;
    };

    // The handle stays null if libcurl cannot create one; perform then answers each request as
    // unreachable.
    Impl()
    {
        initCurlOnce();
        curl = curl_easy_init();
    }

    ~Impl()
    {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
        wipe(token);
    }

    // The raw handle has a single owner; a copy would clean it up a second time.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    Impl(Impl&&) = delete;
    Impl& operator=(Impl&&) = delete;

    // replyCapacity counts the terminating NUL, and 0 means that the caller wants no reply text.
    // An empty logKey leaves the key header out.
    Exchange perform(const LinkState& state,
                     ServerSection section,
                     QByteArrayView request,
                     qsizetype replyCapacity,
                     QByteArrayView logKey);

    // One transfer at a time on the handle, so that its connection is reused.
    std::mutex transfer;
    CURL* curl = nullptr;

    // Guards the settings below; never held during a transfer.
    mutable std::mutex settings;
    QByteArray caFile;  // file system encoding; empty: the system's trust store
    // Where the next login writes its session; empty when it shall write none.
    QString sessionFile;
    // Empty means no session. It goes into the Authorization header of each request while it is
    // set.
    QByteArray token;
    Identity identity;  // whom this process's login named; empty without one
};

ServerClient::Impl::Exchange ServerClient::Impl::perform(const LinkState& state,
                                                         ServerSection section,
                                                         QByteArrayView request,
                                                         qsizetype replyCapacity,
                                                         QByteArrayView logKey)
{
    Exchange exchange;
    ServerAnswer& answer = exchange.answer;
    // Ends a request with a result and a message and drops any reply. It leaves httpStatus and
    // declined alone, so what was learned before the failure still reaches the caller.
    const auto fail = [&](int result, const QString& message) -> Exchange& {
        answer.result = result;
        answer.message = message;
        answer.reply.clear();
        return exchange;
    };
    if (request.size() > kMaxRequestBody) {
        return fail(0, msg::requestTooLarge());
    }
    const std::optional<ServerInfo> info = state.serverInfo();
    if (!info) {
        return fail(kResultUnreachable, msg::noServerInfo());
    }
    const QByteArray url = serverUrl(*info, section);
    if (url.isEmpty()) {
        return fail(kResultUnreachable, msg::badServerAddress());
    }
    QByteArray anchor;
    QByteArray authorization;
    {
        // Copied in a short scope, so that the lock is free again before the transfer, which can
        // take up to 15 s.
        const std::lock_guard lock(settings);
        anchor = caFile;
        if (!token.isEmpty()) {
            authorization = "Authorization: Bearer " + token;
        }
    }

    const std::lock_guard lock(transfer);
    if (curl == nullptr) {
        wipe(authorization);
        return fail(kResultUnreachable, msg::unreachable());
    }
    // Why: a reset keeps the handle's live connection and TLS session, so the next request reuses
    // them; every option is set again below.
    curl_easy_reset(curl);

    curl_slist* rawHeaders = curl_slist_append(nullptr, "Content-Type: application/xml; charset=windows-949");
    // A header name with nothing after the colon removes the header: libcurl would otherwise
    // announce larger posts with Expect: 100-continue and wait for the server's go-ahead before
    // sending the body.
    rawHeaders = curl_slist_append(rawHeaders, "Expect:");
    if (!authorization.isEmpty()) {
        rawHeaders = curl_slist_append(rawHeaders, authorization.constData());
    }
    // curl_slist_append made its own copy of the header, so this one can go.
    wipe(authorization);
    if (!logKey.isEmpty()) {
        rawHeaders = curl_slist_append(rawHeaders, QByteArray("X-Vlt-Log-Key: " + logKey.toByteArray()).constData());
    }
    // libcurl keeps only the pointer to the list, so the owner has to live until the transfer is
    // over.
    const std::unique_ptr<curl_slist, SlistDeleter> headers(rawHeaders);

    ReplyBody body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect is not followed: a 3xx status comes back as it is and ends in the refusal for
    // anything other than 200.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host of the URL; together with
    // VERIFYPEER, both the issuer and the name must be right.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // This sets the lowest version, so TLS 1.3 can still be negotiated.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!anchor.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, anchor.constData());
    }
    // Why: an empty proxy ignores the proxy variables of the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, kEmpty);
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "vlt-link");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The length is given because the request is a view without a promised NUL at its end. libcurl
    // does not copy the bytes, so the view must stay valid during the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.isEmpty() ? kEmpty : request.data());
    // Stops a reply whose announced length is already too large; collectBody catches one that
    // announces no length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBody));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(curl);
    // The header list goes once the transfer is over; the handle must not point at it afterwards.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // The request and the body buffer belong to this call, while the handle lives on.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);

    // Looked at first because a stop in collectBody reaches us as a write error, which
    // transportFailure would report as an unreachable server.
    if (body.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        return fail(0, msg::replyTooLarge());
    }
    if (code != CURLE_OK) {
        QString message;
        const int result = transportFailure(code, message);
        return fail(result, message);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.httpStatus = static_cast<int>(status);
    if (status != kHttpOk) {
        // The server no longer accepts the token, so it is dropped: hasSession turns false and
        // later requests go out without it. The settings lock is taken inside the transfer lock
        // here; taking them the other way round elsewhere could deadlock.
        if (status == kHttpUnauthorized) {
            const std::lock_guard settingsLock(settings);
            wipe(token);
        }
        // The empty fallback shows whether the server sent a text of its own. A 403 with the body
        // "blocked" gives "blocked (HTTP 403)"; without a body the fixed sentence with the status
        // is used.
        const QString text = serverText(body.data, QString());
        return fail(0,
                    text.isEmpty() ? msg::serverRefused(static_cast<int>(status))
                                   : msg::serverRefusedWithText(text, static_cast<int>(status)));
    }
    int result = 0;
    // A status of 200 alone is no success: without a readable result header the reply is refused.
    if (!parseResult(headerValue(curl, "X-Vlt-Result"), result)) {
        return fail(0, msg::badReply());
    }
    // Zero and all negative results of the server become 0; declined sets this refusal apart from
    // the other failures that also give 0.
    if (result <= 0) {
        answer.declined = true;
        return fail(0, serverText(body.data, msg::requestFailed()));
    }
    if (replyCapacity > 0) {
        QByteArray reply = vlt::ansi::fromUnicode(QString::fromUtf8(body.data));
        // Measured after the conversion, since the caller's buffer holds CP949: a Hangul syllable
        // takes three bytes in UTF-8 but two there. With a capacity of 100, a reply of 99 bytes
        // fits and one of 100 does not.
        if (reply.size() + 1 > replyCapacity) {
            return fail(0, msg::replyTooLarge());
        }
        answer.reply = std::move(reply);
    }
    // Read while the transfer lock still guards the handle, as the next transfer replaces its
    // headers.
    if (section == ServerSection::UserLogin) {
        exchange.jobType = headerValue(curl, "X-Vlt-Job");
        exchange.firstFlag = headerValue(curl, "X-Vlt-First");
        exchange.session = headerValue(curl, "X-Vlt-Session");
    }
    answer.result = result;
    return exchange;
}

ServerClient::ServerClient(LinkState& state)
    : m_state(state)
    , m_impl(std::make_unique<Impl>())
{}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
ServerClient::~ServerClient() = default;

bool ServerClient::setTrustAnchor(const QString& caFilePath, QString& why)
{
    QFile file(caFilePath);
    // Reading one byte also refuses an empty file. Whether the content is a certificate shows only
    // at a transfer, where a bad file ends as a TLS refusal.
    if (caFilePath.isEmpty() || !file.open(QIODevice::ReadOnly) || file.read(1).isEmpty()) {
        why = msg::trustAnchorUnreadable(caFilePath);
        return false;
    }
    const std::lock_guard lock(m_impl->settings);
    // Stored as an absolute path, so that it still holds after a change of the working folder and
    // in a process that takes over the session file.
    m_impl->caFile = QFile::encodeName(QFileInfo(caFilePath).absoluteFilePath());
    return true;
}

// Only remembers the path; the file is written by the next successful login, and a session already
// held is not saved.
void ServerClient::setSessionFile(const QString& path)
{
    const std::lock_guard lock(m_impl->settings);
    m_impl->sessionFile = path;
}

// Tells whether a token is held, not whether the server still accepts it.
bool ServerClient::hasSession() const
{
    const std::lock_guard lock(m_impl->settings);
    return !m_impl->token.isEmpty();
}

// Parses the whole file into locals and changes the client only once everything has been checked,
// so a refused file leaves the current server and session as they were. Afterwards schedule and
// reportPc are refused until this process logs in.
bool ServerClient::useSessionFile(const QString& path, QString& why)
{
    QByteArray content;
    switch (readPrivateFile(path, content)) {
    case PrivateRead::Missing:
        why = msg::sessionFileMissing(path);
        return false;
    case PrivateRead::NotPrivate:
        wipe(content);
        why = msg::sessionFileNotPrivate(path);
        return false;
    case PrivateRead::Done:
        break;
    }
    QList<QByteArray> lines = content.split('\n');
    wipe(content);
    ServerInfo info;
    QByteArray ca;
    QByteArray token;
    bool hasHost = false;
    bool hasObject = false;
    bool hasPort = false;
    bool valid = !lines.isEmpty() && lines.front() == kSessionMagic;
    for (qsizetype i = 1; valid && i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        // The newline at the end of the file yields an empty last line, so empty lines must not
        // count as damage.
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Refuses a line without "=" and one whose name is empty.
        if (equals <= 0) {
            valid = false;
            break;
        }
        const QByteArray name = line.left(equals);
        // The split is at the first "=", so "token=ab==" keeps the value "ab==". Unknown names are
        // ignored, and of a repeated name the last value counts.
        const QByteArray value = line.mid(equals + 1);
        if (name == "host") {
            info.host = QString::fromUtf8(value);
            hasHost = true;
        } else if (name == "object") {
            info.serverObject = QString::fromUtf8(value);
            hasObject = true;
        } else if (name == "port") {
            // A port that is not a number leaves hasPort false and so counts as missing.
            info.port = value.toInt(&hasPort);
        } else if (name == "ca") {
            ca = value;
        } else if (name == "token") {
            token = value;
        }
    }
    // One of these lines holds the token.
    for (QByteArray& line : lines) {
        wipe(line);
    }
    if (!valid || !hasHost || !hasObject || !hasPort || !isToken(token) || !validateServerInfo(info)) {
        wipe(token);
        why = msg::sessionFileDamaged(path);
        return false;
    }
    // An empty ca is allowed and means the system's trust store. A file that cannot be read is
    // reported now, not as a TLS failure at the first request.
    if (!ca.isEmpty() && !QFileInfo(QFile::decodeName(ca)).isReadable()) {
        wipe(token);
        why = msg::trustAnchorUnreadable(QFile::decodeName(ca));
        return false;
    }
    (void)m_state.setServerInfo(info);
    const std::lock_guard lock(m_impl->settings);
    // Replaces an anchor set before, even when the file names none.
    m_impl->caFile = ca;
    wipe(m_impl->token);
    m_impl->token = token;
    // The file carries no identity: only a login of this process names the user.
    m_impl->identity = {};
    wipe(token);
    return true;
}

ServerAnswer
ServerClient::send(ServerSection section, QByteArrayView request, qsizetype replyCapacity, QByteArrayView logKey)
{
    // Drops the login headers of the exchange; requestUserCert calls perform itself because it
    // needs them.
    return m_impl->perform(m_state, section, request, replyCapacity, logKey).answer;
}

ServerAnswer ServerClient::requestLoginState(QByteArrayView request, qsizetype replyCapacity)
{
    return send(ServerSection::LoginStatus, request, replyCapacity);
}

ServerAnswer ServerClient::requestUserCert(QByteArrayView request, qsizetype replyCapacity)
{
    Impl::Exchange exchange = m_impl->perform(m_state, ServerSection::UserLogin, request, replyCapacity, {});
    ServerAnswer& answer = exchange.answer;
    if (answer.result <= 0) {
        return answer;
    }
    // A reported success without usable headers is turned into a failure before anything is
    // stored, so an earlier session stays in place.
    if (!isFlagCharacter(exchange.jobType) || !isFlagCharacter(exchange.firstFlag) || !isToken(exchange.session)) {
        wipe(exchange.session);
        answer.result = 0;
        answer.reply.clear();
        answer.message = msg::badReply();
        return answer;
    }
    answer.jobType = exchange.jobType.front();
    answer.firstFlag = exchange.firstFlag.front();

    QString sessionFile;
    QByteArray record;
    {
        const std::lock_guard lock(m_impl->settings);
        wipe(m_impl->token);
        m_impl->token = exchange.session;
        // The identity comes from the request that was sent, as the reply's headers carry only the
        // flags and the token.
        m_impl->identity = requestIdentity(request);
        sessionFile = m_impl->sessionFile;
        if (!sessionFile.isEmpty()) {
            const std::optional<ServerInfo> info = m_state.serverInfo();
            // The record has one value per line, so a line break in the anchor's path would split
            // it. The record then stays empty and the login reports that the file was not written.
            if (info && !m_impl->caFile.contains('\n')) {
                record = kSessionMagic.toByteArray() + "\nhost=" + info->host.toUtf8()
                         + "\nobject=" + info->serverObject.toUtf8() + "\nport=" + QByteArray::number(info->port)
                         + "\nca=" + m_impl->caFile + "\ntoken=" + m_impl->token + '\n';
            }
        }
    }
    wipe(exchange.session);
    // Written after the lock is released, so that slow disk syncs do not hold up other callers.
    if (!sessionFile.isEmpty()) {
        if (record.isEmpty() || !replaceFile(sessionFile, record)) {
            // The login itself succeeded; only the log sender cannot take the session over.
            answer.message = msg::sessionFileWrite(sessionFile);
        }
        wipe(record);
    }
    return answer;
}

ServerAnswer ServerClient::checkPassword(QByteArrayView request)
{
    // With capacity 0 only the result and the message come back, not the body of a successful
    // reply.
    return send(ServerSection::CheckPassword, request, 0);
}

ServerAnswer ServerClient::updatePassword(QByteArrayView request)
{
    return send(ServerSection::UpdatePassword, request, 0);
}

ServerAnswer ServerClient::sendLog(QByteArrayView request, QByteArrayView key)
{
    // A bad key is refused before any transfer starts.
    if (!isLogKey(key)) {
        ServerAnswer refused;
        refused.message = msg::badLogKey();
        return refused;
    }
    return send(ServerSection::SendLog, request, 0, key);
}

int ServerClient::checkCompany(const QString& companyId)
{
    const QByteArray body = requestBody(QLatin1String("CheckCompany"), {{QLatin1String("COMPANYID"), companyId}});
    const ServerAnswer answer = send(ServerSection::CheckCompany, body, 0);
    // A 200 with the result 0 is the server's no and gives 0; a 503 or a failed connection leaves
    // the question open and gives -1.
    if (answer.httpStatus != 200 || answer.result < 0) {
        return -1;
    }
    return answer.result > 0 ? 1 : 0;
}

std::optional<ServerClient::SessionUser> ServerClient::sessionUser() const
{
    const std::lock_guard lock(m_impl->settings);
    // A session taken from a file has a token but no identity, so it names no user here.
    if (m_impl->token.isEmpty() || m_impl->identity.companyId.isEmpty() || m_impl->identity.userId.isEmpty()) {
        return std::nullopt;
    }
    return SessionUser{m_impl->identity.companyId, m_impl->identity.userId};
}

ServerAnswer ServerClient::schedule(qsizetype replyCapacity)
{
    // Fetched as a copy, with the settings lock already released when send starts: perform takes
    // that lock itself, and it is not recursive.
    const std::optional<SessionUser> user = sessionUser();
    if (!user) {
        ServerAnswer refused;
        refused.message = msg::notLoggedIn();
        return refused;
    }
    const QByteArray body =
        requestBody(QLatin1String("Schedule"),
                    {{QLatin1String("COMPANYID"), user->companyId}, {QLatin1String("USERID"), user->userId}});
    return send(ServerSection::Schedule, body, replyCapacity);
}

ServerAnswer ServerClient::reportPc(const PcReport& report)
{
    const std::optional<SessionUser> user = sessionUser();
    if (!user) {
        ServerAnswer refused;
        refused.message = msg::notLoggedIn();
        return refused;
    }
    // The user comes from the login, not from the report; requestBody escapes the values, and the
    // numbers travel as decimal text.
    const QByteArray body = requestBody(QLatin1String("PCInfo"),
                                        {{QLatin1String("COMPANYID"), user->companyId},
                                         {QLatin1String("USERID"), user->userId},
                                         {QLatin1String("CLIENTID"), report.clientId},
                                         {QLatin1String("HOSTNAME"), report.hostName},
                                         {QLatin1String("IPADDRESS"), report.ipAddress},
                                         {QLatin1String("OSNAME"), report.osName},
                                         {QLatin1String("KERNEL"), report.kernel},
                                         {QLatin1String("CPU"), report.cpu},
                                         {QLatin1String("CPUCOUNT"), QString::number(report.cpuCount)},
                                         {QLatin1String("MEMORYMB"), QString::number(report.memoryMb)},
                                         {QLatin1String("DISKS"), report.disks}});
    return send(ServerSection::PCInfo, body, 0);
}

ServerClient& processServerClient()
{
    // Built on the first call, with concurrent first callers waiting for it; from then on the
    // whole process shares one connection and one session.
    static ServerClient client(processLinkState());
    return client;
}

}  // namespace vlt::link
