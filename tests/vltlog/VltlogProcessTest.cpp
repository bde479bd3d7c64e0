// The log sender as a program, against an HTTPS server made in the test that stores records by
// their key, as the management server does.

#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <vlt/platform/LocalInstanceBus.h>

namespace {

using namespace Qt::StringLiterals;

const QString kToken = u"test-session-token-0123456789"_s;

QByteArray key(int n)
{
    return QByteArray::number(n, 16).rightJustified(32, '0');
}

QByteArray record(int n, const char* extra = "")
{
    return key(n) + " <request type=\"SendSearchLog\"><N>" + QByteArray::number(n) + "</N>" + extra + "</request>\r\n";
}

// Makes a certificate authority and a server certificate for 127.0.0.1 with the openssl tool.
bool makeCertificates(const QString& dir)
{
    const QList<QStringList> steps = {
        {u"req"_s,
         u"-x509"_s,
         u"-newkey"_s,
         u"rsa:2048"_s,
         u"-nodes"_s,
         u"-days"_s,
         u"2"_s,
         u"-subj"_s,
         u"/CN=vltlog test CA"_s,
         u"-keyout"_s,
         dir + u"/ca.key"_s,
         u"-out"_s,
         dir + u"/ca.pem"_s},
        {u"req"_s,
         u"-newkey"_s,
         u"rsa:2048"_s,
         u"-nodes"_s,
         u"-subj"_s,
         u"/CN=127.0.0.1"_s,
         u"-keyout"_s,
         dir + u"/server.key"_s,
         u"-out"_s,
         dir + u"/server.csr"_s},
        {u"x509"_s,
         u"-req"_s,
         u"-in"_s,
         dir + u"/server.csr"_s,
         u"-CA"_s,
         dir + u"/ca.pem"_s,
         u"-CAkey"_s,
         dir + u"/ca.key"_s,
         u"-CAcreateserial"_s,
         u"-days"_s,
         u"2"_s,
         u"-extfile"_s,
         dir + u"/san.ext"_s,
         u"-out"_s,
         dir + u"/server.pem"_s},
    };
    QFile san(dir + u"/san.ext"_s);
    if (!san.open(QIODevice::WriteOnly) || san.write("subjectAltName=IP:127.0.0.1\n") < 0) {
        return false;
    }
    san.close();
    for (const QStringList& args : steps) {
        QProcess openssl;
        openssl.start(u"openssl"_s, args);
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            return false;
        }
    }
    return true;
}

