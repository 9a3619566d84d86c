#include "history.h"

#include <algorithm>
#include <cmath>

namespace record {

using module::Quantity;

namespace {

constexpr qint64 kMinuteMs = 60'000;

// n * sumOfSquares - sum * sum, the deviations' sum of squares times n, exactly: both
// products pass 64 bits in a long history (n 1.8 million, squares of register values up
// to 65535), and in doubles they would cancel to noise where the values hardly vary.
double scaledSquaredDeviations(quint64 n, quint64 sumOfSquares, quint64 sum)
{
    struct Wide
    {
        quint64 high, low;
    };
    const auto multiply = [](quint64 a, quint64 b) {
        const quint64 aLow = a & 0xFFFFFFFF, aHigh = a >> 32;
        const quint64 bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
        const quint64 lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
        const quint64 middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
        return Wide{aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                    (middle << 32) | (lowLow & 0xFFFFFFFF)};
    };
    const Wide a = multiply(n, sumOfSquares);
    const Wide b = multiply(sum, sum); // never above a
    const Wide d{a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
    return double(d.high) * 18446744073709551616.0 + double(d.low);
}

} // namespace

History::History(qsizetype capacity)
{
    const qsizetype blocks = std::max<qsizetype>(1, (capacity + kBlockSamples - 1) / kBlockSamples);
    m_capacity = blocks * kBlockSamples;
    // Reserved, not filled: the pages become resident as samples arrive.
    m_times.reserve(std::size_t(m_capacity));
    for (auto &raw : m_raw)
        raw.reserve(std::size_t(m_capacity));
    m_presence.reserve(std::size_t(m_capacity));
    for (auto &b : m_blocks)
        b.reserve(std::size_t(blocks));
}

void History::append(qint64 timeMs, const module::Measurement &measurement)
{
    if (measurement.isEmpty())
        return;
    if (m_size > 0)
        timeMs = std::max(timeMs, timeAt(m_size - 1));

    // The next free slot, or the oldest sample's once full: the slot of sequence number
    // m_appended either way.
    const auto slot = std::size_t(m_size < m_capacity ? slotAt(m_size) : m_firstSlot);
    const auto block = slot / kBlockSamples;
    const auto inBlock = quint8(slot % kBlockSamples);
    const bool growing = m_times.size() < std::size_t(m_capacity);

    quint8 presence = 0;
    for (int q = 0; q < module::kQuantityCount; ++q) {
        const auto raw = measurement.raw[std::size_t(q)];
        if (raw)
            presence |= quint8(1u << q);
        if (growing)
            m_raw[q].push_back(raw.value_or(0));
        else
            m_raw[q][slot] = raw.value_or(0);

        // A block's summary starts afresh with its first sample; the samples of the lap
        // before in the same block are still held but no longer summarised, and reads
        // that reach them take them one by one.
        if (inBlock == 0) {
            if (m_blocks[q].size() <= block)
                m_blocks[q].emplace_back();
            else
                m_blocks[q][block] = {};
        }
        if (raw) {
            BlockSummary &b = m_blocks[q][block];
            if (b.count == 0 || *raw < b.minimum) {
                b.minimum = *raw;
                b.minimumAt = inBlock;
            }
            if (b.count == 0 || *raw > b.maximum) {
                b.maximum = *raw;
                b.maximumAt = inBlock;
            }
            b.lastAt = inBlock;
            ++b.count;
            b.sum += *raw;
            b.sumOfSquares += quint64(*raw) * *raw;
        }
    }
    if (growing) {
        m_times.push_back(timeMs);
        m_presence.push_back(presence);
    } else {
        m_times[slot] = timeMs;
        m_presence[slot] = presence;
    }
    ++m_appended;
    if (m_size < m_capacity)
        ++m_size;
    else
        m_firstSlot = slotAt(1); // the oldest was overwritten
}

void History::clear()
{
    // The memory stays reserved for the samples to come.
    m_times.clear();
    for (auto &raw : m_raw)
        raw.clear();
    m_presence.clear();
    for (auto &b : m_blocks)
        b.clear();
    m_size = 0;
    m_appended = 0;
    m_firstSlot = 0;
}

qint64 History::timeAt(qsizetype index) const
{
    return m_times[std::size_t(slotAt(index))];
}

module::Measurement History::measurementAt(qsizetype index) const
{
    const auto slot = std::size_t(slotAt(index));
    module::Measurement m;
    for (int q = 0; q < module::kQuantityCount; ++q) {
        if (m_presence[slot] & (1u << q))
            m.raw[std::size_t(q)] = m_raw[q][slot];
    }
    return m;
}

std::optional<qint64> History::firstTimeMs() const
{
    return m_size ? std::optional<qint64>(timeAt(0)) : std::nullopt;
}

std::optional<qint64> History::lastTimeMs() const
{
    return m_size ? std::optional<qint64>(timeAt(m_size - 1)) : std::nullopt;
}

qsizetype History::memoryBytes() const
{
    qsizetype bytes
        = qsizetype(m_times.capacity() * sizeof(qint64) + m_presence.capacity() * sizeof(quint8));
    for (const auto &raw : m_raw)
        bytes += qsizetype(raw.capacity() * sizeof(quint16));
    for (const auto &b : m_blocks)
        bytes += qsizetype(b.capacity() * sizeof(BlockSummary));
    return bytes;
}

qsizetype History::lowerBound(qint64 timeMs, qsizetype low) const
{
    qsizetype high = m_size;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (timeAt(mid) < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

qsizetype History::upperBound(qint64 timeMs) const
{
    qsizetype low = 0, high = m_size;
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (timeAt(mid) <= timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void History::Summary::add(quint16 value, qint64 at)
{
    if (count == 0 || value < minimum) {
        minimum = value;
        minimumAt = at;
    }
    if (count == 0 || value > maximum) {
        maximum = value;
        maximumAt = at;
    }
    lastAt = at;
    ++count;
    sum += value;
    sumOfSquares += quint64(value) * value;
}

// other follows this one in time: on equal extremes the earlier one stays.
void History::Summary::add(const Summary &other)
{
    if (other.count == 0)
        return;
    if (count == 0 || other.minimum < minimum) {
        minimum = other.minimum;
        minimumAt = other.minimumAt;
    }
    if (count == 0 || other.maximum > maximum) {
        maximum = other.maximum;
        maximumAt = other.maximumAt;
    }
    lastAt = other.lastAt;
    count += other.count;
    sum += other.sum;
    sumOfSquares += other.sumOfSquares;
}

void History::addRaw(Summary &s, int quantity, qint64 fromSequence, qint64 toSequence) const
{
    const auto bit = quint8(1u << quantity);
    const quint16 *raw = m_raw[quantity].data();
    qsizetype slot = slotOf(fromSequence);
    for (qint64 sequence = fromSequence; sequence < toSequence; ++sequence) {
        if (m_presence[std::size_t(slot)] & bit)
            s.add(raw[slot], sequence);
        if (++slot == m_capacity)
            slot = 0;
    }
}

// The samples one by one up to the first block boundary, then whole blocks from their
// summaries (blocks without the quantity skipped), then the rest one by one. A whole block
// inside the held samples was written in one lap, so its summary covers exactly its samples.
template<typename AddRaw, typename AddBlock>
void History::walkSamples(int quantity, qsizetype from, qsizetype to, AddRaw addRaw,
                          AddBlock addBlock) const
{
    if (from >= to)
        return;
    const qint64 first = firstSequence() + from;
    const qint64 end = firstSequence() + to;
    const qint64 firstWhole = (first + kBlockSamples - 1) / kBlockSamples * kBlockSamples;
    const qint64 endWhole = end / kBlockSamples * kBlockSamples;
    if (firstWhole >= endWhole) {
        addRaw(first, end);
        return;
    }
    addRaw(first, firstWhole);
    const BlockSummary *blocks = m_blocks[quantity].data();
    const auto blockCount = qsizetype(m_capacity / kBlockSamples);
    qsizetype at = slotOf(firstWhole) / kBlockSamples;
    for (qint64 start = firstWhole; start < endWhole; start += kBlockSamples) {
        const BlockSummary &b = blocks[at];
        if (++at == blockCount)
            at = 0;
        if (b.count != 0)
            addBlock(b, start);
    }
    addRaw(endWhole, end);
}

History::Summary History::summarize(int quantity, qsizetype from, qsizetype to) const
{
    Summary s;
    walkSamples(
        quantity, from, to,
        [&](qint64 fromSequence, qint64 toSequence) {
            addRaw(s, quantity, fromSequence, toSequence);
        },
        [&s](const BlockSummary &b, qint64 start) {
            Summary block;
            block.count = b.count;
            block.minimum = b.minimum;
            block.maximum = b.maximum;
            block.minimumAt = start + b.minimumAt;
            block.maximumAt = start + b.maximumAt;
            block.lastAt = start + b.lastAt;
            block.sum = b.sum;
            block.sumOfSquares = b.sumOfSquares;
            s.add(block);
        });
    return s;
}

double History::valueOf(int quantity, quint16 raw) const
{
    return module::scaledValue(module::registerOf(Quantity(quantity)), raw);
}

// The samples one run of slots at a time (the ring wraps at most once), with no check of the
// wrap for every sample: a drawing reads about a hundred of them per column and quantity.
void History::addRawExtremes(Extremes &e, int quantity, qint64 fromSequence,
                             qint64 toSequence) const
{
    const auto bit = quint8(1u << quantity);
    const quint16 *raw = m_raw[quantity].data();
    const quint8 *presence = m_presence.data();
    for (qint64 sequence = fromSequence; sequence < toSequence;) {
        const qsizetype first = slotOf(sequence);
        const qsizetype run
            = qsizetype(std::min<qint64>(toSequence - sequence, m_capacity - first));
        for (qsizetype i = 0; i < run; ++i) {
            if (presence[first + i] & bit)
                e.add(raw[first + i], sequence + i);
        }
        sequence += run;
    }
}

// As summarize(), for the extremes alone: no sums, and the single samples taken a run of
// slots at a time.
History::Extremes History::extremes(int quantity, qsizetype from, qsizetype to) const
{
    Extremes e;
    walkSamples(
        quantity, from, to,
        [&](qint64 fromSequence, qint64 toSequence) {
            addRawExtremes(e, quantity, fromSequence, toSequence);
        },
        [&e](const BlockSummary &b, qint64 start) {
            if (b.minimum < e.minimum || e.minimumAt < 0) {
                e.minimum = b.minimum;
                e.minimumAt = start + b.minimumAt;
            }
            if (b.maximum > e.maximum || e.maximumAt < 0) {
                e.maximum = b.maximum;
                e.maximumAt = start + b.maximumAt;
            }
        });
    return e;
}

qsizetype History::lowerBoundNear(qint64 timeMs, qsizetype low) const
{
    // Galloping: the bound lies within the first step that reaches timeMs.
    qsizetype step = 1;
    qsizetype high = low;
    while (high < m_size && timeAt(high) < timeMs) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    high = std::min(high, m_size);
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (timeAt(mid) < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::vector<qsizetype> History::columnBounds(const TimeRange &range, int columns) const
{
    std::vector<qsizetype> bounds;
    if (columns <= 0 || range.toMs < range.fromMs || m_size == 0)
        return bounds;
    const double width = double(range.toMs - range.fromMs) / columns;
    bounds.reserve(std::size_t(columns) + 1);
    const qsizetype end = upperBound(range.toMs);
    qsizetype from = std::min(end, lowerBound(range.fromMs));
    bounds.push_back(from);
    // The last column takes the range's end; the others end before the next one's start.
    for (int c = 1; c < columns; ++c) {
        if (from < end)
            from = std::min(end, lowerBoundNear(range.fromMs + qint64(std::ceil(width * c)), from));
        bounds.push_back(from);
    }
    bounds.push_back(end);
    return bounds;
}

QList<QPointF> History::decimatedIn(int q, const std::vector<qsizetype> &bounds) const
{
    QList<QPointF> points;
    if (bounds.size() < 2)
        return points;
    const auto point = [&](qint64 sequence) {
        const auto slot = std::size_t(slotOf(sequence));
        return QPointF(double(m_times[slot]), valueOf(q, m_raw[q][slot]));
    };
    points.reserve(2 * qsizetype(bounds.size() - 1));
    for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
        if (bounds[c] >= bounds[c + 1])
            continue;
        const Extremes s = extremes(q, bounds[c], bounds[c + 1]);
        if (s.minimumAt < 0)
            continue;
        const qint64 early = std::min(s.minimumAt, s.maximumAt);
        const qint64 late = std::max(s.minimumAt, s.maximumAt);
        points << point(early);
        if (late != early)
            points << point(late);
    }
    return points;
}

QList<QPointF> History::decimated(Quantity quantity, const TimeRange &range, int columns) const
{
    return decimatedIn(int(quantity), columnBounds(range, columns));
}

std::array<QList<QPointF>, module::kQuantityCount> History::decimatedAll(const TimeRange &range,
                                                                         int columns) const
{
    const std::vector<qsizetype> bounds = columnBounds(range, columns);
    std::array<QList<QPointF>, module::kQuantityCount> all;
    for (int q = 0; q < module::kQuantityCount; ++q)
        all[std::size_t(q)] = decimatedIn(q, bounds);
    return all;
}

SeriesStatistics History::statistics(Quantity quantity, const TimeRange &range) const
{
    SeriesStatistics st;
    const int q = int(quantity);
    const qsizetype from = lowerBound(range.fromMs);
    const qsizetype to = upperBound(range.toMs);
    const Summary s = summarize(q, from, to);
    if (s.count == 0)
        return st;

    const double scale = module::scaleOf(module::registerOf(quantity));
    const double n = double(s.count);
    st.count = qsizetype(s.count);
    st.last = valueOf(q, m_raw[q][std::size_t(slotOf(s.lastAt))]);
    st.minimum = valueOf(q, s.minimum);
    st.maximum = valueOf(q, s.maximum);
    st.mean = double(s.sum) / n / scale;
    if (s.count > 1) {
        const double squares = scaledSquaredDeviations(quint64(s.count), s.sumOfSquares, s.sum);
        st.standardDeviation = std::sqrt(squares / (n * (n - 1))) / scale;
    }
    return st;
}

TimeRange spanRange(Span span, qint64 nowMs, const History &history)
{
    switch (span) {
    case Span::OneMinute:
        return {nowMs - kMinuteMs, nowMs};
    case Span::TenMinutes:
        return {nowMs - 10 * kMinuteMs, nowMs};
    case Span::OneHour:
        return {nowMs - 60 * kMinuteMs, nowMs};
    case Span::All:
        break;
    }
    const qint64 from = history.firstTimeMs().value_or(nowMs);
    const qint64 to = std::max(nowMs, history.lastTimeMs().value_or(nowMs));
    return {std::min(from, to - kMinuteMs), to};
}

} // namespace record
