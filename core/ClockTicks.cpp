/*
 * Places labelled marks on a time axis: the span picks the step, and the step picks the marks'
 * times and their label format.
 */
#include "ClockTicks.h"

#include <QDateTime>

namespace {

constexpr std::int64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute,
                       kDay = 24 * kHour;
constexpr std::int64_t kSteps[] = {
    kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay};

// A closed span holds at most spanMs / step + 1 marks, hence the strict test: 60 s with 6 marks
// passes over 10 s (6 < 6 fails) and takes 15 s.
std::int64_t stepFor(std::int64_t spanMs, int maxTicks) {
    for (std::int64_t step : kSteps)
        if (spanMs / step < maxTicks) return step;
    // 10 days with 4 marks give 10 / 4 + 1 = 3, a step of 3 days.
    std::int64_t days = spanMs / kDay / maxTicks + 1; // whole days beyond the table
    return days * kDay;
}

const char* formatFor(std::int64_t step) {
    if (step < kMinute) return "HH:mm:ss";
    if (step < kHour) return "HH:mm";
    return step < kDay ? "MM-dd HH:mm" : "yyyy-MM-dd"; // hours may span days: keep them apart
}

} // namespace

std::vector<ClockTick> clockTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks) {
    std::vector<ClockTick> ticks;
    if (toMs < fromMs || maxTicks < 1) return ticks;
    const std::int64_t step = stepFor(toMs - fromMs, maxTicks);
    std::int64_t first = fromMs / step * step;
    // Division truncates towards zero: 12300 with step 5000 gives 10000, moved up to 15000, while
    // -12300 gives -10000, already inside.
    if (first < fromMs) first += step;
    const QString format = QString::fromLatin1(formatFor(step));
    for (std::int64_t t = first; t <= toMs; t += step)
        ticks.push_back({t, QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(format)});
    return ticks;
}
