// The floor of the per-file scan work on this machine: each step that every file must get,
// measured alone, then added up per file for a first scan (the file is tested) and a re-scan
// (the file is unchanged). Prints one table; nothing is asserted.
//
//   build/<tree>/bin/bench_floor_model --helper PATH [--patterns FILE] [--trace-tested N]
//       [--trace-unchanged N] [--file-kib N] [--detected-share X] [--detected-patterns X] [--rounds N]
//
// --helper      the extraction helper (kqFilterLink) to time its round trip in serve mode
// --patterns    the pattern list (default deploy/PatternList.txt of the source tree)
// --trace-*     trace lines per tested / unchanged file (count them in a real scan's trace)
// --file-kib    the mean file size of the corpus, in KiB (default 106: 1 GB in 10,000 files)
// --detected-*  share of files with a detection, and detected patterns per file (the corpus's)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vlt/client/scan/FilterLink.h>
#include <vlt/client/scan/FilterServer.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/core/TraceLog.h>
#include <vlt/link/DataCipher.h>
#include <vlt/link/LinkState.h>
#include <vlt/link/PatternSearch.h>

#ifndef VLT_SOURCE_DIR
#define VLT_SOURCE_DIR "."
#endif

namespace {

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

struct Options
{
    QString helper;
    QString patterns = QStringLiteral(VLT_SOURCE_DIR "/deploy/PatternList.txt");
    int traceTested = 217;
    int traceUnchanged = 82;
    int fileKib = 106;
    int rounds = 5;
    double detectedShare = 0.70;     // files with a detection (7,047 of the 10,000)
    double detectedPatterns = 2.15;  // detected patterns per file, over all files
};

// Median time of one call of `step`, over `rounds` rounds of `calls` calls each, in microseconds.
double medianMicros(int rounds, int calls, const std::function<void(int)>& step)
{
    std::vector<double> each;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            step(round * calls + i);
        }
        const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        each.push_back(static_cast<double>(spent) / 1000.0 / calls);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

// Text like the corpus's: Korean and ASCII words, numbers of many lengths and separators, a few
// values that the patterns find. CP949 bytes of about `bytes` length.
QByteArray sampleText(qsizetype bytes)
{
    std::mt19937 random(20261217);
    const QStringList words = {u"개인정보"_s,
                               u"보고서"_s,
                               u"고객"_s,
                               u"주소"_s,
                               u"연락처"_s,
                               u"the"_s,
                               u"order"_s,
                               u"total"_s,
                               u"회의록"_s,
                               u"date"_s,
                               u"서울"_s,
                               u"번호"_s};
    QByteArray bytesOut;
    auto digits = [&](int n) {
        QString run;
        for (int i = 0; i < n; ++i) {
            run += QChar(u'0' + static_cast<char16_t>(random() % 10));
        }
        return run;
    };
    while (bytesOut.size() < bytes) {
        QString text;
        for (int i = 0; i < 12; ++i) {
            text += words[static_cast<qsizetype>(random() % words.size())] + u' ';
        }
        switch (random() % 6) {
        case 0:
            text += digits(4) + u'-' + digits(2) + u'-' + digits(2);
            break;
        case 1:
            text += u"010-"_s + digits(4) + u'-' + digits(4);
            break;
        case 2:
            text += digits(6) + u'-' + digits(7);
            break;
        case 3:
            text += u"user"_s + digits(3) + u"@example.co.kr"_s;
            break;
        default:
            text += digits(static_cast<int>(1 + random() % 12));
        }
        text += u"\r\n"_s;
        bytesOut += vlt::ansi::fromUnicode(text);
    }
    return bytesOut;
}

QStringList expressionsOf(const QString& listPath)
{
    QFile file(listPath);
    QStringList expressions;
    if (!file.open(QIODevice::ReadOnly)) {
        return expressions;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).trimmed().split(u';');
        if (fields.size() > 3) {
            expressions.append(fields[3]);
        }
    }
    return expressions;
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--helper" && hasValue) {
            options.helper = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--patterns" && hasValue) {
            options.patterns = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--trace-tested" && hasValue) {
            options.traceTested = std::atoi(argv[++i]);
        } else if (arg == "--trace-unchanged" && hasValue) {
            options.traceUnchanged = std::atoi(argv[++i]);
        } else if (arg == "--file-kib" && hasValue) {
            options.fileKib = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--detected-share" && hasValue) {
            options.detectedShare = std::atof(argv[++i]);
        } else if (arg == "--detected-patterns" && hasValue) {
            options.detectedPatterns = std::atof(argv[++i]);
        } else if (arg == "--rounds" && hasValue) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_floor_model --helper PATH [--patterns FILE] [--trace-tested N] "
                     "[--trace-unchanged N] [--file-kib N] [--rounds N]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir().mkpath(dir.filePath(u"prog/Log"_s))) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const int rounds = options.rounds;

    // One trace line, as the workers write them (descriptor kept, one write per line).
    vlt::TraceLog log(dir.filePath(u"root"_s));
    log.setContext({vlt::Edition::ServerLinked, dir.filePath(u"prog/"_s), dir.filePath(u"common"_s), u"veltrana"_s});
    log.setScanStamp(u"2026121700"_s);
    log.trace(0, u"warm"_s, QString());
    const double traceLine = medianMicros(rounds, 20000, [&](int) {
        log.trace(0, u"   VLT_IndexSearch[0:ERROR,1:EXITING,2:NOT,3:DIFFSIZE,4:DIFFTIME]"_s, u"1"_s);
    });

    // The index: a store holding 2,000 files of ten keys each; look-ups of present pairs,
    // inserts that replace a pair, one result record per file.
    vlt::link::LinkState link;
    if (!link.openStore(dir.filePath(u"index/vltindex.sqlite"_s))) {
        std::fprintf(stderr, "cannot open the index store\n");
        return 1;
    }
    const QStringList keys = {u"1-1011"_s,
                              u"1-1012"_s,
                              u"1-1013"_s,
                              u"2-2011"_s,
                              u"3-3011"_s,
                              u"3-3012"_s,
                              u"4-4011"_s,
                              u"5-5011"_s,
                              u"6-6011"_s,
                              u"7-7011"_s};
    auto fileName = [](int i) {
        return u"/home/user/문서/보고서/file-%1.txt"_s.arg(i % 2000);
    };
    for (int i = 0; i < 2000; ++i) {
        for (const QString& key : keys) {
            static_cast<void>(link.putIndex(fileName(i), key, {u"20261217000000"_s, 108000, 0, QString()}));
        }
    }
    const double lookup = medianMicros(rounds, 5000, [&](int i) {
        static_cast<void>(link.searchIndex(fileName(i), keys[i % 10], u"20261217000000"_s, 108000));
    });
    const double fileLookup = medianMicros(rounds, 5000, [&](int i) {
        static_cast<void>(link.searchFileIndex(fileName(i), keys, u"20261217000000"_s, 108000));
    });
    const double insert = medianMicros(rounds, 2000, [&](int i) {
        static_cast<void>(link.putIndex(fileName(i), keys[i % 10], {u"20261217000000"_s, 108000, 0, QString()}));
    });
    const vlt::link::SearchRun run{u"bench"_s, u"20261217000000"_s, keys.join(u';') + u';', 0, 0};
    const double record = medianMicros(rounds, 2000, [&](int i) {
        vlt::link::ResultRow row;
        row.fileName = fileName(i);
        row.searchSeq = i;
        static_cast<void>(link.recordResult(run, row));
    });

    // Decode and pattern test, per MiB of CP949 text.
    const QByteArray text = sampleText(1 << 20);
    const double mib = static_cast<double>(text.size()) / (1 << 20);
    const double decode = medianMicros(rounds, 10, [&](int) { static_cast<void>(vlt::ansi::toUtf8(text)); }) / mib;
    const QByteArray utf8 = vlt::ansi::toUtf8(text);
    const std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    const QStringList expressions = expressionsOf(options.patterns);
    if (expressions.isEmpty()) {
        std::fprintf(stderr, "no patterns in %s\n", qPrintable(options.patterns));
        return 1;
    }
    const double eachPattern =
        medianMicros(rounds,
                     3,
                     [&](int) {
                         for (const QString& expression : expressions) {
                             static_cast<void>(vlt::link::PatternSearch::searchUtf8(view, expression, 204799));
                         }
                     })
        / mib;
    const vlt::link::PatternSet set(expressions);
    const double onePass = medianMicros(rounds, 3, [&](int) { static_cast<void>(set.candidates(view)); }) / mib;

    // The files a detection leaves: a pattern index file per detected pattern (encrypted, written;
    // read and decrypted again by a re-scan), and the file's working text and output file kept
    // encrypted.
    link.setDataKey("floor-model-key");
    const auto cipher = vlt::link::DataCipher::fromKeyText("floor-model-key");
    if (!cipher) {
        std::fprintf(stderr, "no data cipher\n");
        return 1;
    }
    // Why: each write goes to a new name, as a first scan writes them; rewriting one file in place
    // would time the file system's flush of a replaced file instead.
    QDir().mkpath(dir.filePath(u"kept"_s));
    auto keptName = [&](const char* stem, int i) {
        return dir.filePath(u"kept/%1-%2"_s.arg(QLatin1String(stem)).arg(i));
    };
    const QString indexFile = dir.filePath(u"1-1011.txt"_s);
    const QByteArray indexText = "1;1011;주민등록번호;주민등록번호\r\n900101-1234567\t850505-2345678\t";
    {
        QFile file(indexFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(cipher->encrypt(indexText).value_or(QByteArray())) < 0) {
            std::fprintf(stderr, "cannot write the index file\n");
            return 1;
        }
    }
    const double indexWrite = medianMicros(rounds, 500, [&](int i) {
        QFile file(keptName("index", i));
        if (file.open(QIODevice::WriteOnly)) {
            static_cast<void>(file.write(cipher->encrypt(indexText).value_or(QByteArray())));
        }
    });
    const double indexRead = medianMicros(rounds, 500, [&](int) {
        QFile file(indexFile);
        if (file.open(QIODevice::ReadOnly)) {
            static_cast<void>(cipher->decrypt(file.readAll()));
        }
    });
    const QByteArray working = text.first(100 * 1000);
    const double workingWrite = medianMicros(rounds, 50, [&](int i) {
        QFile file(keptName("working", i));
        if (file.open(QIODevice::WriteOnly)) {
            static_cast<void>(file.write(cipher->encrypt(working).value_or(QByteArray())));
        }
    });
    const QString outputFile = dir.filePath(u"output.txt"_s);
    {
        QFile file(outputFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(working) != working.size()) {
            std::fprintf(stderr, "cannot write the output file\n");
            return 1;
        }
    }
    const double outputEncrypt = medianMicros(rounds, 50, [&](int i) {
        static_cast<void>(
            link.encryptFile(outputFile, keptName("output", i), "seed", vlt::link::FileCipher::Sync::Cache));
    });

    // The helper's round trip: a 100 KB text through a long-lived helper and read back.
    double helper = 0;
    if (!options.helper.isEmpty()) {
        const QString input = dir.filePath(u"sample.txt"_s);
        const QString output = dir.filePath(u"sample.txt.out"_s);
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.first(100 * 1000)) != 100 * 1000) {
            std::fprintf(stderr, "cannot write the sample file\n");
            return 1;
        }
        file.close();
        // Why absolute: the helper starts in the working folder, where a relative path names nothing.
        vlt::client::FilterServer server(QFileInfo(options.helper).absoluteFilePath(), dir.path());
        const QStringList arguments =
            vlt::client::FilterLink::arguments(vlt::client::FilterTask::DocumentText, input, output, 0);
        const vlt::platform::ProcessOutcome first = server.run(arguments, std::chrono::seconds(10));
        if (!first.started || first.exitCode != 0 || !QFileInfo(output).isFile()) {
            std::fprintf(stderr, "the helper did not convert the sample text\n");
            return 1;
        }
        helper = medianMicros(rounds, 200, [&](int) {
            static_cast<void>(server.run(arguments, std::chrono::seconds(10)));
            QFile back(output);
            if (back.open(QIODevice::ReadOnly)) {
                static_cast<void>(back.readAll());
            }
            QFile::remove(output);
        });
    }

    const double fileMib = options.fileKib / 1024.0;
    const double helperForFile = helper;  // the round trip of a 100 KB text: the corpus's mean file
    // What the scan does now: one query for the file's records, an insert per pattern (the
    // detected ones in one transaction, counted here as single inserts).
    const double tested = options.traceTested * traceLine + fileLookup + keys.size() * insert + record + helperForFile
                          + fileMib * (decode + eachPattern);
    const double kept = options.detectedPatterns * indexWrite + options.detectedShare * (workingWrite + outputEncrypt);
    const double testedKept = tested + kept;
    const double testedOnePass = testedKept - fileMib * (eachPattern - onePass);
    const double unchanged = options.traceUnchanged * traceLine + fileLookup + record;
    const double unchangedKept = unchanged + options.detectedPatterns * indexRead;

    std::printf("step                                         cost\n");
    std::printf("trace line                                %8.2f us\n", traceLine);
    std::printf("index look-up (one pattern key)           %8.2f us\n", lookup);
    std::printf("index look-up (a file's ten keys at once) %8.2f us\n", fileLookup);
    std::printf("index insert (one pattern key)            %8.2f us\n", insert);
    std::printf("result-list record                        %8.2f us\n", record);
    std::printf("helper round trip, 100 KB text            %8.2f us\n", helper);
    std::printf("pattern index file, encrypt and write     %8.2f us\n", indexWrite);
    std::printf("pattern index file, read and decrypt      %8.2f us\n", indexRead);
    std::printf("working text 100 KB, encrypt and write    %8.2f us\n", workingWrite);
    std::printf("output file 100 KB, encrypt (file cipher) %8.2f us\n", outputEncrypt);
    std::printf("decode CP949 to UTF-8, per MiB            %8.2f us\n", decode);
    std::printf("pattern test, %2lld patterns one by one, MiB %8.2f us\n",
                static_cast<long long>(expressions.size()),
                eachPattern);
    std::printf("pattern test, one set pass, per MiB       %8.2f us\n", onePass);
    std::printf("\nper file (%d KiB, %lld pattern keys)\n", options.fileKib, static_cast<long long>(keys.size()));
    std::printf("first scan: %d trace lines, one file look-up, %lld inserts, record, helper, decode, patterns\n",
                options.traceTested,
                static_cast<long long>(keys.size()));
    std::printf("  patterns one by one, no detection       %8.1f us  (%7.1f files/s per core)\n", tested, 1e6 / tested);
    std::printf(
        "  patterns one by one, corpus detections  %8.1f us  (%7.1f files/s per core)\n", testedKept, 1e6 / testedKept);
    std::printf("  set pass, no candidate, corpus detects. %8.1f us  (%7.1f files/s per core)\n",
                testedOnePass,
                1e6 / testedOnePass);
    std::printf("re-scan: %d trace lines, one file look-up, record\n", options.traceUnchanged);
    std::printf(
        "  no detection                            %8.1f us  (%7.1f files/s per core)\n", unchanged, 1e6 / unchanged);
    std::printf("  corpus detections re-read               %8.1f us  (%7.1f files/s per core)\n",
                unchangedKept,
                1e6 / unchangedKept);
    return 0;
}
