// CGuide: the one document of the program. It holds every setting, the
// channel list, the rows of the guide list, the reminders and the favourites,
// and knows the three controls of the main window that it fills.
#pragma once

#include "controls/ColourFont.h"
#include "controls/GuideListCtrl.h"
#include "controls/TextProgressCtrl.h"
#include "framework/Array.h"
#include "framework/Map.h"
#include "framework/Static.h"
#include "framework/String.h"
#include "framework/StringArray.h"
#include "guide/Channel.h"
#include "guide/Programme.h"
#include "guide/ProgrammeActions.h"
#include "guide/Reminder.h"
#include "listings/CachedFile.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class CXmlDoc;

class CGuide {
public:
    CGuide(CGuideListCtrl* list, CTextProgressCtrl* progress, CStatic* status);
    virtual ~CGuide();
    CGuide(const CGuide&) = delete;
    CGuide& operator=(const CGuide&) = delete;

    // Each change is written to the settings file at once (with save set).
    void AddReminder(CReminder reminder, BOOL save);
    void RemoveReminder(int index);
    // FALSE, and nothing added, for a title that is a favourite already.
    BOOL AddFavourite(CString title, BOOL save);
    // Also takes the favourite's mark off its rows and, unless another
    // favourite still matches, its automatic reminders that have not fired.
    void RemoveFavourite(int index);
    // A reminder that was announced, or missed by an hour or more, goes; its
    // programme is given no new automatic reminder while the program runs.
    void RemoveFiredReminder(int index);

    // What the menu of programme p offers, from the data alone: whether the
    // user has a reminder of it and whether its title is a favourite.
    CProgrammeActions GetProgrammeActions(const CProgramme& p) const;
    // The commands of that menu. Each does nothing that GetProgrammeActions
    // does not offer, and gives the rows of p (or of its title) their state.
    void AddProgrammeReminder(const CProgramme& p);
    // A favourite's programme gets its automatic reminder back.
    void RemoveProgrammeReminder(const CProgramme& p);
    void AddProgrammeFavourite(const CProgramme& p);
    void RemoveProgrammeFavourite(const CProgramme& p);
    bool IsFavourite(const CString& title) const;

    // Writes every setting to data\settings.xml; FALSE after telling the user.
    BOOL SaveSettings();
    // Applies data\settings.xml, writing the defaults first when there is
    // none; FALSE after telling the user, with the settings unchanged.
    BOOL LoadSettings();

    // The position of channel id in channels; an unknown id is entered with 0.
    int LookupChannel(CString id);
    // The display name of channel id; "" when the channel list does not hold it.
    CString ChannelName(const CString& id) const;
    // "http://" + server + "/" + urlPath
    CString GetBaseUrl() const;

    // Frame a download on the main window: the bar loses its text and the
    // status line shows statusText instead of the clock until the end.
    void BeginDownloadDisplay(LPCSTR statusText);
    void EndDownloadDisplay();

    // Fetches the channel list when the server's copy is newer, reads the
    // cached copy and rebuilds channels (sorted by name) and channelIndex.
    // retried marks the one call made again after a recovery step.
    BOOL UpdateChannelList(BOOL retried = FALSE);
    // "Uppdatera kanallistan" of the settings dialog: fetches the channel list
    // whatever the cached copy's age, its progress on progress and a failed
    // fetch told over owner, and reads it as UpdateChannelList does; the
    // channel choices go onto the new list. FALSE at once while another
    // listings operation runs.
    BOOL FetchChannelList(CTextProgressCtrl* progress, HWND owner);

    // Reads one schedule file from the cache into programmes, fetching it
    // first when it is missing; FALSE when it gave nothing.
    BOOL LoadScheduleFile(CString name, BOOL retried);
    // The hourly check: fetches changed schedule files and rebuilds the list
    // if any fetch answered; TRUE when the list was rebuilt. Asked for while
    // another listings operation runs, it runs once that operation has ended.
    BOOL UpdateSchedules();
    // "<channel id>_<YYYY-MM-DD>.xml.gz"
    static CString ScheduleFileName(const CString& channelId, CTime day);
    // The files the guide shows: yesterday to today + days - 1, each day for
    // every chosen channel in list order.
    CStringArray NeededScheduleFiles() const;

    // Reloads every row from the schedule files of the chosen channels. Asked
    // for while a listings operation runs, it runs once, right after it.
    BOOL RebuildList();
    void MarkFavourites();
    // key -1 sorts again by the current key and direction.
    void SortProgrammes(int key);
    // Columns the user sized keep their widths; the others fill the list.
    void SizeColumns();
    // The header's arrow on the column of the current key and direction.
    void ShowSortArrow();

    // The per-second update of the visible rows: ended ones go, started ones
    // turn running, and each running bar is redrawn.
    void RefreshStates();
    // What a programme is at g_now by its times alone: ended, running once
    // started, else coming.
    static int ClockState(const CProgramme& p);
    // The state a row shows at g_now: its clock state, except that one not
    // started yet keeps its reminder mark.
    static int ShownState(const CProgramme& p);
    // format: 0 left, 1 right, 2 centred; a column outside 0..4 is ignored.
    void SetColumnJustify(int column, int format);

