// What large-format printers report as loaded in each input: the
// "Currently loaded paper:" block of the Paper/Quality page (one line per
// input), the roll options that depend on it, the "(loaded on printer)"
// marks in the paper-type names, the printer's tray choice from the report
// and the tests whether the report can be used.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// Slot 1 of the page's pointer array holds the context. A null block and an empty slot both give
// null, so callers have to test the result before using it.
CCVUIContext* LpContext(CVPAGEPARAMS* pParams) {
  return pParams != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
}

HANDLE LpPrinter(CCVUIContext& ctx) { return ctx.m_pOEMUIParam != nullptr ? ctx.m_pOEMUIParam->hPrinter : nullptr; }

// The input list of "InstalledRolls": new style (keywords joined by "_"),
// else the numbered rolls of "Roll1", "2Rolls" or three.
int LpNumberedRolls(const std::u16string& installed) {
  // Gives 1, 2 or 3 and nothing else: an empty or unfamiliar value counts as three rolls.
  // VShowRollInfo sizes its missing[3] array by this upper limit.
  if (cvxui::SameText(installed, u"Roll1")) return 1;
  if (installed == u"2Rolls") return 2;
  return 3;
}

}  // namespace

// Null counts as neither unknown nor unloaded, here and in the next method, so a caller that
// treats "neither" as a real name must have read the text first.
BOOL CCVPaperQualityTab::BIsUnknownStatusText(LPCWSTR pszText) {
  return pszText != nullptr && cvxui::IsUnknownText(*this, pszText) ? TRUE : FALSE;
}

BOOL CCVPaperQualityTab::BIsUnloadedStatusText(LPCWSTR pszText) {
  return pszText != nullptr && cvxui::IsUnloadedText(*this, pszText) ? TRUE : FALSE;
}

BOOL CCVPaperQualityTab::BIsBidiStatusAvailable(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  // Without a context or plug-in parameters there is nothing to ask, and the answer is TRUE.
  // Otherwise the status must be readable and equal to 3; a failed read gives FALSE.
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return TRUE;
  DWORD status = 0;
  return cvxui::ReadDeviceWord(LpPrinter(*pCtx), u"ACXStatus", &status) && status == 3 ? TRUE : FALSE;
}

// Turns an input's fixed keyword into the caption shown to the user. Callers looping over inputs
// pass the last result back in as previous, so the loop order can affect the caption.
std::u16string CCVPaperQualityTab::SInputCaption(const std::u16string& input, const std::u16string& previous) {
  if (input == u"Sheet") return cvxui::LoadText(*this, 4475, u"Sheet");
  if (input == u"Roll") return cvxui::LoadText(*this, 4476, u"Roll");
  if (cvxui::SameText(input, u"Roll1")) return cvxui::LoadText(*this, 4912, u"Roll 1");
  if (cvxui::SameText(input, u"Roll2")) return cvxui::LoadText(*this, 4913, u"Roll 2");
  if (cvxui::SameText(input, u"ManualFeed")) return cvxui::LoadText(*this, 724, u"Manual Feed");
  // an input the table does not name keeps the caption before it
  return previous;
}

// One input whose name and type both read as unknown rejects the whole report, even if the others
// are fine. An unreadable name, a real or unloaded name, or an unreadable type does not count
// against it. For example, Roll1Name "Unknown" with Roll1Type "Unknown" gives FALSE whatever Roll2
// says.
BOOL CCVPaperQualityTab::BIsDeviceReportUsable(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr || !BIsBidiStatusAvailable(pParams)) return FALSE;
  const std::vector<std::u16string> inputs = cvxui::InstalledSlots(*pCtx);
  if (inputs.empty()) return FALSE;
  const HANDLE h = LpPrinter(*pCtx);
  for (const std::u16string& input : inputs) {
    std::u16string name, type;
    if (!cvxui::ReadDeviceText(h, input + u"Name", &name) || !BIsUnknownStatusText(name.c_str())) continue;
    if (cvxui::ReadDeviceText(h, input + u"Type", &type) && BIsUnknownStatusText(type.c_str())) return FALSE;
  }
  return TRUE;
}

