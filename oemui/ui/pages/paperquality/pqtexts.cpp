// The Paper/Quality page's captions, its help topics (F1 and the context
// menu, including disabled controls inside a group box), the tooltips of
// large-format printers and the status-alert area with its links.
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/device/alertarea.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/user/commctrl.h"
#include "platform/windows.h"

namespace {

// Row capacity of the table VShowHelp keeps on its stack, terminator included. IBuildHelpTable
// currently fills 61 of the 64 rows, so three more topics fit before further ones are dropped.
constexpr int kPQHelpTableMax = 64;

}  // namespace

// ---- captions

void CCVPaperQualityTab::VSetControlTexts(CVPAGEPARAMS* pParams) {
  // The UI context must already be in apv[1], because both the printer kind and the photo feature
  // steer the captions below.
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const bool wide = ctx.BIsWidebedPrinter() != FALSE;
  auto set = [&](UINT uId, int iControl, LPCWSTR pszFallback) {
    // Number 117 stands for the dialog itself, so its row sets the page's title; other numbers are
    // looked up as child controls, and one that the template lacks is skipped.
    HWND hwnd = iControl == 117 ? m_hDlg : GetDlgItem(m_hDlg, iControl);
    if (hwnd != nullptr) VSetWindowTextFromId(uId, hwnd, pszFallback);
  };
  // Each row pairs a control with a string id and the English text handed along as the fallback.
  // An ampersand in the text marks the access key, so a new caption should not reuse a letter
  // already taken on the page.
  struct Caption {
    int iControl;
    UINT uId;
    LPCWSTR pszText;
    int iCondition;  // 1: large-format printers only
  };
  // The four rows with condition 1 (540, 536, 538 and 729) are applied on wide printers alone; the
  // other rows are applied on both kinds.
  static const Caption kCaptions[] = {
      {117, 832, u"Paper/Quality", 0},
      {429, 827, u"Paper Options", 0},
      {1077, 6842, u"Rendering Resolution(ppi):", 0},
      {1078, 1078, u"Printing Resolution(dpi):", 0},
      {430, 3998, u"&Use Different Paper/Covers", 0},
      {431, 3999, u"Add a &Blank or Preprinted Cover", 0},
      {432, 5331, u"Paper &Source:", 0},
      {434, 5308, u"Paper &Type:", 0},
      {442, 3072, u"Portrait", 0},
      {441, 3073, u"Landscape", 0},
      {443, 4257, u"Print Quality", 0},
      {540, 3021, u"Orientation", 1},
      {536, 4150, u"Portra&it", 1},
      {538, 6049, u"Lands&cape", 1},
      {729, 5152, u"Show previe&w before printing", 1},
      {384, 3052, u"E&conomode\n  (May Save Print Cartridges)", 0},
      {976, 5433, u"&Transparency separator sheets:", 0},
      {392, 825, u"&Gloss Print Finish", 0},
      {409, 797, u"&Help", 0},
      {460, 4093, u"Borderless &Printing", 0},
      {462, 4031, u"Borderless Auto &Fit", 0},
      {492, 4252, u"Custom...", 0},
      {675, 5346, u"&Margins/Layout", 0},
      {677, 4962, u"&Extended Margins", 0},
      {413, 4219, u"Pri&nting Help", 0},
      {714, 91, u"Optimize for", 0},
      {711, 4477, u"Dra&wings/Text", 0},
      {712, 4620, u"&Images", 0},
      {680, 4478, u"&Maximum Detail", 0},
      {717, 5784, u"Save &roll Paper", 0},
      {719, 4474, u"Disa&ble Automatic Cutter", 0},
      {904, 4957, u"A&utoRotate", 0},
      {438, 6404, u"Speci&al pages:", 0},
      {493, 5535, u"S&ettings...", 0},
  };
  // A control hidden now may be shown later by a choice on the page (the
  // Extended Margins box comes with a paper that offers it, the cover box
  // with a cover entry): it gets its caption now all the same, so that it
  // never shows without one.
  for (const Caption& c : kCaptions)
    if (c.iCondition != 1 || wide) set(c.uId, c.iControl, c.pszText);
  // the size caption names what the paper is on each kind of printer
  if (wide) set(6166, 437, u"Document Si&ze:");
  else set(6190, 437, u"Page si&ze:");
  // quiet printing has no string of its own
  if (HWND h = GetDlgItem(m_hDlg, 720)) SetWindowTextW(h, u"Quiet Printing");
  // the image-enhancement button is named after the photo feature
  if (ctx.SCurrentOption(u"CVLumagraph") == u"CVBusinessPrinting") set(4831, 563, u"CV &Digital Imaging");
  else set(4858, 563, u"Lifelike &Digital Photography");
}

// ---- help topics

