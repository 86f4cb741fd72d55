// CSettingsDlg: "Inställningar", where every setting of the guide is edited
// and the channels are chosen. The dialog edits its own copies of the values,
// which the main window fills in before DoModal and takes back on OK; only
// the channel ticks, "Uppdatera kanallistan" and the OSD test act on the
// guide (or the screen) at once.
#pragma once

#include <functional>

#include "controls/ColourFont.h"
#include "controls/GuideListCtrl.h"
#include "controls/TextProgressCtrl.h"
#include "framework/Button.h"
#include "framework/ComboBox.h"
#include "framework/Dialog.h"
#include "framework/Edit.h"
#include "framework/Static.h"
#include "framework/String.h"

#include <commdlg.h>

class CGuide;
class COsdWnd;

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg(CGuide* guide, CWnd* parent);
    ~CSettingsDlg() override;

    BOOL OnInitDialog() override;

    // What the main window does around DoModal: the value members from the
    // guide, and on OK back into it (without saving or rebuilding, which the
    // caller does next). An address that is not a whole http address is not
    // taken: the user is told, and server and urlPath keep their values.
    void ReadFromGuide();
    void WriteToGuide();

    // Splits an address such as "http://server/path/" into the host and the
    // path without its leading and trailing "/". FALSE, with both left alone,
    // unless it is an absolute http address.
    static BOOL SplitServerAddress(const CString& address, CString& server, CString& urlPath);

    CColourFont font;
    CButton osdGroup;
    CStatic osdSecondsLabel;
    CComboBox osdSecondsCombo;
    CButton browseButton;
    CEdit wavEdit;
    CButton testOsdButton;
    CButton fontButton;
    CButton positionButton;
    CEdit serverEdit;
    CTextProgressCtrl progress;
    CGuideListCtrl channelList;
    CString serverText;
    CString daysText;
    CString remindMinutesText;
    int methodChoice;  // 0 popup, 1 OSD, -1 none chosen
    int soundOn;
    CString wavPath;
    CString osdSecondsText;
    CString dateFormatText;
    int updateCheck;
    int osdJustify = 0;
    int osdX = 0;
    int osdY = 0;
    CGuide* guide;
    COsdWnd* testOsd;  // owned; null when none
    // How "Testa OSD" plays the chosen sound; a test may listen in.
    BOOL(WINAPI* playSound)(LPCSTR sound, HMODULE module, DWORD flags);

    // Shows the date-format help ("Hjälp"); the main window supplies it,
    // since that dialog lives above this one.
    std::function<void()> showDateFormatHelp;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnChannelCell(CListCell& cell);
    void OnChannelClick(const CListCellHit& hit);
    void OnUpdateChannelList();
    void OnPosition();
    void OnChooseFont();
    void OnTestOsd();
    void OnPopupChosen();
    void OnOsdChosen();
    void OnSoundToggled();
    void OnBrowseWav();
    void OnDateFormatHelp();

    // The system's open-file dialog; tests answer it themselves.
    virtual BOOL RunOpenFileDialog(OPENFILENAMEA& request);

private:
    // The six OSD controls, enabled only where layered windows exist.
    void EnableOsdControls(bool enable);
};
