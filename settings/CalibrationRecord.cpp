/*
 * Turns calibration changes into CSV rows and back, and moves the calibration fields between the
 * settings, the record and the conversion type. Writing builds one row as text from left to right
 * and hands it to appendWhole together with the header. Reading goes the other way: CsvRows splits
 * the text into unquoted fields, the first row must be the header, and readChange checks and
 * converts each later row that is not blank. Both directions share a fixed column order, held by
 * kCalibrationRecordHeader, calibrationRow and the indices in readChange, so a column can only
 * change in all of them together.
 */
#include "CalibrationRecord.h"

#include "AppendWhole.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

// Four leading columns, five fields before and five after, the points, three fit values and three
// texts: 4 + 10 + 1 + 3 + 3 = 21.
constexpr std::size_t kColumnCount = 21;

// The members of each probe's five fields, in the order of CalibrationFields.
struct ProbeMembers {
    std::uint32_t ProbeSettings::*minCounts;
    std::uint32_t ProbeSettings::*fullScaleCounts;
    float ProbeSettings::*minTemp;
    float ProbeSettings::*fullScaleTemp;
    float ProbeSettings::*offset;
    std::string ProbeSettings::*channel;
};
// Indexed by the probe number 0 or 1, not by the 1 or 2 that the record shows. The users index it
// unchecked, so a caller must pass 0 or 1.
constexpr std::array<ProbeMembers, 2> kProbeMembers = {{
    {&ProbeSettings::m_p1MinCounts, &ProbeSettings::m_p1FullScaleCounts,
     &ProbeSettings::m_p1MinTemp, &ProbeSettings::m_p1FullScaleTemp, &ProbeSettings::m_p1Offset,
     &ProbeSettings::m_p1Channel},
    {&ProbeSettings::m_p2MinCounts, &ProbeSettings::m_p2FullScaleCounts,
     &ProbeSettings::m_p2MinTemp, &ProbeSettings::m_p2FullScaleTemp, &ProbeSettings::m_p2Offset,
     &ProbeSettings::m_p2Channel},
}};

// ----- Writing

template <class Number> void appendNumber(std::string& out, Number value) {
    // Ample for the types used here: a 32-bit count has at most 10 digits and the shortest form of
    // a double at most 24 characters, so the result's error code needs no check. to_chars adds no
    // terminator, hence the append up to ptr. It also ignores the locale, so a decimal comma can
    // never split a field.
    char text[64];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Plain text goes out unchanged; otherwise the field is wrapped in quotes and each inner quote is
// doubled, so that a "b", c becomes "a ""b"", c". CsvRows::next undoes exactly this.
void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The order is that of the header's columns and of the five reads in readChange.
void appendFields(std::string& out, const CalibrationFields& fields) {
    appendNumber(out, fields.minCounts);
    out += ',';
    appendNumber(out, fields.fullScaleCounts);
    out += ',';
    appendNumber(out, fields.minTemp);
    out += ',';
    appendNumber(out, fields.fullScaleTemp);
    out += ',';
    appendNumber(out, fields.offset);
}

void appendIsoTime(std::string& out, std::int64_t time) {
    using namespace std::chrono;
    // Division truncates toward zero, so times before 1970 are shifted first to round down to the
    // day they fall in. For -1: (-1 - 86399) / 86400 = -1, the day 1969-12-31, and the next line
    // gives -1 + 86400 = 86399, which is 23:59:59. Without the shift the day would be 0 and the
    // second negative.
    const sys_days day{days{time >= 0 ? time / 86400 : (time - 86399) / 86400}};
    const std::int64_t second = time - day.time_since_epoch().count() * 86400LL;
    const year_month_day date{day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(second / 3600),
                  int(second / 60 % 60), int(second % 60));
    out += text;
}

// ----- Reading

// The rows of a CSV text as RFC 4180 has them, each with the line it starts on.
class CsvRows {
public:
    // Keeps only a view, so the text must outlive this object. The rows handed out own copies of
    // their fields.
    explicit CsvRows(std::string_view text)
        : m_text(text) {}

    struct Row {
        int line = 0;
        std::vector<std::string> fields;
        bool wellQuoted = true; // no text after a closing quote, no quote left open
    };
    // The next row, or nothing at the end of the text.
    std::optional<Row> next() {
        // A line end that closes the last row yields no further empty row, because the position is
        // then already at the end.
        if (m_at >= m_text.size()) return std::nullopt;
        Row row;
        // Taken before any character is read, since a quoted field may hold line ends that advance
        // m_line within the row.
        row.line = m_line;
        // A row has at least one field, so back() below is valid, and a blank line comes out as a
        // single empty field.
        row.fields.emplace_back();
        // quoted is true inside an open quote; afterQuote is true from its closing quote to the
        // next comma, where no more text may follow.
        bool quoted = false, afterQuote = false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '\n') ++m_line;
            // Inside quotes commas and line ends are plain text. Only a quote matters: two in a
            // row stand for one, and a single one closes the field.
            if (quoted) {
                if (c != '"')
                    row.fields.back() += c;
                else if (m_at < m_text.size() && m_text[m_at] == '"')
                    row.fields.back() += m_text[m_at++];
                else
                    quoted = false, afterQuote = true;
            } else if (c == '\n') {
                break;
            } else if (c == ',') {
                row.fields.emplace_back();
                afterQuote = false;
            } else if (c == '"' && row.fields.back().empty() && !afterQuote) {
                // A quote opens a quoted field only at the field's start; one after other text, as
                // in 5"x, is kept as an ordinary character.
                quoted = true;
            } else if (c != '\r' || (m_at < m_text.size() && m_text[m_at] != '\n')) {
                // The carriage return of a CR LF line end, or one that ends the text, never gets
                // here, so it is neither kept nor taken for text after a closing quote.
                if (afterQuote) row.wellQuoted = false;
                row.fields.back() += c;
            }
        }
        // A quote left open takes in everything up to the end of the text, so the row's starting
        // line is the one that leads to the fault.
        if (quoted) row.wellQuoted = false;
        return row;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    int m_line = 1;
};

