// CDC: a device context that its creator owns; this object only carries the
// handle to the calls that need one.
#pragma once

#include "framework/Win.h"

class CDC {
public:
    CDC() = default;
    explicit CDC(HDC hdc) : m_hDC(hdc) {}

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    void FillSolidRect(const RECT& rect, COLORREF colour) const
    {
        HBRUSH brush = ::CreateSolidBrush(colour);
        ::FillRect(m_hDC, &rect, brush);
        ::DeleteObject(brush);
    }

    HDC m_hDC = nullptr;
};
