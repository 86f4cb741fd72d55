/*
 * Keeps the application object, its registry profile and its message pump. The constructor
 * publishes the object in g_app, through which the Afx functions find it and the instance handle.
 * Profile calls go through OpenSectionKey, which needs SetRegistryKey to have been called first;
 * until then reads fail or give the default and writes fail. PumpMessage takes one message, offers
 * it to a dialog for keyboard handling and dispatches it otherwise.
 */
#include "framework/WinApp.h"

#include <cstdlib>

#include "framework/CommandIds.h"

static CWinApp* g_app = nullptr;

// The class of every dialog box window ("#32770").
static const ULONG_PTR kDialogClassAtom = 32770;

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetInstanceHandle()
{
    if (g_app && g_app->m_hInstance)
        return g_app->m_hInstance;
    // Covers calls made before SetInstance or without an application object; a null name means the
    // running program's module.
    return GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return AfxGetInstanceHandle();
}

CWinApp::CWinApp(const char* appName)
{
    g_app = this;
    if (appName) {
        m_pszAppName = appName;
    } else {
        // A program file guide.exe in whatever folder gives the name "guide", which then becomes
        // part of the registry path.
        char path[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, path, sizeof path);
        char name[_MAX_FNAME] = "";
        _splitpath(path, nullptr, nullptr, name, nullptr);
        m_pszAppName = name;
    }
}

CWinApp::~CWinApp()
{
    // A later object may have taken the place over, and its pointer must survive this one's end.
    if (g_app == this)
        g_app = nullptr;
}

void CWinApp::SetInstance(HINSTANCE instance)
{
    m_hInstance = instance;
}

void CWinApp::SetRegistryKey(const char* key)
{
    m_pszRegistryKey = key;
}

// The caller closes the key it gets. With create set, missing levels of the path are made; without
// it a missing section gives null, so reading leaves no trace in the registry.
HKEY CWinApp::OpenSectionKey(const char* section, bool create)
{
    if (m_pszRegistryKey.IsEmpty())
        return nullptr;
    CString path;
    path.Format("Software\\%s\\%s\\%s", m_pszRegistryKey.c_str(), m_pszAppName.c_str(), section);
    HKEY key = nullptr;
    LONG rc = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                     : RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    HKEY key = OpenSectionKey(section, false);
    if (!key)
        return static_cast<UINT>(defaultValue);
    DWORD value = 0, type = 0, size = sizeof value;
    LONG rc = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A value of another type is treated like a missing one, and so is one too large for a DWORD,
    // because the query then fails.
    if (rc != ERROR_SUCCESS || type != REG_DWORD)
        return static_cast<UINT>(defaultValue);
    // A negative number survives as its bit pattern: -1 is stored as 0xFFFFFFFF and is -1 again
    // once the caller converts it to int.
    return value;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    HKEY key = OpenSectionKey(section, true);
    if (!key)
        return FALSE;
    DWORD v = static_cast<DWORD>(value);
    LONG rc = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL CWinApp::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data)
{
    data.clear();
    HKEY key = OpenSectionKey(section, false);
    if (!key)
        return FALSE;
    DWORD type = 0, size = 0;
    // Asks for type and size without a buffer; the bytes are fetched by a second query, and only
    // for REG_BINARY.
    LONG rc = RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size);
    if (rc == ERROR_SUCCESS && type == REG_BINARY) {
        data.resize(size);
        rc = RegQueryValueExA(key, entry, nullptr, &type, data.data(), &size);
        // Cut to the size the second query reports, or to nothing if it failed, so the caller
        // never sees half-read data. An empty value still gives TRUE.
        data.resize(rc == ERROR_SUCCESS ? size : 0);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_BINARY;
}

BOOL CWinApp::WriteProfileBinary(const char* section, const char* entry, const void* data, UINT size)
{
    HKEY key = OpenSectionKey(section, true);
    if (!key)
        return FALSE;
    LONG rc = RegSetValueExA(key, entry, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

BOOL CWinApp::OnCommand(UINT id)
{
    // Without a main window there is nothing to close, and the command is reported as unhandled.
    if (id == ID_APP_EXIT && m_pMainWnd && m_pMainWnd->m_hWnd) {
        // Posted: the menu that sent the command is still unwinding.
        m_pMainWnd->PostMessage(WM_CLOSE);
        return TRUE;
    }
    return FALSE;
}

BOOL CWinApp::TakeMessage(MSG* msg)
{
    return GetMessageA(msg, nullptr, 0, 0);
}

BOOL CWinApp::PumpMessage()
{
    MSG msg;
    const BOOL taken = TakeMessage(&msg);
    // GetMessageA can return -1, which a plain truth test would take for a message, and msg would
    // then be undefined.
    if (taken == 0 || taken == -1)
        return FALSE;
    // Keyboard navigation keeps working during a download: in the dialog the
    // message is for (the settings dialog, a reminder popup), else in the
    // main one.
    HWND dialog = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // Messages posted to the thread have no window, and other top-level windows are no dialogs;
    // both fall back to the main window.
    if (!dialog || GetClassLongA(dialog, GCW_ATOM) != kDialogClassAtom)
        dialog = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // TRUE means the message has already been translated and dispatched, so going on would deliver
    // it twice.
    if (dialog && IsDialogMessageA(dialog, &msg))
        return TRUE;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return TRUE;
}
