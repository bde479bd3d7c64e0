/*
 * Encrypts and decrypts whole files with a key that belongs to the user, and adds text conversion
 * and a file identity. An encrypted file is a header followed by records, each holding up to 64
 * KiB of data and a tag. userKey reads or makes the user's key, fileKey derives a key for one file
 * from it and the salt in the header, and crypt handles the records one by one. Output collects
 * the result in a temporary file that takes the destination's name only after the last record is
 * written and synced. Failures come back as codes, with the reason in error.
 */
#include "ModuleFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::modules {
namespace {

constexpr unsigned char kVersion = 1;
constexpr std::size_t kSaltBytes = 16;
// Magic in bytes 0 to 7, version in byte 8, salt in bytes 9 to 24: 25 bytes in all. The offsets 8
// and 9 appear as plain numbers further down and have to change with this layout.
constexpr std::size_t kHeaderBytes = 8 + 1 + kSaltBytes;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
// A full record is 65536 + 16 = 65552 bytes. The reader finds record borders by this size alone,
// so changing it makes longer existing files unreadable.
constexpr std::size_t kRecordBytes = kChunkBytes + kTagBytes;

using Bytes = std::vector<unsigned char>;

// Wipes what it holds when it goes.
struct Secret
{
    Secret() = default;

    explicit Secret(std::size_t size)
        : bytes(size)
    {}

    // Neither copied nor moved, so the key or plain text has one owner that wipes it.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&&) = delete;
    Secret& operator=(Secret&&) = delete;

    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

    // Give it its size before filling it: growing a filled vector moves the content and frees the
    // old block without wiping it.
    Bytes bytes;
};

// Sole owner of a descriptor, closed on destruction or reset; a negative value means there is
// none.
class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {}

    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&&) = delete;
    Fd& operator=(Fd&&) = delete;

    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }

    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

