// Downloads against tests/http_test_server.py, which ctest runs on 127.0.0.2
// and 127.0.0.3 (port 80), with 127.0.0.5 dropping every connection request,
// and which logs every request it receives to HTTP_LOG_FILE. The server
// answers by path; see the script for the routes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/TextProgressCtrl.h"
#include "framework/Globals.h"
#include "framework/HttpConnection.h"
#include "framework/HttpFile.h"
#include "framework/InternetException.h"
#include "framework/MessageBox.h"
#include "framework/ParseUrl.h"
#include "framework/Static.h"
#include "framework/WinApp.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "listings/DownloadSession.h"
#include "listings/FetchQueue.h"
#include "listings/HttpTransfer.h"
#include "listings/ListingsFileCheck.h"
#include "listings/GzipReader.h"

namespace {

// The addresses differ so that a test can tell from the log which host a request reached; a
// redirect from one to the other would otherwise look like two requests to the same server.
const char kServer[] = "127.0.0.2";
const char kOtherServer[] = "127.0.0.3";
const char kBlackHole[] = "127.0.0.5";

// The downloads' wait limit in these tests, in milliseconds (the program's
// is 30 s). VISTREL_TEST_WAIT_MS changes it, for a slow machine.
DWORD TestWaitLimit()
{
    // atol gives 0 for text that does not start with a number, so an unset, empty, unreadable,
    // zero or negative value ends at the default of 2000 ms, while "5000" gives 5000.
    const char* text = std::getenv("VISTREL_TEST_WAIT_MS");
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? static_cast<DWORD>(value) : 2000;
}
// Set once before main by the call above. kOverrun is computed from it, so it has to stay defined
// first: with 2000 ms here, the overrun is 1500 + 1000 = 2500 ms.
const DWORD kWait = TestWaitLimit();
// How much longer than the limit a download that waited in vain may take.
const DWORD kOverrun = 1500 + kWait / 2;
// Serves both as the last part of the request path and as the file name in the data folder, so the
// tests pass it to Fetch and to Cache alike.
const char kName[] = "kanal1_2005-03-28.xml.gz";
const char kAccept[] =
    "Accept: audio/x-aiff, audio/basic, audio/midi, audio/mpeg, audio/wav, image/jpeg, image/gif, "
    "image/jpg, image/png, image/mng, image/bmp, text/plain, text/html, text/htm";

// The body of the server's /tv/size/<n>/ route: n bytes of an XMLTV document.
std::string TvPattern(int n)
{
    std::string s = "<tv>";
    for (int i = 0; i < n - 9; ++i)
        s += static_cast<char>('a' + (i * 7) % 26);
    return s + "</tv>";
}

// A text body under the tv/ prefix ("content of <name>\n" and the like).
std::string Tv(const std::string& text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return "<tv>" + escaped + "</tv>\n";
}

struct Request {
    std::string address;  // which of the server's addresses received it
    int connection = 0;   // the server's number of the connection it came on
    std::string line;     // the request line
    std::vector<std::string> headers;

