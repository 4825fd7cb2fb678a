// The Printing Shortcuts pages' smaller routines: the feature keywords by
// page-description language, the control cache, the page texts, the fixed
// controls, the page picture's state and the tray ids.
#include <string>

#include "common/cvcommon.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

// The table borrows the arrays of the sheet info and copies nothing, so it must not outlive them.
// Without a sheet info it is empty, with a count of 0.
CVPAPERTABLE CCVShortcutsPageBase::PaperTable(const CVPAGEPARAMS* p) {
  const CVSHEETINFO* pInfo = PPapers(p);
  if (pInfo == nullptr) return CVPAPERTABLE{0, nullptr, nullptr};
  return CVPAPERTABLE{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
}

void CCVShortcutsPageBase::VShowEnabled(HWND hwnd, bool fOn) {
  if (hwnd == nullptr) return;
  // Hiding alone is not enough: a hidden control that is still enabled can be reached through its
  // keyboard mnemonic.
  ShowWindow(hwnd, fOn ? SW_SHOW : SW_HIDE);
  EnableWindow(hwnd, fOn ? TRUE : FALSE);
}

void CCVShortcutsPageBase::VSetFeatureKeywords(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  // The PostScript names apply only to the simplified page with a PostScript driver. The plain
  // page takes the other column whatever the language is, as does a page without a context.
  const bool ps = m_fSimplified && pContext != nullptr && pContext->m_UIState.dwPDLType == CV_PDL_PS;
  struct Row {
    LPWSTR psz;
    LPCWSTR pszPs, pszOther;
  };
  // The keys must be filled before items are matched against them, since BNotifySheetIfChanged
  // finds the orientation item through m_szOrientationKey. For PostScript that key is
  // "CVOrientation", otherwise "Orientation".
  const Row rows[] = {
      {m_szSourceKey, u"InputSlot", u"InputBin"},
      {m_szPaperSizeKey, u"PageSize", u"PaperSize"},
      {m_szOrientationKey, u"CVOrientation", u"Orientation"},
      {m_szPortraitKey, u"CVOrientationPortrait", u"PORTRAIT"},
      {m_szLandscapeKey, u"CVOrientationLandscape", u"LANDSCAPE_CC90"},
      {m_szStaplingKey, u"StapleLocation", u"Stapling"},
      {m_szDuplexLongKey, u"DuplexNoTumble", u"Vertical"},
      {m_szDuplexShortKey, u"DuplexTumble", u"Horizontal"},
      {m_szGrayscaleKey, u"JCLCVPrintInGrayScale", u"CVPrintInGrayScale"},
      {m_szDuplexLongKey2, u"DuplexNoTumble", u"Vertical"},
      {m_szDuplexShortKey2, u"DuplexTumble", u"Horizontal"},
  };
  // Each row carries a bare pointer, so the compiler cannot check the size: a buffer added to the
  // table must hold 256 characters, terminator included.
  for (const Row& r : rows) lstrcpynW(r.psz, ps ? r.pszPs : r.pszOther, 256);
}

// Run this before the methods that use the cached handles, and again whenever the dialog is
// created anew, as the old handles die with their windows. A control that the dialog template
// lacks leaves its member null.
void CCVPrintingShortcutsSUITab::VCacheControlHandles(HWND hDlg, CVPAGEPARAMS* pParams) {
  m_hDlg = hDlg;
  auto ctl = [hDlg](int id) { return GetDlgItem(hDlg, id); };
  m_hwndHelp = ctl(IDC_BTN_HELP);
  m_hwndPreviewPort = ctl(IDC_BTN_PREVIEW_PORT);
  m_hwndPreviewLand = ctl(IDC_BTN_PREVIEW_LAND);
  m_hwndList = ctl(IDC_LB_DOCTYPE_SETTING);
  m_hwndScaling = ctl(IDC_TXT_FC_SCALING);
  m_hwndCopies = ctl(IDC_TXT_FC_COPIES);
  m_hwndScalingSpin = ctl(IDC_SPIN_FC_SCALING);
  m_hwndCopiesSpin = ctl(IDC_SPIN_FC_COPIES);
  m_hwndScalingLabel = ctl(IDC_STA_FC_SCALING);
  m_hwndCopiesLabel = ctl(IDC_STA_FC_COPIES);
  m_hwndPageSize = ctl(IDC_PREVIEW_DIMENSIONS_SUI);
  m_hwndDocSize = ctl(IDC_PREVIEW_DOCSIZE);
  m_hwndShowPreview = ctl(IDC_CHK_SHOW_PREVIEW_FIN);
  m_hwndPaperSize = ctl(IDC_STA_PAGE_DIMENSIONS_SUI);
  m_hwndTitle1 = ctl(IDC_STA_TITLE1);
  m_hwndTitle2 = ctl(IDC_STA_TITLE2);
  m_hwndSave = ctl(IDC_BTN_SAVE);
  m_hwndDelete = ctl(IDC_BTN_DELETE);
  m_hwndReset = ctl(IDC_SHORTCUT_RESET);
  m_hwndSliderSpeed = ctl(IDC_STATIC_DOCUI_PQ_SPEED);
  m_hwndSliderQuality = ctl(IDC_STATIC_DOCUI_PQ_QUALITY);
  (void)pParams;
}

void CCVPrintingShortcutsSUITab::VSetControlTexts() {
  struct Text {
    HWND hwnd;
    UINT uId;
    LPCWSTR pszEnglish;
  };
  // The first row sets the caption of the dialog itself. The two preview buttons pass the
  // orientation keywords as their English text, so VSetFeatureKeywords has to run before this.
  const Text texts[] = {
      {m_hDlg, 6163, u"Printing shortcut:"},
      {m_hwndHelp, 797, u"&Help"},
      {m_hwndShowPreview, 5152, u"Show preview before printing"},
      {m_hwndPreviewPort, 3072, m_szPortraitKey},
      {m_hwndPreviewLand, 3073, m_szLandscapeKey},
      {m_hwndTitle1, 5166, u"Select the printing shortcut for this print job."},
      {m_hwndTitle2, 6163, u"Printing shortcut:"},
      {m_hwndSave, 6165, u"Sa&ve As..."},
      {m_hwndDelete, 854, u"De&lete"},
      {GetDlgItem(m_hDlg, IDC_NOTICE1), 4282, u"One or more custom settings have been selected from the other tabs."},
      {GetDlgItem(m_hDlg, IDC_NOTICE2), 4460, u"To view the current settings, click on the other tabs."},
      {GetDlgItem(m_hDlg, IDC_NOTICE3), 5339,
       u"To reset the settings, select the type of printing you want to do from the Printing Shortcuts menu."},
      {m_hwndReset, 6255, u"Res&et"},
  };
  // Rows whose control is absent are skipped, so one table serves dialogs with different sets of
  // controls.
  for (const Text& t : texts)
    if (t.hwnd != nullptr) VSetWindowTextFromId(t.uId, t.hwnd, t.pszEnglish);
  // the message of the modified state is always in English
  if (HWND h = GetDlgItem(m_hDlg, IDC_STA_MODIFIED))
    SetWindowTextW(h, u"One or more settings have been modified from the other tabs. A new shortcut cab be saved with "
                      u"those settings.");
}

void CCVPrintingShortcutsSUITab::VUpdatePrintPreview(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  if (pContext == nullptr || m_hDlg == nullptr) return;
  // The edit, its label, its spin button and the holder are switched as one group, so that no part
  // of a number field is left behind when the shortcut has no such item.
  for (HWND h : {m_hwndScaling, m_hwndScalingLabel, m_hwndScalingSpin, GetDlgItem(m_hDlg, IDC_FC_SCALING_HOLDER)})
    VShowEnabled(h, m_fScalingShown != FALSE);
  for (HWND h : {m_hwndCopies, m_hwndCopiesLabel, m_hwndCopiesSpin, GetDlgItem(m_hDlg, IDC_FC_COPIES_HOLDER)})
    VShowEnabled(h, m_fCopiesShown != FALSE);
  // The notices and the modified message are hidden on each refresh; code that wants one of them
  // visible has to show it after this call.
  for (int id : {IDC_NOTICE1, IDC_NOTICE2, IDC_NOTICE3, IDC_STA_MODIFIED}) VShowEnabled(GetDlgItem(m_hDlg, id), false);
  VShowEnabled(m_hwndPaperSize, true);
  VSetPaperSizeText(m_hwndPaperSize, pParams);
  VShowEnabled(m_hwndPageSize, true);
  const CVPAPERTABLE table = PaperTable(pParams);
  PRIVATEDEVMODE& ui = pContext->m_UIState;
  VSetPrintedOnText(&ui, &table, m_hwndPageSize, m_fMarginMark);
  // On other printers the refresh ends here, and the document size text and the preview check box
  // stay as they are.
  if (!pContext->BIsWidebedPrinter()) return;
  // The document size is worth showing only when it can differ from the printed size: at a scaling
  // of 75, or when fitting to another paper. At 100 without fitting, the control is hidden.
  const bool fDocSize = ui.dwFitToOtherSize == 1 || ui.sScaling != 100;
  VShowEnabled(m_hwndDocSize, fDocSize);
  if (fDocSize) BSetDocumentSizeText(&ui, &table, m_hwndDocSize);
  // Kind 1 shows the state of the driver option. Kind 0 depends on the device's web page, so it
  // also needs that page to be available. In the remaining cases the check box is hidden and
  // disabled.
  if (pContext->m_iPreviewKind == 1) {
    SendMessageW(m_hwndShowPreview, BM_SETCHECK,
                 cvxui::SameText(pContext->SCurrentOption(u"CVPrintPreview"), u"TRUE") ? BST_CHECKED : BST_UNCHECKED, 0);
  } else if (pContext->m_iPreviewKind == 0 && pContext->m_fDeviceWebPageAvailable) {
    pContext->VUpdatePreviewCheckbox(m_hwndShowPreview);
    SendMessageW(m_hwndShowPreview, BM_SETCHECK,
                 cvxui::SameText(pContext->SCurrentOption(u"CVEWSPrintPreview"), u"TRUE") ? BST_CHECKED : BST_UNCHECKED,
                 0);
  } else {
    VShowEnabled(m_hwndShowPreview, false);
  }
}

// Gathers what the page picture needs into m_SketchState, which persists between calls: a field
// that is not assigned on some path keeps its earlier value. Nothing is drawn here.
void CCVShortcutsPageBase::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  CCVUIContext* pContext = pParams != nullptr ? PContext(pParams) : nullptr;
  OEMCUIPPARAM* p = PParam(pParams);
  if (pContext == nullptr || p == nullptr) return;
  CCVUIContext& ctx = *pContext;
  CVSKETCHSTATE& st = m_SketchState;
  // Two sources are read: s is the UI state being edited, while inUse is the state the context
  // returns from PState(). Rotation and transverse come from inUse, and so does mirroring on the
  // plain page.
  const PRIVATEDEVMODE* s = &ctx.m_UIState;
  const PRIVATEDEVMODE* inUse = ctx.PState();
  st.hwndLandscape = m_hwndPreviewLand;
  st.hwndPortrait = m_hwndPreviewPort;
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  st.nNUpCode = (int)s->dwPagesPerSheet;
  st.bPageBorders = s->dwNupBorders;
  st.nBooklet = s->sBooklet;
  st.nPageOrder = s->sNupPageOrder;
  ctx.VFillSketchFinishing(&st);
  st.bRotate180 = inUse->dwRotated180;
  st.bRotate90 = inUse->dwTransverse;
  st.bMirror = m_fSimplified ? (cvxui::SameText(ctx.SCurrentOption(u"CVMirrorPrint"), u"TRUE") ? TRUE : FALSE)
                             : inUse->dwMirror;
  st.bAccessoryMarks = TRUE;
  // When fitting to another paper, the size change is expressed by the target dimensions set
  // further down. The scale is therefore held at 100, or the picture would be scaled twice.
  st.nScale = s->dwFitToOtherSize == 1 ? 100 : s->sScaling;
  st.bWatermarkFirstPageOnly = s->dwWatermarkFirstPageOnly == 1 ? TRUE : FALSE;
  st.bGrayscale = ctx.BPrintsInGray(*s);
  st.bSepia = s->dwColorWord196;
  st.nEconomode = ctx.IGetEconomodeState();
  st.bColorDevice = s->dwColorMode == 2 ? TRUE : FALSE;
  {
    st.bNoWatermark = ctx.BIsNoWatermarkText(s->szWatermarkText);
  }
  st.bFlipUp = s->dwNupOrientationSwitch;
  const CVPAPERTABLE table = PaperTable(pParams);
  LONG w = 0, h = 0;
  // Width and height are taken over only when the lookup succeeds; for an unknown paper the
  // previous dimensions stand.
  if (m_pPublicDM != nullptr && ctx.BGetPaperDimensions(m_pPublicDM->dmPaperSize, &w, &h, &table)) {
    st.nPaperWidth = (int)w;
    st.nPaperHeight = (int)h;
  }
  st.bScaleToFit = s->dwScalePage;
  st.bFitToPaper = s->dwFitToOtherSize;
  if (s->dwFitToOtherSize == 1 && ctx.BGetPaperDimensions(s->sFitPaperSize, &w, &h, &table)) {
    st.nTargetWidth = (int)w;
    st.nTargetHeight = (int)h;
  }
  {
    int tiles = 0;
    st.bPoster = ctx.BGetPosterTiles(&tiles);
    // The tile count is forced to 0 when no poster is set, so the layout code below is not derived
    // from a leftover number.
    st.nPosterTiles = st.bPoster ? tiles : 0;
    if (ctx.BIsPosterPrintingAvailable()) {
      const int n = CCVUIContext::IMapSketchLayoutCode(st.nPosterTiles);
      st.nPosterGrid = n;
      // n is the side of the grid, so 3 fills 9 cells and 5 fills 25. The second limit keeps the
      // index within 25 cells should the side be larger.
      for (int i = 0; i < n * n && i < 25; ++i) st.abTiles[i] = s->adwPosterCells[i] != 0;
    }
  }
  st.bEnvelope = ctx.BIsEnvelopeSelected();
  st.bBanner = ctx.BIsBannerPaperSelected();
  st.bBorderless = ctx.BIsBorderlessPaperSelected();
  st.bCenterOnPage = cvxui::SameText(ctx.SCurrentOption(u"CVCenterOnPage"), u"TRUE") ? TRUE : FALSE;
  st.bLargeFormat = ctx.BIsWidebedPrinter();
  st.nPdl = (int)s->dwPDLType;
  st.bSaveRollPaper = cvxui::SameText(ctx.SCurrentOption(u"CVSaveRollPaper"), u"TRUE") ? TRUE : FALSE;
  {
    const std::u16string cutter = ctx.SCurrentOption(u"CVDisableAutoCutter");
    // The option is phrased as a disabling one, so its sense is reversed: "TRUE" means no cutter,
    // and an empty or missing option counts as the cutter being on.
    st.bAutoCutter = cvxui::SameText(cutter, u"TRUE") ? FALSE : TRUE;
  }
  st.bAutorotate = cvxui::SameText(ctx.SCurrentOption(u"CVAutorotate"), u"TRUE") ? TRUE : FALSE;
  // paper cut from a roll: a "_SHEET" paper, a custom form or the roll source
  {
    const std::u16string paper = ctx.SCurrentOption(s->dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize");
    bool roll = paper.find(u"_SHEET") != std::u16string::npos;
    if (m_fSimplified) {
      LPWSTR pszSource = nullptr;
      // The selection's name comes back as a local allocation owned by this method, so it is
      // compared first and freed afterwards.
      const bool fRollSource = CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DEFSOURCE, &pszSource) == CV_OPT_OK &&
                               pszSource != nullptr && lstrcmpiW(pszSource, u"Roll") == 0;
      if (pszSource != nullptr) LocalFree(pszSource);
      // A custom form or the roll source makes the paper roll-fed even without "_SHEET" in its
      // name. On a widebed printer the input source then has the last word: "Sheet" sets roll back
      // to false, also for a "_SHEET" paper. "CVBidiInputBin" takes precedence over the source
      // item when it is not empty.
      if (ctx.BIsPageSizeCustomForm() || fRollSource) {
        roll = true;
        if (ctx.BIsWidebedPrinter()) {
          const std::u16string source = ctx.SCurrentOption(m_szSourceKey);
          const std::u16string bidi = ctx.SCurrentOption(u"CVBidiInputBin");
          roll = !cvxui::SameText(bidi.empty() ? source : bidi, u"Sheet");
        }
      }
    }
    st.bRollFed = roll ? TRUE : FALSE;
  }
  // Read from the saved state, not from the settings being edited; without a saved state the old
  // value remains.
  if (const PRIVATEDEVMODE* pdm = PSavedState()) st.dwReserved = pdm->dwSendAsBitmap;
  if (m_fSimplified) {
    // (the paper's own borderless state stands unless the margins clip)
    ctx.VFillSketchMargins(&st, true);
    st.bFoldInward = ctx.SCurrentOption(u"FoldInward") == u"TRUE" ? TRUE : FALSE;
  }
}

