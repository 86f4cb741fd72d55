// CGuideApp: starts the program once per user and runs the main dialog.
#pragma once

#include "framework/WinApp.h"

class CGuideApp : public CWinApp {
public:
    CGuideApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;

    static const char* const kMutexName;
};
