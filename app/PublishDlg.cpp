/*
 * Turns the publishing settings and the connection state into display texts, and builds the window
 * that lists them. The text functions work from their arguments alone, so they can be used without
 * a window. The constructor fills in the settings rows once; after that only setState changes
 * anything, from the state its caller passes in. Without a publisher the window just says that
 * publishing is off, and setState does nothing.
 */
#include "PublishDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

QString orNone(const std::string& text, const char* none = "none") {
    return text.empty() ? QString(none) : QString::fromStdString(text);
}

} // namespace

std::vector<std::pair<QString, QString>> publishSettingRows(const PublishSettings& settings,
                                                            const QString& prefix) {
    QString tls = "off";
    // A client certificate is named only together with a CA file: with certFile set but caFile
    // empty the row still reads "off".
    if (!settings.caFile.empty())
        tls = "CA file " + QString::fromStdString(settings.caFile) +
              (settings.certFile.empty()
                   ? QString()
                   : ", client certificate " + QString::fromStdString(settings.certFile));
    return {
        {"Broker",
         QString::fromStdString(settings.host) + ':' + QString::number(settings.effectivePort())},
        {"TLS", tls},
        {"User name", orNone(settings.username)},
        {"Password file", orNone(settings.passwordFile)},
        {"Client id", orNone(settings.clientId, "made up at each start")},
        {"Topics",
         prefix + "/probe1, " + prefix + "/probe2, " + prefix + "/alarm, " + prefix + "/status"},
        {"Retain", settings.retain ? "yes" : "no"},
        {"QoS", QString::number(settings.qos)},
        {"Most messages a second per probe", QLocale::c().toString(settings.maxRate)},
    };
}

QString connectionText(const PublishState& state) {
    if (state.connected) return "connected";
    if (state.reason.empty()) return "connecting…";
    return "not connected: " + QString::fromStdString(state.reason);
}

std::string brokerFailure(const PublishSettings& settings, const PublishState& state) {
    if (state.connected || state.reason.empty()) return {};
    return "Not publishing to the MQTT broker " + settings.host + ":" +
           std::to_string(settings.effectivePort()) + ": " + state.reason;
}

CPublishDlg::CPublishDlg(const Publisher* publisher, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Closing deletes the window, so whoever keeps a pointer to it needs one that clears itself,
    // as the QPointer in CProbeDlg does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Vemo Publishing"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    if (publisher) {
        for (const auto& [label, value] :
             publishSettingRows(publisher->settings(), QString::fromStdString(publisher->prefix())))
            form->addRow(label + ':', new QLabel(value));
        // The three live labels exist only on this branch and are made together, so setState can
        // test m_connection for all of them.
        m_connection = new QLabel;
        m_connection->setWordWrap(true);
        m_sent = new QLabel;
        m_dropped = new QLabel;
        form->addRow("Connection:", m_connection);
        form->addRow("Messages sent:", m_sent);
        form->addRow("Messages dropped:", m_dropped);
        // Fills the labels at once; they would otherwise stay empty until the next setState.
        setState(publisher->state());
    } else {
        form->addRow("Publishing:", new QLabel("off: [publish] in vemo.conf names no host"));
    }
    auto* note = new QLabel("The settings are read from the [publish] section of vemo.conf, "
                            "beside the settings file, when Vemo starts: change them there.");
    note->setWordWrap(true);
    layout->addWidget(note);
}

void CPublishDlg::setState(const PublishState& state) {
    // Null when the window was built without a publisher.
    if (!m_connection) return;
    m_connection->setText(connectionText(state));
    m_sent->setText(QString::number(state.sent));
    m_dropped->setText(QString::number(state.dropped));
}
