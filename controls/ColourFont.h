// CColourFont: a font and a text colour as one value, with the one-line text
// form in which the settings keep it: 13 LOGFONT numbers, the face name and
// the colour, separated by commas.
#pragma once

#include "framework/DC.h"
#include "framework/Font.h"
#include "framework/String.h"
#include "framework/Win.h"

class CWnd;

class CColourFont {
public:
    CColourFont();
    CColourFont(const CColourFont& other);
    CColourFont& operator=(const CColourFont& other);

    CString ToString() const;
    // Never fails: a damaged text gives zeros for what it lacks.
    void FromString(const CString& text);

    COLORREF GetColor() const { return color; }
    void SetColor(COLORREF colour);

    // Recreates font from logFont.
    void UpdateFont();

    // Lets the user change font and colour in the font dialog, starting from
    // initial (or, when null, from this value). Returns the dialog's result;
    // only IDOK changes anything.
    int ChooseFont(CFont* initial = nullptr, CDC* printerDC = nullptr, CWnd* parent = nullptr);

    CFont font;
    LOGFONTA logFont;
    COLORREF color = 0;
    HDC dc = nullptr;
};
