// The init and serve commands of the program, run as an administrator runs them.

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the server program as a separate process and judges it by exit status, printed text and the
// files it leaves behind. Most checks pass a command line to run, which hands back text and status
// together; the serve test forks and execs instead, because it needs the process alive and its
// pid. The InitTest fixture gives each test its own folder name and deletes the folder afterwards.
// The serve test has to call init first, since its client verifies the server against the
// authority file init wrote there.
struct Output
{
    std::string text;
    // Exit code of the command, or -1 when the pipe could not be opened or the command did not
    // exit normally, so a check for 0 fails in both cases.
    int status = -1;
};

// Runs a shell command line made only of fixed text and test-made paths.
Output run(const std::string& command)
{
    Output output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    // A line longer than 511 characters arrives in pieces: 1000 characters and a newline come as
    // 511 and then 490, joined again by the append.
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        output.text += buffer.data();
    }
    // Comes after reading to the end of the output, since closing early could cut the command off
    // with SIGPIPE. The value is a wait status, not an exit code, hence the macros below.
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Gives the bytes unchanged, or an empty string when the file cannot be opened.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InitTest : public ::testing::Test
{
protected:
    // Only picks a name; creating the folder is left to the program under test. The random number
    // keeps test processes running side by side apart.
    void SetUp() override
    {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("vlt-server-init-" + std::to_string(random()));
    }

    void TearDown() override
    {
        // The error_code overload does not throw, so a test that ended before the folder was made
        // still tears down normally.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Quoted as one shell word. The shell joins what follows the quote, so dir() + "/server.pem"
    // still names one file. Calls that bypass the shell use m_dir itself.
    [[nodiscard]] std::string dir() const { return "'" + m_dir.string() + "'"; }

    fs::path m_dir;
};

// The build must define the macro as a string literal holding the program's path.
constexpr const char* kProgramPath = VLT_SERVER_PROGRAM;

TEST_F(InitTest, MakesAChainThatVerifiesWithEveryNameAndPrivateKeys)
{
    const Output init =
        run(std::string(kProgramPath) + " init --dir " + dir() + " --host vlt.example.test,127.0.0.1,::1");
    ASSERT_EQ(init.status, 0) << init.text;

    // OpenSSL's own tool is the judge of the chain and the names.
    const Output verify =
        run("openssl verify -CAfile " + dir() + "/vlt-server-ca.pem -purpose sslserver " + dir() + "/server.pem");
    EXPECT_EQ(verify.status, 0) << verify.text;
    EXPECT_NE(verify.text.find(": OK"), std::string::npos) << verify.text;
    for (const char* name : {"vlt.example.test", "127.0.0.1", "::1"}) {
        // Digits, dots and colons alone mean an address: "::1" goes to -checkip,
        // "vlt.example.test" to -checkhost. An IPv6 address with hex letters would be taken for a
        // host name here.
        const bool ip = std::string(name).find_first_not_of("0123456789.:") == std::string::npos;
        const Output check =
            run("openssl x509 -noout -in " + dir() + "/server.pem " + (ip ? "-checkip " : "-checkhost ") + name);
        EXPECT_NE(check.text.find("does match"), std::string::npos) << name << ": " << check.text;
    }
    // The counter-check: a name not given to --host must fail, which shows that the matches above
    // mean something.
    const Output other = run("openssl x509 -noout -in " + dir() + "/server.pem -checkhost other.example.test");
    EXPECT_NE(other.text.find("does NOT match"), std::string::npos) << other.text;
    const Output ca = run("openssl x509 -noout -in " + dir() + "/ca.pem -ext basicConstraints");
    EXPECT_NE(ca.text.find("CA:TRUE"), std::string::npos) << ca.text;

    for (const char* key : {"ca.key", "server.key", "vlt-server.conf"}) {
        struct stat info
        {};

        ASSERT_EQ(::stat((m_dir / key).c_str(), &info), 0) << key;
        // The mask drops the file type bits, so a regular file's 0100600 compares as 0600. The
        // configuration file is held to the same mode as the keys.
        EXPECT_EQ(info.st_mode & 0777, 0600U) << key;
    }
    EXPECT_EQ(readFile(m_dir / "vlt-server-ca.pem"), readFile(m_dir / "ca.pem"));
    const std::string conf = readFile(m_dir / "vlt-server.conf");
    EXPECT_NE(conf.find("listen = 127.0.0.1:9900\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("database = sqlite:" + (m_dir / "vlt-server.db").string() + "\n"), std::string::npos) << conf;
}

TEST_F(InitTest, KeepsAnExistingAuthorityUnlessForced)
{
    ASSERT_EQ(run(std::string(kProgramPath) + " init --dir " + dir() + " --host localhost").status, 0);
    const std::string before = readFile(m_dir / "ca.pem");
    const Output again = run(std::string(kProgramPath) + " init --dir " + dir() + " --host localhost");
    EXPECT_NE(again.status, 0);
    EXPECT_NE(again.text.find("already exists"), std::string::npos) << again.text;
    EXPECT_EQ(readFile(m_dir / "ca.pem"), before);
    // With --force the same command succeeds, and the changed bytes below prove that the authority
    // was really replaced.
    ASSERT_EQ(run(std::string(kProgramPath) + " init --dir " + dir() + " --host localhost --force").status, 0);
    EXPECT_NE(readFile(m_dir / "ca.pem"), before);
}

TEST_F(InitTest, RefusesBadInput)
{
    const struct
    {
        const char* args;
        const char* says;
    } cases[] = {
        {" init --host localhost", "--dir is required"},
        {" init --dir DIR", "needs --host"},
        {" init --dir DIR --host 'a b'", "not a host name"},
        {" init --dir DIR --host localhost --listen 127.0.0.1:99999", "not a port"},
        {" frobnicate --dir DIR", "unknown command"},
    };

    for (const auto& c : cases) {
        std::string args = c.args;
        // The search is case-sensitive, so it passes over "--dir" and finds the placeholder. The
        // first row has none and runs as written.
        if (const auto at = args.find("DIR"); at != std::string::npos) {
            args.replace(at, 3, dir());
        }
        SCOPED_TRACE(args);
        const Output output = run(std::string(kProgramPath) + args);
        EXPECT_NE(output.status, 0);
        EXPECT_NE(output.text.find(c.says), std::string::npos) << output.text;
    }
    // The cases share one folder, so a key left by any of them would show here.
    EXPECT_FALSE(fs::exists(m_dir / "ca.key"));
}

TEST_F(InitTest, ServeReportsItsPortAndStopsOnSigterm)
{
    ASSERT_EQ(run(std::string(kProgramPath) + " init --dir " + dir() + " --host localhost,127.0.0.1").status, 0);
    std::array<int, 2> out{};
    ASSERT_EQ(::pipe(out.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // No shell is involved, so the path goes in unquoted. The string must outlive the execl
        // call, which takes a pointer into it.
        const std::string dirArg = m_dir.string();
        ::execl(kProgramPath,
                kProgramPath,
                "serve",
                "--dir",
                dirArg.c_str(),
                "--listen",
                "127.0.0.1:0",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    // Ends at the newline, or at end of file if the child dies early. The latter works only
    // because the parent closed its own copy of the write end first; otherwise read would block
    // forever.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0U) << line;
    // Listening on port 0 lets the system choose a free port, so the real number has to be read
    // from this line.
    const int port = std::stoi(line.substr(std::string("listening on 127.0.0.1:").size()));
    EXPECT_GT(port, 0);

    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path((m_dir / "vlt-server-ca.pem").string());
    client.enable_server_certificate_verification(true);
    const auto reply = client.Post(
        "/CheckCompany", "<request type=\"CheckCompany\"><COMPANYID>C1</COMPANYID></request>", "application/xml");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    // The test added no company, so C1 is unknown: an answered request with a result of 0, not an
    // HTTP error.
    EXPECT_EQ(reply->get_header_value("X-Vlt-Result"), "0");

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    // Waits for the child to finish and reaps it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a handled SIGTERM from the default action, which would end the process by signal and
    // make this false.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(m_dir / "vlt-server.db"));
}

}  // namespace
