// The publishing pieces that need no broker: the [publish] settings, the payloads, the rate
// per probe, the bounded queue and the feed from the pipeline, on a scripted clock.
#include "AlarmSettings.h"
#include "MessageQueue.h"
#include "Payload.h"
#include "PublishFeed.h"
#include "PublishSettings.h"
#include "RateLimiter.h"
#include "ScratchDir.h"

#include <QSysInfo>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kNoon = 1772366400250; // 2026-03-01T12:00:00.250Z

// One text of vemo.conf with the settings and the problems that loading it must give, both
// compared whole.
struct ConfCase {
    const char* name;
    QByteArray text;
    PublishSettings settings;
    std::vector<std::string> problems;
};

// withHost({}) is the defaults plus a host, which is what remains when every other key is left
// out.
PublishSettings withHost(PublishSettings settings) {
    settings.host = "broker.lab";
    return settings;
}

TEST(PublishSettings, LoadWhatIsUsableAndNameTheLineAndKeyOfTheRest) {
    PublishSettings full;
    full.host = "broker.lab";
    full.port = 8884;
    full.caFile = "/etc/vemo/ca.pem";
    full.certFile = "/etc/vemo/client.pem";
    full.keyFile = "/etc/vemo/client.key";
    full.username = "oven";
    full.passwordFile = "/etc/vemo/password";
    full.clientId = "oven-1";
    full.topicPrefix = "lab/oven 1";
    full.retain = true;
    full.qos = 1;
    full.maxRate = 2.5;
    PublishSettings cleared = withHost({});
    const ConfCase cases[] = {
        {"every key, beside the alarm sections",
         "[probe1]\nhigh=30\n[publish]\nhost=broker.lab\nport=8884\nca_file=/etc/vemo/ca.pem\n"
         "cert_file=/etc/vemo/client.pem\nkey_file=/etc/vemo/client.key\nusername=oven\n"
         "password_file=/etc/vemo/password\nclient_id=oven-1\ntopic_prefix=lab/oven 1\n"
         "retain=yes\nqos=1\nmax_rate=2.5\n[alarms]\nno_data_seconds=5\n",
         full,
         {}},
        {"no section: off", "[probe1]\nhigh=30\n", {}, {}},
        {"damaged values: the rest still loads",
         "[publish]\nhost=broker.lab\nport=70000\nqos=2\nmax_rate=0\nretain=maybe\n"
         "topic_prefix=lab/#\nusername=x,y\nclient_id=a\"b\n",
         withHost({}),
         {"vemo.conf:3: port in [publish]: \"70000\" is not a port (1 to 65535); left out",
          "vemo.conf:4: qos in [publish]: \"2\" is not 0 or 1; left out",
          "vemo.conf:5: max_rate in [publish]: \"0\" is not a number above 0; left out",
          "vemo.conf:6: retain in [publish]: \"maybe\" is not true or false; left out",
          "vemo.conf:7: topic_prefix in [publish]: \"lab/#\" holds # or + or ends with /, which "
          "a topic cannot; left out",
          "vemo.conf:8: username in [publish]: a value holding a comma must be written whole in "
          "double quotes; left out",
          "vemo.conf:9: client_id in [publish]: a value holding a double quote must be written "
          "whole in double quotes, each quote inside as \\\"; left out"}},
        {"a password, an unknown key and half a client certificate",
         "[publish]\nhost=broker.lab\npassword=secret\ncolour=red\ncert_file=/etc/c.pem\n",
         cleared,
         {"vemo.conf:3: password in [publish]: a password is never kept in vemo.conf: put it in "
          "a file of its own and name that file with password_file; left out",
          "vemo.conf:4: colour in [publish]: unknown key; left out",
          "vemo.conf:5: cert_file in [publish]: the client's certificate needs both cert_file "
          "and key_file; left out"}},
    };
    for (const ConfCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("vemo.conf", c.text);
        // The file is loaded by its bare name because the problem texts begin with the name, and
        // the cases expect no folder in it.
        const PublishSettingsLoad load = loadPublishSettings("vemo.conf");
        EXPECT_EQ(load.settings, c.settings);
        EXPECT_EQ(load.problems, c.problems);
        // The alarms' reader leaves [publish] alone, as this one leaves the alarm sections.
        EXPECT_EQ(loadAlarmSettings("vemo.conf").problems, std::vector<std::string>{});
    }
}

