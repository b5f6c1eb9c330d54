/*
 * Holds vemo-log's conversion of counts to the main window's on the same settings file. A test
 * starts the window on a file first, then loads vemo.dat with loadProbeSetup and compares
 * channels, temperatures, range flags or error texts. The window is the reference throughout:
 * expected values are read from its members, controls and message boxes. The messages are
 * collected by the fixture, so a test that starts several windows has to clear them in between or
 * expect none at all.
 */
#include "ProbeSetup.h"
#include "Error.h"
#include "LogCsv.h"
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsArchive.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QTest>
#include <charconv>
#include <gtest/gtest.h>

namespace {

// The example settings file with the first `from` replaced by `to`.
QByteArray exampleReplacing(const QByteArray& from, const QByteArray& to) {
    // A text field is stored with its length in front, so a pattern names the length byte as well
    // as the text, and a replacement has to bring its own: "\x03" and "100" become "\x06" and "
    // 12.5\t", six characters with the blank and the tab. Only the first match changes, which
    // decides whose field it is when both probes hold the same text.
    QByteArray file = exampleSettingsFile();
    const auto at = file.indexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    return file.replace(at, from.size(), to);
}

// The size is given because the bytes contain zeros, at which a plain literal would end.
const QByteArray kChannels("\0\0\0\0\1\0\0\0", 8);

// The window started on a settings file, as at program start.
class ProbeSetupTest : public MainWindowFixture {};

// The temperature column of a CSV row for one count on every channel, read back as a float.
float csvTemperature(std::uint32_t count, const ProbeSetup& setup, int probe) {
    // Every channel gets the same count, so the result does not depend on which channel the probe
    // reads.
    std::string row;
    appendCsvRow(row, {1, 0, 0, {count, count, count}}, &setup);
    std::size_t at = 0;
    // Six commas stand before probe1_c (run, time, day_of_year and three counts) and seven before
    // probe2_c, hence 6 + probe.
    for (int comma = 0; comma < 6 + probe; ++comma)
        at = row.find(',', at) + 1;
    // An empty or unreadable column leaves the 0 in place, since from_chars does not touch the
    // value when it fails.
    float value = 0;
    std::from_chars(row.data() + at, row.data() + row.size(), value);
    return value;
}

// Equality is exact, without a tolerance: the window and vemo-log have to do the same float
// arithmetic, and the CSV has to write enough digits for the float to come back unchanged.
TEST_F(ProbeSetupTest, ConvertsEveryCountExactlyAsTheWindow) {
    // Each variation aims at one place where two readers of numbers could part: blanks, exponents,
    // a value that rounds on its way to float, a minimum that is subtracted, and a channel choice
    // other than the example's.
    const std::pair<const char*, QByteArray> files[] = {
        {"the example", exampleSettingsFile()},
        {"blanks and tabs around numbers", exampleReplacing("\x03"
                                                            "100",
                                                            "\x06 12.5\t")},
        {"an exponent", exampleReplacing("\x02"
                                         "50",
                                         "\x03"
                                         "1e2")},
        {"a decimal without an exact float", exampleReplacing("\x03"
                                                              "0.5",
                                                              "\x03"
                                                              "0.1")},
        {"a minimum above zero", exampleReplacing("\x01"
                                                  "0\x05"
                                                  "32767",
                                                  "\x04 100\x05"
                                                  "32767")},
        {"channels 2 and 0", exampleReplacing(kChannels, QByteArray("\2\0\0\0\0\0\0\0", 8))},
    };
    // The counts sit on both sides of the limits: 99 and 100 around the raised minimum, 32767 and
    // 32768 around the full scale, and 4294967295 as the largest 32-bit count.
    const std::uint32_t counts[] = {0, 1, 99, 100, 1234, 16383, 32767, 32768, 40000, 4294967295u};
    for (const auto& [name, file] : files) {
        auto window = startOn(file);
        // An unexpected message would mean that the window refused a field, and the comparison
        // below would then say nothing. The first text is read only when the assertion fails, so
        // there is one.
        ASSERT_TRUE(messages.shown.empty()) << name << ": " << messages.texts().front();
        const ProbeSetup setup = loadProbeSetup("vemo.dat");
        // The order here is full scale temperature, minimum temperature, offset, full scale
        // counts, minimum counts. The values are the window's own after loading, not the file's.
        const Calibration shown[] = {
            {window->m_p1FullScaleTemp, window->m_p1MinTemp, window->m_p1Offset,
             window->m_p1FullScaleCounts, window->m_p1MinCounts},
            {window->m_p2FullScaleTemp, window->m_p2MinTemp, window->m_p2Offset,
             window->m_p2FullScaleCounts, window->m_p2MinCounts}};
        const int selectors[] = {kP1Channel, kP2Channel};
        for (int probe = 0; probe < 2; ++probe) {
            const int channel = setup.channels[std::size_t(probe)];
            EXPECT_EQ(channel, window->comboSelection(selectors[probe])) << name;
            // A negative channel names no count, so there is nothing to convert. The check also
            // has to come before the result of readProbe is dereferenced below.
            if (channel < 0) continue;
            for (std::uint32_t count : counts) {
                const float expected = convertCounts(count, shown[probe]);
                EXPECT_EQ(csvTemperature(count, setup, probe), expected)
                    << name << ", probe " << probe + 1 << ", count " << count;
                EXPECT_EQ(readProbe(setup, probe, {count, count, count})->outOfRange,
                          !countsInRange(count, shown[probe]))
                    << name << ", probe " << probe + 1 << ", count " << count;
            }
        }
    }
}

// The same sample through the window's receive path and its log, and through vemo-log.
TEST_F(ProbeSetupTest, ReadsTheLogTheWindowWroteToTheTemperaturesItShowed) {
    PtyPair pty;
    auto window = startOn(exampleSettingsFile(), pty);
    window->show();
    // Logging has to be on before the line arrives, or the log would hold no sample to read back.
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    pty.write("XSMADC,1234,40000,7\n");
    // 40000 lies above the full scale of 32767, so the status line changes once the sample has
    // been handled. Waiting for that text makes sure the displays are up to date before they are
    // compared.
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine), "P2 Counts Out Of Range", 5000);

    const ProbeSetup setup = loadProbeSetup("vemo.dat");
    std::vector<LogSample> samples;
    // Any warning from the reader fails the test: a log that the window wrote has to be read
    // without complaint.
    LogReader reader([&](const LogSample& s) { samples.push_back(s); },
                     [](const std::string& w) { ADD_FAILURE() << w; });
    EXPECT_EQ(readLogFile("probe.log", reader), "");
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].counts, (std::array<std::uint32_t, 3>{1234, 40000, 7}));
    const int displays[] = {kP1Display, kP2Display};
    for (int probe = 0; probe < 2; ++probe) {
        const auto reading = readProbe(setup, probe, samples[0].counts);
        // The texts are compared, not the floats, because the window shows a formatted
        // temperature. Probe 2 is included although its count is out of range, so both have to
        // format such a reading alike.
        EXPECT_EQ(formatTemperature(reading->celsius, setup.calibrations[std::size_t(probe)]),
                  window->controlText(displays[probe]));
    }
}

