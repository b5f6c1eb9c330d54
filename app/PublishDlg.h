#pragma once

#include "Publisher.h"

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QFormLayout;
class QLabel;

// What the Publishing window lists of the settings, label and value, in order.
std::vector<std::pair<QString, QString>> publishSettingRows(const PublishSettings& settings,
                                                            const QString& prefix);
// The connection as one line: "connected", "connecting…", or "not connected: reason".
QString connectionText(const PublishState& state);
// The line the main status line's tool tip gets while the broker cannot be reached; empty
// while connected or before the first attempt has ended.
std::string brokerFailure(const PublishSettings& settings, const PublishState& state);

// The window "Vemo Publishing": the [publish] settings as read at the start and the live
// state of the connection. The settings are shown, not edited: vemo.conf is where they change.
class CPublishDlg : public QWidget {
    Q_OBJECT
public:
    // Without a publisher, publishing is off (no host in vemo.conf).
    CPublishDlg(const Publisher* publisher, QWidget* parent);
    void setState(const PublishState& state);

private:
    QLabel* m_connection = nullptr;
    QLabel* m_sent = nullptr;
    QLabel* m_dropped = nullptr;
};
