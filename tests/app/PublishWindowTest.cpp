// The main window publishing to the broker of vemo.conf: the readings of the port go to a
// broker the test starts, a broker that cannot be reached is told under the status line's tool
// tip and never in a message, and the Publishing window shows the settings and the state.
#include "Broker.h"
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "WaitFor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

class PublishWindowTest : public MainWindowFixture {
protected:
    // Starts on the example settings, whose probe 1 reads 50.0 °C from kFiftyDegrees, with
    // publishing to the port given.
    std::unique_ptr<CProbeDlg> startPublishing(int port, PtyPair& pty) {
        dir.write("vemo.conf", "[publish]\nhost=127.0.0.1\nport=" + QByteArray::number(port) +
                                   "\ntopic_prefix=lab/win\n");
        return startOn(exampleSettingsFile(), pty);
    }
    static constexpr const char* kFiftyDegrees = "XSMADC,16384,100,200\n";

    // The Publishing window's texts, label and value a line each.
    static QStringList texts(QWidget& publishing) {
        QStringList lines;
        for (QLabel* label : publishing.findChildren<QLabel*>())
            lines << label->text();
        return lines;
    }
};

} // namespace

TEST_F(PublishWindowTest, PublishesTheReadingsAndShowsTheStateInItsWindow) {
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    Subscriber subscriber(broker.port(), "lab/win/#");
    ASSERT_TRUE(pollUntil([&] { return subscriber.subscribed(); }));
    PtyPair pty;
    auto window = startPublishing(broker.port(), pty);
    pty.write(kFiftyDegrees);
    EXPECT_EVENTUALLY_EQ(subscriber.received().size() >= 3, true, 15000); // online, both probes
    bool probe1 = false;
    for (const Received& message : subscriber.received())
        probe1 =
            probe1 || (message.topic == "lab/win/probe1" &&
                       message.payload.find("\"count\":16384,\"channel\":0,") != std::string::npos);
    EXPECT_TRUE(probe1);

    // Opened from the window menu, below the trend's item.
    const QStringList items = useWindowMenu(*window, [](QMenu& menu) {
        QTest::keyClick(&menu, Qt::Key_P); // the item's mnemonic
    });
    EXPECT_EQ(items.indexOf("&Publishing..."), items.indexOf("&About Vemo...") - 1)
        << items.join('|').toStdString();
    QPointer<CPublishDlg> publishing = window->findChild<CPublishDlg*>();
    ASSERT_NE(publishing, nullptr);
    EXPECT_TRUE(publishing->isVisible());
    EXPECT_FALSE(publishing->isModal());
    EXPECT_EQ(publishing->windowTitle(), "Vemo Publishing");
    const QString address = "127.0.0.1:" + QString::number(broker.port());
    EXPECT_TRUE(texts(*publishing).contains(address));
    EXPECT_EVENTUALLY_EQ(texts(*publishing).contains("connected"), true, 5000);
    EXPECT_EVENTUALLY_EQ(texts(*publishing).contains("3"), true, 5000); // sent
    EXPECT_FALSE(window->controlToolTip(kStatusLine).contains("MQTT"));

    broker.stop();
    const QString reason = "not connected: connection refused by " + address;
    EXPECT_EVENTUALLY_EQ(texts(*publishing).contains(reason), true, 15000);
    window->sendSysCommand(CProbeDlg::kPublishingCommand); // a second request raises the same
    EXPECT_EQ(window->findChildren<CPublishDlg*>().size(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PublishWindowTest, ABrokerThatCannotBeReachedIsToldUnderTheStatusLinesToolTip) {
    const int port = freePort(); // nothing listens there
    PtyPair pty;
    auto window = startPublishing(port, pty);
    const QString told = "Not publishing to the MQTT broker 127.0.0.1:" + QString::number(port) +
                         ": connection refused by 127.0.0.1:" + QString::number(port);
    EXPECT_EVENTUALLY_EQ(window->controlToolTip(kStatusLine).contains(told), true, 15000);
    pty.write(kFiftyDegrees); // the probes are read and shown all the same
    EXPECT_EVENTUALLY_EQ(window->controlText(kP1Display),
                         std::string("50.0 \xB0"
                                     "C"),
                         5000);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PublishWindowTest, WithoutAHostThePublishingWindowSaysItIsOff) {
    auto window = start();
    window->sendSysCommand(CProbeDlg::kPublishingCommand);
    QPointer<CPublishDlg> publishing = window->findChild<CPublishDlg*>();
    ASSERT_NE(publishing, nullptr);
    EXPECT_TRUE(texts(*publishing).contains("off: [publish] in vemo.conf names no host"));
}
