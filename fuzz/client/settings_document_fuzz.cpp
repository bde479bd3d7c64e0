// Parses arbitrary text as a settings document; a document that parses must read back the same
// keys and values after it is written out.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "vlt/client/startup/SettingsDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<vlt::client::SettingsDocument> document = vlt::client::SettingsDocument::parse(text);
    if (!document) {
        return 0;
    }
    const std::optional<vlt::client::SettingsDocument> again = vlt::client::SettingsDocument::parse(document->toText());
    if (!again || again->toText() != document->toText()) {
        std::abort();
    }
    return 0;
}
