// Resource ids of the program.
#pragma once

#define IDS_ABOUTBOX          101
#define IDD_VISTREL_DIALOG    102
#define IDR_MAINFRAME         128

#define IDC_GUIDE_LIST        1002
#define IDC_PROGRESS          1010
#define IDC_STATUS            1011
#define IDC_DETAILS           1029

// The font dialog: the common dialog's own controls keep the ids of <dlgs.h>;
// the colour picker stands where its colour list would.
#define IDC_FONT_COLOUR_PICKER 1049
#define IDD_FONT_DIALOG       1543