// The steps build on one object: 1883 without a CA file, 8883 once there is one, and a port set
// explicitly wins although the CA file is still set.
TEST(PublishSettings, PortAndTopicPrefixDefaults) {
    PublishSettings settings;
    EXPECT_EQ(settings.effectivePort(), 1883);
    settings.caFile = "ca.pem";
    EXPECT_EQ(settings.effectivePort(), 8883);
    settings.port = 1884;
    EXPECT_EQ(settings.effectivePort(), 1884);
    EXPECT_EQ(settings.effectiveTopicPrefix(), "vemo/" + QSysInfo::machineHostName().toStdString());
    settings.topicPrefix = "lab";
    EXPECT_EQ(settings.effectiveTopicPrefix(), "lab");
}

// The line ending goes, including the \r of a file written on Windows, while the space inside the
// password stays. A missing file gives no password but a failure that names the path.
TEST(PublishSettings, PasswordIsTheFirstLineOfItsFile) {
    ScratchDir dir;
    dir.write("password", "s3cret pass\r\nsecond line\n");
    EXPECT_EQ(readPasswordFile(dir.file("password")).password, "s3cret pass");
    const PasswordRead missing = readPasswordFile(dir.file("none"));
    EXPECT_FALSE(missing.password);
    EXPECT_NE(missing.failure.find("password_file " + dir.file("none") + " cannot be read"),
              std::string::npos)
        << missing.failure;
}

// The probe in an alarm is numbered from 1, so index 1 is written as 2 and index -1, an alarm of
// no single probe, as null; the channel is written as given. NaN and an absent limit become null,
// since JSON has no NaN. The float 21.53f must appear as 21.53, without the extra digits it would
// show when widened to double.
TEST(Payload, ProbeAndAlarmObjects) {
    EXPECT_EQ(probePayload(kNoon, {21.53f, false}, 2048, 2),
              R"({"time":"2026-03-01T12:00:00.250Z","temperature":21.53,"count":2048,)"
              R"("channel":2,"out_of_range":false})");
    EXPECT_EQ(probePayload(kNoon + 1, {NAN, true}, 0, 0),
              R"({"time":"2026-03-01T12:00:00.251Z","temperature":null,"count":0,)"
              R"("channel":0,"out_of_range":true})");
    EXPECT_EQ(alarmPayload({kNoon, {1, AlarmKind::HighHigh}, AlarmState::Active, 41.5, 40}),
              R"({"time":"2026-03-01T12:00:00.250Z","probe":2,"alarm":"high_high",)"
              R"("state":"active","value":41.5,"limit":40})");
    EXPECT_EQ(alarmPayload({kNoon, {-1, AlarmKind::NoData}, AlarmState::Returned, 12, 10}),
              R"({"time":"2026-03-01T12:00:00.250Z","probe":null,"alarm":"no_data",)"
              R"("state":"returned","value":12,"limit":10})");
    EXPECT_EQ(alarmPayload({kNoon, {0, AlarmKind::ProbeFault}, AlarmState::Active, NAN, {}}),
              R"({"time":"2026-03-01T12:00:00.250Z","probe":1,"alarm":"probe_fault",)"
              R"("state":"active","value":null,"limit":null})");
}

