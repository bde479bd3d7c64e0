/*
 * Tests the sealed text format of the settings, through the exported VLT_EncryptData and
 * VLT_DecryptData and through DataCipher itself. The text is unpadded base64 over a 12-byte nonce,
 * the ciphertext and a 12-byte tag. The encrypt and decrypt helpers reproduce the callers' buffer
 * sizes and check termination and wiping on each call, so every test using them covers those rules
 * too. They read results as C strings; data containing NUL bytes therefore has to go through
 * DataCipher directly.
 */
#include "vlt/link/DataCipher.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/LinkError.h"
#include "vlt/link/VltLink.h"

namespace {

using vlt::link::DataCipher;

// A sample deployment key; real deployments set their own.
constexpr char kKey[] = "lumidrop7358cask.ferrowindolem";

// Encrypts as the settings writer does: NUL-terminated input, zero-filled output of
// 2 * (n + 16) + 1 bytes; the text is what precedes the first NUL.
std::optional<QByteArray> encrypt(const QByteArray& plain, const char* key = kKey, int mode = 1)
{
    // The extra byte is for the terminating NUL. For empty input the buffer is 33 bytes: 32
    // characters of text and the NUL.
    std::vector<char> output(static_cast<size_t>(2 * (plain.size() + 16) + 1), '\0');
    if (VLT_EncryptData(plain.constData(), output.data(), key, mode, static_cast<int>(plain.size())) == 0) {
        return std::nullopt;
    }
    const size_t length = strnlen(output.data(), output.size());
    EXPECT_LT(length, output.size()) << "text not NUL-terminated inside its buffer";
    return QByteArray(output.data(), static_cast<qsizetype>(length));
}

// Decrypts as the settings reader does: input of s bytes, zero-filled output of s bytes. On
// failure the output must be all zero.
std::optional<QByteArray> decrypt(const QByteArray& text, const char* key = kKey, int mode = 1)
{
    // At least one byte, so that an empty text still comes with valid pointers and is judged by
    // its length of 0, not refused as a null argument.
    const size_t size = std::max<size_t>(static_cast<size_t>(text.size()), 1);
    std::vector<char> input(size, '\0');
    std::copy(text.cbegin(), text.cend(), input.begin());
    // The 0x5A filling makes the checks real: after a failure the zeros must have been written by
    // the call, and after a success so must the NUL that ends the plain text. With an empty text
    // there is no output to wipe, so that case is exempt.
    std::vector<char> output(size, '\x5A');
    if (VLT_DecryptData(input.data(), output.data(), key, mode, static_cast<int>(text.size())) == 0) {
        const bool zeroed =
            text.isEmpty() || std::all_of(output.cbegin(), output.cend(), [](char c) { return c == 0; });
        EXPECT_TRUE(zeroed) << "output not wiped after a failed decryption";
        return std::nullopt;
    }
    return QByteArray(output.data(), static_cast<qsizetype>(strnlen(output.data(), output.size())));
}

QByteArray printable(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The range is
    // 0x20 to 0x7E, which keeps out NUL, where the helpers would cut the text.
    QRandomGenerator generator(7358);
    for (char& c : bytes) {
        c = static_cast<char>(' ' + generator.bounded(95));
    }
    return bytes;
}

struct RoundTripCase
{
    const char* name;
    QByteArray plain;
};

TEST(DataCipher, RoundTripsThroughTheSettingsContainer)
{
    const RoundTripCase cases[] = {
        {"ascii", QByteArrayLiteral("<?xml version=\"1.0\"?>\r\n<Info><ServerPort>443</ServerPort></Info>")},
        {"korean cp949",
         vlt::ansi::fromUnicode(QStringLiteral("<Info><DeptName>개인정보 보호팀 똠방각하</DeptName></Info>"))},
        {"empty", QByteArray()},
        {"one byte", QByteArrayLiteral("x")},
        {"large", printable((1 << 20) + 1)},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        const std::optional<QByteArray> text = encrypt(plain);
        ASSERT_TRUE(text.has_value());
        // Padding and line breaks are ruled out as well, since '=' and '\n' are not in the
        // accepted set.
        EXPECT_TRUE(std::all_of(text->cbegin(), text->cend(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        })) << "text form is unpadded standard base64";
        EXPECT_EQ(decrypt(*text), plain);
    }
}

// Text sealed by another implementation (python3-cryptography: HKDF-SHA256 without salt, info
// "veltrana data v1"; AES-256-GCM with nonce 00 01 .. 0b and the tag cut to 12 bytes), so that a
// change of the format is caught and not only a change that breaks the round trip:
//   k = HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=b"veltrana data v1").derive(kKey)
//   n = bytes(range(12)); print(b64encode(n + AESGCM(k).encrypt(n, plain, None)[:-4]).decode().rstrip("="))
TEST(DataCipher, OpensTextSealedByAnotherImplementation)
{
    // 41 bytes of plain text plus 24 for nonce and tag make 65, which is 87 base64 characters. The
    // first 16 characters are the nonce.
    const QByteArray text =
        QByteArrayLiteral("AAECAwQFBgcICQoLdazMJTivAM9Gq1lYDMSlaHioPDzMAMFKOSzVVxDIT2cY6skwoqBeAyATIJcc7fd+H4+TRl0");
    EXPECT_EQ(decrypt(text), QByteArrayLiteral("<Info><ServerPort>443</ServerPort></Info>"));
    // The key differs in its last letter only.
    EXPECT_FALSE(decrypt(text, "lumidrop7358cask.ferrowindolen").has_value());
}

TEST(DataCipher, EveryEncryptionUsesAFreshNonce)
{
    const QByteArray plain = QByteArrayLiteral("same text");
    // Reusing a nonce under one key breaks GCM's protection, so equal input must not give equal
    // text. Two failed encryptions would compare equal and fail here too.
    EXPECT_NE(encrypt(plain), encrypt(plain));
}

TEST(DataCipher, RoundTripsEveryByteValue)
{
    QByteArray plain(256, '\0');
    for (int i = 0; i < 256; ++i) {
        plain[i] = static_cast<char>(i);
    }
    // Uses the class, not the helpers: the first byte is 0, so a C string would end before any
    // data.
    const auto cipher = DataCipher::fromKeyText(kKey);
    ASSERT_TRUE(cipher.has_value());
    const auto text = cipher->encrypt(plain);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(cipher->decrypt(*text), plain);
}

TEST(DataCipher, TextFitsTwiceThePlainSizePlus16ForEverySize)
{
    for (qsizetype n = 0; n <= 4096; ++n) {
        const std::optional<QByteArray> text = encrypt(QByteArray(n, 'a'));
        ASSERT_TRUE(text.has_value()) << n;
        ASSERT_EQ(text->size(), DataCipher::encodedSize(n)) << n;
        // The callers' buffers depend on this bound, and it is tight: 0 bytes need 32 of 32
        // characters and 1 byte needs 34 of 34. A full 16-byte tag would already take 38
        // characters for empty input.
        ASSERT_LE(text->size(), 2 * (n + 16)) << n;
    }
    EXPECT_EQ(DataCipher::encodedSize(0), 32);
    // Only the size formula is tried here, up to the largest length the int parameter can carry;
    // nothing that large is encrypted.
    for (const qsizetype n : {qsizetype{1} << 20, qsizetype{1} << 30, qsizetype{INT_MAX} - 1, qsizetype{INT_MAX}}) {
        EXPECT_LE(DataCipher::encodedSize(n), 2 * (n + 16)) << n;
    }
}

TEST(DataCipher, AnyFlippedBitIsDetected)
{
    const std::optional<QByteArray> text = encrypt(QByteArrayLiteral("Info"));
    ASSERT_TRUE(text.has_value());
    // Covers more than the tag can see. "Info" seals to 28 bytes or 38 characters, and the last
    // character carries four bits that belong to no byte. Changing it from 'A' to 'C', for
    // example, decodes to the same bytes in a lenient decoder, so the text form itself must be
    // checked strictly.
    for (qsizetype i = 0; i < text->size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray tampered = *text;
            tampered[i] = static_cast<char>(tampered[i] ^ (1 << bit));
            ASSERT_FALSE(decrypt(tampered).has_value()) << "position " << i << " bit " << bit;
        }
    }
}

