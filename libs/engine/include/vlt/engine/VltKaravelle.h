#pragma once

// The search engine's module interface: it walks the targets of a scan, runs the per-file work on
// every candidate and writes progress into the eighteen progress slots. Strings are UTF-16
// (char16_t, NUL-terminated), integers 32-bit. A facade over one process-wide
// vlt::engine::SearchEngine; a slot handle is a vlt::engine::ProgressSlot* (0: no slot, writes to
// it are dropped). No call throws.

#include <cstdint>

namespace vlt::engine {
class FileWorkerFactory;
}

using VltSlotHandle = std::intptr_t;

// The per-file pipeline of every later launch and of VLTKar_LaunchFile (not owned; the program
// wires it once at start-up and keeps it for the process). 1 set, 0 when `factory` is null.
int VLTKar_SetWorkerFactory(vlt::engine::FileWorkerFactory* factory) noexcept;
// Adds a file or folder of the program's own (program folder, work folders) that no walk enters.
int VLTKar_AddOwnPath(const char16_t* path) noexcept;

// Environment of the next launch: log folder, index root, output root, encrypted-copy folder,
// company id, user id, MAC address, IP address, encrypted-copy flag ("1"/"0").
int VLTKar_SetEnv(const char16_t* logFolder,
                  const char16_t* indexRoot,
                  const char16_t* outputRoot,
                  const char16_t* encryptFolder,
                  const char16_t* companyId,
                  const char16_t* userId,
                  const char16_t* macAddress,
                  const char16_t* ipAddress,
                  const char16_t* encryptCopyFlag) noexcept;
// One pattern line; mode 0 for the first line of a request, 1 for each further line.
int VLTKar_SetPatterns(const char16_t* patternLine, int mode) noexcept;
// One exclusion rule; mode 0 for the first, 1 for each further.
int VLTKar_SetExcludeRules(const char16_t* rule, int mode) noexcept;
// Starts a scan. The 32 arguments: targets joined by "|"; 0; SearchDate; SearchID; SearchKind;
// CheckAttr; priority; EnDeKind; file-processing mode; documents, images and archives switches; 0;
// the eighteen progress-slot handles (files processed, files tested, worker row 0 caption and
// cells 0 to 3, row 1 likewise, row 2 likewise, detected file); 0.
int VLTKar_LaunchFire(const char16_t* targets,
                      int reserved1,
                      const char16_t* searchDate,
                      const char16_t* searchId,
                      int searchKind,
                      int checkAttr,
                      int priority,
                      int enDeKind,
                      int fileProcessing,
                      int documents,
                      int images,
                      int archives,
                      int reserved2,
                      VltSlotHandle filesProcessed,
                      VltSlotHandle filesTested,
                      VltSlotHandle row0Caption,
                      VltSlotHandle row0Cell0,
                      VltSlotHandle row0Cell1,
                      VltSlotHandle row0Cell2,
                      VltSlotHandle row0Cell3,
                      VltSlotHandle row1Caption,
                      VltSlotHandle row1Cell0,
                      VltSlotHandle row1Cell1,
                      VltSlotHandle row1Cell2,
                      VltSlotHandle row1Cell3,
                      VltSlotHandle row2Caption,
                      VltSlotHandle row2Cell0,
                      VltSlotHandle row2Cell1,
                      VltSlotHandle row2Cell2,
                      VltSlotHandle row2Cell3,
                      VltSlotHandle detectedFile,
                      int reserved3) noexcept;
// 1 finished, 2 all stopped, negative: result processing delayed (a file has taken over a
// minute), 3 running, 0 idle or closed.
int VLTKar_GetState() noexcept;
// Asks the running launch to stop.
int VLTKar_HoldFire() noexcept;
// Closes a launch that ended normally.
int VLTKar_LockFire() noexcept;
// 1 when the closed launch detected at least one file.
int VLTKar_GetFind() noexcept;
// Starts counting the files of the targets (joined by "|").
int VLTKar_CountFolder(const char16_t* targets, int reserved) noexcept;
// 0 while counting; otherwise the total number of files (-1 when the count found none).
int VLTKar_GetCountState() noexcept;
// Writes the text of one file to `outputPath`; greater than 0 on success.
int VLTKar_LaunchFile(const char16_t* filePath, const char16_t* outputPath) noexcept;
