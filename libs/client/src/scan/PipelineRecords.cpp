#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vlt/client/foundation/FileHelpers.h>
#include <vlt/client/foundation/InterfaceTemplates.h>
#include <vlt/client/foundation/OnlineGate.h>
#include <vlt/client/foundation/PendingLog.h>
#include <vlt/client/foundation/RequestHeaders.h>
#include <vlt/core/AnsiCodec.h>
#include <vlt/link/VltLink.h>

#include "PipelineSteps.h"

namespace vlt::client::pipeline {

using namespace Qt::StringLiterals;

namespace {

constexpr int kErrorBufferSize = 129;
constexpr int kSearchKindShell = 5;
constexpr int kEnDeKindHostModule = 1;

QString patternKeys(const QStringList& lines)
{
    QString keys;
    for (const QString& line : lines) {
        keys += parsePatternLine(line).key() + u';';
    }
    return keys;
}

}  // namespace

bool writeListRecord(const PipelineShared& shared,
                     const FileJob& job,
                     const engine::WorkerContext& context,
                     int total,
                     const QString& encryptedName)
{
    const Tracer trace(shared.trace, job.channel);
    const engine::LaunchRequest& request = context.request;
    const QByteArray file = QFile::encodeName(job.path);
    const QByteArray date = ansi::fromUnicode(request.searchDate);
    const QByteArray searchId = ansi::fromUnicode(request.searchId);
    const QByteArray keys = ansi::fromUnicode(patternKeys(context.patternLines));
    const QByteArray kind = QByteArray::number(job.channel);
    const QByteArray code = QByteArray::number(job.processing);
    const QByteArray output = QFile::encodeName(job.outputFile);
    const QByteArray company = ansi::fromUnicode(shared.user.companyId);
    const QByteArray user = ansi::fromUnicode(shared.user.userId);
    const QByteArray kept = QFile::encodeName(encryptedName);
    const std::lock_guard lock(shared.indexLock);
    trace(u"   VLT_ListInsertRecord before"_s);
    const int stored = VLT_ListInsertRecord(file.constData(),
                                            date.constData(),
                                            searchId.constData(),
                                            job.sequence.toInt(),
                                            keys.constData(),
                                            kind.constData(),
                                            code.constData(),
                                            output.constData(),
                                            company.constData(),
                                            user.constData(),
                                            kept.constData(),
                                            total);
    if (stored == 0) {
        trace(u"   VLT_ListInsertRecord false"_s);
    }
    trace(u"   VLT_ListInsertRecord after"_s);
    return stored != 0;
}

void writeSearchLog(const PipelineShared& shared,
                    const FileJob& job,
                    const engine::WorkerContext& context,
                    const PatternFields& pattern,
                    const QByteArray& hitLine)
{
    if (pattern.id != u"0"_s && context.reportDetected) {
        context.reportDetected(job.path);
    }
    if (!shared.gate.allows()) {
        return;
    }
    const engine::LaunchRequest& request = context.request;
    const engine::ScanEnvironment& env = context.environment;
    const ScanUserValues& user = shared.user;
    const QString searchType = QString::number(request.searchKind == kSearchKindShell ? 2 : request.searchKind);
    const QString result = QString::number(job.processing);
    QString body = FillPlaceholders(shared.templates.section(request_header::kSendSearchLog),
                                    {
                                        {u"COMPANYID", user.companyId},
                                        {u"DEPTCODE", user.deptCode},
                                        {u"DEPTNAME", user.deptName},
                                        {u"USERID", user.userId},
                                        {u"USERNAME", user.userName},
                                        {u"USERTYPE", user.userType},
                                        {u"SEARCHTYPE", searchType},
                                        {u"SEARCHID", request.searchId},
                                        {u"SEARCHSEQNO", job.sequence},
                                        {u"SEARCHDATE", request.searchDate.left(8)},
                                        {u"PATTERNID", pattern.id},
                                        {u"PATTERNSUBID", pattern.subId},
                                        {u"PATTERNCATEGORYNAME", pattern.category},
                                        {u"PATTERNNAME", pattern.name},
                                        {u"SEARCHWORD", QString()},
                                        {request_field::kSearchPath, job.path},
                                        {u"RESULT", result},
                                        {u"FILETYPE", QString::number(job.channel)},
                                        {u"IPADDRESS", env.ipAddress},
                                        {u"CLIENTID", env.macAddress},
                                    });
    if (request.enDeKind == kEnDeKindHostModule) {
        // Why: the host module that names file identities is not part of this build.
        body = FillPlaceholder(body, u"FILEID", u"ERROR"_s);
    }
    body = FillPlaceholder(body, u"PATTERNDETECTCNT", QString::number(countHits(hitLine)));
    if (!shared.pendingLog.append(body)) {
        Tracer(shared.trace, job.channel)(u"WriteSendLog error"_s, shared.pendingLog.filePath());
    }
}

void reportDetections(const PipelineShared& shared,
                      const FileJob& job,
                      const engine::WorkerContext& context,
                      const PatternTest& test)
{
    for (qsizetype i = 0; i < test.infoLines.size(); ++i) {
        const QByteArray& hits = test.hitLines.value(i);
        if (hits.trimmed().isEmpty()) {
            continue;
        }
        const QStringList info = test.infoLines[i].split(u';');
        PatternFields pattern;
        pattern.id = info.value(0);
        pattern.subId = info.value(1);
        pattern.name = info.value(2);
        pattern.category = info.value(3);
        writeSearchLog(shared, job, context, pattern, hits);
    }
}

QString encryptDetectedFile(const PipelineShared& shared, const FileJob& job, const engine::WorkerContext& context)
{
    const Tracer trace(shared.trace, job.channel);
    QString folder = context.environment.encryptFolder;
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    QDir().mkpath(folder);
    const QString destination = MakeNumberedName(folder + QFileInfo(job.path).fileName());
    QByteArray error(kErrorBufferSize, '\0');
    const int done = VLT_EncryptFile(QFile::encodeName(job.path).constData(),
                                     QFile::encodeName(destination).constData(),
                                     ansi::fromUnicode(job.seed).constData(),
                                     error.data());
    QString name;
    if ((done & 0xff) != 0) {
        name = QFileInfo(destination).fileName();
        removeFile(job.path);
    } else {
        trace(u"TargetFile Encrypt Error"_s, ansi::toUnicode(error.constData(), error.size()));
    }
    trace(u"TargetFile Encrypt End"_s);
    return name;
}

void encryptOutputFile(const PipelineShared& shared, const FileJob& job)
{
    if (!QFile::exists(job.outputFile)) {
        return;
    }
    const Tracer trace(shared.trace, job.channel);
    trace(u"ResultFile Encrypt Begin"_s);
    const QByteArray path = QFile::encodeName(job.outputFile);
    QByteArray error(kErrorBufferSize, '\0');
    if ((VLT_EncryptFile(path.constData(), path.constData(), ansi::fromUnicode(job.seed).constData(), error.data())
         & 0xff)
        == 0) {
        trace(u"ResultFile Encrypt Error"_s, ansi::toUnicode(error.constData(), error.size()));
        // Why: a text that cannot be kept encrypted is not kept at all.
        removeFile(job.outputFile);
    }
    trace(u"ResultFile Encrypt End"_s);
}

}  // namespace vlt::client::pipeline
