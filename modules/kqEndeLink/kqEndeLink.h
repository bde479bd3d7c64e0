#pragma once

// The encryption module: keeps and restores files with the user's own key. Paths are UTF-16 and
// NUL-terminated; the trailing integer is reserved and must be 0.
extern "C" {

// 1 encrypted by this module, 0 not, negative on an error (see edl_GetLastError).
int edl_IsEncryptedFile(const char16_t* path, int reserved);
// 1 when `dst` holds the encrypted `src`; negative on an error, `dst` then untouched.
int edl_EncryptFile(const char16_t* src, const char16_t* dst, int reserved);
// 1 when `dst` holds the decrypted `src`; -1 damaged, changed or another key, -2 `src` cannot be
// opened, -3 decrypted but `dst` could not be put in place.
int edl_DecryptFile(const char16_t* src, const char16_t* dst, int reserved);
// The reason of this thread's last failure, NUL-terminated in `buf` of `units` code units.
int edl_GetLastError(char16_t* buf, int units);
// Records the site the user belongs to.
int edl_SetSiteInfo(const char16_t* site);
}
