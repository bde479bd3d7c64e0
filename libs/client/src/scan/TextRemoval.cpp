#include "TextRemoval.h"

#include <algorithm>
#include <cstring>

#include <vlt/core/Cp949.h>

namespace vlt::client::pipeline {

namespace {

// Whether the CP949 text data[0, end) ends with a whole character that the next byte cannot
// join: decoded from just after the nearest byte that is no lead byte (such a byte always ends a
// character, alone or as the second half of one), the last character is neither cut off nor a
// lead byte left alone. Looks back a bounded stretch and answers no past it.
bool endsWholeCharacter(const char* data, size_t end)
{
    constexpr size_t kLookBack = 4096;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t start = end;
    while (start > 0 && cp949::isLead(bytes[start - 1])) {
        if (end - start >= kLookBack) {
            return false;
        }
        --start;
    }
    bool loneLead = false;
    for (size_t i = start; i < end;) {
        const cp949::Decoded decoded = cp949::decodeAt(bytes, i, end);
        loneLead = decoded.length == 1 && cp949::isLead(bytes[i]);
        i += decoded.length;
    }
    return !loneLead;
}

}  // namespace

bool removeAll(QByteArray& text, QByteArrayView needle, bool checkJoins)
{
    if (needle.isEmpty() || text.size() < needle.size()) {
        return true;
    }
    char* data = text.data();
    const auto size = static_cast<size_t>(text.size());
    const auto length = static_cast<size_t>(needle.size());
    size_t read = 0;
    size_t write = 0;
    bool whole = true;
    while (const void* found = ::memmem(data + read, size - read, needle.data(), length)) {
        const auto at = static_cast<size_t>(static_cast<const char*>(found) - data);
        std::memmove(data + write, data + read, at - read);
        write += at - read;
        if (checkJoins && whole) {
            whole = endsWholeCharacter(data, write);
        }
        read = at + length;
    }
    if (read == 0) {
        return whole;
    }
    std::memmove(data + write, data + read, size - read);
    write += size - read;
    std::memset(data + write, 0, size - write);
    text.truncate(static_cast<qsizetype>(write));
    return whole;
}

// Why it holds for a hit of ASCII bytes taken out where the text left ends a whole character
// (checked on the text left, place by place): each occurrence began a character there, so each
// of its bytes was a character of its own and the UTF-8 form holds the same occurrences (the
// decoder makes no ASCII of other bytes); and what follows a gap is decoded from the start of a
// character, as it was after the hit. A hit that was the second half of a character, or that
// leaves a lead byte alone before the gap, fails the check.
bool removeInStep(QByteArray& text, QByteArray& utf8, const QByteArray& hit)
{
    const bool ascii =
        std::all_of(hit.cbegin(), hit.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        removeAll(text, hit);
        return false;
    }
    if (!removeAll(text, hit, true)) {
        return false;
    }
    removeAll(utf8, hit);
    return true;
}

}  // namespace vlt::client::pipeline
