/*
 * Copies values between a dialog's controls and the program's variables, one control per call.
 * m_bSaveAndValidate sets the direction: true reads the control into the variable, false shows the
 * variable in the control. A control id the dialog does not have leaves the variable unchanged.
 */
#include "framework/DataExchange.h"

namespace {

HWND Item(CDataExchange* pDX, int id)
{
    return ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
}

CString TextOf(HWND hwnd)
{
    int n = ::GetWindowTextLengthA(hwnd);
    CString text;
    // The extra byte holds the terminator: for "abc" n is 3 and the buffer 4.
    if (n > 0) {
        ::GetWindowTextA(hwnd, text.GetBuffer(n + 1), n + 1);
        text.ReleaseBuffer();
    }
    return text;
}

// The text of item index of a combo box's list.
CString TextOfItem(HWND combo, LRESULT index)
{
    // CB_GETLBTEXT takes no buffer size, so the length is asked first. CB_ERR is negative and
    // gives an empty string.
    LRESULT n = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    CString text;
    if (n > 0) {
        ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(text.GetBuffer(static_cast<int>(n) + 1)));
        text.ReleaseBuffer();
    }
    return text;
}

bool IsRadioButton(HWND hwnd)
{
    if (::SendMessageA(hwnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
        return true;
    LONG type = ::GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    HWND item = Item(pDX, id);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate)
        value = TextOf(item);
    else
        ::SetWindowTextA(item, value);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value)
{
    HWND item = Item(pDX, id);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = TextOf(item);
        return;
    }
    // An exact, case-sensitive match only: a prefix search would show "1" as "10".
    LRESULT index = ::SendMessageA(item, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
    // CB_FINDSTRINGEXACT ignores case, so the text is compared again: "abc" does not select an
    // item "ABC".
    if (index != CB_ERR && TextOfItem(item, index) == value) {
        ::SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    } else {
        ::SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextA(item, value);
    }
}

// id names the first button of the group; value is the position of the checked one among the radio
// buttons, or -1 for none. Showing -1 clears them all.
void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    HWND item = Item(pDX, id);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    do {
        if (IsRadioButton(item)) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    value = index;
            } else {
                ::SendMessageA(item, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Other controls inside the group are not counted: radio, label, radio gives 0 and 1.
            ++index;
        }
        // The next control with WS_GROUP starts another group and ends the walk; the first
        // button's own WS_GROUP is never tested.
        item = ::GetWindow(item, GW_HWNDNEXT);
    } while (item && !(::GetWindowLongA(item, GWL_STYLE) & WS_GROUP));
}

// value is the button's check state: 0 unchecked, 1 checked, 2 indeterminate for a three-state
// box.
void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    HWND item = Item(pDX, id);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(item, BM_GETCHECK, 0, 0));
    else
        ::SendMessageA(item, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

// The trackbar keeps positions within its range, so set the range before showing a value.
void DDX_Slider(CDataExchange* pDX, int id, int& value)
{
    HWND item = Item(pDX, id);
    if (!item)
        return;
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(item, TBM_GETPOS, 0, 0));
    else
        ::SendMessageA(item, TBM_SETPOS, TRUE, value);
}
