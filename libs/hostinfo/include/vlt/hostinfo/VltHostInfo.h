#pragma once

// The host-information module: reports about this PC to the management server.

// Reports the software installed on this PC to the server. Returns the number of entries
// reported; 0 when nothing was reported.
int VLTSrvCommPrgList() noexcept;

// Asks the management server whether it knows the company `companyId` (CP949), at `host`:`port`
// (CP949; the server the link library was given at start). 1 known, 0 unknown, below 0 the
// server could not say.
int VLTSrvCommCompany(const char* companyId, const char* host, int port) noexcept;
