// The custom paper size dialog: opening with the current paper, the unit
// switch, the width and length checks against the limits, the Save/Delete
// button's state and action, saving a size into the custom-forms store (or
// as a printer form on the PostScript road) with its oversize twin and its
// borderless mark, and deleting it again.
#include "oemui/ui/pages/paperquality/custompaperdlg.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/devmode.h"
#include "common/formstore.h"
#include "common/help.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/winspool.h"

namespace {

// Doubles as the placeholder in the name box: BIsNameUsable rejects a name equal to string 1018
// or, when that cannot be loaded, to this text.
constexpr WCHAR kCustomFallback[] = u"Custom";
// Ending of a paired form name. It differs from the "Oversize: " prefix that VGetOversizeLabel
// puts on twins, and the two are looked up separately.
constexpr WCHAR kOversizeSuffixFallback[] = u" - oversize";
// The borderless marks of custom forms, below HKLM.
constexpr WCHAR kUnidrvKey[] = u"Software\\Corvane\\CV Unidrv";
// Holds one value per marked form, with the form's name as the value name; VMarkBorderless adds
// and removes them.
constexpr WCHAR kBorderlessSubKey[] = u"Borderless Forms";

// A null handle gives an empty string, and text beyond 259 characters is cut.
std::u16string CpText(HWND h) {
  WCHAR sz[260] = {};
  if (h != nullptr) GetWindowTextW(h, sz, 260);
  return sz;
}

// Cuts blanks and tabs at both ends only. For " A4 " b is 1 and e is 2, so two characters are kept
// and pfTrimmed reports true; text of nothing but blanks becomes empty.
std::u16string CpTrim(const std::u16string& s, bool* pfTrimmed = nullptr) {
  size_t b = s.find_first_not_of(u" \t");
  size_t e = s.find_last_not_of(u" \t");
  std::u16string t = b == std::u16string::npos ? std::u16string() : s.substr(b, e - b + 1);
  if (pfTrimmed != nullptr) *pfTrimmed = t.size() != s.size();
  return t;
}

// The edit's number as the C runtime reads its ANSI text.
double CpNumber(HWND h) {
  std::u16string w = CpText(h);
  std::string a;
  // A character outside ASCII becomes '?', which ends the number for atof: digits before it count
  // and the rest is ignored. An empty box reads as 0.
  for (char16_t c : w) a.push_back(c < 0x80 ? (char)c : '?');
  return std::atof(a.c_str());
}

// The one format for sizes shown in the dialog: 8.2677 becomes "8.27". Values read back from a box
// therefore carry two decimals at most unless the user typed more.
std::u16string CpFormat(double v) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "%1.2lf", v);
  std::u16string out;
  for (size_t i = 0; sz[i] != 0; i++) out.push_back((char16_t)sz[i]);
  return out;
}

// A value rounded to two decimals as its "%1.2lf" text reads back.
double CpRound2(double v) {
  // Going through the text gives the same double that CpNumber reads from a box showing that
  // value, which is what lets VUpdateSaveDeleteButtons compare sizes with ==.
  char sz[64];
  std::snprintf(sz, sizeof sz, "%1.2lf", v);
  return std::atof(sz);
}

// The slots of the block used here are 1 for the context, 3 for the sheet's paper lists and 4 for
// the rules. The casts are unchecked, so the page has to fill them with exactly these types.
CCVUIContext* CpContext(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVUIContext*>(p->apv[1]) : nullptr; }
CCVXmlRules* CpRules(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVXmlRules*>(p->apv[4]) : nullptr; }
CVSHEETINFO* CpSheetInfo(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CVSHEETINFO*>(p->apv[3]) : nullptr; }
PRIVATEDEVMODE* CpState(CVPAGEPARAMS* p) {
  CCVUIContext* ctx = CpContext(p);
  return ctx != nullptr ? ctx->PState() : nullptr;
}

// Help topics of the controls; -1 none.
constexpr int kCustomPaperHelp[][2] = {
    {IDC_TXT_PAPER_NAME, 15462}, {IDC_TXT_WIDTH, 15463},      {IDC_TXT_LENGTH, 15460},
    {IDC_GB_CUSTOMPAPER_EDIT1, -1}, {IDC_GB_CUSTOMPAPER_SIZE, -1}, {IDC_GB_CUSTOMPAPER_UNIT, -1},
    {IDC_CHK_BORDERLESS, 15458}, {IDC_RB_INCHES, 15459},      {IDC_RB_MILLIMETERS, 15461},
    {IDC_STA_WIDTH, 15463},      {IDC_STA_LENGTH, 15460},     {IDC_STA_WIDTH2, -1},
    {IDC_STA_LENGTH2, -1},       {IDC_BTN_SAVE, 15552},       {IDOK, 15802},
    {IDCANCEL, 15803},           {IDC_STA_CUST_WARN_TEXT, -1}, {IDC_STA_CUST_DETAILS, -1},
    {0, 0},
};

}  // namespace

CCVCustomPaperSizeDlg::CCVCustomPaperSizeDlg() = default;

// The rules object lets go of the limits when the dialog window goes.
CCVCustomPaperSizeDlg::~CCVCustomPaperSizeDlg() = default;

// Only the block is handed to the window. IDlgProc works on the page's m_CustomPaperDlg member, so
// the dialog's state is found there after the call. Without a context the left-to-right template
// is used and IDlgProc ends the dialog with -1.
INT_PTR CCVCustomPaperSizeDlg::IShowModal(HWND hwndOwner, HINSTANCE hModule, CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = CpContext(pParams);
  const WORD id = ctx != nullptr && ctx->m_fRightToLeft ? IDD_DLG_CUSTOM_PAPER_RTL : IDD_DLG_CUSTOM_PAPER;
  return DialogBoxParamW(hModule, MAKEINTRESOURCEW(id), hwndOwner, &CCVCustomPaperSizeDlg::IDlgProc,
                         reinterpret_cast<LPARAM>(pParams));
}

// ---- lookups

BOOL CCVCustomPaperSizeDlg::BFindStoredSize(LPCWSTR pszName, BOOL* pfUser) {
  // Cleared before any early return, so a caller that ignores the result still reads "not a user
  // form".
  if (pfUser != nullptr) *pfUser = FALSE;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || pszName == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  CVFORMENTRY form{};
  SHORT sId = -1;
  if (!pStore->BFindFormByName(pszName, m_pOEMUIParam->hPrinter, &form, &sId)) return FALSE;
  // Zero is also the spooler's FORM_USER value; any other flag makes the form one that the user
  // may not replace or delete here.
  if (pfUser != nullptr) *pfUser = form.Flags == 0 ? TRUE : FALSE;
  return TRUE;
}

