#include "listings/DownloadSession.h"

#include <memory>
#include <new>
#include <string>

#include "framework/File.h"
#include "framework/FileTime.h"
#include "framework/HttpConnection.h"
#include "framework/HttpFile.h"
#include "framework/InternetException.h"
#include "framework/ParseUrl.h"
#include "framework/WinApp.h"
#include "framework/Globals.h"
#include "listings/CacheName.h"
#include "listings/GzipReader.h"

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
    return SystemTimeToFileTime(&utc, &ft) && FileTimeToSeconds(ft, seconds);
}

// Content-Length as a 64-bit number; -1 when it is not a plain non-negative
// number (then the body runs to the end of the connection). A number too
// large for 64 bits is larger than any body we keep.
long long ParseContentLength(const CString& text)
{
    if (text.IsEmpty())
        return -1;
    const long long huge = 0x7FFFFFFFFFFFFFFFLL;
    long long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value > (huge - 9) / 10 ? huge : value * 10 + (text[i] - '0');
    }
    return value;
}

bool StartsAsGzip(const std::string& body)
{
    return body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0x1F && static_cast<unsigned char>(body[1]) == 0x8B;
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

DWORD CDownloadSession::waitLimit = CDownloadSession::defaultWaitLimit;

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
    } catch (const std::bad_alloc&) {
        // No memory for the body: nothing is stored, as for a broken transfer.
        return 0;
    }
}

CHttpFile* CDownloadSession::OpenRequest(CHttpConnection& connection, const CString& object)
{
    std::unique_ptr<CHttpFile> request(connection.OpenRequest("GET", object, nullptr, 1, nullptr, nullptr, kRequestFlags));
    // WinInet under Wine honours these on the request only (not on the
    // session). They end a call that the worker was told to give up soon
    // after; the connect time-out works on Windows.
    request->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, waitLimit);
    request->SetOption(INTERNET_OPTION_SEND_TIMEOUT, waitLimit);
    request->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, waitLimit);
    return request.release();
}

void CDownloadSession::Send(CHttpFile& request)
{
    DWORD error = 0;
    if (!worker_.SendRequest(request, waitLimit, error))
        AfxThrowInternetException(1, error);
}

// Up to count bytes of the body; 0 at its end. What has arrived already
// (available) is read here at once; only the wait for more goes to the
// worker. A read of more than has arrived would wait for the buffer to fill.
UINT CDownloadSession::Receive(CHttpFile& request, void* buffer, UINT count, DWORD& available)
{
    if (available == 0) {
        DWORD error = 0;
        if (!worker_.QueryDataAvailable(request, available, waitLimit, error))
            AfxThrowInternetException(1, error);
        if (available == 0)
            return 0;
    }
    UINT got = request.Read(buffer, count < available ? count : available);
    available = got < available ? available - got : 0;
    return got;
}

int CDownloadSession::Transfer(const CString& object, const CString& server, const CString& fileName,
                               BOOL onlyIfNewer)
{
    SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
    SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
    SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
    EnableStatusCallback(TRUE);

    std::unique_ptr<CHttpConnection> connection(GetHttpConnection(server, INTERNET_DEFAULT_HTTP_PORT));
    std::unique_ptr<CHttpFile> request(OpenRequest(*connection, object));
    request->AddRequestHeaders(kAcceptLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    CString agentLine;
    agentLine.Format("User-Agent: %s\r\n", kAgent);
    request->AddRequestHeaders(agentLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    Send(*request);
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
        request.reset(OpenRequest(*connection, path));
        request->AddRequestHeaders(kAcceptLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
        Send(*request);
        request->QueryInfoStatusCode(status);
    }
    if (status != 200)
        return static_cast<int>(status);

    const CString cachePath = CachePath(g_programFolder, fileName);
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
    const long long contentLength =
        request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, lengthText) ? ParseContentLength(lengthText) : -1;
    if (contentLength > maxBody)
        return 0;

    PartFile part;
    part.path = cachePath + ".part";
    if (!part.Create()) {
        CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
        // Still no file: nothing is stored and there is nothing to report.
        if (!part.Create())
            return 0;
    }

    // Without a usable length the bar gets the smallest range.
    int range = contentLength > 0 ? static_cast<int>(contentLength / 2000) - 1 : 0;
    if (range < 1)
        range = 1;
    if (progressCtrl)
        progressCtrl->SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, range));

    // A gzip body is kept for the check that it arrived whole; anything
    // else is dropped from memory as soon as its first bytes show it.
    std::string body;
    bool mayBeGzip = true;
    char buffer[2000];
    long long received = 0;
    DWORD available = 0;
    for (;;) {
        UINT got = Receive(*request, buffer, kPieceSize, available);
        if (got == 0)
            break;
        received += got;
        if (received > maxBody)
            return 0;
        if (!part.file.Write(buffer, got))
            return 0;
        if (mayBeGzip) {
            body.append(buffer, got);
            if (body.size() >= 2 && !StartsAsGzip(body)) {
                mayBeGzip = false;
                std::string().swap(body);
            }
        }
        if (progressCtrl)
            progressCtrl->SendMessage(PBM_STEPIT);
        PumpMessages();
    }
    part.file.Close();

    // Cut off on the way: shorter than announced, or a gzip file without
    // its end (WinInet reports a chunked body that breaks off between
    // chunks as a clean end).
    if (contentLength >= 0 && received != contentLength)
        return 0;
    if (StartsAsGzip(body)) {
        CGzipReader check(reinterpret_cast<const unsigned char*>(body.data()), static_cast<int>(body.size()));
        if (!check.CheckWhole())
            return 0;
    }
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
