/*
 * Encrypts and decrypts files in chunks with AES-256-GCM, under a key that HKDF-SHA256 derives
 * from the caller's data key and a seed. An encrypted file is a header followed by records of
 * nonce, ciphertext and tag, and each tag also covers the header, the chunk's index and a
 * last-chunk flag, so moved, cut or swapped records do not open. Encryption derives the key first
 * and then streams the source through sealing; decryption must read the header before deriving,
 * because the header may carry the seed. In both directions the output goes to a temporary file
 * that takes the destination's name after the last chunk has succeeded.
 */
#include "vlt/link/FileCipher.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "Cp949Prefix.h"
#include "LinkMessages.h"
#include "vlt/core/AnsiCodec.h"

namespace vlt::link {
namespace {

// Goes into HKDF as its info input, without the terminating zero. Changing one character changes
// the derived keys, and files written before would no longer open.
constexpr char kKeyInfo[] = "veltrana file v1";
// Format 1 files take their seed from the caller; format 2 files carry it in the header.
constexpr char kSeedlessFormat = 1;
constexpr char kFormatVersion = 2;
// A seed is a search id and a sequence number; anything longer is not one of ours.
constexpr qsizetype kMaxSeedBytes = 1024;
// Twelve bytes is the default GCM nonce length in OpenSSL, which is why neither cipher setup sets
// a length.
constexpr qsizetype kNonceBytes = 12;
constexpr qsizetype kTagBytes = 16;
// The size of a full record, 28 bytes more than the chunk it carries. decryptFile reads in steps
// of this size and takes a shorter record as the last one.
constexpr qsizetype kRecordBytes = kNonceBytes + FileCipher::kChunkBytes + kTagBytes;

// One deleter serves the three OpenSSL handle types; the pointer type picks the matching free
// function by overload.
struct Deleter
{
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }

    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }

    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// The 32-byte file key, wiped when it goes.
class FileKey
{
public:
    FileKey() = default;
    // Copying and moving are both barred so that the key bytes stay in one place, the one the
    // destructor wipes. This is why deriveKey fills a key passed by reference instead of returning
    // one.
    FileKey(const FileKey&) = delete;
    FileKey& operator=(const FileKey&) = delete;
    FileKey(FileKey&&) = delete;
    FileKey& operator=(FileKey&&) = delete;

    // OPENSSL_cleanse rather than memset, because a compiler may drop a plain memset on an object
    // that is about to end.
    ~FileKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

    std::array<unsigned char, 32> bytes{};
};

tl::unexpected<LinkFailure> cipherFailure()
{
    return fail(LinkErrc::CipherFailure, msg::cipherFailure());
}

tl::unexpected<LinkFailure> damaged()
{
    return fail(LinkErrc::Damaged, msg::fileDamaged());
}

// Runs HKDF-SHA256 with the data key as input key material, the seed as salt and kKeyInfo as info.
// The same data key and seed give the same file key again, which is what lets decryptFile repeat
// the derivation; on failure `key` must not be used.
Status deriveKey(QByteArrayView dataKey, QByteArrayView seed, FileKey& key)
{
    if (dataKey.isEmpty()) {
        return fail(LinkErrc::NoDataKey, msg::noDataKey());
    }
    const std::unique_ptr<EVP_KDF, Deleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    // A failed fetch leaves `kdf` null and so `context` null too, which lets one check cover both
    // steps.
    const std::unique_ptr<EVP_KDF_CTX, Deleter> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context) {
        return cipherFailure();
    }
    // Why: an empty salt is HKDF's default of zeros; a seed may be empty.
    static constexpr char kNoSeed = 0;
    // OSSL_PARAM takes non-const pointers but only reads through them here.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<char*>(dataKey.data()), static_cast<size_t>(dataKey.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          const_cast<char*>(seed.isEmpty() ? &kNoSeed : seed.data()),
                                          static_cast<size_t>(seed.isEmpty() ? 1 : seed.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kKeyInfo), sizeof(kKeyInfo) - 1),
        OSSL_PARAM_construct_end(),
    };
    // The output length asked for is the size of the key array, 32 bytes, which is what AES-256
    // takes.
    if (EVP_KDF_derive(context.get(), key.bytes.data(), key.bytes.size(), params) != 1) {
        return cipherFailure();
    }
    return {};
}

