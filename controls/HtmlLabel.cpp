#include "controls/HtmlLabel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <shellapi.h>
#include <wininet.h>

#include "controls/HtmlColor.h"

namespace {

const UINT_PTR kHoverTimer = 1;
const UINT kHoverMilliseconds = 80;
const char kEncoded = '\x01';

// Bounds for sizes taken from the text, so that a wild attribute cannot ask
// GDI for a font or a pen bigger than any screen, nor overflow the layout.
const int kMaxFontHeight = 1000;
const int kMaxRuleThickness = 1000;

struct Entity {
    const char* text;
    char character;
};

// Before a paint each entity becomes 0x01 and its code (its index + 2), so
// that an encoded character can never open or close a tag.
const Entity kEntities[] = {
    {"&amp;", '&'},
    {"&bull;", '\x95'},
    {"&copy;", '\xA9'},
    {"&euro;", '\x80'},
    {"&gt;", '>'},
    {"&iquest;", '\xBF'},
    {"&lt;", '<'},
    {"&nbsp;", ' '},
    {"&para;", '\xB6'},
    {"&pound;", '\xA3'},
    {"&quot;", '"'},
    {"&reg;", '\xAE'},
    {"&trade;", '\x99'},
};
const int kEntityCount = static_cast<int>(sizeof kEntities / sizeof kEntities[0]);

// One pass from the left gives what replacing each entity of the table in
// turn would: an encoded pair holds no "&" that could start another one.
CString EncodeEntities(const CString& text)
{
    const std::string& in = text.str();
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        int found = -1;
        if (in[i] == '&') {
            for (int k = 0; k < kEntityCount && found < 0; ++k) {
                if (in.compare(i, std::strlen(kEntities[k].text), kEntities[k].text) == 0)
                    found = k;
            }
        }
        if (found < 0) {
            out += in[i++];
            continue;
        }
        out += kEncoded;
        out += static_cast<char>(found + 2);
        i += std::strlen(kEntities[found].text);
    }
    return CString(std::move(out));
}

char DecodeEntity(char code)
{
    int index = static_cast<unsigned char>(code) - 2;
    return index >= 0 && index < kEntityCount ? kEntities[index].character : ' ';
}

// The characters an encoded text stands for.
std::string DecodeEntities(const char* text, int length)
{
    std::string out;
    out.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        if (text[i] == kEncoded)
            out += ++i < length ? DecodeEntity(text[i]) : ' ';
        else
            out += text[i];
    }
    return out;
}

