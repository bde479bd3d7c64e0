// Load generator for vlt-server: a simulated fleet of clients on loopback.
//
// Each simulated client logs in ("[LoginStatus]" then "[UserLogin]"), polls its session every
// --poll seconds, and every --scan-every seconds sends the search logs of a scan and its
// scan-period record the way the log sender does (one connection, one record per request, each
// under its own key). Polls open a new TLS connection each, as a client that polls every few
// minutes does. The run is bounded by --duration; at the end it prints the latency figures per
// request kind and, with --db, checks that the database holds every record the server accepted.
//
// A second mode, --login-rtt N, measures one client logging in N times over one kept connection,
// each login followed by a login-status request (the same trip without the password verifier).
//
// Fleet users are "<prefix>00001" ... with one password; --provision creates the company and the
// users directly in the database first (Argon2id hashing on every core).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <queue>

#include <httplib.h>
#include <openssl/rand.h>

#include "vlt/server/Password.h"
#include "vlt/server/Store.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times are in seconds. parse() fills the object before any worker thread starts and the workers
// get it as const, which is why they read it without a lock.
struct Options
{
    std::string host = "127.0.0.1";
    std::string base = "/vlt";
    std::string ca;
    std::string company = "LOADCO";
    std::string prefix = "load";
    std::string password = "Load-test-2026";
    std::string db;  // store URL for --provision and the final count
    int port = 9900;
    int clients = 5000;
    int threads = 64;
    int loginRtt = 0;  // >0: the login round-trip mode
    double ramp = 120;
    double duration = 600;
    double poll = 300;       // session poll interval
    double scanEvery = 600;  // one scan per client per this many seconds
    // With 0 a scan sends just its scan-period record.
    int logsPerScan = 20;
    bool provision = false;
};

// The values index the arrays in Figures, so Count has to stay last: it gives those arrays their
// size.
enum class Kind
{
    LoginStatus,
    UserLogin,
    Poll,
    SearchLog,
    ScanPeriod,
    Count
};

// The names are looked up by enum value and must keep the order of Kind; Count itself has no name
// and must not be passed.
const char* kindName(Kind kind)
{
    static const char* const names[] = {"LoginStatus", "UserLogin", "Poll", "SendLog(search)", "SendLog(period)"};
    return names[static_cast<int>(kind)];
}

// Collects the results of the worker threads. The mutex guards the latency vectors, while the
// counters are atomic and need no lock. report() reads the vectors without locking, so it may run
// only once the workers have been joined.
struct Figures
{
    std::mutex mutex;
    std::vector<double> millis[static_cast<int>(Kind::Count)];
    std::atomic<long> failures[static_cast<int>(Kind::Count)] = {};
    std::atomic<long> searchLogsAccepted{0};
    std::atomic<long> scanPeriodsAccepted{0};

    void add(Kind kind, double ms)
    {
        const std::lock_guard lock(mutex);
        millis[static_cast<int>(kind)].push_back(ms);
    }
};

// Turns a zero-based index into a one-based user name: index 0 gives "load00001". Five digits is a
// minimum width, so index 99999 gives "load100000". provision() and the load run both use this
// function, which is what makes the names match.
std::string userId(const Options& o, int index)
{
    char digits[16];
    (void)std::snprintf(digits, sizeof digits, "%05d", index + 1);
    return o.prefix + digits;
}

// Returns 16 random bytes as 32 lowercase hex digits, high half first, so the byte 0xA7 becomes
// "a7".
std::string newKey()
{
    unsigned char bytes[16];
    // Without random bytes the keys could repeat and records would no longer have a key of their
    // own, so the run stops here.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::abort();
    }
    static const char* const hex = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// The value is inserted as it stands, with no escaping, so it must already be valid as XML text.
std::string element(const char* tag, const std::string& value)
{
    return std::string("<") + tag + ">" + value + "</" + tag + ">";
}

