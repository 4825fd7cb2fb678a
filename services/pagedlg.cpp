// The services page's dialog procedure: which services the printer offers
// (feature "PSServicesOption") and its link list ("CVLinkDeck"), the layout
// of the rows shown, and the button actions, one at a time.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/exceptions.h"
#include "common/optionaccess.h"
#include "common/xmlhelper.h"
#include "services/services.h"

namespace {

// Keywords that carry numbers after their name, such as "ManageQ_x_238_y_272", need kPrefix. The
// kExact keywords hold no "_", so VParseServiceItem finds no numbers in them and their rows use
// the table's own image and string ids.
enum Match { kExact, kPrefix };

// A service of "PSServicesOption": keyword, how it matches, its flag, its
// button (or link image) and label, its image, label string and text, the
// kept text's index, and whether it needs the web server.
struct ServiceRow {
  const char16_t* pszKeyword;
  Match match;
  // Index into m_afService. VBuildServices sets that entry when the row is shown; VMoveControls,
  // VInitPage and the WM_PAINT code read it to decide what to place, subclass and draw.
  int iFlag;
  int iButton;
  int iLabel;
  int iKey;  // the link's small key button, 0 for a service button
  // Bitmap loaded from m_Common.m_hOptionalModule and set on the button. It is 0 for the link
  // rows, whose pictures DlgProc paints from m_hServices instead.
  UINT uImage;
  // Used when the keyword carries no positive label number of its own; kSvcTrouble and kSvcClean
  // can replace it again in VBuildServices.
  UINT uString;
  const char16_t* pszText;
  int iText;  // kept display name (CVSERVICETEXT), -1 none
  // The row is still shown when the web server can't be reached, but its button and label are
  // disabled.
  bool fNeedsWebServer;
  // When set, an option marked with the overlay warning icon leaves the row hidden. Without it the
  // mark is ignored and the row is shown anyway.
  bool fSkipConstrained;
  // Counts the row as maintenance rather than service. One such row is enough to change the title
  // of group box 389 to the maintenance text.
  bool fMaintenance;
};

// VBuildServices searches this table from the top and stops at the first match, so a new prefix
// must not also match a keyword meant for a row further down. The order here does not set the
// order on the page; VMoveControls does.
const ServiceRow kServices[] = {
    {u"HLPWithLights", kExact, kSvcLights, 388, 385, 0, 265, 234, u"Help &with Printer Lights", -1, false, false, false},
    {u"SuppInfo", kExact, kSvcSupplies, 400, 401, 0, 275, 261, u"Suppl&ies Information", -1, false, false, false},
    {u"EmbeddedServer", kExact, kSvcWebServer, 392, 212, 0, 263, 232, u"&Launch Embedded Web Server", -1, true, true, false},
    {u"SupportWebsite", kExact, kSvcSupportSite, 207, 417, 0, 269, 233, u"Launch Product &Support Website", -1, false, false, false},
    {u"ConfigurationPage", kExact, kSvcConfigPage, 101, 394, 0, 261, 227, u"&Print Configuration Page", -1, false, false, false},
    {u"CVColorUsageLogFile", kExact, kSvcColorLog, 423, 424, 0, 388, 277, u"Print c&olor usage job log", -1, true, true, false},
    {u"CkMedia", kPrefix, kSvcMedia, 209, 396, 0, 271, 237, u"&Check Media Available", kTextMedia, true, false, false},
    {u"ManageQ", kPrefix, kSvcQueueManage, 210, 397, 0, 272, 238, u"&Manage my Printer's Queue", kTextQueueManage, true, false, false},
    {u"UserHlp", kPrefix, kSvcUserHelp, 213, 398, 0, 115, 239, u"Access &User Documentation", kTextUserHelp, true, false, false},
    {u"Trouble", kPrefix, kSvcTrouble, 214, 399, 0, 274, 240, u"&Troubleshoot my Printer", kTextTrouble, true, false, true},
    {u"ClrCenter", kPrefix, kSvcLinkColorCenter, 215, 893, 106, 0, 281, u"&CV Chroma Desk (custom papers)", kTextColorCenter, false, false, false},
    {u"Status", kPrefix, kSvcLinkStatus, 216, 403, 103, 0, 281, u"Status", kTextLinkStatus, false, false, false},
    {u"TShoot", kPrefix, kSvcLinkTShoot, 217, 1000, 104, 0, 290, u"&Troubleshoot", kTextTShoot, false, false, false},
    {u"Documentation", kPrefix, kSvcLinkDoc, 120, 1001, 105, 0, 239, u"Access &User Documentation", kTextDoc, false, false, false},
    {u"IQTShoot", kPrefix, kSvcLinkIQ, 118, 407, 107, 0, 291, u"&IQTroubleshoot", kTextIQ, false, false, false},
    {u"Queue", kPrefix, kSvcLinkQueue, 223, 409, 108, 0, 238, u"&Queue", kTextQueue, false, false, false},
    {u"CalibrateColor", kExact, kSvcCalibrateColor, 391, 387, 0, 264, 27, u"Cali&brate Color", -1, false, false, true},
    {u"Clean", kExact, kSvcClean, 393, 390, 0, 266, 0, u"&Clean the print cartridges", -1, false, false, true},
};

// Parallel to kStatusLabels: index n is status slot n in both. VRunCommand maps the button ids
// back to slots in this same order, so a change here must be made there too.
const int kStatusButtons[5] = {208, 221, 222, 224, 225};
const int kStatusLabels[5] = {395, 408, 410, 411, 412};

// Every control of the page template, recorded at WM_INITDIALOG.
const int kPageControls[] = {421, 422, 388, 385, 208, 221, 222, 224, 225, 395, 408, 410, 411, 412, 392, 212, 209,
                             396, 101, 394, 210, 397, 218, 402, 207, 417, 213, 398, 400, 401, 386, 384, 214, 399,
                             391, 387, 393, 390, 423, 424, 216, 103, 403, 223, 108, 409, 120, 105, 1001, 217, 104,
                             1000, 118, 107, 407, 215, 106, 893, 211, 389, 428, 427, 426, 430, 102, 109, 111};

// Case is ignored in both modes. For a prefix row the keyword's first n characters are copied out,
// because lstrcmpiW takes no length: "CkMedia_x_237" is cut to "CkMedia" before the comparison. A
// keyword shorter than the prefix can't match.
bool KeywordMatches(LPCWSTR pszKeyword, const ServiceRow& row) {
  if (row.match == kExact) return lstrcmpiW(pszKeyword, row.pszKeyword) == 0;
  size_t n = std::char_traits<char16_t>::length(row.pszKeyword);
  if (std::char_traits<char16_t>::length(pszKeyword) < n) return false;
  std::u16string head(pszKeyword, n);
  return lstrcmpiW(head.c_str(), row.pszKeyword) == 0;
}

// A feature counts as switched off when its stored value reads "FALSE" in any case. A missing or
// unreadable value leaves it on.
bool IsSwitchedOff(HANDLE hPrinter, LPCWSTR pszFeature) {
  BYTE* pb = nullptr;
  bool fOff = BReadPrinterDataEx(hPrinter, u"PCFDriverData\\Printing\\OptItems", pszFeature, &pb) && pb != nullptr &&
              lstrcmpiW(reinterpret_cast<LPCWSTR>(pb), u"FALSE") == 0;
  // Tested apart from the result, so a buffer handed back together with a failure is released as
  // well.
  if (pb != nullptr) LocalFree(pb);
  return fOff;
}

// Relies on option i of the item being the same option as keyword i of the feature's keyword list.
// A null item, or an index past the item's count, is reported as not constrained.
bool IsConstrained(const OPTITEM* pItem, DWORD i) {
  return pItem != nullptr && pItem->pOptType != nullptr && static_cast<int>(i) < pItem->pOptType->Count &&
         (pItem->pOptType->pOptParam[i].Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// Visibility and enabled state change together, so a hidden control can't take focus or clicks. A
// caller that wants a visible but disabled control must call Enable after Show, as present() does.
// Ids absent from the template are ignored.
void Show(HWND hwnd, int id, bool fShow) {
  if (HWND h = GetDlgItem(hwnd, id)) {
    ShowWindow(h, fShow ? SW_SHOW : SW_HIDE);
    EnableWindow(h, fShow);
  }
}

void Enable(HWND hwnd, int id, bool fEnable) {
  if (HWND h = GetDlgItem(hwnd, id)) EnableWindow(h, fEnable);
}

// The copy comes from LocalAlloc, so its owner must release it with LocalFree. The length includes
// the terminator. Null is returned when the allocation fails, and the members that keep such
// copies may then be null.
LPWSTR PDup(LPCWSTR psz) {
  size_t cch = wcslen(psz) + 1;
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, cch * sizeof(WCHAR)));
  if (p != nullptr) std::memcpy(p, psz, cch * sizeof(WCHAR));
  return p;
}

}  // namespace