bool StartsWithNoCase(const CString& text, int pos, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return static_cast<size_t>(text.GetLength() - pos) >= n && _strnicmp(text.c_str() + pos, prefix, n) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The integer at the start of text as atoi reads it, held within the int range.
int ReadInt(const char* text)
{
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

int Clamp(long long value, int low, int high)
{
    return value < low ? low : value > high ? high : static_cast<int>(value);
}

int ClampFontHeight(long long height)
{
    return Clamp(height, -kMaxFontHeight, kMaxFontHeight);
}

SIZE TextExtent(HDC dc, const std::string& text)
{
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

// Draws a line with each character advancing by its measured width, and
// returns that width. Wine's TextOutA places the letters of small
// normal-weight text by other widths than it measures ("Datan som " measures
// 56 pixels, its letters end where 54 would put them), so a run drawn at the
// measured end of the run before would stand off by a gap, or overlap it.
// Letters that start beyond room cannot show and are left out: drawing an
// overlong word in full would cost time in proportion to its length.
int DrawLine(HDC dc, int x, int y, const std::string& line, int room, std::vector<int>& advances)
{
    const int count = static_cast<int>(line.size());
    if (count == 0)
        return 0;
    advances.resize(line.size());
    SIZE size = {0, 0};
    int fit = count;
    if (!GetTextExtentExPointA(dc, line.data(), count, room < 0 ? 0 : room, &fit, advances.data(), &size)) {
        TextOutA(dc, x, y, line.data(), count);
        return TextExtent(dc, line).cx;
    }
    int drawn = count;
    if (fit < count) {
        // The running totals hold only for the letters that fit: measure the
        // one across the edge and the next, whose ink may lean back, anew.
        drawn = fit + 2 < count ? fit + 2 : count;
        SIZE part = {0, 0};
        GetTextExtentExPointA(dc, line.data(), drawn, 0, nullptr, advances.data(), &part);
    }
    // ExtTextOutA takes each character's own step, not the running total.
    for (size_t k = static_cast<size_t>(drawn) - 1; k > 0; --k)
        advances[k] -= advances[k - 1];
    ExtTextOutA(dc, x, y, 0, nullptr, line.data(), static_cast<UINT>(drawn), advances.data());
    return size.cx;
}

BOOL ReadDefaultValue(HKEY root, const CString& subkey, CString* value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    char buffer[1024];
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return FALSE;
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    *value = buffer;
    return !value->IsEmpty();
}

enum TagId {
    TAG_B, TAG_END_B, TAG_I, TAG_END_I, TAG_U, TAG_END_U, TAG_STRIKE, TAG_END_STRIKE,
    TAG_BIG, TAG_END_BIG, TAG_SMALL, TAG_END_SMALL, TAG_SUB, TAG_END_SUB, TAG_SUP, TAG_END_SUP,
    TAG_FONT, TAG_END_FONT, TAG_CODE, TAG_END_CODE, TAG_A, TAG_END_A, TAG_RIGHT, TAG_END_RIGHT, TAG_HR,
};

struct Tag {
    const char* text;
    TagId id;
    bool hasAttributes;  // the tag runs on to the next ">"
};

const Tag kTags[] = {
    {"<B>", TAG_B, false},           {"</B>", TAG_END_B, false},
    {"<I>", TAG_I, false},           {"</I>", TAG_END_I, false},
    {"<U>", TAG_U, false},           {"</U>", TAG_END_U, false},
    {"<STRIKE>", TAG_STRIKE, false}, {"</STRIKE>", TAG_END_STRIKE, false},
    {"<BIG>", TAG_BIG, false},       {"</BIG>", TAG_END_BIG, false},
    {"<SMALL>", TAG_SMALL, false},   {"</SMALL>", TAG_END_SMALL, false},
    {"<SUB>", TAG_SUB, false},       {"</SUB>", TAG_END_SUB, false},
    {"<SUP>", TAG_SUP, false},       {"</SUP>", TAG_END_SUP, false},
    {"<FONT", TAG_FONT, true},       {"</FONT>", TAG_END_FONT, false},
    {"<CODE>", TAG_CODE, false},     {"</CODE>", TAG_END_CODE, false},
    {"<A HREF=", TAG_A, true},       {"</A>", TAG_END_A, false},
    {"<RIGHT>", TAG_RIGHT, false},   {"</RIGHT>", TAG_END_RIGHT, false},
    {"<HR", TAG_HR, true},
};

const Tag* MatchTag(const CString& text, int pos)
{
    for (const Tag& candidate : kTags) {
        if (StartsWithNoCase(text, pos, candidate.text))
            return &candidate;
    }
    return nullptr;
}

// Where a tag that starts at pos ends (past its ">"), or -1 when its ">"
// never comes and it is text; lastClose: where the text's last ">" is.
int TagEnd(const CString& text, int pos, const Tag& tag, int lastClose)
{
    const int nameEnd = pos + static_cast<int>(std::strlen(tag.text));
    if (!tag.hasAttributes)
        return nameEnd;
    const int close = nameEnd <= lastClose ? text.Find('>', nameEnd) : -1;
    return close < 0 ? -1 : close + 1;
}

// Far below any label: the layout runs to the end of the text, whatever is drawn.
const int kUnbounded = 1 << 28;

// One unit more (grow) or less in magnitude; a character height is negative.
void StepHeight(LOGFONTA& font, bool grow)
{
    long long h = font.lfHeight;
    if (grow)
        h += h > 0 ? 1 : -1;
    else
        h += h > 0 ? -1 : 1;
    font.lfHeight = ClampFontHeight(h);
}

void Increment(int& depth)
{
    if (depth < INT_MAX)
        ++depth;
}

void Decrement(int& depth)
{
    if (depth > 0)
        --depth;
}

}  // namespace

// What one paint carries from run to run.
struct CHtmlLabel::Layout {
    RECT client;
    RECT area;         // the layout rectangle; its top follows the lines laid out
    int xOffset;       // where the next run goes on on the open line
    COLORREF textColor;
    COLORREF bkColor;
    LOGFONTA work;     // the font of the next run
    LOGFONTA base;
    bool sizeChanged;  // a FONT with SIZE is open
    CString target;    // of the link being drawn
    TEXTMETRICA lastMetrics;
    HGDIOBJ dcFont;    // the font the dc had before the paint
    int lastClose;     // where the text's last ">" is, -1 for none
    bool fontMade;     // font was made in this paint, from madeFrom
    LOGFONTA madeFrom;
};

CHtmlLabel::CHtmlLabel()
    : baseBkColor(GetSysColor(COLOR_WINDOW)),
      baseTextColor(GetSysColor(COLOR_WINDOWTEXT)),
      ownFont(),
      ownFontSet(FALSE),
      timerRunning(FALSE),
      hovering(FALSE),
      handCursor(nullptr),
      savedCursor(nullptr),
      currentY(0)
{
    LoadHandCursor();
    ResetRenderState();
}

CHtmlLabel::~CHtmlLabel()
{
    if (handCursor)
        DestroyCursor(handCursor);
}

void CHtmlLabel::LoadHandCursor()
{
    // The hand of the Windows help program, or else the system's own.
    char folder[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    if (length > 0 && length < sizeof folder) {
        CString path = CString(folder) + "\\winhlp32.exe";
        if (HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
            if (HCURSOR hand = LoadCursorA(module, MAKEINTRESOURCEA(106)))
                handCursor = CopyIcon(hand);
            FreeLibrary(module);
        }
    }
    if (!handCursor) {
        if (HCURSOR hand = LoadCursorA(nullptr, IDC_HAND))
            handCursor = CopyIcon(hand);
    }
}

void CHtmlLabel::ResetRenderState()
{
    underlineDepth = boldDepth = italicDepth = strikeDepth = 0;
    subDepth = supDepth = 0;
    pendingRules = 0;
    ruleThickness = 2;
    inLink = FALSE;
    rightAligned = FALSE;
    linkRects.clear();
    linkTargets.RemoveAll();
}

CString CHtmlLabel::PlainText(const CString& markupText)
{
    // The walk of a paint, keeping the characters instead of drawing them.
    const CString text = EncodeEntities(markupText);
    const int lastClose = text.ReverseFind('>');
    const int length = text.GetLength();
    std::string out;
    out.reserve(static_cast<size_t>(length));
    int pos = 0;
    while (pos < length) {
        if (text[pos] == '<') {
            const Tag* tag = MatchTag(text, pos);
            const int end = tag ? TagEnd(text, pos, *tag, lastClose) : -1;
            if (end >= 0) {
                if (tag->id == TAG_HR)
                    out += "\r\n";
                pos = end;
                continue;
            }
            if (StartsWithNoCase(text, pos, "<BR>")) {
                out += "\r\n";
                pos += 4;
                continue;
            }
        }
        if (text[pos] == kEncoded) {
            out += pos + 1 < length ? DecodeEntity(text[pos + 1]) : ' ';
            pos += 2;
            continue;
        }
        out += text[pos++];
    }
    return CString(std::move(out));
}

void CHtmlLabel::SetHtmlText(LPCTSTR text, BOOL keepColors)
{
    ResetRenderState();
    scrollPos = 0;
    hovering = FALSE;
    savedCursor = nullptr;
    if (timerRunning && m_hWnd)
        KillTimer(m_hWnd, kHoverTimer);
    timerRunning = FALSE;
    if (!keepColors) {
        baseBkColor = GetSysColor(COLOR_WINDOW);
        baseTextColor = GetSysColor(COLOR_WINDOWTEXT);
        bkFromSystem = textFromSystem = true;
    }
    if (!m_hWnd) {
        markup = text ? text : "";
        return;
    }
    SetWindowText(text);
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

COLORREF CHtmlLabel::SetBkColor(LPCTSTR colorText)
{
    return SetBkColor(CHtmlColor(colorText).GetColor());
}

COLORREF CHtmlLabel::SetBkColor(COLORREF color)
{
    COLORREF previous = baseBkColor;
    baseBkColor = color;
    bkFromSystem = false;
    return previous;
}

COLORREF CHtmlLabel::SetTextColor(LPCTSTR colorText)
{
    return SetTextColor(CHtmlColor(colorText).GetColor());
}

COLORREF CHtmlLabel::SetTextColor(COLORREF color)
{
    COLORREF previous = baseTextColor;
    baseTextColor = color;
    textFromSystem = false;
    return previous;
}

void CHtmlLabel::SetLogFont(const LOGFONTA& logFont)
{
    ownFont = logFont;
    ownFontSet = TRUE;
}

void CHtmlLabel::AddAppCommand(HWND window, UINT message, WPARAM wParam, LPCSTR name)
{
    appCommands.push_back({window, message, wParam, CString(name)});
}

LOGFONTA CHtmlLabel::WindowLogFont() const
{
    HGDIOBJ windowFont = m_hWnd ? reinterpret_cast<HGDIOBJ>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
    if (!windowFont)
        windowFont = GetStockObject(SYSTEM_FONT);
    LOGFONTA logFont = {};
    GetObjectA(windowFont, sizeof logFont, &logFont);
    return logFont;
}

void CHtmlLabel::PreSubclassWindow()
{
    // Clicks must reach the label as STN_CLICKED.
    SetWindowLongA(m_hWnd, GWL_STYLE, GetWindowLongA(m_hWnd, GWL_STYLE) | SS_NOTIFY);
    CStatic::PreSubclassWindow();
    // The text the window came with is markup too.
    markup = GetWindowText();
    const CString plain = PlainText(markup);
    ::DefWindowProcA(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(plain.c_str()));
    LOGFONTA logFont = WindowLogFont();
    font.CreateFontIndirect(&logFont);
}

CSize CHtmlLabel::MeasureText(const CString& text)
{
    LOGFONTA logFont = ownFontSet ? ownFont : WindowLogFont();
    font.CreateFontIndirect(&logFont);
    HDC dc = GetDC(m_hWnd);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    SelectObject(dc, previous);
    ReleaseDC(m_hWnd, dc);
    return CSize(size);
}

LRESULT CHtmlLabel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(&client);
        DrawHtml(reinterpret_cast<HDC>(wParam), client);
        UpdateScrollBar(client.bottom - client.top);
        return 0;
    }
    case WM_ERASEBKGND:
        // The paint fills the whole client area itself.
        return TRUE;
    case WM_SETTEXT: {
        // The window keeps the plain text, for whoever reads it; the static
        // control's own handling would paint it at once.
        markup = lParam ? reinterpret_cast<const char*>(lParam) : "";
        const CString plain = PlainText(markup);
        LRESULT result = ::DefWindowProcA(m_hWnd, message, wParam, reinterpret_cast<LPARAM>(plain.c_str()));
        Invalidate();
        return result;
    }
    case WM_SIZE:
        // The lines wrap at the new width.
        Invalidate();
        break;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL: {
        RECT client;
        GetClientRect(&client);
        if (contentHeight <= client.bottom - client.top)
            break;
        const int notches = static_cast<short>(HIWORD(wParam));
        ScrollTo(scrollPos - notches * 3 * LineStep() / WHEEL_DELTA);
        return 0;
    }
    case WM_KEYDOWN:
        if (OnKeyDown(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_GETDLGCODE: {
        RECT client;
        GetClientRect(&client);
        if (contentHeight > client.bottom - client.top)
            return DLGC_WANTARROWS;
        break;
    }
    case WM_LBUTTONDOWN:
        if ((GetWindowLongA(m_hWnd, GWL_STYLE) & WS_TABSTOP) && ::GetFocus() != m_hWnd)
            ::SetFocus(m_hWnd);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus rectangle.
        Invalidate();
        break;
    case WM_SYSCOLORCHANGE:
        if (bkFromSystem)
            baseBkColor = GetSysColor(COLOR_WINDOW);
        if (textFromSystem)
            baseTextColor = GetSysColor(COLOR_WINDOWTEXT);
        Invalidate();
        break;
    case WM_TIMER:
        if (wParam == kHoverTimer) {
            OnTimer(wParam);
            return 0;
        }
        break;
    case WM_SETCURSOR:
        // Keep the hand: the class cursor must not replace it.
        if (hovering)
            return FALSE;
        break;
    case WM_DESTROY:
        if (timerRunning) {
            KillTimer(m_hWnd, kHoverTimer);
            timerRunning = FALSE;
        }
        break;
    }
    return CStatic::WindowProc(message, wParam, lParam);
}

BOOL CHtmlLabel::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == STN_CLICKED) {
        *result = 0;
        // A click that opens no link is left to the parent as well.
        return OnClicked();
    }
    return CStatic::OnChildNotify(message, wParam, lParam, result);
}

void CHtmlLabel::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client;
    GetClientRect(&client);
    int width = client.right - client.left, height = client.bottom - client.top;
    // Drawn off-screen and copied in one piece, so that a repaint (the hover
    // timer asks for one) does not flicker.
    HDC memory = width > 0 && height > 0 ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        DrawHtml(memory, client);
        if (::GetFocus() == m_hWnd)
            DrawFocusRect(memory, &client);
        BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    } else {
        DrawHtml(dc, client);
    }
    if (memory)
        DeleteDC(memory);
    EndPaint(m_hWnd, &ps);
    UpdateScrollBar(height);
}

