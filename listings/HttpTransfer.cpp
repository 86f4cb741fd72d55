#include "listings/HttpTransfer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/FileTime.h"
#include "framework/Globals.h"
#include "framework/HttpConnection.h"
#include "framework/HttpFile.h"
#include "framework/InternetException.h"
#include "framework/InternetSession.h"
#include "framework/ParseUrl.h"
#include "listings/CacheName.h"
#include "listings/DownloadSession.h"
#include "listings/ListingsFileCheck.h"

namespace {

const char kAgent[] = "VistrelVisare/0.2";
const char kAcceptLine[] =
    "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, "
    "image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm\r\n";

// WinInet would follow every redirect by itself; we follow exactly one.
const DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTO_REDIRECT;

// The progress bar steps once per piece of this size.
const int kPieceSize = 1999;
// A fetch queue runs up to four at once to one server.
const DWORD kConnectionsPerServer = 4;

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

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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
    return text.GetLength() == 29 && IsOneOf(text, 0, kDays, 7) && text.Mid(3, 2) == ", "
        && IsDigits(text, 5, 2, 1, 31) && text[7] == ' ' && IsOneOf(text, 8, kMonths, 12) && text[11] == ' '
        && IsDigits(text, 12, 4, 1601, 9999) && text[16] == ' ' && IsDigits(text, 17, 2, 0, 23) && text[19] == ':'
        && IsDigits(text, 20, 2, 0, 59) && text[22] == ':' && IsDigits(text, 23, 2, 0, 59) && text.Mid(25) == " GMT";
}

// The same form for seconds since 1970; empty when they give no date.
CString HttpDate(long long seconds)
{
    SYSTEMTIME utc;
    const FILETIME ft = SecondsToFileTime(seconds);
    if (seconds < 0 || !FileTimeToSystemTime(&ft, &utc))
        return CString();
    CString text;
    text.Format("%s, %02u %s %04u %02u:%02u:%02u GMT", kDays[utc.wDayOfWeek % 7], utc.wDay,
                kMonths[(utc.wMonth + 11) % 12], utc.wYear, utc.wHour, utc.wMinute, utc.wSecond);
    return text;
}

// Seconds since 1970 of a UTC date; false when it is no valid date.
bool UtcToSeconds(const SYSTEMTIME& utc, long long& seconds)
{
    FILETIME ft;
    return SystemTimeToFileTime(&utc, &ft) && FileTimeToSeconds(ft, seconds);
}

// Gives the file at path the server's time of its copy (seconds since 1970),
// as the cached copy's own time: a later check then asks If-Modified-Since
// with exactly the server's Last-Modified, which a server like nginx answers
// with 304 only when it matches.
void SetWriteTime(HANDLE file, long long seconds)
{
    const FILETIME written = SecondsToFileTime(seconds);
    SetFileTime(file, nullptr, nullptr, &written);
}

void SetWriteTime(const CString& path, long long seconds)
{
    HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetWriteTime(file, seconds);
    CloseHandle(file);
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

// The process's one session, made on first use and never closed: workers
// given up may still use it when the program ends.
std::mutex sessionLock;
CInternetSession* session = nullptr;

CInternetSession& Session()
{
    std::lock_guard<std::mutex> hold(sessionLock);
    if (!session) {
        // Kept to the requests' own bounds; several files of one server at once.
        DWORD connections = kConnectionsPerServer;
        InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof connections);
        InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &connections, sizeof connections);
        auto* made = new CInternetSession(kAgent, 1, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        made->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 30000);
        made->SetOption(INTERNET_OPTION_CONNECT_BACKOFF, 1000);
        made->SetOption(INTERNET_OPTION_CONNECT_RETRIES, 1);
        session = made;
    }
    return *session;
}

// Files being fetched: a second fetch of the same name, started from a
// message handler meanwhile, stores nothing and leaves the first alone.
std::mutex namesLock;
std::set<std::string> namesInFlight;

