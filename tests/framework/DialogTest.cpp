/*
 * Drives a small dialog built from an in-memory template and checks its layout, focus order,
 * closing, error reporting, component events, paced texts and data exchange. The fixture registers
 * a component factory and turns hosting on before a test body runs, since the template holds a
 * component that create() needs. Clicks, window-menu commands and component events go through the
 * dialog's two tables to handlers that count, record or throw; a thrown error ends up as a message
 * in the recording sink rather than a box on screen. Exchange tests move values between the
 * dialog's members and its controls in the order DoDataExchange names them. Tests of paced texts
 * rely on the event loop not running between two plain statements, so a pending text can be told
 * from one the widget already has.
 */
#include "Dialog.h"
#include "Component.h"
#include "DataExchange.h"
#include "Error.h"
#include "PacedTexts.h"
#include "RecordingMessageSink.h"
#include "WaitFor.h"
#include "Win1252.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Unnumbered entries count on from the one before, so Path is 106 and ThrowsEmpty 301. The combo
// box test adds controls 500 and 501, so those ids must stay free here.
enum Id {
    Number = 100,
    Counts,
    Port,
    Channel,
    Echo,
    Toggle,
    Path,
    Throws = 300,
    ThrowsEmpty,
    Host = 400
};

// Tests depend on the order of the controls, as Tab walks them in it. Port and Host are hidden,
// and Path and the two Throw buttons lack TabStop, so the walk skips all five. The class name goes
// to the Host entry; passing an unregistered one makes a template whose window cannot be built.
DialogTemplate testTemplate(const std::string& componentClass = "test.component") {
    using namespace ControlFlag;
    DialogTemplate t;
    t.caption = "Test";
    t.size = {200, 120};
    // The placement test takes its factors from these rectangles: Path is 80 wide at y 70, Number
    // 40 wide at y 10. Changing either one means changing the 2 and the 7 there.
    t.controls = {
        {Number, ControlKind::Edit, "", {10, 10, 40, 12}, TabStop},
        {Counts, ControlKind::Edit, "", {10, 30, 40, 12}, TabStop},
        {Port, ControlKind::Edit, "", {10, 50, 40, 12}, Hidden},
        {Channel, ControlKind::ComboBox, "", {60, 10, 30, 50}, TabStop, {"0", "1", "2"}},
        {Echo, ControlKind::CheckBox, "Echo", {60, 30, 40, 10}, TabStop},
        {Toggle, ControlKind::CheckBox, "Off", {60, 50, 40, 14}, TabStop | PushLike},
        {Path, ControlKind::Edit, "", {10, 70, 80, 12}, 0},
        {Dialog::Ok, ControlKind::PushButton, "OK", {140, 10, 50, 14}, TabStop | DefaultButton},
        {Dialog::Cancel, ControlKind::PushButton, "Cancel", {140, 30, 50, 14}, TabStop},
        {Throws, ControlKind::PushButton, "Throw", {140, 50, 50, 14}, 0},
        {ThrowsEmpty, ControlKind::PushButton, "Throw empty", {140, 70, 50, 14}, 0},
        {Host, ControlKind::Component, "", {0, 0, 10, 10}, Hidden, {}, componentClass},
    };
    return t;
}

// Lets a test raise a component event from outside, as if the component had done so itself.
class TestComponent : public Component {
public:
    using Component::Component;
    void fire(int eventId) { raiseEvent(eventId); }
};

class TestDialog : public Dialog {
public:
    explicit TestDialog(const DialogTemplate& t)
        : Dialog(t) {}

