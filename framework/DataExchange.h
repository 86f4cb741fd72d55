// Data exchange between a dialog's controls and its members.
#pragma once

#include "framework/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

// Attaches the control object to dialog item id the first time round.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
