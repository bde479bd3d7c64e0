/*
 * Turns a key text into an AES-256-GCM key with HKDF-SHA256 and uses it to seal bytes into base64
 * text and open them again. A cipher comes from fromKeyText, and encrypt and decrypt then work
 * from the key it holds, without changing it. Sealed data carries its own nonce and tag, so the
 * text and the same key text are enough to open it. Failures come back as Result values.
 */
#include "vlt/link/DataCipher.h"

#include <climits>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "Base64.h"
#include "LinkMessages.h"

namespace vlt::link {
namespace {

// Why: the label ties derived keys to this use and this format; a later format takes a new label.
constexpr char kKeyInfo[] = "veltrana data v1";

// One deleter type serves the three OpenSSL handles through overloads, so early returns release
// them without cleanup code.
struct KdfDeleter
{
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }

    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }

    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

tl::unexpected<LinkFailure> cipherFailure()
{
    return fail(LinkErrc::CipherFailure, msg::cipherFailure());
}

// Bad base64, too short a text and a failed tag check share this failure, so a caller cannot tell
// a wrong key from altered data.
tl::unexpected<LinkFailure> damaged()
{
    return fail(LinkErrc::Damaged, msg::damaged());
}

unsigned char* bytes(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

}  // namespace

// The derivation takes no salt or random input, so equal key texts give equal keys and a later
// process can open what an earlier one sealed.
Result<DataCipher> DataCipher::fromKeyText(QByteArrayView keyText)
{
    if (keyText.isEmpty()) {
        return fail(LinkErrc::InvalidArgument, msg::emptyKey());
    }
    const std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) {
        return cipherFailure();
    }
    const std::unique_ptr<EVP_KDF_CTX, KdfDeleter> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) {
        return cipherFailure();
    }
    // OSSL_PARAM takes non-const pointers but only reads through them here.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_KEY, const_cast<char*>(keyText.data()), static_cast<size_t>(keyText.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kKeyInfo), sizeof(kKeyInfo) - 1),
        OSSL_PARAM_construct_end(),
    };
    // Created before the derivation so that a failed one also ends in the destructor, which wipes
    // whatever was written to the key.
    DataCipher cipher;
    if (EVP_KDF_derive(context.get(), cipher.m_key.data(), cipher.m_key.size(), params) != 1) {
        return cipherFailure();
    }
    return cipher;
}

DataCipher::~DataCipher()
{
    // OPENSSL_cleanse is used because a plain memset on memory about to die may be optimised away.
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

Result<QByteArray> DataCipher::encrypt(QByteArrayView plain) const
{
    // OpenSSL takes int lengths; leaving room for kOverhead here keeps both the cast and the sum
    // below within int.
    if (plain.size() > INT_MAX - kOverhead) {
        return fail(LinkErrc::InvalidArgument, msg::invalidArgument());
    }
    const int plainSize = static_cast<int>(plain.size());
    // nonce || ciphertext || tag
    QByteArray sealed(kOverhead + plainSize, '\0');
    unsigned char* nonce = bytes(sealed);
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + plainSize;
    // GCM breaks down when a nonce repeats under one key, so a failed draw must stop here: the
    // buffer still holds zeros. A fresh nonce also makes equal plain texts seal differently.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        return cipherFailure();
    }
    const std::unique_ptr<EVP_CIPHER_CTX, KdfDeleter> context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    // No IV length is set, so GCM reads its default of 12 nonce bytes. Empty input skips the
    // update and yields just nonce and tag. The tag can be fetched only after the final call.
    if (!context || EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), m_key.data(), nonce, nullptr) != 1
        || (plainSize > 0 && EVP_EncryptUpdate(context.get(), cipherText, &written, bytes(plain), plainSize) != 1)
        || EVP_EncryptFinal_ex(context.get(), cipherText + written, &finalWritten) != 1
        || written + finalWritten != plainSize
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        return cipherFailure();
    }
    return base64::encode(sealed);
}

Result<QByteArray> DataCipher::decrypt(QByteArrayView text) const
{
    if (text.size() > INT_MAX) {
        return damaged();
    }
    std::optional<QByteArray> sealed = base64::decode(text);
    // Without this check a short input would make plainSize negative; exactly kOverhead bytes is
    // valid and opens to an empty array.
    if (!sealed || sealed->size() < kOverhead) {
        return damaged();
    }
    const int plainSize = static_cast<int>(sealed->size() - kOverhead);
    const unsigned char* nonce = bytes(*sealed);
    const unsigned char* cipherText = nonce + kNonceSize;
    // EVP_CTRL_AEAD_SET_TAG takes a non-const pointer but only copies the tag.
    auto* tag = const_cast<unsigned char*>(cipherText + plainSize);

    QByteArray plain(plainSize, '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, KdfDeleter> context(EVP_CIPHER_CTX_new());
    if (!context) {
        return cipherFailure();
    }
    int written = 0;
    int finalWritten = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which does the comparison; until that
    // succeeds the bytes in plain are unauthenticated.
    const bool opened =
        EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), m_key.data(), nonce, nullptr) == 1
        && (plainSize == 0 || EVP_DecryptUpdate(context.get(), bytes(plain), &written, cipherText, plainSize) == 1)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag) == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &finalWritten) == 1
        && written + finalWritten == plainSize;
    if (!opened) {
        // The update may already have written decrypted bytes, so they are wiped before the buffer
        // is freed.
        OPENSSL_cleanse(plain.data(), static_cast<size_t>(plain.size()));
        return damaged();
    }
    return plain;
}

}  // namespace vlt::link