// aborted: no transfer may start. Each abort counts, so that the transfers
// it stopped stay stopped should downloads be let run again.
std::atomic<bool> aborted{false};
std::atomic<int> aborts{0};
HANDLE abortEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
// Held while a checked body is moved over the cached copy, so that an abort
// either finds it done or keeps it from happening.
std::mutex storeLock;
std::atomic<int> storing{0};

}  // namespace

struct CHttpTransfer::Shared {
    enum Phase { receiving, writing, ended, givenUp };

    // Set before the worker starts.
    CString server, object, fileName, cachePath, cacheFolder;
    BOOL onlyIfNewer = FALSE;
    DWORD waitLimit = 0;
    DWORD started = 0;
    int abortsAtStart = 0;
    std::shared_ptr<void> wake;

    std::atomic<int> phase{receiving};
    std::atomic<DWORD> lastActivity{0};
    std::atomic<long long> announced{-2};
    std::atomic<int> pieces{0};
    std::atomic<int> result{0};
    // The server answered, but with something that is no listings file.
    std::atomic<bool> noListings{false};
    // The 0 means "not newer than the cached copy": nothing went wrong.
    std::atomic<bool> notNewer{false};
    // The server's answer was good, but it could not be stored here (the
    // cached copy held open, the disk full): the cached copy stays readable.
    std::atomic<bool> notStored{false};

    bool Aborted() const { return aborts != abortsAtStart; }
    bool Stopped() const { return Aborted() || phase == givenUp; }
    void Wake() const { SetEvent(static_cast<HANDLE>(wake.get())); }
    void Moved()
    {
        lastActivity = GetTickCount();
        Wake();
    }
};

namespace {

using Shared = CHttpTransfer::Shared;

// What a worker opened, closed only after its result is out.
struct Handles {
    std::vector<std::unique_ptr<CHttpConnection>> connections;
    std::vector<std::unique_ptr<CHttpFile>> requests;
    ~Handles()
    {
        requests.clear();
        connections.clear();
    }
};

CHttpFile* OpenRequest(Handles& handles, const Shared& s, const CString& host, INTERNET_PORT port,
                       const CString& object, const CString& ifModifiedSince)
{
    handles.connections.emplace_back(Session().GetHttpConnection(host, port));
    handles.requests.emplace_back(
        handles.connections.back()->OpenRequest("GET", object, nullptr, 1, nullptr, nullptr, kRequestFlags));
    CHttpFile& request = *handles.requests.back();
    // WinInet under Wine honours these on the request only (not on the
    // session); the connect time-out works on Windows.
    request.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, s.waitLimit);
    request.SetOption(INTERNET_OPTION_SEND_TIMEOUT, s.waitLimit);
    request.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, s.waitLimit);
    request.AddRequestHeaders(kAcceptLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    if (!ifModifiedSince.IsEmpty())
        request.AddRequestHeaders("If-Modified-Since: " + ifModifiedSince + "\r\n", HTTP_ADDREQ_FLAG_ADD);
    return &request;
}

// Sends the request and reads the response headers; the status, or 0 when
// the transfer was stopped meanwhile.
DWORD Send(Shared& s, CHttpFile& request)
{
    if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0))
        AfxThrowInternetException(1);
    if (s.Stopped())
        return 0;
    s.Moved();
    DWORD status = 0;
    request.QueryInfoStatusCode(status);
    return status;
}

