#include "vlt/link/VltLink.h"

#include <cstring>

#include <QFile>

#include <openssl/crypto.h>

#include "LinkMessages.h"
#include "vlt/core/AnsiCodec.h"
#include "vlt/link/DataCipher.h"
#include "vlt/link/LinkState.h"

namespace {

using vlt::link::processLinkState;
namespace msg = vlt::link::msg;

int refuse(const QString& message)
{
    processLinkState().setLastMessage(message);
    return 0;
}

int refuse(const vlt::Error& error)
{
    return refuse(error.detail);
}

// Runs a facade body; nothing thrown below escapes the module boundary.
template <class Body> int guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        try {
            refuse(msg::unexpected());
        } catch (...) {
            // Nothing more can be done without memory.
        }
        return 0;
    }
}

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

// Bytes of the longest prefix of `text` that fits in `limit` bytes without splitting a CP949
// double-byte character.
qsizetype cp949PrefixLength(const QByteArray& text, qsizetype limit)
{
    qsizetype length = 0;
    while (length < text.size()) {
        const auto lead = static_cast<unsigned char>(text[length]);
        const qsizetype width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (length + width > limit) {
            break;
        }
        length += width;
    }
    return std::min(length, text.size());
}

}  // namespace

int VLT_SetServerInfo(const char* host, const char* serverObject, int port) noexcept
{
    return guarded([&] {
        const vlt::link::ServerInfo info{host != nullptr ? fromAnsi(host) : QString(),
                                         serverObject != nullptr ? fromAnsi(serverObject) : QString(),
                                         port};
        if (vlt::Status accepted = processLinkState().setServerInfo(info); !accepted) {
            return refuse(accepted.error());
        }
        return 1;
    });
}

int VLT_GetLastMessage(char* buffer, int size) noexcept
{
    return guarded([&] {
        if (buffer == nullptr || size <= 0) {
            return 0;
        }
        const QByteArray message = vlt::ansi::fromUnicode(processLinkState().lastMessage());
        const qsizetype length = cp949PrefixLength(message, size - 1);
        std::memcpy(buffer, message.constData(), static_cast<size_t>(length));
        buffer[length] = '\0';
        return static_cast<int>(length);
    });
}

int VLT_EncryptData(const char* input, char* output, const char* key, int mode, int length) noexcept
{
    return guarded([&] {
        if (output == nullptr) {
            return refuse(msg::invalidArgument());
        }
        output[0] = '\0';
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

int VLT_DecryptData(const char* input, char* output, const char* key, int mode, int length) noexcept
{
    return guarded([&] {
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
            return failed(cipher.error().detail);
        }
        auto plain = cipher->decrypt(QByteArrayView(input, length));
        if (!plain) {
            return failed(plain.error().detail);
        }
        const auto wipe = [&] {
            OPENSSL_cleanse(plain->data(), static_cast<size_t>(plain->size()));
        };
        if (plain->size() + 1 > length) {
            wipe();
            return failed(msg::outputTooSmall());
        }
        // Why: decrypting only now lets the output overlap the input.
        std::memset(output, 0, static_cast<size_t>(length));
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
        if (vlt::Status opened = processLinkState().openStore(fromFileName(path)); !opened) {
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
        const vlt::link::StoreCheck check = vlt::link::IndexStore::check(fromFileName(path));
        if (check.verdict == vlt::link::StoreCheck::Verdict::NeedsRebuild) {
            return refuse(check.reason);
        }
        return 1;
    });
}

void VLT_CloseDB() noexcept
{
    guarded([] {
        processLinkState().closeStore();
        return 1;
    });
}

void VLT_ListLastSearchRecord(const char* path) noexcept
{
    guarded([&] {
        if (path == nullptr || *path == '\0') {
            return refuse(msg::invalidArgument());
        }
        if (vlt::Status written = processLinkState().writeLastResultList(fromFileName(path)); !written) {
            return refuse(written.error());
        }
        return 1;
    });
}
