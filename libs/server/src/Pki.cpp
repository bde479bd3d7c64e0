/*
 * Creates the keys and certificates of a deployment: a self-signed CA and a server certificate
 * signed by it, stored as PEM files in one directory. createDeploymentPki checks the names and the
 * directory, builds and signs everything in memory, and starts writing only then, so an OpenSSL
 * failure leaves existing files as they were. The helpers signal failure by false or a null
 * pointer, which createDeploymentPki turns into text. Within a certificate the signature must come
 * last, since it covers every other field and extension.
 */
#include "vlt/server/Pki.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vlt::server {
namespace {

namespace fs = std::filesystem;

// These deleters let unique_ptr own the C objects, so the early returns below release them without
// cleanup code.
struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct X509Free
{
    void operator()(X509* cert) const { X509_free(cert); }
};

struct ExtFree
{
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

// The result of fclose is dropped here, which is why writePem flushes and syncs before the stream
// goes away.
struct FileClose
{
    void operator()(FILE* file) const { (void)std::fclose(file); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Extension = std::unique_ptr<X509_EXTENSION, ExtFree>;

constexpr long kCaDays = 3650;
// Shorter than the CA's 3650 days, so a server certificate made together with its CA expires
// before it.
constexpr long kServerDays = 730;
constexpr long kSecondsPerDay = 86400;

// Reports the oldest queued OpenSSL error and empties the queue, so that leftovers are not blamed
// on a later failure. With an empty queue the text is `what` alone.
std::string sslError(const std::string& what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return what + ": " + text.data();
}

Pkey makeKey()
{
    return Pkey(EVP_EC_gen("P-256"));
}

// Builds an extension from OpenSSL's configuration syntax and appends it. The context names both
// certificates because "hash" is computed from the subject's public key and "keyid" is read from
// the issuer, so those must be set beforehand. X509_add_ext stores a copy; `ext` still frees its
// own.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    const Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setRandomSerial(X509* cert)
{
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return false;
    }
    // The bytes are read big-endian, so this clears the top bit of the number: 0xFF becomes 0x7F.
    // That leaves 127 random bits.
    bytes[0] &= 0x7F;  // Why: a serial number must be positive.
    BIGNUM* number = BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    if (number == nullptr) {
        return false;
    }
    // Passing the certificate's own serial field as the target writes the number in place.
    const bool ok = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    return ok;
}

// A certificate for `key` named `commonName`, valid for `days`; issued by itself when `issuer` is
// null.
Cert makeCertificate(EVP_PKEY* key, const std::string& commonName, long days, X509* issuer)
{
    Cert cert(X509_new());
    // Version numbers start at 0, so 2 means X.509 v3, the version that allows extensions.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) {
        return nullptr;
    }
    // Starting 300 seconds in the past lets a peer whose clock runs slightly behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -300);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kSecondsPerDay);
    // This points into the certificate, so the entries added below land there directly and nothing
    // has to be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Veltrana"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // The name is copied, so for a self-issued certificate this must follow the subject entries
    // above.
    X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
    if (X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    return cert;
}

bool isIpAddress(const std::string& name)
{
    std::array<unsigned char, 16> buffer{};
    return inet_pton(AF_INET, name.c_str(), buffer.data()) == 1
           || inet_pton(AF_INET6, name.c_str(), buffer.data()) == 1;
}

std::string subjectAltNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) {
            list += ',';
        }
        list += (isIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    return list;
}

// Checks characters and length, not structure. Leaving out the comma matters most: in
// subjectAltNames it would begin another entry. The colon is there for IPv6 addresses and the
// asterisk for wildcards.
bool validName(const std::string& name)
{
    if (name.empty() || name.size() > 253) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '-' || c == ':' || c == '*';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Writes `text` through a PEM writer to `path`, created with `mode` (the mode is forced even when
// the file existed).
template <class Writer> bool writePem(const fs::path& path, mode_t mode, Writer&& write)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        return false;
    }
    // The umask can also narrow the mode of a new file. Setting it before the first byte means the
    // content is never there under another mode.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        return false;
    }
    // On success the stream owns the descriptor and closes it, so the returns after this point
    // must not close `fd` themselves.
    const std::unique_ptr<FILE, FileClose> file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        return false;
    }
    if (!write(file.get())) {
        return false;
    }
    // fflush moves the buffered text to the kernel and has to run before fsync, which knows
    // nothing of stdio's buffer.
    return std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
}