std::string loginStatusBody(const Options& o, const std::string& user)
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"LoginStatus\">" + element("COMPANYID", o.company)
           + element("USERID", user) + "</request>";
}

std::string userLoginBody(const Options& o, const std::string& user, int index)
{
    const std::string ip = "10.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"UserLogin\">" + element("COMPANYID", o.company)
           + element("USERID", user) + element("PASSWORD", o.password) + element("IPADDRESS", ip)
           + element("CLIENTID", "00-16-3E-00-00-01") + element("GUID", "00-16-3E-00-00-01")
           + element("TIMESTAMP", "20261217120000") + "</request>";
}

// Builds one search log. The scan number ties the logs of a scan together and seq, counted from 1,
// tells them apart; it also goes into the file path and FILEID, so no two logs of a scan have the
// same body.
std::string searchLogBody(const Options& o, const std::string& user, int scan, int seq)
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"SendSearchLog\">"
           + element("COMPANYID", o.company) + element("DEPTCODE", "") + element("DEPTNAME", "")
           + element("USERID", user) + element("USERNAME", user) + element("USERTYPE", "0") + element("SEARCHTYPE", "2")
           + element("SEARCHID", std::to_string(scan)) + element("SEARCHSEQNO", std::to_string(seq))
           + element("SEARCHDATE", "20261217120000") + element("PATTERNID", "1") + element("PATTERNSUBID", "1012")
           + element("PATTERNCATEGORYNAME", "ID") + element("PATTERNNAME", "RRN")
           + element("SEARCHWORD", "******-*******") + "<SEARCHPATH><![CDATA[/home/load/docs/file" + std::to_string(seq)
           + ".txt]]></SEARCHPATH>" + element("RESULT", "1") + element("FILETYPE", "1")
           + element("IPADDRESS", "10.1.0.1") + element("CLIENTID", "00-16-3E-00-00-01")
           + element("FILEID", std::to_string(seq)) + "</request>";
}

// Carries the same SEARCHID as the search logs of its scan, so both builders must be given the
// same scan number.
std::string scanPeriodBody(const Options& o, const std::string& user, int scan)
{
    return "<?xml version=\"1.0\" encoding=\"euc-kr\"?><request type=\"SendSearchDate\">"
           + element("COMPANYID", o.company) + element("DEPTCODE", "") + element("DEPTNAME", "")
           + element("USERID", user) + element("USERNAME", user) + element("USERTYPE", "0") + element("SEARCHTYPE", "2")
           + element("SEARCHID", std::to_string(scan)) + element("STARTDATETIME", "20261217120000")
           + element("ENDDATETIME", "20261217121000") + element("IPADDRESS", "10.1.0.1")
           + element("CLIENTID", "00-16-3E-00-00-01") + "</request>";
}

// Only sets the client up. The connection and TLS handshake happen inside the first request, which
// is why they fall within the time that timed() measures.
std::unique_ptr<httplib::SSLClient> connect(const Options& o)
{
    auto client = std::make_unique<httplib::SSLClient>(o.host, o.port);
    // Certificate verification stays on, so a server whose certificate comes from a private
    // authority needs --ca; otherwise the handshake fails and requests end with result -1.
    if (!o.ca.empty()) {
        client->set_ca_cert_path(o.ca.c_str());
    }
    client->enable_server_certificate_verification(true);
    // Timeouts in seconds. They keep a server that does not answer from holding a worker thread
    // forever.
    client->set_connection_timeout(5, 0);
    client->set_read_timeout(15, 0);
    client->set_write_timeout(15, 0);
    client->set_tcp_nodelay(true);  // as the client's libcurl does
    return client;
}

struct Answer
{
    int result = -1;  // X-Vlt-Result, -1 when the request failed
    std::string token;
};

