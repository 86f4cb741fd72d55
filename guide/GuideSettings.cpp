// The settings file: every choice of the user in data\settings.xml, written
// whole after each change and applied at start-up.
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "controls/Dpi.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/XmltvTime.h"
#include "xml/XmlDoc.h"

// A settings file is a few kilobytes; anything far larger is not one, and
// reading it whole could exhaust the memory of the process.
static const unsigned long long kMaxSettingsSize = 16 * 1024 * 1024;

static const char* const kTimeFormat = "%Y%m%d%H%M%S";

static CString SettingsPath()
{
    return CachePath(g_programFolder, "settings.xml");
}

static CString Number(int value)
{
    CString text;
    text.Format("%d", value);
    return text;
}

namespace {

// Appends one empty element under the root with its attributes in order.
void AddRecord(CXmlDoc& doc, const char* element, std::initializer_list<std::pair<const char*, CString>> attributes)
{
    doc.AddChild(element, nullptr);
    doc.EnterChild();
    for (const auto& attribute : attributes)
        doc.SetAttribute(attribute.first, attribute.second);
    doc.LeaveToParent();
}

}

const CChannel* CGuide::FindChannel(const CString& id) const
{
    auto it = channelIndex.find(id);
    if (it == channelIndex.end() || it->second < 0 || it->second >= channels.GetSize())
        return nullptr;
    const CChannel& channel = channels[it->second];
    return channel.id == id ? &channel : nullptr;
}

BOOL CGuide::SaveSettings()
{
    CXmlDoc doc;
    doc.AddElement("settings", nullptr);
    for (const CChannel& channel : channels)
        AddRecord(doc, "channel", {{"id", channel.id}, {"on", channel.on ? "1" : "0"}});
    for (const CChannel& choice : unlistedChannels)
        if (!FindChannel(choice.id))
            AddRecord(doc, "channel", {{"id", choice.id}, {"on", choice.on ? "1" : "0"}});
    // Reminders made from favourites are made again at every rebuild.
    for (const CReminder& reminder : reminders)
        if (!reminder.automatic)
            AddRecord(doc, "reminder",
                      {{"start_time", reminder.start.Format(kTimeFormat)},
                       {"end_time", reminder.end.Format(kTimeFormat)},
                       {"channel", reminder.channel},
                       {"title", reminder.title}});
    for (const CString& favourite : favourites)
        AddRecord(doc, "favourite", {{"text", favourite}});
    AddRecord(doc, "server", {{"server", server}, {"url", urlPath}, {"update", Number(checkUpdates)}});
    AddRecord(doc, "date", {{"format", dateFormat}});
    AddRecord(doc, "days", {{"amount", Number(days)}});
    doc.AddChild("remind", nullptr);
    doc.EnterChild();
    doc.SetAttribute("wav", wavFile);
    doc.SetAttribute("minutes", Number(remindMinutes));
    if (remindMethod == 1 || remindMethod == 0)
        doc.SetAttribute("method", remindMethod == 1 ? "osd" : "popup");
    doc.LeaveToParent();
    AddRecord(doc, "osd",
              {{"time", Number(osdTime)},
               {"font", osdFont.ToString()},
               {"x", Number(osdX)},
               {"y", Number(osdY)},
               {"justify", Number(osdJustify)}});
    for (int column = 0; column < 5; ++column) {
        AddRecord(doc, "column", {{"id", Number(column)}, {"justify", Number(columnJustify[column])}});
        // A width the user dragged, in pixels at 96 DPI so that it means the
        // same on another screen. The reader takes attributes by name, so a
        // reader that knows no width passes it over.
        const int width = listCtrl ? listCtrl->GetUserColumnWidth(column) : -1;
        if (width >= 0) {
            doc.EnterChild();
            doc.SetAttribute("width", Number(::MulDiv(width, 96, ScreenDpi())));
            doc.LeaveToParent();
        }
    }

    // The file that could not be read at start may hold every choice of
    // the user; the user has been told that nothing is saved over it.
    if (settingsFileHeld)
        return FALSE;
    const CString text = doc.GetText();
    const CString path = SettingsPath();
    // A text the reader would refuse must not replace a file that still loads.
    if (static_cast<unsigned long long>(text.GetLength()) > kMaxSettingsSize) {
        ShowUnwritable(path);
        return FALSE;
    }
    // The new text takes the old file's place only once it is all on disk.
    if (!CFile::WriteReplacing(path, text.c_str(), static_cast<unsigned>(text.GetLength()))) {
        CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
        if (!CFile::WriteReplacing(path, text.c_str(), static_cast<unsigned>(text.GetLength()))) {
            ShowUnwritable(path);
            return FALSE;
        }
    }
    return TRUE;
}

