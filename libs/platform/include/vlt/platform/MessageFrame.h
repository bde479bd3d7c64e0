#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

#include <vlt/platform/InstanceBus.h>

namespace vlt::platform {

// The wire form of one window message between processes, little-endian:
// magic "VLTM" (4 bytes), version u32, message u32, wParam i64, lParam i64.
inline constexpr qsizetype kMessageFrameSize = 28;
inline constexpr quint32 kMessageFrameVersion = 1;

// The frame that carries `message`.
[[nodiscard]] QByteArray encodeMessageFrame(const WindowMessage& message);

// The message of a well-formed frame; nullopt for a frame of the wrong size, magic or version.
[[nodiscard]] std::optional<WindowMessage> decodeMessageFrame(QByteArrayView frame);

}  // namespace vlt::platform
