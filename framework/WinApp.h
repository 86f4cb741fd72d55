// CWinApp: the one application object. WinMain finds it through AfxGetApp,
// runs InitInstance and ends the program when it returns FALSE.
#pragma once

#include <vector>

#include "framework/String.h"
#include "framework/Wnd.h"

class CWinApp {
public:
    // A null name makes the program file's base name the application name.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    // Profile values under HKEY_CURRENT_USER\Software\<key>\<application>\<section>.
    void SetRegistryKey(const char* key);
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data);
    BOOL WriteProfileBinary(const char* section, const char* entry, const void* data, UINT size);

    // A menu command that the main window left unhandled; TRUE when handled.
    // ID_APP_EXIT closes the main window, and so ends the program.
    virtual BOOL OnCommand(UINT id);

    // Takes one message from the queue and dispatches it; FALSE on WM_QUIT
    // or when the queue cannot be read.
    virtual BOOL PumpMessage();

    // Called by WinMain before InitInstance.
    void SetInstance(HINSTANCE instance);

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CString m_pszAppName;
    CString m_pszRegistryKey;

protected:
    // GetMessageA for the pump: nonzero for a message, 0 for WM_QUIT, -1 when
    // the queue cannot be read (the message is then undefined).
    virtual BOOL TakeMessage(MSG* msg);

private:
    HKEY OpenSectionKey(const char* section, bool create);
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