// Sends one request to base/section, for example "/vlt/UserLogin". An empty token or log key
// leaves its header out, which is how the login requests go out without a session. Failures come
// back as an Answer and not as an error.
Answer post(httplib::SSLClient& client,
            const Options& o,
            const char* section,
            const std::string& body,
            const std::string& token,
            const std::string& logKey = {})
{
    httplib::Headers headers;
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    if (!logKey.empty()) {
        headers.emplace("X-Vlt-Log-Key", logKey);
    }
    const auto reply =
        client.Post((o.base + "/" + section).c_str(), headers, body, "application/xml; charset=windows-949");
    Answer answer;
    // No reply at all and a status other than 200 are treated alike: result stays -1 and the token
    // stays empty.
    if (!reply || reply->status != 200) {
        return answer;
    }
    // A missing or non-numeric header gives 0 here, which timed() still counts as a failure
    // because it is below 1.
    answer.result = std::atoi(reply->get_header_value("X-Vlt-Result").c_str());
    answer.token = reply->get_header_value("X-Vlt-Session");
    return answer;
}

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Timed by the caller's clock: the figure includes connecting and the TLS handshake when the
// client had no connection yet.
template <class F> Answer timed(Figures& figures, Kind kind, F&& request)
{
    const auto start = Clock::now();
    Answer answer = request();
    // Recorded before the result is looked at, so failed requests are part of the count and the
    // percentiles too. A connection attempt that times out shows up as about 5000 ms.
    figures.add(kind, millisSince(start));
    if (answer.result < 1) {
        ++figures.failures[static_cast<int>(kind)];
    }
    return answer;
}

// Login happens once per client and starts the other two; Poll and Scan then each schedule their
// own successor.
enum class Step
{
    Login,
    Poll,
    Scan
};

// One step of one client, due at a given time. The client is an index into Fleet's client list.
struct Event
{
    Clock::time_point at;
    int client = 0;
    Step step = Step::Login;

    // The queue uses std::greater, which calls this operator and so puts the earliest event on
    // top. Events due at the same moment come out in no particular order.
    bool operator>(const Event& other) const { return at > other.at; }
};

// What a client keeps between its steps: the token from its login, which later answers do not
// replace, and the number of scans it has started in this run.
struct ClientState
{
    std::string token;
    int scans = 0;
};

// Plays many clients on few threads. Clients exist as events in a time-ordered queue; a worker
// takes the earliest one, waits until it is due, carries it out and queues what follows. It keeps
// references to the options and figures, so both must outlive it.
class Fleet
{
public:
    Fleet(const Options& o, Figures& figures)
        : m_o(o)
        , m_figures(figures)
        , m_clients(static_cast<size_t>(o.clients))
    {}

    void run()
    {
        // Both times must be set before the first schedule() call: after() counts from the start
        // and schedule() compares with the end.
        m_start = Clock::now();
        m_end = m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_o.duration));
        // The fixed seed gives the same spread of logins on each run with the same options, so
        // that runs can be compared.
        std::mt19937 random(20261217);
        std::uniform_real_distribution<double> ramp(0, m_o.ramp);
        for (int i = 0; i < m_o.clients; ++i) {
            schedule({after(ramp(random)), i, Step::Login});
        }
        // The logins are queued before any worker starts, because a worker that finds the queue
        // empty returns.
        std::vector<std::thread> workers;
        for (int t = 0; t < m_o.threads; ++t) {
            workers.emplace_back([this] { work(); });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }

