#include "TrendHistory.h"

#include "TickClock.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

TrendTime systemTrendTime() {
    return {tickMonotonicMs(), tickUtcMs()};
}

TrendTimeline::TrendTimeline(std::size_t maxShifts)
    : m_shifts(std::max<std::size_t>(maxShifts, 1)) {}

TrendTimeline::Placed TrendTimeline::place(const TrendTime& time) {
    if (!m_origin) {
        m_origin = time.utcMs - time.monotonicMs;
        m_shifts.push_back({INT64_MIN, 0});
    }
    const std::int64_t placeMs = time.monotonicMs + *m_origin;
    const std::int64_t shift = time.utcMs - placeMs;
    if (std::abs(shift - m_shifts.back().shiftMs) <= kStepMs) return {placeMs, false};
    if (m_shifts.full()) m_shifts.pop_front();
    m_shifts.push_back({placeMs, shift});
    return {placeMs, true};
}

std::int64_t TrendTimeline::placeOf(const TrendTime& time) const {
    return m_origin ? time.monotonicMs + *m_origin : time.utcMs;
}

std::vector<ClockShift> TrendTimeline::shifts(std::int64_t fromMs, std::int64_t toMs) const {
    std::vector<ClockShift> result;
    for (const ClockShift& shift : m_shifts) {
        if (shift.fromMs > toMs) break;
        if (shift.fromMs <= fromMs) result.clear();
        result.push_back({std::max(shift.fromMs, fromMs), shift.shiftMs});
    }
    if (result.empty()) result.push_back({fromMs, m_shifts.empty() ? 0 : m_shifts.front().shiftMs});
    result.front().fromMs = fromMs;
    return result;
}

std::vector<ClockTick> timelineTicks(const std::vector<ClockShift>& shifts, std::int64_t toMs,
                                     int maxTicks) {
    std::vector<ClockTick> ticks;
    if (shifts.empty()) return ticks;
    const double span = double(std::max<std::int64_t>(toMs - shifts.front().fromMs, 1));
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        const std::int64_t from = shifts[i].fromMs, shift = shifts[i].shiftMs;
        const std::int64_t to = i + 1 < shifts.size() ? shifts[i + 1].fromMs - 1 : toMs;
        const int share = std::max(1, int(maxTicks * double(to - from) / span));
        for (ClockTick tick : clockTicks(from + shift, to + shift, share)) {
            tick.timeMs -= shift;
            ticks.push_back(std::move(tick));
        }
    }
    return ticks;
}

std::int64_t TrendTimeline::utcAt(std::int64_t placeMs) const {
    return placeMs + shifts(placeMs, placeMs).front().shiftMs;
}

namespace {

std::int64_t slotOf(std::int64_t timeMs, std::int64_t widthMs) {
    const std::int64_t slot = timeMs / widthMs * widthMs;
    return slot > timeMs ? slot - widthMs : slot; // floor for times before 1970 too
}

TrendBucket bucketOf(const TrendPoint& point, bool inRange, std::int64_t widthMs) {
    TrendBucket bucket{slotOf(point.timeMs, widthMs), point, point, std::nullopt};
    if (!inRange) bucket.outOfRange = point;
    return bucket;
}

// Folds a later bucket of the same slot into an earlier one.
void merge(TrendBucket& into, const TrendBucket& later) {
    if (later.min.value < into.min.value) into.min = later.min;
    if (later.max.value > into.max.value) into.max = later.max;
    if (later.outOfRange) into.outOfRange = later.outOfRange;
}

// Appends a bucket to a level of the given width, merging it into the last one when both
// fall in the same slot.
void addBucket(RingBuffer<TrendBucket>& level, TrendBucket bucket, std::int64_t widthMs) {
    bucket.slotMs = slotOf(bucket.slotMs, widthMs);
    if (!level.empty() && level.back().slotMs == bucket.slotMs)
        merge(level.back(), bucket);
    else
        level.push_back(bucket);
}

// A bucket's extremes in the order they came (one point when they are the same sample).
template <class Visit> void visitBucket(const TrendBucket& bucket, Visit&& visit) {
    const bool minFirst = bucket.min.timeMs <= bucket.max.timeMs;
    const TrendPoint& first = minFirst ? bucket.min : bucket.max;
    const TrendPoint& second = minFirst ? bucket.max : bucket.min;
    visit(first);
    if (!(second == first)) visit(second);
}

// Builds a plot from points in time order: before the range, the last one only; inside it,
// every point when there are few enough, else each column's extremes; and the latest mark of
// each mark column.
class PlotBuilder {
public:
    PlotBuilder(std::int64_t fromMs, std::int64_t toMs, int columns, int markColumns, bool reduce,
                const RingBuffer<std::int64_t>& breaks)
        : m_fromMs(fromMs)
        , m_toMs(toMs)
        , m_columns(std::max(columns, 1))
        , m_markColumns(std::max(markColumns, 1))
        , m_reduce(reduce)
        , m_nextBreak(breaks.begin())
        , m_breaksEnd(breaks.end()) {
        m_nextBreakMs = m_nextBreak == m_breaksEnd ? INT64_MAX : *m_nextBreak;
    }