TEST(DataCipher, FlippedBitsBehindTheTextFormAreDetected)
{
    // Re-encoding after the flip keeps the text valid base64, so only the tag can catch it.
    const auto cipher = DataCipher::fromKeyText(kKey);
    ASSERT_TRUE(cipher.has_value());
    const auto text = cipher->encrypt(QByteArrayLiteral("Info"));
    ASSERT_TRUE(text.has_value());
    const QByteArray sealed = QByteArray::fromBase64(*text);
    // The 28 bytes are nonce, ciphertext and tag in turn, so a flip in each of the three parts is
    // tried.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray tampered = sealed;
        tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
        // The padding must be left out, or the text would be refused for its form before the tag
        // is compared.
        const auto opened = cipher->decrypt(tampered.toBase64(QByteArray::OmitTrailingEquals));
        ASSERT_FALSE(opened.has_value()) << i;
        EXPECT_EQ(opened.error().code, vlt::link::LinkErrc::Damaged);
    }
}

TEST(DataCipher, TruncatedOrExtendedTextIsRefused)
{
    const std::optional<QByteArray> text = encrypt(QByteArrayLiteral("<Info></Info>"));
    ASSERT_TRUE(text.has_value());
    for (qsizetype length = 0; length < text->size(); ++length) {
        ASSERT_FALSE(decrypt(text->left(length)).has_value()) << length;
    }
    // The sealed text has 50 characters, so "==" would complete it to correctly padded base64;
    // even that is refused, leaving one accepted spelling for each sealed value. White space at
    // the end is not trimmed either.
    for (const char* tail : {"A", "AA", "AAA", "AAAA", "=", "==", "\n", " "}) {
        EXPECT_FALSE(decrypt(*text + tail).has_value()) << tail;
    }
    EXPECT_FALSE(decrypt(*text + QByteArray(1, '\0')).has_value()) << "the length given is the text";
}

