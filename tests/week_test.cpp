// A user's week with the real program, in the order a user lives it: one
// program folder in a fresh Wine prefix, against nginx serving listings made
// for today, first start to midnight. The program is the test build whose
// clock runs ahead of the machine's by a shared value this test sets, so that
// the hour and midnight come without waiting; nothing else in it differs.
// Everything is seen from outside: windows and their texts, the list's rows
// asked of the list window, the screen, the files, nginx's access log.
//
// The steps are tests of one suite that run in order on one program folder;
// each leaves the program as the next one expects it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "guide/HourlyCheck.h"
#include "tests/ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kDetailsId = 1029;
constexpr int kChannelListId = 1004;
constexpr int kDaysId = 1009;
constexpr int kRemindMinutesId = 1011;
constexpr int kOsdSecondsId = 1012;
constexpr int kMethodOsdId = 1037;
constexpr int kSoundId = 1047;
constexpr int kWavPathId = 1046;
constexpr int kServerId = 1016;
constexpr int kCheckUpdatesId = 1056;
constexpr int kReminderTextId = 1013;
constexpr UINT kSettingsCommand = 32772;
constexpr UINT kAddReminder = 32776;
constexpr UINT kAddFavourite = 32778;
constexpr UINT kRemoveFavourite = 32780;
constexpr int kColumns = 5;

const char* const kServer = "http://" WEEK_ADDRESS "/real";
const std::vector<std::string> kChannelNames = {"SVT1", "SVT2", "TV4"};
const std::vector<std::string> kChannelIds = {"svt1.svt.se", "svt2.svt.se", "tv4.se"};

// --- The program's clock -------------------------------------------------

class Clock {
public:
    Clock()
    {
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                      "Vistrel-clock-offset");
        offset_ = static_cast<volatile LONG*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    }
    // What the program's clock says.
    time_t Now() const { return time(nullptr) + (offset_ ? *offset_ : 0); }
    void Set(time_t programNow)
    {
        if (offset_)
            InterlockedExchange(const_cast<LONG*>(offset_), static_cast<LONG>(programNow - time(nullptr)));
    }
    bool Ready() const { return offset_ != nullptr; }

private:
    HANDLE mapping_ = nullptr;
    volatile LONG* offset_ = nullptr;
};

Clock& ProgramClock()
{
    static Clock clock;
    return clock;
}

// The local time of the day dayOffset days from the machine's today.
time_t LocalAt(int dayOffset, int hour, int minute, int second)
{
    time_t now = time(nullptr);
    struct tm t = *localtime(&now);
    t.tm_mday += dayOffset;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

std::string Format(time_t t, const char* pattern)
{
    char text[64] = "";
    strftime(text, sizeof text, pattern, localtime(&t));
    return text;
}

// --- Files and the server ------------------------------------------------

std::string Gunzip(const std::string& packed)
{
    std::string text;
    z_stream z = {};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return text;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    char buffer[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        text.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return text;
}

std::string Gzip(const std::string& text)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    return packed;
}

// Runs a shell command of the machine (Wine starts Unix programs too) and
// waits for it.
void RunOnHost(const std::string& command)
{
    std::string line = "/bin/sh -c \"" + command + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) << line;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

const std::string kNginxDir = WEEK_DIR "\\nginx\\";

bool ServerUp()
{
    return FileExists(kNginxDir + "nginx.pid");
}

void StopServer()
{
    RunOnHost(WEEK_SERVER_STOP);
    EXPECT_TRUE(WaitFor([] { return !ServerUp(); }, 10000)) << "nginx did not stop";
}

void StartServer()
{
    RunOnHost(WEEK_SERVER_START);
    EXPECT_TRUE(WaitFor(ServerUp, 10000)) << "nginx did not start";
}

// The access log's lines written since the last call.
std::vector<std::string> NewLogLines()
{
    static size_t seen = 0;
    const std::string log = ReadBytes(kNginxDir + "access.log");
    std::vector<std::string> lines;
    if (log.size() < seen)
        seen = 0;
    std::istringstream in(log.substr(seen));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    seen = log.size();
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

// --- What the served files hold -----------------------------------------

struct Listed {
    time_t start = 0, stop = 0;
    std::string channel, title;  // display name; title in Windows-1252, "" when it has no such form
};

time_t XmltvTime(const std::string& stamp)
{
    struct tm t = {};
    t.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
    t.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
    t.tm_mday = std::stoi(stamp.substr(6, 2));
    t.tm_hour = std::stoi(stamp.substr(8, 2));
    t.tm_min = std::stoi(stamp.substr(10, 2));
    t.tm_sec = std::stoi(stamp.substr(12, 2));
    const int zone = std::stoi(stamp.substr(15, 5));
    const int zoneSeconds = (zone / 100 * 60 + zone % 100) * 60;
    return _mkgmtime(&t) - zoneSeconds;
}

// The text of an XML element in Windows-1252, or "" where a character has
// no place there.
std::string Cp1252Text(const std::string& raw, bool utf8)
{
    std::wstring wide;
    for (size_t i = 0; i < raw.size();) {
        const unsigned char c = raw[i];
        if (c == '&') {
            const size_t end = raw.find(';', i);
            const std::string entity = raw.substr(i + 1, end - i - 1);
            if (entity[0] == '#')
                wide += static_cast<wchar_t>(entity[1] == 'x' ? std::stoi(entity.substr(2), nullptr, 16)
                                                              : std::stoi(entity.substr(1)));
            else
                wide += entity == "amp" ? L'&' : entity == "lt" ? L'<' : entity == "gt" ? L'>'
                      : entity == "quot" ? L'"' : L'\'';
            i = end + 1;
        } else if (utf8 && c >= 0x80) {
            const int n = c >= 0xE0 ? 3 : 2;
            wchar_t w = n == 3 ? (c & 0x0F) : (c & 0x1F);
            for (int k = 1; k < n; ++k)
                w = static_cast<wchar_t>((w << 6) | (raw[i + k] & 0x3F));
            wide += w;
            i += n;
        } else {
            wide += static_cast<wchar_t>(c);
            ++i;
        }
    }
    char out[1024] = "";
    BOOL lost = FALSE;
    const int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), out,
                                      sizeof out, nullptr, &lost);
    return lost ? std::string() : std::string(out, n);
}

