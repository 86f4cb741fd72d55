// CColourPalette: the drop-down of a colour picker. One row "Automatisk", a
// grid of 40 colours and one row "Fler färger...". It never takes the
// keyboard focus: the picker keeps it and hands the palette its keys. While
// open the palette holds the mouse capture, so a click anywhere outside it
// closes it without a choice, as a drop-down list does.
#pragma once

#include <functional>

#include "framework/Wnd.h"

class CColourPalette : public CWnd {
public:
    // Entries: the colours are 0..ColourCount-1.
    static constexpr int Columns = 8;
    static constexpr int Rows = 5;
    static constexpr int ColourCount = Columns * Rows;
    static constexpr int Automatic = -1;
    static constexpr int MoreColours = ColourCount;
    static constexpr int NoEntry = -2;

    static COLORREF PaletteColour(int entry);
    // The grid entry showing colour, or NoEntry.
    static int FindColour(COLORREF colour);

    // Called once when the palette closes, with the chosen entry or NoEntry.
    using CloseHandler = std::function<void(int entry)>;

    CColourPalette() = default;
    ~CColourPalette() override;

    // Drops the palette below anchor (screen coordinates), or above it where
    // the screen ends. current is marked and has the keyboard first;
    // automatic is the colour the "Automatisk" row shows.
    BOOL Open(HWND owner, const RECT& anchor, COLORREF current, COLORREF automatic, HFONT font,
              CloseHandler onClose);
    // Closes without a choice; nothing happens when it is not open.
    void Cancel();
    bool IsOpen() const { return m_hWnd != nullptr && open_; }

    // A key the owner received while the palette is open. Arrows, Home and
    // End move, Enter and Space choose, Escape, F4 and Alt+Up cancel.
    // TRUE when the key was the palette's.
    BOOL HandleKey(UINT key, bool alt);

    // The entry under the keyboard and the mouse.
    int GetHotEntry() const { return hot_; }
    // Where an entry sits, in client coordinates; empty for NoEntry.
    RECT GetEntryRect(int entry) const;
    int HitTest(POINT client) const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout(HDC dc);
    void Paint(HDC dc);
    void DrawTextRow(HDC dc, int entry, const char* text, COLORREF swatch, bool showSwatch);
    void SetHot(int entry);
    void Close(int entry);
    void Move(int dx, int dy);

    HFONT font_ = nullptr;
    COLORREF current_ = 0;
    COLORREF automatic_ = 0;
    int hot_ = NoEntry;
    int lastColumn_ = 0;
    bool open_ = false;
    CloseHandler onClose_;

    // Layout in pixels, from the font and the screen's resolution.
    int margin_ = 4;
    int cell_ = 18;
    int rowHeight_ = 22;
    int width_ = 0;
    int height_ = 0;
};