    float number = 0;
    std::uint32_t counts = 0;
    std::int16_t port = 0;
    std::string channel, path;
    int echo = 0;
    int okCalls = 0, cancelCalls = 0, events = 0;
    std::vector<int> commands; // window-menu commands handled, by id

protected:
    // The order of these calls is what the exchange tests check. A failure at Port comes after
    // Number, Counts and Path have been stored and before Channel and Echo are reached.
    void DoDataExchange(DataExchange& dx) override {
        dx.number(Number, number);
        dx.unsignedInteger(Counts, counts, 0, 32767);
        dx.text(Path, path);
        dx.shortInteger(Port, port, 1, 4);
        dx.comboText(Channel, channel);
        dx.checkBox(Echo, echo);
    }
    // Counts the call before passing it on, so a test can see both that the override ran and,
    // through result(), that the base class closed the dialog with Ok.
    void OnOK() override {
        ++okCalls;
        Dialog::OnOK();
    }
    void OnCancel() override {
        ++cancelCalls;
        Dialog::OnCancel();
    }
    const MessageTable& messageTable() const override {
        // Static, so one table serves every TestDialog; this works because the entries name member
        // functions and hold nothing of a particular dialog. The SysCommand entry has id 0 and
        // still receives commands with other ids, such as 32.
        static const MessageTable table = {
            {Notify::Clicked, Throws, handler<&TestDialog::onThrow>()},
            {Notify::Clicked, ThrowsEmpty, handler<&TestDialog::onThrowEmpty>()},
            {Notify::SysCommand, 0, handler<&TestDialog::onCommand>()},
        };
        return table;
    }
    const EventTable& eventTable() const override {
        static const EventTable table = {{Host, 7, handler<&TestDialog::onEvent>()}};
        return table;
    }

private:
    // Both throwers let the error leave the handler. The one with text is shown with that text,
    // the empty one with a general message instead.
    void onThrow() { throw Error("boom"); }
    void onThrowEmpty() { throw Error(""); }
    // Records the id first and then hands it to the default handling. Without that second step a
    // Close command would be noted but would no longer cancel the dialog.
    void onCommand(int commandId) {
        commands.push_back(commandId);
        defaultSysCommand(commandId);
    }
    void onEvent() {
        // The count goes up before the throw, so after two events it stands at 2 although the
        // second one failed.
        if (++events == 2) throw Error("event failed");
    }
};

// Hosting is enabled for each test and disabled after it. The test of components that cannot be
// created disables it in its body as well, so disableHosting() runs twice there.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentRegistry::registerFactory(
            "test.component", [](QWidget* parent) { return new TestComponent(parent); });
        ComponentRegistry::enableHosting();
    }
    void TearDown() override { ComponentRegistry::disableHosting(); }

    // For tests that need real keyboard focus, which a window has only once it is active. The
    // ASSERT macros return from this helper alone, and they compile only in a function that
    // returns void.
    void showActive(Dialog& dialog) {
        ASSERT_TRUE(dialog.create());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    DialogTemplate tpl = testTemplate();
    // Takes the message boxes for the whole test. A further sink made inside a test receives them
    // until it goes, and this one stays empty meanwhile.
    RecordingMessageSink messages;
};

TEST_F(DialogTest, PlacesControlsInDialogUnitsOfTheFont) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    const QRect number = dialog.control(Number)->geometry();
    const QRect path = dialog.control(Path)->geometry();
    // Path is twice as wide as Number and seven times as far down.
    EXPECT_NEAR(path.width(), 2 * number.width(), 1);
    // Number's y may be off by a pixel through rounding, and the factor 7 multiplies that error,
    // hence a tolerance of 7.
    EXPECT_NEAR(path.y(), 7 * number.y(), 7);
    const QFontMetrics metrics(dialog.font());
    // Eight vertical units make one font height, in whole-number division: with a font 17 pixels
    // high, 12 units give 204 / 8 = 25 pixels.
    EXPECT_EQ(number.height(), 12 * metrics.height() / 8);
    EXPECT_NEAR(dialog.width() / 50.0, metrics.averageCharWidth(), 2.0); // 200 dlu = 50 chars
    EXPECT_TRUE(dialog.control(Port)->isHidden());
}

