#include "listings/DownloadSession.h"

#include <cstdlib>
#include <memory>

#include "framework/File.h"
#include "framework/HttpConnection.h"
#include "framework/HttpFile.h"
#include "framework/InternetException.h"
#include "framework/ParseUrl.h"
#include "framework/WinApp.h"
#include "framework/Globals.h"
#include "listings/CacheName.h"

namespace {

const char kAgent[] = "VistrelVisare/0.2";
const char kAcceptLine[] =
    "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, "
    "image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm\r\n";

// WinInet would follow every redirect by itself; we follow exactly one.
const DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT;

const char* const kBlockedEndings[] = {"exe", "com", "dll", "bat", "sys", "inf"};

const UINT kPieceSize = 1999;

bool HasBlockedEnding(const CString& name)
{
    CString ending = name.Right(3);
    for (const char* blocked : kBlockedEndings) {
        if (ending == blocked)
            return true;
    }
    return false;
}

// The rest of the header line that begins with "Location: ". Only a line
// start counts, so that "Content-Location: " is not taken for it.
bool FindLocation(const CString& headers, CString& target)
{
    const char* const name = "Location: ";
    for (int at = headers.Find(name); at >= 0; at = headers.Find(name, at + 1)) {
        if (at > 0 && headers[at - 1] != '\n')
            continue;
        int start = at + 10;
        int end = start;
        while (end < headers.GetLength() && headers[end] != '\r' && headers[end] != '\n')
            ++end;
        target = headers.Mid(start, end - start);
        return true;
    }
    return false;
}

bool IsDigits(const CString& text, int at, int count, int low, int high)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

bool IsOneOf(const CString& text, int at, const char* const* names, int count)
{
    CString word = text.Mid(at, 3);
    for (int i = 0; i < count; ++i) {
        if (word == names[i])
            return true;
    }
    return false;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", the one form of an HTTP date that
// WinInet under Wine converts safely: on any other Last-Modified text its
// SYSTEMTIME query crashes the program.
bool IsHttpDate(const CString& text)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return text.GetLength() == 29 && IsOneOf(text, 0, kDays, 7) && text.Mid(3, 2) == ", "
        && IsDigits(text, 5, 2, 1, 31) && text[7] == ' ' && IsOneOf(text, 8, kMonths, 12) && text[11] == ' '
        && IsDigits(text, 12, 4, 1601, 9999) && text[16] == ' ' && IsDigits(text, 17, 2, 0, 23) && text[19] == ':'
        && IsDigits(text, 20, 2, 0, 59) && text[22] == ':' && IsDigits(text, 23, 2, 0, 59) && text.Mid(25) == " GMT";
}

// Seconds since 1970 of a UTC date; false when it is no valid date.
bool UtcToSeconds(const SYSTEMTIME& utc, long long& seconds)
{
    FILETIME ft;
    if (!SystemTimeToFileTime(&utc, &ft))
        return false;
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    const unsigned long long epochDiff = 116444736000000000ULL;
    if (t.QuadPart < epochDiff)
        return false;
    seconds = static_cast<long long>((t.QuadPart - epochDiff) / 10000000ULL);
    return true;
}

// The body goes to "<name>.part" first and replaces the cached file only when
// it arrived whole; anything else leaves the cached copy as it was. Only a
// part file this call created is removed again: a download of the same name
// further up the stack (started from a message handler) may own the other.
struct PartFile {
    CString path;
    CFile file;
    bool created = false;
    bool kept = false;
    bool Create()
    {
        created = file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        return created;
    }
    ~PartFile()
    {
        file.Close();
        if (created && !kept)
            DeleteFileA(path);
    }
};

}

CDownloadSession::CDownloadSession()
    : CInternetSession(kAgent, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0), progressCtrl(nullptr)
{
}

CDownloadSession::~CDownloadSession() = default;

void CDownloadSession::SetProgressCtrl(CWnd* progress)
{
    progressCtrl = progress;
}

void CDownloadSession::OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    // Nothing shows the progress of the connection itself.
}

int CDownloadSession::Download(CWnd* progress, CString pathPrefix, CString fileName, CString server,
                               BOOL onlyIfNewer)
{
    if (HasBlockedEnding(fileName))
        return 0;
    // The name comes from the channel list; it must not reach outside the cache.
    if (!IsSafeCacheName(fileName))
        return 0;
    try {
        CDownloadSession session;
        session.SetProgressCtrl(progress);
        int result = session.Transfer(pathPrefix + EncodeRequestName(fileName), server, fileName, onlyIfNewer);
        session.Close();
        return result;
    } catch (CInternetException* e) {
        // Unknown host, time-out, broken connection: the handles are closed
        // by their owners on the way out.
        e->Delete();
        return 0;
    }
}

