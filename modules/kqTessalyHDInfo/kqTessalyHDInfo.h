#pragma once

// The host-information module: keeps and restores files with the user's own key, gives files a
// stable identity and takes the operator's information. The client opens it at run time and looks
// every procedure up by name. Paths are UTF-16 and NUL-terminated; trailing integers named
// `reserved` must be 0.
extern "C" {

int tsy_GetLastError(char16_t* buf, int units);
// 1 encrypted by this module, 0 not, negative on an error.
int tsy_IsEncryptedFile(const char16_t* path, int reserved);
// 1 when `dst` holds the encrypted `src`; negative on an error, `dst` then untouched.
int tsy_EncryptFile(const char16_t* src, const char16_t* dst, int reserved);
// 1 when `dst` holds the decrypted `src`; -1 damaged, changed or another key, -2 `src` cannot be
// opened, -3 decrypted but `dst` could not be put in place.
int tsy_DecryptFile(const char16_t* src, const char16_t* dst, int reserved);
// The file's identity (36 characters and a NUL) into `id` of at least 37 units; 1 or negative.
int tsy_GetFileID(const char16_t* path, char16_t* id);
// The site information.
int SetOpinfo(const char16_t* text, int value);
// The logged-in operator (texts in the code page of the client).
int SetOpinfo2(const char* companyId,
               const char* serverHost,
               int serverPort,
               const char* userId,
               const char* userName,
               int userType,
               const char* departmentCode,
               const char* departmentName,
               const char* ipAddress,
               const char* clientId,
               int decodePermission);
// What SetOpinfo or SetOpinfo2 last took, fields separated by tabs and led by the procedure's name
// ("SetOpinfo\t<text as UTF-8>\t<value>"); NUL-terminated in `buf` of `bytes` bytes.
int tsy_LastOpinfo(char* buf, int bytes);
}
