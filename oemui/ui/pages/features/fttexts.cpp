// The Features page's captions, its help-topic table and help display, the
// recorded rectangles of the controls it re-arranges, and the picture state
// it hands to the page sketch before every paint.
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/features/featurestab.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/windows.h"

namespace {

// The controls whose rectangles the page records.
const int kFtRecordedIds[CCVFeaturesTab::kRecordedRectCount] = {432, 433, 434, 435, 382, 542, 437, 439, 460, 536, 538,
                                                               425, 949, 918, 269, 276, 390, 266, 261, 426, 389};

// Slot 1 of the page record carries the UI context as an untyped pointer. The cast dereferences it
// without a test, so the record and the slot must be filled before a caller comes here;
// VUpdatePreviewState checks both first.
CCVUIContext& FxContext(CVPAGEPARAMS* p) { return *static_cast<CCVUIContext*>(p->apv[1]); }

}  // namespace

// ---- captions

void CCVFeaturesTab::VSetControlTexts(CVPAGEPARAMS* pParams) {
  if (m_hDlg != nullptr) SetWindowTextW(m_hDlg, u"Features");
  // Plain captions go through here: a control the dialog lacks is skipped, and the literal travels
  // along as the fallback for the string resource.
  auto set = [&](int id, UINT uString, LPCWSTR pszFallback) {
    if (HWND hwnd = HCtl(id)) VSetWindowTextFromId(uString, hwnd, pszFallback);
  };
  // "label" + ":" from the string and string 3994
  auto joined = [&](int id, UINT uString, LPCWSTR pszFallback) {
    HWND hwnd = HCtl(id);
    if (hwnd == nullptr) return;
    WCHAR szText[256] = {}, szColon[256] = {};
    if (!BLoadString(uString, szText)) lstrcpynW(szText, pszFallback, 256);
    // The separator is a resource of its own so that a translation can replace the colon; the
    // literal steps in when the string cannot be loaded.
    if (!BLoadString(3994, szColon)) lstrcpynW(szColon, u":", 256);
    // a label whose own text already ends with the separator keeps one
    std::u16string text = szText;
    const std::u16string colon = szColon;
    // The size test comes before compare because the start offset is a subtraction that would wrap
    // for a text shorter than the separator. "PicMend:" with ":" stays as it is, while "P&rint
    // Quality" becomes "P&rint Quality:".
    if (colon.empty() || text.size() < colon.size() || text.compare(text.size() - colon.size(), colon.size(), colon) != 0)
      text += colon;
    // Label and separator are each loaded into 256 characters, so the joined text can be longer
    // than either buffer; it is cut to 255 characters before it reaches the control.
    if (text.size() > 255) text.resize(255);
    SetWindowTextW(hwnd, text.c_str());
  };
  set(442, 3072, u"Portrait");
  set(441, 3073, u"Landscape");
  joined(423, 521, u"P&rint Quality");
  joined(962, 5329, u"PicMend:");
  set(432, 5331, u"Pap&er Source:");
  joined(949, 5165, u"Two-sided printing:");
  set(409, 797, u"&Help");
  set(437, 5309, u"Size:");
  if (IsWindowVisible(HCtl(460))) set(460, 4093, u"Borderless &Printing");
  set(500, 5983, u"Print at actual size");
  set(499, 5984, u"Scale to paper size");
  set(442, 3072, u"Portrait");
  set(441, 3073, u"Landscape");
  set(434, 5308, u"Paper type:");
  set(932, 5199, u"Basic options");
  set(933, 3038, u"Resizing options");
  set(934, 5154, u"Paper saving options");
  set(952, 5197, u"CV lifelike technologies");
  set(536, 5981, u"Portrait");
  set(538, 5982, u"Landscape");
  set(677, 5157, u"Factory defaults");
  set(678, 5158, u"Printer servies");
  set(269, 5297, u"Flip pages up");
  set(276, 5300, u"Preserve layout");
  set(266, 5305, u"Page order");
  set(426, 5299, u"Booklet layout");
  set(460, 5293, u"Borderless");
  set(729, 5152, u"Show preview before printing");
  set(995, 5495, u"Resolution");
  (void)pParams;
}

// ---- help