// Walks the inputs in list order and selects in "CVBidiInputBin" the entry whose display name
// equals the caption of the first input with real paper. An input with no matching entry is passed
// over. TRUE does not prove a selection was made: it is also returned when the loop ends without
// finding one.
BOOL CCVPaperQualityTab::BSyncBidiInputBin(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return FALSE;
  const std::vector<std::u16string> inputs = cvxui::InstalledSlots(*pCtx);
  if (inputs.empty()) return FALSE;
  const HANDLE h = LpPrinter(*pCtx);
  std::vector<std::u16string> names;
  {
    LPWSTR* ppsz = nullptr;
    DWORD c = 0;
    // A missing display name is stored as an empty string instead of being dropped, because the
    // position in names is later used as the option index.
    if (CCVCommon::IGetOptionDisplayNames(pCtx->m_pOEMUIParam, u"CVBidiInputBin", &ppsz, &c) == CV_OPT_OK &&
        ppsz != nullptr)
      for (DWORD i = 0; i < c; i++) names.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
    // The names have been copied by now, so the array can go. It is released whenever a pointer
    // came back, even if the call reported an error.
    if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  }
  std::u16string caption;
  for (const std::u16string& input : inputs) {
    caption = SInputCaption(input, caption);
    std::u16string name;
    if (!cvxui::ReadDeviceText(h, input + u"Name", &name)) continue;
    if (!BIsUnknownStatusText(name.c_str()) && !BIsUnloadedStatusText(name.c_str())) {
      for (size_t i = 0; i < names.size(); i++)
        if (names[i] == caption) {
          CCVCommon::ISelectOptionIndex(pCtx->m_pOEMUIParam, u"CVBidiInputBin", (int)i, OEMCUIP_DOCPROP);
          return TRUE;
        }
      continue;
    }
    std::u16string type;
    // Reached only when the name is unknown or unloaded. An unknown type then ends the search with
    // FALSE, so later inputs are not tried; an unloaded one lets it go on.
    if (cvxui::ReadDeviceText(h, input + u"Type", &type) && BIsUnknownStatusText(type.c_str())) return FALSE;
  }
  return TRUE;
}

// Matches each numbered roll's reported type against the "MediaType" option names and replaces the
// matching name with a marked copy. Since the marked name no longer equals the plain type, a
// second roll with the same paper does not mark that entry again.
void CCVPaperQualityTab::VAppendLoadedMediaTypes(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr || !pCtx->BIsWidebedPrinter()) return;
  OPTITEM* pItem = pCtx->PFindItem(u"MediaType");
  if (pItem == nullptr || pItem->pOptType == nullptr) return;
  const HANDLE h = LpPrinter(*pCtx);
  const std::u16string mark = cvxui::LoadText(*this, 4951, u"(loaded on printer)");
  const int rolls = LpNumberedRolls(pCtx->SCurrentOption(u"InstalledRolls"));
  for (int i = 1; i <= rolls; i++) {
    WCHAR szName[32];
    wsprintfW(szName, u"Roll%dType", i);
    std::u16string type;
    if (!cvxui::ReadDeviceText(h, szName, &type) || type.empty()) continue;
    for (WORD o = 0; o < pItem->pOptType->Count; o++) {
      OPTPARAM& param = pItem->pOptType->pOptParam[o];
      // An option name can be a resource id instead of a pointer, so that test has to come before
      // the text comparison, which would read from the id as an address.
      if (param.pData == nullptr || IS_INTRESOURCE(param.pData) || !cvxui::SameText(type, param.pData)) continue;
      // the new name lives as long as the sheet's heap
      auto* psz = static_cast<LPWSTR>(HeapAlloc(pCtx->m_pOEMUIParam->hOEMHeap, HEAP_ZERO_MEMORY, 512));
      if (psz != nullptr) {
        const std::u16string marked = type + u" " + mark;
        // The 512 bytes hold 256 UTF-16 units, and the limit of 256 includes the terminator, so at
        // most 255 characters are kept. If the allocation failed, the old name stays in place.
        lstrcpynW(psz, marked.c_str(), 256);
        param.pData = psz;
      }
      break;
    }
  }
}

// ---- the status block

namespace {

// Inches shown with two decimals, or millimetres rounded with halves down.
std::u16string LpSizeText(double dWidth, double dLength, bool fMetric, const std::u16string& unit) {
  char sz[64];
  if (fMetric) {
    auto round = [](double x) {
      const double up = std::ceil(x);
      // 8.5 inches is 215.9 mm: the ceiling 216 is 0.1 away, so 216 stays. 11 inches is 279.4 mm:
      // 280 is 0.6 away, so it becomes 279. An exact half also goes down.
      return up - x >= 0.5 ? std::floor(x) : up;
    };
    std::snprintf(sz, sizeof sz, "%1.0f|%1.0f", round(dWidth * 25.4), round(dLength * 25.4));
  } else {
    std::snprintf(sz, sizeof sz, "%1.2f|%1.2f", dWidth, dLength);
  }
  // the numbers joined by the multiplication sign, then the unit
  std::u16string text;
  for (const char* p = sz; *p != 0; ++p) text += *p == '|' ? std::u16string(u" \u00D7 ") : std::u16string(1, (char16_t)*p);
  return text + u" " + unit;
}

}  // namespace