private:
    Clock::time_point after(double seconds) const
    {
        return m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void schedule(const Event& event)
    {
        // This is what ends the run: steps due at or after the end are dropped, so the queue
        // drains. With the default ramp of 120 s and a duration of 60 s, about half the clients
        // would never log in.
        if (event.at >= m_end) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_events.push(event);
        m_wake.notify_one();
    }

    void work()
    {
        for (;;) {
            Event event;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    if (m_events.empty()) {
                        return;
                    }
                    if (m_events.top().at <= Clock::now()) {
                        break;
                    }
                    // Releases the lock while waiting. The loop then looks at the top again,
                    // because a new event may be due earlier or another worker may have taken this
                    // one.
                    m_wake.wait_until(lock, m_events.top().at);
                }
                event = m_events.top();
                m_events.pop();
            }
            // Runs outside the lock, so that requests go out in parallel and other workers can use
            // the queue meanwhile.
            perform(event);
        }
    }

    void perform(const Event& event)
    {
        // Needs no lock. Login stores the token before it queues Poll and Scan, and a client never
        // has more than one Scan queued or running, so the scan counter has one user at a time. A
        // Poll and a Scan of the same client may overlap, but both only read the token.
        ClientState& state = m_clients[static_cast<size_t>(event.client)];
        const std::string user = userId(m_o, event.client);
        // Counts from when this step was due, not from when it finished, so slow answers do not
        // lower the request rate. A poll due at 200 s that ends at 203 s is followed by one at 500
        // s. A step already overdue runs as soon as a worker is free.
        const auto next = [&](double seconds, Step step) {
            schedule({event.at + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)),
                      event.client,
                      step});
        };
        switch (event.step) {
        case Step::Login: {
            auto client = connect(m_o);
            timed(m_figures, Kind::LoginStatus, [&] {
                return post(*client, m_o, "LoginStatus", loginStatusBody(m_o, user), {});
            });
            const Answer login = timed(m_figures, Kind::UserLogin, [&] {
                return post(*client, m_o, "UserLogin", userLoginBody(m_o, user, event.client), {});
            });
            // Empty if the request failed. The client still goes on to poll and scan, then without
            // an Authorization header.
            state.token = login.token;
            // Spread the clients' first poll and first scan over their intervals.
            const double offset = static_cast<double>(event.client % 997) / 997.0;
            // With the default intervals, client 0 polls 150 s after its login and scans at once;
            // client 498 has an offset of about 0.5, so it polls after about 225 s and scans after
            // about 300 s.
            next(m_o.poll * (0.5 + offset / 2), Step::Poll);
            next(m_o.scanEvery * offset, Step::Scan);
            break;
        }
        case Step::Poll: {
            auto client = connect(m_o);
            timed(m_figures, Kind::Poll, [&] {
                return post(*client, m_o, "LoginStatus", loginStatusBody(m_o, user), state.token);
            });
            next(m_o.poll, Step::Poll);
            break;
        }
        case Step::Scan: {
            auto client = connect(m_o);
            // Gives each client a block of 1000 scan numbers: client 7 uses 7001, 7002 and so on.
            // Numbers stay distinct between clients for up to 1000 scans each.
            const int scan = event.client * 1000 + ++state.scans;
            for (int seq = 1; seq <= m_o.logsPerScan; ++seq) {
                const Answer stored = timed(m_figures, Kind::SearchLog, [&] {
                    return post(*client, m_o, "SendLog", searchLogBody(m_o, user, scan, seq), state.token, newKey());
                });
                // Stricter than the failure test in timed(): a result above 1 is neither a failure
                // nor counted as accepted.
                if (stored.result == 1) {
                    ++m_figures.searchLogsAccepted;
                }
            }
            const Answer period = timed(m_figures, Kind::ScanPeriod, [&] {
                return post(*client, m_o, "SendLog", scanPeriodBody(m_o, user, scan), state.token, newKey());
            });
            if (period.result == 1) {
                ++m_figures.scanPeriodsAccepted;
            }
            next(m_o.scanEvery, Step::Scan);
            break;
        }
        }
    }

    const Options& m_o;
    Figures& m_figures;
    std::vector<ClientState> m_clients;
    Clock::time_point m_start;
    Clock::time_point m_end;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> m_events;
};

