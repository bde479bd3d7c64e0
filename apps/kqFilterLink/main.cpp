// kqFilterLink: runs one extraction task and ends. The command line is
//   kqFilterLink korvanta TASK "input" "output" caller
// and the exit code says how the task ended (vlt::extract::FilterExit).
//
// With `--serve` it runs many tasks instead: each line on stdin holds the five fields of one
// command line separated by tabs, and each task's exit code goes back as one line on stdout.
// End of input ends the server.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <vlt/extract/FilterCommand.h>
#include <vlt/extract/HelperFiles.h>

#include "PlainTextTask.h"
#include "ReaderModule.h"

#if defined(__SANITIZE_ADDRESS__)
#define VLT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using namespace vlt::extract;
using namespace vlt::filterlink;

constexpr rlim_t kAddressSpaceBytes = rlim_t{1} << 30;
constexpr std::int64_t kMaxOutputBytes = kTaskTextCapBytes;
// Room above the text cap for the probe's result file and rounding; the cap itself is enforced
// while writing, this only stops a runaway writer.
constexpr rlim_t kFileSizeBytes = static_cast<rlim_t>(kMaxOutputBytes) + (rlim_t{1} << 20);

// Lowers a resource limit (soft and hard) to `value`; never raises it.
void lowerLimit(int resource, rlim_t value)
{
    rlimit current{};
    if (::getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < value) {
        value = current.rlim_max;
    }
    const rlimit wanted{value, value};
    ::setrlimit(resource, &wanted);
}

void applyLimits()
{
    lowerLimit(RLIMIT_CORE, 0);
    lowerLimit(RLIMIT_FSIZE, kFileSizeBytes);
    // Why: past the file-size limit a write then fails with EFBIG instead of killing us.
    (void)std::signal(SIGXFSZ, SIG_IGN);
#ifndef VLT_ADDRESS_SANITIZER
    // Why: AddressSanitizer reserves terabytes of address space and cannot start under this limit.
    lowerLimit(RLIMIT_AS, kAddressSpaceBytes);
#endif
}

// A document task on plain text runs here; everything else in the readers module.
int run(const FilterCommand& command)
{
    if (command.task == FilterTask::DocumentText) {
        if (const auto exit = plainTextTask(command, static_cast<std::uint64_t>(kMaxOutputBytes))) {
            return *exit;
        }
    }
    return runInReaderModule(command, kMaxOutputBytes);
}

// Runs one parsed task; running out of memory is an exit code like the others.
int runGuarded(const FilterCommand& command)
{
    try {
        return run(command);
    } catch (const std::bad_alloc&) {
        ::unlink(partialName(command.output).c_str());
        return kExitOutOfMemory;
    }
}

constexpr std::string_view kServeFlag = "--serve";
constexpr std::size_t kMaxRequestBytes = std::size_t{64} * 1024;

// Test seam, honoured in serve mode only: when VLT_FILTER_SERVE_TEST_SEAM is set, an input whose
// file name starts with "hang-" stalls the server and one starting with "crash-" kills it.
void testSeam(const FilterCommand& command)
{
    if (std::getenv("VLT_FILTER_SERVE_TEST_SEAM") == nullptr) {
        return;
    }
    const std::size_t slash = command.input.rfind('/');
    const std::string_view name = std::string_view(command.input).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.starts_with("hang-")) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    if (name.starts_with("crash-")) {
        (void)::raise(SIGKILL);
    }
}

// The fields of one request line, split at tabs. A path holding a tab gives more than five
// fields and is refused by the parser.
std::vector<std::string> requestFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The exit code of one request line, as a single run with the same fields would end.
int serveRequest(const std::string& line)
{
    const std::vector<std::string> fields = requestFields(line);
    if (fields.size() != 5) {
        return kExitUsage;
    }
    const auto command = parseFilterCommand(fields);
    if (!command) {
        return kExitUsage;
    }
    testSeam(*command);
    return runGuarded(*command);
}

// Serves requests from stdin until it ends (or the reply cannot be written). A line longer than
// any request is answered with the usage code and otherwise ignored.
int serve()
{
    // Why: a caller that went away must end us through EPIPE, not a signal mid-task.
    (void)std::signal(SIGPIPE, SIG_IGN);
    std::string pending;
    bool overlong = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return kExitDone;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const int code = overlong ? kExitUsage : serveRequest(line);
            overlong = false;
            if (!writeAllTo(STDOUT_FILENO, std::to_string(code) + '\n')) {
                return kExitOutputFailed;
            }
        }
        if (pending.size() > kMaxRequestBytes) {
            pending.clear();
            overlong = true;
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    applyLimits();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args.front() == kServeFlag) {
        return serve();
    }
    const auto command = parseFilterCommand(args);
    if (!command) {
        (void)std::fputs("usage: kqFilterLink korvanta STF|GPC|SOF|GFF \"input\" \"output\" caller\n"
                         "       kqFilterLink --serve\n",
                         stderr);
        return kExitUsage;
    }
    return runGuarded(*command);
}