    void addPoint(const TrendPoint& point) {
        if (point.timeMs > m_toMs) return;
        const bool startsStretch = point.timeMs >= m_nextBreakMs;
        if (startsStretch) passBreaks(point.timeMs);
        if (point.timeMs < m_fromMs) {
            m_before = point;
            return;
        }
        if (m_before) {
            const TrendPoint before = *std::exchange(m_before, std::nullopt);
            if (!startsStretch) m_plot.line.push_back(before); // the line enters from the left
        }
        if (startsStretch) startStretch();
        if (!m_reduce) {
            m_plot.line.push_back(point);
            return;
        }
        if (point.timeMs >= m_columnEndMs) { // a new column: one division per column, not point
            flush();
            const std::int64_t column = columnOf(point.timeMs, m_columns);
            m_columnEndMs = m_fromMs + ceilDiv((column + 1) * span(), m_columns);
        }
        if (!m_min || point.value < m_min->value) m_min = point;
        if (!m_max || point.value > m_max->value) m_max = point;
    }

    void addMark(const TrendPoint& mark) {
        if (mark.timeMs < m_fromMs || mark.timeMs > m_toMs) return;
        std::vector<TrendPoint>& marks = m_plot.marks;
        if (!marks.empty() &&
            columnOf(marks.back().timeMs, m_markColumns) == columnOf(mark.timeMs, m_markColumns))
            marks.back() = mark;
        else
            marks.push_back(mark);
    }

    TrendPlot finish() {
        flush();
        if (m_before) m_plot.line.push_back(*m_before); // nothing inside the range
        return std::move(m_plot);
    }

private:
    std::int64_t span() const { return m_toMs - m_fromMs + 1; }
    std::int64_t columnOf(std::int64_t timeMs, std::int64_t columns) const {
        return (timeMs - m_fromMs) * columns / span();
    }
    static std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

    // Moves past the breaks up to timeMs.
    void passBreaks(std::int64_t timeMs) {
        while (m_nextBreak != m_breaksEnd && *m_nextBreak <= timeMs)
            ++m_nextBreak;
        m_nextBreakMs = m_nextBreak == m_breaksEnd ? INT64_MAX : *m_nextBreak;
    }

    // The column being reduced ends its stretch; the rest of the column starts the next.
    void startStretch() {
        flush();
        if (!m_plot.line.empty()) m_plot.stretchStarts.push_back(m_plot.line.size());
    }

    void flush() {
        if (!m_min) return;
        visitBucket({0, *m_min, *m_max, std::nullopt},
                    [this](const TrendPoint& p) { m_plot.line.push_back(p); });
        m_min = m_max = std::nullopt;
    }

    std::int64_t m_fromMs, m_toMs;
    std::int64_t m_columns, m_markColumns;
    bool m_reduce;
    TrendPlot m_plot;
    std::optional<TrendPoint> m_before, m_min, m_max;
    std::int64_t m_columnEndMs = INT64_MIN; // where the column being reduced ends
    RingBuffer<std::int64_t>::const_iterator m_nextBreak, m_breaksEnd;
    std::int64_t m_nextBreakMs; // INT64_MAX past the last break: one comparison per point
};

} // namespace

TrendTrace::TrendTrace(const TrendLimits& limits)
    : m_limits(limits)
    , m_detail(limits.maxDetailPoints + 1) // add() pushes before it folds the oldest out
    // Every slot that starts within the fine span before the latest sample, the one still
    // filling among them.
    , m_fine(std::size_t(limits.fineSpanMs / limits.fineWidthMs) + 1)
    , m_coarse(limits.maxCoarseBuckets + 1) // addCoarse() pushes before it widens
    , m_coarseWidthMs(limits.coarseWidthMs)
    , m_breaks(limits.maxBreaks) {
    // Wide enough, the coarse slots hold every bucket in at most two (either side of 1970).
    assert(limits.maxCoarseBuckets >= 2 && limits.maxBreaks >= 1);
}

void TrendTrace::add(std::int64_t timeMs, float value, bool inRange) {
    if (std::exchange(m_breakPending, false) && !m_detail.empty()) {
        if (m_breaks.full()) m_breaks.pop_front();
        m_breaks.push_back(timeMs);
    }
    m_detail.push_back({timeMs, value, inRange});
    foldOldDetail(timeMs);
}