// The second argument of SFindFormIndex picks the list: 1 is the one whose indexes are added to
// CV_STORED_FORM_BASE, and 0 is the other. A negative index means not found, so this is true only
// for a name that list 0 alone knows.
BOOL CCVCustomPaperSizeDlg::BIsPrinterOnlyName(LPCWSTR pszName) {
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  HANDLE h = m_pOEMUIParam->hPrinter;
  return pStore->SFindFormIndex(pszName, 1, h) < 0 && pStore->SFindFormIndex(pszName, 0, h) >= 0;
}

BOOL CCVCustomPaperSizeDlg::BIsOversizeSupported(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = CpContext(pParams);
  return ctx != nullptr && ctx->m_pOEMUIParam != nullptr &&
         cvxui::HasCurrentOption(ctx->m_pOEMUIParam, u"CVOversizePaperSupported");
}

// pszOut must have room for 256 characters. "Poster" gives "Oversize: Poster"; with that
// ten-character prefix a name longer than 245 loses its end. BDeleteName finds a twin by building
// this label again, so a change of format would leave existing twins unfound.
void CCVCustomPaperSizeDlg::VGetOversizeLabel(CVPAGEPARAMS* pParams, LPCWSTR pszName, LPWSTR pszOut) {
  (void)pParams;
  if (pszOut == nullptr) return;
  std::u16string s = cvxui::LoadText(*this, 5478, u"Oversize");
  if (s.size() > 255) s.resize(255);
  s += u": ";
  if (pszName != nullptr) s += pszName;
  lstrcpynW(pszOut, s.c_str(), 256);
}

// On TRUE the twin owns a LocalAlloc'd name that the caller must release with LocalFree, as
// BSaveCustomSize does. On FALSE nothing is left to free. The twin has the size of its form; only
// the name differs.
BOOL CCVCustomPaperSizeDlg::PBuildFormName(CVPAGEPARAMS* pParams, const FORM_INFO_1W* pForm, FORM_INFO_1W* pTwin) {
  if (pForm == nullptr || pTwin == nullptr) return FALSE;
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
  if (psz == nullptr) return FALSE;
  VGetOversizeLabel(pParams, pForm->pName, psz);
  *pTwin = FORM_INFO_1W{};
  pTwin->Flags = 0;
  pTwin->pName = psz;
  pTwin->Size = pForm->Size;
  pTwin->ImageableArea = RECTL{0, 0, pForm->Size.cx, pForm->Size.cy};
  return TRUE;
}

// Chooses the road for names, saving and deleting: printer forms through the spooler when true,
// the custom-forms store otherwise. A block without a state counts as not PostScript.
BOOL CCVCustomPaperSizeDlg::BIsPostScript(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = CpState(pParams);
  return s != nullptr && s->dwPDLType == CV_PDL_PS;
}

BOOL CCVCustomPaperSizeDlg::BIsNameUsable() {
  std::u16string n = CpTrim(CpText(m_hName));
  if (n.empty()) return FALSE;
  // The placeholder shown for "no name yet" must not become the name of a real form, in whichever
  // language it was loaded.
  return cvxui::SameText(n, cvxui::LoadText(*this, 1018, kCustomFallback).c_str()) ? FALSE : TRUE;
}

// Also stores the answer in m_fBorderless, so calling it changes state. A missing box counts as
// unchecked.
BOOL CCVCustomPaperSizeDlg::BReadBorderlessBox() {
  m_fBorderless = m_hBorderless != nullptr && SendMessageW(m_hBorderless, BM_GETCHECK, 0, 0) == BST_CHECKED;
  return m_fBorderless;
}

// Accepts digits with at most one dot that is not the last character: "8.5" and ".5" pass, while
// "8.", "1.2.3" and "-1" fail. Null and empty text pass too, so this alone does not prove that
// there is a value.
BOOL CCVCustomPaperSizeDlg::BIsNumberText(LPCWSTR pszText) {
  if (pszText == nullptr) return TRUE;
  int dots = 0;
  for (LPCWSTR p = pszText; *p != 0; p++) {
    if (*p >= u'0' && *p <= u'9') continue;
    if (*p != u'.' || ++dots > 1 || p[1] == 0) return FALSE;
  }
  return TRUE;
}

// VOnSaveDelete disables Cancel when a deletion is confirmed. It comes back only once the name box
// holds the placeholder again.
void CCVCustomPaperSizeDlg::VEnableCancel() {
  if (m_hCancel == nullptr) return;
  if (cvxui::SameText(CpText(m_hName), cvxui::LoadText(*this, 1018, kCustomFallback).c_str()) &&
      !IsWindowEnabled(m_hCancel))
    EnableWindow(m_hCancel, TRUE);
}

// Returns the button pressed, so callers compare it with IDOK or IDNO according to the buttons
// they asked for in uType.
int CCVCustomPaperSizeDlg::IMessage(UINT uText, LPCWSTR pszTextFallback, UINT uCaption, LPCWSTR pszCaptionFallback,
                                    UINT uType) {
  std::u16string text = cvxui::LoadText(*this, uText, pszTextFallback);
  std::u16string caption = cvxui::LoadText(*this, uCaption, pszCaptionFallback);
  return MessageBoxW(m_hDlg, text.c_str(), caption.c_str(), uType);
}

// ---- opening

void CCVCustomPaperSizeDlg::VCacheControlHandles(HWND hDlg) {
  m_hDlg = hDlg;
  m_hName = GetDlgItem(hDlg, IDC_TXT_PAPER_NAME);
  m_hWidth = GetDlgItem(hDlg, IDC_TXT_WIDTH);
  m_hLength = GetDlgItem(hDlg, IDC_TXT_LENGTH);
  m_hNameGroup = GetDlgItem(hDlg, IDC_GB_CUSTOMPAPER_EDIT1);
  m_hSizeGroup = GetDlgItem(hDlg, IDC_GB_CUSTOMPAPER_SIZE);
  m_hUnitsGroup = GetDlgItem(hDlg, IDC_GB_CUSTOMPAPER_UNIT);
  m_hBorderless = GetDlgItem(hDlg, IDC_CHK_BORDERLESS);
  m_hInches = GetDlgItem(hDlg, IDC_RB_INCHES);
  m_hMillimetres = GetDlgItem(hDlg, IDC_RB_MILLIMETERS);
  m_hWidthLabel = GetDlgItem(hDlg, IDC_STA_WIDTH);
  m_hLengthLabel = GetDlgItem(hDlg, IDC_STA_LENGTH);
  m_hWidthRange = GetDlgItem(hDlg, IDC_STA_WIDTH2);
  m_hLengthRange = GetDlgItem(hDlg, IDC_STA_LENGTH2);
  m_hSave = GetDlgItem(hDlg, IDC_BTN_SAVE);
  m_hOK = GetDlgItem(hDlg, IDOK);
  m_hCancel = GetDlgItem(hDlg, IDCANCEL);
  m_hWarning = GetDlgItem(hDlg, IDC_STA_CUST_WARN_TEXT);
}

