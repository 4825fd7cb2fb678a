// Services of the plug-in object that several pages, the UI context and the
// set-up share: the status-alert icon, starting an outside program, user
// media mapped to the printer's paper list, the custom media size and the
// roll width the device reports, poster printing and scaling following the
// paper, the printer utility's colour-calibration link and the oversize
// copies of the printer's papers kept as stored forms.
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

using cvxui::InstalledSlots;
using cvxui::kNoDeviceValue;
using cvxui::ReadDeviceWord;
using cvxui::TrayValueName;

// The paper-list entry shown under a media option's display name.
const CVPAPERLISTENTRY* EntryOfMedia(CCVOemUI& ui, LPCWSTR pszMedia) {
  // The sheet's parameter block can still be null, and a null result then reads to the callers the
  // same as "no such paper".
  OEMCUIPPARAM* p = ui.m_UIContext.m_pOEMUIParam;
  if (p == nullptr || pszMedia == nullptr) return nullptr;
  LPWSTR pszName = nullptr;
  // The option keyword and the paper list have only the shown text in common, so the keyword is
  // first turned into its display name and that is compared with each entry's name.
  if (ui.m_UIContext.IGetOptionDisplayNameEx(p, u"MediaType", pszMedia, &pszName) != CV_OPT_OK || pszName == nullptr)
    return nullptr;
  // The result points into m_PaperList itself: it must not be freed, and it goes stale once
  // VBuildUserPaperList puts a new list in place. With two entries of one name, the first is
  // taken.
  const CVPAPERLISTENTRY* pFound = nullptr;
  for (const CVPAPERLISTENTRY& e : ui.m_PaperList)
    if (e.name == pszName) {
      pFound = &e;
      break;
    }
  // The loop leaves by break instead of returning, so that the display name is freed on a hit as
  // well as on a miss.
  LocalFree(pszName);
  return pFound;
}

}  // namespace

// TRUE means that the process was created, not that it finished or succeeded, since nothing here
// waits for it. On a refusal or a failed start the user sees the command line itself in a message
// box.
BOOL BLaunchProgram(LPCWSTR pszCommandLine) {
  if (pszCommandLine == nullptr) return FALSE;
  // A command line that does not fit is refused: a cut one would start
  // another program, or the same one with other arguments.
  WCHAR szLine[512];
  if (lstrlenW(pszCommandLine) > 511) {
    MessageBoxW(nullptr, pszCommandLine, nullptr, MB_OK);
    return FALSE;
  }
  // CreateProcessW may write into the command line it is given, so it gets this local copy and not
  // the caller's constant string.
  lstrcpynW(szLine, pszCommandLine, 512);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // With no application name given, Windows takes the program from the start of the line, so a
  // path with blanks in it has to come quoted from the caller.
  if (!CreateProcessW(nullptr, szLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    MessageBoxW(nullptr, pszCommandLine, nullptr, MB_OK);
    return FALSE;
  }
  // Closing the two handles only gives up this process's hold on them; the started program runs
  // on.
  if (pi.hThread != nullptr) CloseHandle(pi.hThread);
  if (pi.hProcess != nullptr) CloseHandle(pi.hProcess);
  return TRUE;
}

BOOL CCVOemUI::BGetStatusContext(HICON* phIcon) {
  if (phIcon == nullptr) return FALSE;
  *phIcon = m_hStatusIcon;
  return TRUE;
}

// TRUE is also returned when the id had to be cut to cchOut - 1 characters; on FALSE the buffer is
// left untouched.
BOOL CCVOemUI::BGetUserPaperId(LPCWSTR pszMedia, LPWSTR pszOut, DWORD cchOut) {
  if (pszMedia == nullptr || pszOut == nullptr || cchOut < 1) return FALSE;
  const CVPAPERLISTENTRY* e = EntryOfMedia(*this, pszMedia);
  if (e == nullptr) return FALSE;
  lstrcpynW(pszOut, e->id.c_str(), (int)cchOut);
  return TRUE;
}

// The media's list entry gives the original paper id, the id gives a media type keyword, and the
// caller gets a LocalAlloc copy of it to release with LocalFree. After any failure past the first
// check, *ppszBase is null.
BOOL CCVOemUI::BGetBaseMediaOfUserMedia(LPCWSTR pszMedia, LPWSTR* ppszBase) {
  if (ppszBase == nullptr) return FALSE;
  *ppszBase = nullptr;
  if (m_PaperList.empty()) return FALSE;
  const CVPAPERLISTENTRY* e = EntryOfMedia(*this, pszMedia);
  if (e == nullptr || e->originalPaperId.empty()) return FALSE;
  // the original paper id is a decimal number, nothing else
  DWORD dwId = 0;
  for (char16_t c : e->originalPaperId) {
    // The limit is tested before the next digit is added: 0x0FFFFFFF is 268435455, and 268435455 *
    // 10 + 9 = 2684354559 still fits a DWORD. From 2684354560 on, an id is refused instead of
    // wrapping round to another paper's.
    if (c < u'0' || c > u'9' || dwId > 0x0FFFFFFF) return FALSE;
    dwId = dwId * 10 + (c - u'0');
  }
  WCHAR szKeyword[512] = {};
  if (!BAlertIdToMediaType(dwId, szKeyword, 512)) return FALSE;
  size_t cb = (std::char_traits<char16_t>::length(szKeyword) + 1) * sizeof(WCHAR);
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, cb));
  if (psz == nullptr) return FALSE;
  std::memcpy(psz, szKeyword, cb);
  *ppszBase = psz;
  return TRUE;
}