// Samples past the detail span (or beyond the number kept) go into the fine slots; fine
// slots past their span go into the coarse ones.
void TrendTrace::foldOldDetail(std::int64_t nowMs) {
    while (!m_detail.empty() && (m_detail.size() > m_limits.maxDetailPoints ||
                                 m_detail.front().timeMs < nowMs - m_limits.detailSpanMs)) {
        const Detail& oldest = m_detail.front();
        addFine(bucketOf(oldest.point(), oldest.inRange, m_limits.fineWidthMs));
        m_detail.pop_front();
    }
    // The newest fine slot may still be filling; only whole slots past the span move on.
    while (m_fine.size() > 1 && m_fine.front().slotMs < nowMs - m_limits.fineSpanMs)
        foldOldestFine();
}

// While samples come in time order the fine slots fit; after the clock was set back they
// may not, and the oldest slot moves on early to make room.
void TrendTrace::addFine(const TrendBucket& bucket) {
    if (m_fine.full() && m_fine.back().slotMs != bucket.slotMs) foldOldestFine();
    addBucket(m_fine, bucket, m_limits.fineWidthMs);
}

void TrendTrace::foldOldestFine() {
    addCoarse(m_fine.front());
    m_fine.pop_front();
}

void TrendTrace::addCoarse(const TrendBucket& bucket) {
    addBucket(m_coarse, bucket, m_coarseWidthMs);
    // Slots far apart (a slow line, a gap in the run) may not merge at the first doubling.
    while (m_coarse.size() > m_limits.maxCoarseBuckets)
        widenCoarse();
}

// Doubles the coarse width and merges the buckets that then share a slot, in place: the
// merged buckets never outnumber those read, so they are written over the front.
void TrendTrace::widenCoarse() {
    m_coarseWidthMs *= 2;
    std::size_t merged = 0;
    for (std::size_t i = 0; i < m_coarse.size(); ++i) {
        TrendBucket bucket = m_coarse[i];
        bucket.slotMs = slotOf(bucket.slotMs, m_coarseWidthMs);
        if (merged > 0 && m_coarse[merged - 1].slotMs == bucket.slotMs)
            merge(m_coarse[merged - 1], bucket);
        else
            m_coarse[merged++] = bucket;
    }
    while (m_coarse.size() > merged)
        m_coarse.pop_back();
}

TrendPlot TrendTrace::plot(std::int64_t fromMs, std::int64_t toMs, int columns,
                           int markColumns) const {
    const auto firstIn =
        std::lower_bound(m_detail.begin(), m_detail.end(), fromMs,
                         [](const Detail& d, std::int64_t t) { return d.timeMs < t; });
    const auto end = std::upper_bound(firstIn, m_detail.end(), toMs,
                                      [](std::int64_t t, const Detail& d) { return t < d.timeMs; });
    std::size_t points = std::size_t(end - firstIn);
    for (const auto* level : {&m_coarse, &m_fine})
        for (const TrendBucket& bucket : *level)
            if (bucket.slotMs <= toMs && std::max(bucket.min.timeMs, bucket.max.timeMs) >= fromMs)
                points += 2;

    PlotBuilder builder(fromMs, toMs, columns, markColumns,
                        points > 2 * std::size_t(std::max(columns, 1)), m_breaks);
    for (const auto* level : {&m_coarse, &m_fine})
        for (const TrendBucket& bucket : *level) {
            visitBucket(bucket, [&](const TrendPoint& p) { builder.addPoint(p); });
            if (bucket.outOfRange) builder.addMark(*bucket.outOfRange);
        }
    if (firstIn != m_detail.begin()) builder.addPoint(std::prev(firstIn)->point());
    for (auto it = firstIn; it != end; ++it) {
        builder.addPoint(it->point());
        if (!it->inRange) builder.addMark(it->point());
    }
    return builder.finish();
}

std::int64_t TrendHistory::place(const TrendTime& time) {
    const TrendTimeline::Placed placed = m_timeline.place(time);
    if (placed.stepped) breakLines();
    return placed.placeMs;
}

void TrendHistory::breakLines() {
    for (TrendTrace& trace : m_traces)
        trace.breakLine();
}

TrendHistory::TrendHistory(const TrendLimits& limits)
    : m_traces{TrendTrace(limits), TrendTrace(limits)} {}

// A clock set back does not take the line back with it: until the clock catches up, samples
// are placed at the latest time, so that the traces stay in time order.
void TrendHistory::add(int probe, std::int64_t timeMs, float value, bool inRange) {
    if (!std::isfinite(value)) return; // an infinite or NaN temperature has no place on a plot
    if (m_latestMs) timeMs = std::max(timeMs, *m_latestMs);
    m_traces[std::size_t(probe)].add(timeMs, value, inRange);
    if (!m_firstMs) m_firstMs = timeMs;
    m_latestMs = timeMs;
}