// Moves the settings file that could not be read to the first free name of
// settings.xml.damaged, settings.xml.damaged2, ... so that the next save
// cannot take its place; the name it now has, or "" when it could not be moved.
static CString SetSettingsFileAside(const CString& path)
{
    for (int n = 1; n <= 99; ++n) {
        CString aside = path + ".damaged";
        if (n > 1)
            aside += Number(n);
        if (MoveFileA(path, aside))
            return aside;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            break;
    }
    return CString();
}

void CGuide::KeepUnreadableSettingsFile(bool couldOpen)
{
    const CString path = SettingsPath();
    // A file that cannot be opened is held by another program: it may well
    // be whole, so it is neither renamed nor written over.
    const CString aside = couldOpen ? SetSettingsFileAside(path) : CString();
    if (aside.IsEmpty())
        settingsFileHeld = true;
    ShowSettingsUnreadable(path, aside, couldOpen);
}

CachedFileRead CGuide::ReadSettingsFile(CXmlDoc& doc, CFileException* openError) const
{
    CFile file;
    if (!file.Open(SettingsPath(), CFile::modeRead | CFile::typeBinary, openError))
        return CachedFileRead::notOpened;

    const unsigned long long size = file.GetLength();
    if (size > kMaxSettingsSize)
        return CachedFileRead::rejected;
    std::vector<char> buffer(static_cast<size_t>(size) + 2, 0);
    unsigned n = 0;
    while (n < size) {
        unsigned got = file.Read(buffer.data() + n, static_cast<unsigned>(size) - n);
        if (got == 0)
            break;
        n += got;
    }
    buffer[n] = 0;
    file.Close();

    // The text ends at the first NUL; one that ends far too early (UTF-16,
    // for one) is not the file's text.
    const CString text(buffer.data());
    if (text.GetLength() < static_cast<int>(n / 2) - 20 || !doc.LoadText(text))
        return CachedFileRead::rejected;
    return CachedFileRead::ok;
}

