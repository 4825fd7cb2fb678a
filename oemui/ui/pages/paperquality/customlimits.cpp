// The custom-size limits of the Paper/Quality page: the smallest and the
// largest page the user may define, from the roll-sheet data of the helper
// document, narrowed on a roll input by the rolls the device reports as
// loaded, and the standard roll widths a reported width snaps to.
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/cpsui/compstui.h"

namespace {

// Standard roll widths in inches, in the order they are tried.
constexpr float kStandardRollWidths[] = {24.0f,  30.0f,  36.0f, 44.6f, 50.0f, 54.0f, 60.0f, 33.11f,
                                         23.39f, 16.54f, 40.55f, 28.66f, 18.0f, 42.0f, 44.0f};

// Limits used where the helper document gives none (inches).
constexpr LPCWSTR kDefaultLimits[5] = {u"8.267", u"44", u"44", u"11", u"3582.67"};

DWORD TenthsOfMillimetre(double inches) {
  const double v = inches * 254.0;
  return v <= 0.0 ? 0 : (DWORD)(LONG)v;
}


// The selected paper type's display name ("" when the type item is missing).
std::u16string SelectedMediaTypeName(OEMCUIPPARAM* p) {
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindOptItemByDMPubID(p, DMPUB_MEDIATYPE, -1, &pItem) != CV_OPT_OK || pItem == nullptr ||
      pItem->pOptType == nullptr || pItem->Sel < 0 || pItem->Sel >= (LONG)pItem->pOptType->Count)
    return u"";
  LPCWSTR psz = pItem->pOptType->pOptParam[pItem->Sel].pData;
  if (!BIsNameText(psz)) return u"";
  return psz;
}

// Narrows w (inches) to the narrowest roll the device reports on the input
// the job uses, for the selected paper type.
double NarrowToLoadedRolls(CCVUIContext& ctx, const std::u16string& input, double w) {
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HANDLE hPrinter = p->hPrinter;
  std::u16string rolls = ctx.SCurrentOption(u"NumberofRolls");
  long n = rolls.empty() ? 1 : _wtol(rolls.c_str());
  const std::u16string any = cvxui::LoadText(ctx, 4940, u"Any");
  const std::u16string unknown = cvxui::LoadText(ctx, 5089, u"Unknown");
  const std::u16string unloaded = cvxui::LoadText(ctx, 5092, u"Unloaded");
  const std::u16string custom = cvxui::LoadText(ctx, 5088, u"Custom...");
  const std::u16string type = SelectedMediaTypeName(p);
  auto isEmptyRoll = [&](const std::u16string& s) {
    return cvxui::SameText(s, unknown.c_str()) || cvxui::SameText(s, unloaded.c_str());
  };
  double roll = 0.0;  // kept from the previous roll when nothing new is read
  for (long d = 1; d <= n; d++) {
    const std::u16string suffix = n == 1 ? std::u16string() : cvxui::TrayValueName(u"%d", (int)d);
    const std::u16string rollInput = u"Roll" + suffix;
    if (!cvxui::SameText(input, u"FORMSOURCE") && !cvxui::SameText(input, u"PrinterAutoSelect") &&
        !cvxui::SameText(input, rollInput.c_str()))
      continue;
    std::u16string media;
    if (!cvxui::ReadDeviceText(hPrinter, cvxui::TrayValueName(u"TRAY%d-MEDIA-NAME", (int)d + 1), &media)) continue;
    if (!cvxui::SameText(type, any.c_str()) && !cvxui::SameText(type, media.c_str())) continue;
    if (isEmptyRoll(media)) continue;
    std::u16string width, customWidth;
    const bool fWidth = cvxui::ReadDeviceText(hPrinter, u"Roll" + suffix + u"Width", &width);
    if (fWidth && isEmptyRoll(width)) continue;
    if (fWidth && cvxui::SameText(width, custom.c_str()) &&
        cvxui::ReadDeviceText(hPrinter, u"Roll" + suffix + u"CustomWidth", &customWidth)) {
      if (isEmptyRoll(customWidth)) continue;
      roll = wcstod(customWidth.c_str(), nullptr);
    } else {
      // the device's width in 1/720 inch; a one-blank answer is no value
      DWORD dw = 0;
      if (cvxui::ReadDeviceWord(hPrinter, cvxui::TrayValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", (int)d + 1), &dw) &&
          dw != cvxui::kNoDeviceValue) {
        float f = (float)dw / 720.0f;
        CCVPaperQualityTab::VGetStandardRollWidths(&f);
        roll = f;
      }
    }
    if (roll != 0.0 && roll < w) w = roll;
  }
  return w;
}

}  // namespace

