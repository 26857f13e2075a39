#include "crawl/inflightlimit.h"

#include <algorithm>

namespace {

// Times this close to the fastest batch's count as flat: the clock and the
// scheduling of a busy machine blur a loopback answer of 0.2 ms into 1 ms.
constexpr qint64 flatSlackMicroseconds = 2000;
// And this much slower than twice the fastest as a busy server.
constexpr qint64 busySlackMicroseconds = 5000;

} // namespace

InFlightLimit::InFlightLimit(int start, int least, int most)
    : m_limit(qBound(least, start, most))
    , m_least(least)
    , m_most(most)
{
    m_batch.reserve(batchSize);
}

bool InFlightLimit::answered(qint64 microseconds)
{
    if (microseconds < 0)
        return false;
    m_batch.push_back(microseconds);
    if (int(m_batch.size()) < batchSize)
        return false;
    const auto middle = m_batch.begin() + batchSize / 2;
    std::nth_element(m_batch.begin(), middle, m_batch.end());
    const qint64 median = *middle;
    m_batch.clear();
    if (m_fastest < 0 || median < m_fastest)
        m_fastest = median;

    const int before = m_limit;
    const int quarter = qMax(1, m_limit / 4);
    if (median <= m_fastest + m_fastest / 2 + flatSlackMicroseconds)
        m_limit = qMin(m_most, m_limit + quarter);
    else if (median > 2 * m_fastest + busySlackMicroseconds)
        m_limit = qMax(m_least, m_limit - quarter);
    return m_limit != before;
}