BOOL CGuide::LoadSettings()
{
    CXmlDoc doc;
    CFileException error;
    // Each recovery is tried once: the defaults written for a missing file,
    // the folder made for any other cause.
    bool savedDefaults = false, madeFolder = false;
    for (;;) {
        const CachedFileRead read = ReadSettingsFile(doc, &error);
        if (read == CachedFileRead::ok)
            break;
        if (read == CachedFileRead::rejected) {
            KeepUnreadableSettingsFile(true);
            return FALSE;
        }
        if (error.m_cause == CFileException::fileNotFound && !savedDefaults) {
            savedDefaults = true;
            if (!SaveSettings())
                return FALSE;  // it has said why
        } else if (error.m_cause != CFileException::fileNotFound && !madeFolder) {
            madeFolder = true;
            CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
        } else {
            const DWORD attributes = GetFileAttributesA(SettingsPath());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                KeepUnreadableSettingsFile(false);
            else
                ShowUnreadable(SettingsPath());
            return FALSE;
        }
    }

    // The file holds all of them; what it holds is added again below.
    favourites.RemoveAll();
    for (int i = reminders.GetSize() - 1; i >= 0; --i)
        if (!reminders[i].automatic)
            reminders.RemoveAt(i);
    unlistedChannels.RemoveAll();

    // Each group is searched from the first child on, so another writer's
    // order costs nothing.
    while (doc.FindNextChild("channel")) {
        doc.EnterChild();
        const CString id = doc.GetAttribute("id");
        const bool on = std::atoi(doc.GetAttribute("on")) == 1;
        doc.LeaveToParent();
        if (CChannel* channel = FindChannel(id))
            channel->on = on;
        else
            KeepUnlistedChoice(id, on);
    }
    doc.RewindChildren();
    while (doc.FindNextChild("reminder")) {
        doc.EnterChild();
        CReminder reminder;
        // The seconds in the file are not used.
        reminder.start = ParseXmltvTime(doc.GetAttribute("start_time"));
        reminder.end = ParseXmltvTime(doc.GetAttribute("end_time"));
        reminder.channel = doc.GetAttribute("channel");
        reminder.title = doc.GetAttribute("title");
        reminder.automatic = false;
        doc.LeaveToParent();
        AddReminder(reminder, FALSE);
    }
    doc.RewindChildren();
    while (doc.FindNextChild("favourite")) {
        doc.EnterChild();
        CString text = doc.GetAttribute("text");
        doc.LeaveToParent();
        AddFavourite(text, FALSE);
    }
    doc.RewindChildren();
    while (doc.FindNextChild("server")) {
        doc.EnterChild();
        server = doc.GetAttribute("server");
        urlPath = doc.GetAttribute("url");
        checkUpdates = std::atoi(doc.GetAttribute("update"));
        doc.LeaveToParent();
    }
    doc.RewindChildren();
    while (doc.FindNextChild("date")) {
        doc.EnterChild();
        dateFormat = doc.GetAttribute("format");
        doc.LeaveToParent();
    }
    doc.RewindChildren();
    while (doc.FindNextChild("days")) {
        doc.EnterChild();
        days = std::atoi(doc.GetAttribute("amount"));
        doc.LeaveToParent();
    }
    doc.RewindChildren();
    while (doc.FindNextChild("remind")) {
        doc.EnterChild();
        wavFile = doc.GetAttribute("wav");
        remindMinutes = std::atoi(doc.GetAttribute("minutes"));
        const CString method = doc.GetAttribute("method");
        // Without layered windows there is no on-screen display to choose.
        if (!g_pSetLayeredWindowAttributes)
            remindMethod = 0;
        else if (method == "osd")
            remindMethod = 1;
        else if (method == "popup")
            remindMethod = 0;
        doc.LeaveToParent();
    }
    doc.RewindChildren();
    while (doc.FindNextChild("osd")) {
        doc.EnterChild();
        osdTime = std::atoi(doc.GetAttribute("time"));
        osdFont.FromString(doc.GetAttribute("font"));
        osdX = std::atoi(doc.GetAttribute("x"));
        osdY = std::atoi(doc.GetAttribute("y"));
        osdJustify = std::atoi(doc.GetAttribute("justify"));
        doc.LeaveToParent();
    }
    // Applied to the list without a save: the file holds them already.
    doc.RewindChildren();
    while (doc.FindNextChild("column")) {
        doc.EnterChild();
        const int column = std::atoi(doc.GetAttribute("id"));
        const int justify = std::atoi(doc.GetAttribute("justify"));
        const CString width = doc.GetAttribute("width");
        doc.LeaveToParent();
        if (column >= 0 && column < 5) {
            ApplyColumnJustify(column, justify);
            // Kept within what a screen could show; a file without it
            // leaves the column to the automatic sizing.
            const int w = std::atoi(width);
            if (listCtrl && !width.IsEmpty() && w >= 0 && w <= 4000)
                listCtrl->SetUserColumnWidth(column, ScaleForDpi(w));
        }
    }
    return TRUE;
}
