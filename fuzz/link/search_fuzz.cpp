// Feeds arbitrary bytes to the pattern search (the first line is the pattern, the rest the CP949
// text, searched in small pieces) and to the verifiers: nothing may crash, and the output must
// hold whole lines within its limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "vlt/core/AnsiCodec.h"
#include "vlt/link/PatternSearch.h"
#include "vlt/link/Verifiers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1U << 16)) {
        return 0;
    }
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray pattern = lineEnd >= 0 ? input.left(lineEnd) : input;
    const QByteArray text = lineEnd >= 0 ? input.mid(lineEnd + 1) : QByteArray();

    constexpr qsizetype kLimit = 256;
    const auto found = vlt::link::PatternSearch::searchText(text, vlt::ansi::toUnicode(pattern), kLimit, {}, 17, 8);
    if (found && (found->lines.size() > kLimit || (!found->lines.isEmpty() && !found->lines.endsWith('\n')))) {
        std::abort();
    }

    (void)vlt::link::isResidentNumber(pattern, QDate(2024, 1, 1));
    (void)vlt::link::isPassportNumber(pattern);
    (void)vlt::link::isBusinessNumber(pattern);
    (void)vlt::link::isCardNumber(pattern);
    return 0;
}
