/*
 * Exercises the string, time, file, application, window, internet session and dialog classes of
 * framework/ against the real system: the temp folder, the registry, the thread's message queue
 * and live windows. Small subclasses override the virtual methods and count what reaches them, so
 * a test sends or posts a message and then compares counters and results. The tests share one
 * application object, g_testApp, and the counters and saved procedure at namespace level, so a
 * test sets the counters it reads to zero first. Two of the pump tests also empty the thread's
 * queue before they post, because PumpMessage would otherwise take an older message.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "framework/Dialog.h"
#include "framework/File.h"
#include "framework/InternetSession.h"
#include "framework/String.h"
#include "framework/Time.h"
#include "framework/WinApp.h"
#include "res/resource.h"

namespace {

TEST(String, FormatsAndSlices)
{
    CString s;
    s.Format("%s_%s", "svt1.svt.se", "2026-12-22.xml.gz");
    EXPECT_STREQ("svt1.svt.se_2026-12-22.xml.gz", s);
    // 11 characters of host name, the underscore at index 11 and 17 characters of file name make
    // 29.
    EXPECT_EQ(29, s.GetLength());
    EXPECT_STREQ("gz", s.Right(2));
    EXPECT_STREQ("svt1", s.Left(4));
    EXPECT_STREQ("svt", s.Mid(5, 3));
    EXPECT_EQ(4, s.Find('.'));
    EXPECT_EQ(11, s.Find("_2026"));
    EXPECT_EQ(-1, s.Find("tv4"));
    // Places and counts past the end are cut to the text: Mid from 100 gives an empty string,
    // Right of 1000 the whole one.
    EXPECT_STREQ("", s.Mid(100));
    EXPECT_STREQ(s, s.Right(1000));

    CString big;
    // Five digits, a colon and 5000 letters make 5006, so the result must be sized by the text and
    // not by a small fixed buffer.
    big.Format("%d:%s", 12345, CString('x', 5000).c_str());
    EXPECT_EQ(5006, big.GetLength());
}

// Find(char) reads several bytes at a time: each byte value is found at the
// first place it stands from the start asked for, whatever the alignment,
// NUL and bytes above 0x7F among them.
TEST(String, FindsEveryByteFromEveryStart)
{
    std::string bytes;
    // The pattern is seven bytes long, so as it repeats its bytes fall on changing alignments.
    // From index 21 on each value is one higher, which gives the second half other bytes to find;
    // 0xFF plus one wraps to another NUL.
    for (int i = 0; i < 40; ++i)
        bytes += static_cast<char>("ab\0\xE5\x80\x01\xFF"[i % 7] + (i >= 21 ? 1 : 0));
    // Built from a std::string because a C string would end at the first NUL, index 2; the length
    // check shows that the 40 bytes arrived.
    const CString s(bytes);
    ASSERT_EQ(40, s.GetLength());
    // The starts run past both ends. A negative start must find nothing, as must 40 and 41, so the
    // plain search used for comparison begins at 40 when start is -1.
    for (int start = -1; start <= 41; ++start) {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            int expected = -1;
            for (int i = start < 0 ? 40 : start; i < 40 && expected < 0; ++i)
                if (bytes[static_cast<size_t>(i)] == ch)
                    expected = i;
            EXPECT_EQ(expected, s.Find(ch, start)) << "byte " << c << " from " << start;
        }
    }
}

TEST(String, ComparesBytesUnsigned)
{
    // "Ö" (0xD6) sorts after "Z" byte-wise; a signed comparison would put it first.
    CString o("\xD6resund"), z("Zulu");
    EXPECT_GT(o.Compare(z), 0);
    EXPECT_TRUE(z < o);
    EXPECT_TRUE(CString("abc") == "abc");
    EXPECT_TRUE(CString("abc") != "abd");
}

TEST(String, SwedishLiteralsAreWindows1252)
{
    // This depends on how the compiler encodes narrow literals: in UTF-8 the three letters would
    // take six bytes and the length check would stop the test.
    CString s("åäö");
    ASSERT_EQ(3, s.GetLength());
    EXPECT_EQ('\xE5', s[0]);
    EXPECT_EQ('\xE4', s[1]);
    EXPECT_EQ('\xF6', s[2]);
}

TEST(Time, FormatsWithTheSwedishLocale)
{
    ASSERT_NE(nullptr, setlocale(LC_ALL, "Swedish"));
    CTime t(2005, 3, 22, 20, 5, 0);
    // The # flag of the Microsoft runtime drops leading zeros, hence 22/3 and not 22/03; "tis" is
    // the Swedish short name of that Tuesday.
    EXPECT_STREQ("tis 22/3", t.Format("%a %#d/%#m"));
    EXPECT_STREQ("20:05", t.Format("%H:%M"));
    EXPECT_STREQ("2005-03-22.xml.gz", t.Format("%Y-%m-%d.xml.gz"));
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    setlocale(LC_ALL, "C");
}

// strftime returns 0 both when the buffer is too small and when the result is empty, so code that
// grows a buffer until the text fits must tell the two apart. The first pattern gives 300 times
// "2005-", 1500 characters.
TEST(Time, FormatGivesResultsOfAnyLength)
{
    CTime t(2005, 3, 22, 20, 5, 0);
    std::string pattern, expected;
    for (int i = 0; i < 300; ++i) {
        pattern += "%Y-";
        expected += "2005-";
    }
    EXPECT_EQ(expected, t.Format(pattern.c_str()).str());
    // Texts of 255 and 256 characters lie on either side of what a 256-byte buffer holds together
    // with its NUL.
    const std::string edge(255, 'x');
    EXPECT_EQ(edge, t.Format(edge.c_str()).str());
    EXPECT_EQ(edge + "y", t.Format((edge + "y").c_str()).str());
    // Nothing to show, or a pattern the runtime refuses: "", and no hang.
    EXPECT_STREQ("", t.Format(""));
    EXPECT_STREQ("", t.Format(nullptr));
    EXPECT_STREQ("", t.Format("%Q"));
}

TEST(Time, LocalConstructionAndArithmetic)
{
    CTime t(2026, 12, 22, 23, 30, 0);
    EXPECT_EQ(2026, t.GetYear());
    EXPECT_EQ(12, t.GetMonth());
    EXPECT_EQ(22, t.GetDay());
    EXPECT_EQ(23, t.GetHour());
    EXPECT_EQ(30, t.GetMinute());
    // No clock change falls in these days, so 24 hours later is the same time on the 23rd and the
    // difference is 86400 seconds.
    CTime next = t + CTimeSpan(1, 0, 0, 0);
    EXPECT_EQ(23, next.GetDay());
    EXPECT_EQ(86400, (next - t).GetTotalSeconds());
    EXPECT_TRUE(t < next);
    // A summer date gets daylight saving decided by the runtime: the wall
    // clock reads back as given.
    CTime summer(2026, 7, 1, 12, 0, 0);
    EXPECT_EQ(12, summer.GetHour());
    CTime now = CTime::GetCurrentTime();
    EXPECT_GT(now.GetTime(), CTime(2020, 1, 1, 0, 0, 0).GetTime());
}

// Makes a folder named after the process id, so test programs running side by side do not share
// files. A second call in the same process finds the folder there and returns the same path; it
// ends in a backslash, ready for a file name.
CString TempFolder()
{
    char path[MAX_PATH];
    GetTempPathA(sizeof path, path);
    CString folder;
    folder.Format("%svistrel-fw-%lu\\", path, GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    return folder;
}

TEST(File, TellsMissingFileFromMissingFolder)
{
    CString folder = TempFolder();
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(folder + "missing.xml.gz", CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    // The same error object is used again, so this open has to overwrite the cause left by the one
    // before.
    EXPECT_FALSE(file.Open(folder + "nofolder\\missing.xml.gz", CFile::modeRead, &error));
    EXPECT_EQ(CFileException::badPath, error.m_cause);
}

TEST(File, WritesReadsAndReportsStatus)
{
    CString path = TempFolder() + "data.bin";
    {
        // The inner block ends the life of the writing object before the file is opened again for
        // reading.
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
        // The NUL in the middle shows that Write goes by the byte count, 7, and not by the end of
        // a string.
        EXPECT_TRUE(file.Write("abc\0def", 7));
    }
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    EXPECT_EQ(7u, file.GetLength());
    char buffer[16] = {};
    EXPECT_EQ(7u, file.Read(buffer, sizeof buffer));
    EXPECT_EQ(0, memcmp(buffer, "abc\0def", 7));
    // The first read met the end after 7 of the 16 bytes asked for; a further read reports 0 bytes
    // rather than an error.
    EXPECT_EQ(0u, file.Read(buffer, sizeof buffer));
    file.Close();

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(7u, status.m_size);
    // A minute either way allows for a slow run or coarse file times, yet a time zone mistake, at
    // least several minutes off, would show.
    long long age = CTime::GetCurrentTime().GetTime() - status.m_mtime.GetTime();
    EXPECT_LE(age, 60);
    EXPECT_GE(age, -60);
    EXPECT_FALSE(CFile::GetStatus(path + ".none", status));
    DeleteFileA(path);
}

// Application object whose reads from the queue can be made to fail on demand. With failingTakes
// at 0 it takes messages as CWinApp does.
class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("VistrelFrameworkTest") {}

    // The next takes from the queue fail as GetMessageA fails, leaving this
    // message behind in the buffer.
    int failingTakes = 0;
    MSG leftBehind = {};

protected:
    BOOL TakeMessage(MSG* msg) override
    {
        if (failingTakes > 0) {
            --failingTakes;
            *msg = leftBehind;
            // GetMessageA reports an error as -1, which counts as true in a plain BOOL test, so
            // the pump must look for it expressly.
            return -1;
        }
        return CWinApp::TakeMessage(msg);
    }
};
// Built before main runs, so AfxGetApp() has an object to return in each test. The settings made
// on it, such as the registry key, last from one test to the next.
TestApp g_testApp;

TEST(WinApp, ProfileValuesRoundTripUnderTheRegistryKey)
{
    CWinApp* app = AfxGetApp();
    ASSERT_EQ(&g_testApp, app);
    EXPECT_EQ(7u, app->GetProfileInt("Vistrel", "Anything", 7));  // no key set: defaults
    // From here on values live under Software, then this key, the application's name and the
    // section. The read before this call must come first, since it checks the case without a key.
    app->SetRegistryKey("VistrelTest");
    EXPECT_TRUE(app->WriteProfileInt("Vistrel", "FirstRun", 1));
    EXPECT_EQ(1u, app->GetProfileInt("Vistrel", "FirstRun", 0));
    EXPECT_EQ(5u, app->GetProfileInt("Vistrel", "Missing", 5));
    const BYTE blob[] = {1, 2, 3, 250};
    EXPECT_TRUE(app->WriteProfileBinary("Vistrel", "WindowPlacement", blob, sizeof blob));
    std::vector<BYTE> back;
    ASSERT_TRUE(app->GetProfileBinary("Vistrel", "WindowPlacement", back));
    EXPECT_EQ(std::vector<BYTE>(blob, blob + 4), back);
    HKEY key;
    // Opening the key directly shows where the values went, which reading them back through the
    // same class could not.
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VistrelTest\\VistrelFrameworkTest\\Vistrel", 0, KEY_READ, &key));
    RegCloseKey(key);
    // RegDeleteKeyA refuses a key that still has subkeys, so the innermost goes first.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VistrelTest\\VistrelFrameworkTest\\Vistrel");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VistrelTest\\VistrelFrameworkTest");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VistrelTest");
}

TEST(WinApp, PumpMessageDispatchesAndStopsAtQuit)
{
    MSG stale;
    // Messages left by earlier tests would be taken before the one posted below, so they are
    // thrown away.
    while (PeekMessageA(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Posted to the thread and not to a window: dispatching it calls no procedure, but it is still
    // a message, so the pump reports TRUE.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 5, 0, 0);
    EXPECT_TRUE(AfxGetApp()->PumpMessage());
    PostQuitMessage(0);
    EXPECT_FALSE(AfxGetApp()->PumpMessage());
}

const UINT WM_COUNTED = WM_APP + 1;

// The window's own procedure: answers WM_COUNTED with 42 and counts it.
int g_ownSeen = 0;
LRESULT CALLBACK OwnProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COUNTED) {
        ++g_ownSeen;
        return 42;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers the class on the first call and remembers its atom, as registering the same name twice
// would fail. The window is a message-only one, never shown, and the caller destroys it.
HWND CreateCountedWindow()
{
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OwnProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VistrelCountedWindow";
        atom = RegisterClassA(&wc);
    }
    return CreateWindowExA(0, "VistrelCountedWindow", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(WinApp, PumpMessageDispatchesNothingWhenTheQueueCannotBeRead)
{
    HWND hwnd = CreateCountedWindow();
    ASSERT_NE(nullptr, hwnd);
    g_ownSeen = 0;
    // The stale message names a live window, so a pump that dispatched after the failure would
    // raise g_ownSeen to 1.
    g_testApp.leftBehind = MSG{hwnd, WM_COUNTED, 0, 0, 0, {0, 0}};
    g_testApp.failingTakes = 1;
    EXPECT_FALSE(g_testApp.PumpMessage());
    EXPECT_EQ(0, g_ownSeen) << "what the buffer held is no message";
    // The count has gone down, which shows that PumpMessage did ask through TakeMessage.
    EXPECT_EQ(0, g_testApp.failingTakes);

    // The failure is not remembered: the next message is taken and dispatched as usual.
    PostMessageA(hwnd, WM_COUNTED, 0, 0);
    EXPECT_TRUE(g_testApp.PumpMessage());
    EXPECT_EQ(1, g_ownSeen);
    DestroyWindow(hwnd);
}

// Another component's subclass, installed over ours with SetWindowLongPtr.
WNDPROC g_outerPrevious = nullptr;
int g_outerSeen = 0;
LRESULT CALLBACK OuterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COUNTED)
        ++g_outerSeen;
    return CallWindowProcA(g_outerPrevious, hwnd, message, wParam, lParam);
}

// Counts and then passes on, so the window's own procedure still gives the answer of 42.
class CountingWnd : public CWnd {
public:
    int seen = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COUNTED)
            ++seen;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

LONG_PTR ProcOf(HWND hwnd)
{
    return GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
}

// Follows one window through a chain of procedures. Unsubclassing must not put OwnProc back while
// OuterProc sits on top, for that would cut OuterProc out of the chain.
TEST(Wnd, UnsubclassingUnderALaterSubclassKeepsItsChain)
{
    HWND hwnd = CreateCountedWindow();
    ASSERT_NE(nullptr, hwnd);
    g_ownSeen = g_outerSeen = 0;

    CountingWnd first;
    ASSERT_TRUE(first.SubclassWindow(hwnd));
    EXPECT_EQ(42, SendMessageA(hwnd, WM_COUNTED, 0, 0));
    EXPECT_EQ(1, first.seen);
    // The chain is now OuterProc, then the framework's procedure, then OwnProc; the value returned
    // here is the framework's procedure.
    g_outerPrevious = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterProc)));

    EXPECT_EQ(hwnd, first.UnsubclassWindow());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(OuterProc), ProcOf(hwnd)) << "the later subclass stays in place";
    EXPECT_EQ(42, SendMessageA(hwnd, WM_COUNTED, 0, 0)) << "and still reaches the window's own procedure";
    EXPECT_EQ(1, g_outerSeen);
    // The object has let go, so its count stays at 1 although the message still passes through to
    // OwnProc, whose count is 2.
    EXPECT_EQ(1, first.seen);
    EXPECT_EQ(2, g_ownSeen);

    // A new object takes up our procedure where it stands in the chain.
    CountingWnd second;
    ASSERT_TRUE(second.SubclassWindow(hwnd));
    EXPECT_EQ(42, SendMessageA(hwnd, WM_COUNTED, 0, 0));
    EXPECT_EQ(1, second.seen);
    EXPECT_EQ(2, g_outerSeen);
    EXPECT_EQ(3, g_ownSeen);

    // Once the later subclass has gone, letting go restores the window's own.
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_outerPrevious));
    // With the framework's procedure on top again nothing depends on it, so this time OwnProc can
    // be put back.
    second.UnsubclassWindow();
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(OwnProc), ProcOf(hwnd));
    EXPECT_EQ(42, SendMessageA(hwnd, WM_COUNTED, 0, 0));
    EXPECT_EQ(1, second.seen);
    EXPECT_EQ(4, g_ownSeen);
    DestroyWindow(hwnd);
}

// Reads the connect timeout of a session, or the process-wide one for a null handle; 0xFFFFFFFF
// marks a query that failed.
DWORD ConnectTimeout(HINTERNET handle)
{
    DWORD value = 0, size = sizeof value;
    return InternetQueryOptionA(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &value, &size) ? value : 0xFFFFFFFFu;
}

TEST(InternetSession, SetOptionHonoursItsFlags)
{
    CInternetSession session("VistrelTest", 1, INTERNET_OPEN_TYPE_DIRECT);
    const DWORD global = ConnectTimeout(nullptr);
    ASSERT_NE(0xFFFFFFFFu, global);

    EXPECT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 4321));
    EXPECT_EQ(4321u, ConnectTimeout(session));
    EXPECT_EQ(global, ConnectTimeout(nullptr)) << "without ISO_GLOBAL only the session changes";

    // The session set its own 4321 earlier and must keep it; a session opened after this call
    // starts from the new global value.
    EXPECT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, global + 1234, ISO_GLOBAL));
    EXPECT_EQ(global + 1234, ConnectTimeout(nullptr));
    EXPECT_EQ(4321u, ConnectTimeout(session));
    CInternetSession later("VistrelTest", 1, INTERNET_OPEN_TYPE_DIRECT);
    EXPECT_EQ(global + 1234, ConnectTimeout(later)) << "a global value reaches sessions opened afterwards";
    // The global value applies to the whole process, so it is put back before anything else opens
    // a session.
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, global, ISO_GLOBAL));

    // A bit that is no option flag is refused, not dropped.
    SetLastError(0);
    // The error code is cleared first, so ERROR_INVALID_PARAMETER must come from this call, and
    // the 4321 read afterwards shows that 99 was not set.
    EXPECT_FALSE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 99, 0x80));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(4321u, ConnectTimeout(session));
}

// A child that handles its own notifications when the parent offers them.
class ReflectingChild : public CWnd {
public:
    int seen = 0;

protected:
    // TRUE means taken: the sender gets the value in *result and the parent's own handler is not
    // asked. FALSE leaves the message to the parent.
    BOOL OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK) {
            ++seen;
            *result = 77;
            return TRUE;
        }
        if (message == WM_COMMAND) {
            ++seen;
            *result = 0;
            return TRUE;
        }
        return FALSE;
    }
};

// Dialog on the application's own template that counts exchanges, notifications and commands. With
// endAtOnce set it closes itself, so DoModal can run without a user.
class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(IDD_VISTREL_DIALOG) {}
    ReflectingChild list;
    CWnd status;
    int notifies = 0, commands = 0, exchangesSave = 0, exchangesLoad = 0;
    bool endAtOnce = false;
    WPARAM endWith = IDOK;

    BOOL OnInitDialog() override
    {
        // The base class runs first: it makes the exchange that attaches the controls. The command
        // is then posted and not sent, so it arrives once the dialog is set up and its loop is
        // running.
        CDialog::OnInitDialog();
        if (endAtOnce)
            PostMessage(WM_COMMAND, endWith);
        return TRUE;
    }

protected:
    // Runs in both directions; m_bSaveAndValidate tells saving from loading and picks the counter.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_GUIDE_LIST, list);
        DDX_Control(pDX, IDC_STATUS, status);
        ++(pDX->m_bSaveAndValidate ? exchangesSave : exchangesLoad);
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        // The list sends notifications of its own (focus) as well; count ours.
        if (reinterpret_cast<NMHDR*>(lParam)->code != static_cast<UINT>(NM_RCLICK))
            return FALSE;
        ++notifies;
        *result = 5;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == 4242) {
            ++commands;
            return TRUE;
        }
        // OK and Cancel have to reach CDialog, which ends the dialog on them.
        return CDialog::OnCommand(wParam, lParam);
    }
};

TEST(Dialog, ModelessDialogAttachesControlsAndReflectsNotifications)
{
    TestDialog dialog;
    ASSERT_TRUE(dialog.Create(IDD_VISTREL_DIALOG));
    ASSERT_NE(nullptr, dialog.m_hWnd);
    // Create has sent the initialising message before it returns, so one load has already
    // happened.
    EXPECT_EQ(1, dialog.exchangesLoad);
    ASSERT_EQ(dialog.GetDlgItem(IDC_GUIDE_LIST), dialog.list.m_hWnd);
    EXPECT_EQ(&dialog, CWnd::FromHandlePermanent(dialog.m_hWnd));
    EXPECT_STREQ("Vistrel", dialog.status.GetWindowText());

    // The child takes what it handles; the rest reaches the parent.
    NMHDR click = {dialog.list.m_hWnd, IDC_GUIDE_LIST, static_cast<UINT>(NM_CLICK)};
    // Sent to the parent as a control does; 77 is the child's answer, and the parent's counter
    // stays at 0.
    EXPECT_EQ(77, SendMessageA(dialog.m_hWnd, WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&click)));
    EXPECT_EQ(1, dialog.list.seen);
    EXPECT_EQ(0, dialog.notifies);
    NMHDR other = {dialog.list.m_hWnd, IDC_GUIDE_LIST, static_cast<UINT>(NM_RCLICK)};
    EXPECT_EQ(5, SendMessageA(dialog.m_hWnd, WM_NOTIFY, IDC_GUIDE_LIST, reinterpret_cast<LPARAM>(&other)));
    EXPECT_EQ(1, dialog.notifies);
    SendMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_GUIDE_LIST, 0), reinterpret_cast<LPARAM>(dialog.list.m_hWnd));
    EXPECT_EQ(2, dialog.list.seen);
    // With no control handle in lParam there is no child to offer the command to, so it goes to
    // the dialog's OnCommand.
    SendMessageA(dialog.m_hWnd, WM_COMMAND, 4242, 0);
    EXPECT_EQ(1, dialog.commands);

    // The handle is kept aside because destroying the window clears m_hWnd, in the dialog and in
    // its attached child alike.
    HWND hwnd = dialog.m_hWnd;
    dialog.DestroyWindow();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_EQ(nullptr, dialog.list.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd));
}

// Counts the keyboard's OK and Cancel instead of ending.
class KeyDialog : public TestDialog {
public:
    int oks = 0, cancels = 0;

protected:
    // The base methods are not called, so the dialog stays open and further keys can be tried on
    // it.
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};

// The pump runs inside a download, so any dialog that is up then must keep
// its Enter and Esc, not only the main window.
TEST(WinApp, PumpMessageGivesEachDialogItsOwnKeys)
{
    KeyDialog main, other;
    ASSERT_TRUE(main.Create(IDD_VISTREL_DIALOG));
    ASSERT_TRUE(other.Create(IDD_VISTREL_DIALOG));
    HWND plain = CreateCountedWindow();
    ASSERT_NE(nullptr, plain);
    // One dialog is named as the main window, and the keys go to the other one first: a pump that
    // asked the main window alone would lose them.
    g_testApp.m_pMainWnd = &main;
    // What the new windows have queued goes first (painted, so it leaves).
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&pending);
    struct Key {
        KeyDialog* dialog;
        WPARAM key;
        // Running totals after the key, so each row differs from the one above by a single count.
        int mainOks, mainCancels, otherOks, otherCancels;
    } keys[] = {
        {&other, VK_ESCAPE, 0, 0, 0, 1},
        {&other, VK_RETURN, 0, 0, 1, 1},
        {&main, VK_ESCAPE, 0, 1, 1, 1},
        {&main, VK_RETURN, 1, 1, 1, 1},
    };
    for (const Key& k : keys) {
        // Pressed in the dialog's list, where the focus would be.
        PostMessageA(k.dialog->list.m_hWnd, WM_KEYDOWN, k.key, 0);
        EXPECT_TRUE(g_testApp.PumpMessage());
        const char* which = k.dialog == &main ? "main" : "other";
        EXPECT_EQ(k.mainOks, main.oks) << which << " " << k.key;
        EXPECT_EQ(k.mainCancels, main.cancels) << which << " " << k.key;
        EXPECT_EQ(k.otherOks, other.oks) << which << " " << k.key;
        EXPECT_EQ(k.otherCancels, other.cancels) << which << " " << k.key;
    }
    // A window that is no dialog still gets its messages.
    g_ownSeen = 0;
    PostMessageA(plain, WM_COUNTED, 0, 0);
    EXPECT_TRUE(g_testApp.PumpMessage());
    EXPECT_EQ(1, g_ownSeen);

    // The application object outlives this test, so it must not keep a pointer to a local dialog.
    g_testApp.m_pMainWnd = nullptr;
    DestroyWindow(plain);
    other.DestroyWindow();
    main.DestroyWindow();
}

TEST(Dialog, DoModalEndsWithOkAfterSavingAndWithCancel)
{
    TestDialog ok;
    ok.endAtOnce = true;
    EXPECT_EQ(IDOK, ok.DoModal());
    // OK passes through one saving exchange before the dialog ends; Cancel, below, must end it
    // without any.
    EXPECT_EQ(1, ok.exchangesSave);
    EXPECT_EQ(nullptr, ok.m_hWnd);

    TestDialog cancel;
    cancel.endAtOnce = true;
    cancel.endWith = IDCANCEL;
    EXPECT_EQ(IDCANCEL, cancel.DoModal());
    EXPECT_EQ(0, cancel.exchangesSave);
}

}
