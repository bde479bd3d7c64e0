#pragma once

#include <mutex>
#include <optional>

#include <QString>

#include "vlt/link/DataCipher.h"

namespace vlt {
class TraceLog;
}

namespace vlt::link {
class LinkState;
}

namespace vlt::platform {
class RegistryStore;
}

namespace vlt::client {

class FileProtection;
class FilterLink;
class InterfaceTemplates;
class OnlineGate;
class PendingLog;
class ScanSummary;

// The logged-in user's values that the search log carries.
struct ScanUserValues
{
    QString companyId;
    QString userId;
    QString userName;
    QString deptCode;
    QString deptName;
    QString userType;
};

// What every worker of a launch shares. All references outlive the workers.
struct PipelineShared
{
    FilterLink& filter;
    // The index and result store, and the data key of the file encryption.
    link::LinkState& link;
    // Seals the working texts and pattern index files; none when there is no data key.
    std::optional<link::DataCipher> dataCipher;
    const InterfaceTemplates& templates;
    const OnlineGate& gate;
    const PendingLog& pendingLog;
    TraceLog& trace;
    // The one lock around every index search, index insert and result-list insert.
    std::mutex& indexLock;
    ScanUserValues user;
    // Holds the index and output folders when the scan environment names none.
    QString workRoot;
    ScanSummary& summary;
    // Holds the TIFF page counter that the image filter sets back after each first pass; none
    // in tests that do not need it.
    platform::RegistryStore* registry = nullptr;
    // Keeps detected files with the encryption modules and holds the private work folder; none in
    // tests that keep with the built-in back-end only.
    FileProtection* protection = nullptr;
};

}  // namespace vlt::client
