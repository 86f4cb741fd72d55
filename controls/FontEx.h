// CFontEx: the font common dialog on our own template, where a colour-picker
// button stands in for the dialog's colour list, so that any colour can be
// chosen rather than the list's sixteen.
#pragma once

#include "framework/ColourPicker.h"
#include "framework/FontDialog.h"

class CFontEx : public CFontDialog {
public:
    CFontEx(LOGFONTA* initial, DWORD flags, CDC* printerDC, CWnd* parent);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    CColourPicker picker;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The dialog draws its sample in, and returns as rgbColors, the data of
    // the colour list's selected item; that list holds our one colour.
    void SetColourItem(COLORREF colour);
};