int CCVPaperQualityTab::IBuildHelpTable(CVPAGEPARAMS* pParams, int (*paTable)[2], int cMax) {
  // Builds pairs of control id and help topic from the current state and returns the number of
  // rows, terminator included. The PDL type comes from the driver's private devmode, but
  // orientation and pages per sheet come from the pending state, so choices not yet applied
  // already count.
  auto& ctx = *static_cast<CCVUIContext*>(pParams->apv[1]);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  HANDLE hPrinter = m_pSheetParam->hPrinter;
  const PRIVATEDEVMODE* s = ctx.PState();
  int c = 0;
  auto add = [&](int id, int topic) {
    // The last row stays reserved for the terminator, so a full table silently drops further
    // topics instead of overrunning. The terminator is written in any case, so cMax must be at
    // least 1.
    if (c < cMax - 1) {
      paTable[c][0] = id;
      paTable[c][1] = topic;
      c++;
    }
  };
  // Tells whether a preconfigured value is locked on this printer. Where it is, the control gets
  // topic 15147 in place of the feature's own.
  auto locked = [&](LPCWSTR pszValue) {
    return CCVUIContext::BIsPreconfigValueLocked(hPrinter, u"PCFLockData\\Printing", pszValue, nullptr) != FALSE;
  };
  // the help index of a feature's driver item; `fallback` when it has none
  auto binding = [&](BYTE bDMPubID, LPCWSTR pszFeature, int fallback) {
    // Action 6 is called without a window or a change flag, since only the topic is wanted back.
    // If the call succeeds without writing one, the result is -1 and not the fallback.
    int topic = -1;
    if (ctx.IBindOptionToControl(bDMPubID, pszFeature, nullptr, nullptr, OEMCUIP_DOCPROP, 6, FALSE, 0, &topic) !=
        CV_OPT_OK)
      return fallback;
    return topic;
  };
  const bool wide = ctx.BIsWidebedPrinter() != FALSE;
  const bool nup = s->dwPagesPerSheet == 2 || s->dwPagesPerSheet == 4;
  const bool landscape = s->sOrientation == DMORIENT_LANDSCAPE;
  const LPCWSTR pszEcono = pdm->dwPDLType == CV_PDL_PS ? u"JCLEconomode" : u"Economode";
  add(117, -1);
  add(429, -1);
  add(430, locked(u"UseDiffFirstPageChoice") ? 15147 : 15314);
  add(427, -1);
  add(431, locked(u"BackCoverChoice") ? 15147 : 15315);
  add(432, -1);
  add(433, locked(u"InputBin") ? 15147 : wide ? 15777 : 14025);
  add(434, -1);
  add(435, locked(u"MediaType") ? 15147 : binding(DMPUB_MEDIATYPE, nullptr, -1));
  // Just one of the two orientation controls gets the topic, and printing 2 or 4 pages per sheet
  // swaps which. Landscape with 1 page gives 441, landscape with 2 pages gives 442, and portrait
  // with 4 pages gives 441 again.
  add((landscape != nup) ? 441 : 442, 14060);
  add(409, 15054);
  add(384, locked(u"EconoMode") ? 15147 : binding(0, pszEcono, -1));
  add(392, locked(u"PrintFinish") ? 15147 : binding(0, u"PrintFinish", -1));
  add(382, locked(u"Resolution") ? 15147 : binding(0, u"PrintQualityGroup", 15131));
  add(423, -1);
  add(443, -1);
  add(485, 15208);
  add(489, 15209);
  add(490, 15210);
  add(483, -1);
  add(437, -1);
  add(440, -1);
  add(439, locked(u"PaperSize") ? 15147 : 15776);
  add(460, 15306);
  add(462, 15305);
  for (int id : {547, 574, 542, 564}) add(id, 15307);
  for (int id : {549, 567}) add(id, 15308);
  add(563, binding(0, u"CVLumagraph", -1));
  add(413, 15499);
  for (int id : {714, 711, 712}) add(id, binding(0, u"CVOptimizeFor", 15470));
  add(680, binding(0, u"CVMaximumDetail", 15468));
  add(492, 15473);
  add(717, binding(0, u"CVSaveRollPaper", -1));
  add(719, binding(0, u"CVDisableAutoCutter", -1));
  add(111, -1);
  add(889, -1);
  add(675, 15562);
  add(677, -1);
  add(902, -1);
  add(903, -1);
  add(904, binding(0, u"CVAutorotate", -1));
  add(720, 15564);
  add(713, 15699);
  add(953, binding(0, u"CVQKDPQSettings", -1));
  add(715, 15700);
  add(414, 15700);
  add(436, 15666);
  add(493, 15667);
  add(536, 15420);
  add(538, 15421);
  add(540, 15200);
  // The preview box is one control that serves two features, so the preview kind decides whose
  // topic it shows; with any other kind it gets -1.
  if (ctx.m_iPreviewKind == 1) add(729, binding(0, u"CVPrintPreview", -1));
  else if (ctx.m_iPreviewKind == 0) add(729, binding(0, u"CVEWSPrintPreview", -1));
  else add(729, -1);
  add(1989, 15725);
  // The alert window's control id is known only once that window exists. Until then the row is
  // filled with -1 in both columns, so the row count does not change.
  add(m_pAlertWnd != nullptr && m_pAlertWnd->HGetWindow() != nullptr ? m_pAlertWnd->IGetControlId() : -1,
      m_pAlertWnd != nullptr && m_pAlertWnd->HGetWindow() != nullptr ? 15772 : -1);
  // A pair of zeros ends the table and is included in the returned count: 60 rows give 61.
  paTable[c][0] = 0;
  paTable[c][1] = 0;
  return c + 1;
}

