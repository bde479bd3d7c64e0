// Feeds arbitrary bytes to VLT_DecryptData as an encrypted text, and checks that whatever is
// encrypted decrypts to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vlt/link/VltLink.h"

namespace {

// A sample key; the fuzz run needs one, any deployment sets its own.
constexpr char kKey[] = "lumidrop7358cask.ferrowindolem";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1U << 20)) {
        return 0;
    }
    const int length = static_cast<int>(size);
    std::vector<char> input(data, data + size);
    input.push_back('\0');

    // Arbitrary text: must fail cleanly (almost always) and never write past `length` bytes.
    std::vector<char> output(size + 1, '\0');
    if (VLT_DecryptData(input.data(), output.data(), kKey, 1, length) != 0) {
        if (std::memchr(output.data(), '\0', size) == nullptr) {
            std::abort();
        }
    }

    // The same bytes as plain text must come back unchanged (up to the first NUL, as text).
    std::vector<char> text(2 * (size + 16) + 1, '\0');
    if (VLT_EncryptData(input.data(), text.data(), kKey, 1, length) == 0) {
        std::abort();
    }
    const size_t textLength = std::strlen(text.data());
    if (textLength > 2 * (size + 16)) {
        std::abort();
    }
    std::vector<char> plain(textLength, '\0');
    if (VLT_DecryptData(text.data(), plain.data(), kKey, 1, static_cast<int>(textLength)) == 0
        || std::memcmp(plain.data(), input.data(), size) != 0 || plain[size] != '\0') {
        std::abort();
    }
    return 0;
}