void CCVPaperQualityTab::VGetStandardRollWidths(float* pfWidth) {
  if (pfWidth == nullptr) return;
  const float w = *pfWidth;
  for (float s : kStandardRollWidths) {
    if (s - 0.1f <= w && w <= s + 0.1f) {
      *pfWidth = s;
      return;
    }
  }
}

BOOL CCVPaperQualityTab::BComputeCustomSizeLimits(CCVPaperQualityTab* pPage, CVPAGEPARAMS* pParams) {
  auto* pCtx = pParams != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return FALSE;
  CCVUIContext& ctx = *pCtx;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  auto* W = static_cast<PRIVATEDEVMODE*>(p->pOEMDM);
  PRIVATEDEVMODE* R = ctx.PState();
  const DWORD dwPdl = W != nullptr ? W->dwPDLType : R->dwPDLType;

  // 1. the input: anything but a sheet input feeds from a roll
  std::u16string input = ctx.SCurrentOption(dwPdl == CV_PDL_PS ? u"InputSlot" : u"InputBin");
  const bool fRoll = !input.empty() && input.find(u"Sheet") == std::u16string::npos;

  // 2. the limits of the helper document's first roll-sheet entry
  LPWSTR psz[5] = {};
  if (pRules != nullptr && pRules->BIsLoaded()) {
    if (IXMLDOMNode* pFirst = pRules->PFirstRollSheet()) {
      pRules->BReadRollLimits(pFirst, &psz[0], &psz[1], &psz[2], &psz[3], &psz[4]);
      pFirst->Release();
    }
  }
  double v[5];
  for (int i = 0; i < 5; i++) v[i] = wcstod(psz[i] != nullptr ? psz[i] : kDefaultLimits[i], nullptr);
  for (LPWSTR t : psz)
    if (t != nullptr) LocalFree(t);

  // 3. in tenths of a millimetre
  auto writeLimits = [&](PRIVATEDEVMODE* pdm) {
    if (pdm == nullptr) return;
    pdm->dwMaxPaperWidth = TenthsOfMillimetre(v[1]);
    pdm->dwMediaWord3112 = TenthsOfMillimetre(v[4]);
    pdm->dwMediaSize3116 = TenthsOfMillimetre(v[0]);
    pdm->dwMediaSize3120 = TenthsOfMillimetre(v[3]);
  };
  writeLimits(W);
  writeLimits(R);
  if (!fRoll) return TRUE;

  // 5. a roll input: the roll's real width, the user's override, or the
  // narrowest loaded roll
  double w = v[2];
  if (R->sMediaWord5260 != 0) w = R->flMediaValue5264;
  else w = NarrowToLoadedRolls(ctx, input, w);
  const DWORD dwWidth = TenthsOfMillimetre(w);
  if (W != nullptr) W->dwMaxPaperWidth = dwWidth;
  R->dwMaxPaperWidth = dwWidth;
  if (pPage != nullptr && pPage->m_pSheetParam != nullptr && pPage->m_pSheetParam->pOEMDM != nullptr)
    static_cast<PRIVATEDEVMODE*>(pPage->m_pSheetParam->pOEMDM)->dwMaxPaperWidth = dwWidth;
  return TRUE;
}