// Splits the keyword at "_" and reads numbers from pieces 2, 4 and 6, counting from 0.
// "CkMedia_x_237_y_271_z_5" gives 237, 271 and 5. A piece that isn't there leaves its output as
// the caller set it, so callers put their defaults in first; a piece that is there but doesn't
// start with a number writes 0.
void CCVServicesPage::VParseServiceItem(LPCWSTR pszKeyword, int* piFirst, int* piSecond, int* piThird) {
  if (pszKeyword == nullptr) return;
  std::u16string text(pszKeyword, wcsnlen(pszKeyword, 255));
  int* outputs[7] = {nullptr, nullptr, piFirst, nullptr, piSecond, nullptr, piThird};
  size_t start = 0;
  for (int piece = 0; piece < 7; ++piece) {
    size_t end = text.find(u'_', start);
    std::u16string part = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (outputs[piece] != nullptr) {
      int v = 0;
      bool negative = false;
      size_t k = 0;
      if (k < part.size() && (part[k] == u'-' || part[k] == u'+')) negative = part[k++] == u'-';
      // The limit is tested before the multiplication: the largest v let through is 99999999,
      // which becomes at most 999999999 and still fits an int. Reading stops at the first
      // character that is not a digit.
      for (; k < part.size() && part[k] >= u'0' && part[k] <= u'9' && v < 100000000; ++k) v = v * 10 + (part[k] - u'0');
      *outputs[piece] = negative ? -v : v;
    }
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
}

// The order of steps matters. The control places are recorded before anything moves, links are
// built before services because VMoveControls starts lower when m_fLinks is set, and the hyperlink
// styling comes last because it reads the m_afService flags set by VBuildServices.
void CCVServicesPage::VInitPage(HWND hwnd) {
  m_hwnd = hwnd;
  HANDLE hPrinter = nullptr;
  // If the printer can't be opened the page is still built, just without loading the resource
  // module or the help file path here.
  if (OpenPrinterW(m_pszPrinterName, &hPrinter, nullptr)) {
    if (m_Common.m_hOptionalModule == nullptr) {
      WCHAR szName[CV_COMPONENT_NAME_CCH] = {};
      BGetComponentName(hPrinter, CV_KEY_UIRESOURCES, CV_DEFAULT_UIRESOURCES, szName);
      LPWSTR pszPath = nullptr;
      if (CCVCommon::BGetDriverFilePath(hPrinter, &pszPath, szName) && pszPath != nullptr) {
        // The module is mapped for its resources: with this flag its DllMain is not called and its
        // imports are not loaded. m_fOwnsOptionalModule records that the handle was loaded here; a
        // module that was already set is left as it is.
        m_Common.m_hOptionalModule = LoadLibraryExW(pszPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        m_Common.m_fOwnsOptionalModule = m_Common.m_hOptionalModule != nullptr;
      }
      if (pszPath != nullptr) LocalFree(pszPath);
    }
    LPWSTR pszHelp = nullptr;
    if (CCVCommon::BGetLocalizedHelpPath(hPrinter, &pszHelp) && pszHelp != nullptr) lstrcpynW(m_szHelpFile, pszHelp, 261);
    if (pszHelp != nullptr) LocalFree(pszHelp);
    ClosePrinter(hPrinter);
  }
  // The template's places, before anything moves.
  m_cRects = 0;
  for (int id : kPageControls) {
    if (m_cRects >= kcRects) break;
    // A control missing from the template is still recorded, with a null window and an empty
    // rectangle. That is why the layout code tests hwnd before it moves something.
    ControlRect r{GetDlgItem(hwnd, id), RECT{0, 0, 0, 0}, 0, 0};
    if (r.hwnd != nullptr) {
      GetWindowRect(r.hwnd, &r.rc);
      // GetWindowRect gives screen coordinates, while SetWindowPos on a child wants the dialog's
      // client coordinates. The rectangle is converted as two points.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r.rc), 2);
      r.cx = r.rc.right - r.rc.left;
      r.cy = r.rc.bottom - r.rc.top;
    }
    m_aiRectIds[m_cRects] = id;
    m_aRects[m_cRects++] = r;
  }
  VSetDlgItemString(71, Ctl(102), u"Help");
  VSetDlgItemString(319, Ctl(109), u"A&bout...");
  VBuildLinks(hwnd);
  VBuildServices(hwnd);
  WORD wPrimary = PRIMARYLANGID(GetUserDefaultUILanguage());
  m_fRightToLeft = (wPrimary == LANG_ARABIC || wPrimary == LANG_HEBREW) ? 1 : 0;
  // Link labels look like hyperlinks, their icons and the service buttons
  // show the hand cursor.
  const struct {
    int iFlag, iLabel, iIcon;
  } links[] = {{kSvcLinkStatus, 403, 216}, {kSvcLinkColorCenter, 893, 215}, {kSvcLinkTShoot, 1000, 217},
               {kSvcLinkDoc, 1001, 120},   {kSvcLinkIQ, 407, 118},          {kSvcLinkQueue, 409, 223}};
  for (const auto& l : links) {
    // Rows that were not offered stay hidden and are not subclassed.
    if (!m_afService[l.iFlag]) continue;
    VMakeDlgItemHyperlink(hwnd, l.iLabel);
    VSubclassDlgItemHandCursor(hwnd, l.iIcon);
  }
  for (int id : {388, 400, 208, 221, 222, 224, 225, 392, 209, 101, 210, 207, 213, 386, 214, 391, 393})
    VSubclassHandCursorButton(GetDlgItem(hwnd, id));
}

// The link list is shown when four things hold: the XML file's path is found, the "CVLinkDeck"
// keywords are read, its option item exists, and the feature is not switched off. Otherwise
// m_fLinks stays 0 and the group's controls are hidden. The selected row, the description and the
// Go button are set at the end, once the combo box is filled.
void CCVServicesPage::VBuildLinks(HWND hwnd) {
  const int kLinkControls[] = {428, 427, 426, 430, 211};
  LPWSTR* ppszKeywords = nullptr;
  DWORD c = 0;
  OPTITEM* pItem = nullptr;
  LPWSTR pszXml = nullptr;
  LPWSTR* ppszXmlName = nullptr;
  DWORD cXml = 0;
  bool fPath = CCVCommon::IGetOptionKeywords(m_pOemCUIPParam, u"CVXMLFileUsed", &ppszXmlName, &cXml, OEMCUIP_DOCPROP) ==
                   CV_OPT_OK &&
               cXml > 0 && ppszXmlName[0] != nullptr &&
               CCVCommon::BGetDriverFilePath(m_pOemCUIPParam->hPrinter, &pszXml, ppszXmlName[0]) && pszXml != nullptr;
  if (ppszXmlName != nullptr) CCVCommon::VFreeStringArray(ppszXmlName, cXml);
  bool fKeywords = CCVCommon::IGetOptionKeywords(m_pOemCUIPParam, u"CVLinkDeck", &ppszKeywords, &c, OEMCUIP_DOCPROP) ==
                   CV_OPT_OK;
  bool fItem = CCVCommon::IFindFeatureOptItem(m_pOemCUIPParam, u"CVLinkDeck", &pItem) == CV_OPT_OK && pItem != nullptr;
  m_fLinks = 0;
  if (fPath && fKeywords && fItem && !IsSwitchedOff(m_pOemCUIPParam->hPrinter, u"CVLinkDeck")) {
    CCVXmlHelper xml(pszXml);
    m_fLinks = 1;
    VSetDlgItemString(270, Ctl(427), u"&Go!");
    VSetDlgItemString(271, Ctl(211), u"&Internet Services");
    if (m_pLinks != nullptr) LocalFree(m_pLinks);
    // Sized for the whole keyword list, which is the most the loop can add, and for at least one
    // entry so that an empty list doesn't ask for zero bytes. LPTR zeroes the memory, so a
    // description or target that is not filled in reads as an empty string.
    m_pLinks = static_cast<CVLINKDECKENTRY*>(LocalAlloc(LPTR, sizeof(CVLINKDECKENTRY) * (c > 0 ? c : 1)));
    m_cLinks = 0;
    DWORD cWalked = 0, cSkipped = 0;
    for (DWORD i = 0; i < c && m_pLinks != nullptr; ++i) {
      LPCWSTR pszKeyword = ppszKeywords[i] != nullptr ? ppszKeywords[i] : u"";
      // This keyword marks the end of the list: it and whatever follows it are not entries.
      if (lstrcmpiW(pszKeyword, u"CVLinkDeckEnd") == 0) break;
      ++cWalked;
      // Constrained entries are left out of both the array and the combo box. i therefore runs
      // ahead of m_cLinks: i indexes the option item and keywords, m_cLinks the entries kept.
      if (IsConstrained(pItem, i)) {
        ++cSkipped;
        continue;
      }
      LPWSTR pszTarget = nullptr;
      // Looks up the keyword's target in the XML file. Without a loaded file or a matching case
      // the entry is still listed, with an empty target.
      if (xml.BIsLoaded()) xml.BEvalSwitchCase(u"CVLinkDeck", u"CVLinkDeck", pszKeyword, &pszTarget);
      // Defaults for a keyword without numbers. Label 263 doubles as the sign for "no label of its
      // own": it makes the option's display name replace the loaded string below.
      int iLabel = 263, iImage = 276, iDescription = 0;
      VParseServiceItem(pszKeyword, &iLabel, &iImage, &iDescription);
      CVLINKDECKENTRY& e = m_pLinks[m_cLinks++];
      e.iImage = iImage;
      // The option's own display name labels it when the label string is missing.
      LPCWSTR pszName = PszOptionText(pItem, static_cast<LONG>(i));
      if (pszName == nullptr) pszName = u"";
      if (m_pComponent->ILoadString(static_cast<UINT>(iLabel), e.szLabel, 256) == 0 || iLabel == 263)
        lstrcpynW(e.szLabel, pszName, 256);
      if (iDescription > 0) m_pComponent->ILoadString(static_cast<UINT>(iDescription), e.szDescription, 256);
      if (pszTarget != nullptr) {
        lstrcpynW(e.szTarget, pszTarget, 260);
        LocalFree(pszTarget);
      }
      // Added in the same pass as the array entry, since the combo box's selected index is later
      // used directly as the index into m_pLinks.
      SendMessageW(Ctl(428), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.szLabel));
    }
    // With exactly one entry left after the constrained ones, the group is hidden: 5 walked and 4
    // skipped leaves one, so m_fLinks goes back to 0.
    if (cWalked == cSkipped + 1) m_fLinks = 0;
  }
  for (int id : kLinkControls) Show(hwnd, id, m_fLinks != 0);
  if (m_fLinks) {
    SendMessageW(Ctl(428), CB_SETCURSEL, static_cast<WPARAM>(m_iSelectedLink), 0);
    if (m_iSelectedLink >= 0 && static_cast<DWORD>(m_iSelectedLink) < m_cLinks)
      SetWindowTextW(Ctl(426), m_pLinks[m_iSelectedLink].szDescription);
    // Go is disabled while the first row is selected. DlgProc applies the same rule on each
    // selection change.
    Enable(hwnd, 427, m_iSelectedLink != 0);
  }
  if (ppszKeywords != nullptr) CCVCommon::VFreeStringArray(ppszKeywords, c);
  if (pszXml != nullptr) LocalFree(pszXml);
}

// Hides the service rows, then walks the "PSServicesOption" keywords and shows the controls of
// those that apply. Each one shown sets its m_afService flag, which also stops a second keyword
// from claiming the same row. The counts then go to VMoveControls for the spacing, and last the
// links that can't work on the present connection are disabled.
void CCVServicesPage::VBuildServices(HWND hwnd) {
  // Every service row starts hidden; the walk shows those offered.
  for (const ServiceRow& row : kServices) {
    Show(hwnd, row.iButton, false);
    Show(hwnd, row.iLabel, false);
    if (row.iKey) Show(hwnd, row.iKey, false);
  }
  for (int i = 0; i < 5; ++i) Show(hwnd, kStatusButtons[i], false), Show(hwnd, kStatusLabels[i], false);
  for (int id : {421, 422, 218, 402, 386, 384}) Show(hwnd, id, false);

  LPWSTR* ppszKeywords = nullptr;
  DWORD c = 0;
  OPTITEM* pItem = nullptr;
  int cService = 0, cMaintenance = 0, cStatus = 0;
  HANDLE hPrinter = m_pOemCUIPParam->hPrinter;
  if (CCVCommon::IGetOptionKeywords(m_pOemCUIPParam, u"PSServicesOption", &ppszKeywords, &c, OEMCUIP_DOCPROP) ==
          CV_OPT_OK &&
      CCVCommon::IFindFeatureOptItem(m_pOemCUIPParam, u"PSServicesOption", &pItem) == CV_OPT_OK && pItem != nullptr &&
      !IsSwitchedOff(hPrinter, u"PSServicesOption")) {
    // Shows one button with its label, sets text and image, and counts it. The image slot is the
    // number of rows counted so far, so it must be read before the count goes up. Link rows count
    // too, and leave their slot unused.
    auto present = [&](int iButton, int iLabel, UINT uImage, UINT uString, LPCWSTR pszText, bool fMaintenance,
                       bool fEnabled) {
      Show(hwnd, iButton, true);
      Show(hwnd, iLabel, true);
      // Must follow the Show calls, which enable what they show.
      Enable(hwnd, iButton, fEnabled);
      Enable(hwnd, iLabel, fEnabled);
      VSetDlgItemString(uString, Ctl(iLabel), pszText);
      int iIndex = cService + cMaintenance;
      HBITMAP* phImage = PImageSlot(iIndex);
      // A slot that already holds a bitmap is not loaded again, which would lose its handle. The
      // button does not take ownership of the bitmap; the slot keeps it until WM_DESTROY.
      if (uImage != 0 && phImage != nullptr && m_Common.m_hOptionalModule != nullptr && *phImage == nullptr) {
        *phImage = LoadBitmapW(m_Common.m_hOptionalModule, MAKEINTRESOURCEW(uImage));
        if (*phImage != nullptr)
          SendMessageW(Ctl(iButton), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(*phImage));
      }
      (fMaintenance ? cMaintenance : cService)++;
    };
    WCHAR szName[256];
    for (DWORD i = 0; i < c; ++i) {
      LPCWSTR pszKeyword = ppszKeywords[i] != nullptr ? ppszKeywords[i] : u"";
      const bool fConstrained = IsConstrained(pItem, i);
      // The topic defaults to -1 and the other two to 0, so "> 0" further down means that the
      // keyword gave a number.
      int iLabel = 0, iImage = 0, iTopic = -1;
      VParseServiceItem(pszKeyword, &iLabel, &iImage, &iTopic);
      if (lstrcmpiW(pszKeyword, u"LaunchToolBox") == 0 || lstrcmpiW(pszKeyword, u"LaunchNebroToolBox") == 0) {
        bool fNebro = lstrcmpiW(pszKeyword, u"LaunchNebroToolBox") == 0;
        // Both keywords lead to the same row, and the first that qualifies takes it.
        // "LaunchNebroToolBox" has the extra condition that BHasToolboxOption agrees.
        if ((!fNebro || BHasToolboxOption()) && CCVCommon::BGetToolboxPath(hPrinter) && !m_afService[kSvcToolbox]) {
          m_afService[kSvcToolbox] = 1;
          present(421, 422, 277, 262, u"Ser&vice this device", false, true);
          if (PszOptionDisplayName(pszKeyword, szName, 256) != nullptr) {
            if (m_pszLauncherText != nullptr) LocalFree(m_pszLauncherText);
            m_pszLauncherText = PDup(szName);
          }
        }
        continue;
      }
      if (lstrcmpiW(pszKeyword, u"LaunchCVHN") == 0) {
        if (BHasHelpNowOption() && !m_afService[kSvcHelpNow]) {
          m_afService[kSvcHelpNow] = 1;
          present(218, 402, 277, 0, u"&CV HelpNow", false, true);
        }
        continue;
      }
      // Three keywords share the row of button 386. The first one met is kept in m_szAlignKind;
      // the longest, "AutomaticAlign", takes 15 of the 16 characters with its terminator.
      if (lstrcmpiW(pszKeyword, u"Align") == 0 || lstrcmpiW(pszKeyword, u"AlignSemi") == 0 ||
          lstrcmpiW(pszKeyword, u"AutomaticAlign") == 0) {
        if (!m_afService[kSvcCalibrate]) {
          m_afService[kSvcCalibrate] = 1;
          lstrcpynW(m_szAlignKind, pszKeyword, 16);
          UINT uString = 172;
          // A display name that starts with a digit is read as a string id: "305" gives label
          // string 305. A name starting with anything else keeps 172.
          if (PszOptionDisplayName(pszKeyword, szName, 256) != nullptr && szName[0] >= u'0' && szName[0] <= u'9') {
            int v = 0;
            for (LPCWSTR p = szName; *p >= u'0' && *p <= u'9' && v < 100000; ++p) v = v * 10 + (*p - u'0');
            uString = static_cast<UINT>(v);
          }
          present(386, 384, 262, uString, u"&Calibrate the Device", true, true);
        }
        continue;
      }
      // The length test comes with the comparison so that a keyword shorter than seven characters
      // is not taken for "PrnStat".
      if (std::u16string(pszKeyword).substr(0, 7).size() == 7 &&
          lstrcmpiW(std::u16string(pszKeyword).substr(0, 7).c_str(), u"PrnStat") == 0) {
        // There are five status slots; further status keywords are dropped. cStatus goes up only
        // for those shown, so the slots in use are 0, 1, 2 and so on without holes.
        if (fConstrained || cStatus >= 5) continue;
        m_afService[kSvcStatus] = 1;
        m_afService[kSvcStatus1 + cStatus] = 1;
        // Kept per slot for the click: VRunCommand passes this text along when the slot's button
        // is pressed.
        if (PszOptionDisplayName(pszKeyword, szName, 256) != nullptr) lstrcpynW(m_aszStatusSlots[cStatus], szName, 256);
        m_aiStatusTopics[cStatus] = iTopic;
        present(kStatusButtons[cStatus], kStatusLabels[cStatus], iImage > 0 ? static_cast<UINT>(iImage) : 111,
                iLabel > 0 ? static_cast<UINT>(iLabel) : 236, u"&Status of My Printer", false,
                m_fWebServerReachable != 0);
        ++cStatus;
        continue;
      }
      for (const ServiceRow& row : kServices) {
        if (!KeywordMatches(pszKeyword, row)) continue;
        if (row.fSkipConstrained && fConstrained) break;
        // Colour calibration is offered here only while the web server can't be reached.
        if (row.iFlag == kSvcCalibrateColor && m_fWebServerReachable) break;
        if (m_afService[row.iFlag]) break;
        m_afService[row.iFlag] = 1;
        if (row.iFlag == kSvcColorLog) m_fColorLogPresent = 1;
        // The position in the option list, not a row number. The click on 207 uses it to find the
        // option's display name again.
        if (row.iFlag == kSvcSupportSite) m_iSupportSiteIndex = static_cast<int32_t>(i);
        if (row.iText >= 0 && PszOptionDisplayName(pszKeyword, szName, 256) != nullptr) {
          if (m_apszServiceTexts[row.iText] != nullptr) LocalFree(m_apszServiceTexts[row.iText]);
          m_apszServiceTexts[row.iText] = PDup(szName);
        }
        UINT uString = iLabel > 0 ? static_cast<UINT>(iLabel) : row.uString;
        // With the web server reachable this string replaces even a label number given by the
        // keyword.
        if (row.iFlag == kSvcTrouble && m_fWebServerReachable) uString = 272;
        if (row.iFlag == kSvcClean) {
          // The cleaning label's string id follows the option's display name's "_".
          if (PszOptionDisplayName(pszKeyword, szName, 256) != nullptr) {
            // "Clean_315" gives 315. A display name without "_" takes the empty string instead, so
            // the loop ends at once with 0.
            LPCWSTR p = wcschr(szName, u'_');
            int v = 0;
            for (p = p != nullptr ? p + 1 : u""; *p >= u'0' && *p <= u'9' && v < 100000; ++p) v = v * 10 + (*p - u'0');
            m_iCleanLabel = v;
            uString = static_cast<UINT>(v);
          }
        }
        if (row.iKey != 0) {
          // A link: image, label and its key button.
          if (row.iFlag == kSvcLinkIQ) m_aiLinkImages[3] = iImage > 0 ? iImage : 887;
          Show(hwnd, row.iButton, true);
          Show(hwnd, row.iLabel, true);
          Show(hwnd, row.iKey, true);
          VSetDlgItemString(uString, Ctl(row.iLabel), row.pszText);
          // The key button gets the label's text too, so the letter after "&" can press it from
          // the keyboard.
          VSetDlgItemString(uString, Ctl(row.iKey), row.pszText);
          ++cService;
        } else {
          present(row.iButton, row.iLabel, iImage > 0 ? static_cast<UINT>(iImage) : row.uImage, uString, row.pszText,
                  row.fMaintenance || row.iFlag == kSvcClean,
                  !row.fNeedsWebServer || m_fWebServerReachable != 0);
        }
        break;
      }
    }
  }
  if (ppszKeywords != nullptr) CCVCommon::VFreeStringArray(ppszKeywords, c);
  // Skipped when nothing is shown, which leaves the controls at the template's places.
  if (cService + cMaintenance > 0) VMoveControls(cService + cMaintenance);
  if (cMaintenance > 0) VSetDlgItemString(171, Ctl(389), u"Device Maintenance");
  else VSetDlgItemString(273, Ctl(389), u"Device services");

  // The link groups need the web server, or the device through a USB port.
  const bool fDevicePath = IGetPortKind(hPrinter) == 4 && !BIsAutoConfigNotInstalled() && BIsDeviceReachable();
  if (!m_fWebServerReachable && !fDevicePath)
    for (int id : {118, 407, 107, 120, 1001, 105}) Enable(hwnd, id, false);
  WCHAR szUtility[260];
  const bool fUtility = BGetPrinterUtilityCommand(szUtility, 260) != FALSE;
  // These four link rows need a printer utility command as well as a connection; the two rows
  // above need only the connection.
  if (!((m_fWebServerReachable || fDevicePath) && fUtility))
    for (int id : {216, 403, 103, 223, 409, 108, 217, 1000, 104, 215, 893, 106}) Enable(hwnd, id, false);
  // On a port of kind 4 with a reachable device, the first test above leaves the documentation
  // link enabled. Without a utility command it is turned off here, while the row of 118 keeps its
  // state.
  if (!m_fWebServerReachable && IGetPortKind(hPrinter) == 4 && !fUtility)
    for (int id : {120, 1001, 105}) Enable(hwnd, id, false);
}

// The rows shown are stacked from the top, closer together the more there are.
void CCVServicesPage::VMoveControls(int cShown) {
  if (cShown < 1) return;
  // Whole-number division: 3 rows give 13 pixels, 8 give 5, and more than 40 give 0. The return
  // above keeps a count of zero out of it.
  const int gap = 40 / cShown;
  double y = m_fLinks ? Rect(385).rc.top + 17 : Rect(421).rc.top;
  // Without the link group its place is free: the services group box moves up to where box 211
  // was, keeping its own size.
  if (!m_fLinks) {
    ControlRect g = Rect(389), top = Rect(211);
    if (g.hwnd != nullptr)
      SetWindowPos(g.hwnd, nullptr, top.rc.left, top.rc.top + 4, g.cx, g.cy, SWP_NOZORDER | SWP_NOCOPYBITS);
  }
  auto place = [&](int id, int x, double top) {
    ControlRect r = Rect(id);
    if (r.hwnd != nullptr)
      SetWindowPos(r.hwnd, nullptr, x, static_cast<int>(top), r.cx, r.cy, SWP_NOZORDER | SWP_NOCOPYBITS);
  };
  // The advance is the button's height plus the gap: a button 30 high with a gap of 8 moves y from
  // 100 to 138. The label's height plays no part.
  auto row = [&](int button, int label, int xButton, int xLabel) {
    place(button, xButton, y);
    place(label, xLabel, y);
    y += Rect(button).cy + gap;
  };
  auto x = [&](int id) { return static_cast<int>(Rect(id).rc.left); };
  // Takes back the advance of the row just placed, without changing y: at y = 138, a height of 30
  // and a gap of 8 give a top of 100 again. It must be called straight after that row, and
  // heightOf names the button whose height is subtracted.
  auto beside = [&](int button, int label, int anchorLabel, int heightOf) {
    // A second service on the row before: right of the first one's label.
    double top = y - Rect(heightOf).cy - gap;
    place(button, Rect(anchorLabel).rc.right, top);
    place(label, Rect(anchorLabel).rc.right + Rect(button).cx + gap, top);
  };
  // fQuarter lowers the label by a quarter of the picture's height, so a picture 32 high puts its
  // text 8 pixels down.
  auto link = [&](int image, int label, int key, bool fQuarter) {
    place(image, x(421), y);
    double top = fQuarter ? y + Rect(image).cy / 4 : y;
    place(label, x(384), top);
    ControlRect k = Rect(key);
    // The key button is resized to 0 by 0. It can't be seen or clicked, yet it stays a shown
    // control that its "&" letter can press.
    if (k.hwnd != nullptr) SetWindowPos(k.hwnd, nullptr, x(384), static_cast<int>(top), 0, 0, SWP_NOZORDER | SWP_NOCOPYBITS);
    y += Rect(image).cy + gap;
  };
  const int32_t* f = m_afService;
  if (f[kSvcToolbox]) row(421, 422, x(421), x(422));
  if (f[kSvcLights]) {
    row(388, 385, x(388), x(385));
    if (f[kSvcStatus]) {
      beside(208, 395, 385, 388);
      y += Rect(208).cy + gap;
    }
  } else if (f[kSvcStatus]) {
    // Without the lights row, each status slot in use gets a row of its own, in the columns of 388
    // and 385.
    for (int i = 0; i < 5; ++i)
      if (f[kSvcStatus1 + i]) row(kStatusButtons[i], kStatusLabels[i], x(388), x(385));
  }
  // Here and in the pairs below, the second service shares the first one's row when both are
  // offered. Alone, it gets the row and uses the first one's columns.
  if (f[kSvcWebServer]) {
    row(392, 212, x(392), x(212));
    if (f[kSvcMedia]) beside(209, 396, 212, 392);
  } else if (f[kSvcMedia]) {
    row(209, 396, x(392), x(212));
  }
  if (f[kSvcConfigPage]) {
    row(101, 394, x(101), x(394));
    if (f[kSvcQueueManage]) beside(210, 397, 394, 210);
  } else if (f[kSvcQueueManage]) {
    row(210, 397, x(101), x(394));
  }
  if (f[kSvcHelpNow]) row(218, 402, x(101), x(394));
  if (f[kSvcLinkStatus]) link(216, 403, 103, true);
  if (f[kSvcLinkQueue]) link(223, 409, 108, true);
  if (f[kSvcSupportSite]) {
    row(207, 417, x(207), x(417));
    if (f[kSvcUserHelp]) beside(213, 398, 417, 207);
  } else if (f[kSvcUserHelp]) {
    row(213, 398, x(207), x(417));
  }
  if (f[kSvcLinkDoc]) link(120, 1001, 105, true);
  if (f[kSvcSupplies]) row(400, 401, x(388), x(385));
  if (f[kSvcCalibrate]) {
    row(386, 384, x(386), x(384));
    if (f[kSvcTrouble]) beside(214, 399, 384, 386);
  } else if (f[kSvcTrouble]) {
    row(214, 399, x(386), x(384));
  }
  if (f[kSvcLinkTShoot]) link(217, 1000, 104, true);
  if (f[kSvcLinkIQ]) link(118, 407, 107, false);
  if (f[kSvcLinkColorCenter]) {
    // Closer to the link above, but never onto its picture: with many
    // services the gap is smaller than the five pixels.
    if (f[kSvcLinkIQ]) y -= std::min(5, gap);
    else y -= 5;
    link(215, 893, 106, true);
  }
  if (f[kSvcCalibrateColor]) row(391, 387, x(391), x(387));
  // The clean button is taller than its label: the row ends below the button.
  if (f[kSvcClean]) row(393, 390, x(393), x(390));
  if (f[kSvcColorLog]) row(423, 424, x(423), x(424));
}

// Carries out one click, chosen by control id. DlgProc calls it with m_lCommandGuard held, and an
// exception thrown here travels back to DlgProc, which releases the guard and closes the dialog.
void CCVServicesPage::VRunCommand(HWND hwnd, int iControl) {
  // The web server address is updated on each click before the launch, not just once when the page
  // opens.
  auto webLaunch = [&](LPCWSTR pszExtra) {
    CCVCommon::BUpdateEWSAddress(m_pOemCUIPParam->hPrinter);
    BLaunchService(iControl, m_szWebServer, pszExtra);
  };
  // Turns a failed wizard into an exception, which ends the page. Other results, whatever they
  // are, leave the page open.
  auto wizard = [&](int r) {
    if (r == kWizardFailed) {
      SetLastError(ERROR_INVALID_PARAMETER);
      throw CExceptSetLastErr{ERROR_INVALID_PARAMETER};
    }
  };
  switch (iControl) {
    case 101: wizard(BRunConfigPageWizard(hwnd)); break;
    case 386: wizard(BRunAlignWizard(hwnd)); break;
    case 391: wizard(BRunColorCalibration(hwnd)); break;
    case 393: wizard(BRunCleanWizard(hwnd)); break;
    case 102: CCVCommon::VShowHelpTopicForControl(Ctl(102), 102, 15400, m_szHelpFile); break;
    case 109: {
      const void* pTemplate = m_pComponent->PLoadDialogTemplate(m_fRightToLeft ? 1085 : 1086);
      // The page passes itself as lParam, and AboutDlgProc takes its texts from it. The call
      // returns once the About dialog is closed, so the page outlives its use there.
      if (pTemplate != nullptr)
        DialogBoxIndirectParamW(m_hServices, pTemplate, hwnd, AboutDlgProc, reinterpret_cast<LPARAM>(this));
      break;
    }
    case 207: {
      WCHAR szName[256];
      LPWSTR* ppszNames = nullptr;
      DWORD c = 0;
      szName[0] = 0;
      // The names are read afresh at the click, and the index saved by VBuildServices is checked
      // against the new count. If the name can't be found, the launch gets an empty string.
      if (CCVCommon::IGetOptionDisplayNames(m_pOemCUIPParam, u"PSServicesOption", &ppszNames, &c) == CV_OPT_OK &&
          m_iSupportSiteIndex >= 0 && static_cast<DWORD>(m_iSupportSiteIndex) < c && ppszNames[m_iSupportSiteIndex])
        lstrcpynW(szName, ppszNames[m_iSupportSiteIndex], 256);
      if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, c);
      BLaunchService(207, szName, nullptr);
      break;
    }
    case 208: case 221: case 222: case 224: case 225: {
      // The inverse of kStatusButtons: button 222 is slot 2, and so on to 225 for slot 4.
      int slot = iControl == 208 ? 0 : iControl == 221 ? 1 : iControl == 222 ? 2 : iControl == 224 ? 3 : 4;
      webLaunch(m_aszStatusSlots[slot]);
      break;
    }
    case 218: {
      WCHAR sz[260];
      if (IHelpNowCommand(sz, 260)) BLaunchService(218, sz, nullptr);
      break;
    }
    case 388: case 400: {
      WCHAR sz[260];
      // When no command can be made, the user gets an error box. Its text and caption have
      // built-in wording in case the strings can't be loaded.
      if (IHelpFileService(iControl, sz, 260)) {
        BLaunchService(iControl, sz, nullptr);
      } else {
        WCHAR szText[256] = {}, szCaption[256] = {};
        if (m_pComponent->ILoadString(235, szText, 256) == 0) lstrcpynW(szText, u"Unable to perform the operation", 256);
        if (m_pComponent->ILoadString(170, szCaption, 256) == 0) lstrcpynW(szCaption, u"Device Services", 256);
        MessageBoxW(nullptr, szText, szCaption, MB_ICONERROR);
      }
      break;
    }
    case 421: {
      WCHAR sz[520];
      if (IToolboxCommand(sz, 520)) BLaunchService(421, sz, nullptr);
      break;
    }
    case 423:
      if (!BIsAutoConfigNotInstalled()) BPrintColorUsageLog();
      break;
    case 427:
      // The selection may be -1, when nothing is selected, or may point past the list, so both
      // ends are checked before the entry is used.
      if (m_pLinks != nullptr && m_iSelectedLink >= 0 && static_cast<DWORD>(m_iSelectedLink) < m_cLinks)
        BLaunchService(427, m_pLinks[m_iSelectedLink].szTarget, nullptr);
      break;
    // A link's picture, label and key button are all listed here and launch the same way; the
    // control id passed on tells BLaunchService which one was pressed.
    case 103: case 104: case 105: case 106: case 107: case 108: case 118: case 120: case 209: case 210: case 213:
    case 214: case 215: case 216: case 217: case 223: case 392: case 403: case 407: case 409: case 893: case 1000:
    case 1001:
      webLaunch(nullptr);
      break;
    default:
      BNoService(hwnd, WM_COMMAND, static_cast<WPARAM>(iControl), 0);
      break;
  }
}

