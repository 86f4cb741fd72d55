// The main window's part in the settings dialog.
#include "app/GuideDlg.h"

void CGuideDlg::RunSettingsDialog()
{
    // The settings dialog is not built yet; the menu command arrives here
    // when no download is running.
}
