// The channel list: keeping the cached copy current and reading it into
// channels and channelIndex.
#include <mbstring.h>

#include <algorithm>

#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "guide/Guide.h"
#include "listings/CacheName.h"
#include "listings/CachedFile.h"
#include "listings/DownloadSession.h"
#include "listings/ListingsXml.h"
#include "xml/XmlDoc.h"

static const char* const kChannelFile = "channels.xml.gz";

BOOL CGuide::UpdateChannelList(BOOL retried)
{
    BOOL result;
    {
        CListingsBusy busy(*this);
        bool told = false;
        result = ReadChannelList(retried, told);
    }
    RunDeferredOperations();
    return result;
}

static void ShowDownloadFailed(bool& told)
{
    AppMessageBox(nullptr, "Kunde inte ladda ner kanallista.", "Error", MB_ICONEXCLAMATION);
    told = true;
}

BOOL CGuide::ReadChannelList(BOOL retried, bool& told)
{
    BeginDownloadDisplay("Laddar ner kanalinformation...");
    int r = CDownloadSession::Download(progressCtrl, urlPath + "/", kChannelFile, server, TRUE);
    if (closing) {
        EndDownloadDisplay();
        return FALSE;
    }
    if (r != 200 && r != 0)
        ShowDownloadFailed(told);
    EndDownloadDisplay();

    const CString path = CachePath(g_programFolder, kChannelFile);
    CString text;
    CFileException openError;
    switch (ReadCachedFile(path, text, &openError)) {
    case CachedFileRead::ok:
        return ParseChannelList(text);
    case CachedFileRead::rejected:
        return FALSE;
    case CachedFileRead::notOpened:
        break;
    }

    if (retried) {
        // Without a list the guide has no channels: say so, unless a failed
        // download has told the user already.
        if (!told)
            ShowUnreadable(path);
        return FALSE;
    }
    if (openError.m_cause == CFileException::fileNotFound) {
        BeginDownloadDisplay("Laddar ner kanalinformation...");
        r = CDownloadSession::Download(progressCtrl, urlPath + "/", kChannelFile, server, FALSE);
        if (closing) {
            EndDownloadDisplay();
            return FALSE;
        }
        if (r != 200)
            ShowDownloadFailed(told);
        EndDownloadDisplay();
        return ReadChannelList(TRUE, told);
    }
    // Typically the cache folder is missing.
    CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
    return ReadChannelList(TRUE, told);
}

BOOL CGuide::ParseChannelList(const CString& text)
{
    CXmlDoc doc;
    const bool parsed = LoadListingsXml(doc, text);

    // The old list goes whether or not the new one parsed. Its choices stay
    // with the unlisted ones until a list is read, so a damaged file costs
    // none of them.
    if (!parsed) {
        for (const CChannel& channel : channels) {
            CChannel choice;
            choice.id = channel.id;
            choice.on = channel.on;
            unlistedChannels.Add(choice);
        }
    }
    channelIndex.clear();
    channels.RemoveAll();

    if (!parsed) {
        channelListRead = false;
        AppMessageBox(nullptr, "Error parsing XML", "error", MB_OK);
        return FALSE;
    }

    while (doc.FindNextChild("channel")) {
        doc.EnterChild();
        CChannel channel;
        channel.id = doc.GetAttribute("id");
        if (doc.FindNextChild("display-name"))
            channel.name = doc.GetChildText();
        // The search goes on after the display name: an icon before it is not taken.
        if (doc.FindNextChild("icon")) {
            doc.EnterChild();
            channel.icon = doc.GetAttribute("src");
            doc.LeaveToParent();
        }
        doc.LeaveToParent();
        channelIndex[channel.id] = channels.Add(channel);
    }

    // The locale's collation puts Å, Ä and Ö after Z under "Swedish".
    std::stable_sort(channels.begin(), channels.end(), [](const CChannel& a, const CChannel& b) {
        return _mbscoll(reinterpret_cast<const unsigned char*>(a.name.c_str()),
                        reinterpret_cast<const unsigned char*>(b.name.c_str())) < 0;
    });
    // A doubled id ends up at the later of its positions.
    for (int i = 0; i < channels.GetSize(); ++i)
        channelIndex[channels[i].id] = i;

    channelListRead = true;
    unlistedChannels.RemoveAll();
    return TRUE;
}
