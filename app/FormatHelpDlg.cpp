/*
 * Shows a fixed table of format codes as one block of HTML in a single label. HelpText joins the
 * table in its own order, and OnInitDialog hands the result to the label once the control is
 * bound.
 */
#include "app/FormatHelpDlg.h"

#include "res/resource.h"

namespace {

// One line per code: the code in bold, then what it gives.
const char* const kHelpLines[] = {
    "<b>%c</b> Datum och tid (2005-02-23 20:00:00)",
    "<b>%x</b> Datum (2005-02-23)",
    "<b>%X</b> Tid (20:00:00)",
    " ",
    "<b>%a</b> Förkortat namn på veckodagen",
    "<b>%A</b> Namn på veckodagen",
    "<b>%b</b> Förkortat namn på månaden",
    "<b>%B</b> Namn på månaden",
    "<b>%d</b> Dag i månaden som heltal (01-31)",
    "<b>%H</b> Timme i 24-timmarsformat (00-23)",
    "<b>%I</b> Timme i 12-timmarsformat (01-12)",
    "<b>%j</b> Dag på året som heltal (001-366)",
    "<b>%m</b> Månad som heltal (01-12)",
    "<b>%M</b> Minut som heltal (00-59)",
    "<b>%p</b> Visning av A.M./P.M. för 12-timmarsformat",
    "<b>%S</b> Sekunder som heltal (00-59)",
    "<b>%U</b> Veckonummer som heltal, där söndag är första dagen i veckan (00-53)",
    "<b>%w</b> Veckodag som heltal (0-6; söndag är 0)",
    "<b>%W</b> Veckonummer som heltal, där måndag är första dagen i veckan (00-53)",
    "<b>%y</b> Förkortat årtal som heltal (00-99)",
    "<b>%Y</b> Årtal som heltal",
    "<b>%z, %Z</b> Tidszon",
    "<b>%%</b> Procenttecken",
    "",
    "<b>%#c</b> Långt datum och tid (den 23 februari 2005 20:00:00)",
    " ",
    "<b>%#x</b> Långt datum (den 23 februari 2005)",
    " ",
    "<b>%#d, %#H, %#I, %#j, %#m, %#M, %#S, %#U, %#w, %#W, %#y, %#Y</b> Tar bort inledande 0:or om det finns några.",
    " ",
};

}

CFormatHelpDlg::CFormatHelpDlg(CWnd* parent) : CDialog(IDD_FORMATHELP, parent) {}

void CFormatHelpDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_FORMATHELP_TEXT, helpLabel);
}

CString CFormatHelpDlg::HelpText()
{
    CString text;
    // The loop takes its bounds from the array, so a new entry in the table shows up without any
    // count or end mark to update.
    for (const char* line : kHelpLines) {
        // Appended, not passed through Format, so the percent signs stay literal: the entry for %%
        // shows both of them.
        text += line;
        // Blank entries get a break too, which is what leaves the gaps between the groups.
        text += "<br>";
    }
    return text;
}

BOOL CFormatHelpDlg::OnInitDialog()
{
    // Binds helpLabel through DoDataExchange, so it precedes both calls on the label.
    CDialog::OnInitDialog();
    helpLabel.SetHtmlText(HelpText(), FALSE);
    helpLabel.SetBkColor(GetSysColor(COLOR_BTNFACE));
    return TRUE;
}