template <class Number> bool readNumber(const std::string& text, Number& value) {
    // The number must fill the whole text: "12x", " 12" and "+12" are refused, as are a negative
    // count and 4294967296, which does not fit 32 bits. For floating types "nan" and "inf" are
    // read, so such values survive a round trip.
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool readIsoTime(const std::string& text, std::int64_t& time) {
    using namespace std::chrono;
    // A d stands for one digit and any other character for itself. The length is compared first,
    // so the loop and the fixed offsets below stay within the text.
    static constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < kForm.size(); ++i)
        if (kForm[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kForm[i]) return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    const year_month_day date{year(number(0, 4)), month(unsigned(number(5, 2))),
                              day(unsigned(number(8, 2)))};
    // date.ok() refuses days that the calendar lacks, such as 2023-02-29. A leap second, 60, is
    // refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return false;
    time = sys_days(date).time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + s;
    return true;
}

// "1000/25/0.5;2000/50/0.4" gives two points, the first with count 1000, reference 25 and spread
// 0.5. This order differs from the member order of CalibrationPoint. Empty text is valid and gives
// no points. On failure the points read so far remain, so the caller must discard them.
bool readPoints(const std::string& text, std::vector<CalibrationPoint>& points) {
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::string point = text.substr(from, end - from);
        // Without any slash, first + 1 wraps round to 0 and the second search finds nothing
        // either. A third slash ends up in the spread, which readNumber then refuses.
        const std::size_t first = point.find('/'), second = point.find('/', first + 1);
        CalibrationPoint read;
        if (first == std::string::npos || second == std::string::npos ||
            !readNumber(point.substr(0, first), read.count) ||
            !readNumber(point.substr(first + 1, second - first - 1), read.reference) ||
            !readNumber(point.substr(second + 1), read.spread))
            return false;
        points.push_back(read);
        from = end + 1;
        // The loop would otherwise simply end here and accept the empty point after the last
        // separator.
        if (end + 1 == text.size()) return false; // a trailing ";"
    }
    return true;
}

