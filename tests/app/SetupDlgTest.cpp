/*
 * Drives the Setup dialog at three depths: alone, behind the main window's Setup button, and all
 * the way to the bytes of vemo.dat. The first tests build a CSetupDlg straight from its members
 * and press OK, checking what the boxes show, what is refused and what the members hold
 * afterwards. The later ones use a main window reading a pseudo-terminal as COM1; since the dialog
 * is modal there, its actions are queued before the click that opens it. Message sinks record what
 * would be shown to the user, so a test can require one exact message or none.
 */
#include "SetupDlg.h"
#include "MainWindowFixture.h"
#include "PortLock.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The dialog on its own, without a main window or a port.
class SetupDlgTest : public ::testing::Test {
protected:
    // The members are set before create(), because the tests read the boxes straight after this
    // call and expect them to be filled from these values. The caller owns the dialog, which is
    // shown but not run modally, so the test goes on while it is up.
    std::unique_ptr<CSetupDlg> open(const std::string& lineSettings, std::int16_t port = 2) {
        auto dialog = std::make_unique<CSetupDlg>();
        dialog->m_commSettings = lineSettings;
        dialog->m_commPort = port;
        EXPECT_TRUE(dialog->create());
        dialog->show();
        return dialog;
    }
    // The order must stay speed, parity, data bits, stop bits: the result is compared as a whole
    // with LineSettingsCase::shown.
    static std::vector<std::string> boxes(const CSetupDlg& d) {
        return {d.controlText(kSpeedBox), d.controlText(kParityBox), d.controlText(kDataBitsBox),
                d.controlText(kStopBitsBox)};
    }

    RecordingMessageSink messages;
};

// One line-settings string on its round trip: as stored, as split over the boxes, and as joined
// again when OK is clicked with nothing edited.
struct LineSettingsCase {
    std::string stored;
    std::vector<std::string> shown; // speed, parity, data bits, stop bits
    std::string afterOk;
};

TEST_F(SetupDlgTest, SplitsTheLineSettingsOverFourBoxesAndJoinsThemOnOk) {
    // Missing parts come up as defaults: "" gives 9600,N,8,1 and "9600,N,8" gains the stop bit 1.
    // A lower-case n turns into N, while the unknown values in "9600,x,9,3" pass through as they
    // are. The speed "1" comes up as 110, and OK then stores 110, so opening and confirming can
    // change the stored text.
    const LineSettingsCase cases[] = {
        {"9600,n,8,1", {"9600", "N", "8", "1"}, "9600,N,8,1"},
        {"19200,E,7,1.5", {"19200", "E", "7", "1.5"}, "19200,E,7,1.5"},
        {"", {"9600", "N", "8", "1"}, "9600,N,8,1"},
        {"9600,N,8", {"9600", "N", "8", "1"}, "9600,N,8,1"},
        {"115200,N,8,1", {"115200", "N", "8", "1"}, "115200,N,8,1"},
        {"9600,x,9,3", {"9600", "x", "9", "3"}, "9600,x,9,3"},
        {"1,N,8,1", {"110", "N", "8", "1"}, "110,N,8,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto dialog = open(c.stored);
        EXPECT_EQ(boxes(*dialog), c.shown);
        QTest::mouseClick(dialog->control(Dialog::Ok), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), Dialog::Ok);
        EXPECT_EQ(dialog->m_commSettings, c.afterOk);
    }
    // Even the odd values above are accepted without a word; only the fields in the refusal tests
    // below bring up a message.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SetupDlgTest, OpensWithListsFilledAndTheFocusOnOk) {
    auto dialog = open("9600,N,8,1", 3);
    dialog->activateWindow();
    // Qt reports a focus widget only for the active window, so the check of the focus has to wait
    // for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), dialog->control(Dialog::Ok));
    EXPECT_EQ(dialog->controlText(kPortBox), "3");
    EXPECT_EQ(dialog->controlText(kP1Channel), "0"); // an empty channel selects the first entry
    EXPECT_EQ(dialog->windowTitle(), "Setup");
}

// The texts typed into one dialog, in that order, with the single message expected and the control
// that must have the focus afterwards.
struct RefusedField {
    const char* name;
    std::vector<std::pair<int, std::string>> typed;
    std::string message;
    int focus;
};

