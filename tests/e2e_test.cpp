// The real program, started as a user would start it: from a fresh folder of
// its own, against the project's listings server with sample listings for
// today on the program's default host. Everything is read from outside the
// program: its files, its registry values and its windows.
#include <gtest/gtest.h>

#include <set>

#include "framework/CommandIds.h"
#include "tests/ProgramDriver.h"

namespace {

using namespace e2e;

// The tests share the build's Wine prefix with the run command: what they
// wrote to the program's profile goes again when they are done.
class ForgetProfileAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { ForgetProfile(); }
};
const auto* const g_forgetProfile = ::testing::AddGlobalTestEnvironment(new ForgetProfileAtTheEnd);

TEST(EndToEnd, FirstStartWelcomesFetchesTheChannelListAndListsNothing)
{
    ForgetProfile();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND welcome = program.Window("Om Vistrel", 30000);
    ASSERT_NE(nullptr, welcome) << "no welcome box on the first start";
    // Its text as a screen reader reads it: what it shows, without the markup.
    const std::string body = WindowText(GetDlgItem(welcome, kAboutBodyId));
    EXPECT_NE(std::string::npos, body.find("Den här rutan visas bara första gången du kör programmet."));
    EXPECT_EQ(std::string::npos, body.find("<i>"));
    // The main window has read the channel list and the settings already.
    EXPECT_TRUE(FileExists(data + "channels.xml.gz"));
    EXPECT_TRUE(FileExists(data + "settings.xml"));
    EXPECT_EQ(0u, ProfileValue("FirstRun", 0));

    PostMessageA(welcome, WM_COMMAND, IDOK, 0);
    HWND main = program.MainWindow(10000);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(1u, ProfileValue("FirstRun", 0));
    HWND list = GetDlgItem(main, kListId);
    ASSERT_NE(nullptr, list);
    // The first tick builds the list; with no channel chosen it stays empty.
    Sleep(2500);
    EXPECT_EQ(0, ItemCount(list));
    std::string settings = ReadBytes(data + "settings.xml");
    // The defaults, written before the channel list was read.
    EXPECT_EQ(0u, settings.find("<settings>\r\n<server server=\"localhost\"")) << settings;
    EXPECT_EQ(std::string::npos, settings.find("on=\"1\"")) << settings;
    EXPECT_TRUE(program.Close(main));

    // The welcome is shown once.
    Program again(exe);
    ASSERT_TRUE(again.Started());
    HWND second = again.MainWindow(20000);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, again.Window("Om Vistrel", 0));
    EXPECT_TRUE(again.Close(second));
}

TEST(EndToEnd, ChosenChannelsAreFetchedListedAndThePlacementKept)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    WriteBytes(data + "settings.xml", SettingsChoosing({"svt1.svt.se", "tv4.se"}));

    RECT placed = {60, 40, 60 + 760, 40 + 560};
    {
        Program program(exe);
        ASSERT_TRUE(program.Started());
        HWND main = program.MainWindow(30000);
        ASSERT_NE(nullptr, main);
        HWND list = GetDlgItem(main, kListId);
        HWND status = GetDlgItem(main, kStatusId);
        // Yesterday's and today's file of each chosen channel are fetched;
        // the list is done when the clock has the status line back.
        std::vector<std::string> files;
        for (const char* id : {"svt1.svt.se", "tv4.se"})
            for (int d : {-1, 0})
                files.push_back(data + id + "_" + LocalDate(d) + ".xml.gz");
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const std::string& f : files)
                    if (!FileExists(f))
                        return false;
                return WindowText(status).find(':') != std::string::npos && ItemCount(list) > 0;
            },
            30000))
            << "the schedule files were not all fetched: " << WindowText(status);
        EXPECT_FALSE(FileExists(data + "svt2.svt.se_" + LocalDate(0) + ".xml.gz"));

        std::vector<std::vector<std::string>> rows = ReadRows(list, program.Id(), 5);
        ASSERT_EQ(static_cast<size_t>(ItemCount(list)), rows.size());
        std::set<std::string> channels;
        for (const auto& row : rows) {
            channels.insert(row[2]);
            EXPECT_FALSE(row[0].empty());
            EXPECT_EQ(11u, row[1].size()) << row[1];  // "20:00-21:30"
            EXPECT_FALSE(row[3].empty());
        }
        EXPECT_EQ((std::set<std::string>{"SVT1", "TV4"}), channels);

        SetWindowPos(main, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                     SWP_NOZORDER);
        SetForegroundWindow(main);
        Sleep(1500);
        EXPECT_TRUE(SaveScreenshot(main, SCREENSHOT_DIR "/e2e-main-window.png"));
        EXPECT_TRUE(program.Close(main));
    }

    Program again(exe);
    ASSERT_TRUE(again.Started());
    HWND main = again.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    RECT r;
    GetWindowRect(main, &r);
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.top, r.top);
    EXPECT_EQ(placed.right, r.right);
    EXPECT_EQ(placed.bottom, r.bottom);
    EXPECT_TRUE(again.Close(main));
}

