// The print-quality group of the Paper/Quality page: which of its controls
// show and where they stack, the quality list or the standard/custom
// choice with its slider, the slider's macros per media group, the
// standard-options rules, the per-paper rules large-format printers take
// from their paper list, the resolution texts and the preview box.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// The mode passed with the option selections and control bindings made below, so they all work on
// the document's settings.
constexpr DWORD kPqqMode = OEMCUIP_DOCPROP;

// The page parameters carry their objects in numbered slots: 1 is the context, 4 the XML rules and
// 5 the plug-in with the paper list. A non-null result also proves pParams non-null, which is why
// callers read slot 4 straight after testing it.
CCVUIContext* PqqContext(CVPAGEPARAMS* pParams) {
  return pParams != nullptr ? static_cast<CCVUIContext*>(pParams->apv[1]) : nullptr;
}

// The feature's option keywords in option order (empty when unreadable).
std::vector<std::u16string> PqqKeywords(CCVUIContext& ctx, LPCWSTR pszFeature) {
  // Callers use a position in this list as an option index, so the list must keep one entry for
  // each option, in order.
  std::vector<std::u16string> out;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (ctx.m_pOEMUIParam != nullptr &&
      ctx.IGetOptionKeywordsCached(ctx.m_pOEMUIParam, pszFeature, &ppsz, &c, 1) == CV_OPT_OK && ppsz != nullptr) {
    // A null keyword becomes an empty string instead of being skipped; skipping it would shift the
    // index of the options after it.
    for (DWORD i = 0; i < c; i++) out.emplace_back(ppsz[i] != nullptr ? ppsz[i] : u"");
  }
  // The array is freed whenever a pointer came back, whatever the call returned. The strings were
  // copied above, so the result doesn't depend on it.
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, c);
  return out;
}

// The display name of a feature's current option (empty when none).
std::u16string PqqCurrentDisplayName(CCVUIContext& ctx, LPCWSTR pszFeature) {
  const std::u16string keyword = ctx.SCurrentOption(pszFeature);
  if (keyword.empty() || ctx.m_pOEMUIParam == nullptr) return {};
  // The name arrives in a LocalAlloc buffer that this function owns. It is copied into the result
  // first and then freed, also when the call reports a failure.
  LPWSTR pszName = nullptr;
  std::u16string name;
  if (ctx.IGetOptionDisplayNameEx(ctx.m_pOEMUIParam, pszFeature, keyword.c_str(), &pszName) == CV_OPT_OK &&
      pszName != nullptr)
    name = pszName;
  if (pszName != nullptr) LocalFree(pszName);
  return name;
}

// Selects by index, and returns CV_OPT_NOT_FOUND for a feature the printer lacks. Callers may
// therefore try optional features without testing for them, or compare the result with CV_OPT_OK
// to make a second step depend on the first.
int PqqSelect(CCVUIContext& ctx, LPCWSTR pszFeature, int iIndex) {
  if (ctx.m_pOEMUIParam == nullptr || ctx.PFindItem(pszFeature) == nullptr) return CV_OPT_NOT_FOUND;
  return CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, pszFeature, iIndex, kPqqMode);
}

// Visibility and enabled state change together here. Where a control must be visible but disabled,
// the code calls ShowWindow and EnableWindow separately.
void PqqShow(HWND hwnd, bool fOn) {
  ShowWindow(hwnd, fOn ? SW_SHOW : SW_HIDE);
  EnableWindow(hwnd, fOn ? TRUE : FALSE);
}

// The result serves as a presence test too: VGetPQFeaturePresence takes CV_OPT_OK to mean that the
// printer has the feature.
int PqqBindCheck(CCVUIContext& ctx, LPCWSTR pszFeature, HWND hwnd, int iAction) {
  return ctx.IBindOptionToControl(0, pszFeature, hwnd, nullptr, kPqqMode, iAction, TRUE,
                                  ctx.ICachedSelection(pszFeature), nullptr);
}

// The five photo adjustments (red-eye reduction stands alone).
constexpr LPCWSTR kPqqPhotoFeatures[5] = {u"CVContrast", u"CVShadowLift", u"CVSharpness", u"CVEdgeBoost",
                                           u"CVSmoothing"};

}  // namespace

// ---- presence, layout and the group from the options

BOOL CCVPaperQualityTab::BHasQKDPQSettings(CVPAGEPARAMS* pParams) {
  // This answer splits the page in two: with the feature, the group shows the standard/custom
  // choice and its slider; without it, the quality list and the boxes below. Layout, update and
  // the enhancement button each ask here, so they agree on the form.
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return FALSE;
  return pCtx->PFindItem(u"CVQKDPQSettings") != nullptr;
}

// Collects what VLayoutPrintQualityGroup needs to know. It isn't a pure query: three of the tests
// bind their check boxes, and a missing quality group is recorded in the rules.
void CCVPaperQualityTab::VGetPQFeaturePresence(CVPAGEPARAMS* pParams, CVPQPRESENCE* pPresence) {
  if (pPresence == nullptr) return;
  *pPresence = CVPQPRESENCE{};
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  const bool fLoaded = pRules != nullptr && pRules->BIsLoaded();
  const bool fGroup = ctx.PFindItem(u"PrintQualityGroup") != nullptr;
  // The group counts as present only when the rules are loaded as well, since they hold the macros
  // behind its choices.
  pPresence->fQualityGroup = fLoaded && fGroup;
  if (fLoaded && !fGroup) pRules->m_Quality.iQualityGroupState = 1;
  // PostScript has its economode under a JCL feature name, so the page language picks the feature
  // bound to the same check box.
  const bool ps = ctx.PState()->dwPDLType == CV_PDL_PS;
  pPresence->fGloss = PqqBindCheck(ctx, u"PrintFinish", HCtl(392), 1) == CV_OPT_OK;
  pPresence->fEconomode = PqqBindCheck(ctx, ps ? u"JCLEconomode" : u"Economode", HCtl(384), 1) == CV_OPT_OK;
  pPresence->fQuietPrinting = PqqBindCheck(ctx, u"CVQuietPrinting", HCtl(720), 1) == CV_OPT_OK;
  pPresence->fOptimizeFor = ctx.PFindItem(u"CVOptimizeFor") != nullptr;
  pPresence->fMaximumDetail = ctx.PFindItem(u"CVMaximumDetail") != nullptr;
  // One photo adjustment is enough for this flag, or red-eye reduction alone. The button itself
  // has a stricter test in VUpdatePrintQualityControls, which wants all five adjustments or
  // red-eye reduction.
  for (LPCWSTR f : kPqqPhotoFeatures)
    if (ctx.PFindItem(f) != nullptr) pPresence->fImageEnhancement = TRUE;
  if (ctx.PFindItem(u"CVRedEyeReduction") != nullptr) pPresence->fImageEnhancement = TRUE;
}

