// The channel list: keeping the cached copy current and reading it into
// channels and channelIndex.
#include <mbstring.h>

#include <algorithm>
#include <utility>

#include "framework/Globals.h"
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

BOOL CGuide::FetchChannelList(CTextProgressCtrl* progress, HWND owner)
{
    if (listingsBusy > 0 || closing)
        return FALSE;
    BOOL result = FALSE;
    {
        CListingsBusy busy(*this);
        const CString path = CachePath(g_programFolder, kChannelFile);
        // The main window says what goes on; the dialog's bar shows how far.
        BeginDownloadDisplay("Laddar ner kanalinformation...");
        if (progress)
            progress->SetWindowText("");
        FetchFailure failure = FetchFailure::none;
        const int r = CDownloadSession::Download(progress, urlPath + "/", kChannelFile, server, FALSE, &failure);
        EndDownloadDisplay();
        if (!closing) {
            if (failure == FetchFailure::notListings)
                ShowChannelListEmpty(GetBaseUrl());
            else if (r != 200)
                ShowChannelFileDownloadFailed(owner);
            CFileException openError;
            const CachedFileRead read = ReadCachedChannelList(path, &openError);
            result = read == CachedFileRead::ok;
            if (read == CachedFileRead::notOpened && r == 200)
                ShowUnreadable(path);
        }
    }
    RunDeferredOperations();
    return result;
}

BOOL CGuide::ReadChannelList(BOOL retried, bool& told)
{
    const CString path = CachePath(g_programFolder, kChannelFile);
    BeginDownloadDisplay("Laddar ner kanalinformation...");
    FetchFailure failure = FetchFailure::none;
    int r = CDownloadSession::Download(progressCtrl, urlPath + "/", kChannelFile, server, TRUE, &failure);
    if (closing) {
        EndDownloadDisplay();
        return FALSE;
    }
    // The cache kept its copy of a page that is no channel list; the user
    // still learns that the server sent one.
    if (failure == FetchFailure::notListings) {
        ShowChannelListEmpty(GetBaseUrl());
        told = true;
    } else if (r != 200 && r != 0) {
        ShowChannelDownloadFailed();
        told = true;
    }
    EndDownloadDisplay();

    CFileException openError;
    const CachedFileRead read = ReadCachedChannelList(path, &openError);
    if (read != CachedFileRead::notOpened)
        return read == CachedFileRead::ok;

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
        if (r != 200) {
            ShowChannelDownloadFailed();
            told = true;
        }
        EndDownloadDisplay();
        return ReadChannelList(TRUE, told);
    }
    // Typically the cache folder is missing.
    CreateDirectoryA(CacheFolder(g_programFolder), nullptr);
    return ReadChannelList(TRUE, told);
}

CachedFileRead CGuide::ReadCachedChannelList(const CString& path, CFileException* openError)
{
    CString text;
    const CachedFileRead read = ReadCachedFile(path, text, openError);
    if (read == CachedFileRead::ok && !ParseChannelList(text))
        return CachedFileRead::rejected;
    return read;
}

void CGuide::KeepUnlistedChoice(const CString& id, bool on)
{
    for (CChannel& choice : unlistedChannels) {
        if (choice.id == id) {
            choice.on = on;
            return;
        }
    }
    CChannel choice;
    choice.id = id;
    choice.on = on;
    unlistedChannels.Add(choice);
}

BOOL CGuide::ParseChannelList(const CString& text)
{
    CXmlDoc doc;
    if (!LoadListingsXml(doc, text)) {
        ShowParseError();
        return FALSE;
    }

    // Read aside: a list that cannot be used leaves the one in use as it is.
    CArray<CChannel> read;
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
        read.Add(channel);
    }
    // An empty list, or a page that is no list at all (a login portal's),
    // says nothing of the server's channels.
    if (read.empty()) {
        ShowChannelListEmpty(GetBaseUrl() + "/" + kChannelFile);
        return FALSE;
    }

    // The locale's collation puts Å, Ä and Ö after Z under "Swedish".
    std::stable_sort(read.begin(), read.end(), [](const CChannel& a, const CChannel& b) {
        return _mbscoll(reinterpret_cast<const unsigned char*>(a.name.c_str()),
                        reinterpret_cast<const unsigned char*>(b.name.c_str())) < 0;
    });

    // Every choice made so far, listed or not, goes onto the new list by its
    // id; those the new list lacks are kept after it.
    CArray<CChannel> known = channels;
    known.insert(known.end(), unlistedChannels.begin(), unlistedChannels.end());
    channels = std::move(read);
    channelIndex.clear();
    // A doubled id ends up at the later of its positions.
    for (int i = 0; i < channels.GetSize(); ++i)
        channelIndex[channels[i].id] = i;
    unlistedChannels.RemoveAll();
    for (const CChannel& choice : known) {
        if (FindChannel(choice.id))
            channels[channelIndex[choice.id]].on = choice.on;
        else
            KeepUnlistedChoice(choice.id, choice.on);
    }
    return TRUE;
}