TEST(EndToEnd, AReminderTwoMinutesAheadIsAnnouncedInTheOsdAndLeavesTheSettings)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    // Two reminders the user set: one two minutes ahead, inside the lead time
    // of five minutes, and one ten minutes ahead, not yet due. The OSD stays
    // four seconds so that it can be looked at.
    const std::string start = LocalTimeText(120, "%Y%m%d%H%M00"), end = LocalTimeText(120 + 1800, "%Y%m%d%H%M00");
    const std::string later = LocalTimeText(600, "%Y%m%d%H%M00"), laterEnd = LocalTimeText(600 + 900, "%Y%m%d%H%M00");
    WriteBytes(data + "settings.xml",
               "<settings>\r\n"
               "<channel id=\"svt1.svt.se\" on=\"1\"/>\r\n"
               "<reminder start_time=\"" + start + "\" end_time=\"" + end + "\" channel=\"SVT1\" title=\"Rapport\"/>\r\n"
               "<reminder start_time=\"" + later + "\" end_time=\"" + laterEnd +
                   "\" channel=\"SVT1\" title=\"Sportnytt\"/>\r\n"
               "<remind wav=\"\" minutes=\"5\" method=\"osd\"/>\r\n"
               "<osd time=\"4\" font=\"-37,0,0,0,700,0,0,0,0,3,2,1,34,Verdana,8388608\" x=\"98\" y=\"93\" justify=\"2\"/>\r\n"
               "</settings>\r\n");

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND main = program.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    const DWORD shownAt = GetTickCount();

    HWND osd = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (osd = FindOsd(program.Id())) != nullptr; }, 15000))
        << "no on-screen display came up";
    // Due at once, so announced on one of the first ticks.
    EXPECT_LT(GetTickCount() - shownAt, 8000u);
    const LONG ex = GetWindowLongA(osd, GWL_EXSTYLE);
    EXPECT_TRUE((ex & WS_EX_TOPMOST) && (ex & WS_EX_TRANSPARENT));
    // The times of the reminder as written, not of the clock now: a minute
    // may have begun since.
    auto hhmm = [](const std::string& stamp) { return stamp.substr(8, 2) + ":" + stamp.substr(10, 2); };
    EXPECT_EQ(hhmm(start) + "-" + hhmm(end) + " SVT1 Rapport", WindowText(GetDlgItem(osd, 1013)));

    // Announced means removed, and the settings file says so within the same
    // tick (the window shows before the file is written); the reminder that is
    // not due stays, unannounced.
    std::string settings;
    EXPECT_TRUE(WaitFor(
        [&] {
            settings = ReadBytes(data + "settings.xml");
            return settings.find("title=\"Rapport\"") == std::string::npos;
        },
        1000))
        << settings;
    EXPECT_NE(std::string::npos, settings.find("title=\"Sportnytt\"")) << settings;

    // Fully faded in after a third of a second of ticks; the picture shows the
    // letters in the OSD colour over whatever lies beneath.
    Sleep(1200);
    RECT r;
    GetWindowRect(osd, &r);
    EXPECT_GT(r.right - r.left, 100);
    EXPECT_TRUE(SaveScreenshot(osd, SCREENSHOT_DIR "/e2e-reminder-osd.png"));
    RECT desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    RECT around = {std::max<LONG>(desk.left, r.left - 200), std::max<LONG>(desk.top, r.top - 150), desk.right,
                   desk.bottom};
    EXPECT_TRUE(SaveScreenArea(around, SCREENSHOT_DIR "/e2e-reminder-desktop.png"));

    // After its four seconds it fades out and is gone; nothing else is shown.
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(osd); }, 20000)) << "the OSD stayed up";
    EXPECT_EQ(nullptr, FindOsd(program.Id()));
    EXPECT_NE(std::string::npos, ReadBytes(data + "settings.xml").find("title=\"Sportnytt\""));
    EXPECT_TRUE(program.Close(main));
}

