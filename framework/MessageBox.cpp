/*
 * Shows the program's messages through one replaceable sink: showMessage hands each text to the
 * sink in place, which starts as the Qt one, and setMessageSink swaps it.
 */
#include "MessageBox.h"

#include "Win1252.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The program file's name without its extension.
QString applicationTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QMessageBox::Icon qtIcon(MessageIcon icon) {
    return icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning;
}

class QtMessageSink : public MessageSink {
public:
    void show(const std::string& text, MessageIcon icon, QWidget* owner) override {
        QMessageBox box(qtIcon(icon), applicationTitle(), win1252::toQString(text), QMessageBox::Ok,
                        owner ? owner : QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText); // texts name files and settings the user typed
        // exec runs its own event loop, so timers go on firing and the call returns only once the
        // box is closed.
        box.exec();
    }
};

QtMessageSink s_qtSink;
MessageSink* s_sink = &s_qtSink;

} // namespace

void showMessage(const std::string& text, MessageIcon icon, QWidget* owner) {
    s_sink->show(text, icon, owner);
}

MessageSink* setMessageSink(MessageSink* sink) {
    // The built-in sink is reported as null, which restores it when handed back.
    MessageSink* previous = s_sink == &s_qtSink ? nullptr : s_sink;
    s_sink = sink ? sink : &s_qtSink;
    return previous;
}
