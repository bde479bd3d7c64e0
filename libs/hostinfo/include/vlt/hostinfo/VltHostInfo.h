#pragma once

// The host-information module: reports about this PC to the management server.

// Reports the software installed on this PC to the server. Returns the number of entries
// reported; 0 when nothing was reported.
int VLTSrvCommPrgList() noexcept;