void CCVFeaturesTab::VBuildHelpTable(int (*paTable)[2], CVPAGEPARAMS* pParams) {
  CCVUIContext& ctx = FxContext(pParams);
  HANDLE hPrinter = m_pSheetParam != nullptr ? m_pSheetParam->hPrinter : nullptr;
  // A setting locked by the preconfiguration shows topic 15147 in place of its own. The last
  // argument is null because the stored value itself is of no interest here, so there is no string
  // to free.
  auto lock = [&](LPCWSTR pszValue, int iTopic) {
    return CCVUIContext::BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", pszValue, nullptr) ? 15147 : iTopic;
  };
  // Action 6 of IBindOptionToControl asks for the help topic of a feature and touches no control
  // here. A failed call that left the topic at 0 is turned into -1, the value the table uses for
  // "no topic"; a failed call that did write a topic keeps it.
  auto index = [&](BYTE bDMPubID, LPCWSTR pszFeature) {
    int topic = -1;
    if (ctx.IBindOptionToControl(bDMPubID, pszFeature, nullptr, nullptr, OEMCUIP_DOCPROP, 6, FALSE, 0, &topic) != CV_OPT_OK &&
        topic == 0)
      topic = -1;
    return topic;
  };
  const PRIVATEDEVMODE* s = ctx.PState();
  // the shown sketch window: landscape-shaped for landscape, swapped for
  // two and four pages per sheet
  bool portraitShaped = s->sOrientation == 1;
  // Portrait with one page per sheet keeps window 442 in the table. Portrait with two pages flips
  // the flag and takes 441, and landscape with two pages flips back to 442.
  if (s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 4) portraitShaped = !portraitShaped;
  // The lock on the resolution is looked up just when the printer has the PrintQualityGroup
  // feature; without it the control gets the fixed topic 15131, locked or not.
  const int quality = ctx.PFindItem(u"PrintQualityGroup") != nullptr ? lock(u"Resolution", index(0, u"PrintQualityGroup"))
                                                                     : 15131;
  // Each row pairs a control id with its help topic, -1 standing for a control without one. The
  // lock and index calls run while the table is built, so the topics follow the printer and the
  // locks as they are at this moment.
  const int table[][2] = {
      {912, -1},
      {432, -1},
      {433, lock(u"InputBin", 14025)},
      {434, -1},
      {435, lock(u"MediaType", index(DMPUB_MEDIATYPE, nullptr))},
      {portraitShaped ? 442 : 441, 14060},
      {409, 15054},
      {382, quality},
      {423, -1},
      {437, -1},
      {439, lock(u"PaperSize", 15284)},
      {460, 15306},
      {547, 15307},
      {574, 15307},
      {542, 15307},
      {564, 15307},
      {549, 15308},
      {567, 15308},
      {111, -1},
      {677, 15582},
      {500, 15282},
      {499, lock(u"FitToOtherSizeChoice", 15632)},
      {197, 15633},
      {261, lock(u"NUpPageOrderChoice", 14065)},
      {389, lock(u"BookletPrintingChoice", 15634)},
      {269, 15205},
      {276, index(0, u"CVAutoDuplexScaling")},
      {536, 15420},
      {538, 15421},
      {390, lock(u"NUpChoice", 14051)},
      {933, -1},
      {729, index(0, u"CVPrintPreview")},
      {932, -1},
      {934, -1},
      {949, -1},
      {918, lock(u"Duplex", 15636)},
      {677, -1},
      {678, 15580},
      {961, 15637},
      {961, 15637},
      {425, -1},
      {266, -1},
      {426, -1},
      {995, -1},
      {962, -1},
      {952, -1},
  };
  int n = 0;
  for (const auto& e : table) {
    // Copying stops one row short of the caller's array, which keeps room for the closing {0, 0}
    // row however long the table above grows. The caller's array must therefore have
    // kHelpTableSize rows.
    if (n >= kHelpTableSize - 1) break;
    paTable[n][0] = e[0];
    paTable[n][1] = e[1];
    n++;
  }
  paTable[n][0] = 0;
  paTable[n][1] = 0;
}

