// The large-format Features page's roll options and the rules that tie them
// to each other, to the paper source and to the job's bitmap mode; "Show
// preview before printing"; the accounting ID; where the groups stand on the
// page.
#include <cmath>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertarea.h"
#include "oemui/ui/pages/features/qkdfeaturestab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/windows.h"

namespace {

// Turns clicks and list choices into option, UI state and working devmode values, and derives from
// those which controls may be used. Handlers store the new choice first and call the update
// methods afterwards, because these read the options back rather than the boxes. Roll widths
// travel on to the page sketch as limit texts, and the sketch's roll width is read back to decide
// whether a turned page fits. The page parameters carry the context in slot 1, which must be set,
// the sketch in 2, the XML rules in 4 and the plug-in in 5.
constexpr DWORD kQrMode = OEMCUIP_DOCPROP;

bool QrChecked(HWND h) { return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }
// Hiding alone is not enough: a hidden but enabled control can still answer its keyboard mnemonic,
// so visibility and enabling change together. Showing therefore also enables, and a rule that
// disables a control has to run after this.
void QrShow(HWND h, bool fOn) {
  ShowWindow(h, fOn ? SW_SHOW : SW_HIDE);
  EnableWindow(h, fOn ? TRUE : FALSE);
}
// The paper-source option of the job's language: cut sheets read "Sheet".
std::u16string QrSource(CCVUIContext& ctx) {
  // PostScript names its paper source feature InputSlot, the other languages InputBin. Without a
  // working devmode the InputBin name is used.
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  return ctx.SCurrentOption(w != nullptr && w->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin");
}
// A feature with no current option yields an empty text here, which counts as not TRUE.
bool QrIsTrue(CCVUIContext& ctx, LPCWSTR pszFeature) { return cvxui::SameText(ctx.SCurrentOption(pszFeature), u"TRUE"); }
bool QrVelvet(CCVUIContext& ctx) { return cvxui::SameText(ctx.SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp"); }

// Moves a control to a place in the dialog's client pixels, keeping its size.
void QrMoveTo(HWND hDlg, HWND h, int x, int y) {
  (void)hDlg;
  // The zero width and height are ignored because of SWP_NOSIZE, and SWP_NOZORDER keeps the tab
  // order. A child's position is already relative to its parent's client area, so the dialog
  // handle is not needed.
  SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
// GetWindowRect answers in screen pixels. Mapping the rectangle as two points from the null
// window, the screen, gives the client pixels QrMoveTo expects. For a null handle the result means
// nothing, so a caller has to test the handle before using it.
RECT QrRect(HWND hDlg, HWND h) {
  RECT rc{};
  GetWindowRect(h, &rc);
  MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

}  // namespace

// Places are worked out from where the controls stand at the moment, so this expects the dialog's
// initial layout; a second run on the same dialog would close the boxes up once more. The steps
// depend on their order: each later one measures what the earlier ones moved.
void CCVFeaturesTabQKD::VArrangeControls(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  // 1 rotate box
  if (ctx.PFindItem(u"CVTransverse") != nullptr) {
    ShowWindow(m_hRotate, SW_SHOW);
    if (ctx.BResetTransverseForBitmapMode()) {
      EnableWindow(m_hRotate, FALSE);
    } else if (w != nullptr && (w->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE) != 0) {
      // The application flag forbids turning, so the box is cleared as well as disabled and cannot
      // show a turn that is not available.
      EnableWindow(m_hRotate, FALSE);
      SendMessageW(m_hRotate, BM_SETCHECK, BST_UNCHECKED, 0);
    }
  } else {
    QrShow(m_hRotate, false);
  }
  // 2 paper saving: only on the driver's own print path, not for CV-GL/2
  const bool saving = w != nullptr && w->dwEMFLevel == 3 && w->dwPDLType != CV_PDL_CVGL2;
  for (HWND h : {m_hSavingGroup, m_hPagesLabel, m_hPagesList, m_hOrderLabel, m_hOrderList, m_hBorders}) QrShow(h, saving);
  // Must follow the loop above, which enables the whole group; this call then has the last word on
  // the page order controls.
  if (saving) VEnablePageOrderControls(pParams);
  // 3 crop lines: the boxes below close up without it
  const RECT rcCrop = QrRect(m_hDlg, m_hCropLines), rcMargins = QrRect(m_hDlg, m_hMargins),
             rcRotate = QrRect(m_hDlg, m_hRotate);
  // (the right-to-left form has no crop-lines box: nothing moves there)
  if (m_hCropLines != nullptr && ctx.PFindItem(u"CVEnableCropLines") == nullptr) {
    ShowWindow(m_hCropLines, SW_HIDE);
    // Each box moves up one place: margins to the crop lines' place, rotate to the margins' old
    // place, AutoRotate to the rotate box's old place.
    QrMoveTo(m_hDlg, m_hMargins, rcCrop.left, rcCrop.top);
    QrMoveTo(m_hDlg, m_hRotate, rcMargins.left, rcMargins.top);
    QrMoveTo(m_hDlg, m_hAutorotate, rcRotate.left, rcRotate.top);
  } else if (m_hCropLines != nullptr) {
    QrShow(m_hCropLines, true);
  }
  // 4 accounting
  if (ctx.PFindItem(u"CVAccountingTabDisplay") == nullptr)
    for (HWND h : {m_hAccountGroup, m_hAccountLabel, m_hAccountBox}) QrShow(h, false);
  // 5 margins between pages
  if (ctx.PFindItem(u"CVRemoveMarginsBetweenPages") == nullptr) {
    // Measured again, since step 3 may have moved the margins box. With both features absent, the
    // rotate box thus ends at the place the crop lines had.
    const RECT rc = QrRect(m_hDlg, m_hMargins);
    ShowWindow(m_hMargins, SW_HIDE);
    QrMoveTo(m_hDlg, m_hRotate, rc.left, rc.top);
    // AutoRotate goes below the rotate box by twice the box height less 12 pixels: a box 20 pixels
    // high puts it 28 pixels further down.
    QrMoveTo(m_hDlg, m_hAutorotate, rc.left, rc.top + 2 * (rc.bottom - rc.top) - 12);
  } else {
    QrShow(m_hMargins, true);
  }
  // 6 the roll-width list under AutoRotate, each keeping its size
  if (!ctx.BHasRollWidthControl()) {
    QrShow(m_hRollWidthLabel, false);
    QrShow(m_hRollWidthList, false);
    return;
  }
  QrShow(m_hRollWidthLabel, true);
  QrShow(m_hRollWidthList, true);
  // Read only now, because steps 3 and 5 may both have moved AutoRotate and the roll-width
  // controls hang from its final place.
  const RECT rcAuto = QrRect(m_hDlg, m_hAutorotate);
  const int h = rcAuto.bottom - rcAuto.top;
  // The offsets grow with the box height. For an AutoRotate box at left 10, top 100 and 20 pixels
  // high, x is 10 + 40 - 8 = 42 and y is 100 + 35 - 8 = 127.
  const int x = rcAuto.left + 2 * h - 8, y = rcAuto.top + (int)(1.75 * h) - 8;
  QrMoveTo(m_hDlg, m_hRollWidthLabel, x, y);
  // The label is measured after its move, so that the list starts exactly at its right edge.
  const RECT rcLabel = QrRect(m_hDlg, m_hRollWidthLabel);
  QrMoveTo(m_hDlg, m_hRollWidthList, rcLabel.right, y);
}

// Mode 0 fills the list from the rules document and returns 0. Mode 1 leaves the rows alone and
// returns the width in inches for the index stored in pdm, or -1 when the document's list can't be
// read. Both modes end by selecting that index, so pdm must already hold the current choice.
float CCVFeaturesTabQKD::FFillRollWidthCombo(CCVXmlRules* pRules, CVPAGEPARAMS* pParams, PRIVATEDEVMODE* pdm,
                                             int iMode) {
  (void)pParams;
  float fResult = iMode == 0 ? 0.0f : -1.0f;
  const int iIndex = pdm != nullptr ? pdm->sMediaWord5260 : 0;
  IXMLDOMNodeList* pList = pRules != nullptr && pRules->PDocument() != nullptr ? pRules->PRollWidthList() : nullptr;
  IXMLDOMNode* pNode = nullptr;
  if (pList != nullptr) {
    // The node list remembers its position between calls; without the reset a later call would
    // continue after the first node. At its end nextNode succeeds with a null node, hence the
    // separate null test below.
    pList->reset();
    if (FAILED(pList->nextNode(&pNode))) pNode = nullptr;
  }
  INT** ppiIds = nullptr;
  FLOAT** ppfValues = nullptr;
  DWORD c = 0;
  if (pNode != nullptr && pRules->BReadBidiOptions(pNode, &ppiIds, &ppfValues, &c)) {
    if (iMode == 0) {
      std::vector<UINT> ids(c, 0);
      std::vector<const UINT*> pIds(c, nullptr);
      for (DWORD i = 0; i < c; i++) {
        // A missing id becomes 0 instead of being skipped, so the count and the positions stay
        // those of the document.
        ids[i] = ppiIds != nullptr && ppiIds[i] != nullptr ? (UINT)*ppiIds[i] : 0;
        pIds[i] = &ids[i];
      }
      LPWSTR* ppszTexts = nullptr;
      BLoadStringArray(pIds.data(), c, &ppszTexts);
      SendMessageW(m_hRollWidthList, CB_RESETCONTENT, 0, 0);
      for (DWORD i = 0; i < c; i++) {
        // A text that could not be loaded still gets an empty row. Row i has to stand for width i,
        // since the selected row is later used as the index into the widths.
        LPCWSTR psz = ppszTexts != nullptr && ppszTexts[i] != nullptr ? ppszTexts[i] : u"";
        SendMessageW(m_hRollWidthList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(psz));
      }
      if (ppszTexts != nullptr) {
        for (DWORD i = 0; i < c; i++)
          if (ppszTexts[i] != nullptr) LocalFree(ppszTexts[i]);
        LocalFree(ppszTexts);
      }
    } else if (iMode == 1) {
      // an index the document lists no width for chooses no width (0)
      fResult = iIndex >= 0 && (DWORD)iIndex < c && ppfValues != nullptr && ppfValues[iIndex] != nullptr
                    ? *ppfValues[iIndex]
                    : 0.0f;
    }
  }
  // Both modes free what was read: first the single ids and widths, then the two arrays. When
  // nothing was read, the count is 0 and the pointers are null, so this does nothing.
  for (DWORD i = 0; i < c; i++) {
    if (ppiIds != nullptr && ppiIds[i] != nullptr) LocalFree(ppiIds[i]);
    if (ppfValues != nullptr && ppfValues[i] != nullptr) LocalFree(ppfValues[i]);
  }
  if (ppiIds != nullptr) LocalFree(ppiIds);
  if (ppfValues != nullptr) LocalFree(ppfValues);
  if (pNode != nullptr) pNode->Release();
  SendMessageW(m_hRollWidthList, CB_SETCURSEL, (WPARAM)iIndex, 0);
  return fResult;
}

// Takes the limit texts of the first roll sheet in the rules document and puts the chosen width in
// place of the third. If the document, the entry or one of the five texts is missing, the sketch
// keeps the limits it had.
void CCVFeaturesTabQKD::VSetSketchRollLimits(CCVPageSketch* pSketch, CCVXmlRules* pRules, float fInches) {
  if (pSketch == nullptr || pRules == nullptr || pRules->PDocument() == nullptr) return;
  IXMLDOMNode* pEntry = pRules->PFirstRollSheet();
  if (pEntry == nullptr) return;
  LPWSTR psz[5] = {};
  const BOOL fRead = pRules->BReadRollLimits(pEntry, &psz[0], &psz[1], &psz[2], &psz[3], &psz[4]);
  pEntry->Release();
  bool fAll = fRead != FALSE;
  for (LPWSTR p : psz) fAll = fAll && p != nullptr;
  if (fAll) {
    WCHAR szWidth[10] = {};
    // Ten characters hold two-digit widths in full: 24 gives "24.000000", nine characters and the
    // terminator. A width of 100 fills the buffer without a terminator, so the next line cuts it
    // to "100.00000".
    _snwprintf(szWidth, 10, u"%f", (double)fInches);
    szWidth[9] = 0;
    // The text read for the third limit is left out here but is still freed below with the others.
    LPCWSTR a[5] = {psz[0], psz[1], szWidth, psz[3], psz[4]};
    pSketch->VSetRollLimits(&a[0], &a[1], &a[2], &a[3], &a[4]);
  }
  for (LPWSTR p : psz)
    if (p != nullptr) LocalFree(p);
}

// Sets the sketch back to the limits of the current paper source, undoing a width chosen by hand.
// If no summary can be built, the sketch is left as it is.
void CCVFeaturesTabQKD::VRebuildRollSummary(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  CVROLLLIMITTEXTS limits;
  if (pSketch != nullptr && ctx.BBuildPaperSourceSummary(pRules, &limits)) {
    LPCWSTR a[5];
    // These pointers only borrow the strings in limits, which therefore has to live until the
    // sketch has been called.
    for (int i = 0; i < 5; i++) a[i] = limits.aszText[i].c_str();
    pSketch->VSetRollLimits(&a[0], &a[1], &a[2], &a[3], &a[4]);
  }
}

void CCVFeaturesTabQKD::VOnRollWidthChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  auto* pRules = static_cast<CCVXmlRules*>(pParams->apv[4]);
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  PRIVATEDEVMODE* s = ctx.PState();
  const LRESULT sel = SendMessageW(m_hRollWidthList, CB_GETCURSEL, 0, 0);
  // With no row selected the choice falls back to index 0, the roll loaded in the printer.
  const SHORT iIndex = (SHORT)(sel == CB_ERR ? 0 : sel);
  s->sMediaWord5260 = iIndex;
  // Stored before the width is looked up, because FFillRollWidthCombo takes the index from the
  // devmode it is given.
  if (w != nullptr) w->sMediaWord5260 = iIndex;
  if (iIndex == 0) {
    // the roll loaded in the printer
    VRebuildRollSummary(pParams);
    // The sketch's width is asked for only after its limits were rebuilt, otherwise the override
    // would keep the previously chosen roll.
    if (pSketch != nullptr) VSetRollWidthOverride(pSketch->FGetRollWidth());
  } else {
    const float fInches = FFillRollWidthCombo(pRules, pParams, w != nullptr ? w : s, 1);
    // Inches become tenths of a millimetre, 254 to the inch. A width of 24 gives 6096; 24.25 gives
    // 6159.5, whose ceiling is exactly 0.5 away, so it becomes 6159. The -1 of an unreadable list
    // is negative and becomes 0.
    const double v = (double)fInches * 254.0;
    double c = std::ceil(v);
    if (c - v >= 0.5) c = std::floor(v);  // halves round down
    const DWORD dwTenths = c < 0 ? 0 : (DWORD)c;
    s->flMediaValue5264 = fInches;
    s->dwMaxPaperWidth = dwTenths;
    if (w != nullptr) {
      w->flMediaValue5264 = fInches;
      w->dwMaxPaperWidth = dwTenths;
    }
    VSetSketchRollLimits(pSketch, pRules, fInches);
  }
  VRefreshPrintedOn(hDlg, pParams);
  BNotifySheetIfChanged(hDlg, pParams);
}

// Only disables controls and never enables one, so it relies on their being enabled beforehand.
// The rules read the stored options, not the boxes: checking the blank areas box here does not
// change what the later rules see.
void CCVFeaturesTabQKD::VApplyRollOptionRules(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const bool rm = QrIsTrue(ctx, u"CVRemoveMarginsBetweenPages"), ba = QrIsTrue(ctx, u"CVSaveRollPaper"),
             cl = QrIsTrue(ctx, u"CVEnableCropLines"),
             nm = cvxui::SameText(ctx.SCurrentOption(u"CVPrintWithMargins"), u"NoMargins"),
             sh = QrSource(ctx) == u"Sheet";
  // Removing margins between pages on a roll implies saving blank areas and rules out crop lines,
  // so the first is shown checked and locked and the second is locked. Cut sheets skip this; for
  // them only the last rule applies.
  if (rm && !sh && !cl) {
    SendMessageW(m_hBlankAreas, BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(m_hBlankAreas, FALSE);
    EnableWindow(m_hCropLines, FALSE);
  }
  if (cl && !sh && !rm && !ba) {
    EnableWindow(m_hBlankAreas, FALSE);
    EnableWindow(m_hMargins, FALSE);
  }
  if (ba && !sh && !cl) EnableWindow(m_hCropLines, FALSE);
  if (sh || nm) EnableWindow(m_hMargins, FALSE);
}

// Returns whether a paper source could be read, which is FALSE on a printer that is not wide-bed,
// whatever its source. The two update calls at the end come last because they settle the final
// state of AutoRotate and the rotate box.
BOOL CCVFeaturesTabQKD::BUpdateSourceDependentOptions(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  BOOL fRead = FALSE;
  if (ctx.BIsWidebedPrinter()) {
    const std::u16string source = QrSource(ctx);
    fRead = !source.empty();
    if (cvxui::SameText(source, u"Sheet")) {
      SendMessageW(m_hCutter, BM_SETCHECK, BST_UNCHECKED, 0);
      EnableWindow(m_hCutter, FALSE);
    } else {
      EnableWindow(m_hCutter, TRUE);
    }
  }
  if (QrVelvet(ctx)) {
    // In this bitmap mode AutoRotate is possible only at level 3. At other levels the option and
    // the working devmode are both put back to off. Enabling here is provisional, since
    // VUpdateAutorotateControl can still refuse on account of cut sheets.
    if (w != nullptr && w->dwEMFLevel == 3) {
      EnableWindow(m_hAutorotate, TRUE);
    } else {
      EnableWindow(m_hAutorotate, FALSE);
      CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVAutorotate", 0, kQrMode);
      if (w != nullptr) w->dwMediaWord3124 = 0;
    }
  }
  if (!ctx.BIsWidebedPrinter() && ctx.SCurrentOption(u"MediaType") == u"CV_CD_LABELSKIN_PAPER")
    EnableWindow(m_hPagesList, FALSE);
  VUpdateAutorotateControl(pParams);
  // Follows the AutoRotate update because it reads the CVAutorotate option, which that update may
  // just have reset.
  if (ctx.BIsWidebedPrinter()) VUpdateRotateControl(pParams);
  return fRead;
}

void CCVFeaturesTabQKD::VUpdateAutorotateControl(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  if (ctx.PFindItem(u"CVAutorotate") == nullptr) {
    QrShow(m_hAutorotate, false);
    return;
  }
  bool allowed = !(QrVelvet(ctx) && (w == nullptr || w->dwEMFLevel != 3));
  OPTITEM* pSource = ctx.PFindPublicItem(DMPUB_DEFSOURCE);
  // Cut sheets rule AutoRotate out only when a source other than the first list entry is selected;
  // at entry 0, the automatic choice, they do not.
  if (pSource != nullptr && pSource->Sel > 0 && cvxui::SameText(QrSource(ctx), u"Sheet")) allowed = false;
  if (allowed) {
    EnableWindow(m_hAutorotate, TRUE);
  } else {
    EnableWindow(m_hAutorotate, FALSE);
    SendMessageW(m_hAutorotate, BM_SETCHECK, BST_UNCHECKED, 0);
    CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVAutorotate", 0, kQrMode);
  }
}

void CCVFeaturesTabQKD::VUpdateRotateControl(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  if (ctx.PFindItem(u"CVTransverse") == nullptr) return;
  // Clears the turn in the working devmode along with the box, so that a disabled box leaves no
  // turn behind there.
  auto off = [&] {
    if (w != nullptr) w->dwTransverse = 0;
    SendMessageW(m_hRotate, BM_SETCHECK, BST_UNCHECKED, 0);
    EnableWindow(m_hRotate, FALSE);
  };
  // AutoRotate and the manual turn exclude each other. This is tested first, which also spares
  // rebuilding the sketch state.
  if ((w != nullptr && (w->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE) != 0) || QrIsTrue(ctx, u"CVAutorotate")) {
    off();
    return;
  }
  // Turned by 90 degrees a landscape page lies across the roll: its printed
  // side (the paper's length in whole inches, at the scale) must fit.
  VUpdatePreviewState(pParams);
  const CVSKETCHSTATE& st = m_SketchState;
  const bool fFit = st.bFitToPaper == 1;
  // Tenths of a millimetre become inches at the print scale. A landscape sheet 5940 by 8410 has a
  // length of 33.1 inches, cut to 33, and fits a 36-inch roll; at 200 percent it is 66 and does
  // not. When fitting to another paper, that paper's size counts and the scale is 100.
  const double width = (fFit ? st.nTargetWidth : st.nPaperWidth) / 254.0 * st.nScale / 100.0;
  const double length = (fFit ? st.nTargetHeight : st.nPaperHeight) / 254.0 * st.nScale / 100.0;
  const int side = (int)(st.nOrientation == 2 ? length : width);
  auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  // Without a sketch the width counts as 0, so a landscape page of an inch or more can be turned
  // only on cut sheets.
  const float roll = pSketch != nullptr ? pSketch->FGetRollWidth() : 0.0f;
  if (st.nOrientation != 2 || roll >= (float)side || QrSource(ctx) == u"Sheet") EnableWindow(m_hRotate, TRUE);
  else off();
}

// Each case stores its option before notifying the sheet or checking constraints, so both happen
// with the new choice in place. An unknown id returns at once, without repainting the picture.
void CCVFeaturesTabQKD::VOnRollBox(HWND hDlg, CVPAGEPARAMS* pParams, int iId) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  PRIVATEDEVMODE* s = ctx.PState();
  HWND hBox = GetDlgItem(hDlg, iId);
  const bool on = QrChecked(hBox);
  int iCancel = 0;
  auto store = [&](LPCWSTR pszFeature) {
    ctx.IBindOptionToControl(0, pszFeature, hBox, nullptr, kQrMode, 3, TRUE, 0, nullptr);
  };
  auto check = [&](LPCWSTR pszFeature) {
    if (pPlugin != nullptr) pPlugin->BCheckFeatureConstraint(pszFeature, hDlg, &iCancel);
  };
  switch (iId) {
    case 1005:
    case 1006:
    case 1014: {
      LPCWSTR f = iId == 1005 ? u"CVDisableAutoCutter" : iId == 1006 ? u"CVSaveRollPaper" : u"CVEnableCropLines";
      store(f);
      BNotifySheetIfChanged(hDlg, pParams);
      check(f);
      break;
    }
    case 1007:
      store(u"CVRemoveMarginsBetweenPages");
      // Mirrors the rule in VApplyRollOptionRules, but in both directions: checking turns blank
      // areas on and locks it with crop lines, unchecking turns blank areas off and frees both.
      // Crop lines end up off either way. The options are set as well as the boxes, since the
      // rules read the options.
      SendMessageW(m_hBlankAreas, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
      EnableWindow(m_hBlankAreas, on ? FALSE : TRUE);
      EnableWindow(m_hCropLines, on ? FALSE : TRUE);
      CCVCommon::ISelectOptionIndex(p, u"CVSaveRollPaper", on ? 1 : 0, kQrMode);
      CCVCommon::ISelectOptionIndex(p, u"CVEnableCropLines", 0, kQrMode);
      SendMessageW(m_hCropLines, BM_SETCHECK, BST_UNCHECKED, 0);
      BNotifySheetIfChanged(hDlg, pParams);
      check(u"CVRemoveMarginsBetweenPages");
      check(u"CVSaveRollPaper");
      break;
    case 1008:
      // The turn is the page's until the sheet takes its settings: the
      // settings the sheet opened on keep theirs, so that the change shows
      // (Apply), and the sheet printed on and the picture turn at once.
      store(u"CVTransverse");
      s->dwTransverse = on ? 1 : 0;
      BNotifySheetIfChanged(hDlg, pParams);
      VRefreshPrintedOn(hDlg, pParams);
      break;
    case 1012: {
      store(u"CVAutorotate");
      auto* pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
      const bool fWidthControl = ctx.BHasRollWidthControl() != FALSE;
      if (on) {
        s->dwMediaWord3124 = 1;
        if (w != nullptr) w->dwMediaWord3124 = 1;
        // Automatic rotation replaces the manual turn. The box and the working devmode follow in
        // VUpdateRotateControl below, once it finds CVAutorotate on.
        s->dwTransverse = 0;
        if (SendMessageW(m_hRollWidthList, CB_GETCURSEL, 0, 0) == 0 && pSketch != nullptr)
          VSetRollWidthOverride(pSketch->FGetRollWidth());
      } else {
        s->dwMediaWord3124 = 0;
        if (w != nullptr) w->dwMediaWord3124 = 0;
        // Choosing a roll width goes with AutoRotate. Turning it off therefore returns the index
        // to 0 in both devmodes and in the list, and gives the sketch its source limits again.
        if (fWidthControl) {
          s->sMediaWord5260 = 0;
          if (w != nullptr) w->sMediaWord5260 = 0;
          SendMessageW(m_hRollWidthList, CB_SETCURSEL, 0, 0);
          VRebuildRollSummary(pParams);
        }
      }
      if (fWidthControl) {
        // Reads the flag written just above, so the list and its label are usable only while
        // AutoRotate is on.
        const BOOL fEnable = w != nullptr && w->dwMediaWord3124 != 0 ? TRUE : FALSE;
        EnableWindow(m_hRollWidthList, fEnable);
        EnableWindow(m_hRollWidthLabel, fEnable);
      }
      VUpdateRotateControl(pParams);
      BNotifySheetIfChanged(hDlg, pParams);
      VRefreshPrintedOn(hDlg, pParams);
      break;
    }
    default:
      return;
  }
  InvalidateRect(GetDlgItem(hDlg, 889), nullptr, FALSE);
}

void CCVFeaturesTabQKD::VInitPreviewBox(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const PRIVATEDEVMODE* w = ctx.PWorkDevmode();
  if (ctx.m_iPreviewKind != 1) {
    QrShow(m_hPreviewBox, false);
    return;
  }
  SendMessageW(m_hPreviewBox, BM_SETCHECK, QrIsTrue(ctx, u"CVPrintPreview") ? BST_CHECKED : BST_UNCHECKED, 0);
  // With no such option in the printer's list there is nothing to offer or reset; the box is left
  // cleared and its visibility untouched.
  if (ctx.SCurrentOption(u"CVPrintPreview").empty()) return;
  HANDLE hPrinter = ctx.m_pOEMUIParam->hPrinter;
  // The reachability test runs only if the services option exists, because the && stops before it
  // otherwise.
  const bool web = CCVUIBase::BFeatureHasOption(ctx.m_pOEMUIParam, u"PSServicesOption") &&
                   CCVCommon::BIsEWSReachable(hPrinter);
  const bool ownPath = w != nullptr && w->dwEMFLevel == 3 &&
                       (w->dwPDLType == CV_PDL_PCL3 || w->dwPDLType == CV_PDL_PCL3GUI || w->dwPDLType == CV_PDL_CVGL2);
  // Preview needs a local printer and one of two routes: the printer's web server, or level 3 with
  // one of the three languages above. If neither is there, the option is reset too, so a hidden
  // box can't leave preview switched on.
  if (CCVCommon::BIsLocalPrinter(hPrinter) && (web || ownPath)) {
    QrShow(m_hPreviewBox, true);
  } else {
    CCVCommon::ISelectOptionIndex(ctx.m_pOEMUIParam, u"CVPrintPreview", 0, kQrMode);
    SendMessageW(m_hPreviewBox, BM_SETCHECK, BST_UNCHECKED, 0);
    ShowWindow(m_hPreviewBox, SW_HIDE);
  }
}

void CCVFeaturesTabQKD::VOnAccountIdChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  // The size of 32 includes the terminator, so at most 31 characters are taken. An empty ID is
  // accepted.
  GetWindowTextW(m_hAccountBox, m_szAccountEdit, 32);
  if (m_szAccountEdit[0] != 0 && !CCVUIBase::BIsAlphanumericString(m_szAccountEdit)) {
    // back to the last accepted text; the change this makes comes back here
    SetWindowTextW(m_hAccountBox, m_szAccountAccepted);
    const int n = lstrlenW(m_szAccountAccepted);
    // Setting the text moves the caret to the start; this puts it back at the end. After "ab1",
    // typing "-" restores "ab1" with the caret at 3.
    SendMessageW(m_hAccountBox, EM_SETSEL, (WPARAM)n, (LPARAM)n);
    GetWindowTextW(m_hAccountBox, m_szAccountEdit, 32);
  }
  lstrcpynW(m_szAccountAccepted, m_szAccountEdit, 32);
  lstrcpynW(ctx.PState()->szAccountId, m_szAccountEdit, 32);
  BNotifySheetIfChanged(hDlg, pParams);
}

BOOL CCVFeaturesTabQKD::BSetupAlertArea(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin) {
  // The leading :: is needed because this method's own name hides the free function inside the
  // class.
  return ::BSetupAlertArea(&m_pAlertWnd, hPrinter, hDlg, pPlugin);
}

void CCVFeaturesTabQKD::VSyncBidiInputBin(CVPAGEPARAMS* pParams) {
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  auto* pPlugin = static_cast<CCVOemUI*>(pParams->apv[5]);
  OPTITEM* pSource = ctx.PFindPublicItem(DMPUB_DEFSOURCE);
  // only while the source is the automatic choice or the printer's own
  if (pPlugin == nullptr || pPlugin->m_pPaperQualityTab == nullptr || pSource == nullptr || pSource->Sel > 1) return;
  // The Paper/Quality tab brings the bin up to date first, so the constraint check that follows
  // works on the refreshed choice.
  pPlugin->m_pPaperQualityTab->BSyncBidiInputBin(pParams);
  int iCancel = 0;
  pPlugin->BCheckFeatureConstraint(u"CVBidiInputBin", m_hDlg, &iCancel);
}