// Exceptions from any message are caught here, since they must not pass through the system code
// that calls a dialog procedure. The catch clears the command guard and ends the dialog as
// cancelled.
INT_PTR CCVServicesPage::DlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  try {
    switch (uMsg) {
      case WM_INITDIALOG:
        if (lParam == 0) throw CExceptSetLastErr{ERROR_INVALID_PARAMETER};
        VInitPage(hwnd);
        return TRUE;
      case WM_COMMAND: {
        if (!BIsValid()) {
          SetLastError(ERROR_INVALID_PARAMETER);
          throw CExceptSetLastErr{ERROR_INVALID_PARAMETER};
        }
        int id = LOWORD(wParam), code = HIWORD(wParam);
        // Handled before the click test and outside the guard, so the description follows the
        // selection even while a command is running.
        if (code == CBN_SELCHANGE && id == 428) {
          m_iSelectedLink = static_cast<int32_t>(SendMessageW(Ctl(428), CB_GETCURSEL, 0, 0));
          if (m_pLinks != nullptr && m_iSelectedLink >= 0 && static_cast<DWORD>(m_iSelectedLink) < m_cLinks)
            SetWindowTextW(Ctl(426), m_pLinks[m_iSelectedLink].szDescription);
          Enable(hwnd, 427, m_iSelectedLink != 0);
          return FALSE;
        }
        // Buttons send BN_CLICKED and the link labels, being static controls, STN_CLICKED.
        if (code == BN_CLICKED || code == STN_CLICKED) {
          // One action at a time: a click while a wizard runs its own
          // dialogs is ignored.
          if (InterlockedCompareExchange(&m_lCommandGuard, 1, 0) != 0) return FALSE;
          try {
            VRunCommand(hwnd, id);
          } catch (...) {
            // Released on the way out as well; a guard left at 1 would make the page ignore later
            // clicks.
            InterlockedExchange(&m_lCommandGuard, 0);
            throw;
          }
          InterlockedExchange(&m_lCommandGuard, 0);
        }
        return FALSE;
      }
      case WM_CTLCOLORSTATIC: {
        int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id == 403 || id == 893 || id == 1000 || id == 1001 || id == 407 || id == 409)
          SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 192));
        return FALSE;
      }
      case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint validate the dialog itself, without which WM_PAINT would keep
        // coming. The pictures are drawn between them, each through its own control's DC.
        HDC hdc = BeginPaint(hwnd, &ps);
        VDrawTransparentBitmap(hwnd, hdc, 257, 111, m_Common.m_hOptionalModule);
        if (m_fLinks) VPaintButtonBitmap(hwnd, hdc, 276, 387, 430, m_Common.m_hOptionalModule);
        // the link rows' pictures, from this module's own bitmaps
        static const struct {
          int iFlag;
          UINT uImage, uMask;
          int iControl;
        } kLinkPictures[] = {{kSvcLinkColorCenter, 101, 102, 215}, {kSvcLinkStatus, 111, 113, 216},
                             {kSvcLinkTShoot, 105, 106, 217},      {kSvcLinkDoc, 115, 117, 120},
                             {kSvcLinkQueue, 904, 110, 223}};
        for (const auto& l : kLinkPictures)
          if (m_afService[l.iFlag]) VPaintButtonBitmap(hwnd, hdc, l.uImage, l.uMask, l.iControl, m_hServices);
        // Kept out of the table above because its image number can come from the option keyword.
        if (m_afService[kSvcLinkIQ])
          VPaintButtonBitmap(hwnd, hdc, m_aiLinkImages[3] > 0 ? static_cast<UINT>(m_aiLinkImages[3]) : 887, 0, 118,
                             m_hServices);
        EndPaint(hwnd, &ps);
        return FALSE;
      }
      case WM_NOTIFY:
        return TRUE;
      case WM_HELP:
      case WM_CONTEXTMENU:
        return IHandleHelpRequest(hwnd, uMsg, wParam, lParam);
      case WM_DESTROY:
        // The buttons don't free bitmaps set with BM_SETIMAGE, so the page does. Clearing the slot
        // keeps a handle from being deleted twice.
        for (HBITMAP& h : m_ahImages) {
          if (h != nullptr) DeleteObject(h);
          h = nullptr;
        }
        for (HBITMAP& h : m_ahMoreImages) {
          if (h != nullptr) DeleteObject(h);
          h = nullptr;
        }
        // Puts back the window procedure saved in this property and removes the property, which
        // has to be gone before the window is.
        if (HANDLE hProc = GetPropW(hwnd, u"_Hyperlink_Original_Proc_")) {
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hProc));
          RemovePropW(hwnd, u"_Hyperlink_Original_Proc_");
        }
        return TRUE;
      default:
        return FALSE;
    }
  } catch (...) {
    InterlockedExchange(&m_lCommandGuard, 0);
    EndDialog(hwnd, IDCANCEL);
    return FALSE;
  }
}

