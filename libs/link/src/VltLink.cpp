/*
 * Offers the library as plain functions over char pointers and ints. A call checks its arguments,
 * converts paths from the file system's encoding and other texts from the code page, and passes
 * them to the shared state from processLinkState or to a cipher, search or verifier. Failures go
 * through refuse, whose reason VLT_GetLastMessage can fetch afterwards. Bodies run inside guarded
 * or guardedOr, except for the number checks, which go through verify and leave no message.
 */
#include "vlt/link/VltLink.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QFile>

#include <openssl/crypto.h>

#include "Cp949Prefix.h"
#include "FacadeGuard.h"
#include "LinkMessages.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/FileCipher.h"
#include "vlt/link/LinkState.h"
#include "vlt/link/PatternSearch.h"
#include "vlt/link/StoreStatement.h"
#include "vlt/link/Verifiers.h"

namespace {

using vlt::link::cp949PrefixLength;
using vlt::link::processLinkState;
namespace msg = vlt::link::msg;
using vlt::link::facade::guarded;
using vlt::link::facade::guardedOr;
using vlt::link::facade::refuse;

// Gives a view of the caller's bytes up to the NUL, without a copy or a code page conversion. The
// caller's key must stay alive while the view is used.
QByteArrayView keyText(const char* key)
{
    return {key, static_cast<qsizetype>(std::strlen(key))};
}

// File names keep the file system's own encoding (UTF-8); only texts use the code page, which
// cannot carry every name a Linux folder may have.
QString fromFileName(const char* path)
{
    return QFile::decodeName(path);
}

QString fromAnsi(const char* text)
{
    return vlt::ansi::toUnicode(QByteArray(text));
}

// Copies `text` NUL-terminated into `buffer` of `size` bytes; false (and an empty buffer) when it
// does not fit whole.
bool copyWhole(const QByteArray& text, char* buffer, qsizetype size)
{
    // The extra byte is the NUL: with a size of 513, a text of 512 bytes fits and one of 513 does
    // not. The buffer needs at least one byte even for a refusal.
    if (text.size() + 1 > size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()));
    buffer[text.size()] = '\0';
    return true;
}

// The calls carry no sizes for these two buffers, so callers must provide at least this many bytes
// for the path and the hit text, NUL included.
constexpr qsizetype kResultPathBuffer = 513;
constexpr qsizetype kResultTextBuffer = 614401;

// The longest prefix of the tab-separated `hits` that ends at a whole hit and fits `limit`.
QByteArray wholeHits(const QByteArray& hits, qsizetype limit)
{
    if (hits.size() <= limit) {
        return hits;
    }
    const qsizetype lastTab = hits.lastIndexOf('\t', limit);
    // Without a tab to cut at, the result is empty rather than part of a hit. The tab after the
    // last hit is kept.
    return lastTab > 0 ? hits.left(lastTab + 1) : QByteArray();
}

int indexSearch(const char* file,
                const char* patternKey,
                const char* date,
                int size,
                int* hitCount,
                char* resultPath,
                char* resultText)
{
    // The outputs are cleared before the arguments are checked, each behind its own null test, so
    // a refusal for a null argument still leaves the others in a known state.
    if (hitCount != nullptr) {
        *hitCount = 0;
    }
    if (resultPath != nullptr) {
        resultPath[0] = '\0';
    }
    if (resultText != nullptr) {
        resultText[0] = '\0';
    }
    if (file == nullptr || patternKey == nullptr || date == nullptr || hitCount == nullptr || resultPath == nullptr) {
        return refuse(msg::invalidArgument());
    }
    const auto lookup = processLinkState().searchIndex(fromFileName(file), fromAnsi(patternKey), fromAnsi(date), size);
    if (!lookup) {
        return refuse(lookup.error());
    }
    const vlt::link::IndexVerdict verdict = lookup->verdict;
    // A verdict can come without a record; the count then stays 0 and the path empty.
    if (!lookup->record) {
        return static_cast<int>(verdict);
    }
    // The record's count is clamped to what an int holds: 3000000000 is reported as 2147483647,
    // and a negative count as 0.
    const vlt::link::IndexRecord& found = *lookup->record;
    *hitCount = static_cast<int>(std::clamp<qint64>(found.hitCount, 0, std::numeric_limits<int>::max()));
    if (!copyWhole(QFile::encodeName(found.resultPath), resultPath, kResultPathBuffer)) {
        return refuse(msg::indexPathTooLong());
    }
    // The hit text is read only when the caller wants it, the verdict is Existing and there are
    // hits. In other cases resultText keeps the empty string set above.
    if (resultText != nullptr && verdict == vlt::link::IndexVerdict::Existing && found.hitCount > 0) {
        const auto hits = processLinkState().patternHits(found.resultPath);
        if (!hits) {
            return refuse(hits.error());
        }
        (void)copyWhole(wholeHits(*hits, kResultTextBuffer - 1), resultText, kResultTextBuffer);
    }
    return static_cast<int>(verdict);
}

