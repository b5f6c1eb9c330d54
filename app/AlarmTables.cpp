/*
 * Turns alarm limits, states and events into the text shown for them, and typed limits back into
 * numbers. Limits go out through limitTexts and return through readLimitTexts, which refuses the
 * first unusable field with a message. Rows for current alarms are built afresh from the rules,
 * while AlarmJournal keeps event rows and the latest failures and calls onChange after each
 * update.
 */
#include "AlarmTables.h"

#include "AlarmEventLog.h"
#include "ExchangeRules.h"

#include <QDir>
#include <QLocale>
#include <cmath>

namespace {

// Gives the fewest digits that read back as the same double, so showing a limit and reading it
// again does not change it.
QString shortest(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

struct Order {
    LimitField lower, upper;
    LimitField refused; // the critical one of the pair, or low against high
    const char* message;
};
// The pairs that must be ordered, as vemo.conf requires them.
constexpr Order kOrders[] = {
    {LimitField::High, LimitField::HighHigh, LimitField::HighHigh,
     "Please enter a High High limit above the High limit, or leave it empty."},
    {LimitField::LowLow, LimitField::Low, LimitField::LowLow,
     "Please enter a Low Low limit below the Low limit, or leave it empty."},
    {LimitField::Low, LimitField::High, LimitField::Low,
     "Please enter a Low limit below the High limit, or leave it empty."},
};

QString stateText(AlarmState state) {
    return state == AlarmState::Returned ? "returned, not acknowledged" : alarmStateName(state);
}

} // namespace

// A limit that is not set becomes an empty text, which readLimitTexts takes as not set again. The
// order must be that of LimitField, because the reader treats text i as LimitField(i).
LimitTexts limitTexts(const ProbeLimits& limits) {
    const auto text = [](const std::optional<double>& value) {
        return value ? shortest(*value).toStdString() : std::string();
    };
    return {text(limits.high),
            text(limits.low),
            text(limits.highHigh),
            text(limits.lowLow),
            shortest(limits.hysteresis).toStdString(),
            shortest(limits.delaySeconds).toStdString()};
}

LimitsReading readLimitTexts(const LimitTexts& texts) {
    std::array<std::optional<double>, kLimitFieldCount> values;
    for (std::size_t i = 0; i < kLimitFieldCount; ++i) {
        const LimitField field = LimitField(i);
        const bool optional = field != LimitField::Hysteresis && field != LimitField::Delay;
        // A blank limit stays without a value; a blank hysteresis or delay goes on to the number
        // check instead.
        if (optional && texts[i].find_first_not_of(" \t") == std::string::npos) continue;
        values[i] = exchange::parseDouble(texts[i]);
        if (!values[i] || !std::isfinite(*values[i]))
            return {std::nullopt, field, exchange::kNumberMessage};
        // Only hysteresis and delay have this floor; a limit of -5 is accepted.
        if (!optional && *values[i] < 0)
            return {std::nullopt, field, "Please enter a number of at least 0."};
    }
    const auto value = [&](LimitField field) { return values[std::size_t(field)]; };
    // A pair is compared only when both limits are set, and the first pair out of order decides
    // the message. Equal limits are refused too: High 8 with High High 8 points at High High.
    for (const Order& order : kOrders)
        if (value(order.lower) && value(order.upper) &&
            !(*value(order.lower) < *value(order.upper)))
            return {std::nullopt, order.refused, order.message};
    ProbeLimits limits;
    limits.high = value(LimitField::High);
    limits.low = value(LimitField::Low);
    limits.highHigh = value(LimitField::HighHigh);
    limits.lowLow = value(LimitField::LowLow);
    // These two need no check for a value, since the loop has already returned if either lacked
    // one.
    limits.hysteresis = *value(LimitField::Hysteresis);
    limits.delaySeconds = *value(LimitField::Delay);
    return {limits, {}, {}};
}

std::vector<AlarmRow> alarmRows(const AlarmRules& rules) {
    std::vector<AlarmRow> rows;
    for (const AlarmId& id : AlarmRules::alarms()) {
        // A negative probe marks an alarm that belongs to no probe and leaves that column empty;
        // probe 0 is shown as P1.
        AlarmRow row{id,
                     id.probe < 0 ? QString() : QString("P%1").arg(id.probe + 1),
                     alarmKindName(id.kind),
                     stateText(rules.state(id)),
                     {}};
        if (id.kind == AlarmKind::NoData) {
            row.limit = shortest(rules.noDataSeconds()) + " s";
        } else if (id.kind != AlarmKind::ProbeFault) {
            const ProbeLimits& limits = rules.limits(id.probe);
            // The last branch takes every kind not named before it as Low Low, so a new kind with
            // another limit needs its own case.
            const std::optional<double> limit = id.kind == AlarmKind::High       ? limits.high
                                                : id.kind == AlarmKind::Low      ? limits.low
                                                : id.kind == AlarmKind::HighHigh ? limits.highHigh
                                                                                 : limits.lowLow;
            if (limit) row.limit = shortest(*limit) + QString::fromUtf8(" °C");
        }
        rows.push_back(row);
    }
    return rows;
}

EventListRow eventListRow(const AlarmEvent& event) {
    const AlarmEventFields fields = alarmEventFields(event);
    QString time = QString::fromStdString(fields.time); // 2026-03-09T08:00:00Z
    // Gives "2026-03-09 08:00:00"; the time is still UTC, only the marks are dropped.
    time.replace('T', ' ').remove('Z');
    return {time,
            fields.probe.empty() ? QString() : "P" + QString::fromStdString(fields.probe),
            QString::fromStdString(fields.kind),
            stateText(event.state),
            QString::fromStdString(fields.value),
            QString::fromStdString(fields.limit)};
}

void AlarmJournal::alarmEvent(const AlarmEvent& event) {
    // Newest first; each call adds one row, so dropping one from the back is enough to hold the
    // size at kMaxEvents.
    m_events.push_front(eventListRow(event));
    if (m_events.size() > kMaxEvents) m_events.pop_back();
    changed();
}

void AlarmJournal::eventLogStateChanged(const DataLog::Failure* failure) {
    // A null failure means there is none now, so the old text goes and listeners are still told.
    m_eventLogFailure.clear();
    if (failure) {
        // A relative path is resolved against the current directory, so the message shows the full
        // place of the log.
        const QString path =
            QDir::current().absoluteFilePath(QString::fromStdString(failure->path));
        m_eventLogFailure = logFailureText({path.toStdString(), failure->reason}, true);
    }
    changed();
}

void AlarmJournal::commandFailed(const std::string& failure) {
    // Replaces the previous failure; only the latest is kept.
    m_commandFailure = failure;
    changed();
}

void AlarmJournal::changed() {
    // Runs after the new state is stored, so the listener sees it; without a listener the journal
    // just keeps its data.
    if (onChange) onChange();
}
