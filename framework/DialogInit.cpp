/*
 * Walks a packed run of entries and adds each usable text to a list or combo box. ExecuteDlgInit
 * looks the data up by the dialog's template id and passes it on with the attached window, so the
 * window and its controls must exist by then.
 */
#include "framework/DialogInit.h"

#include "framework/Dialog.h"
#include "framework/WinApp.h"

#include <cstring>

BOOL ApplyDialogInit(HWND dialog, const BYTE* data, DWORD size)
{
    DWORD at = 0;
    for (;;) {
        WORD id = 0;
        if (size - at < sizeof id)
            return FALSE;
        std::memcpy(&id, data + at, sizeof id);
        if (id == 0)
            return TRUE;
        WORD message = 0;
        DWORD length = 0;
        // The header takes 8 bytes: id at 0, message at 2, length at 4. It is copied out because a
        // text of odd length leaves the next entry unaligned.
        if (size - at < 8)
            return FALSE;
        std::memcpy(&message, data + at + 2, sizeof message);
        std::memcpy(&length, data + at + 4, sizeof length);
        at += 8;
        // at never exceeds size, so this subtraction cannot wrap, whereas at + length could.
        if (length > size - at)
            return FALSE;
        const char* text = reinterpret_cast<const char*>(data + at);
        // The text must end inside its entry, or the control would read on.
        bool terminated = length > 0 && text[length - 1] == '\0';
        HWND control = ::GetDlgItem(dialog, id);
        if (terminated && control && (message == CB_ADDSTRING || message == LB_ADDSTRING))
            ::SendMessageA(control, message, 0, reinterpret_cast<LPARAM>(text));
        at += length;
    }
}

void CDialog::ExecuteDlgInit()
{
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(m_templateId), MAKEINTRESOURCEA(RT_DIALOG_INIT));
    if (!found)
        return;
    HGLOBAL loaded = ::LoadResource(instance, found);
    const BYTE* data = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    if (data)
        ApplyDialogInit(m_hWnd, data, ::SizeofResource(instance, found));
}