// Maps a zero-based tray index to a bin id. The first bin of the sheet info, or 0 without one, is
// the answer whenever the printer's tray table cannot supply a better one.
int CCVShortcutsPageBase::IGetTrayId(CVPAGEPARAMS* pParams, int iTray) {
  const CVSHEETINFO* pInfo = pParams != nullptr ? PPapers(pParams) : nullptr;
  int id = pInfo != nullptr && pInfo->cBins > 0 && pInfo->pwBinIds != nullptr ? pInfo->pwBinIds[0] : 0;
  OEMCUIPPARAM* p = PParam(pParams);
  if (p == nullptr || p->hPrinter == nullptr || iTray < 0) return id;
  DWORD dwCount = 0;
  // An index equal to the count is already too large: with three trays, 0 to 2 are valid.
  if (!BReadPrinterDataDword(p->hPrinter, u"CVTrayCount", &dwCount) || (DWORD)iTray >= dwCount) return id;
  // the tray table: per tray its name, the terminator, a pad byte and the bin id
  DWORD dwType = 0, cbNeeded = 0;
  const DWORD cb = (dwCount + 1) * CV_TRAYINFO_RECORD_CB;
  auto* pList = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pList == nullptr) return id;
  if (GetPrinterDataW(p->hPrinter, const_cast<LPWSTR>(u"CVTRAYINFOREGDATA"), &dwType, pList, cb, &cbNeeded) ==
      ERROR_SUCCESS) {
    // The stream ends at the bytes actually returned or at the buffer's size, whichever is
    // smaller, so the unused tail is not taken for tray records.
    CVBYTESTREAM stream = CVMakeByteStream(pList, cbNeeded < cb ? cbNeeded : cb);
    // The names vary in length, so a record's offset cannot be computed. For tray 2 the records 0
    // and 1 are read through first, and their names serve only to move the stream forward.
    for (int i = 0; i <= iTray && !stream.fOverrun; ++i) {
      WCHAR szName[256] = {};
      CCVCommon::VReadWideString(&stream, szName, 256);
      const DWORD dwId = CCVCommon::DWReadDword(&stream);
      // Only the low word is the bin id, so 0x00010007 gives 7. If the stream ran out within this
      // record, the default id is kept.
      if (i == iTray && !stream.fOverrun) id = (int)(dwId & 0xFFFF);
    }
  }
  LocalFree(pList);
  return id;
}