// Maps a check to 1 or 0, with null counting as 0. It runs outside guarded, so an exception from a
// check would end the process at this noexcept.
int verify(const char* candidate, bool (*check)(QByteArrayView)) noexcept
{
    return candidate != nullptr && check(QByteArrayView(candidate, static_cast<qsizetype>(std::strlen(candidate)))) ? 1
                                                                                                                    : 0;
}

// verify takes a pointer to a function of one argument, while isResidentNumber also has the day to
// compare with. This wrapper leaves that second argument to its default.
bool isResidentNumberToday(QByteArrayView candidate)
{
    return vlt::link::isResidentNumber(candidate);
}

using FileOperation = vlt::link::Status (vlt::link::LinkState::*)(const QString&, const QString&, QByteArrayView) const;

// Runs a file encryption or decryption call with the data key; the reason of a failure goes to
// `errorBuffer` as well as to the last message.
int fileOperation(
    const char* source, const char* destination, const char* seed, char* errorBuffer, FileOperation operation)
{
    // Every failure below returns through here, so that the buffer and the last message tell the
    // same reason. No size is passed for errorBuffer: it must hold the longest text fileErrorText
    // can return, plus the NUL.
    const auto failed = [&](const QString& message) {
        if (errorBuffer != nullptr) {
            const QByteArray text = vlt::link::fileErrorText(message);
            std::memcpy(errorBuffer, text.constData(), static_cast<size_t>(text.size()));
            errorBuffer[text.size()] = '\0';
        }
        return refuse(message);
    };
    // Emptied first, so after a success the buffer holds an empty string and not an older error.
    if (errorBuffer != nullptr) {
        errorBuffer[0] = '\0';
    }
    // Empty paths are refused like null ones, but an empty seed goes on to the operation as an
    // empty view.
    if (source == nullptr || *source == '\0' || destination == nullptr || *destination == '\0' || seed == nullptr) {
        return failed(msg::invalidArgument());
    }
    const vlt::link::Status done =
        (processLinkState().*operation)(fromFileName(source), fromFileName(destination), keyText(seed));
    if (!done) {
        return failed(done.error().message);
    }
    return 1;
}

}  // namespace

int VLT_SetServerInfo(const char* host, const char* serverObject, int port) noexcept
{
    return guarded([&] {
        // A null host or server object is passed on as an empty string, leaving setServerInfo to
        // accept or refuse it.
        const vlt::link::ServerInfo info{host != nullptr ? fromAnsi(host) : QString(),
                                         serverObject != nullptr ? fromAnsi(serverObject) : QString(),
                                         port};
        if (vlt::link::Status accepted = processLinkState().setServerInfo(info); !accepted) {
            return refuse(accepted.error());
        }
        return 1;
    });
}

int VLT_GetLastMessage(char* buffer, int size) noexcept
{
    return guarded([&] {
        // Returns 0 without calling refuse, which would replace the very message the caller is
        // asking for.
        if (buffer == nullptr || size <= 0) {
            return 0;
        }
        const QByteArray message = vlt::ansi::fromUnicode(processLinkState().lastMessage());
        // The limit leaves one byte for the NUL, so a buffer of 10 bytes gives a limit of 9. The
        // returned length does not count the NUL.
        const qsizetype length = cp949PrefixLength(message, size - 1);
        std::memcpy(buffer, message.constData(), static_cast<size_t>(length));
        buffer[length] = '\0';
        return static_cast<int>(length);
    });
}

