// CColourPicker: a push button that shows a colour and drops down a palette
// to change it: 40 colours, "Automatisk" (the default colour) and
// "Fler färger..." (the system's colour dialog, for any colour). When the
// user has picked a colour it sends UWM_COLOURPICKED to its parent.
//
// The button draws itself: attaching it makes the button owner-drawn, and
// the parent, a framework window, offers it WM_DRAWITEM and its clicks.
// Keys: Space, F4 or Alt+Down open the palette; while it is open the arrows,
// Home and End move, Enter and Space pick, Escape, F4 and Alt+Up close it
// unchanged, and Tab closes it and moves on to the next control.
#pragma once

#include "framework/ColourPalette.h"
#include "framework/Wnd.h"

// To the parent: wParam the colour picked, lParam the button's control id.
constexpr UINT UWM_COLOURPICKED = WM_USER + 1004;

class CColourPicker : public CWnd {
public:
    CColourPicker();

    COLORREF GetColour() const { return colour_; }
    // Shows colour; sends nothing (only the user's pick is reported).
    void SetColour(COLORREF colour);

    // What "Automatisk" picks; the system's window text colour unless set.
    COLORREF GetDefaultColour() const { return defaultColour_; }
    void SetDefaultColour(COLORREF colour) { defaultColour_ = colour; }

    // Opens the palette, or closes it when it is open.
    void OpenPalette();
    bool IsPaletteOpen() const { return palette_.IsOpen(); }
    // The drop-down, for whoever needs to see into it (the tests do).
    CColourPalette& GetPalette() { return palette_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void PreSubclassWindow() override;

private:
    void Draw(const DRAWITEMSTRUCT& item);
    void OnPaletteClosed(int entry);
    void ChooseOtherColour();
    void Pick(COLORREF colour);

    COLORREF colour_ = 0;
    COLORREF defaultColour_;
    CColourPalette palette_;
    // Space picked in the palette: its key-up must not click the button.
    bool swallowSpaceUp_ = false;
};
