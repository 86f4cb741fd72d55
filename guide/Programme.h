// One row of the guide list.
#pragma once

#include "framework/String.h"
#include "framework/StringArray.h"
#include "framework/Time.h"

enum ProgrammeState {
    PS_ENDED = -1,
    PS_RUNNING = 0,
    PS_COMING = 1,
    PS_REMINDER = 2,   // a reminder the user set matches
    PS_FAVOURITE = 3   // an automatic reminder from a favourite matches
};

class CProgramme {
public:
    CString timeText;  // "20:00-21:30"
    CString channelId;
    CString title;
    CString desc;
    CString episode;   // on-screen episode number
    CTime start;
    CTime stop;
    int state = PS_COMING;
    CStringArray categories;
};
