/*
 * Puts the rules of Protocol behind an HTTPS server. For a POST, a pre-routing hook notes the
 * start time, Impl::handle builds an Exchange from the request and copies the Reply into the
 * response, and the logger, if a log is set, writes one line. bind() installs these handlers and
 * must succeed before run(), which serves until stop(). The worker threads share one Protocol and
 * one log stream, and a mutex guards the stream.
 */
#include "vlt/server/Server.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <mutex>
#include <sstream>

#include <httplib.h>
#include <openssl/ssl.h>

#include "Protocol.h"

namespace vlt::server {
namespace {

using Clock = std::chrono::steady_clock;

// Why: the logger runs after the reply is written on the same worker thread, so the start time of
// the request that worker serves is kept per thread.
thread_local Clock::rep t_requestStart = 0;

std::string utcNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    std::ostringstream text;
    // The fill and width keep three digits, so 7 milliseconds are written as .007.
    text << std::put_time(&parts, "%Y-%m-%dT%H:%M:%S") << '.' << std::setw(3) << std::setfill('0') << millis << 'Z';
    return text.str();
}

// The section as it may appear in the log: a known name, or "-" for anything else (a path is
// client input and is never written as it came).
std::string loggedSection(const std::string& path)
{
    const std::optional<Section> section = sectionFromPath(path);
    return section ? sectionName(*section) : std::string("-");
}

// Tells three cases apart: without the header there is no value, a header of another scheme or
// without a token gives an empty string, and "Bearer abc" gives "abc". The scheme is matched with
// its case.
std::optional<std::string> bearerToken(const httplib::Request& request)
{
    if (!request.has_header("Authorization")) {
        return std::nullopt;
    }
    const std::string value = request.get_header_value("Authorization");
    constexpr std::string_view kScheme = "Bearer ";
    if (value.size() <= kScheme.size() || value.compare(0, kScheme.size(), kScheme) != 0) {
        return std::string();
    }
    return value.substr(kScheme.size());
}

void textReply(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

struct Server::Impl
{
    Impl(Store& store, ServerOptions serverOptions)
        : options(std::move(serverOptions))
        , protocol(store, options.limits)
        , http(options.certificateFile.c_str(), options.privateKeyFile.c_str())
    {}

    void install();
    void handle(const httplib::Request& request, httplib::Response& response);
    void logLine(const httplib::Request& request, const httplib::Response& response);

    // Must stay declared before protocol and http: members are initialised in the order of
    // declaration, and both are built from it.
    ServerOptions options;
    Protocol protocol;
    // The constructor loads the certificate and key but reports no error itself; bind() asks
    // is_valid() for the outcome.
    httplib::SSLServer http;
    std::mutex logMutex;
};

void Server::Impl::install()
{
    // Handshakes below TLS 1.2 are refused. The context exists here because bind() checks
    // is_valid() before it calls install().
    SSL_CTX_set_min_proto_version(http.ssl_context(), TLS1_2_VERSION);
    // A kept connection occupies its worker between requests, so a single worker would let one
    // idle client hold up the others until the keep-alive timeout. Settings of 0 and 1 therefore
    // become 2.
    const std::size_t threads = std::max<std::size_t>(options.threads, 2);
    http.new_task_queue = [threads] {
        // The server takes ownership of the pool, hence the plain new.
        return new httplib::ThreadPool(threads);
    };
    // The library answers a larger body with 413 before handle() runs; the error handler below
    // supplies the text.
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_keep_alive_timeout(5);
    // Why: a reply goes out in several writes; with Nagle's algorithm the last one waits for the
    // client's delayed acknowledgement, about 40 ms on every request of a kept connection.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(15);
    http.set_write_timeout(15);
    http.set_pre_routing_handler([](const httplib::Request& /*request*/, httplib::Response& /*response*/) {
        t_requestStart = Clock::now().time_since_epoch().count();
        // Unhandled passes the request on to normal routing.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The pattern takes every path, so handle() decides which sections exist. Other methods find
    // no such route and end in the error handler.
    http.Post(".*",
              [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& /*request*/, httplib::Response& response) {
            // httplib also calls this for error replies that handle() has already filled; those
            // keep their body and status.
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            switch (response.status) {
            case 413:
                textReply(response, 413, "request too large");
                break;
            case 404:
            case 405:
                // The status changes too: a GET, even of a known section, is answered with 400
                // like an unknown section in handle().
                textReply(response, 400, "unknown section");
                break;
            default:
                textReply(response, response.status, "request refused");
                break;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    // An exception that leaves handle() becomes a 503, and its text is not passed on to the
    // client.
    http.set_exception_handler(
        [](const httplib::Request& /*request*/, httplib::Response& response, const std::exception_ptr& /*error*/) {
            textReply(response, 503, "server unavailable");
        });
    // logLine() dereferences options.log without a test, so it may be installed only when the
    // pointer is set. The stream must outlive the serving.
    if (options.log != nullptr) {
        http.set_logger(
            [this](const httplib::Request& request, const httplib::Response& response) { logLine(request, response); });
    }
}

void Server::Impl::handle(const httplib::Request& request, httplib::Response& response)
{
    const std::optional<Section> section = sectionFromPath(request.path);
    if (!section) {
        textReply(response, 400, "unknown section");
        return;
    }
    Exchange exchange;
    exchange.section = *section;
    // A view, not a copy: the request owns the text and outlives the call to protocol.handle().
    exchange.body = request.body;
    exchange.source = request.remote_addr;
    exchange.bearer = bearerToken(request);
    // An absent header leaves logKey unset, which differs from a header with an empty value.
    if (request.has_header("X-Vlt-Log-Key")) {
        exchange.logKey = request.get_header_value("X-Vlt-Log-Key");
    }
    const Reply reply = protocol.handle(exchange);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
        response.set_header(name, value);
    }
    if (reply.result) {
        response.set_header("X-Vlt-Result", std::to_string(*reply.result));
    }
    // A refusal is sent as plain text whatever its first character; an empty body with status 200
    // is plain text as well.
    const char* type = reply.status == 200 && reply.body.starts_with('<') ? "application/xml; charset=utf-8"
                                                                          : "text/plain; charset=utf-8";
    response.set_content(reply.body, type);
}

void Server::Impl::logLine(const httplib::Request& request, const httplib::Response& response)
{
    // The start was stored as a bare tick count, so it is rebuilt in the same clock's units. An
    // elapsed 12345 microseconds prints as 12.3ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        Clock::now() - Clock::time_point(Clock::duration(t_requestStart)));
    std::ostringstream line;
    line << utcNow() << ' ' << request.remote_addr << ' ' << loggedSection(request.path) << ' ' << response.status
         << ' ' << std::fixed << std::setprecision(1) << static_cast<double>(elapsed.count()) / 1000.0 << "ms\n";
    // The line is complete before the lock is taken, so workers wait just for the write and flush,
    // and their lines do not mix.
    const std::lock_guard lock(logMutex);
    *options.log << line.str() << std::flush;
}

// Only a reference to the store is kept, so the store must outlive the server.
Server::Server(Store& store, ServerOptions options)
    : m_impl(std::make_unique<Impl>(store, std::move(options)))
{}

Server::~Server() = default;

tl::expected<int, std::string> Server::bind()
{
    // Must come before install(), which needs the TLS context that a failed load leaves missing.
    if (!m_impl->http.is_valid()) {
        return tl::unexpected("cannot load the server certificate " + m_impl->options.certificateFile.string()
                              + " and its key");
    }
    m_impl->install();
    const std::string& host = m_impl->options.host;
    // Port 0 lets the system choose a free port; the caller learns the actual one from the return
    // value.
    if (m_impl->options.port == 0) {
        const int port = m_impl->http.bind_to_any_port(host);
        if (port <= 0) {
            return tl::unexpected("cannot listen on " + host);
        }
        return port;
    }
    if (!m_impl->http.bind_to_port(host, m_impl->options.port)) {
        return tl::unexpected("cannot listen on " + host + ":" + std::to_string(m_impl->options.port));
    }
    return m_impl->options.port;
}

// Blocks the calling thread while serving, so stop() has to come from another one.
bool Server::run()
{
    return m_impl->http.listen_after_bind();
}

void Server::stop()
{
    m_impl->http.stop();
}

}  // namespace vlt::server