// Takes the vector by value because it sorts it, leaving the caller's order alone. Returns 0 for
// no values.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cut rounds to the nearest position. For 100 values and p = 0.99 this
    // is 98.01 + 0.5, so index 98, the second largest; for 10 values and p = 0.95 it is 9.05, so
    // index 9, the largest.
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Kinds without a request are left out, which also keeps max_element from being dereferenced on an
// empty vector.
void report(Figures& figures)
{
    std::printf(
        "%-16s %8s %8s %9s %9s %9s %9s\n", "request", "count", "failed", "p50 ms", "p95 ms", "p99 ms", "max ms");
    for (int k = 0; k < static_cast<int>(Kind::Count); ++k) {
        const auto& values = figures.millis[k];
        if (values.empty()) {
            continue;
        }
        std::printf("%-16s %8zu %8ld %9.2f %9.2f %9.2f %9.2f\n",
                    kindName(static_cast<Kind>(k)),
                    values.size(),
                    figures.failures[k].load(),
                    percentile(values, 0.50),
                    percentile(values, 0.95),
                    percentile(values, 0.99),
                    *std::max_element(values.begin(), values.end()));
    }
}

// Writes straight to the store, without going through the server. Returns the exit status for
// main().
int provision(const Options& o)
{
    auto store = vlt::server::openStore(o.db);
    if (!store) {
        std::fprintf(stderr, "server_load: cannot open %s: %s\n", o.db.c_str(), store.error().detail.c_str());
        return 1;
    }
    auto& db = **store;
    // The outer test says the lookup worked, the inner one that no such company exists. A company
    // that is already there is kept, so provisioning can be repeated.
    if (auto found = db.findCompany(o.company); found && !*found) {
        if (!db.addCompany({o.company, "Load test"})) {
            std::fprintf(stderr, "server_load: cannot add the company\n");
            return 1;
        }
    }
    const auto verifier = vlt::server::hashPassword(o.password);
    if (!verifier) {
        std::fprintf(stderr, "server_load: cannot hash the password\n");
        return 1;
    }
    // One verifier for the whole fleet: each login still verifies it in full.
    long added = 0;
    for (int i = 0; i < o.clients; ++i) {
        vlt::server::User user;
        user.company = o.company;
        user.userId = userId(o, i);
        user.name = user.userId;
        user.verifier = *verifier;
        user.firstIssued = false;
        // A user that cannot be added is left out of the count and the loop goes on with the next.
        if (db.addUser(user)) {
            ++added;
        }
    }
    std::printf("provisioned %ld new users of %d in %s\n", added, o.clients, o.company.c_str());
    return 0;
}

// Returns nothing both when the store cannot be opened and when counting fails; main() prints the
// same message for either.
std::optional<vlt::server::LogCounts> countLogs(const Options& o)
{
    auto store = vlt::server::openStore(o.db);
    if (!store) {
        return std::nullopt;
    }
    auto counts = (*store)->countLogs();
    if (!counts) {
        return std::nullopt;
    }
    return *counts;
}

// Runs on one thread with the first fleet user, alternating the two request kinds so that both
// meet the same conditions. Returns 1 if any request failed.
int loginRoundTrip(const Options& o)
{
    Figures figures;
    auto client = connect(o);
    // httplib closes the connection after each request by default, and every figure would then
    // include a handshake. With this on, normally just the first login pays for it.
    client->set_keep_alive(true);
    for (int i = 0; i < o.loginRtt; ++i) {
        timed(figures, Kind::UserLogin, [&] {
            return post(*client, o, "UserLogin", userLoginBody(o, userId(o, 0), 0), {});
        });
        // The same trip without the password verifier: what TLS, parsing and the store cost.
        timed(figures, Kind::LoginStatus, [&] {
            return post(*client, o, "LoginStatus", loginStatusBody(o, userId(o, 0)), {});
        });
    }
    report(figures);
    const bool failed = figures.failures[static_cast<int>(Kind::UserLogin)] != 0
                        || figures.failures[static_cast<int>(Kind::LoginStatus)] != 0;
    return failed ? 1 : 0;
}

