/*
 * Keeps a LOGFONT, the font made from it and a text colour in step, and turns the description and
 * colour into one line of text and back. logFont is the source: the constructors, assignment,
 * FromString and an accepted dialog fill it first and then call UpdateFont, so code that writes
 * logFont directly must do the same. The colour is separate from the font and reaches a device
 * context only through SetColor.
 */
#include "controls/ColourFont.h"

#include "controls/FontEx.h"

#include <cstdlib>
#include <cstring>

CColourFont::CColourFont()
{
    std::memset(&logFont, 0, sizeof logFont);
    // A negative height asks for the character height without internal leading; a positive one
    // would mean the cell height and give smaller letters.
    logFont.lfHeight = -12;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfQuality = PROOF_QUALITY;
    logFont.lfPitchAndFamily = FF_ROMAN | VARIABLE_PITCH;
    std::strcpy(logFont.lfFaceName, "Times New Roman");
    UpdateFont();
}

// The font object is not copied: each value makes its own from the copied description.
CColourFont::CColourFont(const CColourFont& other) : logFont(other.logFont), color(other.color), dc(other.dc)
{
    UpdateFont();
}

CColourFont& CColourFont::operator=(const CColourFont& other)
{
    if (this != &other) {
        logFont = other.logFont;
        color = other.color;
        dc = other.dc;
        UpdateFont();
    }
    return *this;
}

void CColourFont::UpdateFont()
{
    font.CreateFontIndirect(&logFont);
}

void CColourFont::SetColor(COLORREF colour)
{
    color = colour;
    if (dc)
        SetTextColor(dc, colour);
}

// FromString reads the fields by position, so the order here must match it. A newly constructed
// value gives "-12,0,0,0,400,0,0,0,0,0,0,2,18,Times New Roman,0".
CString CColourFont::ToString() const
{
    const LOGFONTA& f = logFont;
    CString text;
    text.Format("%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%s", static_cast<int>(f.lfHeight),
                static_cast<int>(f.lfWidth), static_cast<int>(f.lfEscapement), static_cast<int>(f.lfOrientation),
                static_cast<int>(f.lfWeight), f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet,
                f.lfOutPrecision, f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily, f.lfFaceName);
    CString colour;
    colour.Format("%u", static_cast<unsigned>(color));
    return text + "," + colour;
}

void CColourFont::FromString(const CString& text)
{
    const char* rest = text.c_str();
    // One field up to the next comma; without a comma the field is empty and
    // the rest stays for the next one.
    auto nextField = [&rest]() -> CString {
        const char* comma = std::strchr(rest, ',');
        if (!comma)
            return CString();
        CString field(rest, static_cast<int>(comma - rest));
        rest = comma + 1;
        return field;
    };

    LOGFONTA f;
    std::memset(&f, 0, sizeof f);
    f.lfHeight = std::atol(nextField());
    f.lfWidth = std::atol(nextField());
    f.lfEscapement = std::atol(nextField());
    f.lfOrientation = std::atol(nextField());
    f.lfWeight = std::atol(nextField());
    f.lfItalic = static_cast<BYTE>(std::atoi(nextField()));
    f.lfUnderline = static_cast<BYTE>(std::atoi(nextField()));
    f.lfStrikeOut = static_cast<BYTE>(std::atoi(nextField()));
    f.lfCharSet = static_cast<BYTE>(std::atoi(nextField()));
    f.lfOutPrecision = static_cast<BYTE>(std::atoi(nextField()));
    f.lfClipPrecision = static_cast<BYTE>(std::atoi(nextField()));
    f.lfQuality = static_cast<BYTE>(std::atoi(nextField()));
    f.lfPitchAndFamily = static_cast<BYTE>(std::atoi(nextField()));
    CString face = nextField();
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    f.lfFaceName[LF_FACESIZE - 1] = '\0';
    logFont = f;
    UpdateFont();
    // The colour is the last field and has no comma after it, so it is read from what nextField
    // left over.
    color = static_cast<COLORREF>(std::atol(rest));
}

int CColourFont::ChooseFont(CFont* initial, CDC* printerDC, CWnd* parent)
{
    // The dialog works on a copy, so cancelling leaves logFont as it was.
    LOGFONTA start = logFont;
    if (initial && initial->m_hObject)
        initial->GetLogFont(&start);
    CFontEx dialog(&start, CF_SCREENFONTS | CF_EFFECTS, printerDC, parent);
    dialog.m_cf.rgbColors = color;
    int result = static_cast<int>(dialog.DoModal());
    if (result == IDOK) {
        dialog.GetCurrentFont(&logFont);
        UpdateFont();
        SetColor(dialog.m_cf.rgbColors);
    }
    return result;
}