int CHtmlLabel::LineStep()
{
    LOGFONTA logFont = ownFontSet ? ownFont : WindowLogFont();
    HFONT base = CreateFontIndirectA(&logFont);
    HDC dc = GetDC(m_hWnd);
    HGDIOBJ previous = SelectObject(dc, base ? static_cast<HGDIOBJ>(base) : GetStockObject(SYSTEM_FONT));
    const int height = TextExtent(dc, "abcdefgABCDEFG").cy;
    SelectObject(dc, previous);
    ReleaseDC(m_hWnd, dc);
    if (base)
        DeleteObject(base);
    return height > 0 ? height : 1;
}

void CHtmlLabel::UpdateScrollBar(int clientHeight)
{
    if (updatingScrollBar || !m_hWnd)
        return;
    updatingScrollBar = true;
    const bool scrollable = contentHeight > clientHeight;
    const int position = scrollable ? std::min(scrollPos, contentHeight - clientHeight) : 0;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = scrollable ? contentHeight - 1 : 0;
    info.nPage = scrollable ? static_cast<UINT>(clientHeight) : 0;
    info.nPos = position;
    // The bar comes and goes with the range.
    SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    // Only a pane that scrolls is worth a stop of the Tab key.
    const LONG style = GetWindowLongA(m_hWnd, GWL_STYLE);
    const LONG wanted = scrollable ? style | WS_TABSTOP : style & ~WS_TABSTOP;
    if (wanted != style)
        SetWindowLongA(m_hWnd, GWL_STYLE, wanted);
    if (position != scrollPos) {
        scrollPos = position;
        Invalidate();
    }
    updatingScrollBar = false;
}