// Stacks the controls from the top down. Positions come from the recorded rectangles and not from
// where the windows stand now, so running the layout again doesn't add one shift to another.
void CCVPaperQualityTab::VLayoutPrintQualityGroup(const CVPQPRESENCE* pPresence, CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pPresence == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  auto rect = [&](int id, RECT* prc) {
    *prc = RECT{};
    // The rectangle is zeroed before the lookup, so a control without a recorded one counts as
    // height 0 and moveTo leaves it where it is.
    return BGetRecordedRect(id, prc) != FALSE;
  };
  auto height = [&](int id) {
    RECT rc;
    return rect(id, &rc) ? (float)(rc.bottom - rc.top) : 0.0f;
  };
  auto moveTo = [&](int id, float y) {
    RECT rc;
    // Only the vertical position changes; left edge, width and height stay as recorded.
    if (!rect(id, &rc)) return;
    CCVUIBase::BMoveWindow(HCtl(id), &rc, rc.right - rc.left, rc.bottom - rc.top, y);
  };
  auto place = [&](int id, float y) {
    PqqShow(HCtl(id), true);
    moveTo(id, y);
  };
  RECT rcCombo;
  rect(382, &rcCombo);
  // From here on y is the top for the next control and p the top of the last one placed. The paper
  // options further down use both.
  float y = (float)rcCombo.top;
  float p = 0.0f;
  if (BHasQKDPQSettings(pParams)) {
    // the standard/custom choice with its slider
    for (int id : {382, 384, 392, 680, 714, 711, 712, 563}) PqqShow(HCtl(id), false);
    VSetWindowTextFromId(5945, HCtl(713), u"Sta&ndard Options");
    VSetWindowTextFromId(5944, HCtl(715), u"&Custom Options");
    // The "Speed" label has the control id -1, the usual id of static text, so it is fetched from
    // the dialog by that id and handled apart from the id lists.
    VSetWindowTextFromId(5772, GetDlgItem(m_hDlg, -1), u"Speed");
    VSetWindowTextFromId(5773, HCtl(995), u"Quality");
    VSetWindowTextFromId(895, HCtl(414), u"&Settings...");
    for (int id : {713, 715, 953, 995, 414}) ShowWindow(HCtl(id), SW_SHOW);
    ShowWindow(GetDlgItem(m_hDlg, -1), SW_SHOW);
    // The Settings button starts disabled and is enabled below only for the custom options. If the
    // current setting is neither of the two known keywords, it stays disabled and the slider keeps
    // the state it had.
    EnableWindow(HCtl(414), FALSE);
    const std::u16string settings = ctx.SCurrentOption(u"CVQKDPQSettings");
    const bool fStandard = settings == u"StandardOptions";
    if (fStandard || settings == u"CustomOptions") {
      // The slider and its two end labels belong to the standard options, the Settings button to
      // the custom ones, so one side is enabled exactly when the other is not.
      for (int id : {953, 995}) EnableWindow(HCtl(id), fStandard ? TRUE : FALSE);
      EnableWindow(GetDlgItem(m_hDlg, -1), fStandard ? TRUE : FALSE);
      EnableWindow(HCtl(414), fStandard ? FALSE : TRUE);
    }
  } else {
    // the quality list and the boxes below it
    for (int id : {713, 715, 953, 995, 414}) ShowWindow(HCtl(id), SW_HIDE);
    ShowWindow(GetDlgItem(m_hDlg, -1), SW_HIDE);
    // With no quality list, gloss or economode, the group's frame (443) is hidden along with them.
    if (!pPresence->fQualityGroup && !pPresence->fGloss && !pPresence->fEconomode)
      for (int id : {443, 382, 384, 392}) PqqShow(HCtl(id), false);
    if (pPresence->fQualityGroup) {
      PqqShow(HCtl(382), true);
      p = y;
      // With a recorded top of 40 and a height of 14, the next control starts at 40 + 14 + 6.5 =
      // 60.5. Without the list y stays at 40, and the next control takes the list's place.
      y += height(382) + 6.5f;
    } else {
      PqqShow(HCtl(382), false);
    }
    if (pPresence->fOptimizeFor) {
      PqqShow(HCtl(714), true);
      // 714 and 711 share a row and 712 goes on the next, which is reckoned with 711's height.
      // From y = 60.5 and a height of 20, the first row is at 70.5, the second at 94.5, and y goes
      // on at 118.5.
      const float r = y + 10.0f;
      moveTo(714, r);
      moveTo(711, r);
      const float r2 = r + height(711) + 4.0f;
      moveTo(712, r2);
      p = r2;
      y = r2 + height(711) + 4.0f;
    }
    const std::pair<BOOL, int> boxes[3] = {
        {pPresence->fEconomode, 384}, {pPresence->fGloss, 392}, {pPresence->fMaximumDetail, 680}};
    // A box that isn't shown takes up no room, so those after it move up. The array order is the
    // order on the page.
    for (auto [fOn, id] : boxes) {
      if (fOn) {
        place(id, y);
        p = y;
        y += height(id) + 4.0f;
      } else {
        PqqShow(HCtl(id), false);
      }
    }
    // The call fills the texts and also tells whether the printer has them. They are not moved: y
    // restarts below the recorded place of the last one (567), whatever was stacked before.
    if (VFillResolutionTexts(pParams)) {
      RECT rc;
      rect(567, &rc);
      p = y;
      y = (float)rc.top + height(567) + 4.0f;
    }
    // The enhancement button and the quiet-printing box get their places and their room even when
    // hidden, so what follows doesn't shift when one of them appears.
    moveTo(563, y);
    p = y;
    y += height(563) + 4.0f;
    moveTo(720, y);
    p = y;
    y += height(720) + 4.0f;
  }
  // the paper options below the group
  RECT rcOptions;
  rect(429, &rcOptions);
  if (ctx.BIsWidebedPrinter()) {
    for (int id : {483, 485, 489, 490}) PqqShow(GetDlgItem(m_hDlg, id), false);
    for (int id : {904, 719, 717}) PqqShow(HCtl(id), false);
    // The frame gives up as much height as the stack above takes. With a recorded height of 120, y
    // = 150 gives 120 - 150 + 165 = 135, and y = 160 gives 125.
    const float fHeight = (float)(rcOptions.bottom - rcOptions.top) - y + 165.0f;
    CCVUIBase::BMoveWindow(HCtl(429), &rcOptions, rcOptions.right - rcOptions.left, (int)fHeight, p + 8.0f);
    RECT rcSizeIs;
    // 440 is put level with 437, at its recorded top.
    if (rect(437, &rcSizeIs)) moveTo(440, (float)rcSizeIs.top);
    RECT rcOrientation;
    if (rect(540, &rcOrientation)) {
      // 536 goes 30 below the recorded top of 540, and 538 goes 8 below the end of 536. With a top
      // of 200 and a height of 12 that is 230 and 250.
      const float r = (float)rcOrientation.top + 30.0f;
      moveTo(536, r);
      moveTo(538, r + height(536) + 8.0f);
    }
  } else {
    for (int id : {540, 536, 538, 729}) PqqShow(HCtl(id), false);
    PqqShow(HCtl(730), false);
    const std::pair<LPCWSTR, int> rolls[3] = {
        {u"CVAutorotate", 904}, {u"CVDisableAutoCutter", 719}, {u"CVSaveRollPaper", 717}};
    // Each box shows if the printer has its feature; for a missing feature the box is left as it
    // is.
    for (auto [pszFeature, id] : rolls)
      if (ctx.PFindItem(pszFeature) != nullptr) PqqShow(HCtl(id), true);
    // Puts the paper options back at their recorded place and size, since the other branch moves
    // and resizes this frame.
    moveTo(429, (float)rcOptions.top);
  }
}

