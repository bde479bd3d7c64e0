#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include <QString>

#include <vlt/engine/ScanTypes.h>

namespace vlt::client {

// The counts of one scan, written by every worker at once and read by whoever reports them.
class ScanSummary
{
public:
    // Counts one finished file by its outcome; a NotFullyScanned outcome also counts its reason.
    void add(const engine::FileResult& result);

    // Sets every count back to zero, for the next scan.
    void reset();

    [[nodiscard]] int seen() const { return m_seen.load(); }

    [[nodiscard]] int tested() const { return m_tested.load(); }

    [[nodiscard]] int skippedByIndex() const { return m_skippedByIndex.load(); }

    [[nodiscard]] int detected() const { return m_detected.load(); }

    [[nodiscard]] int clean() const { return m_clean.load(); }

    [[nodiscard]] int notFullyScanned() const { return m_notFullyScanned.load(); }

    [[nodiscard]] int vanished() const { return m_vanished.load(); }

    [[nodiscard]] int failed() const { return m_failed.load(); }

    // Verified detections of the scan, remembered ones of unchanged files included.
    [[nodiscard]] int hits() const { return m_hits.load(); }

    // How many files were not fully scanned, by reason.
    [[nodiscard]] std::map<QString, int> notFullyScannedReasons() const;

    // Counts one archive member (or nested archive) that was not fully scanned, by reason.
    void addMemberShortfall(const QString& reason);

    // Archive members not fully scanned, by reason.
    [[nodiscard]] std::map<QString, int> memberShortfalls() const;

    // Counts a file that went through the pattern test (called by the worker).
    void countTested() { ++m_tested; }

private:
    std::atomic<int> m_seen{0};
    std::atomic<int> m_tested{0};
    std::atomic<int> m_skippedByIndex{0};
    std::atomic<int> m_detected{0};
    std::atomic<int> m_clean{0};
    std::atomic<int> m_notFullyScanned{0};
    std::atomic<int> m_vanished{0};
    std::atomic<int> m_failed{0};
    std::atomic<int> m_hits{0};
    mutable std::mutex m_reasonMutex;
    std::map<QString, int> m_reasons;
    std::map<QString, int> m_memberReasons;
};

}  // namespace vlt::client