// Reads errno, so it has to be called before another system call can change it.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take fewer bytes than offered or be interrupted by a signal, so it goes on until
// nothing is left. After a failure part of the data may already be in the file.
bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Reads up to `size` bytes; fewer only at the end of the file. -1 on an error.
ssize_t readUpTo(int fd, unsigned char* data, std::size_t size)
{
    // A short read does not yet mean the end of the file. Encryption and decryption take a short
    // result as the last chunk, so this has to keep reading until the buffer is full or read
    // returns 0.
    std::size_t total = 0;
    while (total < size) {
        const ssize_t read = ::read(fd, data + total, size - total);
        if (read < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (read == 0) {
            break;
        }
        total += static_cast<std::size_t>(read);
    }
    return static_cast<ssize_t>(total);
}

// Syncing the folder makes the new name itself survive a crash, not only the file's content. It is
// done as far as possible; a failure is not reported.
void syncFolder(const std::string& path)
{
    const Fd folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

// ---- the user's key ----

std::string dataFolder()
{
    // A relative path is ignored here and for HOME. If neither variable is usable the result is
    // empty, which userKey reports as an error.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

bool makePrivateFolder(const std::string& path, bool ownerOnly)
{
    // An existing name may be something other than a folder, so the type is checked afterwards;
    // lstat also turns down a symbolic link. With ownerOnly, the folder must belong to this user
    // and give no rights to others: 0700 passes, 0750 fails because 0750 & 077 leaves 050.
    if (::mkdir(path.c_str(), ownerOnly ? 0700 : 0755) == 0 || errno == EEXIST) {
        struct stat info
        {};

        return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
               && (!ownerOnly || (info.st_uid == ::geteuid() && (info.st_mode & 077) == 0));
    }
    return false;
}

bool readKey(const std::string& path, Bytes& key, std::string& error)
{
    // O_NOFOLLOW refuses a symbolic link in place of the key file.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        error = systemError("cannot open the key file " + path);
        return false;
    }

    struct stat info
    {};

    // Checked on the open descriptor, so the file examined is the very one read below. The size
    // must be exactly 32 bytes.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(kKeyBytes)) {
        error = "the key file " + path + " is not a private key file of this user";
        return false;
    }
    key.resize(kKeyBytes);
    if (readUpTo(fd.get(), key.data(), kKeyBytes) != static_cast<ssize_t>(kKeyBytes)) {
        error = systemError("cannot read the key file " + path);
        return false;
    }
    return true;
}

// The user's key of the module: read from its owner-only file, made on first use.
bool userKey(const ModuleFormat& format, Secret& key, std::string& error)
{
    // Keeps threads of this process from making the key at the same time; other processes are
    // handled by the link step below.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const std::string base = dataFolder();
    if (base.empty()) {
        error = "no data folder (HOME is not set)";
        return false;
    }
    const std::string folder = base + "/veltrana";
    const std::string keys = folder + "/keys";
    // Creates missing parents: for "/home/a/.local/share" it tries "/home", "/home/a" and
    // "/home/a/.local". Errors are ignored because most of these exist already, and the check of
    // base below shows whether it worked.
    for (std::size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1)) {
        ::mkdir(base.substr(0, slash).c_str(), 0755);
    }
    if (!makePrivateFolder(base, false) || !makePrivateFolder(folder, false) || !makePrivateFolder(keys, true)) {
        error = "cannot make the private key folder " + keys;
        return false;
    }
    const std::string path = keys + "/" + format.keyName;
    // Only a shortcut for the usual case. If the file appears right after this test, the link step
    // notices.
    if (::access(path.c_str(), F_OK) != 0) {
        // Made whole under a temporary name and linked into place, so another process that makes
        // it at the same moment cannot leave a half-written key; the first one linked wins.
        std::string temporary = path + ".XXXXXX";
        const Fd fd(::mkstemp(temporary.data()));
        if (fd.get() < 0) {
            error = systemError("cannot make the key file " + path);
            return false;
        }
        Secret fresh(kKeyBytes);
        // The order matters: rights, random bytes, writing and syncing all come before the link,
        // so the final name refers only to a complete key. EEXIST means another process was first
        // and counts as success.
        const bool made = ::fchmod(fd.get(), 0600) == 0 && RAND_priv_bytes(fresh.bytes.data(), kKeyBytes) == 1
                          && writeAll(fd.get(), fresh.bytes.data(), kKeyBytes) && ::fsync(fd.get()) == 0
                          && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
        ::unlink(temporary.c_str());
        if (!made) {
            error = systemError("cannot make the key file " + path);
            return false;
        }
        syncFolder(path);
    }
    // Read back from the file even if a key was just made, since the key in place may be the other
    // process's.
    return readKey(path, key.bytes, error);
}

// ---- the cipher ----

struct CipherDeleter
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }

    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }

    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// Derives the key for one file with HKDF from the user's key. The salt is taken from the header,
// which must be complete by then.
bool fileKey(const ModuleFormat& format, const Bytes& header, Secret& key, std::string& error)
{
    Secret user;
    if (!userKey(format, user, error)) {
        return false;
    }
    // The module's magic is part of this text, so two modules get different file keys even from
    // the same user key and salt. Changing the text changes the derived keys, and existing files
    // could no longer be opened.
    std::string info = "veltrana module file ";
    info.append(format.magic.data(), format.magic.size());
    const std::unique_ptr<EVP_KDF, CipherDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    const std::unique_ptr<EVP_KDF_CTX, CipherDeleter> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    std::string digest = "SHA256";
    // The entries only point at digest, user.bytes, header and info, which must stay alive and
    // unmoved until the derivation is done. A length of 0 makes OpenSSL measure the string itself.
    std::array<OSSL_PARAM, 5> params{
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, user.bytes.data(), user.bytes.size()),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<unsigned char*>(header.data() + 9), kSaltBytes),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    key.bytes.resize(kKeyBytes);
    if (!context || EVP_KDF_derive(context.get(), key.bytes.data(), kKeyBytes, params.data()) != 1) {
        error = "key derivation failed";
        return false;
    }
    return true;
}