// Paints straight onto control 902 instead of setting its text. The control does not keep the
// heading, so it must be visible before this call and drawn again after a repaint.
void CCVPaperQualityTab::VDrawLoadedHeading() {
  HWND hHeading = HCtl(902);
  if (hHeading == nullptr) return;
  HDC hdc = GetDC(hHeading);
  if (hdc == nullptr) return;
  LOGFONTW lf{};
  // A negative height asks for character height without internal leading. Eight points at 96 dpi
  // give -11 pixels.
  lf.lfHeight = -MulDiv(8, GetDeviceCaps(hdc, LOGPIXELSY), 72);
  lf.lfWeight = 700;
  lf.lfCharSet = 1;
  lf.lfOutPrecision = 4;
  NONCLIENTMETRICSW metrics{};
  // The size must be filled in before the call, which uses it to recognise the structure. If the
  // call fails, the face name stays blank and the font mapper chooses by the other fields.
  metrics.cbSize = 504;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &metrics, 0))
    lstrcpynW(lf.lfFaceName, metrics.lfMenuFont.lfFaceName, 32);
  HFONT hFont = CreateFontIndirectW(&lf);
  HGDIOBJ hOld = hFont != nullptr ? SelectObject(hdc, hFont) : nullptr;
  SetBkMode(hdc, TRANSPARENT);
  const std::u16string heading = cvxui::LoadText(*this, 4982, u"Currently loaded paper:");
  RECT rc{};
  GetClientRect(hHeading, &rc);
  TextOutW(hdc, rc.left, rc.top, heading.c_str(), (int)heading.size());
  // The font must be out of the device context before it is deleted, and both steps must come
  // before the context is released.
  if (hOld != nullptr) SelectObject(hdc, hOld);
  if (hFont != nullptr) DeleteObject(hFont);
  ReleaseDC(hHeading, hdc);
}

