// What assistive technology reads: the windows as Qt's accessibility interface presents them,
// which is what the AT-SPI bridge passes on.
#include "MainWindowFixture.h"
#include "Resources.h"
#include "SettingsBytes.h"
#include "SetupDlg.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <map>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

// Role and name of each child the window presents, as "role name" lines; every child must
// be shown.
std::vector<std::pair<QAccessible::Role, std::string>> children(Dialog& window) {
    QAccessibleInterface* iface = accessible(&window);
    std::vector<std::pair<QAccessible::Role, std::string>> result;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        EXPECT_FALSE(child->state().invisible) << child->text(QAccessible::Name).toStdString();
        EXPECT_EQ(iface->indexOfChild(child), i);
        result.emplace_back(child->role(), child->text(QAccessible::Name).toStdString());
    }
    return result;
}

// The name assistive technology reads for a control. A combo box's edit field carries it too,
// and so does the label tied to it, which Qt reports as the box's label.
std::string nameOf(Dialog& window, int id) {
    QWidget* control = window.control(id);
    QAccessibleInterface* iface = accessible(control);
    const std::string name = iface->text(QAccessible::Name).toStdString();
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        const auto labels = iface->relations(QAccessible::Label);
        EXPECT_EQ(labels.size(), 1);
        if (labels.size() == 1)
            EXPECT_EQ(labels[0].first->text(QAccessible::Name).toStdString(), name);
        EXPECT_EQ(accessible(box->lineEdit())->text(QAccessible::Name).toStdString(), name);
        EXPECT_EQ(iface->text(QAccessible::Value), box->currentText());
    }
    return name;
}

class AccessibilityTest : public MainWindowFixture {};

TEST_F(AccessibilityTest, TheMainWindowPresentsItsVisibleControlsByTheirLabels) {
    PtyPair pty;
    auto window = startOn(exampleSettingsFile(), pty);
    EXPECT_EQ(nameOf(*window, kP1Display), "Probe 1 Temp");
    EXPECT_EQ(nameOf(*window, kP2Display), "Probe 2 Temp");
    const auto shown = children(*window);
    // Eleven shown controls; none of the hidden carriers, selectors or the serial control.
    EXPECT_EQ(shown.size(), 11u);
    for (const auto& [role, name] : shown) {
        EXPECT_NE(role, QAccessible::ComboBox) << name;
        if (role == QAccessible::EditableText) {
            EXPECT_FALSE(name.empty());
        }
    }
}

TEST_F(AccessibilityTest, EverySetupFieldIsNamedByItsLabel) {
    CSetupDlg setup;
    setup.m_commSettings = "9600,N,8,1";
    setup.m_commPort = 1;
    ASSERT_TRUE(setup.create());
    setup.show();
    const std::map<int, std::string> names = {
        {kPortBox, "Port"},
        {kSpeedBox, "Speed"},
        {kDataBitsBox, "Data Bits"},
        {kStopBitsBox, "Stop Bits"},
        {kParityBox, "Parity"},
        {kP1Channel, "Probe 1"},
        {kP2Channel, "Probe 2"},
        {kP1FullScaleTemp, "P1 Full Scale Temp"},
        {kP1MinTemp, "P1 Min Temp"},
        {kP1FullScaleCounts, "P1 Full Scale Counts"},
        {kP1MinCounts, "P1 Min Counts"},
        {kP2FullScaleTemp, "P2 Full Scale Temp"},
        {kP2MinTemp, "P2 Min Temp"},
        {kP2FullScaleCounts, "P2 Full Scale Counts"},
        {kP2MinCounts, "P2 Min Counts"},
        {kP1Offset, "P1 Offset"},
        {kP2Offset, "P2 Offset"},
        {kLogPath, "Log File"},
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(nameOf(setup, id), name) << id;
    // The window presents these fields and no others: the hidden port and line fields are
    // left out.
    int fields = 0;
    for (const auto& [role, name] : children(setup))
        if (role == QAccessible::EditableText || role == QAccessible::ComboBox) ++fields;
    EXPECT_EQ(fields, int(names.size()));
}

} // namespace
