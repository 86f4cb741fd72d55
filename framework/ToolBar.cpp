#include "framework/ToolBar.h"

#include "framework/WinApp.h"

#include <cstring>
#include <vector>

CToolBar::~CToolBar()
{
    // The window goes before the bitmap it draws from. WM_NCDESTROY also detaches the object here,
    // so the base destructor finds no window left to unsubclass.
    DestroyWindow();
    if (bitmap_)
        ::DeleteObject(bitmap_);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (!parent || m_hWnd)
        return FALSE;
    // The owner places the bar, so it neither sizes itself nor sticks to the
    // parent's top edge.
    DWORD windowStyle = WS_CHILD | (style & (WS_VISIBLE | WS_TABSTOP)) | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN |
                        CCS_NORESIZE | CCS_NODIVIDER;
    HWND hwnd = ::CreateWindowExA(0, TOOLBARCLASSNAMEA, "", windowStyle, 0, 0, 0, 0, parent->m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
    if (!hwnd)
        return FALSE;
    ::SendMessageA(hwnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (!SubclassWindow(hwnd)) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    barStyle_ = style & ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    if (!m_hWnd)
        return FALSE;
    HINSTANCE instance = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(RT_TOOLBAR_BUTTONS));
    HGLOBAL loaded = found ? ::LoadResource(instance, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    DWORD size = found ? ::SizeofResource(instance, found) : 0;
    WORD header[4] = {};
    if (!data || size < sizeof header)
        return FALSE;
    // Copied out rather than read through a WORD pointer, so the bytes need no particular
    // alignment.
    std::memcpy(header, data, sizeof header);
    const WORD version = header[0], width = header[1], height = header[2], count = header[3];
    // The table must hold as many ids as it claims: a count of 3 needs 8 + 3 * 2 = 14 bytes. The
    // loop below relies on this to stay inside the resource.
    if (version != 1 || width == 0 || height == 0 || size < sizeof header + count * sizeof(WORD))
        return FALSE;

    // Loaded before anything is changed, so a failure leaves the bar and its present bitmap as
    // they were.
    HBITMAP bitmap = ::CreateMappedBitmap(instance, id, 0, nullptr, 0);
    if (!bitmap)
        return FALSE;
    if (bitmap_)
        ::DeleteObject(bitmap_);
    bitmap_ = bitmap;

    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(width, height));
    // The button is larger than its image to leave room for the border: a 16 by 15 image gets a 23
    // by 22 button.
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(width + 7, height + 7));
    BITMAP info = {};
    ::GetObjectA(bitmap, sizeof info, &info);
    // With a null instance the second member is taken as a bitmap handle, not as a resource id.
    TBADDBITMAP images = {nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
    // The bitmap is one strip of images, so a width of 64 with 16 pixel buttons makes 4 images.
    SendMessage(TB_ADDBITMAP, static_cast<WPARAM>(info.bmWidth / width), reinterpret_cast<LPARAM>(&images));

    std::vector<TBBUTTON> buttons(count);
    // Counts images apart from buttons, because separators take none: ids 10, 0, 11 use images 0
    // and 1.
    int image = 0;
    for (WORD i = 0; i < count; ++i) {
        WORD command = 0;
        std::memcpy(&command, data + sizeof header + i * sizeof(WORD), sizeof command);
        TBBUTTON& b = buttons[i];
        b = TBBUTTON{};
        b.idCommand = command;
        b.fsState = TBSTATE_ENABLED;
        if (command == 0) {
            b.fsStyle = BTNS_SEP;
        } else {
            b.fsStyle = BTNS_BUTTON;
            b.iBitmap = image++;
        }
        b.iString = -1;
    }
    if (count > 0)
        SendMessage(TB_ADDBUTTONSA, count, reinterpret_cast<LPARAM>(buttons.data()));
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

void CToolBar::SetBarStyle(DWORD style)
{
    barStyle_ = style;
}

SIZE CToolBar::CalcFixedLayout(BOOL stretch, BOOL) const
{
    SIZE size = {0, 0};
    if (!m_hWnd)
        return size;
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    // The control may report no height, and then the height of a single button stands in; it is in
    // the high word.
    if (size.cy == 0)
        size.cy = HIWORD(SendMessage(TB_GETBUTTONSIZE));
    if (stretch)
        size.cx = 32767;
    return size;
}

BOOL CToolBar::GetButtonRect(UINT commandId, RECT* rect) const
{
    return SendMessage(TB_GETRECT, commandId, reinterpret_cast<LPARAM>(rect)) != 0;
}

BOOL CToolBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // Without CBRS_TOOLTIPS the request is left unhandled and goes on to the toolbar's own
    // procedure.
    if (!header || !(barStyle_ & CBRS_TOOLTIPS))
        return CWnd::OnNotify(wParam, lParam, result);
    // The tips ask the bar for their text; for a button the tool id is its command.
    if (header->code == TTN_GETDISPINFOA || header->code == TTN_GETDISPINFOW) {
        // Starts empty, so a command without a string resource gives an empty tip.
        char text[256] = "";
        ::LoadStringA(AfxGetResourceHandle(), static_cast<UINT>(header->idFrom), text, sizeof text);
        // The tooltip reads the text through a pointer after this handler has returned, so a local
        // buffer would not last long enough.
        tip_ = text;
        if (header->code == TTN_GETDISPINFOA) {
            NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            info->lpszText = const_cast<char*>(tip_.c_str());
            info->hinst = nullptr;
        } else {
            // The wide text goes into the structure's own buffer, so this branch needs no member
            // to keep it alive.
            NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            ::MultiByteToWideChar(CP_ACP, 0, text, -1, info->szText, ARRAYSIZE(info->szText));
            info->lpszText = info->szText;
            info->hinst = nullptr;
        }
        *result = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}
