// The colours of the guide's rows (0x00BBGGRR), shared by every list that
// shows programmes.
#pragma once

#include "framework/Win.h"

const COLORREF kEndedText = 0x969696;
const COLORREF kRunningText = 0xC80000;
const COLORREF kRemindedText = 0x0A0AFF;
const COLORREF kEvenRowBack = 0xE6E6E6;
const COLORREF kProgressBar = 0xDCB4B4;
