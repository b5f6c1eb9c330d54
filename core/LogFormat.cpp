/*
 * Writes log lines and reads them back. On the way out, LineWriter builds the timestamp, the
 * zero-based day of the year and three counts in a fixed buffer, and the result is copied into a
 * string. On the way in, parseLogLine compares the text with the two header lines and hands
 * anything else to parseSample, which walks it with FieldReader and accepts it only if its
 * calendar fields agree with each other. A change of the line's layout must be made in both
 * directions.
 */
#include "LogFormat.h"

#include <charconv>
#include <chrono>
#include <iterator>

namespace {

// Sunday comes first because tm_wday and chrono's weekday both count from it.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An index into a table of n names, safe for a hand-made tm whose fields are out of range.
int wrap(int value, int n) {
    // In C++ -1 % 7 is -1; adding 7 makes it 6, "Sat". The second % brings values that were not
    // negative back below n.
    return (value % n + n) % n;
}

// The header's two lines, taken from the very text that is written.
std::string_view headerLine(int index) {
    const std::string_view header = kLogHeader;
    const std::size_t end = header.find("\r\n");
    // The 4 stands for both line ends. With a header of 20 characters and end at 8, the second
    // line starts at 10 and is 20 - 8 - 4 = 8 long.
    return index == 0 ? header.substr(0, end) : header.substr(end + 2, header.size() - end - 4);
}

// Position of a three-letter name in a table, or -1.
template <std::size_t N> int nameIndex(std::string_view text, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return int(i);
    return -1;
}

// Reads the fields of a sample line from left to right; any mismatch sets failed.
class FieldReader {
public:
    explicit FieldReader(std::string_view text)
        : m_text(text) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_pos == m_text.size(); }

    std::string_view take(std::size_t n) {
        if (m_pos + n > m_text.size()) return fail();
        const std::string_view field = m_text.substr(m_pos, n);
        m_pos += n;
        return field;
    }
    void expect(char c) {
        if (take(1) != std::string_view(&c, 1)) fail();
    }
    // Decimal digits without a sign, exactly `width` of them when width is not 0.
    template <typename T> T number(std::size_t width = 0) {
        const char* begin = m_text.data() + m_pos;
        const char* end = m_text.data() + m_text.size();
        if (width != 0) {
            if (m_pos + width > m_text.size()) return fail(), T{};
            end = begin + width;
        }
        T value{};
        const auto [stop, error] = std::from_chars(begin, end, value);
        // from_chars takes a minus for signed types, so the first character must be a digit. With
        // a width, stop must also reach end: "7 " is not a two-digit number. A value too large for
        // T fails through error.
        if (begin == end || *begin < '0' || *begin > '9' || error != std::errc{} ||
            (width != 0 && stop != end))
            return fail(), T{};
        m_pos += std::size_t(stop - begin);
        return value;
    }

private:
    std::string_view fail() {
        m_failed = true;
        // Moving to the end makes the reads that follow fail as well, so parseSample can go
        // through all its fields and check once.
        m_pos = m_text.size();
        return {};
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

LogLine parseSample(std::string_view text) {
    using namespace std::chrono;
    FieldReader in(text);
    const int weekday = nameIndex(in.take(3), kDays);
    in.expect(' ');
    const int month = nameIndex(in.take(3), kMonths);
    in.expect(' ');
    const auto day = in.number<unsigned>(2);
    in.expect(' ');
    const auto hours = in.number<int>(2);
    in.expect(':');
    const auto minutes = in.number<int>(2);
    in.expect(':');
    const auto seconds = in.number<int>(2);
    in.expect(' ');
    const auto yearNumber = in.number<int>();
    LogLine line;
    in.expect(' ');
    line.dayOfYear = in.number<int>();
    for (std::uint32_t& count : line.counts) {
        in.expect(' ');
        count = in.number<std::uint32_t>();
    }
    // The fields mean nothing before this check, since a failed read leaves zeros in them.
    if (in.failed() || !in.atEnd() || weekday < 0 || month < 0 || hours > 23 || minutes > 59 ||
        seconds > 59)
        return {};
    const year_month_day date{year(yearNumber), std::chrono::month(unsigned(month) + 1),
                              std::chrono::day(day)};
    // Refuses dates such as Feb 30 before they are converted to days.
    if (!date.ok()) return {};
    const sys_days days{date};
    // The weekday and day of the year repeat what the date says and must match it: Jan 01 needs 0,
    // Feb 01 needs 31.
    if (year_month_weekday(days).weekday() != std::chrono::weekday(unsigned(weekday)) ||
        days - sys_days{date.year() / January / 1} != std::chrono::days(line.dayOfYear))
        return {};
    line.kind = LogLineKind::Sample;
    // Seconds since the start of 1970 in UTC: "Fri Jan 02 00:01:05 1970" gives 1 * 86400 + 65 =
    // 86465.
    line.time = days.time_since_epoch().count() * 86400LL + hours * 3600 + minutes * 60 + seconds;
    return line;
}

// Writes a line without printf into a buffer that no line can fill: the log takes a line for
// every sample.
class LineWriter {
public:
    LineWriter& text(const char* text) {
        // Relies on m_buffer having room, so a longer line layout needs a larger buffer.
        while (*text)
            *m_end++ = *text++;
        return *this;
    }
    template <typename T> LineWriter& number(T value) {
        m_end = std::to_chars(m_end, std::end(m_buffer), value).ptr;
        return *this;
    }
    LineWriter& twoDigits(int value) { // "%02d"
        if (value >= 0 && value < 10) *m_end++ = '0';
        return number(value);
    }
    LineWriter& timestamp(const std::tm& utc) {
        text(kDays[wrap(utc.tm_wday, 7)]).text(" ").text(kMonths[wrap(utc.tm_mon, 12)]);
        text(" ").twoDigits(utc.tm_mday).text(" ").twoDigits(utc.tm_hour);
        text(":").twoDigits(utc.tm_min).text(":").twoDigits(utc.tm_sec);
        return text(" ").number(utc.tm_year + 1900LL);
    }
    // The view points into this writer, so it must be copied before the writer is gone.
    std::string_view view() const { return {m_buffer, std::size_t(m_end - m_buffer)}; }

private:
    char m_buffer[160]; // a line of the widest numbers takes 123
    char* m_end = m_buffer;
};

} // namespace

std::string logTimestamp(const std::tm& utc) {
    return std::string(LineWriter().timestamp(utc).view());
}

std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts) {
    std::string line = logLinePrefix(utc);
    appendLogCounts(line, counts);
    return line;
}

// Ends with the blank before the first count, so that appendLogCounts can follow directly.
// Together they give a line such as "Thu Jan 01 00:00:00 1970 0 1 2 3".
std::string logLinePrefix(const std::tm& utc) {
    LineWriter line;
    return std::string(line.timestamp(utc).text(" ").number(utc.tm_yday).text(" ").view());
}

void appendLogCounts(std::string& out, const std::array<std::uint32_t, 3>& counts) {
    LineWriter line;
    line.number(counts[0]).text(" ").number(counts[1]).text(" ").number(counts[2]);
    out.append(line.text("\r\n").view());
}

// Expects the text without its line end: the header lines are compared without theirs, and a
// trailing "\r" after a sample fails the atEnd test.
LogLine parseLogLine(std::string_view text) {
    if (text == headerLine(0)) return {LogLineKind::RunHeader};
    if (text == headerLine(1)) return {LogLineKind::FormatHeader};
    return parseSample(text);
}