TEST_F(DialogTest, FocusStartsOnTheFirstTabStopAndTabWalksTemplateOrder) {
    TestDialog dialog(tpl);
    showActive(dialog);
    // Each id is checked before Tab is pressed, so the first entry tests the initial focus and the
    // last one the wrap from Cancel back to Number.
    const int expected[] = {Number, Counts,     Channel,        Echo,
                            Toggle, Dialog::Ok, Dialog::Cancel, Number};
    for (int id : expected) {
        QWidget* focus = QApplication::focusWidget();
        // The focus may sit on an inner child of the control instead of the control itself, so the
        // parent is accepted too.
        ASSERT_TRUE(focus == dialog.control(id) || focus->parentWidget() == dialog.control(id))
            << id;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
    TestDialog dialog(tpl);
    showActive(dialog);
    // DoDataExchange accepts 1 to 4 for Port, and the member's initial 0 lies outside that.
    dialog.setControlText(Port, "2");
    // The key goes to an edit field, not to the button, so OK can be reached only through its role
    // as the default button.
    QTest::keyClick(dialog.control(Number), Qt::Key_Return);
    EXPECT_EQ(dialog.okCalls, 1);
    EXPECT_EQ(dialog.result(), Dialog::Ok);

    TestDialog other(tpl);
    showActive(other);
    QTest::keyClick(other.control(Counts), Qt::Key_Escape);
    EXPECT_EQ(other.cancelCalls, 1);
    EXPECT_EQ(other.result(), Dialog::Cancel);
    EXPECT_FALSE(other.isVisible());
}

TEST_F(DialogTest, CloseBoxGivesCancel) {
    TestDialog dialog(tpl);
    showActive(dialog);
    // Closing the window must run OnCancel as the Cancel button does, and not merely hide the
    // dialog.
    dialog.close();
    EXPECT_EQ(dialog.cancelCalls, 1);
    EXPECT_EQ(dialog.result(), Dialog::Cancel);
}

TEST_F(DialogTest, AnEscapingErrorIsReportedOnceAndTheDialogGoesOn) {
    TestDialog dialog(tpl);
    showActive(dialog);
    QTest::mouseClick(dialog.control(Throws), Qt::LeftButton);
    // This click also shows that the dialog still handles input after the first error.
    QTest::mouseClick(dialog.control(ThrowsEmpty), Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "boom");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Stop);
    EXPECT_EQ(messages.shown[1].text, "Internal application error.");
    EXPECT_TRUE(dialog.isVisible());
}

// A sink that ends hands the boxes back to the one it replaced, never to real boxes.
TEST_F(DialogTest, NestedMessageSinksRestoreTheOuterOne) {
    {
        // Goes at the end of this block, before the outer message is shown. The fixture's sink
        // must then hold "outer" alone, which also proves that "inner" did not reach it.
        RecordingMessageSink inner;
        showMessage("inner", MessageIcon::Exclamation);
        EXPECT_EQ(inner.texts(), std::vector<std::string>{"inner"});
    }
    showMessage("outer", MessageIcon::Exclamation);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"outer"});
}

TEST_F(DialogTest, ComponentEventsRunThroughTheEventTable) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    auto* component = static_cast<TestComponent*>(dialog.component(Host));
    component->fire(3);  // not in the table
    component->fire(-1); // nor is this
    component->fire(7);
    // The handler throws on this second call, yet fire() returns normally: the error is caught and
    // reported on the way, and does not pass through the component to the code that raised the
    // event.
    component->fire(7);
    EXPECT_EQ(dialog.events, 2);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"event failed"});
}

// A handler that takes a parameter gets the message's: the window-menu command's id.
TEST_F(DialogTest, WindowMenuCommandsReachTheirHandlerWithTheirId) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.sendSysCommand(32);
    dialog.sendSysCommand(WindowCommand::Close);
    EXPECT_EQ(dialog.commands, (std::vector<int>{32, WindowCommand::Close}));
    EXPECT_EQ(dialog.cancelCalls, 1); // the handler passed Close on to the default
}

