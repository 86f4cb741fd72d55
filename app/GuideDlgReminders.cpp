// The main window's part in announcing reminders: the announcer holds the
// windows' slots; the window drives it from its timer and passes the windows'
// end reports on. Whatever is still showing goes with the window object.
#include "app/GuideDlg.h"

#include "guide/Guide.h"

void CGuideDlg::CheckReminders()
{
    if (guide)
        announcer.CheckReminders(*guide);
}

void CGuideDlg::OnOsdFinished(int id)
{
    announcer.OnOsdFinished(id);
}

void CGuideDlg::OnPopupClosed(int id)
{
    announcer.OnPopupClosed(id);
}
