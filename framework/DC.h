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

    HDC m_hDC = nullptr;
};