std::vector<Listed> ReadSchedule(const std::string& path, const std::string& channelName)
{
    std::vector<Listed> listed;
    const std::string text = Gunzip(ReadBytes(path));
    const bool utf8 = text.find("encoding=\"UTF-8\"") != std::string::npos;
    static const std::regex programme(
        "<programme start=\"([^\"]+)\" stop=\"([^\"]+)\"[^>]*>\\s*<title[^>]*>([^<]*)</title>");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), programme); it != std::sregex_iterator(); ++it) {
        Listed l;
        l.start = XmltvTime((*it)[1]);
        l.stop = XmltvTime((*it)[2]);
        l.channel = channelName;
        l.title = Cp1252Text((*it)[3], utf8);
        listed.push_back(l);
    }
    return listed;
}

// What a list built at `now` should hold: the chosen channels' programmes of
// yesterday, today and tomorrow (two days) that have not ended, by start; a
// programme that ends at `now` has ended.
std::vector<Listed> ExpectedRows(time_t now)
{
    std::vector<Listed> rows;
    for (size_t c = 0; c < kChannelIds.size(); ++c)
        for (int d = -1; d <= 1; ++d) {
            const time_t noon = now + d * 86400;
            const std::string file =
                std::string(WEEK_DIR) + "\\sample\\xmltv\\" + kChannelIds[c] + "_" + Format(noon, "%Y-%m-%d") + ".xml.gz";
            for (const Listed& l : ReadSchedule(file, kChannelNames[c]))
                if (l.stop > now)
                    rows.push_back(l);
        }
    std::stable_sort(rows.begin(), rows.end(), [](const Listed& a, const Listed& b) { return a.start < b.start; });
    return rows;
}

std::string TimeText(const Listed& l)
{
    return Format(l.start, "%H:%M") + "-" + Format(l.stop, "%H:%M");
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string all;
    for (const std::string& t : texts)
        all += "  " + t + "\n";
    return all;
}

// The rows hold the expected programmes, and in their order of start
// (programmes that start together may stand in any order).
void ExpectRows(const std::vector<Listed>& expected, const std::vector<std::vector<std::string>>& rows)
{
    EXPECT_EQ(expected.size(), rows.size());
    // Titles with a character Windows-1252 lacks are shown in a form of the
    // program's own; those rows are compared without their titles.
    std::set<std::string> unsure;
    for (const Listed& l : expected)
        if (l.title.empty())
            unsure.insert(TimeText(l) + " " + l.channel);
    std::multiset<std::string> want, have;
    for (const Listed& l : expected)
        want.insert(TimeText(l) + " " + l.channel + " " + l.title);
    for (const auto& row : rows)
        have.insert(row[1] + " " + row[2] + " " + (unsure.count(row[1] + " " + row[2]) ? "" : row[3]));
    if (expected.size() == rows.size()) {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(TimeText(expected[i]).substr(0, 5), rows[i][1].substr(0, 5)) << "row " << i;
    }
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty()) << "not listed:\n" << Joined(missing) << "listed instead:\n"
                                                  << Joined(extra);
}

// --- The program's windows ----------------------------------------------

struct Remote {
    HANDLE process = nullptr;
    char* memory = nullptr;
    explicit Remote(DWORD pid)
    {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process)
            memory = static_cast<char*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~Remote()
    {
        if (memory)
            VirtualFreeEx(process, memory, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
    }
    template <class T>
    LRESULT Send(HWND window, UINT message, WPARAM wParam, T& record)
    {
        WriteProcessMemory(process, memory, &record, sizeof record, nullptr);
        LRESULT result = SendMessageA(window, message, wParam, reinterpret_cast<LPARAM>(memory));
        ReadProcessMemory(process, memory, &record, sizeof record, nullptr);
        return result;
    }
};

// A row's rectangle in the list's client area, the row scrolled into view.
RECT RowRect(HWND list, DWORD pid, int row)
{
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    RECT r = {};
    r.left = LVIR_BOUNDS;
    Remote(pid).Send(list, LVM_GETITEMRECT, row, r);
    return r;
}

// A click of the mouse at a point of a window's client area, through the input queue.
void ClickIn(HWND window, POINT p, bool right = false)
{
    ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
    Sleep(150);
}

void ClickRow(HWND list, DWORD pid, int row, int xInRow)
{
    RECT r = RowRect(list, pid, row);
    ClickIn(list, POINT{r.left + xInRow, (r.top + r.bottom) / 2});
}

void SelectRow(HWND list, DWORD pid, int row)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row >= 0 ? item.stateMask : 0;
    Remote remote(pid);
    if (row < 0) {
        remote.Send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), item);
        return;
    }
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    remote.Send(list, LVM_SETITEMSTATE, row, item);
    SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
}

// The text of a control of another process, asked of the control itself.
std::string ControlText(HWND control)
{
    char text[1024] = "";
    DWORD_PTR got = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 3000, &got);
    return text;
}

