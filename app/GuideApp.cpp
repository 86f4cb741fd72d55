#include "app/GuideApp.h"

#include "app/GuideDlg.h"
#include "framework/Globals.h"

const char* const CGuideApp::kMutexName = "VISTREL-3F1C9A52-6E0B-4D27-9A84-51E2C7B04D19";

// Stops at the first top-level window that answers the probe with its own id.
static BOOL CALLBACK FindRunningCopy(HWND window, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(window, UWM_ARE_YOU_ME, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &result) &&
        result == UWM_ARE_YOU_ME) {
        *reinterpret_cast<HWND*>(lParam) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CGuideApp::InitInstance()
{
    // The handle stays open for the life of the process: it is what tells a
    // later start that this copy runs.
    CreateMutexA(nullptr, FALSE, kMutexName);
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        HWND running = nullptr;
        EnumWindows(&FindRunningCopy, reinterpret_cast<LPARAM>(&running));
        if (running) {
            SetForegroundWindow(running);
            if (IsIconic(running))
                ShowWindow(running, SW_RESTORE);
        }
        return FALSE;
    }

    SetRegistryKey("Tuvessa");
    FARPROC layered = GetProcAddress(GetModuleHandleA("USER32.DLL"), "SetLayeredWindowAttributes");
    g_pSetLayeredWindowAttributes = reinterpret_cast<SetLayeredWindowAttributesProc>(reinterpret_cast<void*>(layered));

    CGuideDlg* dialog = CreateMainDialog();
    m_pMainWnd = dialog;
    dialog->DoModal();
    m_pMainWnd = nullptr;
    delete dialog;
    return FALSE;
}

CGuideDlg* CGuideApp::CreateMainDialog()
{
    return new CGuideDlg;
}
