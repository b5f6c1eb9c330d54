// The port link with no application object but Qt Core's: what the recorder runs.
#include "PortLink.h"
#include "Pty.h"
#include "ScratchDir.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Everything the link tells, as text: received characters as they are, a state change as '|'
// followed by "open" or "closed".
class Listener : public PortListener {
public:
    void received(char c) override { told += c; }
    void portStateChanged() override { told += link->portOpen() ? "|open" : "|closed"; }

    PortLink* link = nullptr;
    std::string told;
};

TEST(PortLink, HandsOnCharactersAndTellsALossAndTheReturn) {
    ScratchDir dir;
    PortLink::setSystemPorts([] { return QStringList{}; });
    Listener listener;
    PortLink link(listener);
    listener.link = &link;
    link.findChild<QTimer*>()->setInterval(20);
    auto pty = std::make_unique<PtyPair>();
    pty->linkAs("COM1");
    link.setCommPort(1);
    link.setPortOpen(true);
    ASSERT_TRUE(link.portOpen()) << link.lastOpenError();
    pty->write(QByteArray("A\0B\n", 4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.told.size() == 4; }, 5000));
    pty->closeMaster();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !link.portOpen(); }, 5000));
    EXPECT_NE(link.lastOpenError().find("COM1 ("), std::string::npos);
    EXPECT_NE(link.lastOpenError().find(" was lost: "), std::string::npos);
    // Made while the old node is still held, so that it is another node, linked anew.
    PtyPair back;
    pty.reset();
    back.linkAs("COM1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return link.portOpen(); }, 5000));
    back.write("C");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.told.back() == 'C'; }, 5000));
    EXPECT_EQ(listener.told, std::string("A\0B\n|closed|openC", 17));
    EXPECT_EQ(link.lastOpenError(), "");
}

} // namespace