void CCVPaperQualityTab::VUpdatePrintQualityControls(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return;
  // whichever way the group ends up, its notes go below its choices
  struct Notes {
    CCVPaperQualityTab* pPage;
    // A destructor does this because the function has several returns: the notes are stacked at
    // each of them, after the controls above have reached their final places and visibility.
    ~Notes() { pPage->VStackQualityNotes(); }
  } notes{this};
  CCVUIContext& ctx = *pCtx;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
  CVPQPRESENCE presence;
  // Presence must be read before the layout, which shows, hides and places controls from these
  // flags.
  VGetPQFeaturePresence(pParams, &presence);
  VLayoutPrintQualityGroup(&presence, pParams);
  if (presence.fQualityGroup) {
    if (BHasQKDPQSettings(pParams)) {
      // This comes before the selections are read below; otherwise the thumb could show a stop
      // that doesn't match the quality that prints.
      VAlignSliderWithQualityGroup(pParams);
      const std::u16string settings = ctx.SCurrentOption(u"CVQKDPQSettings");
      if (settings == u"StandardOptions") {
        SendMessageW(HCtl(713), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(HCtl(715), BM_SETCHECK, BST_UNCHECKED, 0);
      } else if (settings == u"CustomOptions") {
        SendMessageW(HCtl(713), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(HCtl(715), BM_SETCHECK, BST_CHECKED, 0);
        EnableWindow(HCtl(414), TRUE);
      }
      // n is the number of stops. It comes from the standard qualities, else from the rules'
      // slider count, else from the quality groups; 2 remains when the printer has none of them.
      int n = 2;
      if (OPTITEM* pStandard = ctx.PFindItem(u"StandardPrintQuality")) {
        n = pStandard->pOptType != nullptr ? (int)pStandard->pOptType->Count : 0;
        // Under PostScript the last standard quality gets no stop. With three qualities n becomes
        // 2 and the thumb runs from 0 to 1; under other languages it runs from 0 to 2.
        if (pdm != nullptr && pdm->dwPDLType == CV_PDL_PS) n -= 1;
        // where the printer has the slider's own stop, the standard quality
        // names what prints and the stop places the thumb
        OPTITEM* pStop = ctx.BHasCurrentOption(u"CVSlider") ? ctx.PFindItem(u"CVSlider") : nullptr;
        m_iSliderPos = (int)(pStop != nullptr ? pStop : pStandard)->Sel;
      } else if (OPTITEM* pSlider = ctx.PFindItem(u"CVSlider")) {
        n = pRules != nullptr ? pRules->m_iSliderCount : 0;
        m_iSliderPos = (int)pSlider->Sel;
      } else if (OPTITEM* pGroup = ctx.PFindItem(u"PrintQualityGroup")) {
        n = pGroup->pOptType != nullptr ? (int)pGroup->pOptType->Count : 0;
      }
      // The upper end of a trackbar's range is itself a position, hence n - 1. The range is set
      // before the position, because the trackbar forces a position into the range it has at that
      // moment.
      SendMessageW(HCtl(953), TBM_SETRANGE, TRUE, MAKELPARAM(0, n - 1));
      SendMessageW(HCtl(953), TBM_SETPOS, TRUE, m_iSliderPos);
      SendMessageW(HCtl(953), TBM_SETTICFREQ, 1, 0);
      ctx.VApplyMaximumDetailRule();
      // The page is only being refreshed here, so the text is updated with the pop-up turned off.
      VUpdateResolutionWarning(pParams, FALSE);
      VSetPrintingResolutionText(pParams);
    } else {
      ctx.IBindOptionToControl(0, u"PrintQualityGroup", HCtl(382), nullptr, kPqqMode, 5, FALSE, 0, nullptr);
      ctx.IBindOptionToControl(0, u"PrintQualityGroup", HCtl(382), nullptr, kPqqMode, 2, FALSE, 0, nullptr);
    }
  }
  // the image-enhancement button
  HWND hEnhance = HCtl(563);
  bool fAll = true;
  for (LPCWSTR f : kPqqPhotoFeatures) fAll = fAll && ctx.PFindItem(f) != nullptr;
  const bool fRedEye = ctx.PFindItem(u"CVRedEyeReduction") != nullptr;
  // The button needs EMF level 3 and either all five photo adjustments or red-eye reduction. Four
  // of the five without red-eye reduction hide it.
  if (pdm == nullptr || pdm->dwEMFLevel != 3 || (!fAll && !fRedEye)) {
    PqqShow(hEnhance, false);
    return;
  }
  const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
  // In the standard/custom form the layout has already hidden the button, so it must not be shown
  // again below.
  if (group.empty() || BHasQKDPQSettings(pParams)) return;
  ShowWindow(hEnhance, SW_SHOW);
  // For these two groups, and when printing in gray, the button stays visible but disabled.
  const bool fPhotoGroup = cvxui::SameText(group, u"PQGroup_3") || cvxui::SameText(group, u"PQGroup_4");
  EnableWindow(hEnhance, (!fPhotoGroup && ctx.PState()->dwPrintAsGray == 0) ? TRUE : FALSE);
}

// The notes under the quality group's choices (the rendering and printing
// resolutions) stand one under the other below the lowest choice shown,
// and the group grows to hold them.
void CCVPaperQualityTab::VStackQualityNotes() {
  // Gives a window's top and bottom in the dialog's client coordinates, which are the ones
  // SetWindowPos expects for a child window.
  auto bottomOf = [&](HWND h) {
    RECT rc{};
    GetWindowRect(h, &rc);
    MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rc), 2);
    return std::make_pair(std::min(rc.top, rc.bottom), std::max(rc.top, rc.bottom));
  };
  HWND hGroup = GetDlgItem(m_hDlg, 443);
  if (hGroup == nullptr || !CCVUIBase::BIsWindowVisibleStyle(hGroup)) return;
  int y = 0;
  // y ends up 4 below the lowest visible choice; hidden ones don't count. Bottoms at 80 and 96
  // give 100. A control added to the group must be listed here, or the notes may cover it.
  for (int id : {382, 384, 392, 680, 714, 711, 712, 563, 713, 715, 414, 953, 995, 547, 574, 542, 564, 549, 567, 720}) {
    HWND h = GetDlgItem(m_hDlg, id);
    if (h != nullptr && CCVUIBase::BIsWindowVisibleStyle(h)) y = std::max(y, bottomOf(h).second + 4);
  }
  if (HWND h = GetDlgItem(m_hDlg, -1); h != nullptr && CCVUIBase::BIsWindowVisibleStyle(h)) y = std::max(y, bottomOf(h).second + 4);
  for (int id : {1077, 1078}) {
    HWND h = GetDlgItem(m_hDlg, id);
    // A hidden note is passed over without leaving a gap, for example the printing resolution when
    // the paper has no sizes to tell of.
    if (h == nullptr || !CCVUIBase::BIsWindowVisibleStyle(h)) continue;
    RECT rc{};
    GetWindowRect(h, &rc);
    MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&rc), 2);
    const int left = std::min(rc.left, rc.right), width = std::abs(rc.right - rc.left), height = rc.bottom - rc.top;
    // Keeping the z-order matters, as it is also the dialog's tab order.
    SetWindowPos(h, nullptr, left, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    y += height + 4;
  }
  RECT group{};
  GetWindowRect(hGroup, &group);
  MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&group), 2);
  const int left = std::min(group.left, group.right), width = std::abs(group.right - group.left);
  y -= 4;  // the last note's bottom
  // The frame grows but doesn't shrink here. Two notes of height 10 starting at 100 stand at 100
  // and 114, the last one ends at 124, and the frame must reach at least 128.
  if (y + 4 > group.bottom) SetWindowPos(hGroup, nullptr, left, group.top, width, y + 4 - group.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Turns the entry picked in the quality list into its keyword and leaves it in the rules as the
// export value. It doesn't select the option itself. FALSE means nothing is picked or the text
// matches no option.
BOOL CCVPaperQualityTab::VSelectPQGroupItem(HWND hDlg, CVPAGEPARAMS* pParams) {
  (void)hDlg;
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return FALSE;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  HWND hCombo = HCtl(382);
  const LRESULT sel = SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
  if (sel == CB_ERR) return FALSE;
  const std::u16string text = ComboEntryText(hCombo, sel);
  // The way back goes through the displayed text and not the list position, so it doesn't depend
  // on the list having the same order as the options.
  const std::u16string keyword = SKeywordOfDisplayName(pCtx, u"PrintQualityGroup", text.c_str());
  if (keyword.empty()) return FALSE;
  // lstrcpynW ends the copy with a null and cuts a keyword longer than CV_QUALITY_VALUE_CCH - 1
  // characters.
  if (pRules != nullptr) lstrcpynW(pRules->m_Quality.szExportValue, keyword.c_str(), CV_QUALITY_VALUE_CCH);
  return TRUE;
}

// ---- the slider

namespace {

// One row holds a media group and its two macros. The order of the rows is their priority: a
// medium listed in two groups gets the macros of the earlier row.
struct PqqSliderRow {
  LPCWSTR pszGroup;  // null: the media type feature is missing
  LPCWSTR pszPosMacro;
  LPCWSTR pszSliderMacro;
};
constexpr PqqSliderRow kPqqSliderRows[] = {
    {u"CVPCnLCMediaGroup", u"macro_SliderPos_PCnLC", u"macro_CVSlider_PCnLC"},
    {u"CVGlossEnhancerMediaGroup", u"macro_SliderPos_Glossy", u"macro_CVSlider_Glossy"},
    {u"HWCnDFAMediaGroup", u"macro_SliderPos_HWCnDFA", u"macro_CVSlider_HWCnDFA"},
    {u"CoatedMediaGroup", u"macro_SliderPos_Coated", u"macro_CVSlider_Coated"},
    {u"AnyMediaGroup", u"macro_SliderPos_Any", u"macro_CVSlider_Any"},
};

// The slider macro of the media group the current media type belongs to
// (the first group that lists it); null when no group lists it.
LPCWSTR PqqSliderMacroName(CCVUIContext& ctx, bool fPosition, CCVPaperQualityTab::SliderMedia media) {
  using SliderMedia = CCVPaperQualityTab::SliderMedia;
  // For Printer the printer's own features decide whether there is a media type; otherwise the
  // caller has already settled it through the value passed.
  const bool fNoMedia =
      media == SliderMedia::Printer ? ctx.PFindItem(u"MediaType") == nullptr : media == SliderMedia::PageHasNone;
  // Without a media type no group can be looked up, so the general macros without a group suffix
  // are used.
  if (fNoMedia) return fPosition ? u"macro_SliderPos" : u"macro_CVSlider";
  for (const PqqSliderRow& row : kPqqSliderRows)
    if (ctx.BIsMediaInGroup(row.pszGroup, FALSE)) return fPosition ? row.pszPosMacro : row.pszSliderMacro;
  return nullptr;
}

// That macro, then the quality-group macro.
void PqqRunSliderMacro(CVPAGEPARAMS* pParams, bool fPosition, CCVPaperQualityTab::SliderMedia media) {
  CCVUIContext* pCtx = PqqContext(pParams);
  auto* pRules = pParams != nullptr ? static_cast<CCVXmlRules*>(pParams->apv[4]) : nullptr;
  if (pCtx == nullptr || pRules == nullptr) return;
  OEMCUIPPARAM* p = pCtx->m_pOEMUIParam;
  // With no macro for this medium the first step is skipped, but the quality-group macro below
  // still runs. It comes second so that it sees what the slider macro has set.
  if (pRules->BIsLoaded())
    if (LPCWSTR pszMacro = PqqSliderMacroName(*pCtx, fPosition, media)) pRules->BCallMacro(pszMacro, nullptr, p);
  pRules->BCallMacro(u"macro_PQGroup", nullptr, p);
}

}  // namespace

void CCVPaperQualityTab::VRunSliderPosMacro(CVPAGEPARAMS* pParams, SliderMedia media) {
  PqqRunSliderMacro(pParams, true, media);
}
void CCVPaperQualityTab::VRunSliderMacro(CVPAGEPARAMS* pParams, SliderMedia media) {
  PqqRunSliderMacro(pParams, false, media);
}

// The slider's stop is a setting of its own ("CVSlider"), while what
// prints is the quality group. A shortcut, a print ticket or an imported
// configuration sets the group alone, and a settings file written by an
// older version may carry them apart. So before the page shows the thumb,
// or runs the slider macros from the stop, the stop is brought to the one
// whose slider macro gives the current group; a stop that already gives it
// stays (two stops may give one group), and a group no stop gives leaves
// the stop as it is. The standard quality then names the quality that
// prints. Only under the standard options: the custom options choose the
// group without the slider.
void CCVPaperQualityTab::VAlignSliderWithQualityGroup(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  auto* pRules = pParams != nullptr ? static_cast<CCVXmlRules*>(pParams->apv[4]) : nullptr;
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr || pRules == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  // Under the custom options the group may differ from the stop on purpose, so nothing is aligned.
  if (ctx.SCurrentOption(u"CVQKDPQSettings") != u"StandardOptions") return;
  OPTITEM* pSlider = ctx.PFindItem(u"CVSlider");
  if (pSlider == nullptr || !ctx.BHasCurrentOption(u"CVSlider")) return;
  const std::u16string group = ctx.SCurrentOption(u"PrintQualityGroup");
  LPCWSTR pszMacro = pRules->BIsLoaded() ? PqqSliderMacroName(ctx, false, SliderMedia::Printer) : nullptr;
  // Receives the stops whose case in the macro selects the current group; for PQGroup_2 the search
  // is for "PrintQualityGroup.PQGroup_2". A true result is taken to mean at least one stop, since
  // the first one is used below.
  std::vector<std::u16string> stops;
  if (!group.empty() && pszMacro != nullptr &&
      pRules->BFindCasesSelecting(pszMacro, u"CVSlider", (u"PrintQualityGroup." + group).c_str(), &stops)) {
    const std::u16string current = ctx.SCurrentOption(u"CVSlider");
    bool fCurrentGives = false;
    // If stops 1 and 2 both give the group, a current stop of 2 stays, while a current stop of 0
    // moves to 1, the first found.
    for (const std::u16string& s : stops) fCurrentGives = fCurrentGives || cvxui::SameText(s, current.c_str());
    if (!fCurrentGives)
      CCVCommon::ISelectOptionByKeyword(ctx.m_pOEMUIParam, u"CVSlider", stops.front().c_str(), kPqqMode);
  }
  // This runs even when the stop didn't move, because the printed quality can change while the
  // stop stays the same.
  VSelectStandardQualityOfPrinted(pParams);
  // Read last, so that the position takes in a stop moved just above.
  m_iSliderPos = (int)pSlider->Sel;
}

// "StandardPrintQuality" beside the slider's own stop: the standard quality
// whose rules (maximum detail, more passes) suit what prints, which the
// stop alone does not tell, as a paper's slider may start at a higher
// quality than plain paper's (glossy paper's speed end prints Best). The
// printed quality by its name where the standard qualities have it; else a
// quality of the first group (draft) is the speed end, and one above them
// (maximum dpi, photo) the quality end.
void CCVPaperQualityTab::VSelectStandardQualityOfPrinted(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  OPTITEM* pStandard = ctx.PFindItem(u"StandardPrintQuality");
  OPTITEM* pGroup = ctx.PFindItem(u"PrintQualityGroup");
  // Without a stop of its own the slider takes its position from StandardPrintQuality, and
  // changing that here would move the thumb.
  if (pStandard == nullptr || pGroup == nullptr || !ctx.BHasCurrentOption(u"CVSlider")) return;
  const std::vector<std::u16string> standard = PqqKeywords(ctx, u"StandardPrintQuality");
  const std::u16string printed = ctx.SCurrentOption(u"PrintQuality");
  if (standard.empty() || printed.empty()) return;
  int index = -1;
  for (size_t i = 0; i < standard.size() && index < 0; i++)
    if (standard[i] == printed) index = (int)i;
  // With the standard qualities Fast, Normal and Best, a printed Normal gives 1. A printed quality
  // outside the list gives 0 if the first group is selected and 2 for any other group.
  if (index < 0) index = pGroup->Sel == 0 ? 0 : (int)standard.size() - 1;
  // Selects only on a real difference, so an option that is already right isn't set again.
  if ((int)pStandard->Sel != index) PqqSelect(ctx, u"StandardPrintQuality", index);
}

// Gives the index, among the PrintQuality options, of the quality the slider stands for, or -1
// when it can't be read or isn't in that list. If the printer has a slider stop, the call also
// changes settings, because it runs the macros.
int CCVPaperQualityTab::ISelectSliderPosition(CVPAGEPARAMS* pParams, SliderMedia media) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return -1;
  CCVUIContext& ctx = *pCtx;
  std::u16string quality = ctx.SCurrentOption(u"StandardPrintQuality");
  bool fRead = !quality.empty();
  if (ctx.BHasCurrentOption(u"CVSlider")) {
    // The position macro comes first, then the slider macro, and PrintQuality is read after both
    // because the macros may have changed it.
    VRunSliderPosMacro(pParams, media);
    VRunSliderMacro(pParams, media);
    quality = ctx.SCurrentOption(u"PrintQuality");
    fRead = true;
  }
  if (!fRead) return -1;
  const std::vector<std::u16string> options = PqqKeywords(ctx, u"PrintQuality");
  for (size_t i = 0; i < options.size(); i++)
    if (options[i] == quality) return (int)i;
  return -1;
}