TEST_F(DialogTest, AComponentThatCannotBeCreatedFailsTheWindow) {
    // Two separate causes must give the same result: a class nobody registered while hosting is
    // on, and below, a registered class while hosting is off. In both runModal() returns instead
    // of waiting for a user, and no message is shown.
    const DialogTemplate unknown = testTemplate("no.such.component");
    TestDialog dialog(unknown);
    EXPECT_EQ(dialog.runModal(), Dialog::BuildFailed);

    ComponentRegistry::disableHosting();
    TestDialog unhosted(tpl);
    EXPECT_EQ(unhosted.runModal(), Dialog::BuildFailed);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DialogTest, CheckBoxesAndPushLikeToggles) {
    TestDialog dialog(tpl);
    showActive(dialog);
    QTest::mouseClick(dialog.control(Toggle), Qt::LeftButton);
    EXPECT_EQ(dialog.checkState(Toggle), 1);
    QTest::mouseClick(dialog.control(Toggle), Qt::LeftButton);
    EXPECT_EQ(dialog.checkState(Toggle), 0);
    // State 2 is the third state, set here from code. The click after it need only leave that
    // state; which of the other two follows is left open.
    dialog.setCheckState(Echo, 2);
    EXPECT_EQ(dialog.checkState(Echo), 2);
    QTest::mouseClick(dialog.control(Echo), Qt::LeftButton);
    EXPECT_NE(dialog.checkState(Echo), 2);
}

TEST_F(DialogTest, ComboBoxesSelectByPrefixIgnoringCase) {
    DialogTemplate t = tpl;
    t.controls.push_back(
        {500, ControlKind::ComboBox, "", {0, 90, 40, 40}, ControlFlag::SortedList});
    t.controls.push_back({501, ControlKind::ComboBox, "", {50, 90, 40, 40}, 0});
    TestDialog dialog(t);
    ASSERT_TRUE(dialog.create());
    // Added out of order on purpose: the sorted list must show 1 to 4, while the unsorted one
    // below keeps E, M, N, O, S, which puts N at index 2.
    for (const char* item : {"4", "2", "3", "1"})
        dialog.addComboItem(500, item);
    for (const char* item : {"E", "M", "N", "O", "S"})
        dialog.addComboItem(501, item);
    auto* sorted = static_cast<QComboBox*>(dialog.control(500));
    EXPECT_EQ(sorted->itemText(0), "1");
    EXPECT_EQ(sorted->itemText(3), "4");
    // Filling a list must not select anything, so the index is -1 and the text empty.
    EXPECT_EQ(dialog.comboSelection(500), -1);
    EXPECT_EQ(dialog.controlText(500), "");

    EXPECT_TRUE(dialog.selectComboPrefix(501, "n"));
    EXPECT_EQ(dialog.comboSelection(501), 2);
    EXPECT_EQ(dialog.controlText(501), "N");
    // A prefix without a match reports false and leaves the earlier selection in place.
    EXPECT_FALSE(dialog.selectComboPrefix(501, "X"));
    EXPECT_EQ(dialog.comboSelection(501), 2);
    // Changes the text while N stays the selected entry, so the next call has to restore the text
    // although the index does not change.
    dialog.setControlText(501, "typed");
    EXPECT_TRUE(dialog.selectComboPrefix(501, "N")); // same entry again: the text follows
    EXPECT_EQ(dialog.controlText(501), "N");
    EXPECT_TRUE(dialog.selectComboPrefix(501, "")); // an empty text begins every entry
    EXPECT_EQ(dialog.comboSelection(501), 0);
}

