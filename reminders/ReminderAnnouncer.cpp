/*
 * Turns due reminders into windows and sounds, and manages the lives of those windows.
 * CheckReminders drops missed reminders, tries a slot for due ones and removes from the guide
 * those it showed; the others wait. A window that ends reports to the owner, which passes the slot
 * number to OnOsdFinished or OnPopupClosed. These free the slot but only park the object, and the
 * next CheckReminders deletes it before looking at reminders.
 */
#include "reminders/ReminderAnnouncer.h"

#include <mmsystem.h>

#include "controls/HtmlLabel.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "reminders/OsdWnd.h"
#include "reminders/ReminderPopup.h"
#include "res/resource.h"

namespace {
// Only arrays of exactly kSlots pointers fit the parameter type. Gives -1 when no entry is null.
template <class T>
int FirstFreeSlot(T* const (&slots)[CReminderAnnouncer::kSlots])
{
    for (int k = 0; k < CReminderAnnouncer::kSlots; ++k) {
        if (!slots[k])
            return k;
    }
    return -1;
}

bool IsSlot(int id)
{
    return id >= 0 && id < CReminderAnnouncer::kSlots;
}
}

CReminderAnnouncer::CReminderAnnouncer(CReminderOwner* owner, CWnd* ownerWindow)
    : osdWindows(), reminderPopups(), playSound(&::PlaySoundA), owner_(owner), ownerWindow_(ownerWindow)
{
}

// The windows' destructors clear their own owner first, so no end report comes back while the
// slots are emptied.
CReminderAnnouncer::~CReminderAnnouncer()
{
    for (COsdWnd*& osd : osdWindows) {
        delete osd;
        osd = nullptr;
    }
    for (CReminderPopup*& popup : reminderPopups) {
        delete popup;
        popup = nullptr;
    }
    DeleteRetired();
}

namespace {
const long long kAnnouncedUntil = 3600;  // seconds after the start

long long SecondsToStart(const CReminder& reminder, CTime now)
{
    return (reminder.start - now).GetTotalSeconds();
}
}

bool CReminderAnnouncer::IsDue(const CReminder& reminder, CTime now, int remindMinutes)
{
    const long long s = SecondsToStart(reminder, now);
    // With remindMinutes 5 this holds from 300 seconds before the start to 3599 after it; at 3600
    // IsMissed takes over, so the two never both hold.
    return s <= 60LL * remindMinutes && s > -kAnnouncedUntil;
}

bool CReminderAnnouncer::IsMissed(const CReminder& reminder, CTime now)
{
    return SecondsToStart(reminder, now) <= -kAnnouncedUntil;
}

CString CReminderAnnouncer::OsdText(const CReminder& reminder)
{
    // Left unescaped, because COsdWnd::Show escapes the text itself; doing it here too would show
    // the entities as letters.
    return reminder.start.Format("%H:%M-") + reminder.end.Format("%H:%M ") + reminder.channel + " " + reminder.title;
}

CString CReminderAnnouncer::PopupText(const CReminder& reminder)
{
    return "<font size=\"+4\" face=\"Verdana\"><b>" + CHtmlLabel::EscapeText(reminder.channel) + "</b> (" +
           reminder.start.Format("%H:%M-") + reminder.end.Format("%H:%M ") + ")</font><br>" +
           "<font size=\"+8\" face=\"Verdana\">" + CHtmlLabel::EscapeText(reminder.title) + "</font><br>";
}

void CReminderAnnouncer::CheckReminders(CGuide& guide)
{
    DeleteRetired();
    // Without layered windows an on-screen display cannot be seen.
    const bool useOsd = guide.remindMethod == 1 && g_pSetLayeredWindowAttributes;

    // A reminder that could not be shown keeps its place, so the scan goes on
    // behind it and this tick never meets it again.
    for (int i = 0; i < guide.reminders.GetSize();) {
        const CReminder reminder = guide.reminders[i];
        // Too late to be of use (the program was not running): it would
        // otherwise stay in the settings file for good.
        if (IsMissed(reminder, g_now)) {
            // The index stays put after a removal, counting on the next reminder to move into
            // position i.
            guide.RemoveFiredReminder(i);
            continue;
        }
        if (!IsDue(reminder, g_now, guide.remindMinutes)) {
            ++i;
            continue;
        }
        const bool shown = useOsd ? ShowOsd(reminder, guide) : ShowPopup(reminder);
        if (!shown) {
            ++i;
            continue;
        }
        // SND_NOSTOP lets a sound already playing finish, so of two reminders in one tick the
        // second may be silent; SND_ASYNC keeps the tick from waiting.
        if (!guide.wavFile.IsEmpty())
            playSound(guide.wavFile, nullptr, SND_FILENAME | SND_NOSTOP | SND_ASYNC);
        guide.RemoveFiredReminder(i);
    }
}

bool CReminderAnnouncer::ShowOsd(const CReminder& reminder, CGuide& guide)
{
    const int k = FirstFreeSlot(osdWindows);
    if (k < 0)
        return false;
    COsdWnd* osd = new COsdWnd(owner_, ownerWindow_);
    if (!osd->Create(IDD_OSD, ownerWindow_)) {
        delete osd;
        return false;
    }
    osdWindows[k] = osd;
    // Must precede Show, which derives the fade timer's id from it: slot 2 uses 102.
    osd->id = k;

    // Comes before SetPosition because it measures textHeight: at 30 pixels, slot 2 gets an offset
    // of -60.
    osd->Show(OsdText(reminder), &guide.osdFont, guide.osdTime, FALSE);
    // Each further display stands one text height above the one before.
    osd->SetPosition(guide.osdX, guide.osdY, guide.osdJustify, 0, -(osd->textHeight * k));
    return true;
}

bool CReminderAnnouncer::ShowPopup(const CReminder& reminder)
{
    const int k = FirstFreeSlot(reminderPopups);
    if (k < 0)
        return false;
    CReminderPopup* popup = new CReminderPopup(PopupText(reminder), owner_);
    // Known before the window is shown: the slot decides its place.
    popup->id = k;
    popup->monitorWindow = ownerWindow_ ? ownerWindow_->m_hWnd : nullptr;
    if (!popup->Create(IDD_REMINDER_POPUP, nullptr)) {
        delete popup;
        return false;
    }
    // Filled only after Create succeeds, so a failure leaves the slot free and the reminder in the
    // list.
    reminderPopups[k] = popup;
    return true;
}

void CReminderAnnouncer::OnOsdFinished(int id)
{
    // A second report for the same slot finds it null and is ignored.
    if (!IsSlot(id) || !osdWindows[id])
        return;
    retiredOsds_.push_back(osdWindows[id]);
    osdWindows[id] = nullptr;
}

void CReminderAnnouncer::OnPopupClosed(int id)
{
    if (!IsSlot(id) || !reminderPopups[id])
        return;
    retiredPopups_.push_back(reminderPopups[id]);
    reminderPopups[id] = nullptr;
}

void CReminderAnnouncer::DeleteRetired()
{
    for (COsdWnd* osd : retiredOsds_)
        delete osd;
    retiredOsds_.clear();
    for (CReminderPopup* popup : retiredPopups_)
        delete popup;
    retiredPopups_.clear();
}
