// Data exchange between a dialog's controls and its members.
#pragma once

#include "framework/String.h"
#include "framework/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

// Attaches the control object to dialog item id the first time round.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

// The window text of an edit field (or any control).
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// The text of a combo box with an edit field, taken as it stands; shown by
// selecting the list item equal to it, or typed into the field when none is.
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
// The radio group whose first button is id (the group runs to the next
// control with WS_GROUP): the index of the checked button, -1 when none is.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
// A check box: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// A trackbar's position.
void DDX_Slider(CDataExchange* pDX, int id, int& value);