void CHtmlLabel::ScrollTo(int position)
{
    RECT client;
    GetClientRect(&client);
    const int most = std::max(0, contentHeight - static_cast<int>(client.bottom - client.top));
    position = std::max(0, std::min(position, most));
    if (position == scrollPos)
        return;
    scrollPos = position;
    SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
    Invalidate();
}

void CHtmlLabel::OnVScroll(int code)
{
    RECT client;
    GetClientRect(&client);
    const int line = LineStep();
    const int page = std::max(line, static_cast<int>(client.bottom - client.top) - line);
    switch (code) {
    case SB_LINEUP: ScrollTo(scrollPos - line); break;
    case SB_LINEDOWN: ScrollTo(scrollPos + line); break;
    case SB_PAGEUP: ScrollTo(scrollPos - page); break;
    case SB_PAGEDOWN: ScrollTo(scrollPos + page); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(INT_MAX); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(m_hWnd, SB_VERT, &info))
            ScrollTo(info.nTrackPos);
        break;
    }
    }
}

bool CHtmlLabel::OnKeyDown(UINT key)
{
    static const struct {
        UINT key;
        int code;
    } kKeys[] = {{VK_UP, SB_LINEUP},     {VK_DOWN, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP},
                 {VK_NEXT, SB_PAGEDOWN}, {VK_HOME, SB_TOP},      {VK_END, SB_BOTTOM}};
    for (const auto& k : kKeys) {
        if (k.key == key) {
            OnVScroll(k.code);
            return true;
        }
    }
    return false;
}

