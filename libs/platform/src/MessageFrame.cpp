/*
 * Converts a WindowMessage to a fixed-size byte frame and back, in little-endian order whatever
 * the machine. A magic mark and a version lead the frame, and decoding rejects a mismatch in
 * either before it reads the message fields.
 */
#include <cstring>

#include <QtEndian>

#include <vlt/platform/MessageFrame.h>

namespace vlt::platform {

namespace {

constexpr char kMagic[4] = {'V', 'L', 'T', 'M'};
constexpr qsizetype kVersionAt = 4;
constexpr qsizetype kMessageAt = 8;
constexpr qsizetype kWParamAt = 12;
// wParam takes 8 bytes from 12, so lParam starts at 20. Changing a field's width moves those after
// it and affects kMessageFrameSize.
constexpr qsizetype kLParamAt = 20;

}  // namespace

QByteArray encodeMessageFrame(const WindowMessage& message)
{
    QByteArray frame(kMessageFrameSize, '\0');
    char* out = frame.data();
    std::memcpy(out, kMagic, sizeof kMagic);
    qToLittleEndian<quint32>(kMessageFrameVersion, out + kVersionAt);
    qToLittleEndian<quint32>(message.message, out + kMessageAt);
    qToLittleEndian<qint64>(message.wParam, out + kWParamAt);
    qToLittleEndian<qint64>(message.lParam, out + kLParamAt);
    return frame;
}

std::optional<WindowMessage> decodeMessageFrame(QByteArrayView frame)
{
    // The size is tested first, which keeps the comparison and the later reads inside the frame.
    if (frame.size() != kMessageFrameSize || std::memcmp(frame.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const char* in = frame.data();
    if (qFromLittleEndian<quint32>(in + kVersionAt) != kMessageFrameVersion) {
        return std::nullopt;
    }
    WindowMessage message;
    message.message = qFromLittleEndian<quint32>(in + kMessageAt);
    message.wParam = qFromLittleEndian<qint64>(in + kWParamAt);
    message.lParam = qFromLittleEndian<qint64>(in + kLParamAt);
    return message;
}

}  // namespace vlt::platform
