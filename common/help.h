// Help topics and the compiled help file: the free helpers the pages call
// from their help handlers. The CCVCommon and CCVUIBase members for help and
// localized files are declared with their classes.
#pragma once

#include "platform/base/wintypes.h"

// Help kinds of the product help ("CVDisplayPrintingHelp" options).
inline constexpr int CV_HELP_PAPERQUALITY = 7;  // "PaperQualityHelp"
inline constexpr int CV_HELP_DOCUI = 9;         // "DocUIHelp"

// Topics of the dialog buttons.
inline constexpr int CV_HELP_TOPIC_OK = 15802;
inline constexpr int CV_HELP_TOPIC_CANCEL = 15803;

// The SetupIterateCabinetW handler of the localized-file extraction: its
// context is {target path, wanted name}; only the wanted file is extracted.
UINT CALLBACK UExtractCabFileCallback(PVOID pContext, UINT uNotification, UINT_PTR uParam1, UINT_PTR uParam2);

// Copies the compiled help path into pszOut (256 WCHARs) and ends it before
// its last "::" (the character before the last ':' becomes the end); a null
// path gives an empty buffer.
void VSplitHelpFilePath(LPWSTR pszOut, LPCWSTR pszHelpPath);
// HtmlHelpW(owner, "<file>::/<topic>", HH_DISPLAY_TOPIC); FALSE when an
// argument is null, else TRUE.
BOOL BShowHtmlHelpTopic(LPCWSTR pszHelpFile, HWND hwndOwner, LPCWSTR pszTopic);

// The EnumChildWindows callback that finds the disabled control under a
// point: lParam is a CVDISABLEDCHILDSEARCH; the first child (but the skipped
// one) that is disabled and visible and whose window rectangle holds the
// point is stored and ends the search. A null record goes on.
struct CVDISABLEDCHILDSEARCH {
  HWND hwndFound;  // out
  HWND hwndSkip;
  POINT ptScreen;
};
BOOL CALLBACK BFindDisabledChildAtPointProc(HWND hwndChild, LPARAM lParam);
