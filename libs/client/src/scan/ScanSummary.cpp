/*
 * Tallies what became of the files of a scan. The counters are changed without a lock, while the
 * two maps of reasons share m_reasonMutex; their getters return copies made under it, so a caller
 * can walk one while workers go on adding.
 */
#include "vlt/client/scan/ScanSummary.h"

namespace vlt::client {

void ScanSummary::add(const engine::FileResult& result)
{
    ++m_seen;
    // A negative count adds nothing: results of 3 and -1 leave the total at 3.
    m_hits += std::max(result.hits, 0);
    switch (result.outcome) {
    case engine::FileOutcome::Clean:
        ++m_clean;
        break;
    case engine::FileOutcome::Detected:
        ++m_detected;
        break;
    case engine::FileOutcome::SkippedByIndex:
        ++m_skippedByIndex;
        break;
    case engine::FileOutcome::NotFullyScanned: {
        ++m_notFullyScanned;
        const std::lock_guard lock(m_reasonMutex);
        ++m_reasons[result.reason];
        break;
    }
    case engine::FileOutcome::Vanished:
        ++m_vanished;
        break;
    case engine::FileOutcome::Failed:
        ++m_failed;
        break;
    // A cancelled file raises m_seen alone, so the outcome counters can add up to less than the
    // files seen.
    case engine::FileOutcome::Cancelled:
        break;
    }
}

void ScanSummary::reset()
{
    for (auto* counter : {&m_seen,
                          &m_tested,
                          &m_skippedByIndex,
                          &m_detected,
                          &m_clean,
                          &m_notFullyScanned,
                          &m_vanished,
                          &m_failed,
                          &m_hits}) {
        counter->store(0);
    }
    const std::lock_guard lock(m_reasonMutex);
    m_reasons.clear();
    m_memberReasons.clear();
}

// Touches no file counter, so these shortfalls stay apart from the outcomes that add() counts.
void ScanSummary::addMemberShortfall(const QString& reason)
{
    const std::lock_guard lock(m_reasonMutex);
    ++m_memberReasons[reason];
}

std::map<QString, int> ScanSummary::memberShortfalls() const
{
    const std::lock_guard lock(m_reasonMutex);
    return m_memberReasons;
}

std::map<QString, int> ScanSummary::notFullyScannedReasons() const
{
    const std::lock_guard lock(m_reasonMutex);
    return m_reasons;
}

}  // namespace vlt::client
