// CGuide: the one document of the program. It holds every setting, the
// channel list, the rows of the guide list, the reminders and the favourites,
// and knows the three controls of the main window that it fills.
#pragma once

#include "controls/ColourFont.h"
#include "framework/Array.h"
#include "framework/ListCtrl.h"
#include "framework/Map.h"
#include "framework/ProgressCtrl.h"
#include "framework/Static.h"
#include "framework/String.h"
#include "framework/StringArray.h"
#include "guide/Channel.h"
#include "guide/Programme.h"
#include "guide/Reminder.h"

class CGuide {
public:
    CGuide(CListCtrl* list, CProgressCtrl* progress, CStatic* status);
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

    CListCtrl* listCtrl;
    int osdJustify;  // 0 left edge, 1 centre, 2 right edge at the position
    int osdX;        // percent of the desktop width
    int osdY;        // percent of the desktop height
    int osdTime;     // seconds
    CColourFont osdFont;
    CProgressCtrl* progressCtrl;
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
    void SetUpColumns();
};
