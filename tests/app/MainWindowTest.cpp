#include "AlarmView.h"
#include "MainWindowFixture.h"
#include "Pixels.h"
#include "Resources.h"
#include "SettingsArchive.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

namespace {

const std::string kEndOfFile = "An attempt was made to access  past its end.";

class MainWindowTest : public MainWindowFixture {
protected:
    // Starts with the example settings file, whose port 1 reads from the pseudo-terminal.
    std::unique_ptr<CProbeDlg> startOnExample(PtyPair& pty) {
        return startOn(exampleSettingsFile(), pty);
    }

    void send(PtyPair& pty, CProbeDlg& window, const QByteArray& line, const std::string& status) {
        pty.write(line);
        EXPECT_EVENTUALLY_EQ(window.controlText(kStatusLine), status, 5000);
    }
};

TEST_F(MainWindowTest, StartsWithoutSettingsFileOnPortOne) {
    PtyPair pty;
    pty.linkAs("COM1");
    auto window = start();
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 OK:  echo:0");
    EXPECT_EQ(window->controlText(kPortNumber), "1");
    EXPECT_EQ(window->m_commPort, 1);
    EXPECT_EQ(window->controlText(kP1FullScaleCounts), "0");
    EXPECT_EQ(window->controlText(kLogPath), "");
    EXPECT_EQ(window->controlText(kP1Display), "");
    EXPECT_EQ(window->controlText(kLoggingSwitch), "Logging Disabled");
    EXPECT_TRUE(window->m_comm.GetPortOpen());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, LoadsTheExampleFileAndSavesItBackByteForByte) {
    PtyPair pty;
    auto window = startOnExample(pty);
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 OK: 9600,N,8,1 echo:0");
    EXPECT_EQ(window->m_p1FullScaleCounts, 32767u);
    EXPECT_EQ(window->m_p2MinTemp, -10.0f);
    EXPECT_EQ(window->m_p2Offset, 0.5f);
    EXPECT_EQ(window->m_logFile, "probe.log");
    EXPECT_EQ(window->m_p2Channel, "1");
    EXPECT_EQ(window->comboSelection(kP2Channel), 1);

    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(window->result(), Dialog::Ok);
    EXPECT_FALSE(window->m_comm.GetPortOpen());
    EXPECT_EQ(dir.read("vemo.dat"), exampleSettingsFile());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, FirstSaveWithoutFileWritesTheDefaults) {
    auto window = start();
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(dir.read("vemo.dat"), firstSaveFile());
}

struct StoredPort {
    char text;
    const char* link;
    std::string status;
    std::string carrier;
};

TEST_F(MainWindowTest, StoredPortNumbersReachTheControl) {
    const StoredPort cases[] = {
        {'0', "COM1", "Com 1 OK: 9600,N,8,1 echo:0", "1"},
        {'3', "COM3", "Com 3 OK: 9600,N,8,1 echo:0", "3"},
        {'7', nullptr, "Com 7 ERR: 9600,N,8,1 echo:0", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir scratch;
        scratch.write("vemo.dat", exampleSettingsFile(c.text));
        PtyPair pty;
        if (c.link) pty.linkAs(c.link);
        RecordingMessageSink sink;
        auto window = start();
        EXPECT_EQ(window->controlText(kStatusLine), c.status);
        EXPECT_EQ(window->controlText(kPortNumber), c.carrier);
        const QString tip = window->control(kStatusLine)->toolTip();
        EXPECT_FALSE(tip.isEmpty());
        if (!c.link) { // port 7 has no device, and the tip says why the open failed
            EXPECT_TRUE(tip.contains("COM7")) << tip.toStdString();
        }
    }
}

// A settings file that cannot be used whole: one message names the file and what was wrong,
// and the window reads the port with whatever could be loaded.
TEST_F(MainWindowTest, ASettingsFileInPartDamagedStillStartsTheCaptureAndSaysWhy) {
    const qint64 overlong = kMaxTextLength + 1;
    QByteArray longPath =
        QByteArray::fromHex("FF FF FF") + QByteArray(4, '\0') + QByteArray(overlong, 'a');
    for (int i = 0; i < 4; ++i)
        longPath[3 + i] = char(overlong >> (8 * i) & 0xFF);
    // "pr\u0394be.log" as the UTF-16 form of a text holds it.
    const QByteArray wide =
        QByteArray::fromHex("FF FE FF 09") +
        QByteArray::fromRawData(reinterpret_cast<const char*>(u"pr\u0394be.log"), 18);
    struct Case {
        const char* name;
        QByteArray file;
        MessageIcon icon;
        std::vector<std::string> said; // each in the one message
        std::string logPath, p1FullScaleCounts, p2MinTemp;
    };
    const Case cases[] = {
        {"a file that ends inside field 12",
         exampleSettingsFile().left(48),
         MessageIcon::Stop,
         {"vemo.dat is damaged: " + kEndOfFile, "before the damage are used"},
         "probe.log",
         "32767",
         "-10"},
        {"a text beyond the limit",
         exampleSettingsFile().replace("\x09probe.log", longPath),
         MessageIcon::Stop,
         {"vemo.dat is damaged: ", "None of its settings"},
         "",
         "0",
         "0"},
        {"a UTF-16 text the code page cannot hold",
         exampleSettingsFile().replace("\x09probe.log", wide),
         MessageIcon::Stop,
         {"vemo.dat is damaged: ", "U+0394", "None of its settings"},
         "",
         "0",
         "0"},
        {"one field that is no number",
         exampleSettingsFile().replace("\x05"
                                       "32767\x01",
                                       "\x05"
                                       "32w67\x01"),
         MessageIcon::Exclamation,
         {"in vemo.dat", "P1 Full Scale Counts \"32w67\": Please enter a positive integer."},
         "probe.log",
         "0",
         "-10"},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        PtyPair pty;
        auto window = startOn(c.file, pty);
        ASSERT_EQ(messages.shown.size(), 1u) << c.name;
        EXPECT_EQ(messages.shown[0].icon, c.icon) << c.name;
        for (const std::string& part : c.said)
            EXPECT_NE(messages.shown[0].text.find(part), std::string::npos)
                << c.name << ": " << messages.shown[0].text;
        EXPECT_EQ(window->controlText(kLogPath), c.logPath) << c.name;
        EXPECT_EQ(window->controlText(kP1FullScaleCounts), c.p1FullScaleCounts) << c.name;
        EXPECT_EQ(window->controlText(kP2MinTemp), c.p2MinTemp) << c.name;
        EXPECT_TRUE(window->m_comm.GetPortOpen())
            << c.name << ": " << window->controlToolTip(kStatusLine).toStdString();
        EXPECT_TRUE(window->controlText(kStatusLine).starts_with("Com 1 OK: ")) << c.name;
        pty.write("XSMADC,16384,16384,0\n");
        EXPECT_EVENTUALLY_EQ(window->controlText(kP1Display).empty(), false, 5000);
    }
}

// Probe 2's sound fields are used although probe 1 has a bad one, and Save & Exit then
// stores what the window uses: the next start finds nothing wrong.
TEST_F(MainWindowTest, ABadFieldLeavesTheOthersInUseAndTheNextSaveWhole) {
    PtyPair pty;
    auto window = startOn(exampleSettingsFile().replace("\x05"
                                                        "32767\x01",
                                                        "\x05"
                                                        "32w67\x01"),
                          pty);
    ASSERT_EQ(messages.shown.size(), 1u);
    pty.write("XSMADC,16384,16384,0\n");
    EXPECT_EVENTUALLY_EQ(window->controlText(kP2Display),
                         "15.5 \xB0"
                         "C",
                         5000);
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages.shown.size(), 1u);
    messages.shown.clear();
    window = start();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().front();
    EXPECT_EQ(window->controlText(kP1FullScaleCounts), "0");
    EXPECT_EQ(window->controlText(kP2FullScaleCounts), "32767");
}

// A value the exchange refuses at Save & Exit leaves the file as it was and the port reading.
TEST_F(MainWindowTest, SaveAndExitWithAnInvalidValueWritesNothingAndKeepsReading) {
    PtyPair pty;
    auto window = startOn(exampleSettingsFile(), pty);
    window->setControlText(kP1FullScaleCounts, "40000");
    QFile::remove("vemo.dat");
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(messages.texts(),
              std::vector<std::string>{"Please enter an integer between 0 and 32767."});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists("vemo.dat"));
    EXPECT_TRUE(window->m_comm.GetPortOpen());
    pty.write("XSMADC,1,2,3\n");
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine), "Data Received", 5000);
}