    // The programme the list's selection is on, known by what stays when rows
    // move: RememberSelection before the rows change, RestoreSelection after.
    struct KeptSelection {
        bool set = false;  // a row was selected
        CTime start;
        CString channelId;
        CString title;
    };
    KeptSelection RememberSelection() const;
    // Selects the kept programme's row again wherever it stands now, and
    // returns it. When the programme is gone, the selection is cleared and
    // the list's parent told so with LVN_ITEMCHANGED, so that what it shows
    // of the selection goes too; -1 then, and when nothing was kept.
    int RestoreSelection(const KeptSelection& kept);

    // One cell of the guide list; a row the list no longer has stays empty.
    void GetCellInfo(CListCell& cell, int row, int column);
    // One cell of the settings dialog's channel list: the name and its check box.
    void GetChannelCellInfo(CListCell& cell, int row);
    // The details pane's text for a row, in the rich-text label's markup; empty for no row.
    CString GetDetailsText(int row);

    // True while a listings operation that dispatches window messages runs.
    bool IsListingsBusy() const { return listingsBusy > 0; }
    // Set when the main window ends. A listings operation that a handler
    // runs goes on dispatching messages after that; it stops at its next
    // file and tells the user nothing more.
    void SetClosing() { closing = true; }
    bool IsClosing() const { return closing; }

    CGuideListCtrl* listCtrl;
    int osdJustify;  // 0 left edge, 1 centre, 2 right edge at the position
    int osdX;        // percent of the desktop width
    int osdY;        // percent of the desktop height
    int osdTime;     // seconds
    CColourFont osdFont;
    CTextProgressCtrl* progressCtrl;
    CStatic* statusCtrl;
    bool statusShowsClock;  // off while a download shows its own status
    CString urlPath;
    CString server;
    int sortKey;
    bool sortAscending;
    int remindMinutes;
    int days;           // 1 to 5
    int remindMethod;   // 1 on-screen display, 0 popup
    CString wavFile;
    CString dateFormat;
    int columnJustify[5];
    int checkUpdates;   // 1: hourly check for changed schedule files
    CStringArray favourites;
    CArray<CReminder> reminders;
    CArray<CProgramme> programmes;
    CArray<CChannel> channels;
    CMap<CString, int> channelIndex;

    static const char* const kDefaultServer;

private:
    // Marks a listings operation for its whole length, so that a handler
    // dispatched by a download cannot start another one over the same records.
    class CListingsBusy {
    public:
        explicit CListingsBusy(CGuide& guide) : guide_(guide) { ++guide_.listingsBusy; }
        ~CListingsBusy() { --guide_.listingsBusy; }
        CListingsBusy(const CListingsBusy&) = delete;
        CListingsBusy& operator=(const CListingsBusy&) = delete;

    private:
        CGuide& guide_;
    };

    void SetUpColumns();
    void SetListItemCount();
    // Sends the row count if a file's rows were added without it.
    void FlushItemCount();
    // A rebuild keeps the list from drawing until its rows are in order:
    // under Wine each row count sent to a list that draws redraws its scroll
    // bar at once, a good part of a rebuild. A hidden list is left alone:
    // letting a window draw again may show it.
    void HoldListRedraw();
    void ReleaseListRedraw();
    // Messages may be dispatched next: the list is told its row count and
    // may draw again.
    void BeforeMessages();
    int ListClientWidth() const;
    // The widths SizeColumns gives the columns now.
    void FitColumnWidths(int (&widths)[5]) const;
    // What each column's header needs: its caption, margins and any sort arrow.
    void HeaderWidths(int (&least)[5]) const;
    // The columns have the widths SizeColumns would give them.
    bool ColumnsFit() const;
    // "Kunde inte läsa <path>"
    static void ShowUnreadable(const CString& path);
    // The guide's other messages, each built in one place (GuideMessages.cpp).
    static void ShowUnwritable(const CString& path);
    static void ShowParseError();
    static void ShowSettingsUnreadable(const CString& path, const CString& aside, bool couldOpen);
    static void ShowChannelListEmpty(const CString& address);
    static void ShowChannelDownloadFailed();
    // The settings dialog's fetch, told over the dialog.
    static void ShowChannelFileDownloadFailed(HWND owner);

    // Reads data\settings.xml into doc, telling nothing. notOpened:
    // openError says why; rejected: too large or no XML text.
    CachedFileRead ReadSettingsFile(CXmlDoc& doc, CFileException* openError) const;
    // The settings file that could not be read at start is kept from the
    // next save: moved aside when it could be opened, else left alone with
    // every save refused. The user is told which.
    void KeepUnreadableSettingsFile(bool couldOpen);
    // A saved choice for a channel the list does not hold, written back after
    // the listed channels.
    void KeepUnlistedChoice(const CString& id, bool on);

    // told: a message about this update has been shown already.
    BOOL ReadChannelList(BOOL retried, bool& told);
    // The cached list into channels; rejected (and told) when it cannot be
    // turned into text, does not parse or holds no channel, the list in use
    // then staying as it is.
    CachedFileRead ReadCachedChannelList(const CString& path, CFileException* openError);