// The table is rebuilt for each request and not kept, so locks, orientation and preview kind are
// those of the moment the user asks. A null control shows nothing.
void CCVPaperQualityTab::VShowHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl) {
  (void)hDlg;
  if (hwndControl == nullptr) return;
  int table[kPQHelpTableMax][2] = {};
  const int c = IBuildHelpTable(pParams, table, kPQHelpTableMax);
  const auto* pdm = static_cast<const PRIVATEDEVMODE*>(m_pSheetParam->pOEMDM);
  CCVUIBase::BShowControlHelp(hwndControl, table, c, pdm->szHelpPath);
}

void CCVPaperQualityTab::VOnContextMenu(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndClicked, LPARAM lParam) {
  // a disabled control inside these group boxes gets its own topic
  static const int kGroupBoxes[] = {429, 540, 443, 0};
  // The list of group boxes ends with 0, so a new box must go before it. A null target means there
  // is nothing to explain, and no help opens.
  HWND hwnd = CCVUIBase::HGetHelpTarget(hDlg, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwndClicked), lParam,
                                        kGroupBoxes);
  if (hwnd != nullptr) VShowHelp(hDlg, pParams, hwnd);
}

// ---- tooltips

void CCVPaperQualityTab::VCreateTooltips(CVPAGEPARAMS* pParams) {
  (void)pParams;
  // The bar classes include the tooltip class, which must be registered before the window below
  // can be created.
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE hInstance = m_pSheetParam != nullptr ? reinterpret_cast<HINSTANCE>(m_pSheetParam->hModule) : nullptr;
  // TTS_ALWAYSTIP shows the tips even while the page's window is inactive, and TTS_NOPREFIX keeps
  // ampersands in the text as they are.
  m_hwndTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  hInstance, nullptr);
  if (m_hwndTooltip == nullptr) return;
  auto addTool = [&](HWND hwndCombo, UINT uText, LPCWSTR pszFallback, bool fFirst) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // GetComboBoxInfo needs cbSize set beforehand. A missing combo box, or one that cannot be
    // queried, simply gets no tip.
    if (hwndCombo == nullptr || !GetComboBoxInfo(hwndCombo, &info)) return;
    // Only the paper size list is remembered; the media type call passes false and leaves this
    // field alone.
    if (fFirst) m_hwndSizeDropList = info.hwndList;
    std::u16string text = cvxui::LoadText(*this, uText, pszFallback);
    if (text.size() > 511) text.resize(511);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_SUBCLASS lets the tooltip watch the list's mouse messages itself, so the page need not
    // relay them. The tool is the drop-down list, not the combo box around it.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = info.hwndList;
    tool.uId = 0;
    GetClientRect(info.hwndList, &tool.rect);
    tool.hinst = hInstance;
    tool.lpszText = text.data();
    // Setting a maximum width is what makes the tooltip wrap its text, here at 270 pixels, instead
    // of drawing one long line.
    SendMessageW(m_hwndTooltip, TTM_SETMAXTIPWIDTH, 0, 270);
    if (fFirst) {
      SetWindowPos(m_hwndTooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      // The message takes the time from the low word: 800000 masked with 0xFFFF is 13568, so a tip
      // stays for about 13.6 seconds.
      SendMessageW(m_hwndTooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, (LPARAM)(800000 & 0xFFFF));
    }
    SendMessageW(m_hwndTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  };
  addTool(HCtl(439), 5027, u"The original document size is better selected in the application Page Setup dialog.",
          true);
  addTool(HCtl(435), 5028, u"The selected media type may not be loaded at the time the job starts to print.", false);
}

// ---- the alert area

BOOL CCVPaperQualityTab::VSetupAlertArea(HANDLE hPrinter, HWND hDlg, CCVOemUI* pPlugin) {
  // The member is passed by address so that the call can set it; IBuildHelpTable later tests both
  // it and its window before asking for the control id.
  return BSetupAlertArea(&m_pAlertWnd, hPrinter, hDlg, pPlugin);
}

void CCVPaperQualityTab::VLaunchAlertCommand(CCVOemUI* pPlugin, int iItem, LPCWSTR pszCommandLine) {
  (void)iItem;
  // The command line alone decides what starts; the item number plays no part, and a null plug-in
  // or command line starts nothing.
  if (pPlugin != nullptr && pszCommandLine != nullptr) BLaunchProgram(pszCommandLine);
}