// length is the size of the input alone. The output buffer has no size argument, so the caller
// must make it large enough for the encrypted text and its NUL.
int VLT_EncryptData(const char* input, char* output, const char* key, int mode, int length) noexcept
{
    return guarded([&] {
        if (output == nullptr) {
            return refuse(msg::invalidArgument());
        }
        // This write comes before the input is read, so input and output must not start at the
        // same address here, unlike in VLT_DecryptData.
        output[0] = '\0';
        // A null input is accepted with a length of 0, which encrypts an empty text.
        if ((input == nullptr && length != 0) || key == nullptr || length < 0) {
            return refuse(msg::invalidArgument());
        }
        if (mode != 1) {
            return refuse(msg::unsupportedMode(mode));
        }
        const auto cipher = vlt::link::DataCipher::fromKeyText(keyText(key));
        if (!cipher) {
            return refuse(cipher.error());
        }
        const auto text = cipher->encrypt(QByteArrayView(input, length));
        if (!text) {
            return refuse(text.error());
        }
        std::memcpy(output, text->constData(), static_cast<size_t>(text->size()));
        output[text->size()] = '\0';
        return 1;
    });
}

// length has two roles: it is the size of the input and also the capacity of the output. Once
// output and length are accepted, a failure reported through failed leaves the whole output
// zeroed.
int VLT_DecryptData(const char* input, char* output, const char* key, int mode, int length) noexcept
{
    return guarded([&] {
        // Checked before failed is defined, because failed fills length bytes: a null output or a
        // negative length, turned into a huge unsigned size, must not reach it.
        if (output == nullptr || length <= 0) {
            return refuse(msg::invalidArgument());
        }
        const auto failed = [&](const QString& message) {
            std::memset(output, 0, static_cast<size_t>(length));
            return refuse(message);
        };
        if (input == nullptr || key == nullptr) {
            return failed(msg::invalidArgument());
        }
        if (mode != 1) {
            return failed(msg::unsupportedMode(mode));
        }
        const auto cipher = vlt::link::DataCipher::fromKeyText(keyText(key));
        if (!cipher) {
            return failed(cipher.error().message);
        }
        auto plain = cipher->decrypt(QByteArrayView(input, length));
        if (!plain) {
            return failed(plain.error().message);
        }
        // OPENSSL_cleanse is used because a plain memset on a buffer about to be freed may be
        // optimised away. Both ways out after a successful decryption have to call this.
        const auto wipe = [&] {
            OPENSSL_cleanse(plain->data(), static_cast<size_t>(plain->size()));
        };
        // One byte is kept for the NUL: with a length of 64, at most 63 bytes of plain text fit.
        if (plain->size() + 1 > length) {
            wipe();
            return failed(msg::outputTooSmall());
        }
        // Why: decrypting only now lets the output overlap the input.
        std::memset(output, 0, static_cast<size_t>(length));
        // The NUL is already in place, since the whole output was zeroed and the text is shorter
        // than it.
        std::memcpy(output, plain->constData(), static_cast<size_t>(plain->size()));
        wipe();
        return 1;
    });
}

int VLT_CreateDbFile(const char* path) noexcept
{
    return guarded([&] {
        if (path == nullptr || *path == '\0') {
            return refuse(msg::invalidArgument());
        }
        if (vlt::link::Status opened = processLinkState().openStore(fromFileName(path)); !opened) {
            return refuse(opened.error());
        }
        return 1;
    });
}

int VLT_TabelUpdateCheck(const char* path) noexcept
{
    return guarded([&] {
        if (path == nullptr || *path == '\0') {
            return refuse(msg::invalidArgument());
        }
        // Looks at the file under the given path through a static call, without going through the
        // shared state. NeedsRebuild is the one verdict refused; any other gives 1.
        const vlt::link::StoreCheck check = vlt::link::IndexStore::check(fromFileName(path));
        if (check.verdict == vlt::link::StoreCheck::Verdict::NeedsRebuild) {
            return refuse(check.reason);
        }
        return 1;
    });
}

void VLT_CloseDB() noexcept
{
    // The function has no result, so the 1 merely satisfies the form guarded bodies share and is
    // dropped.
    guarded([] {
        processLinkState().closeStore();
        return 1;
    });
}