// Writes the checked body beside the cached copy and moves it over; 200 when
// it is in place. An abort stops it between pieces and takes the part away.
int Store(Shared& s, const std::string& body, long long serverTime)
{
    const CString part = s.cachePath + ".part";
    HANDLE file = CreateFileA(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        CreateDirectoryA(s.cacheFolder, nullptr);
        // Still no file: nothing is stored and there is nothing to report.
        file = CreateFileA(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            s.notStored = true;
            return 0;
        }
    }
    bool written = true;
    const size_t step = 1 << 20;
    for (size_t at = 0; at < body.size() && written; at += step) {
        const DWORD count = static_cast<DWORD>(body.size() - at < step ? body.size() - at : step);
        DWORD wrote = 0;
        written = !s.Aborted() && WriteFile(file, body.data() + at, count, &wrote, nullptr) && wrote == count;
    }
    if (written && serverTime >= 0)
        SetWriteTime(file, serverTime);
    CloseHandle(file);
    std::lock_guard<std::mutex> hold(storeLock);
    if (!written || s.Aborted() || !MoveFileExA(part, s.cachePath, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(part);
        s.notStored = !s.Aborted();
        return 0;
    }
    return 200;
}

int Fetch(Shared& s, Handles& handles)
{
    CString ifModifiedSince;
    CFileStatus cached;
    const bool haveCached = s.onlyIfNewer && CFile::GetStatus(s.cachePath, cached);
    if (haveCached)
        ifModifiedSince = HttpDate(static_cast<long long>(cached.m_mtime.GetTime()));

    CHttpFile* request = OpenRequest(handles, s, s.server, INTERNET_DEFAULT_HTTP_PORT, s.object, ifModifiedSince);
    CString agentLine;
    agentLine.Format("User-Agent: %s\r\n", kAgent);
    request->AddRequestHeaders(agentLine, HTTP_ADDREQ_FLAG_ADD_IF_NEW);
    DWORD status = Send(s, *request);
    if (status == 0)
        return 0;

    if (status == 401)
        return 401;
    if (status == 301 || status == 302 || status == 303) {
        CString headers, target;
        request->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, headers);
        if (!FindLocation(headers, target))
            return 0;
        // The target is the server's word; only a plain http address is followed.
        DWORD service = AFX_INET_SERVICE_UNK;
        CString host, path;
        INTERNET_PORT port = 0;
        if (!AfxParseURL(target, service, host, path, port) || service != AFX_INET_SERVICE_HTTP)
            return 0;
        request = OpenRequest(handles, s, host, port, path, ifModifiedSince);
        status = Send(s, *request);
        if (status == 0)
            return 0;
    }
    // Not modified since the cached copy's time: not newer.
    if (status == 304) {
        s.notNewer = true;
        return 0;
    }
    if (status != 200)
        return static_cast<int>(status);

    // The server's time of its copy; -1 without a usable date.
    long long serverTime = -1;
    {
        CString dateText;
        SYSTEMTIME modified;
        if (!request->QueryInfo(HTTP_QUERY_LAST_MODIFIED, dateText) || !IsHttpDate(dateText)
            || !request->QueryInfo(HTTP_QUERY_LAST_MODIFIED, &modified) || !UtcToSeconds(modified, serverTime))
            serverTime = -1;
    }
    // Without a usable date the cached copy may be stale, so it is fetched.
    const long long cachedTime = haveCached ? static_cast<long long>(cached.m_mtime.GetTime()) : 0;
    if (haveCached && serverTime >= 0 && serverTime <= cachedTime) {
        // A copy cached before it took the server's time: it takes it now,
        // so that the next check is answered with 304.
        if (serverTime != cachedTime)
            SetWriteTime(s.cachePath, serverTime);
        s.notNewer = true;
        return 0;
    }

    CString lengthText;
    const long long contentLength =
        request->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, lengthText) ? ParseContentLength(lengthText) : -1;
    if (contentLength > CDownloadSession::maxBody)
        return 0;

    std::string body;
    if (contentLength > 0)
        body.reserve(static_cast<size_t>(contentLength));
    s.announced = contentLength;
    s.Moved();

    // What has arrived is read at once; only the wait for more blocks. A
    // read of more than has arrived would wait for the buffer to fill, and
    // the owner would see no progress meanwhile.
    std::vector<char> buffer(64 << 10);
    for (;;) {
        DWORD available = 0;
        if (!InternetQueryDataAvailable(*request, &available, 0, 0))
            AfxThrowInternetException(1);
        if (s.Stopped())
            return 0;
        if (available == 0)
            break;
        while (available > 0) {
            const UINT got = request->Read(buffer.data(), available < buffer.size() ? available : buffer.size());
            if (got == 0)
                break;
            available = got < available ? available - got : 0;
            if (static_cast<long long>(body.size()) + got > CDownloadSession::maxBody)
                return 0;
            body.append(buffer.data(), got);
            s.pieces += (static_cast<int>(got) + kPieceSize - 1) / kPieceSize;
        }
        s.Moved();
    }

    // Cut off on the way: shorter than announced. A cut gzip file or an
    // unclosed document (WinInet reports a chunked body that breaks off
    // between chunks as a clean end) fails the check below.
    if (contentLength >= 0 && static_cast<long long>(body.size()) != contentLength)
        return 0;
    if (!IsGoodListingsFile(body.data(), body.size(), IsChannelListName(s.fileName))) {
        s.noListings = true;
        return 0;
    }
    if (s.Stopped())
        return 0;
    // From here on the owner waits for the file: writing it is local and short.
    int expected = Shared::receiving;
    if (!s.phase.compare_exchange_strong(expected, Shared::writing))
        return 0;
    ++storing;
    const int stored = Store(s, body, serverTime);
    --storing;
    return stored;
}

