#pragma once

// The history behind the trend: every decoded measurement with its time, in a ring of
// compact samples that holds more than a day of polling at 50 ms and drops the oldest
// beyond that. Views ask it for what they draw and show:
//
//   append(time, measurement) --> ring of samples --> decimated(quantity, range, columns)
//                                  + block summaries --> statistics(quantity, range)
//
// A view draws the minimum and maximum of each pixel column, so a drawing costs the same
// for a hundred samples as for a day of them; the statistics of any span come from the same
// summaries. Samples keep the registers' raw values (exact, two bytes each); values come out
// in the quantity's unit. No widgets: the trend window and the tests read it alike.

#include "module/measurement.h"

#include <QList>
#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace record {

// Milliseconds since the epoch, both ends included.
struct TimeRange
{
    qint64 fromMs = 0;
    qint64 toMs = 0;

    friend bool operator==(const TimeRange &, const TimeRange &) = default;
};

// Over the samples of a range that carry the quantity, in its unit. The standard deviation
// is the sample one (n - 1 in the denominator), none for a single sample.
struct SeriesStatistics
{
    qsizetype count = 0;
    double last = 0;
    double minimum = 0;
    double maximum = 0;
    double mean = 0;
    std::optional<double> standardDeviation;
};

class History
{
public:
    // 25 hours of polling at 50 ms: more than a day's run at the fastest period.
    static constexpr qsizetype kDefaultCapacity = 25 * 3600 * 20;

    // capacity is rounded up to a whole number of summary blocks.
    explicit History(qsizetype capacity = kDefaultCapacity);

    // Adds a sample; a measurement with no quantity adds nothing. Times never go back in the
    // history: a sample stamped before the last one (the clock was set back) takes the last
    // one's time, so that every span is one run of samples.
    void append(qint64 timeMs, const module::Measurement &measurement);
    void clear();

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    // Samples ever appended since the last clear, dropped ones included.
    qint64 appendedCount() const { return m_appended; }
    // The samples held, oldest first: index 0 to size() - 1.
    qint64 timeAt(qsizetype index) const;
    module::Measurement measurementAt(qsizetype index) const;
    std::optional<qint64> firstTimeMs() const;
    std::optional<qint64> lastTimeMs() const;

    // The bytes the ring and its summaries take once full (they are reserved up front and
    // become resident as samples arrive).
    qsizetype memoryBytes() const;

    // The quantity's samples in range, reduced to at most two points per column: columns
    // split the range into equal slices of time, and each slice gives its minimum and
    // maximum sample at their own times, in time order (one point where they are the same
    // sample). x is milliseconds since the epoch, y the value in the quantity's unit.
    QList<QPointF> decimated(module::Quantity quantity, const TimeRange &range, int columns) const;
    // The same for the four quantities at once: the columns' bounds in the ring are found
    // once for all of them.
    std::array<QList<QPointF>, module::kQuantityCount> decimatedAll(const TimeRange &range,
                                                                    int columns) const;

    SeriesStatistics statistics(module::Quantity quantity, const TimeRange &range) const;

private:
    static constexpr int kBlockSamples = 64; // samples under one summary

    // Min, max, sum and sum of squares of one quantity over a run of samples, exact in
    // integers; where the extremes (the first of equal ones) and the last sample lie, as
    // sequence numbers.
    struct Summary
    {
        qint64 count = 0;
        quint16 minimum = 0;
        quint16 maximum = 0;
        qint64 minimumAt = 0;
        qint64 maximumAt = 0;
        qint64 lastAt = 0;
        quint64 sum = 0;
        quint64 sumOfSquares = 0;

        void add(quint16 value, qint64 at);
        void add(const Summary &other);
    };
    // One quantity over one block, kept small: positions within the block.
    struct BlockSummary
    {
        quint64 sumOfSquares = 0;
        quint32 sum = 0;
        quint16 minimum = 0;
        quint16 maximum = 0;
        quint8 count = 0;
        quint8 minimumAt = 0;
        quint8 maximumAt = 0;
        quint8 lastAt = 0;
    };

    qsizetype slotOf(qint64 sequence) const { return qsizetype(sequence % m_capacity); }
    // The slot of the sample at index: the ring's oldest slot and on, without a division.
    qsizetype slotAt(qsizetype index) const
    {
        const qsizetype slot = m_firstSlot + index;
        return slot >= m_capacity ? slot - m_capacity : slot;
    }
    qint64 firstSequence() const { return m_appended - m_size; }
    // Index of the first sample at or after timeMs (size() when none), from index low on.
    qsizetype lowerBound(qint64 timeMs, qsizetype low = 0) const;
    // Index of the first sample after timeMs.
    qsizetype upperBound(qint64 timeMs) const;
    // lowerBound(timeMs) for a time at or after the sample at index low, searched outward from
    // there: a column's end lies near its start, in memory the cache already holds.
    qsizetype lowerBoundNear(qint64 timeMs, qsizetype low) const;
    // Where each column of range starts among the samples, and where the last one ends:
    // columns + 1 indices, or none without samples.
    std::vector<qsizetype> columnBounds(const TimeRange &range, int columns) const;
    QList<QPointF> decimatedIn(int quantity, const std::vector<qsizetype> &bounds) const;
    // Where a quantity's first minimum and first maximum lie among samples, as sequence
    // numbers (negative: no sample carries it): what a column of a drawing needs, and no sums.
    struct Extremes
    {
        quint16 minimum = 0;
        quint16 maximum = 0;
        qint64 minimumAt = -1;
        qint64 maximumAt = -1;

        void add(quint16 value, qint64 at)
        {
            if (value < minimum || minimumAt < 0) {
                minimum = value;
                minimumAt = at;
            }
            if (value > maximum || maximumAt < 0) {
                maximum = value;
                maximumAt = at;
            }
        }
    };
    Extremes extremes(int quantity, qsizetype from, qsizetype to) const;
    void addRawExtremes(Extremes &e, int quantity, qint64 fromSequence, qint64 toSequence) const;
    // The quantity over the samples of indices [from, to).
    Summary summarize(int quantity, qsizetype from, qsizetype to) const;
    void addRaw(Summary &s, int quantity, qint64 fromSequence, qint64 toSequence) const;
    // The way through the samples of indices [from, to) that summarize() and extremes()
    // share: the runs of single samples at either end go to addRaw(fromSequence,
    // toSequence), the whole blocks between to addBlock(summary, startSequence).
    template<typename AddRaw, typename AddBlock>
    void walkSamples(int quantity, qsizetype from, qsizetype to, AddRaw addRaw,
                     AddBlock addBlock) const;
    double valueOf(int quantity, quint16 raw) const;

    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    qint64 m_appended = 0;
    qsizetype m_firstSlot = 0; // where the oldest sample is

    // The ring, one array per field: a view of one quantity reads only the times and that
    // quantity. presence holds a bit per quantity the sample carries.
    std::vector<qint64> m_times;
    std::array<std::vector<quint16>, module::kQuantityCount> m_raw;
    std::vector<quint8> m_presence;
    // Summaries of each kBlockSamples samples, by quantity, aligned with the ring's slots.
    std::array<std::vector<BlockSummary>, module::kQuantityCount> m_blocks;
};

enum class Span { OneMinute, TenMinutes, OneHour, All };

// The time a span shows when it ends at nowMs: the last minute, ten minutes or hour; or all
// of the history, from its first sample to nowMs or its last sample, whichever is later (at
// least a minute, so that a young history is not stretched across the plot).
TimeRange spanRange(Span span, qint64 nowMs, const History &history);

} // namespace record
