// CEdit: the system's edit control.
#pragma once

#include "framework/Wnd.h"

class CEdit : public CWnd {};