// Finds the control that help was asked for and shows its topic from kTopics. WM_HELP names the
// control in HELPINFO; WM_CONTEXTMENU gives a window in wParam and a screen position in lParam. A
// control without a topic is passed over silently, and the result is FALSE in every case.
BOOL CCVServicesPage::IHandleHelpRequest(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static const int kTopics[][2] = {{388, 15537}, {392, 15494}, {101, 15496}, {207, 15495}, {386, 15285},
                                   {391, 15492}, {393, 15286}, {102, 15054}, {400, 15538}, {428, 15541},
                                   {427, 15541}, {426, 15541}, {430, 15541}, {218, 15559}, {421, 15560},
                                   {422, 15560}, {423, 15561}};
  HWND hwndTarget = nullptr;
  if (uMsg == WM_HELP) {
    auto* pInfo = reinterpret_cast<HELPINFO*>(lParam);
    if (pInfo == nullptr || pInfo->iContextType != HELPINFO_WINDOW) return FALSE;
    hwndTarget = static_cast<HWND>(pInfo->hItemHandle);
  } else {
    hwndTarget = reinterpret_cast<HWND>(wParam);
    if (hwndTarget == hwnd) {
      // A click on the page itself: the control under the pointer. A
      // disabled control gets no clicks of its own, and one inside a group
      // box is found under the box.
      POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      // The casts to SHORT above keep the sign, since a monitor left of or above the primary one
      // has negative coordinates: 0xFFF6 is -10, not 65526.
      ScreenToClient(hwnd, &pt);
      HWND hwndChild = ChildWindowFromPoint(hwnd, pt);
      const int idChild = hwndChild != nullptr ? GetDlgCtrlID(hwndChild) : 0;
      // 211 and 389 are the group boxes, which cover the controls inside them.
      if (hwndChild == nullptr || hwndChild == hwnd || idChild == 211 || idChild == 389) {
        hwndChild = nullptr;
        for (HWND h = GetWindow(hwnd, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
          RECT rc;
          // Enabled controls are passed over because they get the request themselves. Of the
          // disabled ones under the pointer, the first in z-order is taken.
          if (!IsWindowVisible(h) || IsWindowEnabled(h) || !GetWindowRect(h, &rc)) continue;
          MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
          if (PtInRect(&rc, pt)) {
            hwndChild = h;
            break;
          }
        }
      }
      hwndTarget = hwndChild;
    }
  }
  if (hwndTarget == nullptr || hwndTarget == hwnd || !IsWindowVisible(hwndTarget)) return FALSE;
  int id = GetDlgCtrlID(hwndTarget);
  for (const auto& t : kTopics)
    if (t[0] == id) CCVCommon::VShowHelpTopicForControl(hwndTarget, id, t[1], m_szHelpFile);
  return FALSE;
}

namespace {

// Paints into a picture control of the dialog: its own painting is taken
// over (its update region validated), `paint` gets its DC and its client
// rectangle.
template <class Paint>
void PaintInControl(HWND hwndDialog, int iControl, Paint paint) {
  HWND hwnd = GetDlgItem(hwndDialog, iControl);
  // A hidden control is left alone, so callers need not check whether its row is shown.
  if (hwnd == nullptr || !IsWindowVisible(hwnd)) return;
  PAINTSTRUCT ps;
  // The DC is clipped to the control's invalid region, so a control that needs no repainting keeps
  // its picture. Once the region is validated, the control has nothing left to paint over the
  // result.
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT rc;
  if (hdc != nullptr && GetClientRect(hwnd, &rc)) paint(hdc, rc);
  // Called whether or not something was drawn, to match BeginPaint.
  EndPaint(hwnd, &ps);
}

}  // namespace

// Draws a bitmap, with an optional mask, at the top left of a picture control. The HDC argument is
// unused: the control's own DC comes from PaintInControl. Both bitmaps are loaded for each call
// and deleted at the end. A null module or image 0 draws nothing.
void CCVServicesPage::VPaintButtonBitmap(HWND hwndDialog, HDC, UINT uImage, UINT uMask, int iControl,
                                         HMODULE hModule) {
  if (hModule == nullptr || uImage == 0) return;
  HBITMAP hImage = LoadBitmapW(hModule, MAKEINTRESOURCEW(uImage));
  HBITMAP hMask = uMask != 0 ? LoadBitmapW(hModule, MAKEINTRESOURCEW(uMask)) : nullptr;
  BITMAP bm{};
  if (hImage != nullptr && GetObjectW(hImage, sizeof bm, &bm) == sizeof bm) {
    PaintInControl(hwndDialog, iControl, [&](HDC hdc, const RECT& rc) {
      HDC hdcImage = CreateCompatibleDC(hdc);
      HDC hdcWork = CreateCompatibleDC(hdc);
      // Made from the control's DC rather than hdcWork: a new memory DC holds a monochrome bitmap,
      // and one compatible with it would lose the colours. A width or height of 0 is raised to 1.
      HBITMAP hWork = CreateCompatibleBitmap(hdc, rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1);
      if (hdcImage != nullptr && hdcWork != nullptr && hWork != nullptr) {
        const int cx = bm.bmWidth, cy = bm.bmHeight;
        HGDIOBJ hOldWork = SelectObject(hdcWork, hWork);
        HGDIOBJ hOldImage = SelectObject(hdcImage, hImage);
        // The dialog's background, then a masked blit: the image where the
        // mask is black, the background where it is white.
        FillRect(hdcWork, &rc, GetSysColorBrush(COLOR_BTNFACE));
        if (hMask != nullptr) {
          // XOR, AND, XOR. With background F0 and image 3C the first step gives CC. Where the mask
          // is 00 the AND gives 00 and the last XOR 3C, the image; where it is FF, CC stays and
          // the last XOR gives F0, the background.
          BitBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, SRCINVERT);
          SelectObject(hdcImage, hMask);
          BitBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, SRCAND);
          // The image has to be selected again for the last step, as the mask took its place in
          // the DC.
          SelectObject(hdcImage, hImage);
          BitBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, SRCINVERT);
        } else {
          BitBlt(hdcWork, 0, 0, cx, cy, hdcImage, 0, 0, SRCCOPY);
        }
        // The finished picture reaches the screen in one copy, so the steps in between don't
        // flicker.
        BitBlt(hdc, 0, 0, rc.right, rc.bottom, hdcWork, 0, 0, SRCCOPY);
        // A bitmap still selected into a DC can't be deleted, so the old objects go back before
        // the DeleteObject calls here and at the end of the method.
        SelectObject(hdcImage, hOldImage);
        SelectObject(hdcWork, hOldWork);
      }
      if (hWork != nullptr) DeleteObject(hWork);
      if (hdcWork != nullptr) DeleteDC(hdcWork);
      if (hdcImage != nullptr) DeleteDC(hdcImage);
    });
  }
  if (hMask != nullptr) DeleteObject(hMask);
  if (hImage != nullptr) DeleteObject(hImage);
}

