#include "LogFormat.h"

#include <charconv>
#include <iterator>

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// An index into a table of n names, safe for a hand-made tm whose fields are out of range.
int wrap(int value, int n) {
    return (value % n + n) % n;
}

// Writes a line without printf into a buffer that no line can fill: the log takes a line for
// every sample.
class LineWriter {
public:
    LineWriter& text(const char* text) {
        while (*text)
            *m_end++ = *text++;
        return *this;
    }
    LineWriter& number(long long value) {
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
    std::string str() const { return std::string(m_buffer, std::size_t(m_end - m_buffer)); }

private:
    char m_buffer[160]; // a line of the widest numbers takes 123
    char* m_end = m_buffer;
};

} // namespace

std::string logTimestamp(const std::tm& utc) {
    return LineWriter().timestamp(utc).str();
}

std::string logDataLine(const std::tm& utc, const std::array<std::uint32_t, 3>& counts) {
    LineWriter line;
    line.timestamp(utc).text(" ").number(utc.tm_yday);
    for (std::uint32_t count : counts)
        line.text(" ").number(count);
    return line.text("\r\n").str();
}
