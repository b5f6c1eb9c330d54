#pragma once

// The application: runs the main window modally; the program ends when it closes.
class CProbeApp {
public:
    // Always false: there is nothing to run once the main window has closed. SIGINT, SIGTERM
    // and SIGHUP end it as Quit does. Throws std::system_error when the signals cannot be
    // watched.
    bool InitInstance();
};

extern CProbeApp theApp;