// What an OSD's text reads as: its label holds markup.
std::string Unmarked(std::string text)
{
    for (auto [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, std::strlen(entity), c);
    return text;
}

// Pixels of the row on the screen in the colour of a reminder (red).
int RedPixels(HWND list, DWORD pid, int row)
{
    RECT r = RowRect(list, pid, row);
    Sleep(100);
    POINT tl = {r.left, r.top}, br = {r.right, r.bottom};
    ClientToScreen(list, &tl);
    ClientToScreen(list, &br);
    HDC screen = GetDC(nullptr);
    int red = 0;
    for (int y = tl.y; y < br.y; ++y)
        for (int x = tl.x; x < br.x; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            if (GetRValue(c) > 200 && GetGValue(c) < 90 && GetBValue(c) < 90)
                ++red;
        }
    ReleaseDC(nullptr, screen);
    return red;
}

// The message boxes and other dialogs the program has up, but for its main
// window and the ones named in except.
std::vector<HWND> Dialogs(DWORD pid, const std::set<HWND>& except)
{
    struct Search {
        DWORD pid;
        const std::set<HWND>* except;
        std::vector<HWND> found;
    } search = {pid, &except, {}};
    struct Visit {
        static BOOL CALLBACK Window(HWND hwnd, LPARAM lParam)
        {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            char cls[32] = "";
            GetClassNameA(hwnd, cls, sizeof cls);
            if (owner == s->pid && IsWindowVisible(hwnd) && std::strcmp(cls, "#32770") == 0 &&
                !s->except->count(hwnd) && !GetDlgItem(hwnd, kListId) &&
                !(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED))
                s->found.push_back(hwnd);
            return TRUE;
        }
    };
    EnumWindows(&Visit::Window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Closes every message box that comes up until none has for quiet ms, as a
// user clicking each away; gives the texts of the boxes, one a box.
std::vector<std::string> CloseMessageBoxes(DWORD pid, DWORD quiet, DWORD atMost = 60000)
{
    std::vector<std::string> told;
    const DWORD start = GetTickCount();
    DWORD lastSeen = GetTickCount();
    while (GetTickCount() - lastSeen < quiet && GetTickCount() - start < atMost) {
        std::vector<HWND> boxes = Dialogs(pid, {});
        for (HWND box : boxes) {
            HWND text = GetDlgItem(box, 0xFFFF);
            told.push_back(WindowText(box) + ": " + WindowText(text));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            PostMessageA(box, WM_CLOSE, 0, 0);
            WaitFor([box] { return !IsWindow(box) || !IsWindowVisible(box); }, 2000);
            lastSeen = GetTickCount();
        }
        Sleep(50);
    }
    return told;
}

// The on-screen displays of the process that are up.
std::vector<HWND> Osds(DWORD pid)
{
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search = {pid, {}};
    struct Visit {
        static BOOL CALLBACK Window(HWND hwnd, LPARAM lParam)
        {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd) && (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED))
                s->found.push_back(hwnd);
            return TRUE;
        }
    };
    EnumWindows(&Visit::Window, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The OSD texts seen within ms, each counted once per window shown.
std::multiset<std::string> OsdsWithin(DWORD pid, DWORD ms)
{
    std::multiset<std::string> seen;
    std::set<HWND> counted;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        for (HWND osd : Osds(pid))
            if (counted.insert(osd).second)
                seen.insert(Unmarked(WindowText(GetDlgItem(osd, kReminderTextId))));
        // A window hidden and shown again for a new announcement counts again.
        for (auto it = counted.begin(); it != counted.end();)
            it = IsWindowVisible(*it) ? std::next(it) : counted.erase(it);
        Sleep(50);
    }
    return seen;
}

// --- The walk's state ---------------------------------------------------

struct Walk {
    std::string exe, folder, data;
    Program* program = nullptr;
    HWND main = nullptr, list = nullptr;
    std::vector<std::vector<std::string>> rows;  // as the list showed them last
    std::string favourite;                       // the title made a favourite
    RECT placed = {40, 30, 40 + 900, 30 + 640};
};

Walk& W()
{
    static Walk walk;
    return walk;
}

std::vector<std::vector<std::string>> Rows()
{
    return ReadRows(W().list, W().program->Id(), kColumns);
}

// Waits until the list has rows again and the status line shows the clock
// (a rebuild is over), then for the list to hold still.
bool ListSettled(DWORD ms = 20000, int atLeast = 1)
{
    HWND status = GetDlgItem(W().main, kStatusId);
    size_t last = static_cast<size_t>(-1);
    int still = 0;
    return WaitFor(
        [&] {
            const size_t n = static_cast<size_t>(ItemCount(W().list));
            const bool clock = WindowText(status).find(':') != std::string::npos;
            still = n == last && static_cast<int>(n) >= atLeast && clock && Dialogs(W().program->Id(), {}).empty()
                        ? still + 1
                        : 0;
            last = n;
            return still >= 6;
        },
        ms);
}

bool StartProgram()
{
    delete W().program;
    W().program = new Program(W().exe);
    W().main = W().program->MainWindow(30000);
    W().list = W().main ? GetDlgItem(W().main, kListId) : nullptr;
    return W().list != nullptr;
}

// Opens the settings dialog as the menu does; null when it did not come.
HWND OpenSettings()
{
    PostMessageA(W().main, WM_COMMAND, kSettingsCommand, 0);
    return W().program->Window("Inställningar", 10000);
}

void PressOk(HWND dialog)
{
    SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// A title listed more than once among the rows from row `from` on, with the
// row of its first showing.
// A title of none of the rows from `coming` to `from`.
std::pair<std::string, int> RepeatedTitle(const std::vector<std::vector<std::string>>& rows, int coming, int from)
{
    std::map<std::string, int> count;
    for (size_t i = from; i < rows.size(); ++i)
        ++count[rows[i][3]];
    for (int i = coming; i < from; ++i)
        count.erase(rows[i][3]);
    std::string best;
    for (const auto& c : count)
        if (c.second >= 2 && c.second <= 6 && (best.empty() || c.second > count[best]))
            best = c.first;
    for (size_t i = from; i < rows.size(); ++i)
        if (rows[i][3] == best)
            return {best, static_cast<int>(i)};
    return {"", -1};
}

// The row of the first programme in the rows that starts at hh:mm or later
// today (the rows run by start, today's first).
int FirstRowFrom(const std::vector<std::vector<std::string>>& rows, const std::string& hhmm)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i][1].substr(0, 5) >= hhmm)
            return static_cast<int>(i);
    return -1;
}