// Stored channels that name no entry: the window says so and reads channel 0, and vemo-log
// converts with the same channel.
TEST_F(ProbeSetupTest, ChannelsOutOfTheListReadChannelZeroInBoth) {
    // With three counts in a sample the valid channels are 0 to 2. The stored 3 is just above
    // them, and four bytes of 0xff read as -1, just below.
    dir.write("vemo.dat", exampleReplacing(kChannels, QByteArray("\3\0\0\0\xff\xff\xff\xff", 8)));
    auto window = start();
    // Both probes are reported in a single message, so the two searches below look into the same
    // text.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Probe 1 channel \"3\""), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("Probe 2 channel \"-1\""), std::string::npos);
    const ProbeSetup setup = loadProbeSetup("vemo.dat");
    // Zero is the fallback for both probes, not the channel that the example file had for them.
    EXPECT_EQ(setup.channels, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(window->comboSelection(kP1Channel), 0);
    EXPECT_EQ(window->comboSelection(kP2Channel), 0);
}

// For each file that the window complains about, loadProbeSetup has to throw an Error with the
// matching text. The window's message may say more around it, so it is searched, while vemo-log's
// has to be equal.
TEST_F(ProbeSetupTest, RefusesAFileWithTheWindowsOwnMessage) {
    struct BadFile {
        const char* name;
        QByteArray file;
        std::string message; // vemo-log's message, which the window's message holds
    };
    // The replacements keep length byte and text in step, so that the content of a field is
    // refused and not the layout of the file. The empty count needs an explicit size because its
    // length byte is zero. The case with two bad fields replaces one long stretch, from probe 1's
    // full scale counts to probe 2's minimum temperature, because exampleReplacing changes a
    // single place.
    const BadFile cases[] = {
        {"a file that ends inside field 12", exampleSettingsFile().left(48), kEndOfFileMessage},
        {"a temperature that is no number",
         exampleReplacing("\x03"
                          "100",
                          "\x03"
                          "abc"),
         "P1 Full Scale Temp \"abc\": Please enter a number."},
        {"a count above the range",
         exampleReplacing("\x05"
                          "32767",
                          "\x05"
                          "40000"),
         "P1 Full Scale Counts \"40000\": Please enter an integer between 0 and 32767."},
        {"an empty count",
         exampleReplacing("\x01"
                          "0\x05",
                          QByteArray("\x00\x05", 2)),
         "P1 Min Counts \"\": Please enter a positive integer."},
        {"the last offset",
         exampleReplacing("\x03"
                          "0.5",
                          "\x01"
                          "x"),
         "P2 Offset \"x\": Please enter a number."},
        // The window's exchange reaches the temperatures before the counts, though the file
        // holds probe 1's counts first.
        {"two bad fields",
         exampleReplacing("\x05"
                          "32767\x01"
                          "0\x03"
                          "100\x01"
                          "0\x05"
                          "32767\x03"
                          "-10",
                          "\x05"
                          "40000\x01"
                          "0\x03"
                          "100\x01"
                          "0\x05"
                          "32767\x01"
                          "x"),
         "P2 Min Temp \"x\": Please enter a number."},
    };
    for (const BadFile& c : cases) {
        // The list outlives the window of the previous case, and its message would break the count
        // of one below.
        messages.shown.clear();
        auto window = startOn(c.file);
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_NE(messages.shown[0].text.find(c.message), std::string::npos)
            << c.name << ": " << messages.shown[0].text;
        try {
            loadProbeSetup("vemo.dat");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }
    // The port is no part of the conversion: the window's complaint about it is not ours.
    dir.write("port.dat", exampleReplacing("\x01"
                                           "1",
                                           "\x03"
                                           "abc"));
    // The damaged port field must not stop the load: loadProbeSetup checks just what the
    // conversion needs. A file that does not exist still throws.
    EXPECT_NO_THROW(loadProbeSetup("port.dat"));
    EXPECT_THROW(loadProbeSetup("missing.dat"), Error);
}

// With two calibration fields that cannot be used, the window lists both in the order its
// exchange visits them and vemo-log names the first of them: for every pair of the ten, so
// that its copy of that order agrees with the window's in every place.
TEST_F(ProbeSetupTest, WithTwoBadFieldsNamesTheFirstTheWindowLists) {
    constexpr int kCalibrationFields = 10; // the file's first ten fields
    // The second index starts after the first, which gives each pair once: 10 * 9 / 2 = 45 window
    // starts.
    for (int first = 0; first < kCalibrationFields; ++first)
        for (int second = first + 1; second < kCalibrationFields; ++second) {
            SCOPED_TRACE("fields " + std::to_string(first + 1) + " and " +
                         std::to_string(second + 1));
            auto fields = exampleFields();
            // "x" is neither a number nor a count, so it is refused in a temperature field as well
            // as in a count field.
            fields[std::size_t(first)] = fields[std::size_t(second)] = shortString("x");
            QByteArray file;
            for (const QByteArray& field : fields)
                file += field;
            // Each of the 45 rounds expects exactly one message, so the one of the round before
            // has to go.
            messages.shown.clear();
            auto window = startOn(file);
            ASSERT_EQ(messages.shown.size(), 1u);
            const std::string& shown = messages.shown[0].text;
            // The window lists each bad field on a line of its own, indented by four blanks.
            // Skipping the line end and the blanks, five characters, lands on the first field's
            // text.
            const std::size_t listed = shown.find("\n    ") + 5;
            // A second indented line proves that the window found both fields bad. With one
            // listed, the order would not be tested.
            ASSERT_NE(shown.find("\n    ", listed), std::string::npos) << "one field listed";
            try {
                loadProbeSetup("vemo.dat");
                ADD_FAILURE() << "no error";
            } catch (const Error& error) {
                // The first listed line, up to its line end, has to be vemo-log's whole message.
                EXPECT_EQ(shown.substr(listed, shown.find('\n', listed) - listed), error.what());
            }
        }
}

} // namespace
