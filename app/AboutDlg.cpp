/*
 * Builds the HTML of the about box's three labels and sets it when the dialog opens. The text
 * functions are static and touch no control, so they need no window. Opening the box only reads
 * the first-run entry; the main window writes it after the box has closed.
 */
#include "app/AboutDlg.h"

#include "framework/WinApp.h"
#include "res/resource.h"

namespace {

// Who made the program and where the listings come from.
const char* const kAuthorName = "Vistrel-teamet";
const char* const kAuthorMail = "mailto:vistrel@example.org";
const char* const kProviderName = "Tablåprojektet";
const char* const kProviderSite = "http://tabla.example.org/";
const char* const kProgramSite = "http://vistrel.example.org/";
const char* const kMakerName = "Exempelbolaget";
const char* const kMakerSite = "http://www.example.org/";

// Both strings go into the markup unescaped: a double quote in target or an angle bracket in text
// would break the link. The constants above hold neither.
CString Link(const char* target, const char* text)
{
    CString link;
    link.Format("<a href=\"%s\"><font color=\"blue\">%s</font></a>", target, text);
    return link;
}

}

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_ABOUT_FOOTER, footerLabel);
    DDX_Control(pDX, IDC_ABOUT_TITLE, titleLabel);
    DDX_Control(pDX, IDC_ABOUT_BODY, bodyLabel);
}

CString CAboutDlg::TitleText()
{
    return "<b><font size=\"+8\" face=\"Verdana\">Vistrel v0.2.1</font></b>";
}

CString CAboutDlg::BodyText(bool firstRun)
{
    const CString provider = Link(kProviderSite, kProviderName);
    CString body = "<b>Välkommen till Vistrel v0.2!</b> Det här är en betaversion, så om du hittar några buggar "
                   "eller saknar några funktioner skicka ett email till ";
    body += Link(kAuthorMail, kAuthorName);
    body += ".<br><br>Datan som <b>Vistrel</b> använder kommer från ";
    body += provider;
    body += ". ";
    body += kProviderName;
    body += " är ett initiativ för att erbjuda fria tv-tablåer.";
    body += " Om du använder det här programmet ta ett par minuter och registrera dig på ";
    body += provider;
    body += ". Ju fler som registrerar sig, desto bättre tablåer kan ";
    body += kProviderName;
    body += " erbjuda. Med många användare i ryggen kan de också kräva bättre data av tv-kanalerna.";
    body += "<br><br>";
    if (firstRun)
        body += "<i>Den här rutan visas bara första gången du kör programmet.</i>";
    return body;
}

CString CAboutDlg::FooterText()
{
    CString footer = "Website: ";
    // The address is both target and text, so the user can read it as well as click it.
    footer += Link(kProgramSite, kProgramSite);
    footer += "<br>Tablådata från ";
    footer += Link(kProviderSite, kProviderName);
    footer += "<br>&copy; 2005 ";
    footer += Link(kMakerSite, kMakerName);
    return footer;
}

BOOL CAboutDlg::OnInitDialog()
{
    // Has to come first: the base class runs DoDataExchange, which ties the labels to their
    // controls.
    CDialog::OnInitDialog();
    CWinApp* app = AfxGetApp();
    // A missing entry reads as 0 and counts as a first run, as does having no application object.
    // CGuideDlg stores 1 only once its first ShowAboutBox returns, so that box still finds 0 here.
    const bool firstRun = !app || app->GetProfileInt("Vistrel", "FirstRun", 0) == 0;
    titleLabel.SetHtmlText(TitleText(), FALSE);
    bodyLabel.SetHtmlText(BodyText(firstRun), FALSE);
    footerLabel.SetHtmlText(FooterText(), FALSE);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    titleLabel.SetBkColor(face);
    bodyLabel.SetBkColor(face);
    footerLabel.SetBkColor(face);
    return TRUE;
}