// The start of a row of today, on the program's clock.
time_t TodayStartOf(const std::vector<std::string>& row)
{
    return LocalAt(0, std::stoi(row[1].substr(0, 2)), std::stoi(row[1].substr(3, 2)), 0);
}

std::string OsdTextOf(const std::vector<std::string>& row)
{
    return row[1] + " " + row[2] + " " + row[3];
}


class Week : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) != "S1_FirstStart" &&
            (!W().program || !W().program->Running() || !W().list))
            GTEST_SKIP() << "the program of the walk is not running";
    }
};

TEST_F(Week, S1_FirstStart)
{
    ASSERT_TRUE(ProgramClock().Ready());
    // The walk's day runs on the program's clock from ten in the morning.
    ProgramClock().Set(LocalAt(0, 10, 0, 0));
    ForgetProfile();
    W().exe = InstallProgram(VISTREL_EXE);
    W().folder = FolderOf(W().exe);
    W().data = W().folder + "data\\";
    // The provider's server, as an installation for its customers names it.
    CreateDirectoryA(W().data.c_str(), nullptr);
    WriteBytes(W().data + "settings.xml",
               "<settings>\r\n<server server=\"" WEEK_ADDRESS "\" url=\"real\" update=\"0\"/>\r\n</settings>\r\n");
    NewLogLines();

    W().program = new Program(W().exe);
    ASSERT_TRUE(W().program->Started());
    HWND welcome = W().program->Window("Om Vistrel", 30000);
    ASSERT_NE(nullptr, welcome) << "no welcome box on the first start; told instead:\n"
                                << Joined(CloseMessageBoxes(W().program->Id(), 500, 5000));
    EXPECT_NE(std::string::npos, WindowText(GetDlgItem(welcome, kAboutBodyId)).find("första gången"));
    EXPECT_TRUE(FileExists(W().data + "channels.xml.gz"));
    EXPECT_NE(std::string::npos, JoinLines(NewLogLines()).find("200 ") );
    PostMessageA(welcome, WM_COMMAND, IDOK, 0);
    W().main = W().program->MainWindow(10000);
    ASSERT_NE(nullptr, W().main);
    W().list = GetDlgItem(W().main, kListId);
    SetWindowPos(W().main, HWND_TOP, W().placed.left, W().placed.top, W().placed.right - W().placed.left,
                 W().placed.bottom - W().placed.top, 0);
    SetForegroundWindow(W().main);
    Sleep(2500);
    EXPECT_EQ(0, ItemCount(W().list));
    EXPECT_TRUE(Dialogs(W().program->Id(), {}).empty()) << Joined(CloseMessageBoxes(W().program->Id(), 500));
    // No channel is chosen.
    const std::string settings = ReadBytes(W().data + "settings.xml");
    EXPECT_EQ(std::string::npos, settings.find("on=\"1\"")) << settings;

    // "Ingen data." stands in the empty list, one line of the list's font.
    RECT client;
    GetClientRect(W().list, &client);
    RECT header;
    GetWindowRect(reinterpret_cast<HWND>(SendMessageA(W().list, LVM_GETHEADER, 0, 0)), &header);
    POINT tl = {client.left, client.top + (header.bottom - header.top) + 5};
    ClientToScreen(W().list, &tl);
    HDC screen = GetDC(nullptr);
    int left = INT_MAX, right = -1;
    for (int y = tl.y; y < tl.y + 25; ++y)
        for (int x = tl.x; x < tl.x + client.right; ++x)
            if (GetRValue(GetPixel(screen, x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    HDC memory = CreateCompatibleDC(screen);
    SelectObject(memory, GetStockObject(ANSI_VAR_FONT));
    SIZE extent = {};
    GetTextExtentPoint32A(memory, "Ingen data.", 11, &extent);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_NEAR(extent.cx, right - left + 1, 4) << "the empty list does not read \"Ingen data.\"";
    EXPECT_NEAR(tl.x + client.right / 2, (left + right) / 2, 4);
}

TEST_F(Week, S2_SettingsFillTheList)
{
    const DWORD pid = W().program->Id();
    HWND dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(kServer, ControlText(GetDlgItem(dialog, kServerId)));
    SetForegroundWindow(dialog);
    HWND channels = GetDlgItem(dialog, kChannelListId);
    std::vector<std::vector<std::string>> names = ReadRows(channels, pid, 1);
    for (const std::string& name : kChannelNames) {
        auto at = std::find(names.begin(), names.end(), std::vector<std::string>{name});
        ASSERT_NE(names.end(), at) << name << " is not offered";
        const int row = static_cast<int>(at - names.begin());
        RECT r = RowRect(channels, pid, row);
        ClickRow(channels, pid, row, (r.bottom - r.top) / 2);
    }
    SetWindowTextA(GetDlgItem(dialog, kDaysId), "2");
    SetWindowTextA(GetDlgItem(dialog, kRemindMinutesId), "5");
    SetWindowTextA(GetDlgItem(dialog, kOsdSecondsId), "3");
    SendMessageA(GetDlgItem(dialog, kMethodOsdId), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(dialog, kSoundId), BM_CLICK, 0, 0);
    // A sound of the user's own beside the program; its access time tells
    // when it was played.
    const uint32_t samples = 2048;
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string wav = "RIFF" + le32(36 + samples) + "WAVEfmt " + le32(16);
    wav += std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(8000) + std::string("\x01\x00\x08\x00", 4);
    wav += "data" + le32(samples) + std::string(samples, '\x80');
    WriteBytes(W().folder + "ding.wav", wav);
    SetWindowTextA(GetDlgItem(dialog, kWavPathId), (W().folder + "ding.wav").c_str());
    PressOk(dialog);
    ASSERT_TRUE(WaitFor([dialog] { return !IsWindow(dialog); }, 5000));

    ASSERT_TRUE(ListSettled()) << "the list did not fill";
    const std::string settings = ReadBytes(W().data + "settings.xml");
    for (const std::string& id : kChannelIds)
        EXPECT_NE(std::string::npos, settings.find("<channel id=\"" + id + "\" on=\"1\"")) << settings;
    for (const std::string& id : kChannelIds)
        for (int d : {-1, 0, 1})
            EXPECT_TRUE(FileExists(W().data + id + "_" + Format(ProgramClock().Now() + d * 86400, "%Y-%m-%d") +
                                   ".xml.gz"))
                << id << " " << d;

    // The rows are the files' programmes that have not ended, by start.
    W().rows = Rows();
    ExpectRows(ExpectedRows(ProgramClock().Now()), W().rows);
    EXPECT_TRUE(SaveScreenshot(W().main, SCREENSHOT_DIR "/week-main-window.png"));
}

TEST_F(Week, S3_AReminderIsAnnouncedOnTime)
{
    const DWORD pid = W().program->Id();
    const int row = FirstRowFrom(W().rows, "10:30");
    ASSERT_GE(row, 0);
    const std::vector<std::string> target = W().rows[row];
    const time_t start = TodayStartOf(target);
    // Eight minutes before the start the user sets the reminder.
    ProgramClock().Set(start - 8 * 60);
    Sleep(1500);
    SelectRow(W().list, pid, row);
    PostMessageA(W().main, WM_COMMAND, kAddReminder, 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("title=\"" + target[3] + "\"") != std::string::npos; },
        3000))
        << "the reminder was not saved";
    SelectRow(W().list, pid, -1);
    EXPECT_TRUE(OsdsWithin(pid, 2500).empty()) << "announced before it was due";

    // Six minutes later the programme starts in two, inside the lead of five.
    FILETIME created, accessed, written, old;
    HANDLE wav = CreateFileA((W().folder + "ding.wav").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    GetFileTime(wav, &created, &accessed, &written);
    ULARGE_INTEGER t = {{written.dwLowDateTime, written.dwHighDateTime}};
    t.QuadPart -= 86400ULL * 10000000;
    old.dwLowDateTime = t.LowPart;
    old.dwHighDateTime = t.HighPart;
    SetFileTime(wav, nullptr, &old, nullptr);
    CloseHandle(wav);

    ProgramClock().Set(start - 2 * 60);
    const DWORD movedAt = GetTickCount();
    HWND osd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (osd = FindOsd(pid)) != nullptr; }, 5000)) << "no on-screen display came up";
    EXPECT_LT(GetTickCount() - movedAt, 2500u) << "announced late";
    EXPECT_EQ(OsdTextOf(target), Unmarked(WindowText(GetDlgItem(osd, kReminderTextId))));
    Sleep(700);
    EXPECT_TRUE(SaveScreenshot(osd, SCREENSHOT_DIR "/week-osd.png"));
    RECT r;
    GetWindowRect(osd, &r);
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    EXPECT_TRUE(SaveScreenArea(desk, SCREENSHOT_DIR "/week-osd-desktop.png"));
    // Announced, the reminder leaves the settings file, and its sound was played.
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("<reminder") == std::string::npos; }, 2000))
        << ReadBytes(W().data + "settings.xml");
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    GetFileAttributesExA((W().folder + "ding.wav").c_str(), GetFileExInfoStandard, &info);
    EXPECT_GT(CompareFileTime(&info.ftLastAccessTime, &old), 0) << "the reminder's sound was not played";
    EXPECT_TRUE(WaitFor([&] { return Osds(pid).empty(); }, 10000)) << "the OSD stayed up";
}

