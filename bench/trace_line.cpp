// Cost of one trace line on this machine: the trace as it writes now (one descriptor kept per
// file) against opening, appending and closing the file for every line, with the same file name,
// time stamp and text work in both. Prints nanoseconds per line; nothing is asserted.
//
//   build/<tree>/bin/bench_trace_line [lines]   (default 200000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/TraceLog.h>
#include <vlt/core/WriteAll.h>

namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

// A typical line of the index check, as the workers write hundreds per file.
const QString kLabel = u"   VLT_IndexSearch[0:ERROR,1:EXITING,2:NOT,3:DIFFSIZE,4:DIFFTIME]"_s;
const QString kText = u"1"_s;

double nanosPerLine(Clock::duration spent, int lines)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) / lines;
}

// One fixed time for both ways, so that the clock costs neither of them anything.
const QDateTime kWhen(QDate(2026, 1, 1), QTime(9, 5, 7, 4));

// The line as it was written before: file name, stamp and text built, then open, append, close.
void openAppendClose(const vlt::TraceLog& log, int channel)
{
    const QString path = log.traceFilePath(channel);
    QByteArray line = vlt::ansi::fromUnicode(vlt::TraceLog::formatLine(kWhen, kLabel + u" - " + kText));
    line += "\r\n";
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
        static_cast<void>(vlt::writeAll(fd, line));
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir().mkpath(dir.filePath(u"prog/Log"_s))) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    vlt::TraceLog log(dir.filePath(u"root"_s));
    log.setContext({vlt::Edition::ServerLinked, dir.filePath(u"prog/"_s), dir.filePath(u"common"_s), u"veltrana"_s});
    log.setScanStamp(u"2026010109"_s);
    log.setClock([] { return kWhen; });

    // Warm both paths once so that neither pays for creating its file.
    log.trace(1, kLabel, kText);
    openAppendClose(log, 2);

    Clock::time_point start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        openAppendClose(log, 2);
    }
    const double before = nanosPerLine(Clock::now() - start, lines);

    start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        log.trace(1, kLabel, kText);
    }
    const double after = nanosPerLine(Clock::now() - start, lines);

    std::printf("trace line, open-append-close per line: %8.0f ns\n", before);
    std::printf("trace line, kept descriptor:            %8.0f ns\n", after);
    std::printf("lines per run: %d\n", lines);
    return 0;
}
