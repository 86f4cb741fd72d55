// CAboutDlg: the about box, which on the very first start doubles as the
// welcome screen. Its whole content is rich text in three labels.
#pragma once

#include "controls/HtmlLabel.h"
#include "framework/Dialog.h"
#include "framework/String.h"

class CAboutDlg : public CDialog {
public:
    // Run modal over parent, which owns it.
    explicit CAboutDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // The texts of the title, the body (with the welcome line on the first
    // run) and the footer.
    static CString TitleText();
    static CString BodyText(bool firstRun);
    static CString FooterText();

    CHtmlLabel titleLabel;
    CHtmlLabel bodyLabel;
    CHtmlLabel footerLabel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