void CCVCustomPaperSizeDlg::VSetControlTexts() {
  VSetWindowTextFromId(4244, m_hDlg, u"Custom Paper Size");
  // This raises EN_CHANGE, but IDlgProc has no block stored yet and drops it, so the button logic
  // does not run on a half-filled dialog.
  VSetWindowTextFromId(1018, m_hName, kCustomFallback);
  SetWindowTextW(m_hWidth, u"");
  SetWindowTextW(m_hLength, u"");
  VSetWindowTextFromId(4245, m_hNameGroup, u"&Name");
  VSetWindowTextFromId(3022, m_hSizeGroup, u"Paper Size");
  VSetWindowTextFromId(4249, m_hUnitsGroup, u"Units");
  VSetWindowTextFromId(4246, m_hBorderless, u"Borderless");
  VSetWindowTextFromId(4250, m_hInches, u"&Inches");
  VSetWindowTextFromId(4251, m_hMillimetres, u"&Millimeters");
  VSetWindowTextFromId(4247, m_hWidthLabel, u"&Width:");
  VSetWindowTextFromId(4248, m_hLengthLabel, u"&Length:");
  // Stands in until VInitFromCurrentSize has the limits and the unit and calls VSetLimitTexts.
  SetWindowTextW(m_hWidthRange, u"()");
  SetWindowTextW(m_hLengthRange, u"()");
  VSetWindowTextFromId(3006, m_hSave, u"Sa&ve");
  VSetWindowTextFromId(849, m_hOK, u"&OK");
  VSetWindowTextFromId(850, m_hCancel, u"&Cancel");
  VSetWindowTextFromId(4625, m_hWarning, u"");
}

void CCVCustomPaperSizeDlg::VSetSaveCaption(Mode mode) {
  if (mode == Mode::Save) VSetWindowTextFromId(3006, m_hSave, u"Sa&ve");
  else VSetWindowTextFromId(854, m_hSave, u"De&lete");
}

// The caption is the only record of the button's mode. This compares it with string 854, the one
// VSetSaveCaption writes for Delete, so both must go on using the same id and fallback; any other
// caption counts as Save.
CCVCustomPaperSizeDlg::Mode CCVCustomPaperSizeDlg::MButtonMode() {
  std::u16string caption = CpText(m_hSave);
  return caption == cvxui::LoadText(*this, 854, u"De&lete") ? Mode::Delete : Mode::Save;
}

// Fills the dialog from the current paper. It needs the control handles, and also m_Limits, which
// the rules fill beforehand, because the PostScript length cap and the range texts read it. It
// ends by recording the values that later changes are compared with.
void CCVCustomPaperSizeDlg::VInitFromCurrentSize(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = CpContext(pParams);
  PRIVATEDEVMODE* s = CpState(pParams);
  if (ctx == nullptr || s == nullptr || m_pOEMUIParam == nullptr) return;
  HANDLE hPrinter = m_pOEMUIParam->hPrinter;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const bool fPS = BIsPostScript(pParams);

  // 1. the current paper's name
  std::u16string name;
  if (fPS) {
    LPWSTR psz = nullptr;
    if (CCVCommon::IGetItemSelectionNameByDMPubID(m_pOEMUIParam, DMPUB_FORMNAME, &psz) == CV_OPT_OK && psz != nullptr)
      name = psz;
    if (psz != nullptr) LocalFree(psz);
  } else if (m_pPublicDM != nullptr && pStore != nullptr) {
    SHORT sPaper = m_pPublicDM->dmPaperSize;
    CVFORMENTRY form{};
    // Ordinary paper ids count from 1 and are looked up one lower, so paper 9 asks for 8; ids from
    // CV_STORED_FORM_BASE upward go in unchanged.
    if (pStore->BGetForm(sPaper < CV_STORED_FORM_BASE ? SHORT(sPaper - 1) : sPaper, hPrinter, &form)) name = form.szName;
  }

  // 2. the button
  BOOL fUser = FALSE;
  const bool fFound = !name.empty() && BFindStoredSize(name.c_str(), &fUser);
  bool fDelete = false;
  if (fFound && fPS) {
    fDelete = fUser != FALSE;
  } else if (fFound && pStore != nullptr) {
    // Off the PostScript road Delete is offered only for a form that is in the store and is not an
    // oversize twin; a twin goes together with its main form in BDeleteName.
    SHORT i = pStore->SFindFormIndex(name.c_str(), 1, hPrinter);
    const bool fTwin = i >= 0 && pStore->BIsBorderlessForm(SHORT(CV_STORED_FORM_BASE + i), hPrinter);
    fDelete = !BIsPrinterOnlyName(name.c_str()) && !fTwin;
  }
  // A paper that cannot be deleted leaves the placeholder in the box, so the user has to type a
  // new name before a save is possible.
  if (fDelete) SetWindowTextW(m_hName, name.c_str());
  VSetSaveCaption(fDelete ? Mode::Delete : Mode::Save);
  EnableWindow(m_hSave, fDelete ? TRUE : FALSE);
  // 3.
  EnableWindow(m_hOK, FALSE);

  // 4. a stored form named by the DEVMODE is addressed by its store id
  if (m_pPublicDM != nullptr && pStore != nullptr) {
    // The name decides over the number: if the store holds dmFormName, both the public and the
    // private paper id are moved to its present index.
    SHORT i = pStore->SFindFormIndex(m_pPublicDM->dmFormName, 1, hPrinter);
    if (i >= 0) {
      m_pPublicDM->dmPaperSize = SHORT(CV_STORED_FORM_BASE + i);
      s->sFitPaperSize = m_pPublicDM->dmPaperSize;
    }
  }

  // 5. the size in inches
  double w = 0.0, l = 0.0;
  if (CVSHEETINFO* pInfo = CpSheetInfo(pParams); pInfo != nullptr && m_pPublicDM != nullptr) {
    CVPAPERTABLE table{pInfo->cPapers, pInfo->pwPaperIds, pInfo->pPaperSizes};
    LONG lw = 0, ll = 0;
    if (BGetPaperDimensions(m_pPublicDM->dmPaperSize, &lw, &ll, &table)) {
      // The limits are in micrometres and ll is in tenths of a millimetre, hence the division by
      // 100: a limit of 5080000 allows 50800.
      if (fPS && ll > m_Limits.iMaxLength / 100) ll = m_Limits.iMaxLength / 100;
      // 254 tenths of a millimetre make an inch, so 2100 becomes about 8.27. If the dimensions are
      // not found, both values stay 0.
      w = lw / 254.0;
      l = ll / 254.0;
    }
  }
  // 6. the unit
  if (s->dwMetric != 0) {
    CheckRadioButton(m_hDlg, IDC_RB_INCHES, IDC_RB_MILLIMETERS, IDC_RB_MILLIMETERS);
    // The values are in inches up to here whatever the unit, so the millimetre branch converts
    // them once, before they are shown and remembered.
    w *= 25.4;
    l *= 25.4;
    m_iUnits = 1;
  } else {
    CheckRadioButton(m_hDlg, IDC_RB_INCHES, IDC_RB_MILLIMETERS, IDC_RB_INCHES);
    m_iUnits = 0;
  }
  // 7.
  SetWindowTextW(m_hWidth, CpFormat(w).c_str());
  SetWindowTextW(m_hLength, CpFormat(l).c_str());
  // 8.
  const bool fBorderlessBox = cvxui::HasCurrentOption(m_pOEMUIParam, u"CVCustomBorderless");
  ShowWindow(m_hBorderless, fBorderlessBox ? SW_SHOW : SW_HIDE);
  // 9.
  VSetLimitTexts(pParams);
  // 10. fifteen characters where the printer's data cannot be written
  HANDLE hWrite = nullptr;
  BOOL fOpened = FALSE;
  const BOOL fReadOnly =
      CCVCommon::BOpenPrinterForWrite(hPrinter, m_pOEMUIParam->pPrinterName, m_pPublicDM, &hWrite, &fOpened);
  // The printer was opened only to learn whether writing is possible, so the handle is released at
  // once.
  if (fOpened && hWrite != nullptr) ClosePrinter(hWrite);
  SendMessageW(m_hName, EM_LIMITTEXT, fReadOnly ? 15 : 31, 0);
  // 11.
  m_dSavedWidth = w;
  m_dSavedLength = l;
  // VUpdateSaveDeleteButtons compares the typed name with this copy to tell an existing form from
  // the one the dialog opened with or last saved.
  lstrcpynW(m_szSavedName, CpText(m_hName).c_str(), 256);
  m_fUnitsToggled = FALSE;
  // 12.
  const bool fMarked = fBorderlessBox && CCVCommon::BQueryMakerRegValue(m_szSavedName);
  SendMessageW(m_hBorderless, BM_SETCHECK, fMarked ? BST_CHECKED : BST_UNCHECKED, 0);
  // The baseline for the check box: only a state that differs from it makes
  // VUpdateSaveDeleteButtons offer a save.
  m_fStoredBorderless = fMarked ? TRUE : FALSE;
  m_fBorderless = m_fStoredBorderless;
}