void CHtmlLabel::DrawHtml(HDC dc, const RECT& client)
{
    CString text = EncodeEntities(markup);

    Layout layout;
    layout.client = client;
    layout.area = client;
    // The whole text is laid out from above the top by the scroll position;
    // only lines wholly inside the client area are drawn.
    layout.area.top = client.top - scrollPos;
    layout.area.bottom = client.top + kUnbounded;
    drawTop = client.top;
    drawBottom = client.bottom;
    pending.clear();
    layout.xOffset = 0;
    layout.textColor = baseTextColor;
    layout.bkColor = baseBkColor;
    layout.work = ownFontSet ? ownFont : WindowLogFont();
    layout.base = layout.work;
    layout.sizeChanged = false;
    layout.lastMetrics = {};
    layout.dcFont = GetCurrentObject(dc, OBJ_FONT);
    layout.lastClose = text.ReverseFind('>');
    layout.fontMade = false;
    layout.madeFrom = {};
    currentY = layout.area.top;
    layoutBottom = currentY;

    HBRUSH background = CreateSolidBrush(baseBkColor);
    FillRect(dc, &client, background);
    DeleteObject(background);

    ResetRenderState();
    SetBkMode(dc, OPAQUE);

    int pos = 0;
    const int length = text.GetLength();
    while (pos < length) {
        if (text[pos] == '<' && ApplyTag(dc, layout, text, pos))
            continue;
        int end;
        CString run;
        if (StartsWithNoCase(text, pos, "<BR>")) {
            end = pos + 4;
            run = "\r\n";
        } else {
            int next = text.Find('<', pos);
            if (next < 0)
                end = length;
            else if (next > pos)
                end = next;
            else
                end = pos + 1;  // a "<" that opened no tag
            run = text.Mid(pos, end - pos);
        }
        pos = end;
        DrawRun(dc, layout, run);
    }
    FlushAlignedLine(dc, layout.area);
    contentHeight = layoutBottom - (client.top - scrollPos);
    SelectObject(dc, layout.dcFont);
}

void CHtmlLabel::FlushAlignedLine(HDC dc, const RECT& area)
{
    if (pending.empty())
        return;
    // The aligned part as laid out from the left, moved as one: centred in
    // the width, or ending at the right edge; never left of where it was laid.
    const int width = area.right - area.left;
    const int end = pending.back().x + pending.back().width;
    const int shift = std::max(0, pending.front().centred ? (width - end) / 2 : width - end);
    const UINT align = SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    const COLORREF textColor = GetTextColor(dc), bkColor = GetBkColor(dc);
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    std::vector<int> advances;
    for (const Piece& piece : pending) {
        HFONT made = CreateFontIndirectA(&piece.font);
        if (made)
            SelectObject(dc, made);
        ::SetTextColor(dc, piece.textColor);
        ::SetBkColor(dc, piece.bkColor);
        DrawLine(dc, area.left + piece.x + shift, piece.y, piece.text, INT_MAX, advances);
        SelectObject(dc, current);
        if (made)
            DeleteObject(made);
    }
    ::SetTextColor(dc, textColor);
    ::SetBkColor(dc, bkColor);
    SetTextAlign(dc, align);
    for (size_t k = pendingLinks; k < linkRects.size(); ++k)
        OffsetRect(&linkRects[k], shift, 0);
    pending.clear();
}