// ---- standard options, gloss enhancer and the printer's paper list

void CCVPaperQualityTab::VUpdateStandardPQOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  // The fixed choices below apply to the standard options alone; under the custom options the
  // user's own values stay. The gloss enhancer at the end is updated in both cases.
  const bool fStandard = ctx.SCurrentOption(u"CVQKDPQSettings") == u"StandardOptions";
  if (ctx.BHasCurrentOption(u"CVSlider") && fStandard) {
    PqqSelect(ctx, u"CVPhotoResolution", 0);
    // Maximum detail is reset here only if economode could be selected, so a printer without
    // CVEconomode keeps its value at this step.
    if (PqqSelect(ctx, u"CVEconomode", 0) == CV_OPT_OK) PqqSelect(ctx, u"CVMaximumDetail", 0);
  }
  const std::u16string standard = ctx.SCurrentOption(u"StandardPrintQuality");
  if (!standard.empty() && fStandard) {
    const PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
    const DWORD pdl = pdm != nullptr ? pdm->dwPDLType : 0;
    if (standard == u"Fast") {
      // Fast changes these two options for three page languages only: maximum detail goes to
      // option 1 for CVGL2 and to 0 for both PCL3 kinds, and more passes to 0. Best sets both to 0
      // under any language, and other qualities leave them alone.
      if (pdl == CV_PDL_PCL3 || pdl == CV_PDL_PCL3GUI || pdl == CV_PDL_CVGL2) {
        PqqSelect(ctx, u"CVMaximumDetail", pdl == CV_PDL_CVGL2 ? 1 : 0);
        PqqSelect(ctx, u"CVMorePasses", 0);
      }
    } else if (standard == u"Best") {
      PqqSelect(ctx, u"CVMaximumDetail", 0);
      PqqSelect(ctx, u"CVMorePasses", 0);
    }
  }
  VUpdateGlossEnhancer(pParams);
}