// The bytes before the first chunk: banner, format version, chunk size and, from format 2 on,
// the seed's length (u16 LE) and the seed. The seed is a salt, not a secret.
QByteArray header(char version, QByteArrayView seed)
{
    QByteArray bytes(kEncryptedFileBanner.data(), kEncryptedFileBanner.size());
    bytes.append(version);
    std::array<char, 4> size{};
    // The chunk size is stored in little-endian order whatever the machine. readHeader rebuilds
    // the header and compares, so a file written with another chunk size is refused rather than
    // split at the wrong places.
    qToLittleEndian<quint32>(static_cast<quint32>(FileCipher::kChunkBytes), size.data());
    bytes.append(size.data(), size.size());
    // Format 1 ends after the chunk size. For format 2 a 20-byte seed adds the bytes 0x14 0x00 and
    // then the seed; encryptFile's limit on the seed keeps its length within 16 bits.
    if (version != kSeedlessFormat) {
        std::array<char, 2> length{};
        qToLittleEndian<quint16>(static_cast<quint16>(seed.size()), length.data());
        bytes.append(length.data(), length.size());
        bytes.append(seed.data(), seed.size());
    }
    return bytes;
}

// Associated data of chunk `index`: the header, the index and whether it is the last chunk.
QByteArray associatedData(const QByteArray& fileHeader, quint64 index, bool final)
{
    // Appending to `data` detaches it from the shared buffer, so the caller's header stays
    // unchanged for the next chunk. For chunk 1 that is not the last, the header is followed by
    // 01, seven zero bytes and a 00 flag.
    QByteArray data = fileHeader;
    std::array<char, 8> number{};
    qToLittleEndian<quint64>(index, number.data());
    data.append(number.data(), number.size());
    data.append(final ? '\1' : '\0');
    return data;
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

// Builds one record in place: 12 bytes of nonce, the ciphertext, then 16 bytes of tag. GCM
// ciphertext is as long as its plaintext, so 5 bytes of input give a record of 33.
Result<QByteArray> sealChunk(const FileKey& key, const QByteArray& aad, const QByteArray& plain)
{
    QByteArray record(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    unsigned char* out = bytes(record);
    // The nonce is drawn anew for each chunk because GCM must not see one nonce twice under the
    // same key, and files with the same data key and seed share their key. It is stored in the
    // record, where openChunk finds it.
    if (RAND_bytes(out, kNonceBytes) != 1) {
        return cipherFailure();
    }
    const std::unique_ptr<EVP_CIPHER_CTX, Deleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    int aadWritten = 0;
    // The order is fixed by GCM: key and nonce, associated data (passed with a null output),
    // plaintext, final step, and then the tag, which does not exist before the final step. An
    // empty last chunk skips the plaintext step and yields a tag over the associated data alone.
    if (!context || EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.bytes.data(), out, nullptr) != 1
        || EVP_EncryptUpdate(context.get(), nullptr, &aadWritten, bytes(aad), static_cast<int>(aad.size())) != 1
        || (!plain.isEmpty()
            && EVP_EncryptUpdate(
                   context.get(), out + kNonceBytes, &written, bytes(plain), static_cast<int>(plain.size()))
                   != 1)
        || EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes), out + kNonceBytes + plain.size())
               != 1) {
        return cipherFailure();
    }
    return record;
}

// Reverses sealChunk and must be given the same associated data, byte for byte. `record` is taken
// as non-const because OpenSSL's control call for setting the tag wants a non-const pointer.
Result<QByteArray> openChunk(const FileKey& key, const QByteArray& aad, QByteArray& record)
{
    // The smallest valid record is 28 bytes, nonce and tag of an empty chunk. A file cut exactly
    // between two records ends up here with zero bytes, since its real last record is gone.
    if (record.size() < kNonceBytes + kTagBytes) {
        return damaged();
    }
    const qsizetype plainSize = record.size() - kNonceBytes - kTagBytes;
    unsigned char* in = bytes(record);
    QByteArray plain(plainSize, Qt::Uninitialized);
    const std::unique_ptr<EVP_CIPHER_CTX, Deleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    int aadWritten = 0;
    // The expected tag has to be set before EVP_DecryptFinal_ex, the call that compares it. Until
    // that call succeeds, the bytes in `plain` are unverified and must not leave this function.
    const bool opened =
        context && EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.bytes.data(), in, nullptr) == 1
        && EVP_DecryptUpdate(context.get(), nullptr, &aadWritten, bytes(aad), static_cast<int>(aad.size())) == 1
        && (plainSize == 0
            || EVP_DecryptUpdate(context.get(), bytes(plain), &written, in + kNonceBytes, static_cast<int>(plainSize))
                   == 1)
        && EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), in + kNonceBytes + plainSize)
               == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &finalWritten) == 1;
    // A failed tag does not tell a wrong key from altered bytes, so both are reported as a damaged
    // file. The unverified plaintext is wiped before the buffer is released.
    if (!opened) {
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        return damaged();
    }
    return plain;
}