bool CHtmlLabel::ApplyTag(HDC dc, Layout& layout, const CString& text, int& pos)
{
    const Tag* tag = MatchTag(text, pos);
    if (!tag)
        return false;
    const int nameEnd = pos + static_cast<int>(std::strlen(tag->text));
    // A tag whose ">" never comes is no tag: it shows as text.
    const int end = TagEnd(text, pos, *tag, layout.lastClose);
    if (end < 0)
        return false;
    const CString attributes = tag->hasAttributes ? text.Mid(nameEnd, end - 1 - nameEnd) : CString();
    pos = end;

    switch (tag->id) {
    case TAG_B: Increment(boldDepth); break;
    case TAG_END_B: Decrement(boldDepth); break;
    case TAG_I: Increment(italicDepth); break;
    case TAG_END_I: Decrement(italicDepth); break;
    case TAG_U: Increment(underlineDepth); break;
    case TAG_END_U: Decrement(underlineDepth); break;
    case TAG_STRIKE: Increment(strikeDepth); break;
    case TAG_END_STRIKE: Decrement(strikeDepth); break;
    case TAG_SUB: Increment(subDepth); break;
    case TAG_END_SUB: Decrement(subDepth); break;
    case TAG_SUP: Increment(supDepth); break;
    case TAG_END_SUP: Decrement(supDepth); break;
    case TAG_BIG:
    case TAG_END_SMALL:
        StepHeight(layout.work, true);
        break;
    case TAG_END_BIG:
    case TAG_SMALL:
        StepHeight(layout.work, false);
        break;
    case TAG_FONT: {
        // Words COLOR, BGCOLOR, FACE and SIZE take the text between the next
        // two double quotes; other words are skipped.
        const char* a = attributes;
        const int n = attributes.GetLength();
        int p = 0;
        while (p < n) {
            if (IsBlank(a[p])) {
                ++p;
                continue;
            }
            int which = -1;
            static const char* const kNames[] = {"COLOR", "BGCOLOR", "FACE", "SIZE"};
            for (int k = 0; k < 4 && which < 0; ++k) {
                if (StartsWithNoCase(attributes, p, kNames[k]))
                    which = k;
            }
            if (which < 0) {
                while (p < n && !IsBlank(a[p]))
                    ++p;
                continue;
            }
            int open = attributes.Find('"', p);
            if (open < 0)
                break;
            int close = attributes.Find('"', open + 1);
            if (close < 0) {
                p = open + 1;
                continue;
            }
            std::string value = DecodeEntities(a + open + 1, close - open - 1);
            p = close + 1;
            switch (which) {
            case 0:
                layout.textColor = CHtmlColor(value.c_str()).GetColor();
                break;
            case 1:
                layout.bkColor = CHtmlColor(value.c_str()).GetColor();
                break;
            case 2:
                lstrcpynA(layout.work.lfFaceName, value.c_str(), LF_FACESIZE);
                break;
            case 3:
                layout.work.lfHeight = ClampFontHeight(static_cast<long long>(layout.work.lfHeight) - ReadInt(value.c_str()));
                layout.sizeChanged = true;
                break;
            }
        }
        break;
    }
    case TAG_END_FONT:
        layout.textColor = baseTextColor;
        layout.bkColor = baseBkColor;
        layout.work = layout.base;
        if (layout.sizeChanged) {
            // The big text's descent, before the next line.
            currentY += layout.lastMetrics.tmDescent;
            layout.sizeChanged = false;
        }
        break;
    case TAG_CODE:
        lstrcpynA(layout.work.lfFaceName, "Courier New", LF_FACESIZE);
        break;
    case TAG_END_CODE:
        layout.work = layout.base;
        break;
    case TAG_A:
        layout.target = DecodeEntities(attributes, attributes.GetLength());
        inLink = TRUE;
        break;
    case TAG_END_A:
        inLink = FALSE;
        break;
    case TAG_RIGHT:
        rightAligned = TRUE;
        break;
    case TAG_END_RIGHT:
        rightAligned = FALSE;
        break;
    case TAG_HR: {
        const char* a = attributes;
        const int n = attributes.GetLength();
        int p = 0;
        while (p < n) {
            if (IsBlank(a[p])) {
                ++p;
                continue;
            }
            if (StartsWithNoCase(attributes, p, "SIZE")) {
                int equals = attributes.Find('=', p);
                if (equals < 0)
                    break;
                ruleThickness = Clamp(ReadInt(a + equals + 1), 0, kMaxRuleThickness);
                p = equals + 1;
            }
            while (p < n && !IsBlank(a[p]))
                ++p;
        }
        // A rule always starts on a new line and is drawn after the break.
        Increment(pendingRules);
        DrawRun(dc, layout, "\r\n");
        break;
    }
    }
    return true;
}