// Every action by keyboard alone: the focus starts on Quit, Tab goes round Logging, Setup
// and Save & Exit, and Space on Save & Exit saves and ends the window.
TEST_F(MainWindowTest, TabReachesEveryButtonAndSaveAndExitByKeyboard) {
    PtyPair pty;
    auto window = startOn(exampleSettingsFile(), pty);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const int order[] = {Dialog::Cancel, kLoggingSwitch, kSetupButton, Dialog::Ok, Dialog::Cancel};
    for (const int id : order) {
        EXPECT_EQ(QApplication::focusWidget(), window->control(id)) << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), window->control(Dialog::Ok));
    QFile::remove("vemo.dat");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dir.read("vemo.dat"), exampleSettingsFile());
}

TEST_F(MainWindowTest, ReceivedLinesUpdateDisplaysAndStatus) {
    PtyPair pty;
    auto window = startOnExample(pty);
    send(pty, *window, "XSMADC,16384,100,200\n", "Data Received");
    EXPECT_EQ(window->controlText(kP1Display), "50.0 \xB0"
                                               "C");
    EXPECT_EQ(window->controlText(kP2Display), "-9.3 \xB0"
                                               "C");
    send(pty, *window, "xsmadc,40000,0,0\n", "P1 Counts Out Of Range");
    EXPECT_EQ(window->controlText(kP1Display), "(122.1) \xB0"
                                               "C");
    send(pty, *window, "garbage\n", "Invalid Data: 'GARBAGE'");
    EXPECT_EQ(window->controlText(kP1Display), "(122.1) \xB0"
                                               "C");
}

