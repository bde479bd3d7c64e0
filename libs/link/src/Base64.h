#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

// Standard-alphabet base64 without padding, decoded strictly: every text has exactly one
// decoding and every decoding exactly one text.
namespace vlt::link::base64 {

// Encodes `bytes`; the result has ceil(4 * n / 3) characters.
[[nodiscard]] QByteArray encode(QByteArrayView bytes);

// Decodes `text`; nullopt on a character outside the alphabet (padding "=" included), on an
// impossible length or on non-zero unused bits in the last character.
[[nodiscard]] std::optional<QByteArray> decode(QByteArrayView text);

}  // namespace vlt::link::base64
