// A host-information module for tests. Built three ways: with no procedures at all, with only the
// error and check procedures (VLT_TEST_CHECK), and with encrypt and decrypt procedures that do
// nothing and return 0 (VLT_TEST_IDLE).
#include <string_view>

extern "C" {

__attribute__((visibility("default"))) int vlt_test_module_marker()
{
    return 1;
}

#ifdef VLT_TEST_CHECK
__attribute__((visibility("default"))) int tsy_GetLastError(char16_t* buf, int units)
{
    constexpr std::u16string_view kText = u"test module error";
    for (int i = 0; i < units; ++i) {
        buf[i] = i < static_cast<int>(kText.size()) ? kText[static_cast<std::size_t>(i)] : u'\0';
    }
    return 1;
}

// Files whose name ends in ".kept" count as encrypted.
__attribute__((visibility("default"))) int tsy_IsEncryptedFile(const char16_t* path, int /*reserved*/)
{
    const std::u16string_view name(path);
    return name.size() >= 5 && name.substr(name.size() - 5) == u".kept" ? 1 : 0;
}
#endif

#ifdef VLT_TEST_IDLE
__attribute__((visibility("default"))) int tsy_EncryptFile(const char16_t*, const char16_t*, int)
{
    return 0;
}

__attribute__((visibility("default"))) int tsy_DecryptFile(const char16_t*, const char16_t*, int)
{
    return 0;
}
#endif
}
