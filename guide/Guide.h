// CGuide: the one document of the program. It holds every setting, the
// channel list, the rows of the guide list, the reminders and the favourites,
// and knows the three controls of the main window that it fills.
#pragma once

#include "controls/ColourFont.h"
#include "controls/TextProgressCtrl.h"
#include "framework/Array.h"
#include "framework/ListCtrl.h"
#include "framework/Map.h"
#include "framework/Static.h"
#include "framework/String.h"
#include "framework/StringArray.h"
#include "guide/Channel.h"
#include "guide/Programme.h"
#include "guide/Reminder.h"

class CGuide {
public:
    CGuide(CListCtrl* list, CTextProgressCtrl* progress, CStatic* status);
    virtual ~CGuide();
    CGuide(const CGuide&) = delete;
    CGuide& operator=(const CGuide&) = delete;

    void AddReminder(CReminder reminder, BOOL save);
    void RemoveReminder(int index);
    void AddFavourite(CString title, BOOL save);

    // The position of channel id in channels; an unknown id is entered with 0.
    int LookupChannel(CString id);
    // "http://" + server + "/" + urlPath
    CString GetBaseUrl() const;

    // Frame a download on the main window: the bar loses its text and the
    // status line shows statusText instead of the clock until the end.
    void BeginDownloadDisplay(LPCSTR statusText);
    void EndDownloadDisplay();

    // Reads one schedule file from the cache into programmes, fetching it
    // first when it is missing; FALSE when it gave nothing.
    BOOL LoadScheduleFile(CString name, BOOL retried);
    // The hourly check: fetches changed schedule files and rebuilds the list
    // if any fetch answered; TRUE when the list was rebuilt.
    BOOL UpdateSchedules();
    // "<channel id>_<YYYY-MM-DD>.xml.gz"
    static CString ScheduleFileName(const CString& channelId, CTime day);
    // The files the guide shows: yesterday to today + days - 1, each day for
    // every chosen channel in list order.
    CStringArray NeededScheduleFiles() const;

    // Reloads every row from the schedule files of the chosen channels.
    BOOL RebuildList();
    void MarkFavourites();
    // key -1 sorts again by the current key and direction.
    void SortProgrammes(int key);
    void SizeColumns();

    // The details pane's text for a row, in the rich-text label's markup; empty for no row.
    CString GetDetailsText(int row);

    // True while a listings operation that dispatches window messages runs.
    bool IsListingsBusy() const { return listingsBusy > 0; }

    CListCtrl* listCtrl;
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
    BOOL LoadMissingScheduleFile(const CString& name, const CString& path, BOOL retried, int cause);
    int CompareProgrammes(const CProgramme& a, const CProgramme& b) const;

    int listingsBusy = 0;
    bool rebuildPending = false;  // a rebuild was asked for while busy
};
