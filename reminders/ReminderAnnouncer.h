// CReminderAnnouncer: finds the guide's due reminders and announces each in an
// on-screen display or a popup, in the first free of four slots of its kind.
// The main window keeps one, calls CheckReminders every second and hands the
// windows' end reports back to it; whatever is left is deleted with it.
#pragma once

#include "framework/String.h"
#include "framework/Time.h"
#include "framework/Win.h"
#include "framework/Wnd.h"
#include "guide/Reminder.h"
#include "reminders/ReminderOwner.h"

#include <vector>

class CGuide;
class COsdWnd;
class CReminderPopup;

class CReminderAnnouncer {
public:
    enum { kSlots = 4 };
    typedef BOOL(WINAPI* PlaySoundProc)(LPCSTR sound, HMODULE module, DWORD flags);

    // owner is told by the windows when they end and passes that on to
    // OnOsdFinished and OnPopupClosed. ownerWindow (the main window) owns
    // the on-screen displays, so they have no taskbar button of their own.
    explicit CReminderAnnouncer(CReminderOwner* owner, CWnd* ownerWindow = nullptr);
    ~CReminderAnnouncer();
    CReminderAnnouncer(const CReminderAnnouncer&) = delete;
    CReminderAnnouncer& operator=(const CReminderAnnouncer&) = delete;

    // Announces every reminder that is due at g_now, in list order, and
    // removes it; one missed by an hour or more goes unannounced. One that
    // finds every slot of its kind taken stays for a later tick.
    void CheckReminders(CGuide& guide);

    // The window in slot id has ended; the slot is free from now on.
    void OnOsdFinished(int id);
    void OnPopupClosed(int id);

    // Due once the start is at most remindMinutes ahead, until it is an hour
    // past; compared in seconds.
    static bool IsDue(const CReminder& reminder, CTime now, int remindMinutes);
    // The start is an hour or more past: the reminder is dropped unannounced.
    static bool IsMissed(const CReminder& reminder, CTime now);
    // "20:00-21:00 Kanal Titel", the plain line an on-screen display shows.
    static CString OsdText(const CReminder& reminder);
    // Channel and times above the title, in the label's markup.
    static CString PopupText(const CReminder& reminder);

    COsdWnd* osdWindows[kSlots];
    CReminderPopup* reminderPopups[kSlots];
    // How the sound is played; a test may listen in.
    PlaySoundProc playSound;

private:
    bool ShowOsd(const CReminder& reminder, CGuide& guide);
    bool ShowPopup(const CReminder& reminder);
    void DeleteRetired();

    CReminderOwner* owner_;
    CWnd* ownerWindow_;
    // Ended windows whose objects may still be inside their own message
    // handlers; deleted on the next check.
    std::vector<COsdWnd*> retiredOsds_;
    std::vector<CReminderPopup*> retiredPopups_;
};