// "Avsluta" while a schedule file trickles in (the download test server
// sends it a byte every 20 s): the program ends at once and leaves no part
// of the file behind.
TEST(EndToEnd, QuitDuringATricklingDownloadEndsAtOnce)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();
    std::string data = FolderOf(exe) + "data\\";
    CreateDirectoryA(data.c_str(), nullptr);
    const std::string list = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv><channel id=\"trickle.se\">"
                             "<display-name>Droppen</display-name></channel></tv>\n";
    WriteBytes(data + "channels.xml.gz", list);
    std::string settings = SettingsChoosing({"trickle.se"});
    settings.insert(settings.find("</settings>"), "<server server=\"127.0.0.2\" url=\"mixed\" update=\"0\"/>\r\n");
    WriteBytes(data + "settings.xml", settings);

    Program program(exe);
    ASSERT_TRUE(program.Started());
    HWND main = program.MainWindow(30000);
    ASSERT_NE(nullptr, main);
    // The first tick, a second after the window shows, starts the rebuild.
    Sleep(3000);
    ASSERT_TRUE(program.Running());
    const DWORD start = GetTickCount();
    PostMessageA(main, WM_COMMAND, ID_APP_EXIT, 0);
    const bool ended = program.EndsWithin(10000);
    const DWORD took = GetTickCount() - start;
    std::printf("[ timing   ] the program ended %lu ms after \"Avsluta\"\n", took);
    EXPECT_TRUE(ended);
    EXPECT_LT(took, 1000u);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((data + "trickle.se*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

TEST(SingleInstance, SecondStartEndsAndRestoresTheFirstCopy)
{
    MarkWelcomeSeen();
    std::string exe = InstallProgram();

    Program first(exe);
    ASSERT_TRUE(first.Started());
    HWND window = first.MainWindow(30000);
    ASSERT_NE(nullptr, window) << "the first copy shows no window";

    // The main window answers the probe with the probe's own id.
    UINT probe = RegisterWindowMessageA(kProbeName);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(window, probe, 0, 0, SMTO_BLOCK, 2000, &answer));
    EXPECT_EQ(probe, answer);

    {
        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.EndsWithin(5000)) << "the second copy keeps running";
        EXPECT_EQ(0u, second.ExitCode());
        EXPECT_EQ(nullptr, second.Window(nullptr, 0));
    }
    EXPECT_TRUE(first.Running());

    // Minimised, the window hides in the tray; a second start brings it back.
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([window] { return !IsWindowVisible(window); }, 5000)) << "not hidden into the tray";
    {
        Program second(exe);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.EndsWithin(5000));
    }
    EXPECT_TRUE(WaitFor([window] { return IsWindowVisible(window) && !IsIconic(window); }, 5000))
        << "the hidden first copy was not restored";
    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(first.Close(window));
}

}