TEST_F(Week, S4_AFavouriteGetsOneReminderPerProgramme)
{
    const DWORD pid = W().program->Id();
    W().rows = Rows();
    const time_t now = ProgramClock().Now();
    // The first row that has not started, and a title coming more than once.
    const int firstComing = FirstRowFrom(W().rows, Format(now + 60, "%H:%M"));
    ASSERT_GE(firstComing, 0);
    // Its first showing half an hour away at least, so that none is due yet.
    const int later = FirstRowFrom(W().rows, Format(now + 1800, "%H:%M"));
    ASSERT_GE(later, 0);
    auto [title, row] = RepeatedTitle(W().rows, firstComing, later);
    ASSERT_FALSE(title.empty()) << "no title is repeated";
    W().favourite = title;
    SelectRow(W().list, pid, row);
    PostMessageA(W().main, WM_COMMAND, kAddFavourite, 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("<favourite") != std::string::npos; }, 3000));
    SelectRow(W().list, pid, -1);
    Sleep(500);

    // Red: every row of the title, and no other coming row.
    std::vector<int> ofTitle;
    for (size_t i = 0; i < W().rows.size(); ++i) {
        const bool match = W().rows[i][3] == title;
        if (match)
            ofTitle.push_back(static_cast<int>(i));
        if (match || (static_cast<int>(i) >= firstComing && i % 7 == 0)) {
            EXPECT_EQ(match, RedPixels(W().list, pid, static_cast<int>(i)) > 20) << "row " << i << " " << W().rows[i][3];
        }
    }
    SendMessageA(W().list, LVM_ENSUREVISIBLE, ofTitle[0], FALSE);
    Sleep(300);
    EXPECT_TRUE(SaveScreenshot(W().main, SCREENSHOT_DIR "/week-favourite.png"));

    // The list rebuilt three times over (the settings closed with OK).
    for (int i = 0; i < 3; ++i) {
        HWND dialog = OpenSettings();
        ASSERT_NE(nullptr, dialog);
        PressOk(dialog);
        ASSERT_TRUE(WaitFor([dialog] { return !IsWindow(dialog); }, 5000));
        ASSERT_TRUE(ListSettled());
    }
    // Two minutes before the title's first showing, exactly one announcement;
    // after another rebuild, none again.
    const std::vector<std::string> first = W().rows[ofTitle[0]];
    ProgramClock().Set(TodayStartOf(first) - 120);
    std::multiset<std::string> shown = OsdsWithin(pid, 3500);
    EXPECT_EQ(1u, shown.count(OsdTextOf(first))) << "announced " << shown.count(OsdTextOf(first)) << " times; shown:\n"
                                                  << Joined({shown.begin(), shown.end()});
    // The announcement ends first, so that a second one would be a window of its own.
    EXPECT_TRUE(WaitFor([pid] { return Osds(pid).empty(); }, 10000)) << "the announcement did not end";
    HWND dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    PressOk(dialog);
    ASSERT_TRUE(WaitFor([dialog] { return !IsWindow(dialog); }, 5000));
    shown = OsdsWithin(pid, 3500);
    EXPECT_EQ(0u, shown.count(OsdTextOf(first))) << "announced again after a rebuild";

    // Removing the favourite takes its reminders: the next showing passes
    // unannounced, and its rows are no longer red.
    W().rows = Rows();
    int next = -1;
    for (size_t i = 0; i < W().rows.size(); ++i)
        if (W().rows[i][3] == title && W().rows[i][1] > first[1] && W().rows[i][1].substr(0, 5) > first[1].substr(0, 5))
            next = next < 0 ? static_cast<int>(i) : next;
    ASSERT_GE(next, 0);
    const std::vector<std::string> second = W().rows[next];
    SelectRow(W().list, pid, next);
    PostMessageA(W().main, WM_COMMAND, kRemoveFavourite, 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("<favourite") == std::string::npos; }, 3000));
    SelectRow(W().list, pid, -1);
    EXPECT_EQ(0, RedPixels(W().list, pid, next));
    if (TodayStartOf(second) > ProgramClock().Now()) {
        ProgramClock().Set(TodayStartOf(second) - 120);
        shown = OsdsWithin(pid, 3000);
        EXPECT_EQ(0u, shown.count(OsdTextOf(second))) << "a removed favourite was announced";
    }
    // What the next steps keep: the favourite again.
    SelectRow(W().list, pid, next);
    PostMessageA(W().main, WM_COMMAND, kAddFavourite, 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("<favourite") != std::string::npos; }, 3000));
    SelectRow(W().list, pid, -1);
}

