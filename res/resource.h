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

// The settings dialog.
#define IDD_SETTINGS           131
#define IDC_UPDATE_CHANNELS    3
#define IDC_CHANNEL_LIST       1004
#define IDC_CHANNEL_PROGRESS   1005
#define IDC_DAYS               1009
#define IDC_REMIND_MINUTES     1011
#define IDC_OSD_SECONDS        1012
#define IDC_SERVER             1016
#define IDC_TEST_OSD           1034
#define IDC_METHOD_POPUP       1035
#define IDC_OSD_FONT           1036
#define IDC_METHOD_OSD         1037
#define IDC_OSD_POSITION       1038
#define IDC_WAV_PATH           1046
#define IDC_SOUND              1047
#define IDC_BROWSE_WAV         1048
#define IDC_OSD_SECONDS_LABEL  1051
#define IDC_OSD_GROUP          1052
#define IDC_DATE_FORMAT        1053
#define IDC_DATE_FORMAT_HELP   1054
#define IDC_CHECK_UPDATES      1056

// The OSD position dialog and its alignment toolbar.
#define IDD_POSITION           139
#define IDR_POSITION_TOOLBAR   288
#define IDC_X_SLIDER           1038
#define IDC_Y_SLIDER           1039
#define IDC_TOOLBAR_FRAME      1042
#define ID_OSD_JUSTIFY_LEFT    32827
#define ID_OSD_JUSTIFY_CENTER  32828
#define ID_OSD_JUSTIFY_RIGHT   32829

// The search window and its commands.
#define IDD_SEARCH             170
#define IDR_SEARCHMENU         172
#define IDC_SEARCH_TEXT        1060
#define IDC_SEARCH_TITLE       1061
#define IDC_SEARCH_DESC        1062
#define IDC_SEARCH_CATEGORY    1063
#define IDC_SEARCH_CHOSEN      1064
#define IDC_SEARCH_RESULTS     1065
#define IDC_SEARCH_COUNT       1066
#define ID_SEARCH              32840
#define ID_MORE_BROADCASTS     32841
#define ID_SHOW_IN_LIST        32842
