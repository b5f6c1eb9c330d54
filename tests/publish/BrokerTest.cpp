// The publisher against real Mosquitto brokers that each test starts on 127.0.0.1: topics
// and payloads as a subscriber sees them, a broker that goes away and comes back, TLS, and
// the reasons for a connection that cannot be made.
#include "Broker.h"
#include "Payload.h"
#include "Publisher.h"
#include "ScratchDir.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kNoon = 1772366400250; // 2026-03-01T12:00:00.250Z
const std::string kPrefix = "lab/oven";

PublishSettings settingsFor(int port) {
    PublishSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.topicPrefix = kPrefix;
    settings.clientId = "vemo-test-" + std::to_string(::getpid());
    return settings;
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ran = process.waitForFinished() && process.exitStatus() == QProcess::NormalExit &&
                     process.exitCode() == 0;
    if (!ran) ADD_FAILURE() << program.toStdString() << ": " << process.readAll().toStdString();
    return ran;
}

// Polls until the publisher's state satisfies the condition; the state is returned either way.
PublishState waitForState(const Publisher& publisher,
                          const std::function<bool(const PublishState&)>& condition) {
    pollUntil([&] { return condition(publisher.state()); });
    return publisher.state();
}

bool isConnected(const PublishState& state) {
    return state.connected;
}

TEST(Publisher, PublishesEachTopicWithItsPayloadRetainedAtQos1) {
    ScratchDir dir;
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PublishSettings settings = settingsFor(broker.port());
    settings.retain = true;
    settings.qos = 1;
    Publisher publisher(settings);
    const std::string reading = probePayload(kNoon, {21.5f, false}, 2048, 1);
    const std::string alarm =
        alarmPayload({kNoon, {0, AlarmKind::High}, AlarmState::Active, 31, 30});
    publisher.publish("probe1", reading);
    publisher.publish("alarm", alarm);
    EXPECT_EQ(waitForState(publisher, [](const PublishState& s) { return s.sent >= 3; }),
              (PublishState{true, "", 3, 0})); // online, the reading and the alarm

    // Subscribed only now, the subscriber gets them as the broker retained them.
    Subscriber subscriber(broker.port(), kPrefix + "/#");
    EXPECT_TRUE(subscriber.waitFor(kPrefix + "/probe1", reading));
    EXPECT_TRUE(subscriber.waitFor(kPrefix + "/alarm", alarm));
    EXPECT_TRUE(subscriber.waitFor(kPrefix + "/status", "online"));
    for (const Received& message : subscriber.received())
        EXPECT_TRUE(message.retained) << message.topic;
}

// The broker drops the publisher (another client takes its id, then the broker is killed and
// started again) while samples keep coming: the receive side never waits, the broker tells
// the last will, what found the queue full is counted, and the publisher comes back online.
TEST(Publisher, OutlivesTheBrokerGoingAwayWithTheLastWillAndCountedDrops) {
    ScratchDir dir;
    Broker broker(dir.path());
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    Subscriber subscriber(broker.port(), kPrefix + "/#");
    ASSERT_TRUE(pollUntil([&] { return subscriber.subscribed(); }));
    const PublishSettings settings = settingsFor(broker.port());
    constexpr std::size_t kCapacity = 50;
    Publisher publisher(settings, kCapacity);
    int sample = 0;
    const auto stream = [&](int count) {
        for (int i = 0; i < count; ++i)
            publisher.publish("probe1", std::to_string(++sample));
    };
    // Streams until a sample from after the given one comes through.
    const auto streamUntilOneAfter = [&](int after) {
        return pollUntil([&] {
            stream(1);
            for (const Received& message : subscriber.received())
                if (message.topic == kPrefix + "/probe1" && std::stoi(message.payload) > after)
                    return true;
            return false;
        });
    };
    ASSERT_TRUE(subscriber.waitFor(kPrefix + "/status", "online"));
    ASSERT_TRUE(streamUntilOneAfter(0));

    // A client with the publisher's id takes its session over: the broker drops the
    // publisher without a disconnect and tells its last will.
    mosquitto* thief = mosquitto_new(settings.clientId.c_str(), true, nullptr);
    ASSERT_EQ(mosquitto_connect(thief, "127.0.0.1", broker.port(), 10), MOSQ_ERR_SUCCESS);
    mosquitto_disconnect(thief);
    mosquitto_destroy(thief);
    EXPECT_TRUE(subscriber.waitFor(kPrefix + "/status", "offline"));

    broker.stop();
    const std::string refused = "connection refused by 127.0.0.1:" + std::to_string(broker.port());
    const PublishState away =
        waitForState(publisher, [&](const PublishState& s) { return s.reason == refused; });
    EXPECT_FALSE(away.connected);
    EXPECT_EQ(away.reason, refused);
    stream(int(kCapacity) * 4);
    EXPECT_GE(publisher.state().dropped, kCapacity * 3);

    const int beforeRestart = sample;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    EXPECT_TRUE(waitForState(publisher, isConnected).connected);
    EXPECT_TRUE(streamUntilOneAfter(beforeRestart)) << "no sample after the broker came back";
}

// Makes a certificate authority and a server certificate for 127.0.0.1 that it signed.
class Certificates {
public:
    explicit Certificates(const QString& folder)
        : m_folder(folder + '/') {}
    QString path(const QString& name) const { return m_folder + name; }

