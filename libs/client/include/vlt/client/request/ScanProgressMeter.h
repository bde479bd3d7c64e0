#pragma once

#include <array>

#include <QString>
#include <QStringList>

namespace vlt::client {

class EngineApi;

// The progress bar of a running scan. The engine first counts the targets' files; until it is
// done the total reads "확인 중..." and the bar stays at 0 of 100. Then the bar runs to the total,
// driven by files processed − files tested + the three worker rows' numbers, and never moves
// back. The window polls it from a timer, so nothing waits on the window thread.
class ScanProgressMeter
{
public:
    explicit ScanProgressMeter(EngineApi& engine)
        : m_engine(engine)
    {}

    // The total's text while the count runs.
    static const QString kCounting;

    // The first tick of a scan: the bar at 0 of 100, the total "확인 중...", the count started.
    void start(const QStringList& targets);
    // One tick while the scan runs. `numbers`: files processed, files tested and the three row
    // numbers. Once `countingStop` is set nothing moves any more.
    void poll(const std::array<int, 5>& numbers, bool countingStop);
    // The scan ended: the bar at its end.
    void finish();

    [[nodiscard]] bool counted() const { return m_counted; }

    [[nodiscard]] const QString& totalText() const { return m_totalText; }

    [[nodiscard]] int total() const { return m_total; }

    [[nodiscard]] int maximum() const { return m_maximum; }

    [[nodiscard]] int position() const { return m_position; }

private:
    EngineApi& m_engine;
    bool m_counted = false;
    bool m_stopped = false;
    QString m_totalText;
    int m_total = 0;
    int m_maximum = 100;
    int m_position = 0;
};

}  // namespace vlt::client
