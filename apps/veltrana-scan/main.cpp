// veltrana-scan: the scan engine and pipeline of an installation, without a window. Prints every
// detected file with its counts by pattern (matched values masked) and a summary.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "ConsolePrompt.h"
#include "DetectionReport.h"
#include "vlt/client/request/ScanSession.h"
#include "vlt/client/startup/Startup.h"
#include "vlt/engine/SearchEngine.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/LinkState.h"
#include "vlt/platform/FakeInstanceBus.h"
#include "vlt/platform/FileRegistryStore.h"
#include "vlt/platform/SpecialFolders.h"
#include "vlt/platform/SystemHostIdentity.h"
#include "vlt/platform/TerminationSignals.h"

namespace {

// Runs one scan from the console: the command line becomes a set of options, the client's start-up
// loads the installation, and a scan session does the work while a Qt event loop runs. The start
// is queued on that loop, and the controller's end callback brings control back to it, where the
// session is completed, detections are printed, then the summary, and the loop is quit. The
// callbacks hold references to locals of main, so these must live until exec returns. Exit code 2
// means a rejected command line, 1 a failed start-up or a scan that did not start.
struct Options
{
    QString install;
    QString patterns;  // selection to use instead of the installation's; "all" for every pattern
    QStringList targets;
    bool json = false;
    vlt::client::ScanSwitches switches;
};

// Returns nothing after a message on stderr, which main turns into exit code 2. Help and unknown
// options never come back here: process() prints and ends the program itself.
std::optional<Options> parse(QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scans files and folders for personal data."));
    parser.addHelpOption();
    const QCommandLineOption install(
        QStringLiteral("install"),
        QStringLiteral("Program folder of the installation (default: the stand-alone one)."),
        QStringLiteral("dir"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object per line."));
    const QCommandLineOption images(QStringLiteral("images"), QStringLiteral("Also scan images."));
    const QCommandLineOption archives(QStringLiteral("archives"), QStringLiteral("Also scan archives."));
    const QCommandLineOption patterns(QStringLiteral("patterns"),
                                      QStringLiteral("Patterns to look for, e.g. \"1-1011;6-6011;\", or \"all\" "
                                                     "(default: the installation's selection)."),
                                      QStringLiteral("keys"));
    parser.addOptions({install, json, images, archives, patterns});
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("Files and folders to scan."));
    parser.process(app);
    if (parser.positionalArguments().isEmpty()) {
        (void)std::fputs("veltrana-scan: give at least one file or folder\n", stderr);
        return std::nullopt;
    }
    Options options;
    options.install =
        parser.isSet(install) ? parser.value(install) : vlt::platform::driveRoot() + QStringLiteral("Veltrana");
    // One missing path rejects the whole command line, so a scan never runs over only part of what
    // was asked for.
    for (const QString& path : parser.positionalArguments()) {
        const QFileInfo info(path);
        if (!info.exists()) {
            (void)std::fprintf(stderr, "veltrana-scan: %s does not exist\n", qPrintable(path));
            return std::nullopt;
        }
        // Folders get exactly one closing slash and files none. QDir drops a slash the user typed,
        // so in /data both "docs" and "docs/" become "/data/docs/".
        options.targets.append(info.isDir() ? QDir(info.absoluteFilePath()).absolutePath() + u'/'
                                            : info.absoluteFilePath());
    }
    options.json = parser.isSet(json);
    options.patterns = parser.value(patterns);
    // The first switch is on in every run; the other two stay off unless --images or --archives is
    // given.
    options.switches = {true, parser.isSet(images), parser.isSet(archives)};
    return options;
}

// Patterns are taken from countByPattern, and the masked values are looked up by the same key. A
// pattern with a count but no masked values gives an empty array in JSON and an empty tail in
// text.
void printDetections(const FileDetections& d, bool json)
{
    if (json) {
        QJsonObject hits;
        QJsonObject values;
        for (auto it = d.countByPattern.cbegin(); it != d.countByPattern.cend(); ++it) {
            hits.insert(it.key(), it.value());
            values.insert(it.key(), QJsonArray::fromStringList(d.maskedByPattern.value(it.key())));
        }
        const QJsonObject line{
            {QStringLiteral("path"), d.path}, {QStringLiteral("hits"), hits}, {QStringLiteral("values"), values}};
        // The compact form has no line breaks and escapes those inside strings, so a reader can
        // split the output at newlines even if a path contains one.
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return;
    }
    std::printf("%s\n", qPrintable(d.path));
    for (auto it = d.countByPattern.cbegin(); it != d.countByPattern.cend(); ++it) {
        std::printf("  %s: %lld  %s\n",
                    qPrintable(it.key()),
                    static_cast<long long>(it.value()),
                    qPrintable(d.maskedByPattern.value(it.key()).join(QStringLiteral(", "))));
    }
}

// The summary comes after the detections. In JSON it is wrapped in a "summary" object, which tells
// it apart from the detection lines with their "path" at top level.
void printSummary(const vlt::client::ScanSummary& s, bool cancelled, bool json)
{
    // The two reason objects serve the JSON form; the text form walks the same maps again and
    // prints a line per reason, so nothing when a map is empty.
    QJsonObject reasons;
    for (const auto& [reason, count] : s.notFullyScannedReasons()) {
        reasons.insert(reason, count);
    }
    QJsonObject memberReasons;
    for (const auto& [reason, count] : s.memberShortfalls()) {
        memberReasons.insert(reason, count);
    }
    const QJsonObject summary{{QStringLiteral("seen"), s.seen()},
                              {QStringLiteral("tested"), s.tested()},
                              {QStringLiteral("skippedByIndex"), s.skippedByIndex()},
                              {QStringLiteral("detected"), s.detected()},
                              {QStringLiteral("hits"), s.hits()},
                              {QStringLiteral("notFullyScanned"), s.notFullyScanned()},
                              {QStringLiteral("notFullyScannedReasons"), reasons},
                              {QStringLiteral("archiveMembersNotFullyScanned"), memberReasons},
                              {QStringLiteral("vanished"), s.vanished()},
                              {QStringLiteral("failed"), s.failed()},
                              {QStringLiteral("cancelled"), cancelled}};
    if (json) {
        std::printf("%s\n",
                    QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
                        .toJson(QJsonDocument::Compact)
                        .constData());
        return;
    }
    std::printf("files seen %d, tested %d, skipped by the index %d, detected %d (%d hits), not fully scanned %d, "
                "vanished %d, failed %d\n",
                s.seen(),
                s.tested(),
                s.skippedByIndex(),
                s.detected(),
                s.hits(),
                s.notFullyScanned(),
                s.vanished(),
                s.failed());
    for (const auto& [reason, count] : s.notFullyScannedReasons()) {
        std::printf("  not fully scanned (%s): %d\n", qPrintable(reason), count);
    }
    for (const auto& [reason, count] : s.memberShortfalls()) {
        std::printf("  archive members not fully scanned (%s): %d\n", qPrintable(reason), count);
    }
}

}  // namespace

// Declaration order matters: start-up and session keep working with the services declared above
// them, and locals are destroyed in reverse, so a service must stay above its users.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app);
    if (!options) {
        return 2;
    }
    vlt::platform::XdgSpecialFolders folders;
    // A headless run does not take the window's single-instance lock: it may run beside the client.
    vlt::platform::FakeInstanceBus bus;
    vlt::platform::SystemHostIdentity host;
    ConsolePrompt prompt;
    vlt::TraceLog trace(vlt::platform::driveRoot());
    vlt::link::LinkState link;
    const QString programFile = QDir(options->install).absoluteFilePath(QStringLiteral("veltrana"));
    // The program path points into the chosen installation instead of at this executable. The
    // empty first field is the argument list, so this program's own options do not reach start-up.
    vlt::client::Startup startup(
        vlt::client::StartupServices{{}, programFile, folders, bus, host, prompt, trace, link});
    if (startup.run() != vlt::client::StartupEnd::Run) {
        return 1;
    }
    // Kept at the same point as in the window client, after a successful run() and before the
    // session takes the settings, although no window follows here.
    startup.prepareWindows();
    const std::unique_ptr<vlt::platform::RegistryStore> registry = vlt::platform::defaultRegistryStore();
    vlt::engine::SearchEngine engine;
    vlt::client::ScanSession session(startup.settings(), startup.dataKey(), prompt, trace, *registry, link, engine);

