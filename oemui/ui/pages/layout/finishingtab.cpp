// The Finishing page: its dialog procedure, the controls it fills and reads
// back, its change test and its picture of the sheet.
#include <algorithm>
#include <cstring>

#include "common/help.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/pages/layout/finishingsupport.h"
#include "oemui/ui/quicksets/quicksetmanager.h"

using namespace cvxfin;

namespace {

// The page's title string. VReadControlsToOptions also stores this id in lStartPage of the work
// copy, so changing it changes what is saved there.
constexpr UINT kFinishingTitleId = 813;

// One control, the string id for its caption and an English text. Both go to VSetWindowTextFromId,
// and an ampersand in the text marks the access key.
struct CaptionText {
  int id;
  UINT uString;
  LPCWSTR pszFallback;
};
// BInitDialog walks this table once. The caption of IDC_STA_PAGES_PER_SHEET does not have to last:
// VUpdateAll runs later and sets that label again through VSetPagesPerSheetLabel, with string 3091
// instead of 815 when posters can be printed.
const CaptionText kFinishingCaptions[] = {
    {CCVFinishingTab::IDC_GB_DOC_OPTIONS, 814, u"Document Options"},
    {CCVFinishingTab::IDC_STA_PAGES_PER_SHEET, 815, u"Pages per Sheet"},
    {CCVFinishingTab::IDC_CHK_PAGE_BORDER, 816, u"Print Page &Borders"},
    {CCVFinishingTab::IDC_STA_PAGE_ORDER, 817, u"Page Order"},
    {CCVFinishingTab::IDC_STA_BOOKLET, 818, u"Booklet Printing:"},
    {CCVFinishingTab::IDC_BTN_HELP, 797, u"&Help"},
    {CCVFinishingTab::IDC_CHK_ROTATED, 819, u"&Rotate by 180 degrees"},
    {CCVFinishingTab::IDC_CHK_ROTATE90, 4521, u"Rotate by 90 &degrees"},
    {CCVFinishingTab::IDC_CHK_MIRROR, 4618, u"&Mirror Image"},
    {CCVFinishingTab::IDC_CHK_DUPLEX, 4262, u"Print &on both sides"},
    {CCVFinishingTab::IDC_CHK_FLIP_PAGES_UP, 3001, u"&Flip Pages Up"},
    {CCVFinishingTab::IDC_CHK_PRESERVE_LAYOUT, 3430, u"Preserve Lay&out"},
    {IDC_BTN_PREVIEW_PORT, 3072, u"Portrait"},
    {IDC_BTN_PREVIEW_LAND, 3073, u"Landscape"},
    {CCVFinishingTab::IDC_GB_ORIENTATION, 3021, u"Orientation"},
    {CCVFinishingTab::IDC_RB_PORTRAIT, 4150, u"Portra&it"},
    {CCVFinishingTab::IDC_RB_LANDSCAPE, 4151, u"La&ndscape"},
    {CCVFinishingTab::IDC_BTN_SELECT_TILES, 3324, u"Select Tiles"},
    {CCVFinishingTab::IDC_CHK_SHOW_PREVIEW_FIN, 4338, u"Show Print Preview"},
    {CCVFinishingTab::IDC_GB_PREVIEW_PRINT_FIN, 4337, u"Print Preview"},
};

// The plug-in's own orientation item: selection 1 is landscape.
bool OrientationItemLandscape(CVPAGEPARAMS* pParams) {
  // A null parameter block, a failed search or a null item gives false, so callers then show and
  // store portrait.
  OPTITEM* pItem = nullptr;
  OEMCUIPPARAM* p = Param(pParams);
  return p != nullptr && CCVCommon::IFindOEMItemByDMPubID(p, 103, &pItem) == CV_OPT_OK && pItem != nullptr &&
         pItem->Sel == 1;
}

// A string that fails to load is still added, as an empty entry. Skipping it would shift the
// entries after it, and the page reads meaning from their positions.
void AddComboString(CCVUIBase& base, HWND hCombo, UINT uId) {
  WCHAR sz[300] = {};
  if (!base.BLoadString(uId, sz)) sz[0] = 0;
  SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
}

// The display text of an option (a text or, below 0x10000, a string id).
std::u16string OptionText(CCVUIBase& base, const OPTPARAM& op) {
  // Yields an empty text for a null pointer or an id that fails to load. The range test has to
  // come before any use as a string, because a value below 0x10000 is a number and not an address.
  if (op.pData == nullptr) return {};
  if (reinterpret_cast<ULONG_PTR>(op.pData) < 0x10000) {
    WCHAR sz[300] = {};
    if (base.BLoadString((UINT)reinterpret_cast<ULONG_PTR>(op.pData), sz)) return sz;
    return {};
  }
  return op.pData;
}

}  // namespace

// ---- initialisation