    BOOL ParseChannelList(const CString& text);
    // The channel with exactly this id, or null; enters nothing in channelIndex.
    // The one place that checks an index of channelIndex against the list.
    const CChannel* FindChannel(const CString& id) const;
    CChannel* FindChannel(const CString& id)
    {
        return const_cast<CChannel*>(static_cast<const CGuide*>(this)->FindChannel(id));
    }

    // The bodies of RebuildList and UpdateSchedules.
    BOOL ReloadRows();
    BOOL CheckSchedules();
    struct Failures;
    // A rebuild whose one message also tells what carried holds (what the
    // hourly check before it could not fetch).
    BOOL ReloadRows(const Failures& carried);
    // Runs operation now, or, while another listings operation runs (a
    // handler called from a download), sets pending and runs it once that
    // one has ended; FALSE when it did not run now.
    BOOL RunOrDefer(bool& pending, BOOL (CGuide::*operation)());
    // Runs the rebuild and the hourly check that were asked for while busy.
    void RunDeferredOperations();

    // A cached file's size and last write time, from one attribute call.
    struct FileStamp {
        bool known = false;     // the call succeeded: the file exists
        DWORD error = 0;        // else why not
        unsigned long long size = 0, written = 0;
    };
    static FileStamp StampOf(const CString& path);
    // LoadScheduleFile with the file's stamp taken already.
    BOOL LoadSchedule(const CString& name, BOOL retried, const FileStamp& stamp);
    BOOL LoadMissingScheduleFile(const CString& name, const CString& path, BOOL retried, int cause);
    // The rebuild's files: those missing fetched a few at once, each read
    // in order as soon as it is there.
    void LoadNeededFiles(const CStringArray& names);
    // While a rebuild loads: the list is told its new rows at most every
    // 200 ms, so that it draws only where they show on its page.
    void PublishRows(bool now);
    // What could not be had: told at once outside a rebuild, gathered into
    // one message at its end within one.
    void TellDownloadFailed(const CString& name);
    void TellUnreadable(const CString& name, const CString& path);
    void TellRebuildFailures();
    // Tells failures in one message, unless they are all among those told last.
    void TellFailures(const Failures& failures);

    bool HasReminder(CTime start, const CString& title) const;
    // The reminder of a programme, the user's own or a favourite's.
    CReminder ReminderOf(const CProgramme& p, bool automatic) const;
    // The first reminder the user set of this programme, or -1.
    int FindOwnReminder(CTime start, const CString& title) const;
    bool HasFired(CTime start, const CString& title) const;
    // Adds the automatic reminder of a favourite's row unless the programme
    // has a reminder or has had one announced; TRUE when it was added.
    BOOL AddAutomaticReminder(const CProgramme& p);
    // aChannel, bChannel: the ranks of the programmes' channels by the names shown.
    int CompareProgrammes(const CProgramme& a, int aChannel, const CProgramme& b, int bChannel) const;
    // SetColumnJustify without writing the settings file.
    void ApplyColumnJustify(int column, int format);

    // The programmes (start and title) whose reminders fired while the
    // program runs, so that no rebuild marks them for announcing again.
    CArray<CReminder> firedReminders;

    int listingsBusy = 0;
    bool closing = false;
    bool rebuildPending = false;      // a rebuild was asked for while busy
    bool hourlyCheckPending = false;  // so was the hourly check
    bool itemCountHeld = false;       // a rebuild loads its files
    bool itemCountStale = false;      // rows were added since the count was sent
    bool listRedrawHeld = false;      // the list was told not to draw
    // The local clock (minutes of the day, -1 where the C runtime cannot
    // convert) of each programme boundary met in this rebuild: the channels
    // share their programmes' times, and converting each again for every
    // channel was a good part of a rebuild under Wine.
    std::unordered_map<long long, int> boundaryClock;
    // The unpacked text of each schedule file read (by its path), kept while
    // the file's size and write time stay the same: a rebuild need not open
    // it again.
    struct KeptText {
        unsigned long long size = 0, written = 0;
        CString text;
    };
    std::unordered_map<std::string, KeptText> keptTexts;
    // The failures of the rebuild that runs (null outside one): whether a
    // download failed, and the paths that could not be read, in order.
    struct Failures {
        bool downloadFailed = false;
        std::vector<CString> names;  // could not be fetched; the cached copy stays
        std::vector<CString> paths;  // could not be read
        std::set<std::string> keys;
    };
    Failures* rebuildFailures = nullptr;
    // The failures told last; the same ones are not told again.
    std::set<std::string> failuresTold;
    DWORD lastPublished = 0;  // GetTickCount of the last row count told

    // Channel choices of the settings file whose ids the channel list does
    // not hold. They are kept and written back, so a server that leaves a
    // channel out for a day, is down, or sends a damaged list costs no choice;
    // a list that holds the id again takes the choice over.
    CArray<CChannel> unlistedChannels;
    // The settings file could not be read at start and could not be moved
    // aside: no save may take its place.
    bool settingsFileHeld = false;
};
