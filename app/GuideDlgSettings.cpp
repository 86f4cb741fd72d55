// The main window's part in the settings dialog: the dialog starts from the
// guide's values, and on OK they go back into the guide, which saves them and
// lists its programmes again.
#include "app/FormatHelpDlg.h"
#include "app/GuideDlg.h"
#include "guide/Guide.h"
#include "settings/SettingsDlg.h"

void CGuideDlg::RunSettingsDialog()
{
    // Owned by the main window, which is disabled meanwhile: a second
    // settings dialog opened over the first would undo its changes on OK.
    CSettingsDlg dialog(guide, this);
    // The help is modal over the settings dialog, which it came from.
    dialog.showDateFormatHelp = [&dialog] {
        CFormatHelpDlg help(&dialog);
        help.DoModal();
    };
    dialog.ReadFromGuide();
    if (dialog.DoModal() != IDOK)
        return;
    dialog.WriteToGuide();
    guide->SaveSettings();
    guide->RebuildList();
}