// A burst of changes is read back at once, but the widget lays out only the last text, once,
// when the event loop runs on; a paint that comes first (here a grab) shows the latest text.
TEST_F(DialogTest, PacedTextsReachTheWidgetOncePerBurstAndReadBackAtOnce) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.show();
    dialog.paceTexts({Path});
    auto* edit = static_cast<QLineEdit*>(dialog.control(Path));
    // Counts the texts that actually arrive in the widget, as opposed to those handed to the
    // dialog.
    QSignalSpy laidOut(edit, &QLineEdit::textChanged);
    for (int i = 1; i <= 500; ++i) {
        const std::string text = "line " + std::to_string(i);
        dialog.setControlText(Path, text);
        ASSERT_EQ(dialog.controlText(Path), text);
    }
    // The loop above never ran the event loop, so all 500 texts were read back from what is
    // pending while the widget still had its old one.
    EXPECT_EQ(laidOut.count(), 0);
    EXPECT_EVENTUALLY_EQ(edit->text(), QString("line 500"), 5000);
    EXPECT_EQ(laidOut.count(), 1);

    dialog.setControlText(Path, "after the burst");
    // Paints at once without running the event loop, so the pending text has to be delivered as
    // part of the paint, which makes the second change.
    dialog.grab();
    EXPECT_EQ(edit->text(), QString("after the burst"));
    EXPECT_EQ(laidOut.count(), 2);
    dialog.setControlText(Number, "7"); // not paced: at once
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.control(Number))->text(), QString("7"));
}

// A field too narrow for its text shows the text's start, set at once or paced.
TEST_F(DialogTest, AFieldShowsTheStartOfATextTooLongForIt) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.show();
    dialog.paceTexts({Path});
    const QString text = "(4294836224.0) \u00b0C, out of range by far";
    // Number takes its text at once and Path is paced, so both ways of setting a text are covered.
    for (const int id : {Number, Path}) {
        auto* edit = static_cast<QLineEdit*>(dialog.control(id));
        // Makes sure the text really overflows the field; with one that fits, the start would show
        // wherever the cursor stood.
        ASSERT_GT(edit->fontMetrics().horizontalAdvance(text), edit->width());
        dialog.setControlText(id, win1252::fromQString(text));
        EXPECT_EVENTUALLY_EQ(edit->text(), text, 5000);
        // QLineEdit::setText leaves the cursor at the end, which scrolls a long text to its tail.
        // Position 0 keeps the start in view.
        EXPECT_EQ(edit->cursorPosition(), 0) << id;
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

private:
    // Returning false lets the event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Without a paint to bring it, each change, the first and every one after a refresh, reaches
// the widget by the refresh alone: here the dialog is never shown.
TEST_F(DialogTest, PacedTextsReachAWidgetThatIsNeverPainted) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.paceTexts({Path});
    auto* edit = static_cast<QLineEdit*>(dialog.control(Path));
    PaintCounter painted(*edit);
    std::string made = "made 1";
    // The maker reads the string by reference, but assigning to it tells the dialog nothing;
    // controlTextChanged() has to follow. The texts set directly below must win over the maker
    // although it is already installed.
    dialog.setControlTextMaker(Path, [&] { return made; });
    for (const std::string text : {"set 1", "set 2"}) {
        dialog.setControlText(Path, text);
        // Waiting here ends one refresh before the next change is made, so the second round tests
        // that a new refresh gets scheduled.
        EXPECT_EVENTUALLY_EQ(edit->text(), QString::fromStdString(text), 5000);
    }
    for (const std::string text : {"made 1", "made 2"}) {
        made = text;
        dialog.controlTextChanged(Path);
        EXPECT_EVENTUALLY_EQ(edit->text(), QString::fromStdString(text), 5000);
    }
    EXPECT_EQ(painted.paints, 0);
}