BOOL CCVFinishingTab::BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  // The order matters here: control handles first, then captions, then the combo entries, and
  // after them VUpdateAll, which selects those entries by position. The poster test and the
  // orientation buttons come last because they read what the earlier steps have set up.
  CCVUIContext* ctx = Ctx(pParams);
  if (ctx == nullptr || m_pSheetParam == nullptr || m_pSheetParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Starting from an empty set drops handles of an earlier dialog window. A control that the
  // template lacks stays null, which helpers such as Check, Enable and ComboSet skip.
  m_c = {};
  m_c.hDlg = hDlg;
  auto item = [&](int id) { return GetDlgItem(hDlg, id); };
  m_c.hPageOrder = item(IDC_CBO_PAGE_ORDER);
  m_c.hBooklet = item(IDC_CBO_BOOKLET_PRINTING);
  m_c.hPagesPerSheet = item(IDC_CBO_PAGES_PER_SHEET);
  m_c.hPageOrderLabel = item(IDC_STA_PAGE_ORDER);
  m_c.hPageBorders = item(IDC_CHK_PAGE_BORDER);
  m_c.hBookletLabel = item(IDC_STA_BOOKLET);
  m_c.hDocOptions = item(IDC_GB_DOC_OPTIONS);
  m_c.hPagesPerSheetLabel = item(IDC_STA_PAGES_PER_SHEET);
  m_c.hRotate180 = item(IDC_CHK_ROTATED);
  m_c.hRotate90 = item(IDC_CHK_ROTATE90);
  m_c.hMirror = item(IDC_CHK_MIRROR);
  m_c.hPrintedOn = item(IDC_PREVIEW_DIMENSIONS);
  m_c.hDuplex = item(IDC_CHK_DUPLEX);
  m_c.hFlip = item(IDC_CHK_FLIP_PAGES_UP);
  m_c.hStraightPath = item(IDC_CHK_STRAIGHT_PAPER_PATH);
  m_c.hOrientation = item(IDC_GB_ORIENTATION);
  m_c.hPortrait = item(IDC_RB_PORTRAIT);
  m_c.hLandscape = item(IDC_RB_LANDSCAPE);
  m_c.hTiles = item(IDC_BTN_SELECT_TILES);
  m_c.hPreserveLayout = item(IDC_CHK_PRESERVE_LAYOUT);
  m_c.hShowPreview = item(IDC_CHK_SHOW_PREVIEW_FIN);
  m_c.hPreviewGroup = item(IDC_GB_PREVIEW_PRINT_FIN);
  m_c.hAutoDuplexUnit = item(IDC_CHK_USE_AUTO_DUPLEX_UNIT);
  m_c.hMarkerDuplex = item(IDC_BTN_CONSTRAINT_MANUAL_DUPLEX);
  m_c.hMarkerBooklet = item(IDC_BTN_CONSTRAINT_BOOKLET_PRINTING);
  m_c.hMarkerNup = item(IDC_BTN_CONSTRAINT_NUP);
  {
    // The order of this array must match the order of the control ids, since WM_DRAWITEM finds a
    // marker's button by subtracting IDC_BTN_CONSTRAINT_MANUAL_DUPLEX from its id.
    const HWND markers[3] = {m_c.hMarkerDuplex, m_c.hMarkerBooklet, m_c.hMarkerNup};
    for (int i = 0; i < 3; i++)
      if (markers[i] != nullptr) m_aMarkers[i].ISubclass(markers[i], &LHandCursorProc);
  }
  m_hTileButton = m_c.hTiles;
  m_iDuplexMarkerState = m_iAutoDuplexMarkerState = m_iBookletMarkerState = m_iNupMarkerState = 0;
  m_fDuplexLocked = FALSE;

  // captions
  VSetWindowTextFromId(kFinishingTitleId, hDlg, u"Finishing");
  for (const CaptionText& c : kFinishingCaptions) VSetWindowTextFromId(c.uString, item(c.id), c.pszFallback);
  if (HasItem(pParams, u"CVUseAutoDuplexUnit"))
    VSetWindowTextFromId(4992, m_c.hAutoDuplexUnit, u"Use auto-duplex unit");
  // A pName below 0x10000 is a resource number and cannot be passed to SetWindowTextW, so in that
  // case the control keeps the text it already has.
  if (OPTITEM* pSpp = Item(pParams, u"CVStraightPaperPath");
      pSpp != nullptr && reinterpret_cast<ULONG_PTR>(pSpp->pName) >= 0x10000)
    SetWindowTextW(m_c.hStraightPath, pSpp->pName);

  VRecordPlacements();
  // The flag lives in the context and not in the page, so the version is not appended again when
  // this dialog is created anew with the same context.
  if (!ctx->m_fCaptionAppended) {
    ctx->BAppendVersionToCaption(hDlg);
    ctx->m_fCaptionAppended = TRUE;
  }
  // Must run before VUpdateAll: a selection sent to an empty combo box would fail, and the poster
  // position is worked out from the number of entries.
  VFillCombos(pParams);
  VUpdatePreviewOptions(pParams);
  VUpdateAll(pParams);
  {
    // What counts is whether PCFExist can be read; its bytes are not looked at. The buffer is
    // freed whenever one came back, even if the read reported failure.
    BYTE* pb = nullptr;
    if (BReadPrinterData(m_pSheetParam->hPrinter, u"PCFExist", &pb)) VApplyDuplexLock(pParams);
    if (pb != nullptr) LocalFree(pb);
  }
  // Besides deciding about the tile button, this call sets m_fPosterOn and m_iPosterType from the
  // combo's selection, so it has to follow VUpdateAll.
  if (!BSetPosterSelection(ctx, m_c.hPagesPerSheet)) Enable(m_c.hTiles, false);
  // With posters available but no CVTilingSelection item, each tile cell is set to 1, replacing
  // whatever cells the settings held.
  if (!HasItem(pParams, u"CVTilingSelection") && ctx->BIsPosterPrintingAvailable())
    for (DWORD& dw : State(pParams)->adwPosterCells) dw = 1;
  CCVUIBase::VSubclassDimensionsLabel(hDlg);
  // WM_INITDIALOG is the message that brings the block in; later ones do not carry it, so it is
  // kept in the window's own data.
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  const bool fLandscape = OrientationItemLandscape(pParams);
  Check(m_c.hLandscape, fLandscape);
  Check(m_c.hPortrait, !fLandscape);
  // With this label medium the combo is disabled on printers that are not widebed. PSN_SETACTIVE
  // repeats the test because the medium may have changed while another page was in front.
  if (!ctx->BIsWidebedPrinter() && OptIs(pParams, u"MediaType", u"CV_CD_LABELSKIN_PAPER"))
    Enable(m_c.hPagesPerSheet, false);
  CCVOemUI* pPlugin = Plugin(pParams);
  // the markers' pictures, mirrored for a right-to-left UI
  if (pPlugin != nullptr)
    for (CCVBitmapButton& marker : m_aMarkers)
      marker.BLoadBitmaps(pPlugin->m_hResourceModule, MAKEINTRESOURCEW(ctx->m_fRightToLeft ? 372 : 369),
                          MAKEINTRESOURCEW(ctx->m_fRightToLeft ? 371 : 370));
  // the alert list: this page shows none without the device's status
  if (pPlugin != nullptr) {
    // Both controls are hidden and disabled together, and if either one does not exist the other
    // is left as it is.
    HWND hPlace = item(IDC_STATIC_ALERTWND), hRefresh = item(IDC_BUTTON_REFRESHALERTS);
    if (hPlace != nullptr && hRefresh != nullptr) {
      ShowEnable(hPlace, false);
      ShowEnable(hRefresh, false);
    }
    // TRUE here is the counterpart of the FALSE that VUnregisterAlertWindow passes to the same
    // method.
    pPlugin->BRefreshMediaStatus(TRUE);
  }
  // TRUE lets the dialog manager give the focus to the default control.
  return TRUE;
}