// Builds one line from the values stored under prefix: the media name, or the type if the name is
// unknown or unloaded, then the width. With name "Bond" and width "24 inches" it gives "Roll 1:
// Bond, 24 inches". The line break is added even when nothing could be read, so each input keeps
// its own row.
std::u16string CCVPaperQualityTab::SLoadedLine(CVPAGEPARAMS* pParams, CCVUIContext& ctx, const std::u16string& caption,
                                               const std::u16string& prefix, bool fManualFeed, bool* pfWidthMissing) {
  const HANDLE h = LpPrinter(ctx);
  const std::u16string separator = cvxui::LoadText(*this, 3994, u":");
  const std::u16string joiner = cvxui::LoadText(*this, 4984, u",");
  const std::u16string head = caption + separator;
  std::u16string line;
  // All three stay false if the name cannot be read. The type is then not tried and no status word
  // is printed, but a width can still appear.
  bool nameUnknown = false, nameUnloaded = false, typeShown = false;
  // the media name, else its type
  std::u16string name;
  if (cvxui::ReadDeviceText(h, prefix + u"Name", &name)) {
    if (!BIsUnknownStatusText(name.c_str()) && !BIsUnloadedStatusText(name.c_str())) {
      line += head + u" " + name;
    } else {
      nameUnknown = BIsUnknownStatusText(name.c_str()) != FALSE;
      nameUnloaded = !nameUnknown;
    }
  }
  if (nameUnknown || nameUnloaded) {
    std::u16string type;
    if (cvxui::ReadDeviceText(h, prefix + u"Type", &type) && !BIsUnknownStatusText(type.c_str()) &&
        !BIsUnloadedStatusText(type.c_str())) {
      line += head + u" " + type;
      typeShown = true;
    }
  }
  // the width
  bool widthUnknown = false, widthUnloaded = false;
  std::u16string width, value, orientation;
  const bool fWidthRead = cvxui::ReadDeviceText(h, prefix + u"Width", &width);
  // Judged on the raw width keyword, before "Custom" is replaced by its measure. A width that
  // cannot be read does not count as missing.
  if (pfWidthMissing != nullptr)
    *pfWidthMissing = fWidthRead && (cvxui::SameText(width, u"Unknown") || cvxui::SameText(width, u"Unloaded"));
  if (fManualFeed) {
    if (fWidthRead && (BIsUnknownStatusText(width.c_str()) || BIsUnloadedStatusText(width.c_str()))) {
      widthUnknown = BIsUnknownStatusText(width.c_str()) != FALSE;
      widthUnloaded = !widthUnknown;
      value = width;
    } else {
      // The plug-in supplies the tray's size in inches. A form name is preferred when
      // VAddRollSizes finds one, with the orientation added if the form is rotated; otherwise the
      // numbers are shown in the user's units.
      double w = 0, l = 0;
      auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
      if (pPlugin != nullptr && pPlugin->BGetTrayCustomMediaWidth(&w, &l)) {
        WCHAR szForm[64] = {};
        BOOL fRotated = FALSE;
        if (VAddRollSizes(w, l, szForm, &fRotated)) {
          value = szForm;
          if (fRotated) orientation = cvxui::LoadText(*this, 3073, u"Landscape");
        } else {
          const bool fMetric = ctx.PState()->dwMetric != 0;
          value = LpSizeText(w, l, fMetric,
                             fMetric ? cvxui::LoadText(*this, 3334, u"mm") : cvxui::LoadText(*this, 3333, u"inches"));
        }
      }
    }
  } else if (fWidthRead) {
    if (!cvxui::SameText(width, cvxui::LoadText(*this, 5088, u"Custom").c_str())) {
      value = width;
    } else {
      std::u16string custom;
      // A custom width of "30" becomes "30 inches". A status word is kept without the unit so that
      // the two tests below still recognise it.
      if (cvxui::ReadDeviceText(h, prefix + u"CustomWidth", &custom))
        value = BIsUnknownStatusText(custom.c_str()) || BIsUnloadedStatusText(custom.c_str())
                    ? custom
                    : custom + u" " + cvxui::LoadText(*this, 3333, u"inches");
    }
    widthUnknown = BIsUnknownStatusText(value.c_str()) != FALSE;
    widthUnloaded = BIsUnloadedStatusText(value.c_str()) != FALSE;
  }
  if (!value.empty() && !widthUnknown && !widthUnloaded) {
    const std::u16string tail = orientation.empty() ? value : value + u" " + orientation;
    // The caption is written here only if neither name nor type has already put it on the line;
    // otherwise the joiner separates the two parts.
    line += line.empty() ? head + u" " + tail : joiner + u" " + tail;
  }
  // A status word is printed only when name and width agree and no type was shown, which means the
  // line is still empty. An unknown name with an unloaded width adds nothing.
  if (widthUnknown && nameUnknown && !typeShown)
    line += head + u" " + cvxui::LoadText(*this, 5090, u"Unknown");
  else if (widthUnloaded && nameUnloaded && !typeShown)
    line += head + u" " + cvxui::LoadText(*this, 4921, u"Unloaded");
  return line + u"\n";
}

void CCVPaperQualityTab::VShowLoadedPaperInfo(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr || !pCtx->BIsWidebedPrinter()) return;
  ShowWindow(HCtl(902), SW_SHOW);
  ShowWindow(HCtl(903), SW_SHOW);
  VDrawLoadedHeading();
  const std::vector<std::u16string> inputs = cvxui::InstalledSlots(*pCtx);
  if (inputs.empty()) return;
  std::u16string text, caption;
  for (const std::u16string& input : inputs) {
    caption = SInputCaption(input, caption);
    text += SLoadedLine(pParams, *pCtx, caption, input, cvxui::SameText(input, u"ManualFeed"), nullptr);
  }
  // The block is cut at 255 characters, so with long names the last inputs lose text first.
  // VShowRollInfo applies the same limit.
  if (text.size() > 255) text.resize(255);
  SetWindowTextW(HCtl(903), text.c_str());
  VApplyRollOptionRules(pParams);
}