    vlt::client::ScanController& controller = session.controller();
    // Without --patterns this block is skipped and the installation's own selection stands.
    if (!options->patterns.isEmpty()) {
        QString selection = options->patterns;
        // "all" is spelled out as a selection: rows with captions 1-1011 and 6-6011 give
        // "1-1011;6-6011;", the same form a user would type.
        if (selection == u"all") {
            selection.clear();
            for (const vlt::client::PatternRow& row : session.patterns().rows()) {
                selection += row.caption + u';';
            }
        }
        session.patterns().applySelection(selection, true, trace);
        // Must follow applySelection, because the lines are read from the selection as it stands
        // at this moment.
        controller.setPatternLines(session.patterns().selectedPatternLines());
    }
    controller.state().SearchKind = QStringLiteral("2");
    controller.state().checked = options->switches;
    int exitCode = 0;
    // The callback may come from a thread other than the main one. invokeMethod then queues the
    // body for the thread of app, so completion and printing run on the main loop.
    controller.setDriverEnd([&] {
        QMetaObject::invokeMethod(&app, [&] {
            // Completes the session before the result list and the summary are read below.
            const vlt::client::CompletionReport report = session.complete();
            // The selection ends with a semicolon; skipping empty parts keeps "1-1011;6-6011;" at
            // two keys instead of adding an empty third.
            const QStringList keys = session.patterns().selection().split(u';', Qt::SkipEmptyParts);
            // One cipher for every pattern index file of the scan.
            const auto cipher = vlt::link::DataCipher::fromKeyText(QByteArray(startup.dataKey().constData()));
            // Null when the key text yields no cipher; the detections are then still walked, with
            // no cipher passed on.
            const vlt::link::DataCipher* const valuesCipher = cipher ? &*cipher : nullptr;
            vlt::client::ResultListDocument& list = session.resultList();
            QStringList paths;
            paths.reserve(list.recordCount());
            for (int i = 0; i < list.recordCount(); ++i) {
                paths.append(list.nodeValue(i, vlt::client::result_field::FileName));
            }
            forEachDetections(link, paths, keys, valuesCipher, [&](const FileDetections& detections) {
                printDetections(detections, options->json);
            });
            printSummary(session.pipeline().summary(), report.cancelled, options->json);
            app.quit();
        });
    });
    // Queued so that it runs inside exec(). A quit() before the loop has started would have no
    // effect, and a refused start would leave the program waiting.
    QTimer::singleShot(0, &app, [&] {
        if (controller.ActionTestStart(options->targets) != vlt::client::StartOutcome::Started) {
            // quit() makes exec() return 0, so the failure is carried out of the loop in this
            // variable.
            exitCode = 1;
            app.quit();
        }
    });
    // Ctrl+C or a kill stops a running scan; its summary is printed as for a cancelled scan.
    const vlt::platform::TerminationSignals termination([&] {
        if (controller.state().running) {
            // Does not quit here: the loop must keep running until the end callback has printed
            // the summary and quits itself. With no scan running there is nothing to wait for, so
            // the other branch quits directly.
            controller.stop();
        } else {
            QCoreApplication::quit();
        }
    });
    const int loop = QCoreApplication::exec();
    return exitCode != 0 ? exitCode : loop;
}
