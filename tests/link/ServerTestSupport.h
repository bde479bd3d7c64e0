/*
 * Gives tests a real TLS peer: TestPki has the openssl tool make authorities and certificates in a
 * temporary folder, TestServer answers POSTs on a free port, and answer() and trustingClient()
 * supply the usual handler and a ready client. A request reaches one of the server's threads,
 * which records it and then runs the handler the test has set; the test reads the record through
 * seen(). One mutex guards both handler and record. A server needs the certificate files of a
 * finished TestPki, unless it speaks plain HTTP.
 */
#pragma once

// An HTTPS server inside the test process and the certificates it needs, made at test time.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"

namespace vlt::link::test {

// A deployment authority with a server certificate for localhost, 127.0.0.1 and ::1, and a second
// authority with a certificate for the same names that the first does not vouch for.
class TestPki
{
public:
    // The && chain keeps the order the files need: an authority must exist before it can sign, and
    // the first failure skips the rest. A constructor cannot use the ASSERT macros, so m_ok stays
    // false for the fixture's SetUp to check.
    TestPki()
    {
        if (!m_dir.isValid()) {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        m_ok = makeAuthority(QStringLiteral("ca")) && makeServer(QStringLiteral("server"), QStringLiteral("ca"))
               && makeAuthority(QStringLiteral("other-ca"))
               && makeServer(QStringLiteral("other-server"), QStringLiteral("other-ca"));
    }

    [[nodiscard]] bool ok() const { return m_ok; }

    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    [[nodiscard]] QString caFile() const { return path(QStringLiteral("ca.pem")); }

    [[nodiscard]] std::string serverCert() const { return path(QStringLiteral("server.pem")).toStdString(); }

    [[nodiscard]] std::string serverKey() const { return path(QStringLiteral("server.key")).toStdString(); }

    [[nodiscard]] std::string otherCert() const { return path(QStringLiteral("other-server.pem")).toStdString(); }

    [[nodiscard]] std::string otherKey() const { return path(QStringLiteral("other-server.key")).toStdString(); }

private:
    // Runs inside the temporary folder, so the relative file names in the arguments land there.
    // waitForFinished returns false both after 30 seconds and when the tool could not be started.
    bool openssl(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            ADD_FAILURE() << "openssl " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                          << process.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    // Makes a self-signed certificate in one call. -nodes leaves the key unencrypted, so no
    // passphrase is asked for; CA:TRUE and keyCertSign let it sign others.
    bool makeAuthority(const QString& name)
    {
        return openssl({QStringLiteral("req"),
                        QStringLiteral("-x509"),
                        QStringLiteral("-newkey"),
                        QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:P-256"),
                        QStringLiteral("-nodes"),
                        QStringLiteral("-keyout"),
                        name + QStringLiteral(".key"),
                        QStringLiteral("-out"),
                        name + QStringLiteral(".pem"),
                        QStringLiteral("-days"),
                        QStringLiteral("2"),
                        QStringLiteral("-subj"),
                        QStringLiteral("/CN=Test deployment ") + name,
                        QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    }

    // `req` makes a key and a signing request, then `x509` signs it with the authority's key, so
    // makeAuthority(authority) must have run before. The subjectAltName list decides which hosts
    // pass the client's name check. IP:::1 is the prefix IP: followed by ::1.
    bool makeServer(const QString& name, const QString& authority)
    {
        QFile extensions(m_dir.filePath(name + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"
                                "basicConstraints=CA:FALSE\n"
                                "extendedKeyUsage=serverAuth\n")
                   < 0) {
            ADD_FAILURE() << "cannot write the extension file";
            return false;
        }
        // Closing flushes the buffered text, which openssl then reads from another process.
        extensions.close();
        return openssl({QStringLiteral("req"),
                        QStringLiteral("-newkey"),
                        QStringLiteral("ec"),
                        QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:P-256"),
                        QStringLiteral("-nodes"),
                        QStringLiteral("-keyout"),
                        name + QStringLiteral(".key"),
                        QStringLiteral("-out"),
                        name + QStringLiteral(".csr"),
                        QStringLiteral("-subj"),
                        QStringLiteral("/CN=localhost")})
               && openssl({QStringLiteral("x509"),
                           QStringLiteral("-req"),
                           QStringLiteral("-in"),
                           name + QStringLiteral(".csr"),
                           QStringLiteral("-CA"),
                           authority + QStringLiteral(".pem"),
                           QStringLiteral("-CAkey"),
                           authority + QStringLiteral(".key"),
                           QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-out"),
                           name + QStringLiteral(".pem"),
                           QStringLiteral("-days"),
                           QStringLiteral("2"),
                           QStringLiteral("-extfile"),
                           name + QStringLiteral(".ext")});
    }

    // The folder goes away with this object, so the paths handed out are good only while it lives.
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// One request as the server saw it.
struct SeenRequest
{
    std::string path;
    std::string body;
    std::string authorization;
    std::string logKey;
    std::string contentType;
    // The client's source port, which stays the same while a connection is reused.
    int remotePort = 0;
};

// A server on a free loopback port that answers every POST with the test's handler and records
// what it received. Plain HTTP when no certificate is given.
class TestServer
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestServer(const std::string& host, const std::string& cert, const std::string& key)
    {
        if (cert.empty()) {
            m_server = std::make_unique<httplib::Server>();
        } else {
            m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        }
        // An early return here leaves m_port at 0 and m_thread unstarted, which the destructor
        // allows for.
        if (!m_server->is_valid()) {
            ADD_FAILURE() << "the test server cannot load its certificate";
            return;
        }
        // Why: the default closes a connection after five requests; the client keeps one open.
        m_server->set_keep_alive_max_count(1000);
        // Why: stopping waits for idle connections; a client that outlives the server keeps one.
        m_server->set_keep_alive_timeout(1);
        // The request is recorded before the reply goes out, so a client that has its answer finds
        // its request in seen(). The handler is copied under the lock but called after its
        // release, so setHandler() and seen() do not wait for it.
        m_server->Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                const std::lock_guard lock(m_mutex);
                m_seen.push_back(SeenRequest{request.path,
                                             request.body,
                                             request.get_header_value("Authorization"),
                                             request.get_header_value("X-Vlt-Log-Key"),
                                             request.get_header_value("Content-Type"),
                                             request.remote_port});
                handler = m_handler;
            }
            if (handler) {
                handler(request, response);
            }
        });
        m_port = m_server->bind_to_any_port(host);
        if (m_port <= 0) {
            ADD_FAILURE() << "the test server cannot bind to " << host;
            return;
        }
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits up to 500 times 10 ms, that is 5 seconds, for the accept loop to run, so that
        // requests and stop() meet a running server.
        for (int i = 0; i < 500 && !m_server->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~TestServer()
    {
        // The thread uses m_server, so it must have ended before the members are destroyed.
        // Joining a thread that was not started would throw, hence the check.
        m_server->stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // The thread and the POST handler hold `this`, so the object must stay where it was built.
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    TestServer(TestServer&&) = delete;
    TestServer& operator=(TestServer&&) = delete;

    [[nodiscard]] int port() const { return m_port; }

    // Works while the server runs: the next request gets the new handler, and one already being
    // answered keeps its copy.
    void setHandler(Handler handler)
    {
        const std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    [[nodiscard]] std::vector<SeenRequest> seen() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    // Guards m_handler and m_seen; mutable so that the const seen() can lock it. m_port needs no
    // lock, being set before the thread starts.
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<SeenRequest> m_seen;
    int m_port = 0;
};

// The login token the answer() handler hands out.
inline constexpr const char* kTestToken = "s3ss10n-T0ken.for-tests";

// Answers with the link result `result`, the UTF-8 `body` and, for a login, its three headers.
inline TestServer::Handler answer(int result, std::string body = {})
{
    // Result and body are captured by value, since the handler is stored and outlives this call.
    return [result, body = std::move(body)](const httplib::Request& request, httplib::Response& response) {
        response.status = 200;
        response.set_header("X-Vlt-Result", std::to_string(result));
        // "/UserLogin" has 10 characters, so in "/vlt/UserLogin" the comparison starts at 14 - 10
        // = 4. The size test comes first because the unsigned subtraction would wrap on a shorter
        // path.
        if (request.path.size() >= 10 && request.path.compare(request.path.size() - 10, 10, "/UserLogin") == 0) {
            response.set_header("X-Vlt-Job", "2");
            response.set_header("X-Vlt-First", "1");
            response.set_header("X-Vlt-Session", kTestToken);
        }
        response.set_content(body, "application/xml; charset=utf-8");
    };
}

// A client of `state` for the in-test server at `host`:`port`, trusting the authority of `pki`.
inline std::unique_ptr<ServerClient> trustingClient(LinkState& state,
                                                    const TestPki& pki,
                                                    int port,
                                                    const QString& host = QStringLiteral("127.0.0.1"),
                                                    const QString& base = QStringLiteral("/vlt/"))
{
    // EXPECT and not ASSERT, because ASSERT needs a function returning void; after a failure the
    // client is still returned.
    EXPECT_TRUE(state.setServerInfo(ServerInfo{host, base, port}));
    auto client = std::make_unique<ServerClient>(state);
    QString why;
    EXPECT_TRUE(client->setTrustAnchor(pki.caFile(), why)) << why.toStdString();
    return client;
}

}  // namespace vlt::link::test