int CDownloadSession::Transfer(const CString& object, const CString& server, const CString& fileName,
                               BOOL onlyIfNewer)
{
    SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
    SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
    SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
    EnableStatusCallback(TRUE);

    std::unique_ptr<CHttpConnection> connection(GetHttpConnection(server, INTERNET_DEFAULT_HTTP_PORT));
    std::unique_ptr<CHttpFile> request(connection->OpenRequest("GET", object, nullptr, 1, nullptr, nullptr, kRequestFlags));
    request->AddRequestHeaders(kAcceptLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    CString agentLine;
    agentLine.Format("User-Agent: %s\r\n", kAgent);
    request->AddRequestHeaders(agentLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    request->SendRequest();
    DWORD status = 0;
    request->QueryInfoStatusCode(status);

    if (status == 401)
        return 401;
    if (status == 301 || status == 302 || status == 303) {
        CString headers, target;
        request->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, headers);
        if (!FindLocation(headers, target))
            return 0;
        request.reset();
        connection.reset();
        // The target is the server's word; only a plain http address is followed.
        DWORD service = AFX_INET_SERVICE_UNK;
        CString host, path;
        INTERNET_PORT port = 0;
        if (!AfxParseURL(target, service, host, path, port) || service != AFX_INET_SERVICE_HTTP)
            return 0;
        connection.reset(GetHttpConnection(host, port));
        request.reset(connection->OpenRequest("GET", path, nullptr, 1, nullptr, nullptr, kRequestFlags));
        request->AddRequestHeaders(kAcceptLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        request->SendRequest();
        request->QueryInfoStatusCode(status);
    }
    if (status != 200)
        return static_cast<int>(status);

    CString cachePath;
    cachePath.Format("%sdata\\%s", g_programFolder.c_str(), fileName.c_str());
    if (onlyIfNewer) {
        CFileStatus cached;
        CString dateText;
        SYSTEMTIME modified;
        long long serverTime = 0;
        // Without a usable date the cached copy may be stale, so it is fetched.
        if (CFile::GetStatus(cachePath, cached) && request->QueryInfo(HTTP_QUERY_LAST_MODIFIED, dateText)
            && IsHttpDate(dateText) && request->QueryInfo(HTTP_QUERY_LAST_MODIFIED, &modified)
            && UtcToSeconds(modified, serverTime) && serverTime <= static_cast<long long>(cached.m_mtime.GetTime()))
            return 0;
    }

    CString lengthText;
    bool lengthGiven = request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, lengthText) != FALSE;
    int contentLength = atoi(lengthText);

    PartFile part;
    part.path = cachePath + ".part";
    if (!part.Create()) {
        CString folder;
        folder.Format("%sdata", g_programFolder.c_str());
        CreateDirectoryA(folder, nullptr);
        // Still no file: nothing is stored and there is nothing to report.
        if (!part.Create())
            return 0;
    }

    int range = contentLength / 2000 - 1;
    if (range < 1)
        range = 1;
    if (progressCtrl)
        progressCtrl->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, range));

    char buffer[2000];
    long long received = 0;
    for (;;) {
        int got = static_cast<int>(request->Read(buffer, kPieceSize));
        if (got <= 0)
            break;
        if (!part.file.Write(buffer, static_cast<unsigned>(got)))
            return 0;
        received += got;
        if (progressCtrl)
            progressCtrl->SendMessage(PBM_STEPIT);
        PumpMessages();
    }
    part.file.Close();

    // A body shorter than announced broke off on the way.
    if (lengthGiven && received != contentLength)
        return 0;
    if (!MoveFileExA(part.path, cachePath, MOVEFILE_REPLACE_EXISTING))
        return 0;
    part.kept = true;
    if (progressCtrl)
        progressCtrl->SendMessage(PBM_SETPOS, static_cast<WPARAM>(range));
    return 200;
}

BOOL PumpMessages()
{
    // Every pending message, paint included: the progress bar must redraw and
    // the clock keep ticking while the body arrives. (A filter from 0x10 to 0
    // admits nothing at all under Wine.)
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        CWinApp* app = AfxGetApp();
        if (app) {
            if (!app->PumpMessage()) {
                PostQuitMessage(0);
                return FALSE;
            }
            continue;
        }
        // Without an application object (tests, tools) the loop is ours.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            break;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return FALSE;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return TRUE;
}
