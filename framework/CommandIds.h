// The framework's standard command ids. Plain #defines, so that resource
// scripts can include this header too.
#pragma once

#define ID_APP_ABOUT 0xE140  // 57664
#define ID_APP_EXIT 0xE141   // 57665
#define ID_HELP 0xE146       // 57670