// Reads the fields of one row into change; why they cannot be, or empty.
std::string readChange(const std::vector<std::string>& f, CalibrationChange& change) {
    // Must come first: the fixed indices below rely on all the columns being there.
    if (f.size() != kColumnCount)
        return std::to_string(kColumnCount) + " fields expected, found " + std::to_string(f.size());
    if (!readIsoTime(f[0], change.time)) return "the time is not YYYY-MM-DDTHH:MM:SSZ";
    if (f[1] != "1" && f[1] != "2") return "the probe is not 1 or 2";
    change.probe = f[1] == "1" ? 0 : 1;
    if (!isChannelText(f[2])) return "the channel is not 0, 1 or 2";
    change.channel = f[2];
    if (f[3] != kCalibrationSetup && f[3] != kCalibrationGuided && f[3] != kCalibrationStartup)
        return "the source is not setup, calibrate or startup";
    change.source = f[3];
    static const char* const names[] = {"min_counts", "full_scale_counts", "min_temp",
                                        "full_scale_temp", "offset"};
    for (int side = 0; side < 2; ++side) {
        CalibrationFields& fields = side == 0 ? change.before : change.after;
        // The fields before the change are columns 4 to 8, those after it columns 9 to 13.
        const std::string* text = &f[side == 0 ? 4 : 9];
        const std::string suffix = side == 0 ? "_before" : "";
        const bool ok[] = {
            readNumber(text[0], fields.minCounts), readNumber(text[1], fields.fullScaleCounts),
            readNumber(text[2], fields.minTemp), readNumber(text[3], fields.fullScaleTemp),
            readNumber(text[4], fields.offset)};
        for (int i = 0; i < 5; ++i)
            if (!ok[i]) return names[i] + suffix + " is not a number";
    }
    if (!readPoints(f[14], change.points))
        return "the points are not count/reference/spread separated by ;";
    // The points decide this, not the source column. With points all three fit values must be
    // numbers; without them all three must be empty, which tells "no fit" from a fit of 0.
    const bool guided = !change.points.empty();
    static const char* const fitNames[] = {"slope", "intercept", "max_residual"};
    double* fit[] = {&change.slope, &change.intercept, &change.maxResidual};
    for (int i = 0; i < 3; ++i) {
        const std::string& text = f[std::size_t(15 + i)];
        if (guided ? !readNumber(text, *fit[i]) : !text.empty())
            return fitNames[i] +
                   std::string(guided ? " is not a number" : " is set without points");
    }
    change.operatorName = f[18];
    change.reference = f[19];
    change.note = f[20];
    return {};
}

// Joins the fields again and compares them with the written header, so every name and its place
// must match. As the fields come without quotes and carriage returns, a header with quoted names
// or a CR LF end matches too.
bool isHeader(const std::vector<std::string>& fields) {
    std::string row;
    for (const std::string& field : fields)
        row += (row.empty() ? "" : ",") + field;
    return row + "\n" == kCalibrationRecordHeader;
}

} // namespace

CalibrationFields probeCalibration(const ProbeSettings& settings, int probe) {
    const ProbeMembers& m = kProbeMembers[std::size_t(probe)];
    return {settings.*m.minCounts, settings.*m.fullScaleCounts, settings.*m.minTemp,
            settings.*m.fullScaleTemp, settings.*m.offset};
}

// Leaves the probe's channel and the other probe untouched.
void setProbeCalibration(ProbeSettings& settings, int probe, const CalibrationFields& fields) {
    const ProbeMembers& m = kProbeMembers[std::size_t(probe)];
    settings.*m.minCounts = fields.minCounts;
    settings.*m.fullScaleCounts = fields.fullScaleCounts;
    settings.*m.minTemp = fields.minTemp;
    settings.*m.fullScaleTemp = fields.fullScaleTemp;
    settings.*m.offset = fields.offset;
}

const std::string& probeChannel(const ProbeSettings& settings, int probe) {
    return settings.*kProbeMembers[std::size_t(probe)].channel;
}

Calibration calibrationOf(const CalibrationFields& fields) {
    // Filled by position in the order of Calibration, which puts full scale before minimum and
    // temperatures before counts. Swapping two values of one type would still compile and give
    // wrong temperatures.
    return {fields.fullScaleTemp, fields.minTemp, fields.offset, fields.fullScaleCounts,
            fields.minCounts};
}

CalibrationFields calibrationFieldsOf(const Calibration& c) {
    return {c.minCounts, c.fullScaleCounts, c.minTemp, c.fullScaleTemp, c.offset};
}