// Writes the index into bytes 4 to 11, lowest byte first, and leaves the first four at zero. Index
// 258 (0x0102) gives byte 4 = 2 and byte 5 = 1.
std::array<unsigned char, 12> nonceOf(std::uint64_t index)
{
    std::array<unsigned char, 12> nonce{};
    for (std::size_t i = 0; i < 8; ++i) {
        nonce[4 + i] = static_cast<unsigned char>(index >> (8 * i));
    }
    return nonce;
}

// Seals or opens one chunk in place of `out`. The file key is unique to the file (random salt),
// so the chunk index is a safe nonce; the final flag in the associated data detects truncation.
bool crypt(bool seal,
           const Secret& key,
           const Bytes& header,
           std::uint64_t index,
           bool final,
           const unsigned char* in,
           std::size_t size,
           unsigned char* out,
           unsigned char* tag)
{
    const std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> context(EVP_CIPHER_CTX_new());
    const std::array<unsigned char, 12> nonce = nonceOf(index);
    // Header and final flag are authenticated with each record but not encrypted, so a changed
    // header byte or a wrong flag makes the record fail to open.
    Bytes aad = header;
    aad.push_back(final ? 1 : 0);
    int written = 0;
    int ignored = 0;
    // A null output pointer tells OpenSSL that the input is associated data. The data step is
    // skipped for an empty last chunk, which then consists of its tag alone.
    if (!context
        || EVP_CipherInit_ex2(context.get(), EVP_aes_256_gcm(), key.bytes.data(), nonce.data(), seal ? 1 : 0, nullptr)
               != 1
        || EVP_CipherUpdate(context.get(), nullptr, &ignored, aad.data(), static_cast<int>(aad.size())) != 1
        || (size > 0 && EVP_CipherUpdate(context.get(), out, &written, in, static_cast<int>(size)) != 1)) {
        return false;
    }
    // When sealing, the tag exists only after the final call; when opening, it has to be set
    // before, because the final call does the comparison. On false, the bytes already in `out` are
    // unverified and must not be used.
    if (seal) {
        return EVP_CipherFinal_ex(context.get(), out + written, &ignored) == 1
               && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagBytes, tag) == 1;
    }
    return EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagBytes, tag) == 1
           && EVP_CipherFinal_ex(context.get(), out + written, &ignored) == 1;
}

// A temporary file beside `destination`, removed unless kept.
class Output
{
public:
    explicit Output(const std::string& destination)
        : m_destination(destination)
        , m_path(destination + ".XXXXXX")
    {
        // mkostemp writes the name it chose into m_path, which the rename and the clean-up use
        // later.
        m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
        if (m_fd.get() >= 0) {
            ::fchmod(m_fd.get(), 0600);
        }
    }

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    Output(Output&&) = delete;
    Output& operator=(Output&&) = delete;

    ~Output()
    {
        if (!m_kept && m_fd.get() >= 0) {
            ::unlink(m_path.c_str());
        }
    }

    [[nodiscard]] int fd() const { return m_fd.get(); }

    // Syncs the data and renames it into place.
    [[nodiscard]] bool syncData() const { return ::fsync(m_fd.get()) == 0; }

    // Call syncData() first; otherwise, after a crash, the destination's name could stand for
    // incomplete data.
    [[nodiscard]] bool moveIntoPlace()
    {
        if (::rename(m_path.c_str(), m_destination.c_str()) != 0) {
            return false;
        }
        // The temporary name is gone after the rename, so the destructor has nothing left to
        // remove.
        m_kept = true;
        syncFolder(m_destination);
        return true;
    }

private:
    std::string m_destination;
    std::string m_path;
    Fd m_fd;
    bool m_kept = false;
};

}  // namespace