// Loops because a single read may deliver less than asked for. A result shorter than `size`
// therefore means the file has ended, and both chunk loops rely on that to recognise the last
// chunk.
Result<QByteArray> readUpTo(QFile& file, qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < size) {
        const qint64 read = file.read(data.data() + total, size - total);
        if (read < 0) {
            return fail(LinkErrc::FileRead, msg::fileRead(file.fileName(), file.errorString()));
        }
        if (read == 0) {
            break;
        }
        total += read;
    }
    data.truncate(total);
    return data;
}

// The source is opened first, so an unreadable source is reported before a temporary file for the
// destination is created.
Status openFiles(QFile& in, QSaveFile& out)
{
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(LinkErrc::FileRead, msg::fileRead(in.fileName(), in.errorString()));
    }
    if (!out.open(QIODevice::WriteOnly)) {
        return fail(LinkErrc::FileWrite, msg::fileWrite(out.fileName(), out.errorString()));
    }
    return {};
}

// Takes the common base class so that both a QSaveFile and a plain QFile can be the target. A
// short write counts as a failure.
Status writeAll(QFileDevice& out, const QByteArray& data)
{
    if (out.write(data) != data.size()) {
        return fail(LinkErrc::FileWrite, msg::fileWrite(out.fileName(), out.errorString()));
    }
    return {};
}

// Puts the finished temporary file in the destination's place. A QSaveFile that is destroyed
// without this step discards what was written and leaves an existing destination as it was.
Status commit(QSaveFile& out)
{
    if (!out.commit()) {
        return fail(LinkErrc::FileWrite, msg::fileWrite(out.fileName(), out.errorString()));
    }
    return {};
}

// Bytes of the header before the seed: banner, format version and chunk size.
constexpr qsizetype kFixedHeaderBytes = kEncryptedFileBanner.size() + 1 + 4;

// Reads and checks the header of an encrypted file; the header as read, which is also the start of
// every chunk's associated data.
Result<QByteArray> readHeader(QFile& in, QByteArrayView callerSeed)
{
    const QByteArrayView banner(kEncryptedFileBanner.data(), kEncryptedFileBanner.size());
    Result<QByteArray> fixed = readUpTo(in, kFixedHeaderBytes);
    if (!fixed) {
        return fixed;
    }
    // Checked before the length, so a short file of another kind is reported as not encrypted,
    // while one with the banner but a cut header is reported as damaged.
    if (!fixed->startsWith(banner)) {
        return fail(LinkErrc::Damaged, msg::notEncryptedFile());
    }
    if (fixed->size() < kFixedHeaderBytes) {
        return damaged();
    }
    const char version = fixed->at(banner.size());
    if (version == kSeedlessFormat) {
        // A format 1 header holds no seed, so callerSeed does not influence the comparison; what
        // it can still catch is a different chunk size.
        return *fixed == header(kSeedlessFormat, callerSeed) ? fixed : damaged();
    }
    if (version != kFormatVersion) {
        return damaged();
    }
    Result<QByteArray> length = readUpTo(in, 2);
    if (!length) {
        return length;
    }
    if (length->size() != 2) {
        return damaged();
    }
    // The length is at most 65535, which bounds the read that follows even before the seed limit
    // is applied.
    const qsizetype seedSize = qFromLittleEndian<quint16>(length->constData());
    Result<QByteArray> seed = readUpTo(in, seedSize);
    if (!seed) {
        return seed;
    }
    if (seedSize > kMaxSeedBytes || seed->size() != seedSize) {
        return damaged();
    }
    const QByteArray expected = header(kFormatVersion, *seed);
    return expected == *fixed + *length + *seed ? Result<QByteArray>(expected) : damaged();
}

}  // namespace

// The cut is made after encoding because the limit counts encoded bytes, not characters of the
// reason. It is one below kFileErrorBufferBytes.
QByteArray fileErrorText(const QString& reason)
{
    const QByteArray text = ansi::fromUnicode(reason);
    return text.left(cp949PrefixLength(text, kFileErrorBufferBytes - 1));
}

namespace {

// Writes the header and every sealed chunk of `in` to `out`.
Status seal(QFile& in, QFileDevice& out, const FileKey& key, QByteArrayView seed)
{
    const QByteArray fileHeader = header(kFormatVersion, seed);
    if (Status written = writeAll(out, fileHeader); !written) {
        return written;
    }
    Result<QByteArray> next = readUpTo(in, FileCipher::kChunkBytes);
    // The end shows only as a chunk that is not full, so a source of exactly two full chunks gives
    // three records, the third with empty plaintext. An empty source gives the header and one
    // 28-byte record.
    for (quint64 index = 0;; ++index) {
        if (!next) {
            return tl::unexpected(next.error());
        }
        QByteArray plain = std::move(*next);
        // The last chunk is the first one shorter than a full chunk (possibly empty).
        const bool final = plain.size() < FileCipher::kChunkBytes;
        Result<QByteArray> record = sealChunk(key, associatedData(fileHeader, index, final), plain);
        // Wiped before the result is looked at, so that a failed seal does not leave the plaintext
        // behind either.
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        if (!record) {
            return tl::unexpected(record.error());
        }
        if (Status written = writeAll(out, *record); !written) {
            return written;
        }
        if (final) {
            return {};
        }
        next = readUpTo(in, FileCipher::kChunkBytes);
    }
}

}  // namespace