DWORD WINAPI Worker(LPVOID param)
{
    std::unique_ptr<std::shared_ptr<Shared>> handed(static_cast<std::shared_ptr<Shared>*>(param));
    std::shared_ptr<Shared> shared = std::move(*handed);
    Shared& s = *shared;
    CInternetSession::IgnoreStatusCallbacksOnThisThread();
    {
        Handles handles;
        int result = 0;
        try {
            result = Fetch(s, handles);
        } catch (CInternetException* e) {
            // Unknown host, time-out, broken connection.
            e->Delete();
        } catch (const std::bad_alloc&) {
            // No memory for the body: nothing is stored, as for a broken transfer.
        }
        // The result goes out before the handles close: closing a request
        // whose body was refused reads the rest of it.
        s.result = result;
        int phase = s.phase;
        while ((phase == Shared::receiving || phase == Shared::writing)
               && !s.phase.compare_exchange_weak(phase, Shared::ended)) {
        }
        s.Wake();
    }
    return 0;
}

}  // namespace

CHttpTransfer::CHttpTransfer(const CString& server, const CString& object, const CString& fileName,
                             BOOL onlyIfNewer, const std::shared_ptr<void>& wake)
    : fileName_(fileName)
{
    done_ = true;
    if (aborted || !wake)
        return;
    {
        std::lock_guard<std::mutex> hold(namesLock);
        if (!namesInFlight.insert(fileName.str()).second)
            return;
    }
    nameHeld_ = true;
    shared_ = std::make_shared<Shared>();
    Shared& s = *shared_;
    s.server = server;
    s.object = object;
    s.fileName = fileName;
    s.cachePath = CachePath(g_programFolder, fileName);
    s.cacheFolder = CacheFolder(g_programFolder);
    s.onlyIfNewer = onlyIfNewer;
    s.waitLimit = CDownloadSession::waitLimit;
    s.started = GetTickCount();
    s.abortsAtStart = aborts;
    s.lastActivity = s.started;
    s.wake = wake;
    auto* handed = new std::shared_ptr<Shared>(shared_);
    HANDLE thread = CreateThread(nullptr, 0, &Worker, handed, 0, nullptr);
    if (!thread) {
        delete handed;
        shared_.reset();
        ReleaseName();
        return;
    }
    CloseHandle(thread);
    done_ = false;
}

CHttpTransfer::~CHttpTransfer()
{
    if (!done_)
        GiveUp();
    ReleaseName();
}