// The null cipher writes the key without a passphrase, so the file mode is what keeps other users
// from reading it.
bool writeKey(const fs::path& path, EVP_PKEY* key)
{
    return writePem(path, 0600, [key](FILE* file) {
        return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

bool writeCert(const fs::path& path, X509* cert)
{
    return writePem(path, 0644, [cert](FILE* file) { return PEM_write_X509(file, cert) == 1; });
}

}  // namespace

// Empty pieces are dropped: "a, ,b" gives "a" and "b". For "a,b" the ends are 1 and 3, and start
// then becomes 4, past the size, which ends the loop. An empty list makes one pass and adds
// nothing.
std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        std::string name = list.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        const auto last = name.find_last_not_of(" \t");
        if (first != std::string::npos) {
            names.push_back(name.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return names;
}

tl::expected<void, std::string> createDeploymentPki(const PkiOptions& options)
{
    if (options.names.empty()) {
        return tl::unexpected(std::string("no host name given (--host NAME[,NAME|IP...])"));
    }
    for (const std::string& name : options.names) {
        if (!validName(name)) {
            return tl::unexpected("not a host name or IP address: " + name);
        }
    }
    std::error_code ec;
    fs::create_directories(options.dir, ec);
    if (ec) {
        return tl::unexpected("cannot create " + options.dir.string() + ": " + ec.message());
    }
    // Either CA file is enough to stop, since a new CA would no longer match the copies clients
    // hold.
    if (!options.force && (fs::exists(options.dir / kCaKeyFile) || fs::exists(options.dir / kCaCertFile))) {
        return tl::unexpected("a deployment CA already exists in " + options.dir.string()
                              + " (use --force to replace it and every client's copy)");
    }

    const Pkey caKey = makeKey();
    const Pkey serverKey = makeKey();
    if (!caKey || !serverKey) {
        return tl::unexpected(sslError("cannot make a key"));
    }
    // The CA is its own issuer. Its pathlen:0 lets it sign end certificates but no further CAs.
    const Cert ca = makeCertificate(caKey.get(), "Veltrana deployment CA", kCaDays, nullptr);
    if (!ca || !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0")
        || !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        || !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash")
        || X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
        return tl::unexpected(sslError("cannot make the CA certificate"));
    }
    // The first name becomes the common name, and the full list, first name included, goes into
    // the alternative names. The CA must be finished by now, because the authority key identifier
    // is taken from its subject key identifier. X509_sign returns the signature size, so 0 means
    // failure.
    const Cert server = makeCertificate(serverKey.get(), options.names.front(), kServerDays, ca.get());
    if (!server || !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE")
        || !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement")
        || !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        || !addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash")
        || !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always")
        || !addExtension(server.get(), ca.get(), NID_subject_alt_name, subjectAltNames(options.names))
        || X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
        return tl::unexpected(sslError("cannot make the server certificate"));
    }

    const fs::path& dir = options.dir;
    // The CA certificate is written twice, the second time under the name kClientCaFile. A failure
    // stops the chain, and files written before it stay.
    if (!writeKey(dir / kCaKeyFile, caKey.get()) || !writeCert(dir / kCaCertFile, ca.get())
        || !writeKey(dir / kServerKeyFile, serverKey.get()) || !writeCert(dir / kServerCertFile, server.get())
        || !writeCert(dir / kClientCaFile, ca.get())) {
        return tl::unexpected("cannot write the keys and certificates in " + dir.string() + ": "
                              + std::generic_category().message(errno));
    }
    return {};
}

}  // namespace vlt::server