// Finds the current paper in the printer's list and, as a side effect, notes how many profiles it
// has. A result of 0 or more also proves that the plug-in in slot 5 exists, which
// VUpdateGlossEnhancer relies on.
int CCVPaperQualityTab::IGetPaperListIndex(CVPAGEPARAMS* pParams) {
  // Reset before any return, so a failed lookup can't leave the previous paper's profile count
  // behind.
  m_uProfileCount = 0;
  m_fSingleProfile = FALSE;
  CCVUIContext* pCtx = PqqContext(pParams);
  auto* pPlugin = pParams != nullptr ? static_cast<CCVOemUI*>(pParams->apv[5]) : nullptr;
  if (pCtx == nullptr || pPlugin == nullptr || pPlugin->m_PaperList.empty()) return -1;
  // The list is matched by the paper's display name, not its option keyword, and the match must be
  // exact.
  const std::u16string media = PqqCurrentDisplayName(*pCtx, u"MediaType");
  if (media.empty()) return -1;
  for (size_t i = 0; i < pPlugin->m_PaperList.size(); i++) {
    const CVPAPERLISTENTRY& entry = pPlugin->m_PaperList[i];
    if (entry.name == media) {
      m_uProfileCount = (unsigned)entry.profiles.size();
      m_fSingleProfile = m_uProfileCount == 1;
      return (int)i;
    }
  }
  return -1;
}