// The part of the rows that is tomorrow's: the rows run by start, so it
// begins where a start is earlier in the day than the one before.
std::vector<std::vector<std::string>> TomorrowsRows(const std::vector<std::vector<std::string>>& rows)
{
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i][1].substr(0, 5) < rows[i - 1][1].substr(0, 5))
            return std::vector<std::vector<std::string>>(rows.begin() + i, rows.end());
    return {};
}

// The rows of programmes that have not ended on the program's clock.
std::vector<std::vector<std::string>> NotEnded(const std::vector<std::vector<std::string>>& rows)
{
    const std::string now = Format(ProgramClock().Now(), "%H:%M");
    const size_t tomorrow = rows.size() - TomorrowsRows(rows).size();
    std::vector<std::vector<std::string>> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string start = rows[i][1].substr(0, 5), end = rows[i][1].substr(6, 5);
        if (i >= tomorrow || end > now || end < start)
            kept.push_back(rows[i]);
    }
    return kept;
}

int ColumnFormat(HWND list, DWORD pid, int column)
{
    LVCOLUMNA c = {};
    c.mask = LVCF_FMT;
    Remote(pid).Send(list, LVM_GETCOLUMNA, column, c);
    return c.fmt & LVCFMT_JUSTIFYMASK;
}

TEST_F(Week, S5_ARestartBringsEverythingBackFromTheCache)
{
    const DWORD pid = W().program->Id();
    // The user's own reminder on one of tomorrow's programmes.
    W().rows = Rows();
    const std::vector<std::vector<std::string>> tomorrow = TomorrowsRows(W().rows);
    ASSERT_FALSE(tomorrow.empty());
    int reminded = static_cast<int>(W().rows.size() - tomorrow.size() + tomorrow.size() / 2);
    const std::vector<std::string> remindedRow = W().rows[reminded];
    SelectRow(W().list, pid, reminded);
    PostMessageA(W().main, WM_COMMAND, kAddReminder, 0);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadBytes(W().data + "settings.xml").find("<reminder") != std::string::npos; }, 3000));
    SelectRow(W().list, pid, -1);

    // The title column right-aligned through its header's menu.
    SetForegroundWindow(W().main);
    HWND header = reinterpret_cast<HWND>(SendMessageA(W().list, LVM_GETHEADER, 0, 0));
    RECT item = {};
    Remote(pid).Send(header, HDM_GETITEMRECT, 3, item);
    ClickIn(header, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2}, true);
    ASSERT_TRUE(WaitFor([] { return FindWindowA("#32768", nullptr) && IsWindowVisible(FindWindowA("#32768", nullptr)); },
                        3000))
        << "no column menu";
    Sleep(200);
    for (WORD key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wVk = in[1].ki.wVk = key;
        in[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        Sleep(100);
    }
    ASSERT_TRUE(WaitFor([&] { return ColumnFormat(W().list, pid, 3) == LVCFMT_RIGHT; }, 3000));

    // The window where the user put it.
    W().placed = {70, 50, 70 + 880, 50 + 620};
    SetWindowPos(W().main, nullptr, W().placed.left, W().placed.top, W().placed.right - W().placed.left,
                 W().placed.bottom - W().placed.top, SWP_NOZORDER);
    // The list built afresh at this time, as the other folder's will be.
    HWND dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    PressOk(dialog);
    ASSERT_TRUE(WaitFor([dialog] { return !IsWindow(dialog); }, 5000));
    ASSERT_TRUE(ListSettled());
    W().rows = Rows();
    const std::string settings = ReadBytes(W().data + "settings.xml");
    ASSERT_TRUE(W().program->Close(W().main));

    // Meanwhile: the same choices in a folder of their own, read from the
    // sample folder as it is rather than from the listings cut from one
    // large file, give the same rows.
    {
        std::string other = InstallProgram(VISTREL_EXE);
        std::string otherData = FolderOf(other) + "data\\";
        CreateDirectoryA(otherData.c_str(), nullptr);
        std::string sampleSettings = settings;
        const size_t url = sampleSettings.find("url=\"real\"");
        ASSERT_NE(std::string::npos, url);
        sampleSettings.replace(url, 10, "url=\"xmltv\"");
        WriteBytes(otherData + "settings.xml", sampleSettings);
        Program sample(other);
        HWND main = sample.MainWindow(30000);
        ASSERT_NE(nullptr, main);
        HWND list = GetDlgItem(main, kListId);
        const bool filled = WaitFor([&] { return ItemCount(list) >= static_cast<int>(W().rows.size()) - 3; }, 20000);
        if (!filled) {
            const int count = ItemCount(list);
            SaveScreenArea(RECT{0, 0, 1024, 768}, SCREENSHOT_DIR "/week-sample-failed.png");
            sample.Close(main);
            FAIL() << count << " rows from the sample folder, " << W().rows.size() << " from the other";
        }
        Sleep(1500);
        // The walk's list also keeps ended programmes of its favourite, whose
        // reminders it made while they were coming; the rest are the same.
        EXPECT_EQ(NotEnded(W().rows), NotEnded(ReadRows(list, sample.Id(), kColumns)));
        EXPECT_TRUE(sample.Close(main));
    }

    NewLogLines();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ListSettled());
    EXPECT_EQ(nullptr, W().program->Window("Om Vistrel", 0));
    std::vector<std::vector<std::string>> rows = Rows();
    EXPECT_EQ(NotEnded(W().rows), NotEnded(rows));
    EXPECT_EQ(LVCFMT_RIGHT, ColumnFormat(W().list, W().program->Id(), 3));
    RECT r;
    GetWindowRect(W().main, &r);
    EXPECT_TRUE(EqualRect(&r, &W().placed)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    const std::string after = ReadBytes(W().data + "settings.xml");
    EXPECT_NE(std::string::npos, after.find("<favourite")) << after;
    EXPECT_NE(std::string::npos, after.find("<reminder")) << after;
    for (const std::string& id : kChannelIds)
        EXPECT_NE(std::string::npos, after.find("<channel id=\"" + id + "\" on=\"1\"")) << after;
    // The reminded row is red again.
    const auto remindedAt = std::find(rows.begin(), rows.end(), remindedRow);
    ASSERT_NE(rows.end(), remindedAt);
    reminded = static_cast<int>(remindedAt - rows.begin());
    EXPECT_GT(RedPixels(W().list, W().program->Id(), reminded), 20) << "the reminder is not shown";
    W().rows = rows;
    // Nothing fetched anew: any request asks only if the file is newer.
    for (const std::string& line : NewLogLines()) {
        EXPECT_EQ(0u, line.find("304 ")) << "not answered from the cache: " << line;
        EXPECT_EQ(std::string::npos, line.find("\"-\"")) << "not a conditional request: " << line;
    }
    SetForegroundWindow(W().main);
    SelectRow(W().list, W().program->Id(), reminded);
    Sleep(800);
    EXPECT_NE(std::string::npos, ControlText(GetDlgItem(W().main, kDetailsId)).find(remindedRow[3]));
    EXPECT_TRUE(SaveScreenshot(W().main, SCREENSHOT_DIR "/week-details.png"));
    SelectRow(W().list, W().program->Id(), -1);
}