    // Compares the whole line, name, value and letter case included, and counts the matches, so
    // that a header sent twice is noticed as well as one left out.
    int Count(const std::string& header) const
    {
        int n = 0;
        for (const std::string& h : headers)
            n += h == header;
        return n;
    }
    // Gives the value of the first header of that name, or "" when there is none. An empty value
    // therefore looks the same as a missing header.
    std::string Header(const std::string& name) const
    {
        for (const std::string& h : headers) {
            // The 2 covers the colon and the space: for "Host" the line must start with "Host: "
            // and the value begins at index 6. A line shorter than that simply fails to match.
            if (h.compare(0, name.size() + 2, name + ": ") == 0)
                return h.substr(name.size() + 2);
        }
        return "";
    }
    std::string Dump() const
    {
        std::string s = address + ": " + line + "\n";
        for (const std::string& h : headers)
            s += "  " + h + "\n";
        return s;
    }
};

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps CR LF pairs and NUL bytes as they are. A file that cannot be opened gives
    // "", just like an empty one, so tests that must tell them apart call Exists too.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Used as a bookmark: a test notes the size before an action and passes it to RequestsSince, which
// then leaves out all that was logged earlier, by other tests too.
size_t LogSize()
{
    return ReadAll(HTTP_LOG_FILE).size();
}

// The requests logged after offset.
std::vector<Request> RequestsSince(size_t offset)
{
    std::string log = ReadAll(HTTP_LOG_FILE);
    log = offset < log.size() ? log.substr(offset) : "";
    std::vector<Request> requests;
    size_t at = 0;
    while ((at = log.find("=== ", at)) != std::string::npos) {
        size_t end = log.find("=== ", at + 4);
        std::string block = log.substr(at + 4, end == std::string::npos ? std::string::npos : end - at - 4);
        std::vector<std::string> lines;
        size_t p = 0, q;
        while ((q = block.find("\r\n", p)) != std::string::npos) {
            lines.push_back(block.substr(p, q - p));
            p = q + 2;
        }
        Request r;
        if (lines.size() >= 2) {
            const size_t hash = lines[0].find(" #");
            r.address = lines[0].substr(0, hash);
            if (hash != std::string::npos)
                r.connection = std::atoi(lines[0].c_str() + hash + 2);
            r.line = lines[1];
            for (size_t i = 2; i < lines.size() && !lines[i].empty(); ++i)
                r.headers.push_back(lines[i]);
        }
        requests.push_back(r);
        at = end;
    }
    return requests;
}

// True for folders as well as files, which the checks for the data folder rely on.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::string& path, const std::string& content)
{
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the caller goes on. An existing file is replaced; if the folder is missing,
    // nothing is written and nothing is reported.
    std::ofstream(path, std::ios::binary) << content;
}

// The ASSERT macros return from this function alone, which is why it must return void; the calling
// test goes on with a recorded failure.
void SetModified(const std::string& path, long long epochSeconds)
{
    ULARGE_INTEGER t;
    // FILETIME counts steps of 100 ns from the year 1601, so the seconds are multiplied by ten
    // million and moved by the distance to 1970. For 1300000000 the result is 129444736000000000.
    t.QuadPart = static_cast<unsigned long long>(epochSeconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft = {t.LowPart, t.HighPart};
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The null pointers leave the creation and access times alone; only the last write time, which
    // the date comparison looks at, is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

long long Modified(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    return static_cast<long long>((t.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

// The folder must end in a backslash, since names are appended to it directly. A folder that does
// not exist is no error: the search finds nothing and the removal fails unnoticed.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // Both entries appear in a folder's listing. Following them would recurse into the
            // same folder without end, or climb to the parent and delete what lies there.
            if (name == "." || name == "..")
                continue;
            std::string path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\");
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        // The search handle has to be closed before the folder is removed, since an open one keeps
        // the folder in use.
        FindClose(h);
    }
    // Works on an empty folder only, so it comes after the loop has deleted the contents.
    RemoveDirectoryA(folder.c_str());
}

// A real progress bar that records the progress messages it receives.
class RecordingBar : public CWnd {
public:
    // The three values are kept as received, so a test can check the order of the messages as well
    // as their parameters.
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    RecordingBar()
    {
        // Registers the progress bar's window class; without it CreateWindowExA could fail to find
        // the class in a program that has no other use of it.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        HWND h = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        // From here on messages go through WindowProc below. Those sent while the window was being
        // created are not in the log.
        SubclassWindow(h);
    }
    ~RecordingBar() override
    {
        // The window is detached before it is destroyed, so that its last messages do not reach an
        // object whose destructor is already running.
        HWND h = UnsubclassWindow();
        ::DestroyWindow(h);
    }

    // PBM_GETRANGE gives the lower limit when wParam is TRUE and the upper one when it is FALSE.
    // None of these three queries is recorded, so asking does not disturb the log.
    int Upper() const { return static_cast<int>(SendMessage(PBM_GETRANGE, FALSE, 0)); }
    int Lower() const { return static_cast<int>(SendMessage(PBM_GETRANGE, TRUE, 0)); }
    int Pos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int Count(UINT message) const
    {
        int n = 0;
        for (const Message& m : log)
            n += m.message == message;
        return n;
    }

    std::vector<Message> log;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Only these three are recorded, so a complete download must leave exactly one range
        // message, its steps and one position message. They are then passed on, so the real bar
        // changes too.
        if (message == PBM_SETRANGE || message == PBM_STEPIT || message == PBM_SETPOS)
            log.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts the tests of this process, so that together with the process id each gets a
        // folder of its own.
        static int serial = 0;
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof temp, temp);
        char name[64];
        // The name ends in a backslash because the program folder is used by appending to it, here
        // and in RemoveTree.
        snprintf(name, sizeof name, "vistrel-download-%lu-%d\\", GetCurrentProcessId(), ++serial);
        folder = std::string(temp) + name;
        // Left behind by an earlier run that crashed (Wine reuses process ids).
        RemoveTree(folder);
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        // No data folder yet: the first download has to make it.
        g_programFolder = folder.c_str();
        // The log is shared by all tests, so Requests() reports only what was logged from this
        // point on.
        logStart = LogSize();
        // A static setting that outlives the test, which is why TearDown puts the default back.
        CDownloadSession::waitLimit = kWait;
    }
    void TearDown() override
    {
        CDownloadSession::waitLimit = CDownloadSession::defaultWaitLimit;
        RemoveTree(folder);
    }

    // The names in the data folder, sorted.
    std::vector<std::string> CacheFiles() const
    {
        // Empty both when the data folder is missing and when it has no files. Comparing the whole
        // list with one name shows at once that the file is there and that no part file lies
        // beside it.
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((folder + "data\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
                    names.push_back(found.cFileName);
            } while (FindNextFileA(h, &found));
            FindClose(h);
        }
        // The order in which FindNextFile reports names depends on the file system, so they are
        // sorted before a comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Cache(const std::string& name) const { return folder + "data\\" + name; }
    void PutCached(const std::string& name, const std::string& content)
    {
        // Fails without effect when the folder is already there, so the call can be repeated in a
        // loop.
        CreateDirectoryA((folder + "data").c_str(), nullptr);
        WriteFile(Cache(name), content);
    }
    std::vector<Request> Requests() const { return RequestsSince(logStart); }
    std::string DumpRequests() const
    {
        std::string s;
        for (const Request& r : Requests())
            s += r.Dump();
        return s;
    }

    // Puts the arguments that change most from test to test first and gives the others defaults.
    // The result is an HTTP status, or 0 when the name is refused, the transfer fails or the
    // cached file is new enough.
    static int Fetch(const char* prefix, const char* name, BOOL onlyIfNewer = FALSE, CWnd* progress = nullptr,
                     const char* server = kServer)
    {
        return CDownloadSession::Download(progress, prefix, name, server, onlyIfNewer);
    }

    std::string folder;
    size_t logStart = 0;
};

TEST_F(DownloadTest, SendsTheFixedRequestAndStoresTheBody)
{
    EXPECT_EQ(Fetch("tv/ok/", kName), 200);
    EXPECT_EQ(ReadAll(Cache(kName)), Tv(std::string("content of ") + kName + "\n"));
    EXPECT_FALSE(Exists(Cache(kName) + ".part"));

    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u) << DumpRequests();
    const Request& r = requests[0];
    SCOPED_TRACE(r.Dump());
    EXPECT_EQ(r.address, kServer);
    // The leading "/" is added to the object path on the way.
    EXPECT_EQ(r.line, std::string("GET /tv/ok/") + kName + " HTTP/1.1");
    EXPECT_EQ(r.Count("User-Agent: VistrelVisare/0.2"), 1);
    EXPECT_EQ(r.Header("User-Agent"), "VistrelVisare/0.2");
    EXPECT_EQ(r.Count(kAccept), 1);
    EXPECT_EQ(std::string(kAccept).size() + 2, 170u);
    EXPECT_EQ(r.Header("Host"), kServer);
    EXPECT_EQ(r.Header("If-Modified-Since"), "");
}

TEST_F(DownloadTest, BlockedEndingsAreRefusedWithoutARequest)
{
    for (const char* name : {"guide.exe", "x.com", "a.dll", "b.bat", "c.sys", "d.inf", "exe"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Fetch("ok/", name), 0);
        EXPECT_FALSE(Exists(Cache(name)));
    }
    EXPECT_TRUE(Requests().empty()) << DumpRequests();

    // The endings are compared as they are written.
    for (const char* name : {"guide.EXE", "x.Com", "a.dlL"}) {
        SCOPED_TRACE(name);
        size_t before = LogSize();
        EXPECT_EQ(Fetch("tv/ok/", name), 200);
        EXPECT_EQ(ReadAll(Cache(name)), Tv(std::string("content of ") + name + "\n"));
        EXPECT_EQ(RequestsSince(before).size(), 1u);
    }
}

TEST(CacheName, AcceptsPlainFileNamesOnly)
{
    // Names that come close to a refusal but must pass: several dots, spaces and percent signs,
    // bytes above 0x7F, and "console" and "nullify", which merely begin with a device name.
    for (const char* name : {"channels.xml.gz", "kanal1_2005-03-28.xml.gz", "svt1.svt.se_2005-03-28.xml.gz",
                             "a b%#&+.xml.gz", "\xE5\xE4\xF6.xml.gz", "console.xml.gz", "nullify", "x.y"}) {
        EXPECT_TRUE(IsSafeCacheName(name)) << name;
    }
    // Refused are names that leave the folder, name a drive or a stream, hold control bytes or
    // wildcards, or are device names in either letter case and with any extension. A trailing dot
    // or space is refused because Windows drops it, which would give another file. "a\x7F" and "b"
    // are separate literals since the b would otherwise be read as a hex digit.
    for (const char* name : {"", "..", "...", "..\\settings.xml", "../settings.xml", "a..b", "sub/x.xml.gz",
                             "sub\\x.xml.gz", "C:x.xml.gz", "x.xml.gz:stream", "a\tb", "a\x7F" "b", "a\x1F",
                             "nul", "NUL.xml.gz", "con", "com1.xml.gz", "lpt9", "aux .txt", "x.", "x ",
                             "a*b", "a?b", "a|b", "a\"b", "a<b", "a>b"}) {
        EXPECT_FALSE(IsSafeCacheName(name)) << name;
    }
}

TEST(CacheName, EncodesBytesThatWouldChangeTheRequest)
{
    EXPECT_EQ(EncodeRequestName("kanal1_2005-03-28.xml.gz"), "kanal1_2005-03-28.xml.gz");
    // Space, percent, question mark, hash, quote, angle brackets, control bytes and bytes above
    // 0x7F become % and two upper-case hex digits, so a space gives %20 and 0xE5 gives %E5. The
    // characters & + = ; ~ go through unchanged.
    EXPECT_EQ(EncodeRequestName("a b%c?d#e\"f<g>h\x01\x7F\xE5&+=;~"),
              "a%20b%25c%3Fd%23e%22f%3Cg%3Eh%01%7F%E5&+=;~");
}

TEST_F(DownloadTest, UnsafeNamesAreRefusedWithoutARequestOrAFile)
{
    // The name with CR LF would split the request line in two if it were sent, and the first two
    // names would point out of the data folder.
    for (const char* name : {"..\\settings.xml", "../settings.xml", "sub/x.xml.gz", "C:x.xml.gz", "", "nul",
                             "con.xml.gz", "a\r\nb", "x.xml.gz:s"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Fetch("ok/", name), 0);
    }
    EXPECT_TRUE(Requests().empty()) << DumpRequests();
    // The refusal comes before the data folder is made, so a bad name leaves no trace on disk.
    EXPECT_FALSE(Exists(folder + "data"));
    // From the data folder, "..\settings.xml" would end up exactly here, in the program folder.
    EXPECT_FALSE(Exists(folder + "settings.xml"));
}

TEST_F(DownloadTest, NameBytesArePercentEncodedOnTheWire)
{
    const char name[] = "a b%c#d&+.xml.gz";
    EXPECT_EQ(Fetch("tv/ok/", name), 200);
    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u) << DumpRequests();
    EXPECT_EQ(requests[0].line, "GET /tv/ok/a%20b%25c%23d&+.xml.gz HTTP/1.1");
    // Stored under the name as given.
    EXPECT_EQ(ReadAll(Cache(name)), Tv("content of a%20b%25c%23d&+.xml.gz\n"));

    // Wine with LANG=C cannot store a non-ASCII file name, so only the
    // request is checked here.
    size_t before = LogSize();
    Fetch("tv/ok/", "\xE5.xml.gz");
    requests = RequestsSince(before);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line, "GET /tv/ok/%E5.xml.gz HTTP/1.1");
}

TEST_F(DownloadTest, ResultsOfResponsesThatStoreNothing)
{
    struct Case {
        const char* prefix;
        int result;
        // How many entries the log must gain: 1 when no second request got through, 2 when the
        // redirect target was asked as well. A target where nothing listens logs nothing, so that
        // case gives 0 with 1 request.
        size_t requests;
    } cases[] = {
        {"status/404/", 404, 1},
        {"status/401/", 401, 1},
        {"status/500/", 500, 1},
        {"noloc/301/", 0, 1},
        {"noloc/302/", 0, 1},
        {"noloc/303/", 0, 1},
        // Only 301, 302 and 303 are followed.
        {"redir/307/127.0.0.3/ok/", 307, 1},
        // The header name is matched as written.
        {"lowerloc/127.0.0.3/ok/", 0, 1},
        // Only an absolute http address is followed.
        {"relloc/ok/", 0, 1},
        {"httpsloc/127.0.0.3/ok/", 0, 1},
        // One redirect only: the second one is the result.
        {"redir/302/127.0.0.3/redir/301/127.0.0.2/ok/", 301, 2},
        {"redir/303/127.0.0.3/status/404/", 404, 2},
        {"redir/302/127.0.0.3/status/401/", 401, 2},
        // Nothing listens there.
        {"redir/302/127.0.0.9/ok/", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        size_t before = LogSize();
        EXPECT_EQ(Fetch(c.prefix, kName), c.result);
        EXPECT_EQ(RequestsSince(before).size(), c.requests);
        // Checked after each case, so a status page or a half-followed redirect can never have
        // been stored as a listing.
        EXPECT_FALSE(Exists(Cache(kName)));
        EXPECT_FALSE(Exists(Cache(kName) + ".part"));
    }
}

TEST_F(DownloadTest, RedirectIsFollowedToAnotherHost)
{
    for (const char* prefix : {"redir/301/127.0.0.3/tv/ok/", "redir/302/127.0.0.3/tv/ok/",
                               "redir/303/127.0.0.3/tv/ok/", "redir/302/127.0.0.3:80/tv/ok/"}) {
        SCOPED_TRACE(prefix);
        size_t before = LogSize();
        EXPECT_EQ(Fetch(prefix, kName), 200);
        // The body of the target, under the name that was asked for.
        EXPECT_EQ(ReadAll(Cache(kName)), Tv(std::string("content of ") + kName + "\n"));
        std::vector<Request> requests = RequestsSince(before);
        ASSERT_EQ(requests.size(), 2u);
        const Request& second = requests[1];
        SCOPED_TRACE(second.Dump());
        EXPECT_EQ(second.address, kOtherServer);
        EXPECT_EQ(second.line, std::string("GET /tv/ok/") + kName + " HTTP/1.1");
        EXPECT_EQ(second.Count(kAccept), 1);
        EXPECT_EQ(second.Count("User-Agent: VistrelVisare/0.2"), 1);
        DeleteFileA(Cache(kName).c_str());
    }
}

TEST_F(DownloadTest, ContentLocationIsNotTakenForTheRedirectTarget)
{
    EXPECT_EQ(Fetch("contentloc/127.0.0.3/tv/ok/", kName), 200);
    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 2u) << DumpRequests();
    EXPECT_EQ(requests[1].line, std::string("GET /tv/ok/") + kName + " HTTP/1.1");
}