// Draws a bitmap with magenta, RGB(255, 0, 255), left out. hdc is only tested for null; the
// drawing uses the control's own DC.
void CCVServicesPage::VDrawTransparentBitmap(HWND hwndDialog, HDC hdc, UINT uImage, int iControl, HMODULE hModule) {
  if (hModule == nullptr || hdc == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  HBITMAP hImage = LoadBitmapW(hModule, MAKEINTRESOURCEW(uImage));
  BITMAP bm{};
  if (hImage != nullptr && GetObjectW(hImage, sizeof bm, &bm) == sizeof bm) {
    PaintInControl(hwndDialog, iControl, [&](HDC hdcControl, const RECT& rc) {
      FillRect(hdcControl, &rc, GetSysColorBrush(COLOR_BTNFACE));
      if (HDC hdcImage = CreateCompatibleDC(hdcControl)) {
        HGDIOBJ hOld = SelectObject(hdcImage, hImage);
        // Aligned to the bottom of the control: a bitmap 48 high in a control 60 high starts at
        // 12. A taller one starts above the control and loses its top.
        TransparentBlt(hdcControl, 0, rc.bottom - bm.bmHeight, bm.bmWidth, bm.bmHeight, hdcImage, 0, 0, bm.bmWidth,
                       bm.bmHeight, RGB(255, 0, 255));
        SelectObject(hdcImage, hOld);
        DeleteDC(hdcImage);
      }
    });
  }
  if (hImage != nullptr) DeleteObject(hImage);
}

// Draws the bitmap unscaled, taking as much of it as the control's client area holds, and mirrored
// left to right when asked.
void CCVServicesPage::VPaintStepBitmap(HWND hwndDialog, HDC, bool fMirrored, UINT uBitmap, int iControl,
                                       HMODULE hModule) {
  if (hModule == nullptr) return;
  HBITMAP hBitmap = LoadBitmapW(hModule, MAKEINTRESOURCEW(uBitmap));
  if (hBitmap == nullptr) return;
  PaintInControl(hwndDialog, iControl, [&](HDC hdc, const RECT& rc) {
    if (HDC hdcImage = CreateCompatibleDC(hdc)) {
      HGDIOBJ hOld = SelectObject(hdcImage, hBitmap);
      const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
      // A negative width makes StretchBlt draw leftwards from the start point. With cx = 100,
      // source column 0 lands at 99 and column 99 at 0, hence the start at cx - 1.
      if (fMirrored)  // right to left: the picture turned over
        StretchBlt(hdc, cx - 1, 0, -cx, cy, hdcImage, 0, 0, cx, cy, SRCCOPY);
      else
        BitBlt(hdc, 0, 0, cx, cy, hdcImage, 0, 0, SRCCOPY);
      SelectObject(hdcImage, hOld);
      DeleteDC(hdcImage);
    }
  });
  DeleteObject(hBitmap);
}

// Procedure of the About dialog opened by VRunCommand. The page in lParam is read once, at
// WM_INITDIALOG, and not kept, so the later messages work without it.
INT_PTR CALLBACK AboutDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      auto* pPage = reinterpret_cast<CCVServicesPage*>(lParam);
      if (pPage != nullptr) {
        SetWindowTextW(hwnd, pPage->m_szAboutTitle);
        if (HWND h = GetDlgItem(hwnd, 174)) SetWindowTextW(h, pPage->m_szAboutNotice);
        if (HWND h = GetDlgItem(hwnd, 176)) SetWindowTextW(h, pPage->m_szAboutRights);
        if (HWND h = GetDlgItem(hwnd, 175)) SetWindowTextW(h, pPage->m_szVersionLine);
        if (HWND h = GetDlgItem(hwnd, 168)) SetWindowTextW(h, pPage->m_szDriverName);
      }
      // FALSE here tells the system not to set the default keyboard focus.
      return FALSE;
    }
    case WM_PAINT: {
      // The picture in the place of control 172, from the UI resource
      // module loaded in the process, magenta keyed out.
      PAINTSTRUCT ps;
      // Validates the dialog's own region first; the picture is then drawn through control 172's
      // DC.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      // Finds the module without loading it or adding a reference, so there is nothing to free. If
      // it isn't loaded, no picture is drawn.
      HMODULE hModule = GetModuleHandleW(u"cvxuires.dll");
      HBITMAP hBitmap = hModule != nullptr ? LoadBitmapW(hModule, MAKEINTRESOURCEW(105)) : nullptr;
      HBITMAP hMask = hModule != nullptr ? LoadBitmapW(hModule, MAKEINTRESOURCEW(106)) : nullptr;
      BITMAP bm{};
      if (hBitmap != nullptr && GetObjectW(hBitmap, sizeof bm, &bm) == sizeof bm) {
        PaintInControl(hwnd, 172, [&](HDC hdc, const RECT& rc) {
          FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
          if (HDC hdcImage = CreateCompatibleDC(hdc)) {
            HGDIOBJ hOld = SelectObject(hdcImage, hBitmap);
            TransparentBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, hdcImage, 0, 0, bm.bmWidth, bm.bmHeight,
                           RGB(255, 0, 255));
            SelectObject(hdcImage, hOld);
            DeleteDC(hdcImage);
          }
        });
      }
      if (hMask != nullptr) DeleteObject(hMask);
      if (hBitmap != nullptr) DeleteObject(hBitmap);
      return FALSE;
    }
    case WM_COMMAND:
      // A high word of 0 is a button click. The button's id becomes the dialog's result.
      if (HIWORD(wParam) == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(hwnd, LOWORD(wParam));
      return FALSE;
    case WM_CLOSE:
      EndDialog(hwnd, IDOK);
      return FALSE;
    default:
      return FALSE;
  }
}
