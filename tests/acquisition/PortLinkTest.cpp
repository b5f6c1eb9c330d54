// The port link with no application object but Qt Core's: what the recorder runs.
#include "PortLink.h"
#include "Pty.h"
#include "ScratchDir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Everything the link tells, as text: received characters as they are, a state change as '|'
// followed by "open" or "closed".
class Listener : public PortListener {
public:
    void received(char c) override {
        told += c;
        ++oneByOne;
        if (onReceived) onReceived(c);
    }
    bool receivedAll(std::string_view chars) override {
        if (!takesReadsWhole) return false;
        told += chars;
        ++wholeReads;
        if (onReadWhole) onReadWhole();
        return true;
    }
    void portStateChanged() override { told += link->portOpen() ? "|open" : "|closed"; }

    PortLink* link = nullptr;
    std::string told;
    std::function<void(char)> onReceived;
    std::function<void()> onReadWhole;
    bool takesReadsWhole = false;
    int oneByOne = 0, wholeReads = 0;
};

// A link reading COM1, a pseudo-terminal.
struct OpenLink {
    OpenLink() {
        PortLink::setSystemPorts([] { return QStringList{}; });
        listener.link = &link;
        pty.linkAs("COM1");
        link.setCommPort(1);
        link.setPortOpen(true);
    }

    // Whether the link watches its port for more right after handing on the batch that the
    // first of `bytes` arrived in: a check posted from that batch runs once it is done.
    bool watchingAfterFirstBatch(const QByteArray& bytes) {
        std::optional<bool> watching;
        listener.onReceived = [&](char) {
            if (listener.told.size() != 1) return;
            QTimer::singleShot(0, &link, [&] { watching = watchingNow(); });
        };
        pty.write(bytes);
        static_cast<void>(QTest::qWaitFor([&] { return watching.has_value(); }, 5000));
        listener.onReceived = nullptr;
        return watching.value_or(true);
    }

    bool watchingNow() const {
        const auto* notifier = link.findChild<QSocketNotifier*>();
        return notifier && notifier->isEnabled();
    }

    ScratchDir dir;
    Listener listener;
    PortLink link{listener};
    PtyPair pty;
};

// Writes `bytes` to the pseudo-terminal from a child process, 8 KiB every 2 ms: 4 MB a second,
// faster than any serial line and slower than the link reads. A writer that the link leaves
// waiting is killed at the end, not waited for.
class Flooder {
public:
    Flooder(PtyPair& pty, const QByteArray& bytes)
        : m_pid(::fork()) {
        if (m_pid != 0) return;
        auto next = std::chrono::steady_clock::now();
        try {
            for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
                pty.write(bytes.mid(at, kPiece));
                next += std::chrono::milliseconds(2);
                std::this_thread::sleep_until(next);
            }
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ~Flooder() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    Flooder(const Flooder&) = delete;
    Flooder& operator=(const Flooder&) = delete;

private:
    static constexpr qsizetype kPiece = 8192;
    pid_t m_pid;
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

// A line that brings a few characters at a time is read a batch at a time: after each batch
// the port rests, and what comes meanwhile, the last characters too, follows after the pause.
TEST(PortLink, ReadsATrickleInBatchesAPauseApart) {
    OpenLink open;
    ASSERT_TRUE(open.link.portOpen()) << open.link.lastOpenError();
    EXPECT_FALSE(open.watchingAfterFirstBatch("1\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.listener.told == "1\n"; }, 5000));

    QElapsedTimer clock;
    qint64 firstNs = 0, secondNs = 0;
    open.listener.onReceived = [&](char c) {
        if (c == 'A') {
            firstNs = clock.nsecsElapsed();
            QTimer::singleShot(0, &open.link, [&] { open.pty.write("B"); });
        }
        if (c == 'B') secondNs = clock.nsecsElapsed();
    };
    clock.start();
    open.pty.write("A");
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondNs > 0; }, 5000));
    EXPECT_EQ(open.listener.told, "1\nAB");
    EXPECT_GE(std::chrono::nanoseconds(secondNs - firstNs), ReadPacer::kPause);
}

// While the kernel holds more than one batch, reading goes on without a pause, and nothing is
// lost on the way.
TEST(PortLink, ReadsAFloodWithoutPausing) {
    OpenLink open;
    ASSERT_TRUE(open.link.portOpen()) << open.link.lastOpenError();
    QByteArray flood;
    for (int i = 0; flood.size() < 2 * PortLink::kInBufferSize; ++i)
        flood += QByteArray::number(i) + '\n';
    EXPECT_TRUE(open.watchingAfterFirstBatch(flood));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return open.listener.told.size() == std::size_t(flood.size()); }, 5000));
    EXPECT_EQ(open.listener.told, flood.toStdString());
}

// A source faster than any serial line fills the kernel's buffers within one pause. Once its
// rate shows, the link reads it as it comes instead of resting each time it has caught up.
TEST(PortLink, ReadsASourceFasterThanAnySerialLineAsItComes) {
    OpenLink open;
    ASSERT_TRUE(open.link.portOpen()) << open.link.lastOpenError();
    open.listener.takesReadsWhole = true;
    QByteArray flood;
    for (int i = 0; flood.size() < 2'000'000; ++i)
        flood += "XSMADC," + QByteArray::number(i) + ",2,3\n";
    // The event loop runs undisturbed until the flood is in: a wait that sleeps between its
    // rounds of events would pause the reading itself.
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    int rests = 0;
    bool checking = false; // one check after each wakeup, however many reads it took
    open.listener.onReadWhole = [&] {
        if (open.listener.told.size() >= std::size_t(flood.size())) loop.quit();
        if (checking) return;
        checking = true;
        QTimer::singleShot(0, &open.link, [&] {
            checking = false;
            if (!open.watchingNow()) ++rests;
        });
    };
    const Flooder writer(open.pty, flood);
    loop.exec();
    EXPECT_EQ(open.listener.told, flood.toStdString());
    // After every time it caught up the link rested before; about thirty times here.
    EXPECT_LE(rests, 4);
}

TEST(PortLink, HandsAReadWholeToAListenerThatTakesItSo) {
    OpenLink open;
    ASSERT_TRUE(open.link.portOpen()) << open.link.lastOpenError();
    open.listener.takesReadsWhole = true;
    open.pty.write("12\n34");
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.listener.told.size() == 5; }, 5000));
    EXPECT_EQ(open.listener.told, "12\n34");
    EXPECT_EQ(open.listener.oneByOne, 0);
    EXPECT_GE(open.listener.wholeReads, 1);
}

} // namespace