TEST_F(MainWindowTest, LoggingSwitchLogsSamplesWithAHeaderOncePerRun) {
    PtyPair pty;
    auto window = startOnExample(pty);
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    EXPECT_EQ(window->controlText(kLoggingSwitch), "Logging Enabled");
    send(pty, *window, "XSMADC,1,2,3\n", "Writing Data");
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    EXPECT_EQ(window->controlText(kLoggingSwitch), "Logging Disabled");
    EXPECT_EQ(window->checkState(kLoggingSwitch), 0);
    send(pty, *window, "XSMADC,4,5,6\n", "Data Received");
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    send(pty, *window, "XSMADC,40000,8,9\n", "P1 Counts Out Of Range");
    EXPECT_EQ(dir.read("probe.log"), "Begin Logging...Data Format:\r\n"
                                     "WWW MMM DD HH:MM:SS (gmt) YYYY JJJ cccc cccc cccc\r\n"
                                     "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"
                                     "Thu Jul 13 18:03:22 2000 194 40000 8 9\r\n");
}

TEST_F(MainWindowTest, QuitEscapeAndTheCloseBoxNeverWriteTheFile) {
    const std::function<void(CProbeDlg&)> ways[] = {
        [](CProbeDlg& w) { QTest::mouseClick(w.control(Dialog::Cancel), Qt::LeftButton); },
        [](CProbeDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](CProbeDlg& w) { w.close(); },
    };
    PtyPair pty;
    pty.linkAs("COM1");
    for (const auto& leave : ways) {
        auto window = start();
        ASSERT_TRUE(window->m_comm.GetPortOpen());
        leave(*window);
        EXPECT_EQ(window->result(), Dialog::Cancel);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->m_comm.GetPortOpen());
        EXPECT_FALSE(QFile::exists("vemo.dat"));
    }
}

TEST_F(MainWindowTest, StatusLineShowsTheEchoBox) {
    dir.write("vemo.dat", exampleSettingsFile('1', '1'));
    PtyPair pty;
    pty.linkAs("COM1");
    auto window = start();
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 OK: 9600,N,8,1 echo:1");
    EXPECT_EQ(window->m_echo, 1);
    send(pty, *window, "XXSSMMAADDCC,,11,,22,,33\n", "Data Received"); // every character twice
    EXPECT_EQ(window->controlText(kP1Display), "0.0 \xB0"
                                               "C");
}

TEST_F(MainWindowTest, AboutBoxIsModalWhileSamplesKeepArriving) {
    PtyPair pty;
    auto window = startOnExample(pty);
    std::string caption, statusBehind;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle().toStdString();
        pty.write("XSMADC,0,0,0\n");
        EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine), std::string("Data Received"), 5000);
        statusBehind = window->controlText(kStatusLine);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    window->sendSysCommand(16);
    EXPECT_EQ(caption, "About Vemo");
    EXPECT_EQ(statusBehind, "Data Received");
    EXPECT_TRUE(window->m_comm.GetPortOpen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->m_p1FullScaleCounts, 32767u);
}