// With no return value, a failure shows only in the last message, so callers have to ask
// VLT_GetLastMessage.
void VLT_ListLastSearchRecord(const char* path) noexcept
{
    guarded([&] {
        if (path == nullptr || *path == '\0') {
            return refuse(msg::invalidArgument());
        }
        if (vlt::link::Status written = processLinkState().writeLastResultList(fromFileName(path)); !written) {
            return refuse(written.error());
        }
        return 1;
    });
}

int VLT_ListInsertRecord(const char* filePath,
                         const char* searchDate,
                         const char* searchId,
                         int searchSeq,
                         const char* patternKeys,
                         const char* workerKind,
                         const char* processingCode,
                         const char* outputFile,
                         const char* companyId,
                         const char* userId,
                         const char* encryptedFileName,
                         int total) noexcept
{
    return guarded([&] {
        // None of the ten texts may be null, but empty ones pass. The two numbers are taken as
        // they come.
        for (const char* argument : {filePath,
                                     searchDate,
                                     searchId,
                                     patternKeys,
                                     workerKind,
                                     processingCode,
                                     outputFile,
                                     companyId,
                                     userId,
                                     encryptedFileName}) {
            if (argument == nullptr) {
                return refuse(msg::invalidArgument());
            }
        }
        const vlt::link::SearchRun run{fromAnsi(searchId), fromAnsi(searchDate), fromAnsi(patternKeys), 0, 0};
        vlt::link::ResultRow row;
        row.fileName = fromFileName(filePath);
        row.fileType = fromAnsi(workerKind);
        row.result = fromAnsi(processingCode);
        row.resultFile = fromFileName(outputFile);
        row.companyId = fromAnsi(companyId);
        row.userId = fromAnsi(userId);
        row.encryptFile = fromFileName(encryptedFileName);
        row.searchSeq = searchSeq;
        row.searchCount = total;
        // Derived from two fields of the same row, so it has to follow their assignment.
        row.fileState = vlt::link::initialFileState(row.result, row.encryptFile);
        if (vlt::link::Status recorded = processLinkState().recordResult(run, row); !recorded) {
            return refuse(recorded.error());
        }
        return 1;
    });
}

// The text is never handed to SQLite as it stands. It must parse as the one UPDATE form
// parseStoreStatement accepts, and the resulting fields are what updateFileRows gets.
int VLT_SqliteExecute(const char* statement) noexcept
{
    return guarded([&] {
        if (statement == nullptr) {
            return refuse(msg::invalidArgument());
        }
        // Why: every text the accepted statements carry is a path or a file name, so the
        // statement comes in the file system's encoding, as paths do.
        const auto update = vlt::link::parseStoreStatement(fromFileName(statement));
        if (!update) {
            return refuse(update.error());
        }
        // Only success or failure is looked at; the value inside changed is not passed on to the
        // caller.
        if (const auto changed = processLinkState().updateFileRows(*update); !changed) {
            return refuse(changed.error());
        }
        return 1;
    });
}

int VLT_IndexSearch(
    const char* file, const char* patternKey, const char* date, int size, int* hitCount, char* resultPath) noexcept
{
    // The null tells indexSearch that no hit text is wanted, so it skips reading the hits.
    return guarded([&] { return indexSearch(file, patternKey, date, size, hitCount, resultPath, nullptr); });
}

int VLT_IndexSearchEx(const char* file,
                      const char* patternKey,
                      const char* date,
                      int size,
                      int* hitCount,
                      char* resultPath,
                      char* resultText) noexcept
{
    return guarded([&] {
        // Refused here because indexSearch takes a null resultText as a valid request without hit
        // text. The other outputs are left untouched in this case.
        if (resultText == nullptr) {
            return refuse(msg::invalidArgument());
        }
        return indexSearch(file, patternKey, date, size, hitCount, resultPath, resultText);
    });
}

int VLT_IndexInsert(
    const char* file, const char* key, const char* date, int size, int count, const char* resultPath) noexcept
{
    return guarded([&] {
        // A negative count is refused, while 0 is a valid record of a file without hits.
        if (file == nullptr || key == nullptr || date == nullptr || resultPath == nullptr || count < 0) {
            return refuse(msg::invalidArgument());
        }
        const vlt::link::IndexRecord record{fromAnsi(date), size, count, fromFileName(resultPath)};
        if (vlt::link::Status stored = processLinkState().putIndex(fromFileName(file), fromAnsi(key), record);
            !stored) {
            return refuse(stored.error());
        }
        return 1;
    });
}

