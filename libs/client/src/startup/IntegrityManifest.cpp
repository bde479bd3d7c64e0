/*
 * Records SHA-256 digests of program files in a manifest inside the program folder and later
 * checks the files against it. write and verify share one hashing routine and one line format, so
 * a change to the format must be made on both sides. installedModules lists the files in a folder
 * that are executable or look like shared libraries. Errors come back as a status, and both write
 * and verify stop at the first one.
 */
#include "vlt/client/startup/IntegrityManifest.h"

#include <array>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>

#include "vlt/client/startup/SettingsKeys.h"
#include "vlt/core/AtomicFile.h"

namespace vlt::client {
namespace {

// Why: every start hashes the installed programs; OpenSSL's digest uses the processor's SHA
// instructions and is several times faster than QCryptographicHash here.
Result<QByteArray> sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, path + QStringLiteral(": ") + file.errorString());
    }
    // Frees the context on every return path; a failed allocation gives null, which is tested
    // next.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return fail(ClientErrc::Unreadable, path + QStringLiteral(": no SHA-256"));
    }
    // Read in pieces of 1 MiB (1 << 20 bytes), so memory use does not grow with the file.
    std::vector<char> chunk(std::size_t{1} << 20);
    while (true) {
        const qint64 got = file.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (got < 0) {
            return fail(ClientErrc::Unreadable, path + QStringLiteral(": read error"));
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(got)) != 1) {
            return fail(ClientErrc::Unreadable, path + QStringLiteral(": read error"));
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return fail(ClientErrc::Unreadable, path + QStringLiteral(": no SHA-256"));
    }
    // toHex writes lower-case digits: 32 bytes become the 64 characters that verify expects.
    return QByteArray(reinterpret_cast<const char*>(digest.data()), static_cast<qsizetype>(length)).toHex();
}

}  // namespace

// The text is complete before anything is written, so a file that cannot be hashed leaves an
// existing manifest as it was.
Status IntegrityManifest::write(const QString& programFolder, const QStringList& files)
{
    QByteArray text;
    for (const QString& name : files) {
        const Result<QByteArray> digest = sha256Of(QDir(programFolder).filePath(name));
        if (!digest) {
            return tl::unexpected(digest.error());
        }
        text += *digest + "  " + name.toUtf8() + '\n';
    }
    if (!writeFileAtomically(QDir(programFolder).filePath(files::IntegrityManifest), text)) {
        return fail(ClientErrc::Unwritable, QStringLiteral("cannot write the manifest"));
    }
    return {};
}

QStringList IntegrityManifest::installedModules(const QString& programFolder)
{
    QStringList modules;
    const QFileInfoList entries = QDir(programFolder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Matches anywhere in the name, so that versioned libraries such as "libx.so.3" count even
        // without the execute bit.
        const bool library = entry.fileName().contains(QStringLiteral(".so"));
        if (entry.isExecutable() || library) {
            modules.append(entry.fileName());
        }
    }
    return modules;
}

Status IntegrityManifest::verify(const QString& programFolder, const QString& programFile)
{
    QFile manifest(QDir(programFolder).filePath(files::IntegrityManifest));
    if (!manifest.open(QIODevice::ReadOnly)) {
        return fail(ClientErrc::Unreadable, QStringLiteral("no manifest"));
    }
    // The two spaces are the separator that write puts in, and the name may itself contain spaces.
    static const QRegularExpression kLine(QStringLiteral("^([0-9a-f]{64})  (.+)$"));
    bool programListed = false;
    const QString programName = QFileInfo(programFile).fileName();
    while (!manifest.atEnd()) {
        const QString line = QString::fromUtf8(manifest.readLine()).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QRegularExpressionMatch match = kLine.match(line);
        const QString name = match.captured(2);
        // Names must stay relative to the program folder. A ".." is refused wherever it stands,
        // even inside a name such as "a..b".
        if (!match.hasMatch() || name.contains(QStringLiteral("..")) || QDir::isAbsolutePath(name)) {
            return fail(ClientErrc::ManifestMalformed, QStringLiteral("malformed manifest line"));
        }
        const Result<QByteArray> digest = sha256Of(QDir(programFolder).filePath(name));
        if (!digest) {
            return tl::unexpected(digest.error());
        }
        if (*digest != match.captured(1).toLatin1()) {
            return fail(ClientErrc::DigestDiffers, name + QStringLiteral(": digest differs"));
        }
        programListed = programListed || name == programName;
    }
    // Matching digests are not enough: the program itself must be among them, so an empty manifest
    // fails here.
    if (!programListed) {
        return fail(ClientErrc::ProgramNotListed, programName + QStringLiteral(" is not listed"));
    }
    return {};
}

}  // namespace vlt::client