// Level 0 stands for Off, 1 for EconoMode and any other value for WholePage. The index is looked
// up by keyword because the order of the options isn't assumed; -1 means the printer lacks that
// option.
int CCVPaperQualityTab::IGetGlossOptionIndex(CVPAGEPARAMS* pParams, int iLevel) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr) return -1;
  const LPCWSTR pszWanted = iLevel == 0 ? u"Off" : iLevel == 1 ? u"EconoMode" : u"WholePage";
  const std::vector<std::u16string> options = PqqKeywords(*pCtx, u"CVQKDGlossEnhancer");
  for (size_t i = 0; i < options.size(); i++)
    if (options[i] == pszWanted) return (int)i;
  return -1;
}

void CCVPaperQualityTab::VUpdateGlossEnhancer(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || !pCtx->BHasCurrentOption(u"CVQKDGlossEnhancer")) return;
  const int iEntry = IGetPaperListIndex(pParams);
  if (iEntry < 0) return;
  const CVPAPERLISTENTRY& entry = static_cast<CCVOemUI*>(pParams->apv[5])->m_PaperList[(size_t)iEntry];
  // Level 0 (Off) remains for a paper with one profile or none, and when no profile bears the
  // default name.
  int level = 0;
  if (entry.profiles.size() > 1)
    for (const CVPAPERPROFILE& profile : entry.profiles)
      if (profile.name == entry.defaultProfile) level = profile.dwGlossEnhancer == 1 ? level + 2 : 0;
  // A paper with two profiles whose default one has dwGlossEnhancer 1 gets level 0 + 2 = 2, which
  // selects WholePage. If that value isn't 1, the level is 0 and Off is selected.
  const int index = IGetGlossOptionIndex(pParams, level);
  if (index >= 0) PqqSelect(*pCtx, u"CVQKDGlossEnhancer", index);
}

