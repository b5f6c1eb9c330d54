#pragma once

#include "Component.h"
#include "ProbeDlg.h"
#include "Pty.h"
#include "RecordingMessageSink.h"
#include "ScratchDir.h"
#include "SerialComponent.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The main window as the program starts it, in a scratch folder that is the working
// directory: hosting on, no real serial device ever, message boxes recorded and the clock
// fixed at Thu Jul 13 18:03:22 2000 UTC, for the alarms too unless a test passes their clock.
// For test programs that link the app library.
class MainWindowFixture : public ::testing::Test {
protected:
    static constexpr std::time_t kJuly13th2000 = 963511402;

    static void SetUpTestSuite() {
        ComponentRegistry::enableHosting();
        registerSerialComponent();
        SerialComponent::setSystemPorts([] { return QStringList{}; });
    }

    // Starts on whatever settings file the folder holds, with the trend's time stamps from
    // trendClock and the alarms' time from alarmClock.
    std::unique_ptr<CProbeDlg> start(
        TrendClock trendClock = systemTrendTime,
        AlarmClock alarmClock = [] { return std::int64_t(kJuly13th2000) * 1000; }) {
        auto window = std::make_unique<CProbeDlg>(
            nullptr, [] { return kJuly13th2000; }, std::move(trendClock), std::move(alarmClock));
        EXPECT_TRUE(window->create());
        window->show();
        return window;
    }

    // Starts on these settings.
    std::unique_ptr<CProbeDlg> startOn(const QByteArray& settings) {
        dir.write("vemo.dat", settings);
        return start();
    }

    // Starts on these settings, with the pseudo-terminal linked as the port they name.
    std::unique_ptr<CProbeDlg> startOn(const QByteArray& settings, PtyPair& pty,
                                       const QString& link = "COM1") {
        pty.linkAs(link);
        return startOn(settings);
    }

    // Opens the window menu from the keyboard and, while it is up, lets choose pick from it;
    // gives its items' texts.
    static QStringList useWindowMenu(CProbeDlg& window, const std::function<void(QMenu&)>& choose) {
        QStringList items;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                items << action->text();
            choose(*menu);
        });
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10),
                                  window.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&window, &request);
        return items;
    }

    ScratchDir dir;
    RecordingMessageSink messages;
};
