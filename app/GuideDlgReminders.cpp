// The main window's part in announcing reminders.
#include "app/GuideDlg.h"

void CGuideDlg::CheckReminders()
{
    // Announcing due reminders is not built yet; the timer calls this as its
    // last step every second.
}
