// XMLTV times ("20050328200000 +0200") read as local wall-clock times: the
// zone suffix and the seconds are not used, so listings show at the time the
// channel announces whatever the computer's zone.
#pragma once

#include "framework/String.h"
#include "framework/Time.h"

CTime ParseXmltvTime(const CString& text);
