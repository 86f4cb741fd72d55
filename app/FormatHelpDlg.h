// CFormatHelpDlg: explains the codes the date format of the "Datum" column
// accepts; the settings dialog opens it from its "Hjälp" button.
#pragma once

#include "controls/HtmlLabel.h"
#include "framework/Dialog.h"
#include "framework/String.h"

class CFormatHelpDlg : public CDialog {
public:
    // Run modal over parent, which owns it.
    explicit CFormatHelpDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    static CString HelpText();

    CHtmlLabel helpLabel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