// The program's clock to three seconds before its next hourly check, which
// comes at the minute of the hour this installation drew and keeps in the
// registry.
void ToTheNextHourlyCheck()
{
    const int minute = static_cast<int>(ProfileValue("CheckMinute", 0));
    ProgramClock().Set(static_cast<time_t>(NextHourlyCheck(ProgramClock().Now(), minute)) - 3);
}

TEST_F(Week, S6_AChangedFileIsFetchedByTheHourlyCheck)
{
    const DWORD pid = W().program->Id();
    HWND dialog = OpenSettings();
    ASSERT_NE(nullptr, dialog);
    SendMessageA(GetDlgItem(dialog, kCheckUpdatesId), BM_CLICK, 0, 0);
    PressOk(dialog);
    ASSERT_TRUE(WaitFor([dialog] { return !IsWindow(dialog); }, 5000));
    ASSERT_TRUE(ListSettled());
    EXPECT_NE(std::string::npos, ReadBytes(W().data + "settings.xml").find("update=\"1\""));

    // The provider changes the last programme of today on SVT2.
    const std::string name = "svt2.svt.se_" + Format(ProgramClock().Now(), "%Y-%m-%d") + ".xml.gz";
    const std::string served = std::string(WEEK_DIR) + "\\real\\" + name;
    std::string text = Gunzip(ReadBytes(served));
    const size_t last = text.rfind("<title");
    ASSERT_NE(std::string::npos, last);
    const size_t open = text.find('>', last) + 1, close = text.find("</title>", open);
    text.replace(open, close - open, "Extra: Veckans nyheter");
    Sleep(1100);  // a Last-Modified of its own second
    WriteBytes(served, Gzip(text));
    NewLogLines();

    ToTheNextHourlyCheck();
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const auto& row : Rows())
                if (row[3] == "Extra: Veckans nyheter" && row[2] == "SVT2")
                    return true;
            return false;
        },
        15000))
        << "the changed programme is not listed";
    ASSERT_TRUE(ListSettled());
    EXPECT_TRUE(Dialogs(pid, {}).empty()) << Joined(CloseMessageBoxes(pid, 500));
    const std::vector<std::string> lines = NewLogLines();
    int fetched = 0;
    for (const std::string& line : lines) {
        if (line.find(name) != std::string::npos)
            fetched += line.find("200 ") == 0;
        else
            EXPECT_EQ(0u, line.find("304 ")) << "an unchanged file sent again: " << line;
    }
    EXPECT_EQ(1, fetched) << JoinLines(lines);
    W().rows = Rows();
}