namespace {

// The matching paper-list entry and its profile (null when there is none).
const CVPAPERLISTENTRY* PqqEntry(CVPAGEPARAMS* pParams, int iEntry, int fFound) {
  // The entry index comes from the caller, so it is checked against the list, and fFound must be
  // exactly 1. The pointer leads into the plug-in's own list: use it at once and don't free it.
  auto* pPlugin = pParams != nullptr ? static_cast<CCVOemUI*>(pParams->apv[5]) : nullptr;
  if (fFound != 1 || pPlugin == nullptr || iEntry < 0 || (size_t)iEntry >= pPlugin->m_PaperList.size()) return nullptr;
  return &pPlugin->m_PaperList[(size_t)iEntry];
}
// Accepts a null entry and passes the null on, so callers test the profile once.
const CVPAPERPROFILE* PqqProfile(const CVPAPERLISTENTRY* pEntry, int iProfile) {
  if (pEntry == nullptr || iProfile < 0 || (size_t)iProfile >= pEntry->profiles.size()) return nullptr;
  return &pEntry->profiles[(size_t)iProfile];
}

}  // namespace

// The paper decides whether the box can be used at all, and its profile decides whether it is
// checked. The option is set to the same value, so box and setting agree.
void CCVPaperQualityTab::VOnMaximumDetail(CVPAGEPARAMS* pParams, int iEntry, int fFound, int iProfile) {
  const CVPAPERLISTENTRY* pEntry = PqqEntry(pParams, iEntry, fFound);
  if (pEntry == nullptr) return;
  CCVUIContext& ctx = *PqqContext(pParams);
  HWND hBox = HCtl(680);
  int value = 0;
  if (pEntry->dwMaxDetail == 0) {
    SendMessageW(hBox, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(hBox, FALSE);
  } else {
    EnableWindow(hBox, TRUE);
    // an entry without profiles has no maximum detail of its own
    const CVPAPERPROFILE* pProfile = PqqProfile(pEntry, iProfile);
    value = pProfile != nullptr && pProfile->dwMaxDetail == 1 ? 1 : 0;
    SendMessageW(hBox, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  // The box is bound again only after the option has been selected, and not at all on a printer
  // that lacks the feature.
  if (PqqSelect(ctx, u"CVMaximumDetail", value) == CV_OPT_OK) PqqBindCheck(ctx, u"CVMaximumDetail", hBox, 2);
}

void CCVPaperQualityTab::VDisableAutoCutterBox(CVPAGEPARAMS* pParams, int iEntry, int fFound) {
  const CVPAPERLISTENTRY* pEntry = PqqEntry(pParams, iEntry, fFound);
  // A nonzero dwCutter, or a paper not found in the list, leaves the box as it is.
  if (pEntry == nullptr || pEntry->dwCutter != 0) return;
  SendMessageW(HCtl(719), BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(HCtl(719), FALSE);
}

void CCVPaperQualityTab::VSelectMorePassesFromProfile(CVPAGEPARAMS* pParams, int iEntry, int fFound, int iProfile) {
  const CVPAPERLISTENTRY* pEntry = PqqEntry(pParams, iEntry, fFound);
  if (pEntry == nullptr) return;
  const CVPAPERPROFILE* pProfile = PqqProfile(pEntry, iProfile);
  // Option 1 needs both the paper and its profile to allow extra passes. A paper that allows them
  // with a profile index out of range gives 0.
  const int value = pEntry->dwExtraPasses != 0 && pProfile != nullptr && pProfile->dwExtraPasses == 1 ? 1 : 0;
  PqqSelect(*PqqContext(pParams), u"CVMorePasses", value);
}

void CCVPaperQualityTab::VSelectGlossEnhancerFromProfile(CVPAGEPARAMS* pParams, int iEntry, int fFound,
                                                         int iProfile) {
  const CVPAPERLISTENTRY* pEntry = PqqEntry(pParams, iEntry, fFound);
  if (pEntry == nullptr) return;
  const CVPAPERPROFILE* pProfile = PqqProfile(pEntry, iProfile);
  const int value = pEntry->dwGlossEnhancer != 0 && pProfile != nullptr && pProfile->dwGlossEnhancer == 1 ? 1 : 0;
  // The value is used directly as the option index, unlike VUpdateGlossEnhancer, which looks its
  // option up by keyword.
  PqqSelect(*PqqContext(pParams), u"CVQKDGlossEnhancer", value);
}

// Returns 0 also when the option isn't found or an argument is null, so a caller can't tell those
// cases from a match with the first option.
int CCVPaperQualityTab::IFindOptionIndexByName(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPCWSTR pszOption) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pszFeature == nullptr || pszOption == nullptr) return 0;
  const std::vector<std::u16string> options = PqqKeywords(*pCtx, pszFeature);
  for (size_t i = 0; i < options.size(); i++)
    if (cvxui::SameText(options[i], pszOption)) return (int)i;
  return 0;
}

void CCVPaperQualityTab::VUpdateGrayscale(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->PState()->dwPrintAsGray == 0) return;
  const PRIVATEDEVMODE* pdm = pCtx->PWorkDevmode();
  const LPCWSTR pszFeature =
      pdm != nullptr && pdm->dwPDLType == CV_PDL_PS ? u"JCLCVPrintInGrayScale" : u"CVPrintInGrayScale";
  // Acts only while printing in gray with black ink alone selected, and then moves to the option
  // the context picks for high quality. Other gray settings stay.
  if (cvxui::SameText(pCtx->SCurrentOption(pszFeature), u"BlackOnly")) pCtx->ISelectHighQualityOption(pszFeature);
}

void CCVPaperQualityTab::VRunOptimizeForMacro(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  auto* pRules = pParams != nullptr ? static_cast<CCVXmlRules*>(pParams->apv[4]) : nullptr;
  if (pCtx == nullptr || pRules == nullptr || !pRules->BIsLoaded()) return;
  const std::u16string option = pCtx->SCurrentOption(u"CVOptimizeFor");
  if (option.empty()) return;
  // The current option's keyword goes to the macro as its argument; with no current option there
  // is nothing to run.
  pRules->BCallMacro(u"macro_CVOptimizeFor", option.c_str(), pCtx->m_pOEMUIParam);
}

// ---- resolution texts

BOOL CCVPaperQualityTab::VFillResolutionTexts(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  // FALSE tells the layout that these texts don't exist here and that it should go on stacking
  // from its own y.
  if (pCtx == nullptr || pCtx->PFindItem(u"PQDPI") == nullptr) return FALSE;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  WCHAR sz[300] = {};
  // The separator stands at the front of each value, as the captions are controls of their own.
  // Loading ":" and "600" gives ":600".
  std::u16string separator = BLoadString(3994, sz) ? std::u16string(sz) : std::u16string(u":");
  VSetWindowTextFromId(3991, HCtl(547), u"Black render dpi");
  VSetWindowTextFromId(3992, HCtl(542), u"Color input dpi");
  VSetWindowTextFromId(3993, HCtl(549), u"Color output");
  const int aiValues[3] = {574, 564, 567};
  for (int i = 0; i < 3; i++) {
    std::u16string value = separator;
    // Emptied on each turn so that one row can't show the text of the row before. A row without a
    // resource id shows the separator alone.
    sz[0] = 0;
    const int id = pRules != nullptr ? pRules->m_aiMacroResourceIds[i] : 0;
    if (id > 0 && BLoadString((UINT)id, sz)) value += sz;
    SetWindowTextW(HCtl(aiValues[i]), value.c_str());
  }
  return TRUE;
}

// Stores the caption that VUpdateResolutionWarning puts before the resolution, so it has to run
// first. The copy holds at most 255 characters and the closing null.
void CCVPaperQualityTab::VSetRenderingResolutionText(CVPAGEPARAMS* pParams) {
  (void)pParams;
  WCHAR sz[300] = {};
  if (BLoadString(6842, sz)) lstrcpynW(m_szRenderingResolution, sz, 256);
  else lstrcpynW(m_szRenderingResolution, u"Rendering Resolution (ppi):", 256);
}

BOOL CCVPaperQualityTab::VUpdateResolutionWarning(CVPAGEPARAMS* pParams, BOOL fAllowPopup) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr) return FALSE;
  CCVUIContext& ctx = *pCtx;
  // DeviceResolution wins if the printer has it; Resolution is the fallback.
  const LPCWSTR pszFeature = ctx.PFindItem(u"DeviceResolution") != nullptr ? u"DeviceResolution" : u"Resolution";
  const std::u16string name = PqqCurrentDisplayName(ctx, pszFeature);
  std::u16string text = std::u16string(m_szRenderingResolution) + u" " + name;
  // The text is set before the name is tested, so without a readable resolution the note shows its
  // caption alone and the result is FALSE.
  SetWindowTextW(HCtl(1077), text.c_str());
  if (name.empty()) return FALSE;
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  // The test uses the option's keyword, because the displayed name can differ from it.
  if (fAllowPopup && pRules != nullptr && ctx.SCurrentOption(pszFeature) == u"1200dpi")
    pRules->BCallMacro(u"macro_pop_up_max_detail_warning", nullptr, ctx.m_pOEMUIParam);
  return TRUE;
}