// A text with a maker is made when it is read or reaches the widget, never for a change that
// nobody sees; a text set in between holds until the next change.
TEST_F(DialogTest, MadeTextsAreMadeOnlyWhenReadOrShown) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.show();
    dialog.paceTexts({Path});
    auto* edit = static_cast<QLineEdit*>(dialog.control(Path));
    int value = 0, made = 0;
    dialog.setControlTextMaker(Path, [&] {
        ++made;
        return "value " + std::to_string(value);
    });
    // The loop counts with the variable the maker reads, so each round is a real change of the
    // text, and still none of the 500 calls the maker.
    for (value = 1; value <= 500; ++value)
        dialog.controlTextChanged(Path);
    EXPECT_EQ(made, 0);
    // Not announced, yet the next read sees it: the change announced by the loop is still waiting,
    // and the maker runs only at that read.
    value = 7;
    EXPECT_EQ(dialog.controlText(Path), "value 7");
    EXPECT_EQ(dialog.controlText(Path), "value 7"); // made once, then kept
    EXPECT_EQ(made, 1);
    EXPECT_EVENTUALLY_EQ(edit->text(), QString("value 7"), 5000);
    // The widget received the text kept from the read, so showing it did not call the maker again.
    EXPECT_EQ(made, 1);

    value = 8;
    dialog.controlTextChanged(Path);
    // Replaces the change announced just before, so "value 8" is not made until the next
    // announcement. That one in turn drops the text set by hand, and the paint makes the second
    // text.
    dialog.setControlText(Path, "set by hand");
    EXPECT_EQ(dialog.controlText(Path), "set by hand");
    EXPECT_EVENTUALLY_EQ(edit->text(), QString("set by hand"), 5000);
    dialog.controlTextChanged(Path);
    dialog.grab();
    EXPECT_EQ(edit->text(), QString("value 8"));
    EXPECT_EQ(made, 2);
}

// A paced widget paints its own background, so that its frequent repaints leave what lies
// behind it alone: here a group box, whose frame and title cost more to paint than the text.
TEST(PacedTextsTest, ARepaintLeavesWhatLiesBehindTheWidgetAlone) {
    QGroupBox box("Probe Output");
    box.resize(200, 100);
    auto* edit = new QLineEdit(&box);
    edit->setGeometry(20, 30, 100, 24);
    // The pacer knows nothing of the widget's type; this function is how a text gets into it.
    PacedTexts texts([](QWidget* widget, const std::string& text) {
        static_cast<QLineEdit*>(widget)->setText(QString::fromStdString(text));
    });
    texts.add(1, edit, "");
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Installed only after the window is exposed, so that the paints of its first showing are not
    // counted.
    PaintCounter boxPaints(box), editPaints(*edit);
    texts.set(1, "50.0");
    texts.flush();
    // Both are painted in one pass, the box first: once the edit is, the box would have been.
    EXPECT_EVENTUALLY_EQ(editPaints.paints > 0, true, 5000);
    EXPECT_EQ(boxPaints.paints, 0);
}

TEST_F(DialogTest, ExchangeToTheControlsFormatsWithoutChecks) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    // Counts and Port lie outside their ranges of 0 to 32767 and 1 to 4, and must still be written
    // to the controls without a message.
    dialog.number = 12.25f;
    dialog.counts = 40000;
    dialog.port = 7;
    dialog.channel = "7";
    dialog.echo = 5;
    dialog.setComboSelection(Channel, 1);
    ASSERT_TRUE(dialog.updateData(false));
    EXPECT_EQ(dialog.controlText(Number), "12.25");
    EXPECT_EQ(dialog.controlText(Counts), "40000");
    EXPECT_EQ(dialog.controlText(Port), "7");
    EXPECT_EQ(dialog.comboSelection(Channel), 1); // no entry begins with 7
    EXPECT_EQ(dialog.controlText(Channel), "7");
    // 5 is no check state, so the box is cleared and the member is set to 0 with it: here an
    // exchange towards the controls changes a member too.
    EXPECT_EQ(dialog.echo, 0);
    EXPECT_EQ(dialog.checkState(Echo), 0);
    EXPECT_TRUE(messages.shown.empty());
}

// One bad input: the control that gets it, its text, and the message the exchange must show. The
// name labels the run in a failure report.
struct FailingRun {
    const char* name;
    int control;
    std::string text;
    std::string message;
};

