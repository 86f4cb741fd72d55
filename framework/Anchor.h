// CAnchor: where a corner of a control goes when its dialog is resized, as
// the share of the dialog's change in width (x) and height (y), in percent.
#pragma once

struct CAnchor {
    int x;
    int y;
};

constexpr CAnchor ANCHOR_TOP_LEFT = {0, 0};
constexpr CAnchor ANCHOR_TOP_CENTER = {50, 0};
constexpr CAnchor ANCHOR_TOP_RIGHT = {100, 0};
constexpr CAnchor ANCHOR_MIDDLE_LEFT = {0, 50};
constexpr CAnchor ANCHOR_MIDDLE_CENTER = {50, 50};
constexpr CAnchor ANCHOR_MIDDLE_RIGHT = {100, 50};
constexpr CAnchor ANCHOR_BOTTOM_LEFT = {0, 100};
constexpr CAnchor ANCHOR_BOTTOM_CENTER = {50, 100};
constexpr CAnchor ANCHOR_BOTTOM_RIGHT = {100, 100};