bool sameBits(const CalibrationFields& a, const CalibrationFields& b) {
    const auto bits = [](float value) { return std::bit_cast<std::uint32_t>(value); };
    return a.minCounts == b.minCounts && a.fullScaleCounts == b.fullScaleCounts &&
           bits(a.minTemp) == bits(b.minTemp) && bits(a.fullScaleTemp) == bits(b.fullScaleTemp) &&
           bits(a.offset) == bits(b.offset);
}

// A change at time 0 of probe 0 on channel 0, from Setup and without points, that moves only the
// offset from 0 to 0.5 gives "1970-01-01T00:00:00Z,1,0,setup,0,1000,0,100,0,0,1000,0,100,0.5" and,
// with no texts, seven more commas for the seven empty columns.
std::string calibrationRow(const CalibrationChange& change) {
    std::string row;
    appendIsoTime(row, change.time);
    row += change.probe == 0 ? ",1," : ",2,";
    appendField(row, change.channel);
    row += ',';
    appendField(row, change.source);
    row += ',';
    appendFields(row, change.before);
    row += ',';
    appendFields(row, change.after);
    row += ',';
    for (const CalibrationPoint& point : change.points) {
        // Compares addresses, not values, since a later point may equal the first and still needs
        // its separator.
        if (&point != &change.points.front()) row += ';';
        appendNumber(row, point.count);
        row += '/';
        appendNumber(row, point.reference);
        row += '/';
        appendNumber(row, point.spread);
    }
    for (const double fit : {change.slope, change.intercept, change.maxResidual}) {
        row += ',';
        // The comma above is written even without points, which keeps the column count; readChange
        // insists that the value is then empty.
        if (!change.points.empty()) appendNumber(row, fit);
    }
    for (const std::string* text : {&change.operatorName, &change.reference, &change.note}) {
        row += ',';
        appendField(row, *text);
    }
    return row + '\n';
}

QString calibrationRecordPath(const QString& settingsPath) {
    return QFileInfo(settingsPath).dir().filePath("calibration.csv");
}

std::string appendCalibrationChange(const QString& path, const CalibrationChange& change,
                                    const FileWrite& write) {
    return appendWhole(QFile::encodeName(path), calibrationRow(change), write,
                       kCalibrationRecordHeader);
}

CalibrationRecordLoad loadCalibrationRecord(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    const auto unreadable = [&](const std::string& why) {
        return CalibrationRecordLoad{
            {}, {path.toStdString() + ": cannot be read (" + why + ")"}, true};
    };
    // A FIFO would wait for a writer, and a device never end.
    if (!QFileInfo(path).isFile()) return unreadable("not a regular file");
    if (!file.open(QIODevice::ReadOnly)) return unreadable(file.errorString().toStdString());
    const QByteArray text = file.readAll();
    // The buffer may go once this returns, because the loaded changes hold their own strings.
    return readCalibrationRecord({text.constData(), std::size_t(text.size())}, path.toStdString());
}

CalibrationRecordLoad readCalibrationRecord(std::string_view text, const std::string& name) {
    CalibrationRecordLoad load;
    CsvRows rows(text);
    // first is cleared in the loop's step, so the continue after the header clears it too. A text
    // without any row gives neither changes nor problems.
    for (bool first = true; const auto row = rows.next(); first = false) {
        if (first) {
            // Tested before blank lines are skipped, so the header must stand on the very first
            // line.
            if (isHeader(row->fields)) continue;
            load.problems.push_back(name + ":1: the first row is not the header of a "
                                           "calibration record; nothing of it is used");
            return load;
        }
        if (row->fields.size() == 1 && row->fields[0].empty()) continue; // a blank line
        CalibrationChange change;
        // The quoting is checked first: once it is broken, the commas no longer show where fields
        // end, and a message about a single column would mislead.
        std::string why = row->wellQuoted ? readChange(row->fields, change)
                                          : "a quoted field is not closed as CSV closes it";
        if (why.empty())
            load.changes.push_back(std::move(change));
        else
            load.problems.push_back(name + ":" + std::to_string(row->line) + ": " + why);
    }
    return load;
}