// ---- units and checks

void CCVCustomPaperSizeDlg::VSwitchUnits(int iUnits) {
  // A click on the unit already chosen must stop here, or the numbers would be converted a second
  // time.
  if (iUnits == m_iUnits) return;
  m_iUnits = iUnits;
  m_fUnitsToggled = !m_fUnitsToggled;
  // Works on the two-decimal text and not on an exact size, so a round trip can drift: 210.00 mm
  // becomes 8.27 inches and returns as 210.06 mm.
  double w = CpNumber(m_hWidth), l = CpNumber(m_hLength);
  if (iUnits == 1) {
    w *= 25.4;
    l *= 25.4;
  } else {
    w /= 25.4;
    l /= 25.4;
  }
  SetWindowTextW(m_hWidth, CpFormat(w).c_str());
  SetWindowTextW(m_hLength, CpFormat(l).c_str());
}

void CCVCustomPaperSizeDlg::VSetLimitTexts(CVPAGEPARAMS* pParams) {
  (void)pParams;
  // Limits are kept in micrometres, and this is how many make one display unit. 1117600 shows as
  // 44.00 in inches and as 1117.60 in millimetres.
  const float d = m_iUnits == 1 ? 1000.0f : 25400.0f;
  auto range = [&](INT lo, INT hi) {
    return u"(" + CpFormat((float)lo / d) + u" - " + CpFormat((float)hi / d) + u")";
  };
  SetWindowTextW(m_hWidthRange, range(m_Limits.iMinWidth, m_Limits.iMaxWidth).c_str());
  SetWindowTextW(m_hLengthRange, range(m_Limits.iMinLength, m_Limits.iMaxLength).c_str());
}

// Forces an edit's value into its range, working in whole micrometres. TRUE means the value was
// out of range and has been replaced; a mere rewrite of the text's format still returns FALSE.
BOOL CCVCustomPaperSizeDlg::BCheckValue(HWND hEdit, INT iMin, INT iMax, CVPAGEPARAMS* pParams) {
  const double v = CpNumber(hEdit);
  bool corrected = false;
  LONGLONG um = 0;
  // Keeps the conversion to INT in range. In inches this cap acts first, as 84500 * 25400 is
  // 2146300000, just below INT_MAX; in millimetres the INT_MAX test below takes over from about
  // 2147483 mm.
  const double cap = m_iUnits == 1 ? 589999999.0 : 84500.0;
  if (v > cap) {
    um = iMax;
    corrected = true;
  } else {
    const double scaled = v * (m_iUnits == 1 ? 1000.0 : 25400.0);
    if (scaled > (double)INT_MAX || scaled < (double)INT_MIN) {
      um = iMax;
      corrected = true;
    } else {
      um = (LONGLONG)(INT)scaled;
    }
  }
  // With a minimum of 279400, an empty box reads as 0 and is rewritten as 11.00 inches.
  if (um < iMin) {
    um = iMin;
    corrected = true;
  } else if (um > iMax) {
    um = iMax;
    corrected = true;
  }
  if (corrected) {
    SetWindowTextW(hEdit, CpFormat((double)um / (m_iUnits == 1 ? 1000.0 : 25400.0)).c_str());
    // A correction counts as an edit. The buttons are updated directly because IDlgProc ignores
    // EN_CHANGE from an edit that does not have the focus.
    m_iEdited = 1;
    VUpdateSaveDeleteButtons(pParams);
  }
  std::u16string text = CpText(hEdit);
  // Tidies text whose leading number is in range but which is not a plain number: "8." becomes
  // "8.00", and "12x" becomes "12.00".
  if (!BIsNumberText(text.c_str())) SetWindowTextW(hEdit, CpFormat(wcstod(text.c_str(), nullptr)).c_str());
  return corrected ? TRUE : FALSE;
}

BOOL CCVCustomPaperSizeDlg::BCheckWidth(CVPAGEPARAMS* pParams) {
  return BCheckValue(m_hWidth, m_Limits.iMinWidth, m_Limits.iMaxWidth, pParams);
}

BOOL CCVCustomPaperSizeDlg::BCheckLength(CVPAGEPARAMS* pParams) {
  return BCheckValue(m_hLength, m_Limits.iMinLength, m_Limits.iMaxLength, pParams);
}

// ---- the Save/Delete button