// Ten a second: a slot each 100 ms. What comes between slots is held, the newest replacing
// the older, and goes at its slot from the next offer or the flush tick.
TEST(RateLimiter, SendsAtMostTheRateAndAlwaysTheNewest) {
    RateLimiter<std::string> limiter(10);
    struct Step {
        std::int64_t ms;
        const char* offered; // null: a flush tick
        std::optional<std::string> sent;
    };
    // The next slot counts from the last send, not from a fixed grid. After a at 0, b is held, c
    // replaces it and goes at 100; d then waits from 150 until 200. Nothing is held at 320, so e
    // goes at once and moves the next slot to 420. That is why f at 400 must wait, and why g,
    // offered at 420, goes in its place.
    const Step steps[] = {
        {0, "a", "a"},       {10, "b", {}},  {20, "c", {}},      {60, nullptr, {}},
        {100, nullptr, "c"}, {150, "d", {}}, {199, nullptr, {}}, {200, nullptr, "d"},
        {320, "e", "e"},     {400, "f", {}}, {420, "g", "g"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        const auto sent =
            step.offered ? limiter.offer(step.offered, step.ms) : limiter.due(step.ms);
        EXPECT_EQ(sent, step.sent);
    }
    EXPECT_EQ(limiter.skipped(), 2u); // b for c, f for g
    // Nothing is held after g, so even a much later tick must not send it again.
    EXPECT_EQ(limiter.due(10'000), std::nullopt);
}

// Half a message a second makes a slot of 2000 ms: b is still held at 1999 and goes at exactly
// 2000.
TEST(RateLimiter, BelowOneASecondTheNewestWaitsForItsSlot) {
    RateLimiter<std::string> limiter(0.5);
    EXPECT_EQ(limiter.offer("a", 0), "a");
    EXPECT_EQ(limiter.offer("b", 1000), std::nullopt);
    EXPECT_EQ(limiter.due(1999), std::nullopt);
    EXPECT_EQ(limiter.due(2000), "b");
}

TEST(MessageQueue, DropsTheOldestWhenFull) {
    // With room for three, the fourth push drops 1 and the fifth drops 2. The rest comes out in
    // the order it went in, and an empty queue gives nullopt.
    MessageQueue queue(3);
    for (int i = 1; i <= 5; ++i)
        queue.push({"t", std::to_string(i)});
    EXPECT_EQ(queue.dropped(), 2u);
    for (const char* expected : {"3", "4", "5"})
        EXPECT_EQ(queue.pop(), (Message{"t", expected}));
    EXPECT_EQ(queue.pop(), std::nullopt);
}

class FixedInputs : public PipelineInputs {
public:
    // Probe 0 is on channel 2 and probe 1 on channel 0. Neither channel equals its probe's index,
    // so a feed that took the count by probe would fail the test.
    std::array<int, 2> channels{2, 0};
    int channel(int probe) const override { return channels[std::size_t(probe)]; }
    bool loggingOn() const override { return false; }
    const std::string& logPath() const override { return m_path; }
    std::array<Calibration, 2> calibrations() const override { return {}; }

private:
    // Kept as a member because logPath() returns a reference, which needs a string that outlives
    // the call.
    std::string m_path;
};

using Sent = std::pair<std::string, std::string>; // subtopic, payload

// Each probe's reading goes to its own topic with the count of its own channel, at most the
// rate a second per probe; alarm events all go.
TEST(PublishFeed, ProbesToTheirTopicsWithTheirChannelsCountsAtTheRate) {
    FixedInputs inputs;
    // The feed's clock reads this variable by reference, so adding to it moves time on without any
    // sleeping.
    std::int64_t now = kNoon;
    std::vector<Sent> sent;
    PublishFeed feed(
        10, inputs,
        [&](const std::string& topic, std::string payload) {
            sent.emplace_back(topic, std::move(payload));
        },
        [&] { return now; });
    // The counts go in before the readings of the same sample, since each payload is expected to
    // carry the count of its own sample.
    const auto sample = [&](std::array<std::uint32_t, 3> counts, LineReadings readings) {
        feed.sampleCounts(counts);
        feed.sampleAccepted(readings);
    };
    // Probe 1's payload takes count 300 from channel 2 and probe 2's takes 100 from channel 0. The
    // out-of-range reading is sent as well.
    sample({100, 200, 300}, {ProbeReading{30, false}, ProbeReading{10, true}});
    now += 50;
    sample({101, 201, 301}, {ProbeReading{30.5f, false}, std::nullopt}); // held by the rate
    // Only 50 ms have passed and a slot takes 100 ms, so this flush must send nothing. Probe 2 had
    // no reading in the second sample and adds no message either.
    feed.flush();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "probe1");
    EXPECT_EQ(sent[0].second, probePayload(kNoon, {30, false}, 300, 2));
    EXPECT_EQ(sent[1].first, "probe2");
    EXPECT_EQ(sent[1].second, probePayload(kNoon, {10, true}, 100, 0));
    now += 50;
    feed.flush();
    ASSERT_EQ(sent.size(), 3u);
    // The held reading goes out at 100 ms but keeps the time and count of its own sample, kNoon +
    // 50 and 301, not those of the flush.
    EXPECT_EQ(sent[2], Sent("probe1", probePayload(kNoon + 50, {30.5f, false}, 301, 2)));
    const AlarmEvent event{now, {0, AlarmKind::High}, AlarmState::Active, 30.5, 30};
    // The same event twice at the same instant must give two messages, taking the total from 3 to
    // 5: alarms are neither held by the rate nor merged.
    feed.alarmEvent(event);
    feed.alarmEvent(event);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[4], Sent("alarm", alarmPayload(event)));
}

} // namespace
