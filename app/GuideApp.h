// CGuideApp: starts the program once per user and runs the main dialog.
#pragma once

#include "framework/WinApp.h"

class CGuideDlg;

class CGuideApp : public CWinApp {
public:
    CGuideApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;
    // The main window; a test build gives one with a clock of its own.
    virtual CGuideDlg* CreateMainDialog();

    static const char* const kMutexName;
};
