// COsdWnd: one line of text floating over the desktop in the OSD font and
// colour, with no frame and no background. It fades in, stays, fades out,
// hides itself and tells its owner. Mouse clicks pass through it, and it is
// never activated: a tool window, owned by the window its creator names.
#pragma once

#include "controls/ColourFont.h"
#include "controls/HtmlLabel.h"
#include "framework/Dialog.h"
#include "reminders/ReminderOwner.h"

class COsdWnd : public CDialog {
public:
    COsdWnd(CReminderOwner* owner, CWnd* parent);
    ~COsdWnd() override;

    BOOL OnInitDialog() override;

    // Shows a line of plain text (not markup: "&" and "<" show as
    // themselves) for the given seconds; with noFade at full opacity at
    // once, until the window is destroyed.
    void Show(CString text, CColourFont* font, int seconds, BOOL noFade);
    // justify -1 keeps the current one. Before the first Show it only stores.
    void SetPosition(int xPercent, int yPercent, int justify, int dx, int dy);

    CHtmlLabel label;
    CReminderOwner* owner;
    COLORREF keyColor;
    UINT_PTR timerId;
    int elapsed;   // ms counted by the fade timer, 10 per tick
    int alpha;     // 0..255
    int duration;  // ms of full visibility
    int xPercent;
    int yPercent;
    int id;        // slot number; the fade timer's id is id + 100
    int textWidth;   // -1 until shown
    int textHeight;
    int justify;   // 0 text starts at the position, 1 centred on it, 2 ends at it
    // The window whose monitor the display shows on; null: its owner's.
    HWND monitorWindow = nullptr;

    // The transparent colour for a text colour: each component moved 5 away.
    static COLORREF KeyColorFor(COLORREF textColor);
    // percent of length with the single-precision factor 0.01, truncated
    // (50 % of 1024 is 511).
    static int PercentOf(int percent, int length);
    // Where a text of this size goes in area (a monitor's work area): the
    // percentages of the area from its corner, the text's left edge, middle
    // or right edge there by justify, its middle at the height.
    static POINT Origin(const RECT& area, int xPercent, int yPercent, int justify, int textWidth, int textHeight);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnTimer(UINT_PTR timer);
    void Place(int dx, int dy);
    void SetLayered(COLORREF key, int opacity);
};
