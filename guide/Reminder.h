// A pending reminder of a programme.
#pragma once

#include "framework/String.h"
#include "framework/Time.h"

class CReminder {
public:
    CTime start;
    CTime end;
    CString channel;  // display name, not the id
    CString title;
    bool automatic = false;  // made from a favourite; never saved
};