// On success the caller owns the copy and releases it with LocalFree. On failure, which includes a
// null or empty text, the output pointer is null.
BOOL CCVPrintingShortcutsSUITab::BCopyWithoutMnemonics(LPCWSTR pszText, LPWSTR* ppszCopy) {
  if (ppszCopy == nullptr) return FALSE;
  *ppszCopy = nullptr;
  if (pszText == nullptr || pszText[0] == 0) return FALSE;
  const int n = lstrlenW(pszText);
  // Characters are only dropped, never added, so the source length plus a terminator is always
  // enough.
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, (size_t)(n + 1) * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  int j = 0;
  for (int i = 0; i < n; ++i) {
    const WCHAR c = pszText[i];
    // The bound keeps all four characters inside the text. "Save(&S)..." becomes "Save...";
    // stripping just the ampersand would leave "(S)" in it.
    if (c == u'(' && i + 3 < n && pszText[i + 1] == u'&' && pszText[i + 3] == u')') {
      i += 3;  // "(&X)" goes whole
      continue;
    }
    // "Sa&ve As..." becomes "Save As...", while the ampersand in "Black & White" stays because a
    // space follows it. In "A && B" the first is dropped and the second kept, giving "A & B". At
    // the last character the look-ahead reads the terminator.
    if (c == u'&' && pszText[i + 1] != u' ') continue;
    psz[j++] = c;
  }
  psz[j] = 0;
  *ppszCopy = psz;
  return TRUE;
}

void CCVShortcutsPageBase::VSetInsertAfterControl(int iControlId) {
  // VCreateQualitySlider places its label behind this window in the z-order, which is also the tab
  // order of a dialog. A null handle equals HWND_TOP and would put the new control first.
  m_hwndInsertAfter = m_hDlg != nullptr ? GetDlgItem(m_hDlg, iControlId) : nullptr;
}

void CCVPrintingShortcutsSUITab::VDisableSaveAndDelete() {
  // Not a lasting state: the next BNotifySheetIfChanged can enable Save As again, though it does
  // not enable Delete.
  EnableWindow(m_hwndSave, FALSE);
  EnableWindow(m_hwndDelete, FALSE);
}