TEST_F(SetupDlgTest, RefusedFieldsKeepTheDialogOpenWithTheFirstMessage) {
    // Two rows fix the order of the checks, which is not the order of typing. With "abc" as a
    // temperature and 40000 as counts, the counts are reported; with channel 7 and counts 40000,
    // the channel is. So channels come before counts and counts before temperatures, and only the
    // first failure is told.
    const RefusedField cases[] = {
        {"port out of range",
         {{kPortBox, "5"}},
         "Please enter an integer between 1 and 4.",
         kPortBox},
        {"counts with text",
         {{kP1FullScaleCounts, "12abc"}},
         "Please enter a positive integer.",
         kP1FullScaleCounts},
        {"counts out of range",
         {{kP2MinCounts, "40000"}},
         "Please enter an integer between 0 and 32767.",
         kP2MinCounts},
        {"counts before temperature",
         {{kP1FullScaleTemp, "abc"}, {kP1FullScaleCounts, "40000"}},
         "Please enter an integer between 0 and 32767.",
         kP1FullScaleCounts},
        {"temperature", {{kP1FullScaleTemp, "abc"}}, "Please enter a number.", kP1FullScaleTemp},
        {"offset that is no number", {{kP2Offset, "nan"}}, "Please enter a number.", kP2Offset},
        {"channel beyond the list",
         {{kP2Channel, "7"}, {kP1FullScaleCounts, "40000"}},
         "Please enter an integer between 0 and 2.",
         kP2Channel},
        {"channel below the list",
         {{kP1Channel, "-1"}},
         "Please enter an integer between 0 and 2.",
         kP1Channel},
        {"empty channel",
         {{kP1Channel, ""}},
         "Please enter an integer between 0 and 2.",
         kP1Channel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A sink for each case, so that its texts hold the messages of this case alone.
        RecordingMessageSink sink;
        auto dialog = open("9600,N,8,1");
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        for (const auto& [id, text] : c.typed)
            dialog->setControlText(id, text);
        QTest::mouseClick(dialog->control(Dialog::Ok), Qt::LeftButton);
        EXPECT_EQ(sink.texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dialog->isVisible());
        QWidget* focus = QApplication::focusWidget();
        // The focus may be on the control itself or on a direct child of it, such as the line edit
        // inside an editable combo box.
        EXPECT_TRUE(focus == dialog->control(c.focus) ||
                    focus->parentWidget() == dialog->control(c.focus))
            << focus->metaObject()->className() << " "
            << focus->parentWidget()->metaObject()->className();
    }
}

// A character the settings file cannot hold is named, and the dialog stays open with the
// focus on the text that holds it; once it is gone, OK closes the dialog.
TEST_F(SetupDlgTest, RefusesACharacterOutsideTheCodePage) {
    const std::tuple<int, QString, std::string> cases[] = {
        {kLogPath, QStringLiteral("Temp-\u0394.log"), "U+0394 (character 6)"},
        {kLogPath, QStringLiteral("run\U0001F600.log"), "U+1F600 (character 4)"},
        {kSpeedBox, QStringLiteral("96\u2070"), "U+2070 (character 3)"},
    };
    for (const auto& [id, text, named] : cases) {
        SCOPED_TRACE(named);
        RecordingMessageSink sink;
        auto dialog = open("9600,N,8,1");
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // The text goes in through the Qt widgets, because setControlText takes a byte string in
        // the code page and could not carry these characters. The cast to QLineEdit fails for the
        // speed box, which is a combo box.
        if (auto* edit = qobject_cast<QLineEdit*>(dialog->control(id)))
            edit->setText(text);
        else
            qobject_cast<QComboBox*>(dialog->control(id))->setEditText(text);
        QTest::mouseClick(dialog->control(Dialog::Ok), Qt::LeftButton);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_NE(sink.shown[0].text.find("character " + named), std::string::npos)
            << sink.shown[0].text;
        EXPECT_TRUE(dialog->isVisible());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == dialog->control(id) || focus->parentWidget() == dialog->control(id));

        // Only the refused text is replaced, in the same dialog. The sink must still hold one
        // message after the second OK, which shows that the corrected text is accepted silently.
        dialog->setControlText(id, id == kLogPath ? "Temp-\x80.log" : "9600"); // the euro sign fits
        QTest::mouseClick(dialog->control(Dialog::Ok), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), Dialog::Ok);
        EXPECT_EQ(sink.shown.size(), 1u);
    }
}