TEST_F(DialogTest, ExchangeFromTheControlsStopsAtTheFirstFailure) {
    // For Counts, "-0" fails on its form but "-5" on its range. 65537 is 65536 + 1, so its low 16
    // bits give 1, which Port would accept; the range check must therefore look at the full value.
    const FailingRun runs[] = {
        {"number", Number, "12.5x", "Please enter a number."},
        {"counts form", Counts, "-0", "Please enter a positive integer."},
        {"counts range", Counts, "40000", "Please enter an integer between 0 and 32767."},
        {"negative counts", Counts, "-5", "Please enter an integer between 0 and 32767."},
        {"port form", Port, "abc", "Please enter an integer."},
        {"port range", Port, "5", "Please enter an integer between 1 and 4."},
        {"port beyond 16 bits", Port, "65537", "Please enter an integer between 1 and 4."},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // A sink for each run, so that exactly one message can be expected every time.
        RecordingMessageSink sink;
        TestDialog dialog(tpl);
        showActive(dialog);
        // The old members differ from the control texts set below, so it shows which ones the
        // exchange stored before it stopped.
        dialog.number = 1.0f;
        dialog.counts = 11;
        dialog.port = 3;
        dialog.channel = "old";
        dialog.echo = 0;
        dialog.setControlText(Number, "2.5");
        dialog.setControlText(Counts, "12");
        dialog.setControlText(Port, "2");
        dialog.setControlText(Path, "new.log");
        dialog.setControlText(Channel, "1");
        dialog.setCheckState(Echo, 1);
        // Comes last, replacing one valid text so that it is the sole cause of failure.
        dialog.setControlText(run.control, run.text);

        EXPECT_FALSE(dialog.updateData(true));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, run.message);
        EXPECT_EQ(sink.shown[0].icon, MessageIcon::Exclamation);
        // Members after the failing one keep their old values.
        EXPECT_EQ(dialog.channel, "old");
        EXPECT_EQ(dialog.echo, 0);
        // Number is exchanged first, so it has been stored in every run in which it is not the
        // failing field itself.
        if (run.control != Number) {
            EXPECT_EQ(dialog.number, 2.5f);
        }
        if (run.control == Port) {
            EXPECT_EQ(dialog.counts, 12u);
            EXPECT_EQ(dialog.path, "new.log");
        }
        // Port is hidden and cannot take the focus, so its runs skip this. A visible field gets
        // the focus with all its text selected, ready to be typed over.
        if (auto* edit = qobject_cast<QLineEdit*>(dialog.control(run.control)); edit->isVisible()) {
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), edit->text());
        }
    }
}

TEST_F(DialogTest, ExchangeFromTheControlsKeepsOrStoresTheRejectedValue) {
    TestDialog dialog(tpl);
    ASSERT_TRUE(dialog.create());
    dialog.setControlText(Number, "1");
    dialog.setControlText(Counts, "40000");
    EXPECT_FALSE(dialog.updateData(true));
    EXPECT_EQ(dialog.counts, 40000u); // stored, then refused by the range check

    // Counts has to pass again, or the exchange would stop there and not get as far as Port.
    dialog.setControlText(Counts, "1");
    dialog.setControlText(Port, "65537");
    EXPECT_FALSE(dialog.updateData(true));
    // The message refuses 65537 by its full value, but what is left in the member is the narrowed
    // one, which lies within the range. After a failed exchange the member alone does not tell
    // that the input was refused.
    EXPECT_EQ(dialog.port, 1); // the 16-bit value of 65537

    // Set to something other than the 1 left from the step before, so that an untouched member can
    // be recognised.
    dialog.port = 3;
    dialog.setControlText(Port, "abc");
    EXPECT_FALSE(dialog.updateData(true));
    EXPECT_EQ(dialog.port, 3); // a conversion failure leaves the member alone

    dialog.setControlText(Port, "4");
    dialog.setControlText(Channel, "1");
    dialog.setCheckState(Echo, 1);
    EXPECT_TRUE(dialog.updateData(true));
    EXPECT_EQ(dialog.port, 4);
    EXPECT_EQ(dialog.channel, "1");
    EXPECT_EQ(dialog.echo, 1);
}

} // namespace