std::string toUtf8(const char16_t* text)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const char16_t* p = text; *p != 0; ++p) {
        char32_t c = *p;
        // Looking at p[1] stays inside the text: after the last character it is the closing zero,
        // which is no low surrogate.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+AC00 becomes EA B0 80: the top 4 bits, then the middle 6, then the lowest 6.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. EA B0 80 starts with 0xA, grows to 0x2B0 and ends as 0xAC00.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The second condition stops at the end of the text if the last sequence is cut short.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (c >= 0x10000) {
            // The way back to a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give D83D
            // and whose lower ten give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// units includes the closing zero, so a buffer of 4 takes at most 3 units of text; longer text is
// cut. With no buffer or no room, nothing is written.
void copyOut(const std::u16string& text, char16_t* buffer, int units)
{
    if (buffer == nullptr || units <= 0) {
        return;
    }
    const std::size_t size = std::min(text.size(), static_cast<std::size_t>(units - 1));
    std::copy_n(text.data(), size, buffer);
    buffer[size] = 0;
}

// Returns 1, 0 or kFailed. Only the magic is compared, so 1 does not promise that the file can be
// decrypted. A file shorter than 8 bytes gives 0.
int isEncrypted(const ModuleFormat& format, const std::string& path, std::string& error)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = systemError("cannot open " + path);
        return kFailed;
    }
    std::array<unsigned char, 8> start{};
    const ssize_t read = readUpTo(fd.get(), start.data(), start.size());
    if (read < 0) {
        error = systemError("cannot read " + path);
        return kFailed;
    }
    return read == static_cast<ssize_t>(start.size())
                   && std::memcmp(start.data(), format.magic.data(), start.size()) == 0
               ? 1
               : 0;
}

int encryptFile(const ModuleFormat& format,
                const std::string& source,
                const std::string& destination,
                std::string& error)
{
    // Stays on the opened file even if the destination has the same path, as the new file replaces
    // only the name at the end.
    const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        error = systemError("cannot open " + source);
        return kFailed;
    }
    Bytes header(format.magic.begin(), format.magic.end());
    header.push_back(kVersion);
    header.resize(kHeaderBytes);
    Secret key;
    // The salt has to be in the header before fileKey reads it from there. fileKey sets its own
    // reason, so an error still empty below means the random call failed, provided the caller
    // passed in an empty string.
    if (RAND_bytes(header.data() + 9, kSaltBytes) != 1 || !fileKey(format, header, key, error)) {
        if (error.empty()) {
            error = "no random salt";
        }
        return kFailed;
    }
    Output out(destination);
    if (out.fd() < 0 || !writeAll(out.fd(), header.data(), header.size())) {
        error = systemError("cannot write beside " + destination);
        return kFailed;
    }
    Secret plain(kChunkBytes);
    Bytes record(kRecordBytes);
    for (std::uint64_t index = 0;; ++index) {
        const ssize_t read = readUpTo(in.get(), plain.bytes.data(), kChunkBytes);
        if (read < 0) {
            error = systemError("cannot read " + source);
            return kFailed;
        }
        const auto size = static_cast<std::size_t>(read);
        // Only a short chunk ends the loop, so a source whose size is a multiple of 64 KiB, or
        // zero, gets an empty last record. 131072 bytes give two full records and a lone tag: 25 +
        // 2 × 65552 + 16 = 131145 bytes.
        const bool final = size < kChunkBytes;
        if (!crypt(true, key, header, index, final, plain.bytes.data(), size, record.data(), record.data() + size)) {
            error = "encryption failed";
            return kFailed;
        }
        if (!writeAll(out.fd(), record.data(), size + kTagBytes)) {
            error = systemError("cannot write beside " + destination);
            return kFailed;
        }
        if (final) {
            break;
        }
    }
    // The destination changes only here. The earlier returns drop the temporary file and leave an
    // existing destination as it was.
    if (!out.syncData() || !out.moveIntoPlace()) {
        error = systemError("cannot put " + destination + " in place");
        return kFailed;
    }
    return 1;
}