void CHttpTransfer::ReleaseName()
{
    if (!nameHeld_)
        return;
    nameHeld_ = false;
    std::lock_guard<std::mutex> hold(namesLock);
    namesInFlight.erase(fileName_.str());
}

void CHttpTransfer::GiveUp()
{
    int expected = Shared::receiving;
    shared_->phase.compare_exchange_strong(expected, Shared::givenUp);
    done_ = true;
    result_ = 0;
    ReleaseName();
}

bool CHttpTransfer::Check()
{
    if (done_)
        return true;
    Shared& s = *shared_;
    if (s.Aborted()) {
        GiveUp();
        return true;
    }
    const int phase = s.phase;
    if (phase == Shared::ended) {
        result_ = s.result;
        done_ = true;
        ReleaseName();
        return true;
    }
    // Writing the file is local: waited for.
    if (phase == Shared::receiving && TimeToBound() <= 1) {
        GiveUp();
        return true;
    }
    return false;
}

DWORD CHttpTransfer::WholeTransferLimit(long long announced)
{
    const long long size = announced >= 0 ? announced : CDownloadSession::maxBody;
    // One second more per 100 KB announced.
    return CDownloadSession::transferLimit + static_cast<DWORD>(size / 100);
}

DWORD CHttpTransfer::TimeToBound() const
{
    if (done_)
        return 1;
    const Shared& s = *shared_;
    const DWORD now = GetTickCount();
    // The connection, the request and the headers together, then each
    // further piece of the body, have the wait limit.
    const DWORD idle = now - s.lastActivity;
    const DWORD idleLeft = idle < s.waitLimit ? s.waitLimit - idle : 0;
    const DWORD whole = WholeTransferLimit(s.announced < -1 ? -1 : s.announced.load());
    const DWORD taken = now - s.started;
    const DWORD wholeLeft = taken < whole ? whole - taken : 0;
    const DWORD left = idleLeft < wholeLeft ? idleLeft : wholeLeft;
    return left > 1 ? left : 1;
}

long long CHttpTransfer::Announced() const
{
    return shared_ ? shared_->announced.load() : -2;
}

int CHttpTransfer::Pieces() const
{
    return shared_ ? shared_->pieces.load() : 0;
}

bool CHttpTransfer::Ended() const
{
    return shared_ && shared_->phase == Shared::ended;
}

FetchFailure CHttpTransfer::Failure() const
{
    if (result_ == 200)
        return FetchFailure::none;
    if (result_ != 0)
        return FetchFailure::status;
    if (!Ended())
        return FetchFailure::noAnswer;
    if (shared_->noListings)
        return FetchFailure::notListings;
    return shared_->notNewer || shared_->notStored ? FetchFailure::none : FetchFailure::noAnswer;
}

void CHttpTransfer::AbortAll()
{
    aborted = true;
    ++aborts;
    SetEvent(abortEvent);
    // A file being written stops at its next piece; a move in progress is
    // let finish. Local work: a second at the very most.
    const DWORD start = GetTickCount();
    while (storing > 0 && GetTickCount() - start < 1000)
        Sleep(1);
    std::lock_guard<std::mutex> hold(storeLock);
}

void CHttpTransfer::Resume()
{
    aborted = false;
    ResetEvent(abortEvent);
}

bool CHttpTransfer::Aborted()
{
    return aborted;
}

HANDLE CHttpTransfer::AbortEvent()
{
    return abortEvent;
}

std::shared_ptr<void> CHttpTransfer::NewWakeEvent()
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return nullptr;
    return std::shared_ptr<void>(event, [](void* h) { CloseHandle(static_cast<HANDLE>(h)); });
}

void WaitForTransfers(HANDLE wake, DWORD timeout, bool& quitting)
{
    HANDLE handles[2] = {wake, CHttpTransfer::AbortEvent()};
    if (quitting) {
        WaitForMultipleObjects(2, handles, FALSE, timeout);
        return;
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(2, handles, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + 2 && !PumpMessages())
        quitting = true;
}