// Entry positions carry the meaning: a page order is stored as its index 0 to 3, and the
// pages-per-sheet list holds six fixed entries followed by the posters. With four poster options
// that list has 10 entries and the posters sit at 6 to 9. New entries must keep the posters at the
// end, because other methods count them back from there.
void CCVFinishingTab::VFillCombos(CVPAGEPARAMS* pParams) {
  for (HWND h : {m_c.hPageOrder, m_c.hBooklet, m_c.hPagesPerSheet}) SendMessageW(h, CB_RESETCONTENT, 0, 0);
  for (UINT id = 700; id <= 703; id++) AddComboString(*this, m_c.hPageOrder, id);
  AddComboString(*this, m_c.hBooklet, 763);
  AddComboString(*this, m_c.hBooklet, 764);
  // At dwEMFLevel 2 the booklet list has two entries, so index 2 does not exist there. Without a
  // work copy Level gives 3 and the third entry is added.
  if (Level(pParams) != 2) AddComboString(*this, m_c.hBooklet, 765);
  for (UINT id = 3300; id <= 3305; id++) AddComboString(*this, m_c.hPagesPerSheet, id);
  OPTITEM* pPoster = Item(pParams, u"CVPosterPrintingOption");
  if (Ctx(pParams)->BIsPosterPrintingAvailable() && pPoster != nullptr && pPoster->pOptType != nullptr)
    for (WORD i = 0; i < pPoster->pOptType->Count; i++) {
      // The local string has to stay alive during the call; the combo box makes its own copy of
      // the text.
      std::u16string text = OptionText(*this, pPoster->pOptType->pOptParam[i]);
      SendMessageW(m_c.hPagesPerSheet, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// ---- the controls from the settings and back

void CCVFinishingTab::VUpdateAll(CVPAGEPARAMS* pParams) {
  // A null m_c.hDlg means the dialog is not created yet or already destroyed, so calls that arrive
  // outside its lifetime do nothing.
  if (pParams == nullptr || Ctx(pParams) == nullptr || m_c.hDlg == nullptr) return;
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  Check(m_c.hPageBorders, s->dwNupBorders != 0);
  ComboSet(m_c.hPageOrder, s->sNupPageOrder);
  if (ctx->BHasRotate180Item()) Check(m_c.hRotate180, s->dwRotated180 != 0);
  if (ctx->BHasTransverseItem()) Check(m_c.hRotate90, s->dwTransverse != 0);
  if (IsPostScript(pParams) || ctx->BHasMirrorPrintItem()) Check(m_c.hMirror, s->dwMirror != 0);
  // This first selects the plain pages-per-sheet entry. If a poster is on, the selection is
  // replaced just below.
  ComboSet(m_c.hPagesPerSheet, CCVCommon::INupChoiceToIndex((int)s->dwPagesPerSheet));
  // Posters are the last entries, so the position is the entry count plus the selected option less
  // the number of options. With 10 entries, 4 posters and Sel 1 that is 10 + 1 - 4 = 7, the second
  // poster.
  OPTITEM* pPoster = Item(pParams, u"CVPosterPrintingOption");
  if (HasItem(pParams, u"CVPosterPrinting") && pPoster != nullptr && BIsPosterOn(pParams) &&
      pPoster->pOptType != nullptr)
    ComboSet(m_c.hPagesPerSheet, ComboCount(m_c.hPagesPerSheet) + (int)pPoster->Sel - pPoster->pOptType->Count);
  // While the page is in use the booklet choice is held in the context; VReadControlsToOptions
  // copies it back into sBooklet.
  ctx->m_iBookletSelection = s->sBooklet;
  VUpdateDuplexRange(pParams);
  VUpdateDuplexMargins(pParams);
  VEnablePageOrderByNup(pParams);
  VArrangeDocumentOptions(pParams);
  VUpdateDuplexCaption(pParams);
  VUpdateOrientationBoxes(pParams);
  VSetPagesPerSheetLabel(pParams);
  Check(m_c.hShowPreview, OptIs(pParams, u"CVPrintPreview", u"TRUE"));
  // When the printer has a CVMirrorPrint item, its option decides and overrides the tick set from
  // dwMirror above.
  if (HasItem(pParams, u"CVMirrorPrint")) Check(m_c.hMirror, OptIs(pParams, u"CVMirrorPrint", u"TRUE"));
  // The buttons follow the orientation item and not sOrientation, which is brought in line later
  // by VReadControlsToOptions.
  const bool fLandscape = OrientationItemLandscape(pParams);
  Check(m_c.hLandscape, fLandscape);
  Check(m_c.hPortrait, !fLandscape);
  // The box is ticked when the option is TRUE and manual duplex is off. Otherwise it is cleared,
  // and a two-sided setting then becomes manual duplex: option FALSE with sDuplex at
  // DMDUP_VERTICAL ends with dwManualDuplex 1, while simplex leaves dwManualDuplex as it was. So
  // filling the controls can also change the settings.
  if (Readable(pParams, u"CVUseAutoDuplexUnit")) {
    Enable(m_c.hAutoDuplexUnit, false);
    if (!OptIs(pParams, u"CVUseAutoDuplexUnit", u"TRUE") || s->dwManualDuplex != 0) {
      Check(m_c.hAutoDuplexUnit, false);
      if (s->sDuplex != DMDUP_SIMPLEX) s->dwManualDuplex = 1;
    } else {
      Check(m_c.hAutoDuplexUnit, true);
      s->dwManualDuplex = 0;
    }
    VUpdateAutoDuplexUnitBox(pParams);
  }
}

// Run on each VUpdateAll, so it has the last word over the caption table.
void CCVFinishingTab::VSetPagesPerSheetLabel(CVPAGEPARAMS* pParams) {
  if (Ctx(pParams)->BIsPosterPrintingAvailable())
    VSetWindowTextFromId(3091, m_c.hPagesPerSheetLabel, u"&Pages per Sheet and Posters");
  else
    VSetWindowTextFromId(815, m_c.hPagesPerSheetLabel, u"&Pages per Sheet");
}

// Runs when the page loses activation. It carries the controls into the settings and also selects
// the matching driver options for those features that have an item.
void CCVFinishingTab::VReadControlsToOptions(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  s->dwNupBorders = Checked(m_c.hPageBorders) ? 1 : 0;
  const int iOrder = ComboSel(m_c.hPageOrder);
  // Without a selection ComboSel gives -1; that and any index above 3 become order 0.
  s->sNupPageOrder = SHORT(iOrder >= 0 && iOrder <= 3 ? iOrder : 0);
  // At one page per sheet the combo may stand on a poster entry, which is no pages-per-sheet
  // choice. The value 1 is therefore kept and the selection is read as a poster; for other values
  // the index is converted to a count.
  if (s->dwPagesPerSheet == 1) {
    if (BSetPosterSelection(ctx, m_c.hPagesPerSheet)) VApplyPosterMargins(pParams);
  } else {
    s->dwPagesPerSheet = (DWORD)CCVCommon::INupIndexToChoice(ComboSel(m_c.hPagesPerSheet));
  }
  VApplyPosterMargins(pParams);
  VOnAutoDuplexUnit(pParams);
  // the booklet choice: booklets print two pages per sheet at full scale
  s->sBooklet = (SHORT)ctx->m_iBookletSelection;
  // Has to follow the reading of the combo above, because a booklet replaces that value with 2. It
  // also forces the scale to 100 and clears dwBackCover and dwMediaWord7276.
  if (s->sBooklet != 0) {
    s->dwPagesPerSheet = 2;
    s->sScaling = 100;
    s->dwBackCover = 0;
    s->dwMediaWord7276 = 0;
  }
  if (ctx->BHasRotate180Item()) ctx->VSetRotate180(Checked(m_c.hRotate180));
  if (ctx->BHasTransverseItem()) {
    s->dwTransverse = Checked(m_c.hRotate90) ? 1 : 0;
    // Here index 1 is passed for rotated and 0 for not rotated.
    Select(pParams, u"CVTransverse", s->dwTransverse ? 1 : 0);
  }
  if (IsPostScript(pParams) || ctx->BHasMirrorPrintItem()) {
    s->dwMirror = Checked(m_c.hMirror) ? 1 : 0;
    if (HasItem(pParams, u"CVMirrorPrint")) {
      // The mirror item's options run the other way round from CVTransverse: index 0 is passed for
      // mirrored and 1 for not mirrored.
      Select(pParams, u"CVMirrorPrint", s->dwMirror ? 0 : 1);
    } else if (OEMCUIPPARAM* p = Param(pParams); p != nullptr) {
      // With no item of that name, the mirror option is addressed by its position, which the
      // context works out from the sheet's capability lists.
      CCVCommon::ISelectItemOptionByDMPubID(p, 0, ctx->IGetMirrorItemPosition(Info(pParams)), s->dwMirror ? 0 : 1);
    }
  }
  const bool fLandscape = OrientationItemLandscape(pParams);
  // The stored orientation comes from the orientation item; the radio buttons are then set to
  // agree with it and are not read themselves.
  s->sOrientation = fLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  Check(m_c.hLandscape, fLandscape);
  Check(m_c.hPortrait, !fLandscape);
  if (PRIVATEDEVMODE* w = Work(this)) w->lStartPage = (LONG)kFinishingTitleId;
}

// Mode 0 loads the controls from the settings and mode 2 reads them back. Other modes do nothing.
void CCVFinishingTab::VSyncControls(HWND hDlg, CVPAGEPARAMS* pParams, int iMode) {
  (void)hDlg;
  if (iMode == 0) VUpdateAll(pParams);
  else if (iMode == 2) VReadControlsToOptions(pParams);
}

// ---- change test

BOOL CCVFinishingTab::VNotifySheetIfChanged(HWND hDlg, CVPAGEPARAMS* pParams) {
  // Compares the edited settings with the sheet's work copy, and selections not kept there with
  // the context's cached ones. Handlers must store a control's new value in the settings before
  // calling this, or the click goes unnoticed. The result is sent to the property sheet and also
  // returned.
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  PRIVATEDEVMODE* w = Work(this);
  if (ctx == nullptr || w == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  bool changed = s->dwPagesPerSheet != w->dwPagesPerSheet;
  // Borders and page order have no effect at one page per sheet, so a difference in them does not
  // count there.
  if (s->dwPagesPerSheet != 1)
    changed = changed || s->dwNupBorders != w->dwNupBorders || s->sNupPageOrder != w->sNupPageOrder;
  if (ctx->BHasRotate180Item()) changed = changed || s->dwRotated180 != w->dwRotated180;
  if (ctx->BHasTransverseItem()) changed = changed || s->dwTransverse != w->dwTransverse;
  changed = changed || s->dwMirror != w->dwMirror;
  // The preserve-layout choice counts as a change only while printing on both sides.
  if (s->sDuplex != DMDUP_SIMPLEX && HasItem(pParams, u"CVAutoDuplexScaling"))
    changed = changed || (m_fLastPreserveLayout != 0) != (ctx->ICachedSelection(u"CVAutoDuplexScaling") == 1);
  changed = changed || s->sDuplex != w->sDuplex;
  // Asks the context whether the control differs from the feature's cached selection. A result
  // other than CV_OPT_OK, as for a feature that cannot be bound, counts as no difference.
  auto differs = [&](LPCWSTR pszFeature, HWND h, bool fCheck) {
    BOOL fChanged = FALSE;
    return ctx->IBindOptionToControl(0, pszFeature, h, &fChanged, OEMCUIP_DOCPROP, 4, fCheck ? TRUE : FALSE,
                                     ctx->ICachedSelection(pszFeature), nullptr) == CV_OPT_OK &&
           fChanged;
  };
  changed = changed || differs(u"CVUseAutoDuplexUnit", m_c.hAutoDuplexUnit, true);
  changed = changed || s->dwNupOrientationSwitch != w->dwNupOrientationSwitch ||
            s->dwStraightPaperPath != w->dwStraightPaperPath || s->sBooklet != w->sBooklet;
  if (ctx->BIsPosterPrintingAvailable()) {
    // Turning posters on or off is a change by itself; which poster and which tiles are compared
    // only while posters are on.
    changed = changed || (m_fPosterOn != 0) != (ctx->ICachedSelection(u"CVPosterPrinting") == 1);
    if (m_fPosterOn) {
      OPTITEM* pPoster = Item(pParams, u"CVPosterPrintingOption");
      if (pPoster != nullptr && pPoster->pOptType != nullptr) {
        // The reverse of the sum in VUpdateAll: entry 7 of 10 with 4 poster options gives 7 - 10 +
        // 4 = 1.
        const int iOption = ComboSel(m_c.hPagesPerSheet) - ComboCount(m_c.hPagesPerSheet) + pPoster->pOptType->Count;
        changed = changed || iOption != ctx->ICachedSelection(u"CVPosterPrintingOption");
      }
      changed = changed || std::memcmp(s->adwPosterCells, w->adwPosterCells, sizeof s->adwPosterCells) != 0;
    }
  }
  // A negative value means there is no cached selection to compare with, so the preview box is
  // then left out of the test.
  const int iPreview = ctx->ICachedSelection(u"CVPrintPreview");
  if (iPreview >= 0) changed = changed || Checked(m_c.hShowPreview) != (iPreview == 1);
  // Orientation is also held in the public DEVMODE, so a difference from either copy marks the
  // page.
  changed = changed || s->sOrientation != w->sOrientation ||
            (m_pSheetParam->pPublicDM != nullptr && s->sOrientation != m_pSheetParam->pPublicDM->dmOrientation);

  // Sent in both cases, so a setting put back to its old value also withdraws this page's mark.
  SendMessageW(GetParent(hDlg), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
  CCVOemUI* pPlugin = Plugin(pParams);
  // Here the flag is set and not cleared: going back to the set's values leaves dwShortcutModified
  // at 1.
  if (w->dwShowShortcutsPage != 0 && pPlugin != nullptr && pPlugin->m_QuickSets.BPageDiffersFromSet(*s, 5))
    s->dwShortcutModified = 1;
  return changed ? TRUE : FALSE;
}

// ---- the picture

void CCVFinishingTab::VRedrawSketch() {
  // Nothing is drawn here. The area that the two preview buttons cover is invalidated, and
  // painting follows with WM_PAINT and WM_DRAWITEM. After WM_DESTROY has emptied m_c the call does
  // nothing.
  CVPAGEPARAMS* pParams = &m_Params;
  if (m_c.hDlg == nullptr || Sketch(pParams) == nullptr) return;
  RECT rc{};
  Sketch(pParams)->VGetInvalidateRect(m_c.hDlg, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc);
  InvalidateRect(m_c.hDlg, &rc, FALSE);
}

void CCVFinishingTab::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  // Rebuilds m_Sketch from nothing, so a field that is not set below keeps its reset value from
  // the last line of this group and not from an earlier picture. Check boxes and combos are read
  // directly, which lets the picture follow clicks that are not yet stored in the settings.
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  PRIVATEDEVMODE* w = Work(this);
  CVSKETCHSTATE& st = m_Sketch;
  st = {};
  st.hwndPortrait = GetDlgItem(m_c.hDlg, IDC_BTN_PREVIEW_PORT);
  st.hwndLandscape = GetDlgItem(m_c.hDlg, IDC_BTN_PREVIEW_LAND);
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  // A poster spreads one page over several sheets, so the count per sheet is 1 and the tiles come
  // from the context. The combo index cannot be converted here, because it points at a poster
  // entry.
  if (m_fPosterOn) {
    st.nNUpCode = 1;
    int iType = 0;
    st.bPoster = ctx->BGetPosterTiles(&iType);
    st.nPosterTiles = iType;
  } else {
    st.nNUpCode = CCVCommon::INupIndexToChoice(ComboSel(m_c.hPagesPerSheet));
  }
  st.bPageBorders = Checked(m_c.hPageBorders);
  ctx->VFillSketchFinishing(&st);
  st.bRotate180 = Checked(m_c.hRotate180);
  st.bRotate90 = Checked(m_c.hRotate90);
  st.bMirror = Checked(m_c.hMirror);
  st.bAccessoryMarks = TRUE;
  // An empty selection of -1 is drawn as the first page order.
  st.nPageOrder = std::max(0, ComboSel(m_c.hPageOrder));
  // When the document is fitted to another paper, the percentage in sScaling is not used and the
  // sketch gets 100 instead.
  st.nScale = s->dwFitToOtherSize ? 100 : s->sScaling;
  st.bWatermarkFirstPageOnly = s->dwWatermarkFirstPageOnly;
  CVPAPERTABLE table = PaperTable(pParams);
  VFillWatermarkPreview(&st.Watermark, &table, *s);
  st.bNoWatermark = BIsNoWatermarkText(s->szWatermarkText) || s->dwWatermarkOn == 0;
  st.bGrayscale = ctx->BPrintsInGray(*s);
  st.nEconomode = ctx->IGetEconomodeState();
  st.nLayoutLevel = w != nullptr ? (int)w->dwEMFLevel : 3;
  st.bColorDevice = w != nullptr && w->dwColorMode == 2;
  st.nBooklet = ctx->m_iBookletSelection;
  DEVMODEW* pPublic = m_pSheetParam != nullptr ? m_pSheetParam->pPublicDM : nullptr;
  LONG lW = 0, lL = 0;
  // Width and length are copied only after a successful lookup; an unknown paper size leaves the
  // sketch's dimensions at their reset values.
  if (pPublic != nullptr && BGetPaperDimensions(pPublic->dmPaperSize, &lW, &lL, &table)) {
    st.nPaperWidth = lW;
    st.nPaperHeight = lL;
  }
  // The same two variables are used again for the paper fitted to, which is safe to read because a
  // failed lookup skips the copy.
  if (s->dwFitToOtherSize && BGetPaperDimensions(s->sFitPaperSize, &lW, &lL, &table)) {
    st.nTargetWidth = lW;
    st.nTargetHeight = lL;
  }
  st.bScaleToFit = s->dwScalePage;
  st.bFitToPaper = s->dwFitToOtherSize;
  st.bEnvelope = ctx->BIsEnvelopeSelected();
  st.bBanner = ctx->BIsBannerPaperSelected();
  st.bBorderless = ctx->BIsBorderlessPaperSelected();
  if (ctx->BIsPosterPrintingAvailable()) {
    // A layout code n stands for a grid of n by n cells: 3 copies 9 cells and 5 copies 25. The
    // second limit stops the loop at 25 cells for any larger code.
    st.nPosterGrid = CCVUIContext::IMapSketchLayoutCode(m_iPosterType);
    for (int i = 0; i < st.nPosterGrid * st.nPosterGrid && i < 25; i++) st.abTiles[i] = s->adwPosterCells[i];
  }
  // If the option cannot be read, centring keeps its reset value and is not forced to false.
  if (Readable(pParams, u"CVCenterOnPage")) st.bCenterOnPage = OptIs(pParams, u"CVCenterOnPage", u"TRUE");
  st.bFoldInward = Opt(pParams, u"FoldInward") == u"TRUE";
  st.bFlipUp = Checked(m_c.hFlip);
  st.nPunchUnit = ctx->IGetPunchUnitType();
  st.bContentOrientation = Readable(pParams, u"CVContentOrientation");
  st.bLargeFormat = ctx->BIsWidebedPrinter();
  st.nPdl = (int)ctx->m_dwPDLType;
  st.bSaveRollPaper = OptIs(pParams, u"CVSaveRollPaper", u"TRUE");
  // The option is worded as a prohibition, so its value is turned round: TRUE means the cutter is
  // not used.
  if (Readable(pParams, u"CVDisableAutoCutter")) st.bAutoCutter = !OptIs(pParams, u"CVDisableAutoCutter", u"TRUE");
  st.bAutorotate = OptIs(pParams, u"CVAutorotate", u"TRUE");
  {
    // Paper counts as roll-fed when its name is known and lacks "_SHEET", its source is neither
    // "Sheet" nor "Manual Feed", and the printer is widebed. If the source name cannot be read,
    // the paper name alone decides between roll and sheet.
    std::u16string paper = Opt(pParams, IsPostScript(pParams) ? u"PageSize" : u"PaperSize");
    bool fRoll = !paper.empty() && paper.find(u"_SHEET") == std::u16string::npos;
    if (fRoll) {
      LPWSTR pszSource = nullptr;
      OEMCUIPPARAM* p = Param(pParams);
      if (p != nullptr && CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DEFSOURCE, &pszSource) == CV_OPT_OK &&
          pszSource != nullptr)
        fRoll = lstrcmpW(pszSource, u"Sheet") != 0 && lstrcmpW(pszSource, u"Manual Feed") != 0;
      if (pszSource != nullptr) LocalFree(pszSource);
    }
    st.bRollFed = fRoll && st.bLargeFormat;
  }
  if (w != nullptr) st.dwReserved = w->dwSendAsBitmap;
}

// ---- help

int CCVFinishingTab::IHelpTopic(CVPAGEPARAMS* pParams, int iControlId) {
  // Gives the help topic of a control, or -1 when there is none. Where a setting can be locked by
  // preconfiguration, the lock is tested first and leads to topic 15147 in place of the control's
  // own.
  CCVUIContext* ctx = Ctx(pParams);
  HANDLE hPrinter = m_pSheetParam != nullptr ? m_pSheetParam->hPrinter : nullptr;
  auto locked = [&](LPCWSTR pszValue) {
    LPWSTR psz = nullptr;
    BOOL f = CCVUIContext::BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", pszValue, &psz);
    if (psz != nullptr) LocalFree(psz);
    return f != FALSE;
  };
  // Reads a feature's help index through the context. Zero and negative indices become -1, so
  // callers need to test for a positive value only.
  auto helpIndex = [&](LPCWSTR pszFeature) {
    int iHelp = -1;
    BOOL fChanged = FALSE;
    HWND hAny = m_c.hDlg;
    if (ctx->IBindOptionToControl(0, pszFeature, hAny, &fChanged, OEMCUIP_DOCPROP, 6, FALSE, 0, &iHelp) != CV_OPT_OK)
      return -1;
    return iHelp > 0 ? iHelp : -1;
  };
  switch (iControlId) {
    case IDC_CBO_PAGES_PER_SHEET: {
      if (locked(u"NUpChoice")) return 15147;
      if (ctx->BIsPosterPrintingAvailable()) {
        // If the poster feature has no help index of its own, the general topic 14051 is used.
        int i = helpIndex(u"CVPosterPrinting");
        if (i > 0) return i;
      }
      return 14051;
    }
    case IDC_BTN_PREVIEW_LAND:
    case IDC_BTN_PREVIEW_PORT: return 14060;
    case IDC_CHK_PAGE_BORDER: return locked(u"NUpBordersChoice") ? 15147 : 14064;
    case IDC_CBO_PAGE_ORDER: return locked(u"NUpPageOrderChoice") ? 15147 : 14065;
    case IDC_CBO_BOOKLET_PRINTING: return locked(u"BookletPrintingChoice") ? 15147 : 15252;
    case IDC_BTN_HELP: return 15054;
    case 445: return locked(u"StaplerChoice") ? 15147 : helpIndex(StapleFeature(pParams));
    case IDC_CHK_PRESERVE_LAYOUT: return helpIndex(u"CVAutoDuplexScaling");
    case IDC_CHK_ROTATED: return helpIndex(u"CVOrientRotate180");
    case IDC_CHK_DUPLEX: {
      if (locked(u"Duplex")) return 15147;
      // d is the help index of automatic duplex and m that of manual duplex. Only d gives 15299,
      // only m gives m, and neither gives -1. When both exist, the available hardware and the
      // constraint marks decide below.
      const int d = helpIndex(u"Duplex"), m = helpIndex(ManualDuplexFeature(pParams));
      if (d > 0 && m <= 0) return 15299;
      if (m > 0 && d <= 0) return m;
      if (d <= 0 && m <= 0) return -1;
      const bool fUnit = ctx->BIsDuplexUnitAvailable(FALSE), fManual = ctx->BIsManualDuplexAvailable();
      OPTITEM* pDuplex = ctx->PFindPublicItem(DMPUB_DUPLEX);
      const bool fMarked = Marked(pDuplex, 1) || Marked(pDuplex, 2);
      if (IsPostScript(pParams)) {
        // With both ways available in PostScript, the manual topic is shown if a duplex option
        // carries the mark or the straight paper path is ticked, since manual duplex is then what
        // the user is left with.
        if (fUnit && fManual) return (fMarked || Checked(m_c.hStraightPath)) ? m : 15203;
        if (fUnit) return 15203;
        if (fManual) return m;
        return d;
      }
      // Outside PostScript the straight-path box plays no part; the constraint marks alone choose
      // between m and d.
      if (fUnit && fManual) return fMarked ? m : d;
      return d;
    }
    case IDC_CHK_FLIP_PAGES_UP: return 15205;
    case IDC_CHK_STRAIGHT_PAPER_PATH: return helpIndex(u"CVStraightPaperPath");
    case 485: return 15208;
    case 489: return 15209;
    case 490: return 15210;
    case IDC_BTN_SELECT_TILES: return 15289;
    case IDC_RB_PORTRAIT: return 15420;
    case IDC_RB_LANDSCAPE: return 15421;
    case IDC_GB_ORIENTATION: return 15200;
    case IDC_CHK_ROTATE90: return 15507;
    case IDC_CHK_MIRROR: return 15506;
    case IDC_CHK_SHOW_PREVIEW_FIN: return helpIndex(u"CVPrintPreview");
    case IDC_CHK_USE_AUTO_DUPLEX_UNIT: {
      int i = helpIndex(u"CVUseAutoDuplexUnit");
      return i > 0 ? i : 15558;
    }
    default: return -1;
  }
}

void CCVFinishingTab::VShowHelp(CVPAGEPARAMS* pParams, HWND hwndControl) {
  if (hwndControl == nullptr) return;
  const int iTopic = IHelpTopic(pParams, GetDlgCtrlID(hwndControl));
  PRIVATEDEVMODE* w = Work(this);
  if (iTopic < 0 || w == nullptr) return;
  // The help call takes pairs of control id and topic, closed by a pair of zeros; the 2 passed
  // below counts that closing row.
  const int aTable[2][2] = {{GetDlgCtrlID(hwndControl), iTopic}, {0, 0}};
  CCVUIBase::BShowControlHelp(hwndControl, aTable, 2, w->szHelpPath, m_c.hDlg);
}

// ---- commands and notifications

BOOL CCVFinishingTab::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  // Combo boxes are handled first because they send their own codes; past that point only
  // BN_CLICKED is accepted. Click cases that end in break share the change test and redraw at the
  // bottom, while those that return have done what they need themselves.
  CCVUIContext* ctx = Ctx(pParams);
  PRIVATEDEVMODE* s = State(pParams);
  HWND hDlg = m_c.hDlg;
  switch (wId) {
    case IDC_CBO_PAGE_ORDER:
      if (wCode == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(m_c.hPageOrder);
      if (wCode != CBN_SELCHANGE) return FALSE;
      // Stored at once, so that the change test in the next step sees the new order.
      s->sNupPageOrder = SHORT(std::max(0, ComboSel(m_c.hPageOrder)));
      VNotifySheetIfChanged(hDlg, pParams);
      VRedrawSketch();
      return TRUE;
    case IDC_CBO_BOOKLET_PRINTING:
      if (wCode == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(m_c.hBooklet);
      if (wCode == CBN_SELCHANGE) VOnBookletChanged(pParams);
      return TRUE;
    case IDC_CBO_PAGES_PER_SHEET:
      if (wCode == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(m_c.hPagesPerSheet);
      if (wCode == CBN_SELCHANGE) VOnPagesPerSheetChanged(pParams);
      return TRUE;
    default: break;
  }
  if (wCode != BN_CLICKED) return FALSE;
  switch (wId) {
    case IDC_CHK_PAGE_BORDER: s->dwNupBorders = Checked(m_c.hPageBorders) ? 1 : 0; break;
    case IDC_CHK_ROTATED: ctx->VSetRotate180(Checked(m_c.hRotate180)); break;
    case IDC_CHK_MIRROR: s->dwMirror = Checked(m_c.hMirror) ? 1 : 0; break;
    case IDC_CHK_ROTATE90:
      s->dwTransverse = Checked(m_c.hRotate90) ? 1 : 0;
      VNotifySheetIfChanged(hDlg, pParams);
      // On widebed printers the rotation also affects the printed-on text, so it is written again
      // here.
      if (ctx->BIsWidebedPrinter()) {
        CVPAPERTABLE table = PaperTable(pParams);
        VSetPrintedOnText(s, &table, m_c.hPrintedOn, 0);
      }
      VRedrawSketch();
      return TRUE;
    case IDC_CHK_FLIP_PAGES_UP:
      s->dwNupOrientationSwitch = Checked(m_c.hFlip) ? 1 : 0;
      // The duplex mode is determined anew after the flip switch is stored, so both values are up
      // to date for the change test below.
      s->sDuplex = SGetDuplexMode(pParams);
      break;
    case IDC_CHK_STRAIGHT_PAPER_PATH: VOnStraightPathClicked(pParams); return TRUE;
    case IDC_CHK_DUPLEX: VOnDuplexClicked(pParams); return TRUE;
    case IDC_CHK_USE_AUTO_DUPLEX_UNIT: VOnAutoDuplexUnitClicked(pParams); return TRUE;
    case IDC_CHK_PRESERVE_LAYOUT: VOnPreserveLayoutClicked(pParams); return TRUE;
    case IDC_RB_PORTRAIT: VOnOrientation(pParams, FALSE, FALSE); return TRUE;
    case IDC_RB_LANDSCAPE: VOnOrientation(pParams, TRUE, FALSE); return TRUE;
    case IDC_BTN_PREVIEW_PORT:
    // A click on the picture asks for the opposite of the item's present orientation, unlike the
    // radio buttons, which name theirs.
    case IDC_BTN_PREVIEW_LAND: VOnOrientation(pParams, !OrientationItemLandscape(pParams), TRUE); return TRUE;
    case IDC_CHK_SHOW_PREVIEW_FIN:
      Select(pParams, u"CVPrintPreview", Checked(m_c.hShowPreview) ? 1 : 0);
      VNotifySheetIfChanged(hDlg, pParams);
      return TRUE;
    case IDC_BTN_SELECT_TILES: {
      // the poster's tiles chosen in their dialog; a change marks the sheet
      if (BSetPosterSelection(ctx, m_c.hPagesPerSheet)) {
        m_TilingDlg.m_hStringModule = ctx->m_hStringModule;
        CVTILINGPARAMS tiling{&m_TilingDlg, ctx};
        if (CCVTilingSelectionDlg::IShowModal(hDlg, reinterpret_cast<HINSTANCE>(HGetPluginModule()), &tiling) == IDOK)
          VNotifySheetIfChanged(hDlg, pParams);
      }
      VRedrawSketch();
      return TRUE;
    }
    case IDC_BTN_HELP: {
      PRIVATEDEVMODE* w = Work(this);
      if (w != nullptr)
        CCVCommon::VShowHelpTopicForControl(GetDlgItem(hDlg, IDC_BTN_HELP), IDC_BTN_HELP, 15243, w->szHelpPath);
      return TRUE;
    }
    case IDC_PREVIEW_DIMENSIONS: {
      // Switches the unit of the dimension text between two states. It is a matter of display, so
      // no change is reported to the sheet.
      s->dwMetric = s->dwMetric ? 0 : 1;
      CVPAPERTABLE table = PaperTable(pParams);
      VSetPrintedOnText(s, &table, m_c.hPrintedOn, 0);
      return TRUE;
    }
    case IDC_BTN_CONSTRAINT_MANUAL_DUPLEX:
    case IDC_BTN_CONSTRAINT_BOOKLET_PRINTING:
    case IDC_BTN_CONSTRAINT_NUP: {
      // Both texts have a built-in English version for when the string cannot be loaded. Loaded
      // strings may fill the 300 characters, so the cut below limits them to 255 characters plus
      // the terminator.
      WCHAR szCaption[300] = {}, szText[300] = {};
      if (!BLoadString(6037, szCaption)) lstrcpynW(szCaption, u"Options cannot be combined", 256);
      if (!BLoadString(6179, szText))
        lstrcpynW(szText,
                  u"This feature cannot be selected because incompatible \"Page Exceptions\" options have been "
                  u"chosen. Go to the \"Paper/Quality\" tab if you want to change those options.",
                  256);
      szCaption[255] = szText[255] = 0;
      MessageBoxW(GetDlgItem(hDlg, wId), szText, szCaption, MB_ICONINFORMATION);
      return TRUE;
    }
    case IDC_BUTTON_REFRESHALERTS: VUnregisterAlertWindow(Plugin(pParams)); return TRUE;
    default: return FALSE;
  }
  // Shared end of the simple check box cases: the setting is already stored, so the sheet is told
  // first and the picture invalidated after.
  VNotifySheetIfChanged(hDlg, pParams);
  VRedrawSketch();
  return TRUE;
}

LRESULT CCVFinishingTab::LOnNotify(CVPAGEPARAMS* pParams, UINT uCode) {
  CCVUIContext* ctx = Ctx(pParams);
  CCVOemUI* pPlugin = Plugin(pParams);
  HWND hDlg = m_c.hDlg;
  PRIVATEDEVMODE* w = Work(this);
  switch (uCode) {
    case PSN_SETACTIVE: {
      // Other pages may have changed the shared settings, so each activation loads the controls
      // again before the duplex controls are worked out.
      VUpdateAll(pParams);
      VUpdateDuplexControls(pParams);
      VUpdateDuplexControls(pParams);
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_FINISHING);
      // Keeps the highest index among the pages shown so far. PSN_APPLY compares with it to find
      // the page that does the closing work for the whole sheet.
      if (ctx->m_iHighestPageIndex < iIndex) ctx->m_iHighestPageIndex = iIndex;
      const bool fLandscape = OrientationItemLandscape(pParams);
      Check(m_c.hLandscape, fLandscape);
      Check(m_c.hPortrait, !fLandscape);
      if (ctx->BIsWidebedPrinter()) {
        // On widebed printers the sketch state is refreshed first, then the dimension text, and
        // after that the redraw is requested.
        VUpdatePreviewState(pParams);
        CVPAPERTABLE table = PaperTable(pParams);
        VSetPrintedOnText(State(pParams), &table, m_c.hPrintedOn, 0);
      }
      VRedrawSketch();
      VUpdatePreviewOptions(pParams);
      // The tile button follows the combo's selection, so it is usable only while a poster entry
      // is chosen.
      Enable(m_c.hTiles, BSetPosterSelection(ctx, m_c.hPagesPerSheet) != FALSE);
      const DWORD pdl = ctx->m_dwPDLType;
      if (ctx->BIsWidebedPrinter() && (pdl == CV_PDL_CVGL2 || pdl == CV_PDL_PCL3)) VUpdateTransverseForRoll(pParams);
      if (pdl == CV_PDL_CVGL2) {
        // For CV_PDL_CVGL2, sheet input or the CV_APPFLAG_NO_TRANSVERSE flag rules out the 90
        // degree rotation. The tick is removed as well as the control disabled, because
        // VReadControlsToOptions reads the tick even from a disabled box.
        if (OptIs(pParams, u"InputBin", u"Sheet") || (State(pParams)->dwAppFlags & CV_APPFLAG_NO_TRANSVERSE)) {
          Check(m_c.hRotate90, false);
          Enable(m_c.hRotate90, false);
        } else {
          Enable(m_c.hRotate90, true);
        }
      }
      if (!ctx->BIsWidebedPrinter() && OptIs(pParams, u"MediaType", u"CV_CD_LABELSKIN_PAPER"))
        Enable(m_c.hPagesPerSheet, false);
      return 0;
    }
    // The property sheet sends this to the active page before PSN_APPLY, so the settings are up to
    // date by then. FALSE lets the page lose activation.
    case PSN_KILLACTIVE: VReadControlsToOptions(pParams); return FALSE;
    case PSN_APPLY: {
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_FINISHING);
      // Constrained selections are resolved before the result is reported. The page with the
      // highest index shown also syncs the plug-in before the report and exports the
      // preconfiguration after it, so this happens once for the sheet; with highest index 4, a
      // page at index 2 skips both.
      ctx->VResolveConstrainedSelections();
      ctx->IRenotifyConstrainedSelections();
      const bool fLast = iIndex == ctx->m_iHighestPageIndex;
      if (fLast && pPlugin != nullptr) pPlugin->VSyncAfterPageChange();
      ctx->VSyncNupWithBooklet(Info(pParams));
      const LRESULT result = LReportSheetResult(iIndex);
      if (fLast && pPlugin != nullptr) pPlugin->VExportPreConfiguration(u"Printing/");
      return result;
    }
    case PSN_RESET:
      SendMessageW(GetParent(hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
      return 0;
    default: return 0;
  }
}

// ---- operations other pages call

BOOL CCVFinishingTab::BSetPosterSelection(CCVUIContext* pContext, HWND hwndCombo) {
  // Finds out whether the combo stands on a poster entry and records the answer in m_fPosterOn and
  // m_iPosterType. If the combo is absent or has no selection, it returns FALSE and leaves both
  // members as they were.
  const int c = ComboCount(hwndCombo), sel = ComboSel(hwndCombo);
  if (pContext == nullptr || c == -1 || sel == -1) return FALSE;
  OPTITEM* pOption = pContext->PFindItem(u"CVPosterPrintingOption");
  PRIVATEDEVMODE* w = pContext->PWorkDevmode();
  // With no poster options the limit below equals the entry count, which no selection reaches, so
  // the result is FALSE.
  const int cPosters = pOption != nullptr && pOption->pOptType != nullptr ? pOption->pOptType->Count : 0;
  if (pOption == nullptr || pContext->PFindItem(u"CVPosterPrinting") == nullptr || w == nullptr ||
      w->dwEMFLevel != 3 || sel < c - cPosters) {
    m_fPosterOn = FALSE;
    return FALSE;
  }
  m_fPosterOn = TRUE;
  // The offset fits a list of four posters: with 10 entries, selection 6 gives 0 and selection 9
  // gives 3. m_iPosterType is set here alone in this function, so it keeps its old value when
  // posters are off.
  m_iPosterType = CCVCommon::IGetPosterType(sel - c + 4);
  return TRUE;
}

void CCVFinishingTab::VUnregisterAlertWindow(CCVOemUI* pPlugin) {
  if (pPlugin != nullptr) pPlugin->BRefreshMediaStatus(FALSE);
}

INT_PTR CALLBACK CCVFinishingTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Answered before the parameter block is looked up, as the cursor needs nothing from the page.
  if (uMsg == WM_SETCURSOR) return ISetPictureCursor(hDlg, wParam);
  CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
  auto* page = pParams != nullptr ? static_cast<CCVFinishingTab*>(pParams->apv[0]) : nullptr;
  // Messages such as WM_SETFONT reach a dialog before WM_INITDIALOG, when no block is attached
  // yet. FALSE leaves them to the default handling.
  if (page == nullptr || Ctx(pParams) == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Destruction and drawing are let through without sheet data, so that the markers are still
  // released and owner-drawn buttons painted.
  if (uMsg != WM_DESTROY && uMsg != WM_DRAWITEM &&
      (page->m_pSheetParam == nullptr || page->m_pSheetParam->pOEMDM == nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: return page->BInitDialog(hDlg, pParams);
    case WM_COMMAND: return page->BOnCommand(pParams, LOWORD(wParam), HIWORD(wParam));
    case WM_NOTIFY:
      return IAnswerPageNotify(hDlg, lParam, [&](UINT uCode) { return page->LOnNotify(pParams, uCode); });
    case WM_PAINT: {
      CCVOemUI* pPlugin = Plugin(pParams);
      VPaintPageLogo(hDlg, pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr, IDC_CVLOGO_HOLDER);
      VPaintPageSketch(Sketch(pParams), *page, pParams, page->m_Sketch);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* pItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (pItem == nullptr) return FALSE;
      if (pItem->CtlID == IDC_BTN_PREVIEW_PORT || pItem->CtlID == IDC_BTN_PREVIEW_LAND) {
        VPaintPageSketch(Sketch(pParams), *page, pParams, page->m_Sketch);
        return TRUE;
      }
      // The range test and the array index both depend on the three marker ids being consecutive:
      // manual duplex, booklet, pages per sheet.
      if (pItem->CtlID >= IDC_BTN_CONSTRAINT_MANUAL_DUPLEX && pItem->CtlID <= IDC_BTN_CONSTRAINT_NUP) {
        page->m_aMarkers[pItem->CtlID - IDC_BTN_CONSTRAINT_MANUAL_DUPLEX].VDrawItem(pItem);
        return TRUE;
      }
      if (pItem->CtlID == IDC_BUTTON_REFRESHALERTS && Plugin(pParams) != nullptr)
        return Plugin(pParams)->BDrawAlertButton(pItem);
      return FALSE;
    }
    case WM_HELP:
    case WM_CONTEXTMENU: page->VShowHelp(pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    case WM_DESTROY:
      // The parent gets WM_DESTROY while its child windows still exist, so the markers can be
      // unsubclassed here. Emptying m_c afterwards makes later calls to VUpdateAll and
      // VRedrawSketch return at once.
      for (CCVBitmapButton& marker : page->m_aMarkers) marker.IUnsubclass();
      page->m_hTileButton = nullptr;
      page->m_c = {};
      return FALSE;
    default: return FALSE;
  }
}
