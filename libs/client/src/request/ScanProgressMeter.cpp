/*
 * Turns raw engine counters into a progress position and a total. After start() the maximum is a
 * placeholder of 100 until the engine has finished counting the target folders; from then on
 * poll() measures against the real total. The position only moves forward between two starts, and
 * stopping lasts until the next start().
 */
#include "vlt/client/request/ScanProgressMeter.h"

#include <algorithm>

#include "vlt/client/foundation/TextFields.h"
#include "vlt/client/request/EngineApi.h"

namespace vlt::client {

using namespace Qt::StringLiterals;

const QString ScanProgressMeter::kCounting = u"확인 중..."_s;

void ScanProgressMeter::start(const QStringList& targets)
{
    m_counted = false;
    m_stopped = false;
    m_total = 0;
    m_maximum = 100;
    m_position = 0;
    m_totalText = kCounting;
    m_engine.countFolder(targets);
}

void ScanProgressMeter::poll(const std::array<int, 5>& numbers, bool countingStop)
{
    if (m_stopped || countingStop) {
        m_stopped = true;
        return;
    }
    if (!m_counted) {
        // An answer of 0 means that the count is still running; the position is left alone until
        // it ends.
        if (m_engine.getCountState() == 0) {
            return;
        }
        // The count is done: the next answer is the total.
        const int answer = m_engine.getCountState();
        // Why: the engine answers -1 when the targets hold no file at all.
        m_total = std::max(answer, 0);
        m_totalText = FormatCount(m_total);
        m_maximum = m_total;
        m_counted = true;
    }
    // For example 10, 2, 1, 0, 3 gives 10 - 2 + 1 + 0 + 3 = 12. The sum is made in 64 bits so that
    // adding large counters cannot overflow.
    const qint64 value =
        qint64{numbers[0]} - qint64{numbers[1]} + qint64{numbers[2]} + qint64{numbers[3]} + qint64{numbers[4]};
    if (value >= m_position) {
        // Limited to the maximum, so files beyond the counted total cannot push the bar past its
        // end.
        m_position = static_cast<int>(std::min<qint64>(value, m_maximum));
    }
}

void ScanProgressMeter::finish()
{
    m_stopped = true;
    m_position = m_maximum;
}

}  // namespace vlt::client