// The adapter pulled while samples flow with logging on: the status line turns to ERR with
// the reason in its tool tip, and the line cut off is dropped. A converter linked anew as
// COM1 (as vemo-sim started again does) makes samples flow and logging go on, without a
// second header.
TEST_F(MainWindowTest, ALostDeviceShowsErrAndComesBackUnderItsLink) {
    auto pty = std::make_unique<PtyPair>();
    auto window = startOnExample(*pty);
    window->component(kSerialControl)->findChild<QTimer*>()->setInterval(20);
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    send(*pty, *window, "XSMADC,1,2,3\n", "Writing Data");
    pty->write("XSMADC,7");
    EXPECT_EVENTUALLY_EQ(pty->pendingInput(), 0, 5000);
    QCoreApplication::processEvents();
    const std::string lost = "COM1 (" + pty->slavePath().toStdString() + ") was lost: ";

    pty->closeMaster();
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine),
                         std::string("Com 1 ERR: 9600,N,8,1 echo:0"), 5000);
    EXPECT_EQ(window->controlToolTip(kStatusLine).toStdString().rfind(lost, 0), 0u)
        << window->controlToolTip(kStatusLine).toStdString();
    EXPECT_EQ(window->controlText(kLoggingSwitch), "Logging Enabled");

    pty = std::make_unique<PtyPair>();
    pty->linkAs("COM1");
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine),
                         std::string("Com 1 OK: 9600,N,8,1 echo:0"), 5000);
    EXPECT_EQ(window->controlToolTip(kStatusLine),
              "COM1 is " + pty->slavePath() + "\nInvalid lines since start: 0");
    send(*pty, *window, ",8,9\nXSMADC,10,20,30\n", "Writing Data");
    EXPECT_EQ(dir.read("probe.log"), QByteArray(kLogHeader) +
                                         "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n"
                                         "Thu Jul 13 18:03:22 2000 194 10 20 30\r\n");
}

// Log paths that cannot take a sample: the status line says which file and why, first, and a
// range message follows, all in red, as a port that is not open; the tool tip has the full
// path. Nothing waits on a FIFO. The count out of range is a probe fault, whose event goes to
// alarms.csv beside the log: in a missing folder that fails too, and the tool tip says so under
// the log's failure until an event is written.
TEST_F(MainWindowTest, ALogFailureStaysInTheStatusLineUntilASampleIsWritten) {
    PtyPair pty;
    auto window = startOnExample(pty);
    const auto colour = [&] {
        return window->control(kStatusLine)->palette().color(QPalette::WindowText);
    };
    const QColor ownColour =
        QApplication::palette(window->control(kStatusLine)).color(QPalette::WindowText);
    ASSERT_NE(ownColour, kErrColour);
    EXPECT_EQ(colour(), ownColour);
    QDir().mkdir("folder");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    const QString here = QDir::currentPath();
    const std::tuple<std::string, std::string, QString, QString> cases[] = {
        {"missing/probe.log", "Cannot write probe.log: No such file or directory",
         "Cannot write " + here + "/missing/probe.log: No such file or directory",
         "\nCannot write " + here + "/missing/alarms.csv: No such file or directory"},
        {"fifo", "Cannot write fifo: no program is reading from it",
         "Cannot write " + here + "/fifo: no program is reading from it", ""},
        {"folder", "Cannot write folder: Is a directory",
         "Cannot write " + here + "/folder: Is a directory", ""},
    };
    QTest::mouseClick(window->control(kLoggingSwitch), Qt::LeftButton);
    const QString portTip = "COM1 is " + pty.slavePath();
    int invalid = 0;
    // The tests run without a session bus: the first alarm tells that there are no desktop
    // notifications, and the tool tip keeps saying so.
    QString noNotifications;
    const auto counted = [&](const QString& tip) {
        return tip + noNotifications + "\nInvalid lines since start: " + QString::number(invalid);
    };
    for (const auto& [path, status, tip, alarmTip] : cases) {
        window->setControlText(kLogPath, path);
        send(pty, *window, "XSMADC,1,2,3\n", status);
        EXPECT_EQ(window->controlToolTip(kStatusLine), counted(tip));
        EXPECT_EQ(colour(), kErrColour) << status;
        send(pty, *window, "XSMADC,40000,2,3\n", status + "; P1 Counts Out Of Range");
        noNotifications = "\nno desktop notifications: no D-Bus session bus";
        send(pty, *window, "junk\n", status + "; Invalid Data: 'JUNK'");
        ++invalid;
        EXPECT_EQ(window->controlToolTip(kStatusLine), counted(tip + alarmTip));
    }
    window->setControlText(kLogPath, "probe.log");
    send(pty, *window, "XSMADC,1,2,3\n", "Writing Data");
    EXPECT_EQ(window->controlToolTip(kStatusLine), counted(portTip));
    EXPECT_EQ(colour(), ownColour);
    EXPECT_EQ(dir.read("probe.log"),
              QByteArray(kLogHeader) + "Thu Jul 13 18:03:22 2000 194 1 2 3\r\n");
}