// Stores SendLog records by key; a request holding "REFUSE" is answered 400.
class RecordServer
{
public:
    RecordServer(const QString& dir)
        : m_server(QFile::encodeName(dir + u"/server.pem"_s).constData(),
                   QFile::encodeName(dir + u"/server.key"_s).constData())
    {
        m_server.Post(R"(.*/SendLog)", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value("Authorization") != "Bearer " + kToken.toStdString()) {
                response.status = 401;
                return;
            }
            if (request.body.find("REFUSE") != std::string::npos) {
                response.status = 400;
                return;
            }
            const std::string k = request.get_header_value("X-Vlt-Log-Key");
            {
                const std::lock_guard lock(m_mutex);
                ++m_posts[k];
                if (m_stored.count(k) == 0) {
                    m_stored[k] = request.body;
                    m_order.push_back(k);
                }
            }
            response.status = 200;
            response.set_header("X-Vlt-Result", "1");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (m_port > 0 && !m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~RecordServer()
    {
        m_server.stop();
        m_thread.join();
    }

    RecordServer(const RecordServer&) = delete;
    RecordServer& operator=(const RecordServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }

    [[nodiscard]] std::vector<std::string> order() const
    {
        const std::lock_guard lock(m_mutex);
        return m_order;
    }

    [[nodiscard]] std::map<std::string, int> posts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_posts;
    }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_posts;
    std::map<std::string, std::string> m_stored;
    std::vector<std::string> m_order;
};

class VltlogProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_certs = new QTemporaryDir;
        ASSERT_TRUE(s_certs->isValid());
        ASSERT_TRUE(makeCertificates(s_certs->path())) << "openssl could not make the test certificates";
    }

    static void TearDownTestSuite()
    {
        delete s_certs;
        s_certs = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(logFolder()));
        ASSERT_TRUE(QDir().mkpath(runtime()));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime()).constData(), 0700), 0);
        m_server = std::make_unique<RecordServer>(s_certs->path());
        ASSERT_GT(m_server->port(), 0);
    }

    QString logFolder() const { return m_dir.path() + u"/log"_s; }

    QString runtime() const { return m_dir.path() + u"/run"_s; }

    void writeSession()
    {
        ASSERT_TRUE(QDir().mkpath(runtime() + u"/veltrana"_s));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime() + u"/veltrana"_s).constData(), 0700), 0);
        QFile session(runtime() + u"/veltrana/link.session"_s);
        ASSERT_TRUE(session.open(QIODevice::WriteOnly));
        ASSERT_TRUE(session.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QByteArray text =
            "vlt-session 1\nhost=127.0.0.1\nobject=/vlt\nport=" + QByteArray::number(m_server->port())
            + "\nca=" + QFile::encodeName(s_certs->path()) + "/ca.pem\ntoken=" + kToken.toLatin1() + "\n";
        ASSERT_EQ(session.write(text), text.size());
    }

    void writeLog(const QString& name, const QByteArray& content)
    {
        QFile file(logFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QProcessEnvironment environment(const QString& killAt = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.remove(u"VLT_RUNTIME_DIR"_s);
        if (!killAt.isEmpty()) {
            env.insert(u"VLTLOG_TEST_KILL_AT"_s, killAt);
        }
        return env;
    }

    // Runs one round ("/once"); false when the process did not end normally.
    bool runOnce(const QString& killAt = {})
    {
        QProcess vltlog;
        vltlog.setProcessEnvironment(environment(killAt));
        vltlog.start(QStringLiteral(VLTLOG_PROGRAM), {u"/logpath"_s, logFolder(), u"/once"_s});
        EXPECT_TRUE(vltlog.waitForFinished(60000));
        return vltlog.exitStatus() == QProcess::NormalExit && vltlog.exitCode() == 0;
    }

    QStringList leftOver() const { return QDir(logFolder()).entryList(QDir::Files, QDir::Name); }

    static std::string k(int n) { return key(n).toStdString(); }

    static QTemporaryDir* s_certs;
    QTemporaryDir m_dir;
    std::unique_ptr<RecordServer> m_server;
};

QTemporaryDir* VltlogProcessTest::s_certs = nullptr;

TEST_F(VltlogProcessTest, DeliversEveryRecordInOrderAndRemovesTheLogs)
{
    writeSession();
    writeLog(u"SEND202402.send"_s, record(3) + record(4));
    writeLog(u"SEND202401.send"_s, record(1) + record(2));
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(m_server->order(), (std::vector<std::string>{k(1), k(2), k(3), k(4)}));
    EXPECT_TRUE(leftOver().isEmpty()) << leftOver().join(u' ').toStdString();
}

TEST_F(VltlogProcessTest, WithoutASessionRecordsWait)
{
    writeLog(u"SEND202401.send"_s, record(1));
    ASSERT_TRUE(runOnce());
    EXPECT_TRUE(m_server->order().empty());
    EXPECT_EQ(leftOver(), QStringList{u"SEND202401.send"_s});

    writeSession();
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(m_server->order(), std::vector<std::string>{k(1)});
}

TEST_F(VltlogProcessTest, RefusedRecordsAreSetAside)
{
    writeSession();
    writeLog(u"SEND202401.send"_s, record(1) + record(2, "<X>REFUSE</X>") + record(3));
    ASSERT_TRUE(runOnce());
    EXPECT_EQ(m_server->order(), (std::vector<std::string>{k(1), k(3)}));
    EXPECT_EQ(leftOver(), QStringList{u"SEND202401.send.rejected"_s});
    QFile rejected(logFolder() + u"/SEND202401.send.rejected"_s);
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    EXPECT_EQ(rejected.readAll(), record(2, "<X>REFUSE</X>"));
}

TEST_F(VltlogProcessTest, KilledAtAnyStepNothingIsLostOrStoredTwice)
{
    // Steps of one delivery, with the occurrence at which the process kills itself.
    const QString steps[] = {u"send:2"_s,
                             u"sent:2"_s,
                             u"committed:2"_s,
                             u"set-aside:1"_s,
                             u"committed:3"_s,
                             u"log-removed:1"_s,
                             u"removed:1"_s,
                             u"send:5"_s,
                             u"sent:5"_s};
    const QByteArray refused = record(3, "<X>REFUSE</X>");
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        m_server = std::make_unique<RecordServer>(s_certs->path());
        QDir(logFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(logFolder()));
        writeSession();
        writeLog(u"SEND202401.send"_s, record(1) + record(2) + refused + record(4));
        writeLog(u"SEND202402.send"_s, record(5) + record(6));

        EXPECT_FALSE(runOnce(step)) << "the process was to kill itself";
        ASSERT_TRUE(runOnce());

        EXPECT_EQ(m_server->order(), (std::vector<std::string>{k(1), k(2), k(4), k(5), k(6)}));
        int resent = 0;
        for (const auto& [recordKey, count] : m_server->posts()) {
            EXPECT_LE(count, 2) << recordKey;
            resent += count - 1;
        }
        // Only the record in flight at the kill may come twice; the server keeps it once.
        EXPECT_LE(resent, 1);
        EXPECT_EQ(leftOver(), QStringList{u"SEND202401.send.rejected"_s});
        QFile rejected(logFolder() + u"/SEND202401.send.rejected"_s);
        ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
        EXPECT_EQ(rejected.readAll(), refused);
    }
}

