// CHtmlLabel: a static text control that draws its window text as a small
// subset of HTML.
//
// Tags (case-insensitive): <B> <I> <U> <STRIKE> <BIG> <SMALL> <SUB> <SUP>
// <CODE> <RIGHT> and their closing forms; <FONT COLOR="" BGCOLOR="" FACE=""
// SIZE=""> and </FONT>, which returns to the base font and colours; <BR>;
// <HR SIZE=n>, a rule on a line of its own; <A HREF=target> and </A>.
// Entities (exact case): &amp; &bull; &copy; &euro; &gt; &iquest; &lt;
// &nbsp; (a blank that never breaks) &para; &pound; &quot; &reg; &trade;.
// Anything else is drawn as text.
//
// Every paint walks the text afresh, keeps the formatting in a few counters
// and a working LOGFONT, and draws each run between tags at once with word
// wrap; a centred line (SS_CENTER) or the right-aligned part of a line is laid
// out whole first, then moved into place. Links are recorded during the paint
// as hit rectangles; a timer shows a hand cursor where one can be seen under
// the pointer, and a click on one opens its target.
//
// The window text (WM_GETTEXT, what a screen reader reads) is the plain text
// shown; the markup is GetHtmlText. A text longer than the label scrolls: a
// vertical scroll bar, the wheel, and (the label is then a tab stop) the
// arrow, page and Home/End keys. The parent should pass WM_SYSCOLORCHANGE on:
// colours that are the system's follow it.
#pragma once

#include <vector>

#include "framework/Font.h"
#include "framework/Size.h"
#include "framework/Static.h"
#include "framework/String.h"
#include "framework/StringArray.h"

class CHtmlLabel : public CStatic {
public:
    CHtmlLabel();
    ~CHtmlLabel() override;

    // Takes a new text: a fresh render state (and, unless keepColors, the
    // system's window colours), then an immediate redraw.
    void SetHtmlText(LPCTSTR text, BOOL keepColors);
    // The markup being shown.
    const CString& GetHtmlText() const { return markup; }
    // The plain text markup shows: no tags, entities as their characters,
    // <BR> and <HR> as line breaks.
    static CString PlainText(const CString& markup);

    // The scroll position in pixels, and the height of the whole text laid out at the last paint.
    int GetScrollOffset() const { return scrollPos; }
    int GetContentHeight() const { return contentHeight; }

    // The base colours; each returns the previous one. The text forms take
    // a colour text as CHtmlColor reads it.
    virtual COLORREF SetBkColor(LPCTSTR colorText);
    virtual COLORREF SetBkColor(COLORREF color);
    virtual COLORREF SetTextColor(LPCTSTR colorText);
    virtual COLORREF SetTextColor(COLORREF color);

    // From now on the base font is this one instead of the window's font;
    // the bold, italic, underline and strike-out tags then leave it alone.
    void SetLogFont(const LOGFONTA& logFont);

    // The extent of the whole raw text (tags are not interpreted) in the base font.
    CSize MeasureText(const CString& text);

    // A target for "APP:name" links: a click sends message with wParam to window.
    void AddAppCommand(HWND window, UINT message, WPARAM wParam, LPCSTR name);

    // Draws the window text over client into dc, as a paint of the window does.
    void DrawHtml(HDC dc, const RECT& client);

    // Opens a link target as a click on it does; TRUE when it was opened.
    BOOL ActivateLink(const CString& target, int showCommand);

    // The links of the last paint, in text order, in client coordinates.
    int GetLinkCount() const { return static_cast<int>(linkRects.size()); }
    RECT GetLinkRect(int index) const { return linkRects[static_cast<size_t>(index)]; }
    CString GetLinkTarget(int index) const { return linkTargets[static_cast<size_t>(index)]; }
    bool IsHoverTimerRunning() const { return timerRunning != FALSE; }

    // The command line that opens url with the browser command registered
    // for ".htm": the command up to its "%1" and the quoted url. Empty when
    // the url holds a double quote or a control character, which could
    // otherwise end the quoted argument or the line.
    static CString MakeBrowserCommand(const CString& registered, const CString& url);

    // Plain text as markup that shows it unchanged: "&", "<", ">" and '"'
    // as entities, so a listing text can add no tag and no link.
    static CString EscapeText(const CString& text);

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    struct AppCommand {
        HWND window;
        UINT message;
        WPARAM wParam;
        CString name;
    };
    struct Layout;

    void ResetRenderState();
    void LoadHandCursor();
    void OnPaint();
    void OnTimer(UINT_PTR id);
    bool LinkVisibleAt(POINT screen) const;
    void UpdateScrollBar(int clientHeight);
    void ScrollTo(int position);
    void OnVScroll(int code);
    bool OnKeyDown(UINT key);
    int LineStep();
    void FlushAlignedLine(HDC dc, const RECT& area);
    BOOL OnClicked();
    LOGFONTA WindowLogFont() const;

    bool ApplyTag(HDC dc, Layout& layout, const CString& text, int& pos);
    void DrawRun(HDC dc, Layout& layout, const CString& run);
    int LayoutRun(HDC dc, const CString& run, RECT& area, int xOffset);
    BOOL OpenWithBrowserCommand(const CString& url, int showCommand);

    COLORREF baseBkColor;
    COLORREF baseTextColor;
    LOGFONTA ownFont;
    BOOL ownFontSet;
    int underlineDepth;
    int boldDepth;
    int italicDepth;
    int strikeDepth;
    int subDepth;
    int supDepth;
    int pendingRules;
    int ruleThickness;
    CFont font;
    BOOL inLink;
    BOOL rightAligned;
    std::vector<RECT> linkRects;
    CStringArray linkTargets;
    BOOL timerRunning;
    BOOL hovering;
    HCURSOR handCursor;
    HCURSOR savedCursor;
    int currentY;
    std::vector<AppCommand> appCommands;
    CString markup;
    bool bkFromSystem = true, textFromSystem = true;
    int scrollPos = 0;
    int contentHeight = 0;
    int layoutBottom = 0;  // the lowest line end of the paint under way
    int drawTop = 0, drawBottom = 0;  // whole lines in this band are drawn
    bool updatingScrollBar = false;
    // The pieces of the aligned part of the open line, drawn when it ends.
    struct Piece {
        std::string text;
        LOGFONTA font;
        COLORREF textColor, bkColor;
        int x, y, width;
        bool centred;
    };
    std::vector<Piece> pending;
    size_t pendingLinks = 0;  // the link rectangles from here on move with them
};