// Returns false for an unknown option or a value out of range, and main() then exits with 2.
bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop does not read it as an option. In "--clients 100"
        // the call returns "100" and the next round starts after it. A missing value ends the
        // program at once with status 2.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "server_load: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--host") {
            o.host = value();
        } else if (arg == "--port") {
            o.port = std::atoi(value().c_str());
        } else if (arg == "--base") {
            o.base = value();
        } else if (arg == "--ca") {
            o.ca = value();
        } else if (arg == "--company") {
            o.company = value();
        } else if (arg == "--prefix") {
            o.prefix = value();
        } else if (arg == "--db") {
            o.db = value();
        } else if (arg == "--clients") {
            o.clients = std::atoi(value().c_str());
        } else if (arg == "--threads") {
            o.threads = std::atoi(value().c_str());
        } else if (arg == "--ramp") {
            o.ramp = std::atof(value().c_str());
        } else if (arg == "--duration") {
            o.duration = std::atof(value().c_str());
        } else if (arg == "--poll") {
            o.poll = std::atof(value().c_str());
        } else if (arg == "--scan-every") {
            o.scanEvery = std::atof(value().c_str());
        } else if (arg == "--logs-per-scan") {
            o.logsPerScan = std::atoi(value().c_str());
        } else if (arg == "--login-rtt") {
            o.loginRtt = std::atoi(value().c_str());
        } else if (arg == "--provision") {
            o.provision = true;
        } else {
            std::fprintf(stderr, "server_load: unknown option %s\n", arg.c_str());
            return false;
        }
    }
    // Read after the options; an empty variable counts as unset and keeps the default.
    if (const char* password = std::getenv("VLT_LOAD_PASSWORD"); password != nullptr && *password != '\0') {
        o.password = password;
    }
    // Text that is not a number becomes 0 and is refused here. The two intervals must be positive
    // for the run to end: with 0 a step would queue its successor for the same moment again and
    // again, and never reach the end time. A ramp of 0 is allowed and makes all clients due at the
    // start.
    return o.clients > 0 && o.threads > 0 && o.duration > 0 && o.poll > 0 && o.scanEvery > 0;
}

}  // namespace

// Provisioning and the login round trip are modes of their own and return before the fleet starts,
// so a load test with --provision takes two calls.
int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        return 2;
    }
    if (o.provision) {
        if (o.db.empty()) {
            std::fprintf(stderr, "server_load: --provision needs --db\n");
            return 2;
        }
        return provision(o);
    }
    if (o.loginRtt > 0) {
        return loginRoundTrip(o);
    }
    Figures figures;
    const auto start = Clock::now();
    Fleet(o, figures).run();
    // Prints the time actually taken. It can exceed --duration, because steps queued before the
    // end are still carried out when they run late.
    std::printf("fleet of %d clients, %.0f s (ramp %.0f s, poll %.0f s, a scan of %d logs every %.0f s)\n",
                o.clients,
                millisSince(start) / 1000,
                o.ramp,
                o.poll,
                o.logsPerScan,
                o.scanEvery);
    report(figures);
    std::printf("accepted: %ld search logs, %ld scan periods\n",
                figures.searchLogsAccepted.load(),
                figures.scanPeriodsAccepted.load());
    // Read after run() has joined its workers, so no request is still under way. The figures are
    // printed below the accepted ones for the reader to compare; they do not change the exit
    // status.
    if (!o.db.empty()) {
        if (const auto counts = countLogs(o)) {
            std::printf("stored:   %lld search logs, %lld scan periods\n",
                        static_cast<long long>(counts->searchLogs),
                        static_cast<long long>(counts->scanPeriods));
        } else {
            std::printf("stored:   (cannot read the database)\n");
        }
    }
    return 0;
}
