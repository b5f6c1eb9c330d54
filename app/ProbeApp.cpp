#include "ProbeApp.h"

#include "Component.h"
#include "ProbeDlg.h"
#include "SerialComponent.h"
#include "StopSignals.h"

#include <QSocketNotifier>

CProbeApp theApp;

bool CProbeApp::InitInstance() {
    ComponentRegistry::enableHosting();
    registerSerialComponent();
    const StopSignalPipe stops;
    CProbeDlg dialog;
    // The signal reaches the window as an event, between two others: a sample being logged
    // is written whole first.
    QSocketNotifier notifier(stops.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &dialog, [&] {
        notifier.setEnabled(false);
        dialog.OnStopSignal();
    });
    dialog.runModal(); // a window that could not be built ends the program silently
    return false;
}
