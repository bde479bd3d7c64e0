#include "vlt/hostinfo/VltHostInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include "vlt/core/AnsiCodec.h"
#include "vlt/hostinfo/HostFacts.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/ServerTransport.h"
#include "vlt/platform/SystemHostIdentity.h"

namespace {

constexpr int kToolTimeoutMs = 5000;
// A CP949 character takes at most two bytes: this many characters always fit the buffer.
constexpr qsizetype kMaxReasonChars = (VLT_HOSTINFO_BUFFER_SIZE - 1) / 2;

std::mutex& reasonMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& reasonText()
{
    static QString reason;
    return reason;
}

void keepReason(const QString& reason)
{
    const std::lock_guard lock(reasonMutex());
    reasonText() = reason.left(kMaxReasonChars);
}

void keepUnexpected() noexcept
{
    try {
        keepReason(QStringLiteral("예기치 않은 오류가 발생했습니다."));
    } catch (...) {
        // Nothing more can be done without memory.
    }
}

// Runs `program` with `arguments` (no shell) and gives its standard output; false when it did
// not start, end in time or succeed.
bool runTool(const QString& program, const QStringList& arguments, QByteArray& output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(kToolTimeoutMs);
        return false;
    }
    output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

int VLTSrvComm7(char* buffer) noexcept
{
    if (buffer == nullptr) {
        return 0;
    }
    buffer[0] = '\0';
    try {
        const vlt::link::ServerAnswer answer = vlt::link::processServerClient().schedule(VLT_HOSTINFO_BUFFER_SIZE);
        if (answer.result <= 0) {
            keepReason(answer.message);
            return answer.result;
        }
        // The link library fitted the reply with its NUL into the buffer or refused it.
        std::memcpy(buffer, answer.reply.constData(), static_cast<size_t>(answer.reply.size()));
        buffer[answer.reply.size()] = '\0';
        return 1;
    } catch (...) {
        buffer[0] = '\0';
        keepUnexpected();
        return 0;
    }
}

void tsy_GetLastError(char* buffer) noexcept
{
    if (buffer == nullptr) {
        return;
    }
    buffer[0] = '\0';
    try {
        QString reason;
        {
            const std::lock_guard lock(reasonMutex());
            reason = reasonText();
        }
        const QByteArray text = vlt::ansi::fromUnicode(reason);
        const auto length = std::min<qsizetype>(text.size(), VLT_HOSTINFO_BUFFER_SIZE - 1);
        std::memcpy(buffer, text.constData(), static_cast<size_t>(length));
        buffer[length] = '\0';
    } catch (...) {
        buffer[0] = '\0';
    }
}

void VLTSvrOSAcc(int minLength, int expiryDays) noexcept
{
    try {
        // Why: the rules of every account on the machine (pam_pwquality, login.defs) are root's
        // to set, and the client runs as the user; the administrator applies them where wanted.
        keepReason(QStringLiteral("PC 비밀번호 정책(최소 %1자, 변경 주기 %2일)은 관리자 권한이 필요하여 적용하지 "
                                  "않았습니다.")
                       .arg(minLength)
                       .arg(expiryDays));
    } catch (...) {
        keepUnexpected();
    }
}

void VLTSvrScreens(int minutes) noexcept
{
    try {
        if (minutes <= 0) {
            return;
        }
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty()) {
            return;
        }
        const QString schema = QStringLiteral("org.gnome.desktop.session");
        const QString key = QStringLiteral("idle-delay");
        QByteArray output;
        // Fails without the schema; answers "false" where the key is locked down.
        if (!runTool(gsettings, {QStringLiteral("writable"), schema, key}, output)
            || output.trimmed() != QByteArrayLiteral("true")) {
            return;
        }
        const qint64 seconds =
            std::min<qint64>(qint64{minutes} * 60, static_cast<qint64>(std::numeric_limits<quint32>::max()));
        if (!runTool(gsettings, {QStringLiteral("set"), schema, key, QString::number(seconds)}, output)) {
            keepReason(QStringLiteral("화면 보호기 대기 시간을 설정하지 못했습니다."));
        }
    } catch (...) {
        keepUnexpected();
    }
}

void VLTSvrPCInfo() noexcept
{
    try {
        const std::optional<vlt::link::ServerInfo> server = vlt::link::processLinkState().serverInfo();
        const vlt::platform::SystemHostIdentity host;
        const vlt::link::PcReport report = vlt::hostinfo::collectPcReport(host, server ? server->host : QString());
        const vlt::link::ServerAnswer answer = vlt::link::processServerClient().reportPc(report);
        if (answer.result <= 0) {
            keepReason(answer.message);
        }
    } catch (...) {
        keepUnexpected();
    }
}

int VLTSrvCommPrgList() noexcept
{
    // Why: the server has no use for the installed-software report yet; reporting nothing is the
    // honest answer.
    return 0;
}

int VLTSrvCommCompany(const char* companyId, const char* /*host*/, int /*port*/) noexcept
{
    try {
        if (companyId == nullptr || *companyId == '\0') {
            return 0;
        }
        // The link library already talks to the configured server (the same host and port the
        // caller names) with the deployment's trust anchor.
        return vlt::link::processServerClient().checkCompany(vlt::ansi::toUnicode(QByteArray(companyId)));
    } catch (...) {
        return -1;
    }
}