// A value the device does not report leaves the caller's variable as it was, and the final test
// looks at that variable, so callers should set both to 0 first. If several slots are ManualFeed,
// the last one decides.
BOOL CCVOemUI::BGetTrayCustomMediaWidth(double* pdWidth, double* pdLength) {
  if (pdWidth == nullptr || pdLength == nullptr) return FALSE;
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  std::vector<std::u16string> slots = InstalledSlots(m_UIContext);
  if (slots.empty()) return FALSE;
  BOOL fResult = FALSE;
  for (size_t i = 0; i < slots.size(); i++) {
    if (!cvxui::SameText(slots[i], u"ManualFeed")) continue;
    // Slots are counted from 0 here but trays from 1 in the device's value names: index 0 reads
    // TRAY1-CUSTOM-MEDIA-WIDTH.
    int n = (int)i + 1;
    DWORD dw = 0;
    // The raw number is divided by 720, so 6120 becomes 8.5. kNoDeviceValue marks a missing answer
    // and must not be converted.
    if (ReadDeviceWord(p->hPrinter, TrayValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", n), &dw) && dw != kNoDeviceValue)
      *pdWidth = dw / 720.0;
    if (ReadDeviceWord(p->hPrinter, TrayValueName(u"TRAY%d-CUSTOM-MEDIA-LENGTH", n), &dw) && dw != kNoDeviceValue)
      *pdLength = dw / 720.0;
    fResult = *pdWidth != 0.0 && *pdLength != 0.0;
  }
  return fResult;
}

BOOL CCVOemUI::BGetRollWidthInches(int* piInches) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (piInches == nullptr || p == nullptr) return FALSE;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  // The stored RollWidth text serves only as a gate: if it says unloaded or unknown, the device is
  // not asked. A missing setting does not stop the query.
  if (CCVCommon::BReadUserPrinterSetting(p->hPrinter, u"CVBIDIInfo", u"RollWidth", &pb, &cb) && pb != nullptr) {
    // The length comes from the byte count, as stored data need not end in a null; the next line
    // then cuts at the first null, if there is one.
    std::u16string text(reinterpret_cast<const char16_t*>(pb), cb / sizeof(char16_t));
    text = text.substr(0, text.find(u'\0'));
    LocalFree(pb);
    if (cvxui::IsUnloadedText(m_UIContext, text) || cvxui::IsUnknownText(m_UIContext, text)) return FALSE;
  } else if (pb != nullptr) {
    LocalFree(pb);
  }
  std::vector<std::u16string> slots = InstalledSlots(m_UIContext);
  BOOL fResult = FALSE;
  for (size_t i = 0; i < slots.size(); i++) {
    if (slots[i] != u"Roll") continue;
    DWORD dw = 0;
    if (!ReadDeviceWord(p->hPrinter, TrayValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", (int)i + 1), &dw)) continue;
    // Widths up to 0.12 below a whole inch round up, others down: 17208 / 720 = 23.9 gives 24,
    // while 16920 / 720 = 23.5 gives 23.
    float w = dw / 720.0f;
    float c = std::ceil(w);
    *piInches = (int)(c - w <= 0.12f ? c : std::floor(w));
    fResult = TRUE;
  }
  return fResult;
}

void CCVOemUI::VUpdatePosterPrinting() {
  CCVUIContext& ctx = m_UIContext;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return;
  OPTITEM* pForm = nullptr;
  // The item itself is not used further; a sheet without a form-name item simply gets no changes.
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, 0, &pForm) != CV_OPT_OK) return;
  PRIVATEDEVMODE* pState = ctx.m_pUIState != nullptr ? ctx.m_pUIState : &ctx.m_UIState;
  if (ctx.BIsPaperLargerThanRange(&m_SheetInfo)) {
    ctx.VUpdateSelectedPaperId();
    pState->dwFitToOtherSize = 1;
    pState->dwScalePage = 1;
    if (ctx.m_UIState.sBooklet == 0) ctx.m_UIState.dwPagesPerSheet = 1;
    CCVCommon::ISelectOptionIndex(p, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
    VDisableTileButton();
  }
  LPWSTR pszPaper = nullptr;
  CCVCommon::IGetFeatureOption(p, u"PaperSize", &pszPaper);
  bool fBanner = ctx.BIsBannerPaperSelected() != FALSE;
  // This block runs after the one for oversize paper, so for a paper that meets both tests its
  // values win: fitting and page scaling end up off and the scale at 100.
  if (fBanner || ctx.BIsBorderlessPaperSelected()) {
    // Hagaki papers keep their booklet, duplex and pages-per-sheet fields; the scaling reset below
    // applies to them too.
    bool fHagaki = pszPaper != nullptr && std::u16string(pszPaper).find(u"HAGAKI") != std::u16string::npos;
    if (!fHagaki) {
      if (ctx.m_UIState.sBooklet != 0) ctx.m_UIState.sBooklet = 0;
      pState->sDuplex = 1;
      pState->dwPagesPerSheet = 1;
    }
    pState->dwFitToOtherSize = 0;
    pState->dwScalePage = 0;
    pState->sScaling = 100;
    CCVCommon::ISelectOptionIndex(p, u"CVPosterPrinting", 0, OEMCUIP_DOCPROP);
    VDisableTileButton();
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_DUPLEX, 0, 0);
    ctx.VUpdateDuplexSelection();
    if (fBanner) ctx.ISetPageOrderItems(1);
  }
  if (pszPaper != nullptr) LocalFree(pszPaper);
}

void CCVOemUI::VApplyDocUISetting(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex) {
  if (pszFeature == nullptr || pszValue == nullptr) return;
  // the store reads current values through the plug-in that applied last
  VSetCurrentPlugin(this);
  m_pQuickSets->BSetDocUISetting(pszFeature, pszValue, iIndex);
}

BOOL CCVOemUI::BRegisterCalibrationLink() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  std::u16string link;
  if (!cvxui::PrinterUtilityLink(p->hPrinter, &link)) return FALSE;
  PRINTER_INFO_2W* pInfo = nullptr;
  if (!CCVCommon::BGetPrinterInfo2(p->hPrinter, nullptr, nullptr, &pInfo) || pInfo == nullptr ||
      pInfo->pPrinterName == nullptr) {
    if (pInfo != nullptr) LocalFree(pInfo);
    return FALSE;
  }
  WCHAR szPrinter[256];
  // The name lives inside the block that pInfo points to, so it is copied out before that block is
  // freed.
  lstrcpynW(szPrinter, pInfo->pPrinterName, 256);
  LocalFree(pInfo);
  HKEY hRef = nullptr;
  // Opening a key under HKEY_LOCAL_MACHINE with full access normally takes administrator rights;
  // without them the function returns FALSE.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PrinterCalibrationRef", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &hRef, nullptr) != ERROR_SUCCESS)
    return FALSE;
  LONG lSet = RegSetValueExW(hRef, szPrinter, 0, REG_SZ, reinterpret_cast<const BYTE*>(link.c_str()),
                             DWORD((link.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(hRef);
  return lSet == ERROR_SUCCESS;
}

BOOL CCVOemUI::BAddOversizeForms() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return FALSE;
  LPWSTR* ppszPapers = nullptr;
  DWORD cPapers = 0;
  if (CCVCommon::IGetOptionDisplayNames(p, u"PaperSize", &ppszPapers, &cPapers) != CV_OPT_OK) return FALSE;
  DWORD cbNeeded = 0, cForms = 0;
  // This first call passes no buffer and is expected to fail; it is made for the size it leaves in
  // cbNeeded.
  EnumFormsW(p->hPrinter, 1, nullptr, 0, &cbNeeded, &cForms);
  BYTE* pbForms = cbNeeded != 0 ? static_cast<BYTE*>(GlobalAlloc(GPTR, cbNeeded)) : nullptr;
  // Setting the count to 0 lets a failed listing run through the loops without touching pForms and
  // still reach the clean-up at the end.
  if (pbForms == nullptr || !EnumFormsW(p->hPrinter, 1, pbForms, cbNeeded, &cbNeeded, &cForms)) cForms = 0;
  auto* pForms = reinterpret_cast<const FORM_INFO_1W*>(pbForms);
  BOOL fResult = FALSE;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore != nullptr) {
    std::u16string prefix = cvxui::LoadText(m_UIContext, 5478, u"Oversize") + u": ";
    for (DWORD i = 0; i < cPapers; i++) {
      if (ppszPapers[i] == nullptr) continue;
      for (DWORD f = 0; f < cForms; f++) {
        if ((pForms[f].Flags & FORM_USER) != 0 || pForms[f].pName == nullptr ||
            lstrcmpiW(pForms[f].pName, ppszPapers[i]) != 0)
          continue;
        // The string has to outlive the save call because form.pName points into it. With the
        // fallback text, a paper shown as "A4" becomes "Oversize: A4".
        std::u16string name = (prefix + ppszPapers[i]).substr(0, 255);
        FORM_INFO_1W form{};
        form.Flags = 0;
        form.pName = name.data();
        form.Size = pForms[f].Size;
        // The copy keeps the sheet size, but its printable area starts at 0, 0 and spans the whole
        // sheet, leaving no margins.
        form.ImageableArea = {0, 0, pForms[f].Size.cx, pForms[f].Size.cy};
        pStore->VSaveStoredForm(&form, p->hPrinter, 2);
        fResult = TRUE;
        break;
      }
    }
  }
  // The form names point into this same block, so it can go only after the last comparison.
  if (pbForms != nullptr) GlobalFree(pbForms);
  CCVCommon::VFreeStringArray(ppszPapers, cPapers);
  return fResult;
}