TEST_F(DownloadTest, OnlyIfNewerComparesLastModifiedWithTheCachedFile)
{
    const long long cachedTime = 1300000000;
    const std::string fresh = Tv(std::string("fresh ") + kName + "\n");
    // These routes ignore If-Modified-Since, as a server may.
    struct Case {
        std::string prefix;
        int result;
    } cases[] = {
        {"tv/lm/1300000000/", 0},
        {"tv/lm/1299999999/", 0},
        {"tv/ok/", 0},  // 2005, long before
        {"tv/lm/1300000001/", 200},
        // No date to compare: the cached copy may be stale. The obsolete
        // forms of an HTTP date count as none (WinInet under Wine crashes on them).
        {"tv/nolm/", 200},
        {"tv/badlm/", 200},
        {"tv/lmtext/Sunday%2C%2006-Nov-94%2008%3A49%3A37%20GMT/", 200},
        {"tv/lmtext/Sun%20Nov%20%206%2008%3A49%3A37%201994/", 200},
        {"tv/lmtext/Sun%2C%2006%20Nov%201994%2008%3A49%3A37%20GMT%20x/", 200},
        {"tv/lmtext/Sun%2C%2006%20Nov%201994%2008%3A49%3A37%20GMT/", 0},
        {"status/404/", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        PutCached(kName, "old\n");
        SetModified(Cache(kName), cachedTime);
        EXPECT_EQ(Fetch(c.prefix.c_str(), kName, TRUE), c.result);
        EXPECT_EQ(ReadAll(Cache(kName)), c.result == 200 ? fresh : "old\n");
    }

    // Nothing cached: fetched whatever the date.
    DeleteFileA(Cache(kName).c_str());
    EXPECT_EQ(Fetch("tv/lm/1000000000/", kName, TRUE), 200);
    EXPECT_EQ(ReadAll(Cache(kName)), fresh);
}

TEST_F(DownloadTest, ProgressBarRangeStepsAndFullBar)
{
    struct Case {
        std::string prefix;
        int length;
        int range;
    } cases[] = {
        {"tv/size/9/", 9, 1},      {"tv/size/3999/", 3999, 1},   {"tv/size/4000/", 4000, 1},
        {"tv/size/6000/", 6000, 2}, {"tv/size/40000/", 40000, 19}, {"tv/size/200000/", 200000, 99},
        // Without Content-Length the length counts as 0.
        {"tv/noclen/5000/", 5000, 1}, {"tv/noclen/40000/", 40000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        RecordingBar bar;
        ASSERT_TRUE(bar.m_hWnd);
        EXPECT_EQ(Fetch(c.prefix.c_str(), kName, FALSE, &bar), 200);
        EXPECT_EQ(ReadAll(Cache(kName)), TvPattern(c.length));

        ASSERT_GE(bar.log.size(), 2u);
        EXPECT_EQ(bar.log.front().message, static_cast<UINT>(PBM_SETRANGE));
        EXPECT_EQ(bar.log.front().lParam, MAKELPARAM(0, c.range));
        EXPECT_EQ(bar.log.back().message, static_cast<UINT>(PBM_SETPOS));
        EXPECT_EQ(bar.log.back().wParam, static_cast<WPARAM>(c.range));
        // One step per piece of at most 1999 bytes.
        int steps = bar.Count(PBM_STEPIT);
        EXPECT_GE(steps, (c.length + 1998) / 1999);
        EXPECT_LE(steps, c.length);
        EXPECT_EQ(bar.Count(PBM_STEPIT) + 2, static_cast<int>(bar.log.size()));
        EXPECT_EQ(bar.Lower(), 0);
        EXPECT_EQ(bar.Upper(), c.range);
        EXPECT_EQ(bar.Pos(), c.range);
    }
}

TEST_F(DownloadTest, BrokenTransferLeavesNoPartialFileAndKeepsTheCachedCopy)
{
    // All three bodies stop short of the announced 5000 bytes: in the middle, before the first
    // byte and one byte before the end.
    for (const char* prefix : {"cut/1000/5000/", "cut/0/5000/", "cut/4999/5000/"}) {
        SCOPED_TRACE(prefix);
        // Each prefix runs twice, first with nothing cached, when no file may appear, then with an
        // old copy, which must survive.
        DeleteFileA(Cache(kName).c_str());
        EXPECT_EQ(Fetch(prefix, kName), 0);
        EXPECT_FALSE(Exists(Cache(kName)));
        EXPECT_FALSE(Exists(Cache(kName) + ".part"));

        PutCached(kName, "old\n");
        EXPECT_EQ(Fetch(prefix, kName), 0);
        EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
        EXPECT_FALSE(Exists(Cache(kName) + ".part"));
    }
}

// The text of the server's /gzip/ and /chunked/ files.
std::string ServerGzipText()
{
    std::string text = "<tv>\n";
    char line[96];
    for (int i = 0; i < 1200; ++i) {
        snprintf(line, sizeof line, "<programme n=\"%d\"><title>Nyheter %d</title></programme>\n", i, i * 7 % 1000);
        text += line;
    }
    return text + "</tv>\n";
}

std::string Unpacked(const std::string& file)
{
    // The reader is given a pointer into file, so file must live as long as the reader does; the
    // parameter outlasts it.
    CGzipReader reader(reinterpret_cast<const unsigned char*>(file.data()), static_cast<int>(file.size()));
    reader.Decode();
    // The text is copied before the reader goes out of scope. The marker for a failed decode
    // cannot equal the expected text, so the comparison fails visibly.
    return reader.whole ? std::string(reader.data, static_cast<size_t>(reader.length)) : "(not whole)";
}

// A window of this thread that a second thread keeps sending messages to, as
// other programs and the desktop do, noting how long each took to be
// answered: the answer comes only while this thread dispatches messages.
class AnswerProbe {
public:
    AnswerProbe()
    {
        // A window belongs to the thread that creates it, so the probe must be made on the thread
        // whose answers are measured. It has to exist before the second thread starts sending.
        window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
        // The members have their initial values before the constructor's body runs, so the thread
        // finds stop_ and the counters set.
        thread_ = CreateThread(nullptr, 0, &AnswerProbe::Main, this, 0, nullptr);
    }
    ~AnswerProbe()
    {
        // The thread must have ended before the window goes, or it would count sends to a dead
        // window as unanswered.
        Stop();
        DestroyWindow(window_);
    }
    // May be called more than once: the handle is null after the first call. The counters are
    // plain numbers written by the other thread, so they may be read only after this has returned.
    void Stop()
    {
        if (!thread_)
            return;
        stop_ = true;
        // A message sent just now must still be answered.
        while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG msg;
            // Looking at the queue delivers pending sent messages, and PM_NOREMOVE leaves posted
            // ones in place for the program's own loop.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }
        CloseHandle(thread_);
        thread_ = nullptr;
    }

    bool Ready() const { return window_ && thread_; }
    int sent = 0;
    int unanswered = 0;  // not answered within a second
    DWORD longest = 0;   // milliseconds

private:
    static DWORD WINAPI Main(LPVOID param)
    {
        auto* self = static_cast<AnswerProbe*>(param);
        while (!self->stop_) {
            DWORD start = GetTickCount();
            DWORD_PTR result = 0;
            // WM_NULL asks for nothing, so the time measured is the wait until the receiving
            // thread takes messages. The call gives 0 when the second runs out.
            if (!SendMessageTimeoutA(self->window_, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
                ++self->unanswered;
            // The unsigned subtraction stays right when the tick count wraps around to 0 between
            // the two readings.
            self->longest = std::max(self->longest, GetTickCount() - start);
            ++self->sent;
            // Roughly 50 probes a second at most, enough to notice a blocked thread without
            // keeping it busy.
            Sleep(20);
        }
        return 0;
    }

    HWND window_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
};

// How one download went, with the program answering meanwhile.
struct Outcome {
    // A value that no download returns, so a result that was never set stands out.
    int result = -1;
    DWORD took = 0;
    int probes = 0;
    int unanswered = 0;
    DWORD longestAnswer = 0;
};

Outcome FetchWatched(const char* prefix, const char* name, const char* server = kServer)
{
    Outcome o;
    AnswerProbe probe;
    // Without this check, a probe that failed to start would report 0 unanswered messages and seem
    // to pass.
    EXPECT_TRUE(probe.Ready());
    DWORD start = GetTickCount();
    o.result = CDownloadSession::Download(nullptr, prefix, name, server, FALSE);
    // Taken before Stop, so that the wait for the probe's thread is not counted as download time.
    o.took = GetTickCount() - start;
    // Must come before the counters are read, as they may still change until the thread has ended.
    probe.Stop();
    o.probes = probe.sent;
    o.unanswered = probe.unanswered;
    o.longestAnswer = probe.longest;
    return o;
}

// A server that stops answering, at any point of the exchange, costs one
// wait limit: then the download gives 0 as for any network failure, and the
// program answered its messages all the while.
TEST_F(DownloadTest, ServerThatStopsAnsweringIsGivenUpAfterTheWaitLimit)
{
    struct Case {
        const char* what;
        const char* server;
        const char* prefix;
    } cases[] = {
        {"connection request dropped", kBlackHole, "ok/"},
        {"connection accepted, no answer", kServer, "silent/"},
        {"status line only", kServer, "statusonly/"},
        {"5000 of 100000 bytes, then nothing", kServer, "stall/5000/100000/"},
        {"redirected to a silent server", kServer, "redir/302/127.0.0.3/silent/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An old copy is put in place so that the end of the loop can show that giving up did not
        // harm it.
        PutCached(kName, "old\n");
        Outcome o = FetchWatched(c.prefix, kName, c.server);
        std::printf("[ timing   ] %-36s result %d after %lu ms; longest answer %lu ms of %d\n", c.what, o.result,
                    o.took, o.longestAnswer, o.probes);
        EXPECT_EQ(o.result, 0);
        // The 50 ms allow for the coarse steps of the tick count. With the default limit the
        // download must take from 1950 to 4500 ms, so a single wait passes and a failure reported
        // at once does not.
        EXPECT_GE(o.took, kWait - 50);
        EXPECT_LE(o.took, kWait + kOverrun);
        // Guards the next two checks, which would mean little had hardly a message been sent.
        EXPECT_GT(o.probes, 5);
        EXPECT_EQ(o.unanswered, 0);
        EXPECT_LT(o.longestAnswer, 1000u);
        // The cached copy is the only file left, so the part file is gone as well.
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{kName});
        EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
    }
}

// The limit bounds each wait, not the whole download.
TEST_F(DownloadTest, SlowButSteadyServerIsWaitedFor)
{
    CString prefix;
    prefix.Format("tv/slow/3/%lu/", kWait / 2);
    Outcome o = FetchWatched(prefix, kName);
    EXPECT_EQ(o.result, 200);
    EXPECT_GT(o.took, kWait);
    EXPECT_EQ(o.unanswered, 0);
    EXPECT_TRUE(ReadAll(Cache(kName)) == TvPattern(3000));
}

// A body that is not whole never replaces the cached copy, and leaves no
// part file beside it.
TEST_F(DownloadTest, BodyThatIsNotWholeLeavesTheCachedCopy)
{
    // Moving the 64 MiB up to the cap takes about 5 s under Wine here.
    const DWORD capTransfer = 10 * kWait;
    struct Case {
        const char* what;
        const char* prefix;
        // The longest time allowed. Where it is kWait, the download must have noticed the bad body
        // by itself and not by waiting for the limit to run out. The length 67108865 is one byte
        // above 64 MiB.
        DWORD bound;
    } cases[] = {
        {"chunked gzip cut off between chunks", "chunked/cut/", kWait},
        {"gzip without its last 100 bytes, no length", "gzip/cut/", kWait},
        {"gzip with a wrong CRC", "gzip/badcrc/", kWait},
        // Read as 32 bits this would be 100, the length of the body.
        {"Content-Length 2^32 + 100 with 100 bytes", "hugelen/4294967396/", kWait},
        {"Content-Length beyond 64 bits", "hugelen/99999999999999999999999/", kWait},
        {"Content-Length above the cap", "hugelen/67108865/", kWait},
        {"no Content-Length, 200 MB", "endless/", capTransfer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutCached(kName, "old\n");
        size_t before = LogSize();
        Outcome o = FetchWatched(c.prefix, kName);
        std::printf("[ timing   ] %-44s result %d after %lu ms\n", c.what, o.result, o.took);
        // A broken body must not lead to a second attempt.
        EXPECT_EQ(RequestsSince(before).size(), 1u);
        EXPECT_EQ(o.result, 0);
        EXPECT_LE(o.took, c.bound);
        EXPECT_EQ(o.unanswered, 0);
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{kName});
        EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
    }
}

TEST_F(DownloadTest, WholeBodiesAreStoredAsSent)
{
    const std::string text = ServerGzipText();
    struct Case {
        const char* prefix;
        bool gzip;  // else the 100-byte test pattern
    } cases[] = {
        {"chunked/whole/", true},
        {"gzip/whole/", true},
        // Not a plain number: no length, the body runs to the end.
        {"tv/badlen/-5/", false},
        {"tv/badlen/12abc/", false},
        {"tv/badlen/%2B100/", false},
        {"tv/hugelen/0000100/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        PutCached(kName, "old\n");
        EXPECT_EQ(Fetch(c.prefix, kName), 200);
        const std::string stored = ReadAll(Cache(kName));
        if (c.gzip) {
            const std::string unpacked = Unpacked(stored);
            EXPECT_EQ(unpacked.size(), text.size());
            EXPECT_TRUE(unpacked == text);
        } else {
            EXPECT_EQ(stored, TvPattern(100));
        }
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{kName});
    }
}

// Cached files that cannot be turned into a usable text are refused with
// the one message, however they are made, and never end the program.
class CachedFileTest : public DownloadTest {
protected:
    void SetUp() override
    {
        // Comes first because it sets the folder that the next line uses. Unlike PutCached,
        // WriteFile does not make the data folder, so it is made here.
        DownloadTest::SetUp();
        CreateDirectoryA((folder + "data").c_str(), nullptr);
        messages.clear();
        // The hook applies to the whole program, so TearDown removes it before other tests run.
        SetMessageBoxHook(&Record);
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        DownloadTest::TearDown();
    }
    // Static because the hook is a plain function pointer without an object, which is also why
    // messages is static. Returning IDOK acts as a user who closed the box, so no test stops to
    // wait for one.
    static int Record(HWND, const char* text, const char* caption, UINT)
    {
        messages.push_back(std::string(caption) + ": " + text);
        return IDOK;
    }
    static std::vector<std::string> messages;
};
std::vector<std::string> CachedFileTest::messages;

// A gzip member of count MiB of one byte value: about a kilobyte per MiB.
std::string PackedRepeat(int mebibytes, char byte)
{
    z_stream s{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(deflateInit2(&s, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string piece(1u << 20, byte);
    std::string out;
    std::vector<unsigned char> buffer(1u << 16);
    // One round more than there are MiB: for 20, rounds 0 to 19 feed a piece each, and round 20
    // feeds nothing but finishes the stream.
    for (int i = 0; i <= mebibytes; i++) {
        const bool last = i == mebibytes;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        s.avail_in = last ? 0 : static_cast<uInt>(piece.size());
        // A full output buffer means that zlib may have more to give, so the call is repeated
        // until some room is left over. Only then is the input used up and the next piece can
        // follow.
        do {
            s.next_out = buffer.data();
            s.avail_out = static_cast<uInt>(buffer.size());
            deflate(&s, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - s.avail_out);
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

TEST_F(CachedFileTest, UnusableFilesAreRejectedWithTheMessage)
{
    const std::string path = Cache(kName);
    const std::string rejected = "error: Error converting file to string";

    // Beyond the gzip reader's cap: refused, not cut to the cap and parsed.
    WriteFile(path, PackedRepeat((CGzipReader::maxText >> 20) + 4, '<'));
    // The text is not empty beforehand, which shows that a rejection clears it instead of leaving
    // the old content.
    CString text = "before";
    EXPECT_EQ(ReadCachedFile(path.c_str(), text, nullptr), CachedFileRead::rejected);
    EXPECT_EQ(text, "");
    EXPECT_EQ(messages, std::vector<std::string>{rejected});

    // 100 MB of NUL bytes in 100 KB: the text ends at once.
    messages.clear();
    WriteFile(path, PackedRepeat(100, '\0'));
    EXPECT_EQ(ReadCachedFile(path.c_str(), text, nullptr), CachedFileRead::rejected);
    EXPECT_EQ(messages, std::vector<std::string>{rejected});

    // A file about as large as this 32-bit process can hold in memory (a
    // sparse gigabyte): a rejection, not the program's end.
    messages.clear();
    {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // One byte less than a gigabyte. Moving the file pointer there and setting the end gives
        // the file its size without writing the bytes.
        size.QuadPart = 0x3FFFFFFF;
        ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(h));
        CloseHandle(h);
    }
    EXPECT_EQ(ReadCachedFile(path.c_str(), text, nullptr), CachedFileRead::rejected);
    EXPECT_EQ(messages, std::vector<std::string>{rejected});

    // A plain text file up to the download's body cap reads; one byte more
    // and it is no file a download stored.
    for (const long long size : {CDownloadSession::maxBody, CDownloadSession::maxBody + 1}) {
        messages.clear();
        WriteFile(path, std::string(static_cast<size_t>(size), 'x'));
        const bool fits = size <= CDownloadSession::maxBody;
        EXPECT_EQ(ReadCachedFile(path.c_str(), text, nullptr), fits ? CachedFileRead::ok : CachedFileRead::rejected)
            << size;
        EXPECT_EQ(text.GetLength(), fits ? static_cast<int>(size) : 0) << size;
        EXPECT_EQ(messages, fits ? std::vector<std::string>{} : std::vector<std::string>{rejected}) << size;
    }

    // A large but sound file still reads.
    messages.clear();
    const std::string big = PackedRepeat(20, 'x');
    WriteFile(path, big);
    EXPECT_EQ(ReadCachedFile(path.c_str(), text, nullptr), CachedFileRead::ok);
    // The packed file is far below the size limit for files, and its 20 MiB of text, 20971520
    // characters, are below the limit for unpacked text.
    EXPECT_EQ(text.GetLength(), 20 << 20);
    EXPECT_TRUE(messages.empty());
}

// The text ends at its first NUL, wherever that stands in the steps the
// search takes.
TEST_F(CachedFileTest, TextEndsAtItsFirstNul)
{
    const std::string path = Cache(kName);
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>('A' + i % 26);
    // The NUL moves through 70 neighbouring positions, so it stands at each offset within a step
    // of several bytes. The last round, 100, has no NUL and must give the whole text.
    for (int nul = 30; nul <= 100; ++nul) {
        std::string file = bytes;
        if (nul < 100)
            file[static_cast<size_t>(nul)] = '\0';
        WriteFile(path, file);
        CString text;
        // Stops at the first position that fails, since the rounds after it would most likely
        // repeat the same failure.
        ASSERT_EQ(ReadCachedFile(path.c_str(), text, nullptr), CachedFileRead::ok) << nul;
        EXPECT_EQ(text.str(), bytes.substr(0, static_cast<size_t>(nul))) << nul;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(DownloadTest, UnreachableServerGivesZero)
{
    PutCached(kName, "old\n");
    // The second call asks for a comparison of dates, where 0 also means "not newer". Both calls
    // give 0 for a server that cannot be reached, and the cached copy stays.
    EXPECT_EQ(Fetch("ok/", kName, FALSE, nullptr, "127.0.0.9"), 0);
    EXPECT_EQ(Fetch("ok/", kName, TRUE, nullptr, "127.0.0.9"), 0);
    EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
    EXPECT_FALSE(Exists(Cache(kName) + ".part"));
}

TEST_F(DownloadTest, CacheFileThatCannotBeCreatedGivesZero)
{
    // A folder where the data folder should be.
    WriteFile(folder + "data", "not a folder");
    EXPECT_EQ(Fetch("tv/ok/", kName), 0);
    EXPECT_EQ(ReadAll(folder + "data"), "not a folder");
}

// A progress bar whose first PBM_STEPIT starts another download, as a
// handler running in the middle of a transfer may.
class NestingBar : public RecordingBar {
public:
    // Keeps the two pointers and not copies, so the strings must live as long as the bar. The
    // tests pass literals.
    NestingBar(const char* prefix, const char* name) : prefix_(prefix), name_(name) {}
    int calls = 0;
    int result = -1;
    size_t logAtCall = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The counter goes up with every step, but only the first one starts a download; otherwise
        // each piece of the outer transfer would start another.
        if (message == PBM_STEPIT && calls++ == 0) {
            logAtCall = LogSize();
            // Runs to its end inside the handler, while the outer download waits for its step
            // message to return. It has no progress bar of its own, so it cannot come back here.
            result = CDownloadSession::Download(nullptr, prefix_, name_, kOtherServer, FALSE);
        }
        // The step is recorded and passed on after the inner download, so the outer bar still gets
        // it.
        return RecordingBar::WindowProc(message, wParam, lParam);
    }

private:
    const char* prefix_;
    const char* name_;
};

TEST_F(DownloadTest, DownloadStartedDuringADownloadCompletesAndSoDoesTheOuterOne)
{
    NestingBar bar("redir/302/127.0.0.2/tv/ok/", "inner.xml.gz");
    size_t before = LogSize();
    EXPECT_EQ(Fetch("tv/size/50000/", "outer.xml.gz", FALSE, &bar), 200);
    EXPECT_EQ(bar.result, 200);
    EXPECT_EQ(ReadAll(Cache("outer.xml.gz")), TvPattern(50000));
    EXPECT_EQ(ReadAll(Cache("inner.xml.gz")), Tv("content of inner.xml.gz\n"));
    // The inner requests went out while the outer body was arriving.
    EXPECT_GT(bar.logAtCall, before);
    EXPECT_EQ(RequestsSince(before).size(), 3u);
    EXPECT_EQ(bar.Upper(), 24);
    EXPECT_EQ(bar.Pos(), 24);
}

TEST_F(DownloadTest, NestedDownloadOfTheSameNameLeavesTheOuterOneIntact)
{
    PutCached("same.xml.gz", "old\n");
    NestingBar bar("tv/ok/", "same.xml.gz");
    size_t before = LogSize();
    EXPECT_EQ(Fetch("tv/size/50000/", "same.xml.gz", FALSE, &bar), 200);
    // The outer transfer has the file; the inner one stores nothing, asks
    // for nothing and leaves the outer one alone.
    EXPECT_EQ(bar.result, 0);
    EXPECT_EQ(RequestsSince(before).size(), 1u);
    EXPECT_EQ(ReadAll(Cache("same.xml.gz")), TvPattern(50000));
    EXPECT_FALSE(Exists(Cache("same.xml.gz") + ".part"));
}

// A window whose handler counts what it was sent.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The user data holds the address of an int and is read for this one message only. Messages
    // that arrive during creation, before the address is set, therefore do not touch it.
    if (message == WM_APP + 1)
        ++*reinterpret_cast<int*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST(PumpMessages, PostsTheQuitMessageAgainAndSaysSo)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DownloadTestCounting";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(hwnd);
    int handled = 0;
    // handled must outlive the window's use of it, so the window is destroyed at the end of the
    // test, while the variable still exists.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));

    // Through our own loop and through the application's message pump.
    for (bool withApp : {false, true}) {
        SCOPED_TRACE(withApp ? "application pump" : "own loop");
        // In the first round no application object is made; in the second it lives until the end
        // of the round.
        std::unique_ptr<CWinApp> app(withApp ? new CWinApp("download_test") : nullptr);
        MSG msg;
        // Takes out whatever was left in the queue, a quit message included, so that the call
        // after it sees an empty queue and must return true.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        EXPECT_TRUE(PumpMessages());

        handled = 0;
        // Posted before the quit request, so the pump has to handle it before it stops.
        PostMessageA(hwnd, WM_APP + 1, 0, 0);
        PostQuitMessage(0);
        EXPECT_FALSE(PumpMessages());
        // Shows that the quit message was put back for the outer loop, and takes it out again so
        // that the second round starts without it.
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        // Messages are taken in queue order, so what was posted before the
        // quit has been handled by then.
        EXPECT_EQ(handled, 1);
    }
    DestroyWindow(hwnd);
}

TEST_F(DownloadTest, QuitMessageSurvivesTheDownload)
{
    PostQuitMessage(3);
    EXPECT_EQ(Fetch("tv/size/5000/", kName), 200);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

TEST(DownloadDisplay, FramesTheProgressBarAndStatusText)
{
    CTextProgressCtrl bar;
    CStatic status;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    bar.SubclassWindow(CreateWindowExA(0, PROGRESS_CLASSA, "x", WS_POPUP, 0, 0, 100, 10, nullptr, nullptr, instance, nullptr));
    // Both windows start with a text of their own, so the checks below see a real change.
    status.SubclassWindow(CreateWindowExA(0, "STATIC", "clock", WS_POPUP, 0, 0, 100, 10, nullptr, nullptr, instance, nullptr));
    ASSERT_TRUE(bar.m_hWnd && status.m_hWnd);
    // The tests share this global, so the value found here is put back once the guide is gone.
    CString savedFolder = g_programFolder;
    {
        // The inner block ends the guide's life before the two controls it points to are detached
        // and destroyed.
        CGuide guide(nullptr, &bar, &status);
        guide.BeginDownloadDisplay("Uppdaterar tablå...");
        EXPECT_EQ(bar.GetWindowText(), "");
        EXPECT_FALSE(guide.statusShowsClock);
        EXPECT_EQ(status.GetWindowText(), "Uppdaterar tablå...");

        bar.SetRange(0, 10);
        // A position other than 0 is needed to show that ending the display sets the bar back.
        bar.SetPos(7);
        guide.EndDownloadDisplay();
        // One space after a download, but an empty text during it: the two states differ and must
        // not be taken for each other.
        EXPECT_EQ(bar.GetWindowText(), " ");
        EXPECT_TRUE(guide.statusShowsClock);
        EXPECT_EQ(bar.SendMessage(PBM_GETPOS), 0);
        // The status text stays until the clock overwrites it.
        EXPECT_EQ(status.GetWindowText(), "Uppdaterar tablå...");
    }
    g_programFolder = savedFolder;
    // Both windows are detached first, so that destroying them does not send messages through the
    // control objects.
    HWND b = bar.UnsubclassWindow(), s = status.UnsubclassWindow();
    DestroyWindow(b);
    DestroyWindow(s);
}

// A cached copy that a refused body must leave byte for byte.
const std::string kCachedCopy("\x1F\x8B\x08\x00 cached copy \x00\xFF\r\n", 20);

// Bodies that arrive whole but are no listings file never reach the cache.
TEST_F(DownloadTest, OnlyGoodListingsFilesReplaceTheCachedCopy)
{
    struct Case {
        const char* what;
        const char* prefix;
        const char* name;
        int result;
    } cases[] = {
        {"an HTML page", "html/", kName, 0},
        {"a channel list without a channel", "channels/0/", "channels.xml.gz", 0},
        {"a channel list of a plain <tv></tv>", "tv/empty/", "channels.xml.gz", 0},
        {"a plain body cut between chunks", "chunked/plaincut/", kName, 0},
        {"a well-formed document whose root is not tv", "nottv/", kName, 0},
        {"an empty body", "empty/", kName, 0},
        {"bytes that are no text", "size/5000/", kName, 0},
        // The same bodies where they are good.
        {"a channel list of three channels", "channels/3/", "channels.xml.gz", 200},
        {"a schedule file without programmes", "channels/0/", kName, 200},
        {"a plain body whole", "chunked/plain/", kName, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutCached(c.name, kCachedCopy);
        EXPECT_EQ(Fetch(c.prefix, c.name), c.result);
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{c.name});
        if (c.result == 0)
            EXPECT_TRUE(ReadAll(Cache(c.name)) == kCachedCopy);
        else
            EXPECT_NE(ReadAll(Cache(c.name)), kCachedCopy);
        DeleteFileA(Cache(c.name).c_str());
    }
}

TEST(ListingsFileCheck, TellsGoodFilesFromOthers)
{
    auto gzip = [](const std::string& text) {
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string out(text.size() + 128, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(&out[0]);
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    const std::string list = "<?xml version=\"1.0\"?>\n<tv><channel id=\"a\"/></tv>\n";
    const std::string packed = gzip(list);
    struct Case {
        const char* what;
        std::string data;
        bool channelList;
        bool good;
    } cases[] = {
        {"a gzip channel list", packed, true, true},
        {"the same as plain text", list, true, true},
        {"a UTF-8 document", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>\xC3\xA5</tv>", false, true},
        {"an empty schedule", "<tv/>", false, true},
        {"an empty channel list", "<tv/>", true, false},
        {"a channel only below the root's children", "<tv><x><channel/></x></tv>", true, false},
        {"gzip cut by a byte", packed.substr(0, packed.size() - 1), true, false},
        {"gzip with plain text after it", packed + "<tv/>", true, true},
        {"a root that is not tv", "<tvx><channel/></tvx>", true, false},
        {"an unclosed root", "<tv><channel/>", true, false},
        {"a NUL in the first half", std::string("<tv/>\0", 6) + std::string(100, ' '), false, false},
        {"nothing", "", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGoodListingsFile(c.data.data(), c.data.size(), c.channelList), c.good) << c.what;
    EXPECT_TRUE(IsChannelListName("channels.xml.gz"));
    EXPECT_FALSE(IsChannelListName("kanal1_2005-03-28.xml.gz"));
}

// With onlyIfNewer the request asks for the file only if it changed since the
// cached copy's time; a server that ignores that still answers with its date.
TEST_F(DownloadTest, ConditionalRequestCarriesTheCachedFilesTime)
{
    const long long cachedTime = 1300000000;  // Sun, 13 Mar 2011 07:06:40 GMT
    const std::string since = "Sun, 13 Mar 2011 07:06:40 GMT";
    const std::string fresh = Tv(std::string("fresh ") + kName + "\n");
    struct Case {
        const char* what;
        const char* prefix;
        BOOL onlyIfNewer;
        bool cached;
        int result;
        std::vector<std::string> sent;  // If-Modified-Since of each request
    } cases[] = {
        {"304 Not Modified", "tv/ims/1300000000/", TRUE, true, 0, {since}},
        {"changed a second later", "tv/ims/1300000001/", TRUE, true, 200, {since}},
        {"ignored, not newer", "tv/lm/1300000000/", TRUE, true, 0, {since}},
        {"ignored, newer", "tv/lm/1300000001/", TRUE, true, 200, {since}},
        {"redirected, 304 from the target", "redir/302/127.0.0.3/tv/ims/1300000000/", TRUE, true, 0, {since, since}},
        {"not only if newer", "tv/ims/1300000000/", FALSE, true, 200, {""}},
        {"nothing cached", "tv/ims/1300000000/", TRUE, false, 200, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(Cache(kName).c_str());
        if (c.cached) {
            PutCached(kName, "old\n");
            SetModified(Cache(kName), cachedTime);
        }
        size_t before = LogSize();
        EXPECT_EQ(Fetch(c.prefix, kName, c.onlyIfNewer), c.result);
        std::vector<std::string> sent;
        for (const Request& r : RequestsSince(before))
            sent.push_back(r.Header("If-Modified-Since"));
        EXPECT_EQ(sent, c.sent);
        if (c.result == 200)
            EXPECT_EQ(ReadAll(Cache(kName)), fresh);
        else
            EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
        EXPECT_FALSE(Exists(Cache(kName) + ".part"));
    }
}

// The cached copy takes the time the server gives its copy, so that the
// next check asks with exactly that date, which a server that answers 304
// only on an exact match (nginx's default) answers with 304. A copy cached
// with another time takes the server's at the first check that finds it
// not newer.
TEST_F(DownloadTest, TheCachedCopyTakesTheServersTimeForTheNextCheck)
{
    const long long serverTime = 1300000000;  // Sun, 13 Mar 2011 07:06:40 GMT
    DeleteFileA(Cache(kName).c_str());
    ASSERT_EQ(Fetch("tv/lm/1300000000/", kName, FALSE), 200);
    EXPECT_EQ(Modified(Cache(kName)), serverTime);
    size_t before = LogSize();
    EXPECT_EQ(Fetch("tv/ims/1300000000/", kName, TRUE), 0);
    std::vector<Request> sent = RequestsSince(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("If-Modified-Since"), "Sun, 13 Mar 2011 07:06:40 GMT");

    // Fetched before the server's time was kept: the later time of the
    // download itself. Not newer, so nothing is read, but the time is the
    // server's from now on; the content stays.
    PutCached(kName, "old\n");
    SetModified(Cache(kName), serverTime + 86400);
    EXPECT_EQ(Fetch("tv/lm/1300000000/", kName, TRUE), 0);
    EXPECT_EQ(ReadAll(Cache(kName)), "old\n");
    EXPECT_EQ(Modified(Cache(kName)), serverTime);
}

// Downloads one after another share the session and its kept connection.
TEST_F(DownloadTest, DownloadsReuseAKeptConnection)
{
    for (const char* name : {"a.xml.gz", "b.xml.gz", "c.xml.gz"})
        EXPECT_EQ(Fetch("ka/tv/ok/", name), 200) << name;
    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 3u) << DumpRequests();
    EXPECT_EQ(requests[1].connection, requests[0].connection) << DumpRequests();
    EXPECT_EQ(requests[2].connection, requests[0].connection) << DumpRequests();
    EXPECT_EQ(ReadAll(Cache("c.xml.gz")), Tv("content of c.xml.gz\n"));
}

// Files of the server's mixed/ route, whose names say what it answers:
// stored, refused, missing, not newer, refused by name, a channel list.
const char* const kMixedFiles[] = {"size-3000.xml.gz",  "size-10000.xml.gz", "size-17000.xml.gz", "size-24000.xml.gz",
                                   "size-31000.xml.gz", "size-38000.xml.gz", "missing.xml.gz",    "page.xml.gz",
                                   "old.xml.gz",        "run.exe",           "channels.xml.gz"};

class FetchQueueTest : public DownloadTest {
protected:
    void PutOld()
    {
        PutCached("old.xml.gz", "old\n");
        SetModified(Cache("old.xml.gz"), 1300000000);
    }
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> contents;
        for (const std::string& name : CacheFiles())
            contents[name] = ReadAll(Cache(name));
        return contents;
    }
};

// A queue gives the results and the files that fetching one file after
// another gives, whatever order they are waited for in, and its bar counts
// files.
TEST_F(FetchQueueTest, GivesWhatOneAtATimeGives)
{
    PutOld();
    std::map<std::string, int> single;
    for (const char* name : kMixedFiles)
        single[name] = Fetch("mixed/", name, TRUE);
    const std::map<std::string, std::string> singleFiles = Contents();
    EXPECT_EQ(single["size-38000.xml.gz"], 200);
    EXPECT_EQ(single["missing.xml.gz"], 404);
    EXPECT_EQ(single["page.xml.gz"], 0);
    EXPECT_EQ(single["old.xml.gz"], 0);
    EXPECT_EQ(single["run.exe"], 0);
    EXPECT_EQ(single["channels.xml.gz"], 200);
    EXPECT_EQ(singleFiles.size(), 8u);
    RemoveTree(folder + "data\\");

    for (bool lastFirst : {true, false}) {
        SCOPED_TRACE(lastFirst ? "waited for last first" : "taken as they finish");
        PutOld();
        std::map<std::string, int> queued;
        RecordingBar bar;
        CFetchQueue queue(kServer, "ka/mixed/");
        queue.SetProgressCtrl(&bar);
        for (const char* name : kMixedFiles)
            queue.Add(name, TRUE);
        const int count = static_cast<int>(sizeof kMixedFiles / sizeof kMixedFiles[0]);
        EXPECT_EQ(bar.Upper(), count);
        if (lastFirst) {
            for (int i = count; i-- > 0;)
                queued[kMixedFiles[i]] = queue.Wait(kMixedFiles[i]);
        } else {
            for (;;) {
                CString name;
                int result = -1;
                if (queue.TakeFinished(name, result)) {
                    queued[name.str()] = result;
                } else if (queue.Idle()) {
                    break;
                } else {
                    PumpMessages();
                    Sleep(1);
                }
            }
        }
        EXPECT_TRUE(queue.Idle());
        EXPECT_EQ(bar.Pos(), count);
        EXPECT_EQ(queued, single);
        EXPECT_TRUE(Contents() == singleFiles);
        RemoveTree(folder + "data\\");
    }
}

TEST_F(FetchQueueTest, RunsFourAtOnceOverKeptConnections)
{
    CFetchQueue queue(kServer, "ka/tv/slow/2/400/");
    const char* names[] = {"a.xml.gz", "b.xml.gz", "c.xml.gz", "d.xml.gz", "e.xml.gz", "f.xml.gz", "g.xml.gz", "h.xml.gz"};
    for (const char* name : names)
        queue.Add(name, FALSE);
    queue.Add("a.xml.gz", FALSE);  // queued once only
    EXPECT_FALSE(queue.Idle());
    // Each file takes three pauses of 400 ms: four had been asked for
    // before the first came in, and no more.
    EXPECT_EQ(queue.Wait("a.xml.gz"), 200);
    EXPECT_EQ(Requests().size(), 4u) << DumpRequests();
    std::vector<std::string> finished;
    while (finished.size() < 7) {
        CString name;
        int result = -1;
        if (queue.TakeFinished(name, result)) {
            EXPECT_EQ(result, 200) << name.c_str();
            finished.push_back(name.str());
        } else {
            PumpMessages();
            Sleep(10);
        }
    }
    EXPECT_TRUE(queue.Idle());
    CString none;
    int noResult = -1;
    EXPECT_FALSE(queue.TakeFinished(none, noResult));
    EXPECT_EQ(queue.Wait("a.xml.gz"), 0) << "taken already";
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, std::vector<std::string>(names + 1, names + 8));
    for (const char* name : names)
        EXPECT_EQ(ReadAll(Cache(name)), TvPattern(2000)) << name;

    // Eight requests over four connections, each used twice.
    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 8u);
    std::map<int, int> perConnection;
    for (const Request& r : requests)
        ++perConnection[r.connection];
    EXPECT_EQ(perConnection.size(), 4u) << DumpRequests();
}

TEST_F(FetchQueueTest, AFileGivenUpHoldsUpNoOther)
{
    CFetchQueue queue(kServer, "mixed/", 2);
    for (const char* name : {"silent.xml.gz", "b.xml.gz", "c.xml.gz", "d.xml.gz"})
        queue.Add(name, FALSE);
    const DWORD start = GetTickCount();
    EXPECT_EQ(queue.Wait("d.xml.gz"), 200);
    EXPECT_LT(GetTickCount() - start, kWait / 2);
    EXPECT_EQ(queue.Wait("silent.xml.gz"), 0);
    EXPECT_GE(GetTickCount() - start, kWait - 50);
    EXPECT_LE(GetTickCount() - start, kWait + kOverrun);
    EXPECT_EQ(queue.Wait("b.xml.gz"), 200);
    EXPECT_EQ(queue.Wait("c.xml.gz"), 200);
    EXPECT_TRUE(queue.Idle());
    EXPECT_EQ(ReadAll(Cache("d.xml.gz")), Tv("content of d.xml.gz\n"));
}

// The whole transfer is bounded by what it announced, besides each wait.
TEST_F(DownloadTest, TrickleIsGivenUpAtTheWholeTransferBound)
{
    EXPECT_EQ(CHttpTransfer::WholeTransferLimit(0), CDownloadSession::transferLimit);
    EXPECT_EQ(CHttpTransfer::WholeTransferLimit(2000000), CDownloadSession::transferLimit + 20000);
    EXPECT_EQ(CHttpTransfer::WholeTransferLimit(-1),
              CDownloadSession::transferLimit + static_cast<DWORD>(CDownloadSession::maxBody / 100));

    CDownloadSession::transferLimit = 2 * kWait;
    // A byte every half wait limit, 2000 bytes announced: never idle too long.
    CString prefix;
    prefix.Format("tv/trickle/%lu/2000/", kWait / 2);
    PutCached(kName, kCachedCopy);
    Outcome o = FetchWatched(prefix, kName);
    CDownloadSession::transferLimit = CDownloadSession::defaultTransferLimit;
    std::printf("[ timing   ] trickle given up after %lu ms; longest answer %lu ms of %d\n", o.took,
                o.longestAnswer, o.probes);
    EXPECT_EQ(o.result, 0);
    EXPECT_GE(o.took, 2 * kWait + 20 - 50);
    EXPECT_LE(o.took, 2 * kWait + 20 + kOverrun);
    EXPECT_EQ(o.unanswered, 0);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{kName});
    EXPECT_TRUE(ReadAll(Cache(kName)) == kCachedCopy);
}

// The quit, and the bodies whose end Wine reads on closing, in a process of
// their own (this program again, running DISABLED_QuitChild): its exit is
// what is measured, and what it leaves reading ends with it.
const char kChildFolder[] = "VISTREL_QUIT_CHILD_FOLDER";

TEST(DownloadQuit, EndsTheProcessAtOnceLeavingNoPartFile)
{
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    char folderName[80];
    snprintf(folderName, sizeof folderName, "vistrel-quit-%lu-%lu\\", GetCurrentProcessId(), GetTickCount());
    const std::string folder = std::string(temp) + folderName;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    CreateDirectoryA((folder + "data").c_str(), nullptr);
    for (const char* name : {"a.xml.gz", "b.xml.gz", "c.xml.gz", "d.xml.gz", "e.xml.gz", kName})
        WriteFile(folder + "data\\" + name, kCachedCopy);

    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string command = std::string("\"") + exe +
        "\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_QuitChild.*";
    SetEnvironmentVariableA(kChildFolder, folder.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableA(kChildFolder, nullptr);
    const bool ended = WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0;
    const DWORD end = GetTickCount();
    if (!ended)
        TerminateProcess(pi.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_TRUE(ended);
    EXPECT_EQ(code, 0u) << "the child's own checks failed (see its output above)";
    const std::string aborted = ReadAll(folder + "aborted");
    ASSERT_FALSE(aborted.empty());
    const DWORD exitTook = end - static_cast<DWORD>(std::strtoul(aborted.c_str(), nullptr, 10));
    std::printf("[ timing   ] the process ended %lu ms after the abort\n", exitTook);
    EXPECT_LT(exitTook, 1000u);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "data\\*").c_str(), &found);
    int files = 0;
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            ++files;
            EXPECT_TRUE(ReadAll(folder + "data\\" + name) == kCachedCopy) << name;
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(files, 6) << "a part file is left";
    RemoveTree(folder);
}

Outcome WatchedWhile(const std::function<int()>& what)
{
    Outcome o;
    AnswerProbe probe;
    EXPECT_TRUE(probe.Ready());
    DWORD start = GetTickCount();
    o.result = what();
    o.took = GetTickCount() - start;
    probe.Stop();
    o.probes = probe.sent;
    o.unanswered = probe.unanswered;
    o.longestAnswer = probe.longest;
    return o;
}

DWORD abortTick = 0;

void CALLBACK AbortOnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    abortTick = GetTickCount();
    AbortAllDownloads();
}

TEST(DISABLED_QuitChild, RefusedGigabytesThenAQuitDuringTrickles)
{
    const char* folder = std::getenv(kChildFolder);
    ASSERT_TRUE(folder);
    g_programFolder = folder;

    // A gigabyte announced, then one that is not: both refused, the window
    // answering throughout; Wine reads their rest on the workers.
    struct Case {
        const char* what;
        const char* prefix;
        DWORD bound;
    } cases[] = {
        {"1 GB announced", "big/1073741824/", 1000},
        {"1 GB unannounced, cut at the cap", "bignoclen/1073741824/", 20000},
    };
    for (const Case& c : cases) {
        Outcome o = WatchedWhile([&] { return CDownloadSession::Download(nullptr, c.prefix, kName, kServer, FALSE); });
        std::printf("[ timing   ] %-36s result %d after %lu ms; longest answer %lu ms of %d\n", c.what, o.result,
                    o.took, o.longestAnswer, o.probes);
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_LE(o.took, c.bound) << c.what;
        EXPECT_EQ(o.unanswered, 0) << c.what;
        EXPECT_LT(o.longestAnswer, 1000u) << c.what;
    }
    // Meanwhile other files come as before.
    {
        const DWORD start = GetTickCount();
        EXPECT_EQ(CDownloadSession::Download(nullptr, "tv/ok/", "new.xml.gz", kServer, FALSE), 200);
        std::printf("[ timing   ] a file while Wine reads the refused bodies: %lu ms\n", GetTickCount() - start);
        DeleteFileA((std::string(folder) + "data\\new.xml.gz").c_str());
    }

    // Trickles at the program's own limits, one of them a download waited
    // for inside a handler while the queue waits: the quit comes by a timer.
    CFetchQueue queue(kServer, "tv/trickle/20000/2000/");
    for (const char* name : {"a.xml.gz", "b.xml.gz", "c.xml.gz", "d.xml.gz", "e.xml.gz"})
        queue.Add(name, FALSE);
    SetTimer(nullptr, 0, 1500, &AbortOnTimer);
    Outcome o = WatchedWhile([&] { return queue.Wait("e.xml.gz"); });
    const DWORD waitEnded = GetTickCount();
    std::printf("[ timing   ] Wait returned %lu ms after the abort\n", waitEnded - abortTick);
    EXPECT_EQ(o.result, 0);
    EXPECT_NE(abortTick, 0u);
    EXPECT_LT(waitEnded - abortTick, 200u);
    EXPECT_EQ(o.unanswered, 0);
    // Later ones end at once, without a request.
    const DWORD start = GetTickCount();
    EXPECT_EQ(queue.Wait("a.xml.gz"), 0);
    EXPECT_EQ(CDownloadSession::Download(nullptr, "tv/ok/", "new.xml.gz", kServer, FALSE), 0);
    EXPECT_LT(GetTickCount() - start, 50u);
    std::ofstream(std::string(folder) + "aborted") << abortTick;
    // The process ends here, its workers still waiting for bytes.
}

// The framework's internet classes on their own.
class CountingSession : public CInternetSession {
public:
    // The 5 is the session's context, chosen to differ from the 7 and 8 given to requests below,
    // so a callback can be traced to its handle.
    CountingSession() : CInternetSession("VistrelTest", 5) {}
    void OnStatusCallback(DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) override
    {
        contexts.push_back(context);
    }
    std::vector<DWORD_PTR> contexts;
};

TEST(InternetClasses, StatusCallbacksCarryTheContextOfTheirHandle)
{
    CountingSession session;
    // Switched on before the connection is opened, so that the handles opened from it report as
    // well.
    ASSERT_TRUE(session.EnableStatusCallback(TRUE));
    // The request is declared after the connection and the connection after the session, so they
    // are closed in the opposite order, the request first.
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(kServer, 80));
    std::unique_ptr<CHttpFile> request(connection->OpenRequest("GET", "/ok/x", nullptr, 7));
    request->SendRequest();
    DWORD status = 0;
    ASSERT_TRUE(request->QueryInfoStatusCode(status));
    EXPECT_EQ(status, 200u);
    CString headers;
    ASSERT_TRUE(request->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, headers));
    EXPECT_EQ(headers.Find("HTTP/1.1 200 OK\r\n"), 0) << headers.c_str();
    SYSTEMTIME modified = {};
    ASSERT_TRUE(request->QueryInfo(HTTP_QUERY_LAST_MODIFIED, &modified));
    EXPECT_EQ(modified.wYear, 2005);
    EXPECT_EQ(modified.wMonth, 3);
    EXPECT_EQ(modified.wDay, 28);
    EXPECT_EQ(modified.wHour, 12);
    char body[64] = "";
    // The body has 13 bytes and fits in one read; the next read gives 0, which marks its end.
    UINT got = request->Read(body, sizeof body);
    EXPECT_EQ(std::string(body, got), "content of x\n");
    EXPECT_EQ(request->Read(body, sizeof body), 0u);

    bool sawRequest = false;
    for (DWORD_PTR c : session.contexts) {
        // The connection was given no context of its own, so callbacks that are not about the
        // request carry the session's 5.
        EXPECT_TRUE(c == 5 || c == 7) << c;
        sawRequest |= c == 7;
    }
    // Without this, the loop would also pass with an empty list or with session callbacks alone.
    EXPECT_TRUE(sawRequest);
}

// Carries the handle to the worker and the result back. It lies on the test's stack, which works
// because the test waits for the worker to end.
struct SendJob {
    HINTERNET request;
    BOOL sent;
};

DWORD WINAPI SendWithoutCallbacks(LPVOID param)
{
    auto* job = static_cast<SendJob*>(param);
    // Applies to the calling thread, so it has to run on the worker itself and before the request
    // is sent.
    CInternetSession::IgnoreStatusCallbacksOnThisThread();
    job->sent = HttpSendRequestA(job->request, nullptr, 0, nullptr, 0);
    return 0;
}

// A worker that sends a request for its session must not call the session
// back: the session may be gone by the time a call given up returns.
TEST(InternetClasses, ThreadsCanKeepStatusCallbacksAway)
{
    CountingSession session;
    ASSERT_TRUE(session.EnableStatusCallback(TRUE));
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(kServer, 80));
    std::unique_ptr<CHttpFile> request(connection->OpenRequest("GET", "/ok/x", nullptr, 7));
    // Opening the handles may already have reported something; what is left in the list afterwards
    // comes from the worker.
    session.contexts.clear();

    SendJob job = {*request, FALSE};
    HANDLE worker = CreateThread(nullptr, 0, &SendWithoutCallbacks, &job, 0, nullptr);
    ASSERT_TRUE(worker);
    // sent may be read and the list checked only after the worker has ended.
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    EXPECT_TRUE(job.sent);
    EXPECT_TRUE(session.contexts.empty());

    // The same call on this thread is reported.
    std::unique_ptr<CHttpFile> second(connection->OpenRequest("GET", "/ok/y", nullptr, 8));
    // The counterpart: with callbacks still arriving for this thread, the empty list above is due
    // to the worker's own setting and not to callbacks being off altogether.
    second->SendRequest();
    EXPECT_FALSE(session.contexts.empty());
}

TEST(InternetClasses, FailuresAreThrownAsInternetExceptions)
{
    CInternetSession session("VistrelTest");
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.9", 80));
    // Neither this call nor the one before contacts the server. The connection is made when the
    // request is sent, so that is where the exception is expected.
    std::unique_ptr<CHttpFile> request(connection->OpenRequest("GET", "/x"));
    DWORD error = 0;
    try {
        request->SendRequest();
    } catch (CInternetException* e) {
        // The code is copied out before Delete, which frees the exception. If nothing is thrown,
        // error stays 0 and the check below fails.
        error = e->m_dwError;
        e->Delete();
    }
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST(ParseUrl, SplitsAbsoluteAddresses)
{
    // The cases cover what is filled in or left out: the port follows from the scheme when it is
    // missing, an empty path becomes "/", also in front of a query as in "/?q", and the part from
    // # on is dropped. An IPv6 address keeps its brackets, and its colons are not taken for a
    // port.
    struct Case {
        const char* url;
        DWORD service;
        const char* server;
        const char* object;
        INTERNET_PORT port;
    } cases[] = {
        {"http://127.0.0.3/xmltv/a.xml.gz", AFX_INET_SERVICE_HTTP, "127.0.0.3", "/xmltv/a.xml.gz", 80},
        {"HTTP://Example.org", AFX_INET_SERVICE_HTTP, "Example.org", "/", 80},
        {"http://h:8080/p?q=1#frag", AFX_INET_SERVICE_HTTP, "h", "/p?q=1", 8080},
        {"http://h?q", AFX_INET_SERVICE_HTTP, "h", "/?q", 80},
        {"http://[::1]:81/x", AFX_INET_SERVICE_HTTP, "[::1]", "/x", 81},
        {"http://[::1]/x", AFX_INET_SERVICE_HTTP, "[::1]", "/x", 80},
        {"https://h/x", AFX_INET_SERVICE_HTTPS, "h", "/x", 443},
        {"ftp://h/x", AFX_INET_SERVICE_FTP, "h", "/x", 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // 99 and port 0 are starting values that differ from the expected results, so a value that
        // was not set is noticed.
        DWORD service = 99;
        CString server, object;
        INTERNET_PORT port = 0;
        ASSERT_TRUE(AfxParseURL(c.url, service, server, object, port));
        EXPECT_EQ(service, c.service);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(port, c.port);
    }

    // Refused are addresses without a scheme or a server, ports that are empty, 0, not a number or
    // above 65535, user names, blanks and tabs, and unknown schemes. Cut to 16 bits, 65536 would
    // be 0.
    for (const char* url : {"", "/xmltv/a.xml.gz", "xmltv/a", "//h/x", "http:/h/x", "http://", "http:///x",
                            "http://h:/x", "http://h:0/x", "http://h:65536/x", "http://h:8o/x",
                            "http://user:pw@h/x", "http://h/a b", "http://h/a\tb", "gopher://h/x",
                            "mailto:a@b"}) {
        SCOPED_TRACE(url);
        DWORD service = 99;
        // The starting values show that a refused address leaves the caller's server and port as
        // they were.
        CString server = "keep", object = "keep";
        INTERNET_PORT port = 1;
        EXPECT_FALSE(AfxParseURL(url, service, server, object, port));
        EXPECT_EQ(server, "keep");
        EXPECT_EQ(port, 1);
    }
}

}
