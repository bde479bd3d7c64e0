#pragma once

// The link library's module interface: plain functions with integer results and caller-supplied
// buffers. Text arguments are NUL-terminated CP949; file paths are NUL-terminated in the file
// system's own encoding (QFile::encodeName), so that every name a folder may hold gets through.
// Each function is a thin facade over the typed API in the other headers of this folder; none
// throws.

// --- server ---------------------------------------------------------------------------------
// Records the server address for later requests. 1 accepted; 0 refused (see VLT_GetLastMessage).
int VLT_SetServerInfo(const char* host, const char* serverObject, int port) noexcept;
// Copies the reason of the last failure, NUL-terminated, into `buffer` of `size` bytes.
int VLT_GetLastMessage(char* buffer, int size) noexcept;

// --- data -----------------------------------------------------------------------------------
// Encrypts `length` bytes of `input` with `key` (mode 1) into `output` as NUL-terminated text of at
// most 2 * (length + 16) bytes. Non-zero on success.
int VLT_EncryptData(const char* input, char* output, const char* key, int mode, int length) noexcept;
// Decrypts the encrypted text `input` (`length` bytes) into `output` (at least `length` bytes) as
// NUL-terminated text. 0 when the text was damaged, tampered with or made with another key.
int VLT_DecryptData(const char* input, char* output, const char* key, int mode, int length) noexcept;

// --- store ----------------------------------------------------------------------------------
// Opens the index store at `path`, creating the file and its tables when missing. Non-zero on
// success.
int VLT_CreateDbFile(const char* path) noexcept;
// 1 when the store at `path` is missing or has current tables; 0 when it needs rebuilding.
int VLT_TabelUpdateCheck(const char* path) noexcept;
// Closes the open store, if any.
void VLT_CloseDB() noexcept;
// Writes the result list document of the latest scan to `path` (an empty list before any scan).
void VLT_ListLastSearchRecord(const char* path) noexcept;