TEST_F(VltlogProcessTest, OneSenderRunsAndAWakeDeliversAtOnce)
{
    writeSession();
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(QStringLiteral(VLTLOG_PROGRAM), {u"/logpath"_s, logFolder()});
    ASSERT_TRUE(first.waitForStarted());

    vlt::platform::LocalInstanceBus bus(runtime() + u"/veltrana"_s);
    QElapsedTimer clock;
    clock.start();
    // The title is written right after the window starts listening.
    while (bus.windowTitle(u"TFormVltLog"_s).isEmpty() && clock.elapsed() < 10000) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(bus.windowExists(u"TFormVltLog"_s));
    EXPECT_EQ(bus.windowTitle(u"TFormVltLog"_s), u"Veltrana Log"_s);

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(VLTLOG_PROGRAM), {u"/logpath"_s, logFolder()});
    ASSERT_TRUE(second.waitForFinished(10000)) << "a second sender must end at once";
    EXPECT_EQ(second.exitCode(), 0);

    // The first round found nothing; a record written now goes with the next wake, long before
    // the periodic round.
    writeLog(u"SEND202401.send"_s, record(1));
    ASSERT_TRUE(bus.postMessage(u"TFormVltLog"_s, {9225, 0, 0}));
    clock.restart();
    while (m_server->order().empty() && clock.elapsed() < 20000) {
        QThread::msleep(50);
    }
    EXPECT_EQ(m_server->order(), std::vector<std::string>{k(1)});

    // A scan starting (9226) also has the waiting records delivered.
    writeLog(u"SEND202402.send"_s, record(2));
    ASSERT_TRUE(bus.postMessage(u"TFormVltLog"_s, {9226, 0, 0}));
    clock.restart();
    while (m_server->order().size() < 2 && clock.elapsed() < 20000) {
        QThread::msleep(50);
    }
    EXPECT_EQ(m_server->order(), (std::vector<std::string>{k(1), k(2)}));

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(bus.windowExists(u"TFormVltLog"_s));
}

}  // namespace
