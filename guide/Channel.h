// One channel of the channel list.
#pragma once

#include "framework/String.h"

class CChannel {
public:
    CString id;    // XMLTV channel id
    CString name;  // display name
    CString icon;  // address of the channel's icon; empty if none
    bool on = false;  // chosen for the guide
};