void CCVCustomPaperSizeDlg::VUpdateSaveDeleteButtons(CVPAGEPARAMS* pParams) {
  // Sets the button's caption and enabled state from the name, the size and the borderless box.
  // Later blocks override earlier ones, so their order matters: a user form first, then a new
  // name, then matching or edited size, and last a changed borderless box.
  BOOL enable = FALSE;
  const BOOL usable = BIsNameUsable();
  const std::u16string raw = CpText(m_hName);
  const std::u16string n = CpTrim(raw);
  BOOL fUser = FALSE;
  const bool found = !n.empty() && BFindStoredSize(n.c_str(), &fUser);
  const bool fPS = BIsPostScript(pParams);
  HANDLE hPrinter = m_pOEMUIParam != nullptr ? m_pOEMUIParam->hPrinter : nullptr;
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  const bool modified = SendMessageW(m_hWidth, EM_GETMODIFY, 0, 0) != 0 || SendMessageW(m_hLength, EM_GETMODIFY, 0, 0) != 0;
  bool sameSize = false, twin = false;
  if (found && fUser) {
    if (lstrcmpiW(n.c_str(), m_szSavedName) != 0) enable = TRUE;
    CVFORMENTRY form{};
    SHORT sId = -1;
    double sw = 0.0, sl = 0.0;
    if (pStore != nullptr && pStore->BFindFormByName(n.c_str(), hPrinter, &form, &sId)) {
      const double d = m_iUnits == 1 ? 1000.0 : 25400.0;
      // Rounded in the unit on show, since the boxes hold two decimals: a width of 210058 gives
      // 8.27 in inches and so equals a box reading "8.27".
      sw = CpRound2(form.Size.cx / d);
      sl = CpRound2(form.Size.cy / d);
      SHORT i = pStore->SFindFormIndex(n.c_str(), 1, hPrinter);
      twin = i >= 0 && pStore->BIsBorderlessForm(SHORT(CV_STORED_FORM_BASE + i), hPrinter);
    }
    // Remembered in m_iEdited because the edits' own modify flags are read afresh on each call.
    if (modified) m_iEdited = 1;
    sameSize = CpNumber(m_hWidth) == sw && CpNumber(m_hLength) == sl;
    // Name and size both match a stored form, so there is nothing new to save and the button turns
    // to Delete. A twin is left out, as it is not deleted on its own.
    if (sameSize && !twin) {
      VSetSaveCaption(Mode::Delete);
      enable = TRUE;
    } else if (modified || m_iEdited == 1) {
      VSetSaveCaption(Mode::Save);
      enable = TRUE;
    }
    if (BReadBorderlessBox() != m_fStoredBorderless) {
      enable = TRUE;
      // Once set, this stays set until the dialog is opened again, so ticking the box back does
      // not withdraw the offer to save.
      m_fBorderlessChanged = TRUE;
    }
  } else if (!fPS) {
    // In the store road the button is off for a built-in form's name and for an empty or
    // placeholder name.
    enable = (found && !fUser) || !usable ? FALSE : TRUE;
  }
  // A name nobody uses yet can be saved at once, even with the size untouched. The literal keeps
  // out the English placeholder in addition to the translated one that BIsNameUsable checks.
  if (!found && usable && raw != u"Custom") {
    VSetSaveCaption(Mode::Save);
    enable = TRUE;
  }
  if (sameSize && found && fUser && !twin) {
    VSetSaveCaption(!fPS && BIsPrinterOnlyName(n.c_str()) ? Mode::Save : Mode::Delete);
    enable = TRUE;
  } else if ((modified || m_iEdited == 1) && usable) {
    VSetSaveCaption(Mode::Save);
    if (fPS) enable = TRUE;
  }
  if (m_fBorderlessChanged) {
    // Overrides a Delete caption chosen above, because the borderless mark is written only by a
    // save.
    VSetSaveCaption(Mode::Save);
    enable = TRUE;
  }
  EnableWindow(m_hSave, enable);
  // Any change takes OK away again; VOnSaveDelete gives it back after the button has done its
  // work.
  EnableWindow(m_hOK, FALSE);
}

// Refuses a name that may not be saved (a message, the focus on the name).
BOOL CCVCustomPaperSizeDlg::BRefuseName(CVPAGEPARAMS* pParams) {
  bool trimmed = false;
  const std::u16string n = CpTrim(CpText(m_hName), &trimmed);
  BOOL fUser = FALSE;
  const bool found = !n.empty() && BFindStoredSize(n.c_str(), &fUser);
  bool refuse;
  if (BIsPostScript(pParams)) {
    // On this road a user's own printer form may be replaced, but a built-in one may not.
    refuse = found && !fUser;
  } else {
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    HANDLE h = m_pOEMUIParam->hPrinter;
    SHORT i = pStore != nullptr ? pStore->SFindFormIndex(n.c_str(), 1, h) : SHORT(-1);
    const bool twin = i >= 0 && pStore->BIsBorderlessForm(SHORT(CV_STORED_FORM_BASE + i), h);
    // The last case is a name that matches a user form only after its blanks were cut: with
    // "Poster" stored, " Poster" is refused, while "Poster" goes on to the replace question.
    refuse = BIsPrinterOnlyName(n.c_str()) || twin || (found && fUser && trimmed);
  }
  if (!refuse) return FALSE;
  IMessage(6541, u"This name cannot be used for a custom paper size.", 876, u"Warning", MB_OK);
  SetFocus(m_hName);
  return TRUE;
}

// Deletes a form from the store together with its oversize twin, or else a printer form on the
// PostScript road. The result is that of the last deletion tried; off the PostScript road a name
// that is not in the store returns TRUE.
BOOL CCVCustomPaperSizeDlg::BDeleteName(CVPAGEPARAMS* pParams, LPCWSTR pszName) {
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pStore == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  HANDLE h = m_pOEMUIParam->hPrinter;
  BOOL result = TRUE;
  SHORT i = pStore->SFindFormIndex(pszName, 1, h);
  if (i >= 0) {
    result = pStore->BDeleteStoredForm(SHORT(CV_STORED_FORM_BASE + i), h);
    if (result) VRefreshAfterStoreChange(TRUE, pParams, pszName, SHORT(CV_STORED_FORM_BASE + i));
    if (BIsOversizeSupported(pParams)) {
      WCHAR szTwin[256] = {};
      VGetOversizeLabel(pParams, pszName, szTwin);
      // Looked up only now because removing the main form moves later entries down by one; an
      // index taken earlier could point at the wrong form.
      SHORT j = pStore->SFindFormIndex(szTwin, 1, h);
      if (j >= 0) {
        result = pStore->BDeleteStoredForm(SHORT(CV_STORED_FORM_BASE + j), h);
        if (result) VRefreshAfterStoreChange(TRUE, pParams, szTwin, SHORT(CV_STORED_FORM_BASE + j));
      }
    }
  } else if (BIsPostScript(pParams)) {
    // DeleteFormW takes a non-const string, so it is given a copy of the caller's text.
    std::u16string name = pszName;
    result = DeleteFormW(h, name.data());
    if (result) {
      // The store's list of printer forms follows only after the spooler has agreed, so the two
      // stay in step when the deletion is denied.
      pStore->VRemovePrinterForm(pszName, h);
      VRefreshAfterStoreChange(TRUE, pParams, nullptr, -1);
    }
  }
  return result;
}