// Returns the number of matches, 0 when there are none, or one of the negative codes below. The
// codes are returned explicitly after refuse, which here serves only to record the reason.
int VLT_SearchRegularExpression(
    const char* workingTextPath, const char* expression, int mode, char* buffer, int bufferSize) noexcept
{
    constexpr int kBadArgument = -1;
    constexpr int kPatternRefused = -2;
    constexpr int kUnreadable = -3;
    const auto body = [&] {
        if (buffer == nullptr || bufferSize <= 0) {
            refuse(msg::invalidArgument());
            return kBadArgument;
        }
        buffer[0] = '\0';
        if (workingTextPath == nullptr || *workingTextPath == '\0' || expression == nullptr) {
            refuse(msg::invalidArgument());
            return kBadArgument;
        }
        if (mode != 0) {
            refuse(msg::unsupportedMode(mode));
            return kBadArgument;
        }
        // The search gets one byte less than the buffer holds, which leaves room for the NUL
        // written after the lines.
        const auto matches =
            vlt::link::PatternSearch::searchFile(fromFileName(workingTextPath), fromAnsi(expression), bufferSize - 1);
        if (!matches) {
            refuse(matches.error());
            // Any failure other than FileRead is reported as -2, so a new error code in searchFile
            // would also appear to callers as a refused pattern.
            return matches.error().code == vlt::link::LinkErrc::FileRead ? kUnreadable : kPatternRefused;
        }
        std::memcpy(buffer, matches->lines.constData(), static_cast<size_t>(matches->lines.size()));
        buffer[matches->lines.size()] = '\0';
        // The count is 64 bits wide and is capped at the largest int, so that it can't wrap into
        // the negative codes.
        return static_cast<int>(std::min<qint64>(matches->count, std::numeric_limits<int>::max()));
    };
    // Why: not guarded(), whose 0 would read as "no match" here.
    return guardedOr(kBadArgument, body);
}

// The answer can change with the date, since a number whose birth date lies after the current day
// is rejected.
int VLT_VerifyJuminNumber(const char* candidate) noexcept
{
    return verify(candidate, isResidentNumberToday);
}

// Both layouts pass: a type letter with eight digits, as in M12345678, or with a capital letter
// after the third digit, as in M123A4567.
int VLT_VerifyPassportNum(const char* candidate) noexcept
{
    return verify(candidate, vlt::link::isPassportNumber);
}

// Hyphens, blanks and dots are skipped, so 3-2-5 grouping and ten bare digits give the same
// answer. Any other extra character fails the check.
int VLT_VerifyBusinessNum(const char* candidate) noexcept
{
    return verify(candidate, vlt::link::isBusinessNumber);
}

// A right Luhn sum alone is not enough: the first six digits must also fall in a listed issuer
// range that allows the number's length.
int VLT_VerifyCreditCard(const char* candidate) noexcept
{
    return verify(candidate, vlt::link::isCardNumber);
}

int VLT_SetDataKey(const char* key) noexcept
{
    return guarded([&] {
        // An empty key is refused before it reaches the shared state, so a key set earlier stays
        // in force.
        if (key == nullptr || *key == '\0') {
            return refuse(msg::emptyKey());
        }
        processLinkState().setDataKey(keyText(key));
        return 1;
    });
}

// errorBuffer may be null, in which case the reason goes to the last message alone.
int VLT_EncryptFile(const char* source, const char* destination, const char* seed, char* errorBuffer) noexcept
{
    return guarded(
        [&] { return fileOperation(source, destination, seed, errorBuffer, &vlt::link::LinkState::encryptFile); });
}

int VLT_DecryptFile(const char* source, const char* destination, const char* seed, char* errorBuffer) noexcept
{
    // Differs from VLT_EncryptFile just in the member function passed, so argument checks and
    // error reporting are changed for both in fileOperation.
    return guarded(
        [&] { return fileOperation(source, destination, seed, errorBuffer, &vlt::link::LinkState::decryptFile); });
}