TEST_F(SetupDlgTest, EchoBoxSetsTheFlag) {
    auto dialog = open("9600,N,8,1");
    QTest::mouseClick(dialog->control(kEcho), Qt::LeftButton);
    QTest::mouseClick(dialog->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog->m_echo, 1);
}

// The Setup button of the main window, with the real dialog driven while it runs modally.
class SetupButtonTest : public MainWindowFixture {
protected:
    // Port 1 is open on the pseudo-terminal before each test, so the tests can see it closed and
    // opened again around Setup.
    void SetUp() override {
        window = startOn(exampleSettingsFile(), pty);
        ASSERT_TRUE(window->isVisible());
    }
    // Runs the Setup dialog; `drive` acts on it while it is up.
    void runSetup(const std::function<void(CSetupDlg&)>& drive) {
        // The timer has to be queued before the click: the click does not return until the dialog
        // has ended, so the timer fires inside the dialog's own event loop. For the same reason
        // the captures by reference stay valid. `drive` must end the dialog, or runSetup does not
        // return.
        QTimer::singleShot(0, [&] {
            auto* setup = dynamic_cast<CSetupDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(setup, nullptr);
            // Taken before `drive` acts, so it tells the state of the port while Setup is merely
            // open.
            portOpenDuringSetup = window->m_comm.GetPortOpen();
            drive(*setup);
        });
        QTest::mouseClick(window->control(kSetupButton), Qt::LeftButton);
    }

    // Declared before the window and so destroyed after it: the terminal outlives the port that
    // reads from it.
    PtyPair pty;
    std::unique_ptr<CProbeDlg> window;
    // Starts as true, so that a check for a closed port fails if the dialog never came up.
    bool portOpenDuringSetup = true;
};