// Validates and converts the boxes, removes a user form of the same name, then adds the new one as
// a printer form or a stored form. FALSE means that no new form was added. The borderless mark is
// written last, and only on success.
BOOL CCVCustomPaperSizeDlg::BSaveCustomSize(CVPAGEPARAMS* pParams) {
  CCVXmlRules* pRules = CpRules(pParams);
  CCVFormStore* pStore = CCVFormStore::PGetInstance();
  if (pRules == nullptr || pStore == nullptr || m_pOEMUIParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  HANDLE h = m_pOEMUIParam->hPrinter;
  const bool fPS = BIsPostScript(pParams);
  const std::u16string suffix = cvxui::LoadText(*this, 5064, kOversizeSuffixFallback);
  double w = CpNumber(m_hWidth), l = CpNumber(m_hLength);
  std::u16string name = CpTrim(CpText(m_hName));
  // Removes the ending of a paired name, so that "Poster - oversize", 17 characters less 11, is
  // saved as "Poster".
  if (name.find(suffix) != std::u16string::npos) name.resize(name.size() - std::min(name.size(), suffix.size()));
  if (name.size() > 255) name.resize(255);

  // a size of nothing is never stored
  const double d = m_iUnits == 1 ? 25.4 : 1.0;
  // The size is rounded to hundredths of an inch before it becomes micrometres, in either unit:
  // 210 mm is taken as 8.27 inches, or about 210058.
  LONG cx = (LONG)(CpRound2(w / d) * 25400.0);
  double lum = CpRound2(l / d) * 25400.0;
  // Rounding to hundredths can lift a length just past the limit, so it is capped again here.
  if (m_Limits.iMaxLength > 0 && lum > m_Limits.iMaxLength) lum = m_Limits.iMaxLength;
  LONG cy = (LONG)lum;
  if (name.empty() || cx <= 0 || cy <= 0) return FALSE;

  BOOL fUser = FALSE;
  if (BFindStoredSize(name.c_str(), &fUser)) {
    // A form that is not the user's own is never replaced, even if the caller did not run
    // BRefuseName.
    if (!fUser) return FALSE;
    if (fPS) {
      if (!DeleteFormW(h, name.data())) {
        if (pRules->BIsLoaded()) pRules->BCallMacro(u"macro_pop_up_CustomPaper", nullptr, m_pOEMUIParam);
        return FALSE;
      }
      pStore->VRemovePrinterForm(name.c_str(), h);
    } else if (pStore->SFindFormIndex(name.c_str(), 1, h) >= 0 && !BDeleteName(pParams, name.c_str())) {
      return FALSE;
    }
  }

  FORM_INFO_1W form{};
  form.Flags = 0;
  // Points into the local string, so name must not be changed or go away while form is in use.
  form.pName = name.data();
  form.Size = SIZEL{cx, cy};
  form.ImageableArea = RECTL{0, 0, cx, cy};
  m_dSavedWidth = w;
  m_dSavedLength = l;
  m_fUnitsToggled = FALSE;
  // Has to be set before VMarkBorderless, which uses it as the registry value name.
  lstrcpynW(m_szSavedName, name.c_str(), 256);

  BOOL result = FALSE;
  if (fPS) {
    result = AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form));
    if (result) pStore->VAddPrinterForm(&form, h, 0);
    else if (pRules->BIsLoaded()) pRules->BCallMacro(u"macro_pop_up_CustomPaper", nullptr, m_pOEMUIParam);
  } else {
    pStore->VSaveStoredForm(&form, h, CV_FORMFLAG_USER_CUSTOM);
    // VSaveStoredForm returns nothing, so finding the name in the store is the proof that the save
    // worked.
    const SHORT i = pStore->SFindFormIndex(name.c_str(), 1, h);
    result = i >= 0 ? TRUE : FALSE;
    if (result && BIsOversizeSupported(pParams)) {
      FORM_INFO_1W twin{};
      if (PBuildFormName(pParams, &form, &twin)) {
        pStore->VSaveStoredForm(&twin, h, CV_FORMFLAG_USER_CUSTOM | CV_FORMFLAG_BORDERLESS);
        const SHORT j = pStore->SFindFormIndex(twin.pName, 1, h);
        // The twin is announced before the main form. Each such call makes its form the sheet's
        // paper, so the main form must come last to remain the selected one.
        if (j >= 0) VRefreshAfterStoreChange(FALSE, pParams, twin.pName, SHORT(CV_STORED_FORM_BASE + j));
        // PBuildFormName allocated this name; it is still needed by the lookup and the refresh
        // above.
        LocalFree(twin.pName);
      }
    }
    if (result) VRefreshAfterStoreChange(FALSE, pParams, name.c_str(), SHORT(CV_STORED_FORM_BASE + pStore->SFindFormIndex(name.c_str(), 1, h)));
  }
  if (result) VMarkBorderless(BReadBorderlessBox());
  return result;
}

// The machine-wide borderless mark of the saved name.
void CCVCustomPaperSizeDlg::VMarkBorderless(BOOL fMark) {
  // Works below HKEY_LOCAL_MACHINE, where an account may lack the right to write. If a key cannot
  // be opened, nothing is reported and m_fStoredBorderless keeps its old value.
  const REGSAM access = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
  HKEY hUnidrv = nullptr, hForms = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUnidrvKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &hUnidrv,
                      nullptr) != ERROR_SUCCESS)
    return;
  if (RegCreateKeyExW(hUnidrv, kBorderlessSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &hForms,
                      nullptr) == ERROR_SUCCESS) {
    if (fMark) {
      static constexpr WCHAR kData[] = u"Borderless";
      // sizeof counts the terminating null, as REG_SZ data should: 11 characters, 22 bytes.
      if (RegSetValueExW(hForms, m_szSavedName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kData), sizeof kData) ==
          ERROR_SUCCESS)
        m_fStoredBorderless = TRUE;
    } else {
      RegDeleteValueW(hForms, m_szSavedName);
      m_fStoredBorderless = FALSE;
    }
    RegCloseKey(hForms);
  }
  RegCloseKey(hUnidrv);
}