void CCVPaperQualityTab::VSetPrintingResolutionText(CVPAGEPARAMS* pParams) {
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr) return;
  WCHAR sz[300] = {};
  std::u16string text = BLoadString(6773, sz) ? std::u16string(sz) : std::u16string(u"Printing Resolution (dpi):");
  // The caption is cut before the sizes are added, so a long translation can't push them out of
  // the note.
  if (text.size() > 255) text.resize(255);
  LPWSTR pszSizes = nullptr;
  // the note shows only with the sizes it tells of
  const bool fSizes = pCtx->BGetMediaGroupSizes(&pszSizes) && pszSizes != nullptr;
  if (fSizes) {
    text += u" ";
    text += pszSizes;
    SetWindowTextW(HCtl(1078), text.c_str());
  }
  // When the note is hidden, VStackQualityNotes passes over it, so the visibility must be settled
  // before the notes are stacked.
  PqqShow(HCtl(1078), fSizes);
  // The buffer belongs to this function and is freed even if the call gave FALSE; SetWindowTextW
  // has already copied the text.
  if (pszSizes != nullptr) LocalFree(pszSizes);
}

// ---- the preview box

void CCVPaperQualityTab::VShowPreviewOptions(CVPAGEPARAMS* pParams) {
  // Decides whether the preview box (729) and its companion (730) show. Preview kind 1 depends on
  // how the printer is reached, kind 0 leaves the box to the context, and anything else hides
  // both.
  CCVUIContext* pCtx = PqqContext(pParams);
  if (pCtx == nullptr || pCtx->m_pOEMUIParam == nullptr) return;
  CCVUIContext& ctx = *pCtx;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  HWND hBox = HCtl(729);
  auto show = [&](bool fOn) {
    PqqShow(hBox, fOn);
    PqqShow(HCtl(730), fOn);
  };
  BOOL fWebOk = TRUE;
  // The printer's web server is asked for only if the printer has service options. Otherwise it
  // counts as reachable and the check is skipped.
  OPTITEM* pServices = ctx.PFindItem(u"PSServicesOption");
  if (pServices != nullptr && pServices->pOptType != nullptr && pServices->pOptType->Count > 0)
    fWebOk = CCVCommon::BIsEWSReachable(p->hPrinter);
  if (ctx.m_iPreviewKind == 1 && ctx.BHasCurrentOption(u"CVPrintPreview")) {
    const PRIVATEDEVMODE* pdm = ctx.PWorkDevmode();
    // A job spooled at EMF level 3 can do without the web server, provided the printer is PCL3 or
    // large-format. Either way the printer must be a local one.
    const bool fSpooled = pdm != nullptr && pdm->dwEMFLevel == 3 &&
                          (ctx.PState()->dwPDLType == CV_PDL_PCL3 || ctx.BIsWidebedPrinter());
    if ((fWebOk || fSpooled) && CCVCommon::BIsLocalPrinter(p->hPrinter)) {
      show(true);
    } else {
      // The option is turned off before the box is hidden; otherwise a preview could stay on with
      // no control left to stop it.
      PqqSelect(ctx, u"CVPrintPreview", 0);
      show(false);
    }
  } else if (ctx.m_iPreviewKind == 0 && ctx.m_fPreviewAllowed) {
    ctx.VUpdatePreviewCheckbox(hBox);
  } else {
    show(false);
  }
}