// A stop signal that comes while Setup is open ends Setup and then the window, and nothing
// opens the port again on the way out: its lock goes. Nothing is saved or asked.
TEST_F(SetupButtonTest, AStopSignalEndsSetupAndTheWindowWithThePortClosed) {
    const QString lockFile = portLockFile(QFileInfo(pty.slavePath()).canonicalFilePath());
    // The lock must exist first; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(QFile::exists(lockFile)) << lockFile.toStdString();
    const QByteArray settings = dir.read("vemo.dat");
    bool setupEnded = false;
    runSetup([&](CSetupDlg& setup) {
        // An edit that must be lost: the counts are still 32767 at the end and the file is
        // unchanged.
        setup.setControlText(kP1FullScaleCounts, "123");
        QObject::connect(&setup, &QDialog::finished, [&] { setupEnded = true; });
        window->OnStopSignal();
    });
    EXPECT_TRUE(setupEnded);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), Dialog::Cancel);
    EXPECT_FALSE(window->m_comm.GetPortOpen());
    EXPECT_FALSE(QFile::exists(lockFile));
    EXPECT_EQ(window->m_p1FullScaleCounts, 32767u);
    EXPECT_EQ(dir.read("vemo.dat"), settings);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SetupButtonTest, CancelChangesNothingAndReopensThePort) {
    // Overwrites the status line, so that the "Com 1 OK" expected below can only come from the
    // port being opened again.
    window->setControlText(kStatusLine, "Data Received");
    runSetup([](CSetupDlg& setup) {
        setup.setControlText(kP1FullScaleCounts, "123");
        setup.setControlText(kLogPath, "other.log");
        QTest::keyClick(&setup, Qt::Key_Escape);
    });
    EXPECT_FALSE(portOpenDuringSetup);
    EXPECT_TRUE(window->m_comm.GetPortOpen());
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 OK: 9600,N,8,1 echo:0");
    EXPECT_EQ(window->m_p1FullScaleCounts, 32767u);
    EXPECT_EQ(window->controlText(kP1FullScaleCounts), "32767");
    EXPECT_EQ(window->controlText(kLogPath), "probe.log");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SetupButtonTest, OkCopiesTheSettingsBackAndReconfiguresThePort) {
    PtyPair other;
    // The link must be there before Setup runs, because the port is opened again before runSetup
    // returns.
    other.linkAs("COM3");
    runSetup([](CSetupDlg& setup) {
        setup.selectComboPrefix(kPortBox, "3");
        setup.selectComboPrefix(kSpeedBox, "19200");
        setup.setControlText(kP1Offset, "1.25");
        setup.setControlText(kLogPath, "new.log");
        setup.selectComboPrefix(kP1Channel, "2");
        QTest::mouseClick(setup.control(kEcho), Qt::LeftButton);
        QTest::mouseClick(setup.control(Dialog::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(window->controlText(kStatusLine), "Com 3 OK: 19200,N,8,1 echo:1");
    EXPECT_EQ(window->m_p1Offset, 1.25f);
    EXPECT_EQ(window->controlText(kP1Offset), "1.25");
    EXPECT_EQ(window->controlText(kLogPath), "new.log");
    EXPECT_EQ(window->comboSelection(kP1Channel), 2);
    EXPECT_EQ(window->controlText(kPortNumber), "3");
    EXPECT_EQ(window->controlText(kLineSettings), "19200,N,8,1");
    EXPECT_EQ(window->checkState(kEcho), 1);

    // The new port delivers, on the new channel, with every character echoed.
    other.write("XXSSMMAADDCC,,00,,00,,1166338844\n");
    EXPECT_EVENTUALLY_EQ(window->controlText(kStatusLine), std::string("Data Received"), 5000);
    // With the doubled characters reduced to one, the line reads XSMADC,0,0,16384. Channel 2 is
    // the third count; 16384 of 32767 on a scale of 0 to 100 gives 50.0, and the new offset of
    // 1.25 makes 51.25, shown as 51.3.
    EXPECT_EQ(window->controlText(kP1Display), "51.3 \xB0"
                                               "C");
}

// The converter goes while Setup is open and its COM1 link goes with it: OK or Cancel, port
// 1 stays bound to it and does not fall back to the first system port; a new port number
// ends the binding.
TEST_F(SetupButtonTest, ADeviceLostDuringSetupIsNotReplacedByTheNextSystemPort) {
    PtyPair systemPort;
    // System ports are named without their directory, so mid(5) cuts off "/dev/". The list is
    // shared by the whole process and the function refers to a local terminal, hence the reset at
    // the end of the test.
    SerialComponent::setSystemPorts([&] { return QStringList{systemPort.slavePath().mid(5)}; });
    const std::string lost =
        "COM1 (" + pty.slavePath().toStdString() + ") was lost while the port was closed: ";
    // Return stands for OK and Escape for Cancel. The second round starts with the device already
    // gone and must end in the same state.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        runSetup([&](CSetupDlg& setup) {
            pty.closeMaster();
            QFile::remove("COM1");
            QTest::keyClick(&setup, key);
        });
        EXPECT_EQ(window->controlText(kStatusLine), "Com 1 ERR: 9600,N,8,1 echo:0");
        // Finding the text at position 0 means that the tool tip starts with it; the reason that
        // follows is left open.
        EXPECT_EQ(window->controlToolTip(kStatusLine).toStdString().rfind(lost, 0), 0u)
            << window->controlToolTip(kStatusLine).toStdString();
    }
    // Choosing port 2 releases port 1 from the lost device. When port 1 is chosen again, with no
    // COM1 link left, it falls to the first system port.
    runSetup([](CSetupDlg& setup) {
        setup.selectComboPrefix(kPortBox, "2");
        QTest::keyClick(&setup, Qt::Key_Return);
    });
    runSetup([](CSetupDlg& setup) {
        setup.selectComboPrefix(kPortBox, "1");
        QTest::keyClick(&setup, Qt::Key_Return);
    });
    EXPECT_EQ(window->controlText(kStatusLine), "Com 1 OK: 9600,N,8,1 echo:0");
    EXPECT_EQ(window->m_comm.GetDeviceName(), systemPort.slavePath());
    SerialComponent::setSystemPorts([] { return QStringList{}; });
}

// Each of the sixteen fields on its way from the Setup dialog to the file: edited in Setup,
// OK, Save & Exit, and the example file comes back with just that field changed.
struct FieldRow {
    const char* name;
    // Acts on the open dialog but must leave OK to the test, which clicks it afterwards.
    std::function<void(CSetupDlg&)> edit;
    int field; // 1 to 16, in file order
    // The field as it must stand in the file, including its encoding.
    QByteArray bytes;
};

// Found by GoogleTest through the argument's namespace; without it a failing row would be printed
// as raw bytes.
void PrintTo(const FieldRow& row, std::ostream* out) {
    *out << row.name;
}

void type(CSetupDlg& setup, int id, const std::string& text) {
    setup.setControlText(id, text);
}

// Each row runs as a test of its own, with a fresh main window and settings file.
class SetupToFileTest : public SetupButtonTest, public ::testing::WithParamInterface<FieldRow> {};

TEST_P(SetupToFileTest, SaveAndExitWritesTheEditedField) {
    const FieldRow& row = GetParam();
    runSetup([&](CSetupDlg& setup) {
        row.edit(setup);
        QTest::mouseClick(setup.control(Dialog::Ok), Qt::LeftButton);
    });
    // This is the OK of the main window, not of Setup: it saves the settings and closes the
    // window.
    QTest::mouseClick(window->control(Dialog::Ok), Qt::LeftButton);
    EXPECT_EQ(window->result(), Dialog::Ok);
    // The whole file is compared, so a change that spills into another field fails too. Hex keeps
    // a mismatch readable.
    EXPECT_EQ(dir.read("vemo.dat").toHex(' '), exampleWith(row.field, row.bytes).toHex(' '));
    EXPECT_TRUE(messages.shown.empty());
}

// The two channels are stored as four-byte integers, lowest byte first, while the other fields,
// even the port and the echo flag, are stored as text.
const QByteArray kInt0 = QByteArray::fromHex("00 00 00 00");
const QByteArray kInt2 = QByteArray::fromHex("02 00 00 00");

// Numbers are written in their own form, not as typed: "120.0" is saved as "120" and " 7" as "7".
// A new row needs the field's place in the file and its encoded bytes.
INSTANTIATE_TEST_SUITE_P(
    Fields, SetupToFileTest,
    ::testing::Values(
        FieldRow{"P1MinCounts", [](auto& s) { type(s, kP1MinCounts, "12"); }, 1, shortString("12")},
        FieldRow{"P1FullScaleCounts", [](auto& s) { type(s, kP1FullScaleCounts, "30000"); }, 2,
                 shortString("30000")},
        FieldRow{"P1MinTemp", [](auto& s) { type(s, kP1MinTemp, "-5.5"); }, 3, shortString("-5.5")},
        FieldRow{"P1FullScaleTemp", [](auto& s) { type(s, kP1FullScaleTemp, "120.0"); }, 4,
                 shortString("120")},
        FieldRow{"P2MinCounts", [](auto& s) { type(s, kP2MinCounts, " 7"); }, 5, shortString("7")},
        FieldRow{"P2FullScaleCounts", [](auto& s) { type(s, kP2FullScaleCounts, "16000"); }, 6,
                 shortString("16000")},
        FieldRow{"P2MinTemp", [](auto& s) { type(s, kP2MinTemp, "-20"); }, 7, shortString("-20")},
        FieldRow{"P2FullScaleTemp", [](auto& s) { type(s, kP2FullScaleTemp, "75.25"); }, 8,
                 shortString("75.25")},
        FieldRow{"P1Offset", [](auto& s) { type(s, kP1Offset, "1.25"); }, 9, shortString("1.25")},
        FieldRow{"P2Offset", [](auto& s) { type(s, kP2Offset, "-0.5"); }, 10, shortString("-0.5")},
        FieldRow{"LogFile", [](auto& s) { type(s, kLogPath, "run 2.log"); }, 11,
                 shortString("run 2.log")},
        FieldRow{"P1Channel", [](auto& s) { s.selectComboPrefix(kP1Channel, "2"); }, 12, kInt2},
        FieldRow{"P2Channel", [](auto& s) { s.selectComboPrefix(kP2Channel, "0"); }, 13, kInt0},
        FieldRow{"Port", [](auto& s) { s.selectComboPrefix(kPortBox, "3"); }, 14, shortString("3")},
        FieldRow{"LineSettings",
                 [](auto& s) {
                     // Four boxes feed one field: their texts are joined by commas into a single
                     // string.
                     s.selectComboPrefix(kSpeedBox, "19200");
                     s.selectComboPrefix(kParityBox, "E");
                     s.selectComboPrefix(kDataBitsBox, "7");
                     s.selectComboPrefix(kStopBitsBox, "2");
                 },
                 15, shortString("19200,E,7,2")},
        FieldRow{"Echo", [](auto& s) { QTest::mouseClick(s.control(kEcho), Qt::LeftButton); }, 16,
                 shortString("1")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