std::map<std::string, std::string> CachedFiles()
{
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((W().data + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[found.cFileName] = ReadBytes(W().data + found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return files;
}

TEST_F(Week, S7_AFailingServerCostsNothing)
{
    const DWORD pid = W().program->Id();
    // The settings file stays as it is through all of it; the cache and the
    // list through each failure.
    const std::string settings = ReadBytes(W().data + "settings.xml");
    const std::string tomorrowDate = Format(ProgramClock().Now() + 86400, "%Y-%m-%d");

    struct Failure {
        const char* what;
        std::function<void()> make, mend;
    } failures[] = {
        {"the server is away", [] { StopServer(); }, [] { StartServer(); }},
        {"the server answers with an HTML page", [] { WriteBytes(kNginxDir + "html", ""); },
         [] { DeleteFileA((kNginxDir + "html").c_str()); }},
        {"the server answers 404 for a whole day", [&] { WriteBytes(kNginxDir + "missing-" + tomorrowDate, ""); },
         [&] { DeleteFileA((kNginxDir + "missing-" + tomorrowDate).c_str()); }},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        const std::map<std::string, std::string> cached = CachedFiles();
        const auto tomorrow = TomorrowsRows(Rows());
        failure.make();
        ToTheNextHourlyCheck();
        Sleep(2500);
        const std::vector<std::string> told = CloseMessageBoxes(pid, 4000);
        EXPECT_EQ(1u, told.size()) << "told " << told.size() << " times:\n" << Joined(told);
        ASSERT_TRUE(W().program->Running());
        EXPECT_TRUE(ListSettled()) << "the list did not come back";
        // A second check with the same failure tells nothing new.
        ToTheNextHourlyCheck();
        Sleep(2500);
        const std::vector<std::string> again = CloseMessageBoxes(pid, 3000);
        EXPECT_EQ(0u, again.size()) << "told again:\n" << Joined(again);
        ListSettled(3000);
        EXPECT_EQ(tomorrow, TomorrowsRows(Rows())) << "the list lost rows";
        EXPECT_EQ(settings, ReadBytes(W().data + "settings.xml"));
        const std::map<std::string, std::string> now = CachedFiles();
        for (const auto& file : cached)
            if (file.first != "settings.xml") {
                EXPECT_TRUE(now.count(file.first) && now.at(file.first) == file.second)
                    << file.first << " is not the cached copy any more";
            }
        failure.mend();
    }
    if (!ServerUp())
        StartServer();
}

TEST_F(Week, S8_MidnightRebuildsTheListForTheNewDay)
{
    ProgramClock().Set(LocalAt(0, 23, 59, 56));
    const time_t newDay = LocalAt(1, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return ProgramClock().Now() >= newDay + 2; }, 10000));
    Sleep(1500);
    const std::vector<std::string> told = CloseMessageBoxes(W().program->Id(), 3000);
    EXPECT_TRUE(told.empty()) << "the new day's rebuild told:\n" << Joined(told);
    ASSERT_TRUE(ListSettled(30000));
    for (const std::string& id : kChannelIds)
        EXPECT_TRUE(FileExists(W().data + id + "_" + Format(newDay + 86400 + 3600, "%Y-%m-%d") + ".xml.gz")) << id;
    // Built at midnight: yesterday's programmes that end at midnight are over.
    ExpectRows(ExpectedRows(newDay), Rows());
    EXPECT_TRUE(W().program->Close(W().main));
}

}