    bool makeAuthority(const QString& name) {
        return run("openssl",
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", path(name + ".key"),
                    "-out", path(name + ".pem")});
    }
    // name.pem and name.key, for 127.0.0.1, signed by the authority.
    bool makeSigned(const QString& name, const QString& authority) {
        QFile extensions(path("san.ext"));
        return extensions.open(QIODevice::WriteOnly) &&
               extensions.write("subjectAltName=IP:127.0.0.1\n") > 0 && extensions.flush() &&
               run("openssl", {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-subj", "/CN=" + name, "-keyout", path(name + ".key"),
                               "-out", path(name + ".csr")}) &&
               run("openssl",
                   {"x509", "-req", "-in", path(name + ".csr"), "-CA", path(authority + ".pem"),
                    "-CAkey", path(authority + ".key"), "-CAcreateserial", "-days", "2", "-extfile",
                    path("san.ext"), "-out", path(name + ".pem")});
    }

private:
    QString m_folder;
};

TEST(Publisher, TlsWithTheBrokersAuthorityAndABadCertificate) {
    ScratchDir dir;
    Certificates certificates(dir.path());
    ASSERT_TRUE(certificates.makeAuthority("ca") && certificates.makeAuthority("other") &&
                certificates.makeSigned("server", "ca"));
    Broker broker(dir.path(), {"cafile " + certificates.path("ca.pem"),
                               "certfile " + certificates.path("server.pem"),
                               "keyfile " + certificates.path("server.key")});
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();

    PublishSettings settings = settingsFor(broker.port());
    settings.caFile = certificates.path("other.pem").toStdString();
    {
        const Publisher untrusted(settings);
        const PublishState state =
            waitForState(untrusted, [](const PublishState& s) { return !s.reason.empty(); });
        EXPECT_FALSE(state.connected);
        EXPECT_EQ(state.reason, "bad certificate: certificate verify failed");
    }

    settings.caFile = certificates.path("ca.pem").toStdString();
    Publisher publisher(settings);
    EXPECT_TRUE(waitForState(publisher, isConnected).connected) << publisher.state().reason;
    Subscriber subscriber(broker.port(), kPrefix + "/#",
                          {certificates.path("ca.pem").toStdString(), "", ""});
    EXPECT_TRUE(subscriber.waitFor(kPrefix + "/status", "online"));
}

// A broker that asks for a client certificate takes the one of cert_file and key_file, and
// turns a client without one away.
TEST(Publisher, TlsWithAClientCertificate) {
    ScratchDir dir;
    Certificates certificates(dir.path());
    ASSERT_TRUE(certificates.makeAuthority("ca") && certificates.makeSigned("server", "ca") &&
                certificates.makeSigned("client", "ca"));
    Broker broker(dir.path(),
                  {"cafile " + certificates.path("ca.pem"),
                   "certfile " + certificates.path("server.pem"),
                   "keyfile " + certificates.path("server.key"), "require_certificate true"});
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();

    PublishSettings settings = settingsFor(broker.port());
    settings.caFile = certificates.path("ca.pem").toStdString();
    {
        const Publisher anonymous(settings);
        const PublishState state =
            waitForState(anonymous, [](const PublishState& s) { return !s.reason.empty(); });
        // With TLS 1.3 the broker's refusal comes after the handshake, as OpenSSL's alert or,
        // when the connection is gone before it is read, as a broken protocol.
        EXPECT_FALSE(state.connected);
        EXPECT_TRUE(state.reason == "bad certificate: tlsv13 alert certificate required" ||
                    state.reason == "Protocol error")
            << state.reason;
    }
    settings.certFile = certificates.path("client.pem").toStdString();
    settings.keyFile = certificates.path("client.key").toStdString();
    const Publisher publisher(settings);
    EXPECT_TRUE(waitForState(publisher, isConnected).connected) << publisher.state().reason;
}

TEST(Publisher, ReasonsForAConnectionThatCannotBeMade) {
    ScratchDir dir;
    const QString passwords = dir.path() + "/passwords";
    ASSERT_TRUE(run("mosquitto_passwd", {"-b", "-c", passwords, "oven", "right"}));
    Broker broker(dir.path(), {"allow_anonymous false", "password_file " + passwords});
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    dir.write("right", "right\n");
    dir.write("wrong", "wrong\n");

    struct Case {
        const char* name;
        std::string host;
        int port;
        std::string passwordFile;
        std::string reason; // empty: connected
    };
    const int closedPort = freePort();
    const Case cases[] = {
        {"the right password", "127.0.0.1", broker.port(), dir.file("right"), ""},
        {"a wrong password", "127.0.0.1", broker.port(), dir.file("wrong"),
         "not authorised: the broker refused the user name and password"},
        {"no password file", "127.0.0.1", broker.port(), dir.file("none"),
         "password_file " + dir.file("none") + " cannot be read (No such file or directory)"},
        {"no broker on the port", "127.0.0.1", closedPort, dir.file("right"),
         "connection refused by 127.0.0.1:" + std::to_string(closedPort)},
        {"an unknown host", "no-such-host.invalid", broker.port(), dir.file("right"),
         "unknown host no-such-host.invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishSettings settings = settingsFor(c.port);
        settings.host = c.host;
        settings.username = "oven";
        settings.passwordFile = c.passwordFile;
        const Publisher publisher(settings);
        const PublishState state = waitForState(
            publisher, [](const PublishState& s) { return s.connected || !s.reason.empty(); });
        EXPECT_EQ(state.connected, c.reason.empty());
        EXPECT_EQ(state.reason, c.reason);
    }
}

} // namespace
