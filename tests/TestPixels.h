// A memory canvas for the drawing tests: a 32-bit top-down DIB section with
// its own device context, read back pixel by pixel and saved as PNG so that
// what a control drew can be looked at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tests/PngFile.h"

class TestCanvas {
public:
    TestCanvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first, so pixel (x, y) lies at y * width + x.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        // The pixel memory belongs to the bitmap, so bits_ is valid only until the destructor
        // deletes it.
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~TestCanvas()
    {
        // The old bitmap goes back first, since a bitmap should not be deleted while selected into
        // a device context.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // A copy would delete the same handles a second time.
    TestCanvas(const TestCanvas&) = delete;
    TestCanvas& operator=(const TestCanvas&) = delete;

    HDC dc() const { return dc_; }
    RECT Rect() const { return {0, 0, width, height}; }

    COLORREF At(int x, int y) const
    {
        // GDI may batch drawing calls; without the flush the memory could lack the latest ones.
        GdiFlush();
        uint32_t p = bits_[static_cast<size_t>(y) * width + x];
        // The DIB keeps red in the high colour byte and COLORREF in the low one, so 0x00FF8040
        // becomes RGB(255, 128, 64).
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // The smallest rectangle holding every pixel within area that is not
    // background; empty (all zero) when there is none.
    RECT Ink(COLORREF background, RECT area) const
    {
        RECT ink = {0, 0, 0, 0};
        bool any = false;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (At(x, y) == background)
                    continue;
                // The first hit replaces the zeros, which would otherwise hold left and top at 0.
                // Right and bottom are exclusive: hits at (3, 2) and (5, 4) give {3, 2, 6, 5}.
                if (!any) {
                    ink = {x, y, x + 1, y + 1};
                    any = true;
                }
                if (x < ink.left) ink.left = x;
                if (x + 1 > ink.right) ink.right = x + 1;
                if (y < ink.top) ink.top = y;
                if (y + 1 > ink.bottom) ink.bottom = y + 1;
            }
        }
        return ink;
    }
    RECT Ink(COLORREF background) const { return Ink(background, Rect()); }

    // The area must lie within the canvas, as At does no range check.
    int Count(COLORREF colour, RECT area) const
    {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += At(x, y) == colour;
        return n;
    }

    // Compares colours only, because At drops the top byte of each pixel.
    bool SameAs(const TestCanvas& other) const
    {
        if (other.width != width || other.height != height)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != other.At(x, y))
                    return false;
        return true;
    }

    bool SavePng(const std::string& path) const
    {
        // The pixels are read directly here, not through At, so this needs its own flush.
        GdiFlush();
        return ::SavePng(path.c_str(), width, height, bits_);
    }

    const int width;
    const int height;

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_;
};
