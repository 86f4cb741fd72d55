// Resource ids of the program.
#pragma once

#include "framework/CommandIds.h"

#define IDS_ABOUTBOX          101
#define IDD_VISTREL_DIALOG    102
#define IDS_TRAY_TIP          102
#define IDR_MAINFRAME         128
#define IDD_OSD               134
#define IDD_REMINDER_POPUP    144

#define IDC_GUIDE_LIST        1002
#define IDC_PROGRESS          1010
#define IDC_STATUS            1011
#define IDC_REMINDER_TEXT     1013
#define IDC_DETAILS           1029

// Menus of the main window.
#define IDR_MAINMENU          130
#define IDR_LISTMENU          132
#define IDR_TRAYMENU          136
#define IDR_COLUMNMENU        148
#define ID_SETTINGS           32772
#define ID_ADD_REMINDER       32776
#define ID_ADD_FAVOURITE      32778
#define ID_REMOVE_REMINDER    32779
#define ID_REMOVE_FAVOURITE   32780
#define ID_JUSTIFY_LEFT       32787
#define ID_JUSTIFY_CENTER     32788
#define ID_JUSTIFY_RIGHT      32789

// About box and format help.
#define IDD_ABOUTBOX          136
#define IDD_FORMATHELP        164
#define IDC_ABOUT_TITLE       1018
#define IDC_ABOUT_BODY        1019
#define IDC_ABOUT_FOOTER      1020
#define IDC_FORMATHELP_TEXT   1055

// The font dialog: the common dialog's own controls keep the ids of <dlgs.h>;
// the colour picker stands where its colour list would.
#define IDC_FONT_COLOUR_PICKER 1049
#define IDD_FONT_DIALOG       1543