// Brings the sheet in line with the store. After a deletion sIndex is the id that was removed;
// after a save it is the id of the new form. A null name with -1, as the PostScript deletion
// passes, only has the printer's paper lists read again.
void CCVCustomPaperSizeDlg::VRefreshAfterStoreChange(BOOL fAfterDelete, CVPAGEPARAMS* pParams, LPCWSTR pszName,
                                                     SHORT sIndex) {
  CCVUIContext* ctx = CpContext(pParams);
  PRIVATEDEVMODE* s = CpState(pParams);
  if (ctx == nullptr || s == nullptr || m_pOEMUIParam == nullptr) return;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  DEVMODEW* pPublic = m_pPublicDM != nullptr ? m_pPublicDM : p->pPublicDM;
  OPTITEM* pFormItem = nullptr;
  const bool fFormItem = CCVCommon::IFindOptItemByDMPubID(p, DMPUB_FORMNAME, -1, &pFormItem) == CV_OPT_OK;
  if (fAfterDelete) {
    // the recently used sizes lose the deleted one
    if (ctx->BIsPaperSizeTreeviewPopup() && fFormItem && !BIsPostScript(pParams) && sIndex >= CV_STORED_FORM_BASE) {
      SHORT* a = s->asPaperSizeHistory;
      int removed = -1;
      for (int k = 0; k < 8; k++) {
        // The store closes the gap a deleted form leaves, so higher ids drop by one. If id N goes,
        // an entry N becomes -1 and an entry N+2 becomes N+1.
        if (a[k] == sIndex) {
          a[k] = -1;
          if (removed < 0) removed = k;
        } else if (a[k] > sIndex) {
          a[k] = SHORT(a[k] - 1);
        }
      }
      if (pPublic != nullptr && removed >= 0) {
        // The sheet must not keep the deleted paper: the most recent entry takes over, or the one
        // after the gap when the first entry itself was deleted.
        if (removed != 0 && a[0] != -1) pPublic->dmPaperSize = a[0];
        else if (removed + 1 < 8 && a[removed + 1] != -1) pPublic->dmPaperSize = a[removed + 1];
      }
    }
  } else if (pPublic != nullptr && pszName != nullptr && sIndex >= CV_STORED_FORM_BASE) {
    // the saved size becomes the paper of the sheet
    CVFORMENTRY form{};
    CCVFormStore* pStore = CCVFormStore::PGetInstance();
    if (pStore != nullptr && pStore->BGetForm(sIndex, p->hPrinter, &form)) {
      pPublic->dmPaperSize = sIndex;
      lstrcpynW(pPublic->dmFormName, form.szName, CCHFORMNAME);
      // Form sizes are in thousandths of a millimetre and DEVMODE sizes in tenths, so 210058
      // becomes 2100.
      pPublic->dmPaperWidth = SHORT(form.Size.cx / 100);
      pPublic->dmPaperLength = SHORT(form.Size.cy / 100);
      pPublic->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
    }
  }
  // the printer's papers again
  if (CVSHEETINFO* pInfo = CpSheetInfo(pParams); pInfo != nullptr && p->pPrinterName != nullptr) {
    if (pInfo->pwPaperIds != nullptr) LocalFree(pInfo->pwPaperIds);
    if (pInfo->pPaperSizes != nullptr) LocalFree(pInfo->pPaperSizes);
    // Cleared before the new queries, so a failed one leaves an empty list and not a freed
    // pointer.
    pInfo->pwPaperIds = nullptr;
    pInfo->pPaperSizes = nullptr;
    pInfo->cPapers = 0;
    DWORD cSizes = 0;
    CCVCommon::BGetPaperSizeIndices(p->pPrinterName, u"LPT1:", pPublic, &pInfo->cPapers, &pInfo->pwPaperIds);
    CCVCommon::BGetPaperSizes(p->pPrinterName, u"LPT1:", pPublic, &cSizes, &pInfo->pPaperSizes);
    // Ids and sizes are parallel arrays. With 120 ids and 118 sizes only 118 are counted, so that
    // an index is valid in both.
    if (cSizes < pInfo->cPapers) pInfo->cPapers = cSizes;
  }
}

void CCVCustomPaperSizeDlg::VOnSaveDelete(CVPAGEPARAMS* pParams) {
  // 1. a length shorter than the width: swap them?
  const double w = CpNumber(m_hWidth), l = CpNumber(m_hLength);
  if (l < w) {
    if (IMessage(6617, u"The length is smaller than the width. Swap the two values?", 6005, u"Feature tip",
                 MB_OKCANCEL) != IDOK) {
      SetFocus(m_hWidth);
      return;
    }
    std::u16string tw = CpText(m_hWidth), tl = CpText(m_hLength);
    // The texts are exchanged as typed, not as numbers, so no rounding takes place.
    SetWindowTextW(m_hWidth, tl.c_str());
    SetWindowTextW(m_hLength, tw.c_str());
  }
  if (MButtonMode() == Mode::Save) {
    if (BRefuseName(pParams)) return;
    const std::u16string n = CpTrim(CpText(m_hName));
    BOOL fUser = FALSE;
    // The question is asked on the store road only; a PostScript user form of the same name is
    // replaced without it.
    if (!BIsPostScript(pParams) && BFindStoredSize(n.c_str(), &fUser) && fUser &&
        IMessage(6533, u"A custom paper size of this name exists. Replace it?", 876, u"Warning", MB_YESNO) == IDNO) {
      SetFocus(m_hName);
      return;
    }
    if (BSaveCustomSize(pParams)) {
      EnableWindow(m_hSave, FALSE);
      SetFocus(m_hOK);
    }
  } else {
    if (IMessage(3011, u"Are you sure you want to delete the selected item?", 876, u"Warning",
                 MB_ICONWARNING | MB_OKCANCEL) != IDOK) {
      EnableWindow(m_hOK, FALSE);
      return;
    }
    const std::u16string n = CpText(m_hName);
    const std::u16string suffix = cvxui::LoadText(*this, 5064, kOversizeSuffixFallback);
    CCVXmlRules* pRules = CpRules(pParams);
    // Works out the other half of a suffixed pair: deleting "Poster" also looks for "Poster -
    // oversize", and the reverse. The "Oversize: " twin is not handled here, since BDeleteName
    // removes it itself.
    std::u16string suffixed;
    BOOL fUser = FALSE;
    if (n.find(suffix) != std::u16string::npos && n.size() >= suffix.size() &&
        BFindStoredSize(n.substr(0, n.size() - suffix.size()).c_str(), &fUser))
      suffixed = n.substr(0, n.size() - suffix.size());
    else if (n.find(suffix) == std::u16string::npos && BFindStoredSize((n + suffix).c_str(), &fUser))
      suffixed = n + suffix;
    if (!suffixed.empty() && !BDeleteName(pParams, suffixed.c_str()) && pRules != nullptr && pRules->BIsLoaded())
      pRules->BCallMacro(u"macro_pop_up_CustomPaper", nullptr, m_pOEMUIParam);
    // The deletion takes effect in the store or the spooler at once, so closing the dialog with
    // Cancel could no longer take it back.
    EnableWindow(m_hCancel, FALSE);
    if (BDeleteName(pParams, n.c_str())) {
      EnableWindow(m_hSave, FALSE);
      SetFocus(m_hOK);
    } else if (pRules != nullptr && pRules->BIsLoaded()) {
      pRules->BCallMacro(u"macro_pop_up_CustomPaper", nullptr, m_pOEMUIParam);
    }
  }
  EnableWindow(m_hOK, TRUE);
  SetFocus(m_hOK);
}

void CCVCustomPaperSizeDlg::VOnOK(CVPAGEPARAMS* pParams) {
  // An enabled button in Save mode means there is something unsaved, so OK saves it first. A
  // refused name keeps the dialog open. In Delete mode OK only closes and deletes nothing.
  if (IsWindowEnabled(m_hSave) && MButtonMode() == Mode::Save) {
    if (BRefuseName(pParams)) return;
    if (BSaveCustomSize(pParams)) EnableWindow(m_hSave, FALSE);
  }
  EndDialog(m_hDlg, IDOK);
}