int decryptFile(const ModuleFormat& format,
                const std::string& source,
                const std::string& destination,
                std::string& error)
{
    const Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        error = systemError("cannot open " + source);
        // Opening the source has its own code, apart from kFailed, and so does a failed rename at
        // the end.
        return kSourceInUse;
    }
    Bytes header(kHeaderBytes);
    if (readUpTo(in.get(), header.data(), kHeaderBytes) != static_cast<ssize_t>(kHeaderBytes)
        || std::memcmp(header.data(), format.magic.data(), format.magic.size()) != 0 || header[8] != kVersion) {
        error = "not an encrypted file of this module: " + source;
        return kFailed;
    }
    Secret key;
    if (!fileKey(format, header, key, error)) {
        return kFailed;
    }
    Output out(destination);
    if (out.fd() < 0) {
        error = systemError("cannot write beside " + destination);
        return kFailed;
    }
    Bytes record(kRecordBytes + 1);
    Secret plain(kChunkBytes);
    for (std::uint64_t index = 0;; ++index) {
        const ssize_t read = readUpTo(in.get(), record.data(), kRecordBytes);
        // Each record carries a tag, even the empty last one, so fewer than 16 bytes means that
        // something is missing. A file cut exactly between two records ends up here with 0 bytes.
        if (read < static_cast<ssize_t>(kTagBytes)) {
            error = read < 0 ? systemError("cannot read " + source) : "the file is damaged or cut short";
            return kFailed;
        }
        const std::size_t size = static_cast<std::size_t>(read) - kTagBytes;
        const bool final = size < kChunkBytes;
        // Plain text is written only after its record has been verified, and the destination does
        // not appear until all of them have been.
        if (!crypt(false, key, header, index, final, record.data(), size, plain.bytes.data(), record.data() + size)) {
            error = "the file is damaged, changed or kept with another key";
            return kFailed;
        }
        if (!writeAll(out.fd(), plain.bytes.data(), size)) {
            error = systemError("cannot write beside " + destination);
            return kFailed;
        }
        if (final) {
            break;
        }
    }
    // The last record was short because reading reached the end, so bytes turn up here only if the
    // file has grown since.
    if (readUpTo(in.get(), record.data(), 1) != 0) {
        error = "the file has bytes after its end";
        return kFailed;
    }
    if (!out.syncData()) {
        error = systemError("cannot write beside " + destination);
        return kFailed;
    }
    if (!out.moveIntoPlace()) {
        error = systemError("cannot put " + destination + " in place");
        return kNotMoved;
    }
    return 1;
}

// Builds the identity from device, inode number and creation time, not from name or content. It
// survives a rename within the file system, whereas a file put in place by encryptFile or
// decryptFile is a new one with its own identity.
int fileIdentity(const std::string& path, std::string& identity, std::string& error)
{
    struct statx info
    {};

    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &info) != 0) {
        error = systemError("cannot read " + path);
        return kFailed;
    }
    std::string key = std::to_string(info.stx_dev_major) + ":" + std::to_string(info.stx_dev_minor) + ":"
                      + std::to_string(info.stx_ino);
    // Not every file system records a creation time. Where there is one, it tells a new file from
    // a deleted one whose inode number was reused.
    if ((info.stx_mask & STATX_BTIME) != 0) {
        key += ":" + std::to_string(info.stx_btime.tv_sec) + "." + std::to_string(info.stx_btime.tv_nsec);
    }
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    if (EVP_Digest(key.data(), key.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        error = "hash failed";
        return kFailed;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    identity.clear();
    // The first 18 of the 32 hash bytes give 36 hexadecimal characters, the upper half of each
    // byte first.
    for (std::size_t i = 0; i < 18; ++i) {
        identity.push_back(kHex[digest[i] >> 4]);
        identity.push_back(kHex[digest[i] & 0xF]);
    }
    return 1;
}

}  // namespace vlt::modules