// Help for one control: the table is rebuilt on each request, the control is looked up in it, and
// the topic found opens in the help file named by the private devmode. A control without a topic
// ends the call silently.
void CCVFeaturesTab::VShowHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl) {
  (void)hDlg;
  if (hwndControl == nullptr || m_pSheetParam == nullptr) return;
  int table[kHelpTableSize][2];
  // The lookup is told the full array size, so the rows behind the closing one are preset to -1
  // and hold no stack garbage.
  for (auto& e : table) e[0] = e[1] = -1;
  VBuildHelpTable(table, pParams);
  WCHAR szTopic[64] = {};
  if (!CCVUIBase::BGetHelpTopic(hwndControl, table, kHelpTableSize, szTopic, 64)) return;
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  WCHAR szFile[256] = {};
  VSplitHelpFilePath(szFile, pdm->szHelpPath);
  BShowHtmlHelpTopic(szFile, hwndControl, szTopic);
}

// A right click on a disabled control is delivered to the dialog, so when the dialog itself is
// named as the clicked window, the control is searched for under the cursor.
void CCVFeaturesTab::VOnContextMenu(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndClicked, LPARAM lParam) {
  HWND hwnd = hwndClicked;
  if (hwnd == hDlg) {
    // The casts to SHORT keep the sign: on a monitor to the left of or above the primary one the
    // screen coordinates are negative, and an unsigned word would place the point far to the
    // right.
    POINT pt{(SHORT)LOWORD(lParam), (SHORT)HIWORD(lParam)};
    ScreenToClient(hDlg, &pt);
    hwnd = ChildWindowFromPoint(hDlg, pt);
  }
  // ChildWindowFromPoint returns the dialog itself when no child lies at the point, and null when
  // the point is outside; neither has help to show.
  if (hwnd == nullptr || hwnd == hDlg || !IsWindowVisible(hwnd)) return;
  VShowHelp(hDlg, pParams, hwnd);
}

// ---- recorded rectangles

void CCVFeaturesTab::VRecordControlRects() {
  // The slot order follows kFtRecordedIds. A slot is reset before its id is set, so a control the
  // dialog lacks does not keep the rectangle of an earlier recording.
  for (int i = 0; i < kRecordedRectCount; i++) {
    RecordedRect& r = m_aRects[i];
    r = {};
    r.iId = kFtRecordedIds[i];
    HWND hwnd = m_hDlg != nullptr ? GetDlgItem(m_hDlg, r.iId) : nullptr;
    if (hwnd != nullptr) CCVUIBase::VGetChildRect(m_hDlg, hwnd, &r.rc, &r.cx, &r.cy);
  }
}

// Finds a recording by control id. TRUE tells that the id is one of the recorded ones, not that
// the control exists: a missing control keeps its slot with the reset rectangle. A null prc gives
// FALSE.
BOOL CCVFeaturesTab::BGetRecordedRect(int iId, RECT* prc) const {
  for (const RecordedRect& r : m_aRects)
    if (r.iId == iId && prc != nullptr) {
      *prc = r.rc;
      return TRUE;
    }
  return FALSE;
}

// ---- the picture state

