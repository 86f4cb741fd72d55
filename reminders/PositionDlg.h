// CPositionDlg: places the on-screen display. Two sliders give the point in
// percent of the screen, three toolbar buttons whether the text starts at,
// is centred on or ends at it, and a sample in the user's OSD font follows
// every change at once.
#pragma once

#include "controls/ColourFont.h"
#include "framework/Dialog.h"
#include "framework/SliderCtrl.h"
#include "framework/Static.h"
#include "framework/String.h"
#include "framework/ToolBar.h"

class COsdWnd;

class CPositionDlg : public CDialog {
public:
    // osdFont: the font and colour the sample shows (not owned; it must
    // outlive the dialog).
    CPositionDlg(CColourFont* osdFont, CWnd* parent);
    ~CPositionDlg() override;

    BOOL OnInitDialog() override;

    // The sample text of an OSD test: "20:05-21:05 KANAL testar OSD..." for
    // g_now at 20:05.
    static CString SampleText();

    CStatic frame;
    CSliderCtrl ySlider;
    CSliderCtrl xSlider;
    int xPos = 0;  // 0..100
    int yPos = 0;  // 0..100
    COsdWnd* preview;
    CToolBar toolbar;
    CColourFont* owner;
    int justify = 0;  // 0 the text starts at the point, 1 centred on it, 2 ends at it

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // Checks the button of the current justify and moves the sample.
    void UpdateToolbar();
};