// Handles the numbered rolls: it builds their lines, notes which widths are missing, then sets the
// roll controls 904, 719 and 717. The later checks override the earlier ones, so their order
// matters.
void CCVPaperQualityTab::VShowRollInfo(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr || !pCtx->BIsWidebedPrinter()) return;
  CCVUIContext& ctx = *pCtx;
  ShowWindow(HCtl(902), SW_SHOW);
  ShowWindow(HCtl(903), SW_SHOW);
  VDrawLoadedHeading();
  const std::u16string installed = ctx.SCurrentOption(u"InstalledRolls");
  const int rolls = LpNumberedRolls(installed);
  std::u16string text, caption;
  // Rolls that are not installed stay false. With a single roll the "both missing" test therefore
  // cannot succeed, and the separate "Roll1" check further down covers that case.
  bool missing[3] = {};
  for (int i = 1; i <= rolls; i++) {
    if (i == 1) caption = cvxui::LoadText(*this, 4912, u"Roll 1");
    else if (i == 2) caption = cvxui::LoadText(*this, 4913, u"Roll 2");
    WCHAR szPrefix[16];
    wsprintfW(szPrefix, u"Roll%d", i);
    text += SLoadedLine(pParams, ctx, caption, szPrefix, false, &missing[i - 1]);
  }
  if (text.size() > 255) text.resize(255);
  SetWindowTextW(HCtl(903), text.c_str());
  // the roll options
  const PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
  const bool fBitmap = cvxui::SameText(ctx.SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp") &&
                       (pdm == nullptr || pdm->dwEMFLevel != 3);
  if ((missing[0] && missing[1]) || fBitmap) {
    EnableWindow(HCtl(904), FALSE);
  } else if (OPTITEM* pSource = ctx.PFindPublicItem(DMPUB_DEFSOURCE)) {
    // Selection 0 enables 904 without looking at the rolls. For other selections the source
    // keyword decides, and an empty keyword leaves the control as it was.
    if (pSource->Sel == 0) {
      EnableWindow(HCtl(904), TRUE);
    } else {
      // PostScript keeps the paper source under a different keyword, so the driver type has to be
      // checked before reading it.
      const std::u16string source = ctx.SCurrentOption(ctx.PState()->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin");
      if (!source.empty()) {
        if (cvxui::SameText(source, u"AnyRoll")) {
          EnableWindow(HCtl(904), TRUE);
        } else if (cvxui::SameText(source, u"Sheet")) {
          for (int id : {904, 719, 717}) EnableWindow(HCtl(id), FALSE);
        } else if ((cvxui::SameText(source, u"Roll1") && missing[0]) || (cvxui::SameText(source, u"Roll2") && missing[1])) {
          EnableWindow(HCtl(904), FALSE);
        } else {
          EnableWindow(HCtl(904), TRUE);
        }
      }
    }
  }
  // Must follow the source rules, which may just have enabled 904 through selection 0 even though
  // the only roll has no width.
  if (cvxui::SameText(installed, u"Roll1") && missing[0]) EnableWindow(HCtl(904), FALSE);
  const std::u16string slot = ctx.SCurrentOption(u"InputSlot");
  // Touches only 717 and 719; whatever was decided for 904 above stands.
  if (!slot.empty() && slot != u"Sheet") {
    EnableWindow(HCtl(717), TRUE);
    EnableWindow(HCtl(719), TRUE);
  }
}

// Only disables controls, never enables them, so anything it turned off stays off until other code
// restores it. A sheet source disables all three; bitmap sending disables just 904. Source
// selection 0 is not treated as a sheet.
void CCVPaperQualityTab::VApplyRollOptionRules(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  const PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
  const bool fBitmap = cvxui::SameText(ctx.SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp") &&
                       (pdm == nullptr || pdm->dwEMFLevel != 3);
  bool fSheet = false;
  if (OPTITEM* pSource = ctx.PFindPublicItem(DMPUB_DEFSOURCE); pSource != nullptr && pSource->Sel != 0)
    fSheet = cvxui::SameText(ctx.SCurrentOption(ctx.PState()->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin"),
                             u"Sheet");
  if (fSheet) {
    EnableWindow(HCtl(719), FALSE);
    EnableWindow(HCtl(717), FALSE);
  }
  if (fBitmap || fSheet) EnableWindow(HCtl(904), FALSE);
}

bool CCVPaperQualityTab::BShowsLoadedPaperStatus(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr) return false;
  const std::u16string autoConfig = pCtx->SCurrentOption(u"AutoConfiguration");
  // The option tests come first, so the printer's values are read only when automatic
  // configuration is present and installed.
  return !autoConfig.empty() && autoConfig != u"NOTINSTALLED" && BIsDeviceReportUsable(pParams) &&
         pCtx->BIsWidebedPrinter();
}

void CCVPaperQualityTab::VShowLoadedPaperStatus(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = LpContext(pParams);
  if (pCtx == nullptr) return;
  if (BShowsLoadedPaperStatus(pParams)) {
    // An underscore in "InstalledRolls" marks the keyword-list style, whose inputs are read by
    // name; without one the rolls are numbered. When the status cannot be shown, only the two text
    // controls are hidden and the roll options are left alone.
    if (pCtx->SCurrentOption(u"InstalledRolls").find(u'_') != std::u16string::npos) VShowLoadedPaperInfo(pParams);
    else VShowRollInfo(pParams);
  } else {
    ShowWindow(HCtl(902), SW_HIDE);
    ShowWindow(HCtl(903), SW_HIDE);
  }
}