void CCVFeaturesTab::VUpdatePreviewState(CVPAGEPARAMS* pParams) {
  // Without the record, the context or the sheet's parameters the sketch keeps the state of the
  // last successful update.
  if (pParams == nullptr || pParams->apv[1] == nullptr || m_pSheetParam == nullptr) return;
  CCVUIContext& ctx = FxContext(pParams);
  auto* pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  if (p == nullptr) return;
  CVSKETCHSTATE& st = m_SketchState;
  const PRIVATEDEVMODE* s = ctx.PState();
  const bool ps = s->dwPDLType == CV_PDL_PS;
  // 1 - 6. layout
  st.nOrientation = s->sOrientation;
  st.nDuplex = s->sDuplex;
  st.nNUpCode = (int)s->dwPagesPerSheet;
  st.bPageBorders = 0;
  st.nPageOrder = (int)SendMessageW(HCtl(261), CB_GETCURSEL, 0, 0);
  st.nEconomode = ctx.IGetEconomodeState();
  st.nBooklet = ctx.m_iBookletSelection;
  // 8. scale
  st.nScale = s->dwFitToOtherSize == 1 ? 100 : s->sScaling;
  // 9 - 12. finishing and covers
  ctx.VFillSketchFinishing(&st);
  st.nPunchUnit = ctx.IGetPunchUnitType();
  st.bFrontCoverFeeder = s->dwMediaWord7284 != 0;
  st.bFrontCover = s->dwMediaWord7280 != 0;
  st.bBackCover = s->dwBackCover != 0;
  st.bBackCoverFeeder = s->dwMediaWord7276 != 0;
  // 13, 14.
  st.bRotate180 = s->dwRotated180;
  st.bRotate90 = s->dwTransverse;
  st.bMirror = s->dwMirror;
  st.bAccessoryMarks = TRUE;
  st.bWatermarkFirstPageOnly = s->dwWatermarkFirstPageOnly;
  st.bGrayscale = ctx.BPrintsInGray(*s);
  st.bColorDevice = s->dwColorMode == 2 ? TRUE : FALSE;
  // 15, 16.
  st.hwndPortrait = m_hwndPreviewPort;
  st.hwndLandscape = m_hwndPreviewLand;
  // 17. fitting and the papers
  st.bFitToPaper = s->dwFitToOtherSize;
  st.bScaleToFit = s->dwScalePage;
  // The paper size needs both the sheet's paper list and the public devmode. The table only
  // borrows the list's pointers and lives for this one call.
  if (pInfo != nullptr && m_pSheetParam->pPublicDM != nullptr) {
    const CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
    CCVPaperQualityTab::VFillPaperSizeState(ctx, *s, m_pSheetParam->pPublicDM->dmPaperSize, &table, &st);
  }
  // 18, 19. poster, envelope, banner, borderless
  CCVPaperQualityTab::VFillPaperKindState(ctx, *s, &st);
  // 21, 22.
  st.bCenterOnPage = cvxui::SameText(ctx.SCurrentOption(u"CVCenterOnPage"), u"TRUE") ? TRUE : FALSE;
  st.bContentOrientation = ctx.BHasCurrentOption(u"CVContentOrientation");
  // 23.
  st.bLargeFormat = ctx.BIsWidebedPrinter();
  st.nPdl = (int)s->dwPDLType;
  // 24. paper cut from a roll
  {
    const std::u16string paper = ctx.SCurrentOption(ps ? u"PageSize" : u"PaperSize");
    // With no current paper name the roll flag keeps its earlier value. Otherwise roll is assumed
    // and then ruled out, first by "_SHEET" in the paper name, then by a paper source named
    // "Sheet".
    if (!paper.empty()) {
      BOOL roll = paper.find(u"_SHEET") != std::u16string::npos ? FALSE : TRUE;
      OPTITEM* pSource = nullptr;
      // The source is asked for its name just when the paper name has not settled the matter and a
      // source other than the first entry is selected, which saves the string allocation in the
      // other cases.
      if (roll && CCVCommon::IFindOptItemByDMPubID(p, DMPUB_DEFSOURCE, -1, &pSource) == CV_OPT_OK && pSource != nullptr &&
          pSource->Sel != 0) {
        LPWSTR pszName = nullptr;
        if (CCVCommon::IGetItemSelectionNameByDMPubID(p, DMPUB_DEFSOURCE, &pszName) == CV_OPT_OK && pszName != nullptr &&
            cvxui::SameText(pszName, u"Sheet"))
          roll = FALSE;
        // The selection name is handed over to the caller as a LocalAlloc block, so it is released
        // here whether or not it matched.
        if (pszName != nullptr) LocalFree(pszName);
      }
      st.bRollFed = roll;
    }
  }
  // 25. roll options
  st.bSaveRollPaper = cvxui::SameText(ctx.SCurrentOption(u"CVSaveRollPaper"), u"TRUE") ? TRUE : FALSE;
  {
    const std::u16string cutter = ctx.SCurrentOption(u"CVDisableAutoCutter");
    // The option says "disable", the sketch wants "enabled", so the sense is turned round: "TRUE"
    // gives FALSE. A printer without the option leaves the flag untouched.
    if (!cutter.empty()) st.bAutoCutter = cvxui::SameText(cutter, u"TRUE") ? FALSE : TRUE;
  }
  st.bAutorotate = cvxui::SameText(ctx.SCurrentOption(u"CVAutorotate"), u"TRUE") ? TRUE : FALSE;
  // 26. the roll width of the job
  if (pdm != nullptr) st.dwReserved = pdm->dwMaxPaperWidth;
  // the flip box last: its state is what the sketch shows
  st.bFlipUp = SendMessageW(HCtl(269), BM_GETCHECK, 0, 0) == BST_CHECKED ? TRUE : FALSE;
}
