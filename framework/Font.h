// CFont: an owned GDI font.
#pragma once

#include "framework/Win.h"

// Holds at most one GDI font and deletes it in the destructor. Copying is off because two objects
// with one handle would both delete it.
class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    BOOL CreateFontIndirect(const LOGFONTA* logFont)
    {
        // The old font goes first, so a failed creation leaves the object empty.
        DeleteObject();
        m_hObject = ::CreateFontIndirectA(logFont);
        return m_hObject != nullptr;
    }
    void DeleteObject()
    {
        if (m_hObject) {
            ::DeleteObject(m_hObject);
            m_hObject = nullptr;
        }
    }
    int GetLogFont(LOGFONTA* logFont) const { return ::GetObjectA(m_hObject, sizeof(LOGFONTA), logFont); }
    operator HFONT() const { return m_hObject; }

    HFONT m_hObject = nullptr;
};