// Each invalid line soon gives way to the next sample in the status line; the tool tip keeps
// their count since the start, through a loss of the device and a Setup, whose port texts
// it follows.
TEST_F(MainWindowTest, TheStatusToolTipCountsInvalidLinesSinceTheStart) {
    auto pty = std::make_unique<PtyPair>();
    auto window = startOnExample(*pty);
    window->component(kSerialControl)->findChild<QTimer*>()->setInterval(20);
    const auto tip = [&] { return window->controlToolTip(kStatusLine).toStdString(); };
    const std::string opened = "COM1 is " + pty->slavePath().toStdString();
    EXPECT_EQ(tip(), opened + "\nInvalid lines since start: 0");
    send(*pty, *window, "junk\nXSMADC,1,2,3\n\nXSMADC,-1,2,3\nXSMADC,1,2,3\n", "Data Received");
    EXPECT_EQ(tip(), opened + "\nInvalid lines since start: 3");

    pty->closeMaster();
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine),
                         std::string("Com 1 ERR: 9600,N,8,1 echo:0"), 5000);
    EXPECT_TRUE(tip().starts_with("COM1 (")) << tip();
    EXPECT_TRUE(tip().ends_with("\nInvalid lines since start: 3")) << tip();
    pty = std::make_unique<PtyPair>();
    pty->linkAs("COM1");
    EXPECT_EVENTUALLY_EQ(window->m_comm.GetPortOpen(), true, 5000);
    send(*pty, *window, "XSMADC,junk\n", "Invalid Data: 'XSMADC,JUNK'");
    EXPECT_EQ(tip(),
              "COM1 is " + pty->slavePath().toStdString() + "\nInvalid lines since start: 4");
}

// A vemo.dat that cannot be written keeps the window open and reading, with a message that
// names the file and why, so that the user can fix it and save again.
TEST_F(MainWindowTest, AFailedSaveKeepsTheWindowOpenAndReading) {
    PtyPair pty;
    auto window = startOnExample(pty);
    ASSERT_EQ(::chmod("vemo.dat", 0444), 0);
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("The settings could not be saved to vemo.dat: the file "
                                           "is read-only",
                                           0),
              0u)
        << messages.shown[0].text;
    EXPECT_TRUE(window->isVisible());
    send(pty, *window, "XSMADC,1,2,3\n", "Data Received");

    ASSERT_EQ(::chmod("vemo.dat", 0644), 0);
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(window->result(), Dialog::Ok);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Texts from the settings file reach the tool tip as they are: Qt would read one that looks
// like HTML as rich text and load the image it names.
TEST_F(MainWindowTest, TheStatusToolTipIsPlainText) {
    const QByteArray html = "<img src=/dev/zero>,N,8,1";
    QByteArray file = exampleSettingsFile();
    file.replace("\x0a"
                 "9600,N,8,1",
                 char(html.size()) + html);
    dir.write("vemo.dat", file);
    auto window = start();
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 ERR: " + html.toStdString() + " echo:0");
    const QString tip = window->controlToolTip(kStatusLine);
    EXPECT_TRUE(tip.contains("\"" + html + "\"")) << tip.toStdString();
    EXPECT_FALSE(window->control(kStatusLine)->toolTip().contains("<img"));
}

// The window as drawn: both temperatures and the status in their fields, and nothing of the
// hidden carriers, which sit in the top-left corner, above and left of the group box.
TEST_F(MainWindowTest, TheWindowDrawsTheReadingsAndNoHiddenControl) {
    PtyPair pty;
    auto window = startOnExample(pty);
    send(pty, *window, "XSMADC,16384,100,200\n", "Data Received");
    const auto* status = static_cast<QLabel*>(window->control(kStatusLine));
    EXPECT_EVENTUALLY_EQ(status->text(), QString("Data Received"), 5000); // paced
    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), window->size());
    // Inside its frame, a field with a text in it has pixels of other colours than its
    // background's.
    for (const int id : {kP1Display, kP2Display, kStatusLine}) {
        const QRect inside = window->control(id)->geometry().adjusted(3, 3, -3, -3);
        const QColor background = shot.pixelColor(inside.topLeft());
        EXPECT_GT(inside.width() * inside.height() - pixelsNear(shot, background, inside), 30)
            << id;
    }
    const QWidget* frame = window->findChild<QGroupBox*>();
    ASSERT_NE(frame, nullptr);
    const QRect corner(0, 0, frame->x(), frame->y());
    const QColor background = shot.pixelColor(0, 0);
    EXPECT_EQ(pixelsNear(shot, background, corner), corner.width() * corner.height());
}

} // namespace