void CHtmlLabel::DrawRun(HDC dc, Layout& layout, const CString& run)
{
    if (!ownFontSet) {
        layout.work.lfWeight = boldDepth ? FW_BOLD : FW_NORMAL;
        layout.work.lfItalic = italicDepth ? TRUE : FALSE;
        layout.work.lfUnderline = underlineDepth ? TRUE : FALSE;
        layout.work.lfStrikeOut = strikeDepth ? TRUE : FALSE;
    }
    // The run's font replaces the previous one, which is no longer selected
    // by the time it is deleted. A run in the same font as the one before
    // keeps it: a text of many short runs would otherwise spend its time
    // making fonts.
    if (!layout.fontMade || std::memcmp(&layout.madeFrom, &layout.work, sizeof layout.work) != 0) {
        if (HFONT made = CreateFontIndirectA(&layout.work)) {
            SelectObject(dc, made);
            font.DeleteObject();
            font.m_hObject = made;
        }
        layout.madeFrom = layout.work;
        layout.fontMade = true;
        layout.lastMetrics = {};
        GetTextMetricsA(dc, &layout.lastMetrics);
    }
    ::SetTextColor(dc, layout.textColor);
    ::SetBkColor(dc, layout.bkColor);
    const TEXTMETRICA& metrics = layout.lastMetrics;

    int shift = 0;
    const int half = metrics.tmAscent / 2;
    if (subDepth)
        shift += half;
    if (supDepth)
        shift -= half;
    layout.area.top += shift;
    currentY += shift;

    layout.xOffset = LayoutRun(dc, run, layout.area, layout.xOffset);
    if (run == "\r\n")
        layout.xOffset = 0;

    layout.area.top -= shift;
    currentY -= shift;

    if (inLink) {
        SIZE extent = TextExtent(dc, DecodeEntities(run, run.GetLength()));
        RECT hit = {layout.xOffset - extent.cx, layout.area.top, layout.xOffset, layout.area.top + extent.cy};
        linkRects.push_back(hit);
        linkTargets.Add(layout.target);
        if (!timerRunning && m_hWnd) {
            SetTimer(kHoverTimer, kHoverMilliseconds);
            timerRunning = TRUE;
        }
    }

    while (pendingRules > 0) {
        if (layout.area.top >= drawTop && layout.area.top < drawBottom) {
            HPEN pen = CreatePen(PS_SOLID, ruleThickness, layout.textColor);
            HGDIOBJ previous = SelectObject(dc, pen);
            MoveToEx(dc, layout.client.left, layout.area.top, nullptr);
            LineTo(dc, layout.client.right, layout.area.top);
            SelectObject(dc, previous);
            DeleteObject(pen);
        }
        layout.area.top += ruleThickness;
        layoutBottom = std::max(layoutBottom, static_cast<int>(layout.area.top));
        currentY += ruleThickness;
        layout.xOffset = 0;
        --pendingRules;
    }
}

int CHtmlLabel::LayoutRun(HDC dc, const CString& run, RECT& area, int xOffset)
{
    if (area.top >= area.bottom - 1)
        return 0;
    const int lineHeight = TextExtent(dc, "abcdefgABCDEFG").cy;
    SetTextJustification(dc, 0, 0);

    const LONG style = m_hWnd ? GetWindowLongA(m_hWnd, GWL_STYLE) : 0;
    const bool centred = (style & SS_TYPEMASK) == SS_CENTER;

    const char* s = run;
    const int n = run.GetLength();
    int i = 0;
    // Blanks at the start of a run separate it from the run before on the
    // same line; at the start of a line they are dropped.
    if (xOffset == 0) {
        while (i < n && s[i] == ' ')
            ++i;
    }

    int result = xOffset;
    bool firstLine = true;
    std::string line, word;
    std::vector<int> advances;
    for (;;) {
        const int lineX = firstLine ? xOffset : 0;
        const int limit = area.right - lineX - 2;
        line.clear();
        bool hardBreak = false;
        bool wrapFirst = false;
        for (;;) {
            // The next word: up to and including a blank, or up to a line
            // feed (which becomes a blank and breaks the line).
            const int wordStart = i;
            bool lineFeed = false;
            word.clear();
            while (i < n) {
                char c = s[i++];
                if (c == '\r')
                    continue;
                if (c == '\n') {
                    word += ' ';
                    lineFeed = true;
                    break;
                }
                if (c == kEncoded) {
                    // An entity's character never ends the word.
                    word += i < n ? DecodeEntity(s[i++]) : ' ';
                    continue;
                }
                word += c;
                if (c == ' ')
                    break;
            }
            if (word.empty())
                break;
            const bool fits = TextExtent(dc, line + word).cx < limit;
            if (!fits && !line.empty()) {
                i = wordStart;  // for the next line
                break;
            }
            if (!fits && firstLine && xOffset > 0 && !lineFeed) {
                // The line holds text of earlier runs: the word starts the next line.
                i = wordStart;
                wrapFirst = true;
                break;
            }
            // It fits, or it is too wide for any line and stands on its own.
            line += word;
            if (lineFeed) {
                hardBreak = true;
                break;
            }
        }
        if (wrapFirst) {
            firstLine = false;
            FlushAlignedLine(dc, area);
            currentY += lineHeight;
            result = 0;
            if (currentY > area.bottom - lineHeight)
                break;
            continue;
        }
        if (line.empty())
            break;

        const int x = area.left + lineX;
        int width;
        if (currentY >= drawTop && currentY + lineHeight <= drawBottom) {
            if (rightAligned || centred) {
                // Drawn once the line is complete.
                width = TextExtent(dc, line).cx;
                if (pending.empty())
                    pendingLinks = linkRects.size();
                Piece piece = {line, {}, GetTextColor(dc), GetBkColor(dc), lineX, currentY, width, centred && !rightAligned};
                GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof piece.font, &piece.font);
                pending.push_back(std::move(piece));
            } else {
                SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
                // A line from the left shows nothing past the area's right edge.
                width = DrawLine(dc, x, currentY, line, area.right - x, advances);
            }
        } else {
            width = TextExtent(dc, line).cx;
        }
        layoutBottom = std::max(layoutBottom, currentY + lineHeight);
        result = x + width;
        firstLine = false;
        // The last line of a run stays open for the next run.
        if (i < n || hardBreak) {
            FlushAlignedLine(dc, area);
            currentY += lineHeight;
        }
        // Below the area nothing more can be drawn; the rest is not laid out.
        if (currentY > area.bottom - lineHeight || i >= n)
            break;
    }
    area.top = currentY > area.bottom - lineHeight ? area.bottom : currentY;
    return result;
}