TEST(DataCipher, OtherKeysAndModesAndNonTextAreRefused)
{
    const QByteArray plain = QByteArrayLiteral("<Info></Info>");
    const std::optional<QByteArray> text = encrypt(plain);
    ASSERT_TRUE(text.has_value());

    // The key text is used exactly as given: one letter changed, one missing, a space added or
    // another letter case each give a different key. An empty key is refused for encryption as
    // well, as checked below.
    for (const char* key : {"lumidrop7358cask.ferrowindolen",
                            "lumidrop7358cask.ferrowindole",
                            "lumidrop7358cask.ferrowindolem ",
                            "",
                            "LUMIDROP7358CASK.FERROWINDOLEM"}) {
        EXPECT_FALSE(decrypt(*text, key).has_value()) << '"' << key << '"';
    }
    for (const int mode : {0, 2, -1}) {
        EXPECT_FALSE(encrypt(plain, kKey, mode).has_value()) << mode;
        EXPECT_FALSE(decrypt(*text, kKey, mode).has_value()) << mode;
    }
    EXPECT_FALSE(encrypt(plain, "").has_value());
    // The 44 letters 'A' are valid base64 for 33 bytes, long enough for nonce and tag, so that
    // text gets past the form checks and fails on the tag.
    for (const QByteArray& garbage : {QByteArrayLiteral("this is not base64 at all, but long enough!"),
                                      QByteArray(40, '='),
                                      QByteArray(44, 'A'),
                                      QByteArray()}) {
        EXPECT_FALSE(decrypt(garbage).has_value()) << garbage.constData();
    }
}

TEST(DataCipher, NullArgumentsAreRefused)
{
    char output[64] = {};
    // Each encryption call has one bad argument and is otherwise valid; the 64-byte output exceeds
    // the 35 bytes that one byte of input calls for.
    EXPECT_EQ(VLT_EncryptData("a", nullptr, kKey, 1, 1), 0);
    EXPECT_EQ(VLT_EncryptData(nullptr, output, kKey, 1, 1), 0);
    EXPECT_EQ(VLT_EncryptData("a", output, nullptr, 1, 1), 0);
    EXPECT_EQ(VLT_EncryptData("a", output, kKey, 1, -1), 0);
    EXPECT_EQ(VLT_DecryptData(nullptr, output, kKey, 1, 8), 0);
    EXPECT_EQ(VLT_DecryptData("AAAAAAAA", nullptr, kKey, 1, 8), 0);
    EXPECT_EQ(VLT_DecryptData("AAAAAAAA", output, nullptr, 1, 8), 0);
}

}  // namespace
