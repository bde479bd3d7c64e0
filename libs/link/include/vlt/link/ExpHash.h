#pragma once

// The hash module's interface: the digest text naming per-file index folders and password
// digests. Text in is the caller's bytes (CP949 or a file name), as given.

// Writes the lower-case hexadecimal SHA-256 of the `length` bytes at `text` into `output`
// (at least 65 bytes) as 64 characters and a NUL; returns 64, or 0 on a null or negative argument.
int Exp_GetHashStr(const char* text, int length, char* output) noexcept;