Status FileCipher::encryptFile(
    const QString& source, const QString& destination, QByteArrayView dataKey, QByteArrayView seed, Sync sync)
{
    // Matches the limit readHeader enforces: a seed of 1024 bytes is accepted and one of 1025 is
    // refused here, before a file is written that could not be read back.
    if (seed.size() > kMaxSeedBytes) {
        return cipherFailure();
    }
    FileKey key;
    if (Status derived = deriveKey(dataKey, seed, key); !derived) {
        return derived;
    }
    QFile in(source);
    if (sync == Sync::Durable) {
        QSaveFile out(destination);
        if (Status opened = openFiles(in, out); !opened) {
            return opened;
        }
        if (Status sealed = seal(in, out, key, seed); !sealed) {
            return sealed;
        }
        in.close();
        return commit(out);
    }
    // Why: QSaveFile always syncs; a cache is written beside its name and renamed over it, so a
    // reader still never sees half a file.
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(LinkErrc::FileRead, msg::fileRead(in.fileName(), in.errorString()));
    }
    // Kept in the destination's own folder because rename() works only within one file system.
    QFile out(destination + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(LinkErrc::FileWrite, msg::fileWrite(out.fileName(), out.errorString()));
    }
    Status sealed = seal(in, out, key, seed);
    in.close();
    // Pushes Qt's write buffer to the system so that a full disk shows up before the rename. It
    // does not wait for the data to reach the disk; that is what Sync::Durable is for.
    if (sealed && !out.flush()) {
        sealed = fail(LinkErrc::FileWrite, msg::fileWrite(out.fileName(), out.errorString()));
    }
    out.close();
    // Runs only after a complete, flushed file; on POSIX it replaces an existing destination in
    // one step.
    if (sealed
        && ::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(destination).constData()) != 0) {
        sealed = fail(LinkErrc::FileWrite, msg::fileWrite(destination, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (!sealed) {
        out.remove();
    }
    return sealed;
}

Status
FileCipher::decryptFile(const QString& source, const QString& destination, QByteArrayView dataKey, QByteArrayView seed)
{
    // Repeats deriveKey's check early, so a missing data key is reported before either file is
    // opened.
    if (dataKey.isEmpty()) {
        return fail(LinkErrc::NoDataKey, msg::noDataKey());
    }
    QFile in(source);
    QSaveFile out(destination);
    if (Status opened = openFiles(in, out); !opened) {
        return opened;
    }
    Result<QByteArray> fileHeader = readHeader(in, seed);
    if (!fileHeader) {
        return tl::unexpected(fileHeader.error());
    }
    // Why: a format 2 file names its own seed, so a file kept under one seed restores under any.
    const QByteArray fileSeed = fileHeader->mid(kFixedHeaderBytes + 2);
    FileKey key;
    // A format 1 header is exactly kFixedHeaderBytes long and a format 2 header at least two bytes
    // longer, so the length decides which seed is the salt. For format 2 the caller's seed is
    // ignored.
    if (Status derived =
            deriveKey(dataKey, fileHeader->size() > kFixedHeaderBytes ? QByteArrayView(fileSeed) : seed, key);
        !derived) {
        return derived;
    }
    for (quint64 index = 0;; ++index) {
        Result<QByteArray> record = readUpTo(in, kRecordBytes);
        if (!record) {
            return tl::unexpected(record.error());
        }
        const bool final = record->size() < kRecordBytes;
        // `final` comes from the record's length but is checked by the tag: a file cut inside a
        // record presents a short record whose flag and tag no longer match.
        Result<QByteArray> plain = openChunk(key, associatedData(*fileHeader, index, final), *record);
        if (!plain) {
            return tl::unexpected(plain.error());
        }
        // A chunk is written only after its own tag has passed, and still to the temporary file.
        // If a later chunk fails, the return without commit drops the earlier ones too.
        Status written = writeAll(out, *plain);
        OPENSSL_cleanse(plain->data(), static_cast<size_t>(plain->size()));
        if (!written) {
            return written;
        }
        if (final) {
            break;
        }
    }
    in.close();
    return commit(out);
}

}  // namespace vlt::link
