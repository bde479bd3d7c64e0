#pragma once

// The host-information module: reports about this PC to the management server, and the settings
// of this PC that the server's policy asks for. Texts are NUL-terminated CP949.

// Size of the buffers VLTSrvComm7 and tsy_GetLastError fill.
inline constexpr int VLT_HOSTINFO_BUFFER_SIZE = 40961;

// Reports the software installed on this PC to the server. Returns the number of entries
// reported; 0 when nothing was reported.
int VLTSrvCommPrgList() noexcept;

// Asks the management server whether it knows the company `companyId` (CP949), at `host`:`port`
// (CP949; the server the link library was given at start). 1 known, 0 unknown, below 0 the
// server could not say.
int VLTSrvCommCompany(const char* companyId, const char* host, int port) noexcept;

// Fetches the scan schedules of the logged-in user. 1: `buffer` (VLT_HOSTINFO_BUFFER_SIZE bytes)
// holds the server's reply; otherwise `buffer` is empty, the result is 0 (refused, not logged
// in, the reply does not fit) or below 0 (the server could not be reached), and
// tsy_GetLastError tells why.
int VLTSrvComm7(char* buffer) noexcept;

// The reason of the module's last failure or refusal (at most VLT_HOSTINFO_BUFFER_SIZE bytes with
// its NUL); empty when nothing failed yet.
void tsy_GetLastError(char* buffer) noexcept;

// The password rules of this PC's accounts (minimum length, days until a password expires). They
// belong to the administrator of the machine: nothing is changed, and tsy_GetLastError tells so.
void VLTSvrOSAcc(int minLength, int expiryDays) noexcept;

// Sets this user's screen-saver waiting time to `minutes` in a GNOME session (gsettings); does
// nothing where that setting does not exist or `minutes` is not above 0.
void VLTSvrScreens(int minutes) noexcept;

// Reports this PC (host, address, system, processor, memory, disks) for the logged-in user.
void VLTSvrPCInfo() noexcept;