void CHtmlLabel::OnTimer(UINT_PTR)
{
    if (linkRects.empty())
        return;
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return;
    bool overLink = false;
    for (size_t k = 0; k < linkRects.size() && LinkVisibleAt(cursor); ++k) {
        RECT screen = linkRects[k];
        MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
        if (PtInRect(&screen, cursor)) {
            overLink = true;
            break;
        }
    }
    if (overLink) {
        if (handCursor) {
            HCURSOR replaced = SetCursor(handCursor);
            if (!savedCursor && replaced != handCursor)
                savedCursor = replaced;
            hovering = TRUE;
        }
        return;
    }
    hovering = FALSE;
    if (savedCursor) {
        SetCursor(savedCursor);
        savedCursor = nullptr;
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
}

// Whether the label itself is what the screen shows at that point: shown,
// not covered by another window, and inside its client area.
bool CHtmlLabel::LinkVisibleAt(POINT screen) const
{
    if (!IsWindowVisible(m_hWnd) || WindowFromPoint(screen) != m_hWnd)
        return false;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return PtInRect(&client, screen) != FALSE;
}

BOOL CHtmlLabel::OnClicked()
{
    POINT cursor;
    if (!GetCursorPos(&cursor))
        return FALSE;
    ScreenToClient(m_hWnd, &cursor);
    for (size_t i = 0; i < linkRects.size(); ++i) {
        if (PtInRect(&linkRects[i], cursor)) {
            // A command may give the label a new text, so keep the target.
            CString target = linkTargets[i];
            return ActivateLink(target, SW_SHOW);
        }
    }
    return FALSE;
}

BOOL CHtmlLabel::ActivateLink(const CString& target, int showCommand)
{
    int first = 0, last = target.GetLength();
    while (first < last && target[first] == '"')
        ++first;
    while (last > first && target[last - 1] == '"')
        --last;
    const CString link = target.Mid(first, last - first);

    if (_strnicmp(link, "APP:", 4) == 0) {
        const CString name = link.Mid(4);
        for (const AppCommand& command : appCommands) {
            if (_stricmp(command.name, name) == 0) {
                if (!IsWindow(command.window))
                    return FALSE;
                ::SendMessageA(command.window, command.message, command.wParam, 0);
                return TRUE;
            }
        }
        return FALSE;
    }

    char canonical[1024] = "";
    DWORD size = sizeof canonical;
    if (!InternetCanonicalizeUrlA(link, canonical, &size, ICU_ENCODE_SPACES_ONLY))
        return FALSE;
    const CString url = canonical;
    HINSTANCE opened = ShellExecuteA(nullptr, "open", url, nullptr, nullptr, showCommand);
    if (reinterpret_cast<INT_PTR>(opened) > 32)
        return TRUE;
    return OpenWithBrowserCommand(url, showCommand);
}

BOOL CHtmlLabel::OpenWithBrowserCommand(const CString& url, int showCommand)
{
    CString documentClass, registered;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", &documentClass))
        return FALSE;
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, documentClass + "\\shell\\open\\command", &registered))
        return FALSE;
    const CString command = MakeBrowserCommand(registered, url);
    if (command.IsEmpty())
        return FALSE;
    return WinExec(command, static_cast<UINT>(showCommand)) > 32;
}

CString CHtmlLabel::MakeBrowserCommand(const CString& registered, const CString& url)
{
    for (int i = 0; i < url.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == '"' || c < 0x20 || c == 0x7F)
            return CString();
    }
    int cut = registered.Find("\"%1\"");
    if (cut < 0)
        cut = registered.Find("%1");
    const CString program = cut < 0 ? registered : registered.Left(cut);
    return program + " \"" + url + "\"";
}

CString CHtmlLabel::EscapeText(const CString& text)
{
    CString escaped;
    for (int i = 0; i < text.GetLength(); ++i) {
        switch (char c = text[i]) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}
