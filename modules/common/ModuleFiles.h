#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The file encryption both companion modules share. Each module has its own magic, its own key
// file and its own last-error text; nothing here is exported from the modules.
namespace vlt::modules {

// What distinguishes one module's files and key from another's.
struct ModuleFormat
{
    std::array<char, 8> magic;  // first bytes of every file the module writes
    const char* keyName;        // the key file's name under the user's data folder
};

// Results of decryptFile besides success (1).
inline constexpr int kFailed = -1;       // damaged, tampered, another key, or an I/O error
inline constexpr int kSourceInUse = -2;  // the source cannot be opened
inline constexpr int kNotMoved = -3;     // decrypted, but the output could not be put in place

// UTF-16 (as the modules' callers hand paths over) to the file system's UTF-8.
[[nodiscard]] std::string toUtf8(const char16_t* text);
[[nodiscard]] std::u16string toUtf16(std::string_view text);

// 1 when `path` begins with the format's magic, 0 when not, kFailed when it cannot be read.
int isEncrypted(const ModuleFormat& format, const std::string& path, std::string& error);
// Encrypts `source` into `destination` (written under a temporary name, synced, then renamed into
// place). 1 on success, kFailed with `error` set otherwise; the destination is then untouched.
int encryptFile(const ModuleFormat& format,
                const std::string& source,
                const std::string& destination,
                std::string& error);
// Decrypts a file of the format; every chunk's tag is checked before the output is put in place.
int decryptFile(const ModuleFormat& format,
                const std::string& source,
                const std::string& destination,
                std::string& error);

// A stable identity of the file: hex of a hash of its device, inode and birth time, 36 characters.
int fileIdentity(const std::string& path, std::string& identity, std::string& error);

// Copies `text` NUL-terminated into `buffer` of `units` code units, cut when it does not fit.
void copyOut(const std::u16string& text, char16_t* buffer, int units);

}  // namespace vlt::modules