void CCVCustomPaperSizeDlg::VShowHelp(CVPAGEPARAMS* pParams, HWND hControl) {
  if (hControl == nullptr) return;
  const int id = GetDlgCtrlID(hControl);
  bool listed = false;
  // The closing {0, 0} row is skipped, so a control whose id is 0 does not pass as listed.
  for (const auto& e : kCustomPaperHelp) listed = listed || (e[0] == id && e[0] != 0);
  CCVUIContext* ctx = CpContext(pParams);
  auto* pdm = ctx != nullptr && ctx->m_pOEMUIParam != nullptr
                  ? static_cast<const PRIVATEDEVMODE*>(ctx->m_pOEMUIParam->pOEMDM)
                  : nullptr;
  if (listed && pdm != nullptr)
    CCVUIBase::BShowControlHelp(hControl, kCustomPaperHelp,
                                (int)(sizeof kCustomPaperHelp / sizeof kCustomPaperHelp[0]), pdm->szHelpPath);
}

// ---- the dialog procedure

INT_PTR CALLBACK CCVCustomPaperSizeDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) {
    auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(lParam);
    auto* pPage = pParams != nullptr ? static_cast<CCVPaperQualityTab*>(pParams->apv[0]) : nullptr;
    CCVUIContext* ctx = CpContext(pParams);
    // a dialog that cannot work is not left open with no way out
    if (pPage == nullptr || ctx == nullptr || ctx->m_pOEMUIParam == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      EndDialog(hDlg, -1);
      return FALSE;
    }
    CCVCustomPaperSizeDlg& self = pPage->m_CustomPaperDlg;
    self.m_pOEMUIParam = ctx->m_pOEMUIParam;
    self.m_hStringModule = ctx->m_hStringModule;
    self.m_pPublicDM = ctx->m_pOEMUIParam->pPublicDM;
    // The dialog object is a member of the page and outlives the window, so edit marks from an
    // earlier opening have to be cleared here.
    self.m_iEdited = 0;
    self.m_fBorderlessChanged = FALSE;
    self.VCacheControlHandles(hDlg);
    self.VSetControlTexts();
    CheckRadioButton(hDlg, IDC_RB_INCHES, IDC_RB_MILLIMETERS, IDC_RB_INCHES);
    self.m_iUnits = 0;
    CCVXmlRules* pRules = CpRules(pParams);
    if (pRules == nullptr) {
      SetLastError(ERROR_INVALID_DATA);
      EndDialog(hDlg, -1);
      return FALSE;
    }
    self.m_pRules = pRules;
    // The order matters: the rules need this target before the CustomSize macros run, and
    // VInitFromCurrentSize reads the limits after them.
    pRules->m_pCustomSizeLimits = &self.m_Limits;
    if (pRules->BIsLoaded()) pRules->BRunFeatureMacros(u"CustomSize", nullptr, self.m_pOEMUIParam);
    self.VInitFromCurrentSize(pParams);
    // Stored only when all is filled in, so the EN_CHANGE messages raised by the setup find no
    // block and do not count as edits.
    SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
    return FALSE;
  }
  auto* pParams = reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  auto* pPage = pParams != nullptr ? static_cast<CCVPaperQualityTab*>(pParams->apv[0]) : nullptr;
  if (pPage == nullptr || pPage->m_CustomPaperDlg.m_pOEMUIParam == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVCustomPaperSizeDlg& self = pPage->m_CustomPaperDlg;
  switch (uMsg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          self.VOnOK(pParams);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, IDCANCEL);
          return TRUE;
        case IDC_BTN_SAVE:
          if (code == BN_CLICKED) self.VOnSaveDelete(pParams);
          return TRUE;
        case IDC_RB_INCHES:
        case IDC_RB_MILLIMETERS:
          if (code != BN_CLICKED) return FALSE;
          // The unit goes first, because the range checks read the boxes in m_iUnits and must see
          // converted numbers.
          self.VSwitchUnits(id == IDC_RB_INCHES ? 0 : 1);
          self.BCheckWidth(pParams);
          self.BCheckLength(pParams);
          self.VSetLimitTexts(pParams);
          // m_iEdited is 0 for untouched, 1 for edited and 2 for a unit switch after an edit.
          // VUpdateSaveDeleteButtons tests for 1, so a 2 no longer asks for a save by itself.
          if (self.m_iEdited == 0) self.VUpdateSaveDeleteButtons(pParams);
          else self.m_iEdited = 2;
          return TRUE;
        case IDC_CHK_BORDERLESS:
          if (code != BN_CLICKED) return FALSE;
          // The feature macros run only when the box is ticked, not when it is cleared.
          if (self.BReadBorderlessBox() && self.m_pRules != nullptr && self.m_pRules->BIsLoaded())
            self.m_pRules->BRunFeatureMacros(u"CVCustomBorderless", nullptr, self.m_pOEMUIParam);
          self.VUpdateSaveDeleteButtons(pParams);
          return TRUE;
        case IDC_TXT_PAPER_NAME:
          if (code == EN_SETFOCUS) {
            const int n = GetWindowTextLengthW(self.m_hName);
            // An empty selection at the end of the text, so that typing adds to the name and does
            // not replace it.
            SendMessageW(self.m_hName, EM_SETSEL, n, n);
          } else if (code == EN_CHANGE) {
            self.VUpdateSaveDeleteButtons(pParams);
            self.VEnableCancel();
          }
          return TRUE;
        case IDC_TXT_WIDTH:
        case IDC_TXT_LENGTH: {
          HWND hEdit = id == IDC_TXT_WIDTH ? self.m_hWidth : self.m_hLength;
          if (code == EN_KILLFOCUS) {
            // The range is checked on leaving the box and not while typing; otherwise the first
            // "1" of "11" would be corrected at once.
            if (id == IDC_TXT_WIDTH) self.BCheckWidth(pParams);
            else self.BCheckLength(pParams);
          } else if (code == EN_CHANGE && GetFocus() == hEdit) {
            // Reached only for the box that has the focus, so texts set by the unit switch do not
            // count as the user's typing.
            self.VUpdateSaveDeleteButtons(pParams);
          }
          return TRUE;
        }
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      EndDialog(hDlg, IDCANCEL);
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      self.VShowHelp(pParams, CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return TRUE;
    case WM_DESTROY:
      // the engine writes no limits into a closed dialog
      if (self.m_pRules != nullptr && self.m_pRules->m_pCustomSizeLimits == &self.m_Limits)
        self.m_pRules->m_pCustomSizeLimits = nullptr;
      // The rules belong to the caller's block and may not be used once this window is gone; the
      // next opening sets the pointer again.
      self.m_pRules = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}
