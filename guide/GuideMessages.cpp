// What the guide tells the user, each message built here once so that its
// words and its box are the same wherever the guide says it.
#include "framework/MessageBox.h"
#include "guide/Guide.h"

void CGuide::ShowUnwritable(const CString& path)
{
    CString text;
    text.Format("Kunde inte skriva %s", path.c_str());
    AppMessageBox(nullptr, text, "error", MB_OK);
}

// ParseChannelList shows this and returns before it touches channels, so the list in use survives
// a broken file.
void CGuide::ShowParseError()
{
    AppMessageBox(nullptr, "Error parsing XML", "error", MB_OK);
}

// With couldOpen false, aside is ignored; with it true, an empty aside means the file could not be
// moved away. Both texts promise that nothing is saved until a restart, so the caller must hold
// back saving then.
void CGuide::ShowSettingsUnreadable(const CString& path, const CString& aside, bool couldOpen)
{
    CString text;
    if (!couldOpen)
        text.Format("Inställningarna kunde inte läsas ur %s: filen används av ett annat program eller får inte läsas. "
                    "Programmet startar med standardinställningarna. Filen lämnas orörd, och inga ändringar sparas "
                    "förrän programmet har startats om.",
                    path.c_str());
    else if (aside.IsEmpty())
        text.Format("Inställningarna kunde inte läsas ur %s. Programmet startar med standardinställningarna. Filen "
                    "kunde inte flyttas undan, så den lämnas orörd, och inga ändringar sparas förrän programmet har "
                    "startats om.",
                    path.c_str());
    else
        text.Format("Inställningarna kunde inte läsas ur %s. Programmet startar med standardinställningarna. Den gamla "
                    "filen finns kvar som %s.",
                    path.c_str(), aside.c_str());
    AppMessageBox(nullptr, text, "error", MB_OK);
}

// The text promises that earlier channels and choices are kept: call it only while channels is
// still unreplaced, as ParseChannelList does.
void CGuide::ShowChannelListEmpty(const CString& address)
{
    CString text;
    text.Format("Kanallistan från %s innehåller inga kanaler; servern kan ha svarat med en annan sida, till exempel "
                "en inloggningssida. Kanalerna och kanalvalen från förut behålls. Välj \"Uppdatera kanallistan\" i "
                "Inställningar för att hämta listan på nytt.",
                address.c_str());
    AppMessageBox(nullptr, text, "error", MB_OK);
}

// ReadChannelList passes over a result of 0 from its first download, but its second reports
// everything except 200 here.
void CGuide::ShowChannelDownloadFailed()
{
    AppMessageBox(nullptr, "Kunde inte ladda ner kanallista.", "Error", MB_ICONEXCLAMATION);
}

// The owner comes from FetchChannelList, which still reads the cached copy afterwards and can
// succeed despite this message.
void CGuide::ShowChannelFileDownloadFailed(HWND owner)
{
    AppMessageBox(owner, "Kunde inte ladda ner channels.xml.gz", "Error", MB_ICONEXCLAMATION);
}
