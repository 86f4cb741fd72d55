// XMLTV times ("20050328200000 +0200"). A time with a zone offset names an
// instant, which the program then shows in local time; a time without one is
// local wall-clock time, daylight saving decided by the platform. Seconds are
// not used.
#pragma once

#include "framework/String.h"
#include "framework/Time.h"

CTime ParseXmltvTime(const CString& text);
