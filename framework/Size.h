// CSize: a width and a height.
#pragma once

#include "framework/Win.h"

// Holds the width in cx and the height in cy of the base SIZE, so it can be passed where a SIZE is
// expected; a default one is zero by zero.
class CSize : public SIZE {
public:
    CSize() { cx = 0; cy = 0; }
    CSize(int width, int height) { cx = width; cy = height; }
    CSize(const SIZE& size) { cx = size.cx; cy = size.cy; }

    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    friend bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }
};
