// The Job Storage page: retention mode, PIN, user and job names, job ID
// display and the choice for a job name already stored. Control events
// write the UI context's settings; leaving the page writes them all once
// more; the plug-in core copies the section into the DEVMODE on apply.
#include <cstdlib>
#include <string>

#include "common/cvcommon.h"
#include "common/help.h"
#include "common/jobaccount.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/jobstoragetab.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/windows.h"

namespace {

using Tab = CCVJobStorageTab;

// Keeps three things in step: the controls, the UI context's settings (JsState) and the sheet's
// DEVMODE work copy (JsWork). BInitDialog works out the automatic names and fills the controls;
// from then on BOnCommand stores changes in the settings and BNotifySheetIfChanged compares the
// controls with the work copy to switch the sheet's Apply button. LOnNotify refreshes the page
// when it becomes active, checks the PIN and stores the controls when it is left, and finishes the
// apply. Texts set by the code raise EN_CHANGE too, so the order of setting texts, radios and
// flags matters, and m_fInitialising holds these events back during the set-up.
constexpr UINT kJobStorageTitleId = 173;
constexpr LPCWSTR kAutomaticFallback = u"<Automatic>";

// The parameter block: the page, the UI context, the driver's UI helper,
// the sketch, the sheet's lists and the plug-in object.
CCVUIContext* JsCtx(CVPAGEPARAMS* p) { return static_cast<CCVUIContext*>(p->apv[1]); }
CCVOemUI* JsPlugin(CVPAGEPARAMS* p) { return static_cast<CCVOemUI*>(p->apv[5]); }
// The sheet's work copy, against which changes are measured; null when the page has no sheet
// parameters. JsState gives the settings that the controls write to.
PRIVATEDEVMODE* JsWork(Tab* page) {
  return page->m_pSheetParam != nullptr ? static_cast<PRIVATEDEVMODE*>(page->m_pSheetParam->pOEMDM) : nullptr;
}
PRIVATEDEVMODE* JsState(CVPAGEPARAMS* p) { return JsCtx(p)->PState(); }

// The index is the retention mode as stored in dwJobRetentionMode. It also selects the text in
// kModeTexts and the printer's flag in VRemoveUnsupportedModes, so these orders must stay the
// same.
const int kModeRadios[5] = {Tab::IDC_RB_OFF, Tab::IDC_RB_PROOF_AND_HOLD, Tab::IDC_RB_PRIVATE_JOB,
                            Tab::IDC_RB_QUICK_COPY, Tab::IDC_RB_STORED_JOB};
// The text under the radios, by retention mode.
const UINT kModeTexts[5] = {175, 176, 177, 178, 179};

bool JsChecked(HWND hDlg, int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }
void JsCheck(HWND hDlg, int id, bool f) { CheckDlgButton(hDlg, id, f ? BST_CHECKED : BST_UNCHECKED); }
void JsEnable(HWND hDlg, int id, bool f) {
  // A missing control is passed over, which lets the group helpers name controls that a printer's
  // page may lack.
  if (HWND h = GetDlgItem(hDlg, id)) EnableWindow(h, f ? TRUE : FALSE);
}
void JsShowEnable(HWND hDlg, int id, bool f) {
  if (HWND h = GetDlgItem(hDlg, id)) {
    ShowWindow(h, f ? SW_SHOW : SW_HIDE);
    EnableWindow(h, f ? TRUE : FALSE);
  }
}
std::u16string JsText(HWND hDlg, int id) {
  WCHAR sz[260] = {};
  // The count includes the terminator, so at most 257 characters are read.
  GetDlgItemTextW(hDlg, id, sz, 258);
  return sz;
}
// The retention mode the radios show: 4 also when none is checked (a radio
// the printer lacks was removed).
DWORD JsModeOfRadios(HWND hDlg) {
  // Only modes 0 to 3 are tested; 4 is what remains.
  for (DWORD m = 0; m < 4; m++)
    if (JsChecked(hDlg, kModeRadios[m])) return m;
  return 4;
}
void JsCheckMode(HWND hDlg, int iMode) {
  for (int m = 0; m < 5; m++) JsCheck(hDlg, kModeRadios[m], m == iMode);
}
// Off: the automatic names, kept and shown, with their radios on
// "automatic".
void JsUseAutomaticNames(HWND hDlg, PRIVATEDEVMODE* s, LPCWSTR pszUser, LPCWSTR pszJob) {
  // Setting the texts raises EN_CHANGE, whose handler also writes the names and flags. The
  // assignments below come afterwards and so decide the final state.
  SetDlgItemTextW(hDlg, Tab::IDC_TXT_USER_NAME, pszUser);
  SetDlgItemTextW(hDlg, Tab::IDC_TXT_JOB_NAME, pszJob);
  // The count of 257 includes the terminator, so 256 characters of a name are kept.
  lstrcpynW(s->szUserName, pszUser, 257);
  lstrcpynW(s->szJobName, pszJob, 257);
  JsCheck(hDlg, Tab::IDC_RB_USER_AUTO, true);
  JsCheck(hDlg, Tab::IDC_RB_USER_CUSTOM, false);
  JsCheck(hDlg, Tab::IDC_RB_JOB_AUTO, true);
  JsCheck(hDlg, Tab::IDC_RB_JOB_CUSTOM, false);
  s->dwUserNameChosen = 0;
  s->dwJobStorageWord3032 = 0;
}
// Stops at the first character that is not a digit: "0042" gives 42 and "12a" gives 12. An empty
// text gives 0, just like "0000", so the number alone cannot tell the two apart. The edit's limit
// of four characters keeps the sum far from overflowing.
DWORD JsPinOf(const std::u16string& text) {
  DWORD dw = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    dw = dw * 10 + (DWORD)(c - u'0');
  }
  return dw;
}

}  // namespace

// ---- texts the panel can show

BOOL CCVJobStorageTab::BIsPanelText(LPCWSTR pszText) {
  // An empty name does not count as showable, so BConvertToPanelChars replaces it too.
  if (pszText == nullptr || pszText[0] == 0) return FALSE;
  for (const WCHAR* p = pszText; *p != 0; p++)
    if (*p < 32 || *p > 126 || *p == u'"') return FALSE;
  return TRUE;
}

// Replaces the whole name and not single characters: one character outside the range is enough to
// bring in the automatic name. TRUE means the text was replaced. The buffer must hold 257
// characters, whatever the length of the name passed in.
BOOL CCVJobStorageTab::BConvertToPanelChars(LPWSTR pszText, LPCWSTR pszAutomatic) {
  if (pszText == nullptr || BIsPanelText(pszText)) return FALSE;
  lstrcpynW(pszText, pszAutomatic != nullptr ? pszAutomatic : u"", 257);
  return TRUE;
}

// BInitDialog reads the encoding. When none could be read the text is empty, and names are held to
// the ASCII range.
bool CCVJobStorageTab::Utf8() const { return lstrcmpW(m_szEncoding, u"UTF8") == 0; }

// ---- groups

void CCVJobStorageTab::VSetItemText(UINT uId) {
  WCHAR sz[300] = {};
  if (!BLoadString(uId, sz)) sz[0] = 0;
  SetDlgItemTextW(m_hDlg, IDC_STA_TEXT, sz);
}
void CCVJobStorageTab::VEnablePinGroup(BOOL f) {
  for (int id : {IDC_GB_PIN, IDC_TXT_PIN, IDC_STA_PIN_NUM, IDC_CHK_REQ_PIN}) JsEnable(m_hDlg, id, f);
}
void CCVJobStorageTab::VEnableUserNameGroup(BOOL f) {
  for (int id : {IDC_GB_USERNAME, IDC_TXT_USER_NAME, IDC_RB_USER_AUTO, IDC_RB_USER_CUSTOM}) JsEnable(m_hDlg, id, f);
}
void CCVJobStorageTab::VEnableJobNameGroup(BOOL f) {
  for (int id : {IDC_GB_JOBNAME, IDC_TXT_JOB_NAME, IDC_RB_JOB_AUTO, IDC_RB_JOB_CUSTOM}) JsEnable(m_hDlg, id, f);
}
void CCVJobStorageTab::VEnableNotificationGroup(BOOL f) {
  for (int id : {IDC_GB_JOB_NOTIFICATION, IDC_CHK_DISPLAY_JOB_ID}) JsEnable(m_hDlg, id, f);
}
void CCVJobStorageTab::VEnableModeGroups(BOOL f) {
  VEnableUserNameGroup(f);
  VEnableJobNameGroup(f);
  VEnableNotificationGroup(f);
}
void CCVJobStorageTab::VEnableIfExistsGroup(BOOL f) {
  for (int id : {IDC_STAT_JOBNAME_EXISTS, IDC_CBO_SOFT_FWARE}) JsEnable(m_hDlg, id, f);
}

// The PIN counts as unavailable for the printer that cannot take one.
void CCVJobStorageTab::VUpdatePinAvailability() {
  PRIVATEDEVMODE* w = JsWork(this);
  // Besides setting the flag this shows and enables the PIN controls again. A caller that wants
  // them greyed for the current mode must do so after this call, as VUpdateControls does.
  m_fPinAvailable = !(w != nullptr && w->dwPrinterCode == 4);
  for (int id : {IDC_TXT_PIN, IDC_GB_PIN, IDC_STA_PIN_NUM}) JsShowEnable(m_hDlg, id, m_fPinAvailable != FALSE);
  if (m_fPinAvailable) JsShowEnable(m_hDlg, IDC_CHK_REQ_PIN, true);
}

void CCVJobStorageTab::VShowPin(DWORD dwPin) {
  WCHAR sz[16] = {};
  // Leading zeros are lost in the number and put back here: 42 is shown as "0042". A PIN of 0 is
  // shown as an empty field.
  if (dwPin != 0) wsprintfW(sz, u"%04d", (int)dwPin);
  SetDlgItemTextW(m_hDlg, IDC_TXT_PIN, sz);
}

// ---- initialisation

BOOL CCVJobStorageTab::BInitDialog(HWND hDlg, CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = JsCtx(pParams);
  // Checked before anything is stored, so a failed start leaves the members as they were.
  if (m_pSheetParam == nullptr || m_pSheetParam->pOEMDM == nullptr || ctx == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_hDlg = hDlg;
  // While this is set BOnCommand ignores its events; otherwise the EN_CHANGE raised by filling the
  // edits would be taken for the user's input and overwrite the settings.
  m_fInitialising = TRUE;
  m_pPublicDM = m_pSheetParam->pPublicDM;
  // the PJL encoding the names are checked for
  m_szEncoding[0] = 0;
  LPWSTR pszEncoding = nullptr;
  if (ctx->m_pOEMUIParam != nullptr &&
      CCVCommon::IGetFeatureOption(ctx->m_pOEMUIParam, u"CVPJLEncoding", &pszEncoding) == CV_OPT_OK &&
      pszEncoding != nullptr && lstrlenW(pszEncoding) <= 254)
    lstrcpynW(m_szEncoding, pszEncoding, 256);
  // The option text is freed here whether or not it was accepted. One longer than 254 characters
  // is ignored, which leaves the encoding empty.
  if (pszEncoding != nullptr) LocalFree(pszEncoding);
  m_hHelp = GetDlgItem(hDlg, IDC_BTN_HELP);
  PRIVATEDEVMODE* w = JsWork(this);
  // The choice for an existing name needs both words: the printer must have the override and the
  // second word must be 1.
  const bool fIfExists = w->dwHasDuplicateJobNameOverride == 1 && w->dwDuplicateJobNameSWFW == 1;
  VSetWindowTextFromId(797, m_hHelp, u"&Help");
  if (fIfExists)
    VSetWindowTextFromId(4413, GetDlgItem(hDlg, IDC_STAT_JOBNAME_EXISTS), u"If Job Name &Exists:");
  CCVOemUI* pPlugin = JsPlugin(pParams);
  if (pPlugin != nullptr) pPlugin->m_QuickSets.VInitPageControls(hDlg, &m_hQsGroup, &m_hQsCombo, &m_hQsSave, &m_hQsDelete);
  // The flag is kept in the UI context and not in the page, so the version is not appended again
  // when a page is opened later.
  if (!ctx->m_fCaptionAppended) {
    ctx->BAppendVersionToCaption(hDlg);
    ctx->m_fCaptionAppended = TRUE;
  }
  // The order matters: this call works out the automatic names and removes radios, and
  // VUpdateControls needs both to be done.
  VInitFromDevmode(pParams);
  VUpdateControls(pParams);
  if (pPlugin != nullptr) pPlugin->m_QuickSets.VRefreshCombo(m_hQsCombo, m_hQsSave, m_hQsDelete);
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(pParams));
  m_fInitialising = FALSE;
  return TRUE;
}

void CCVJobStorageTab::VInitFromDevmode(CVPAGEPARAMS* pParams) {
  CCVUIContext* ctx = JsCtx(pParams);
  PRIVATEDEVMODE* s = JsState(pParams);
  PRIVATEDEVMODE* w = JsWork(this);
  HWND hDlg = m_hDlg;
  // the automatic job name
  WCHAR sz[300] = {};
  // The automatic name comes from the string table and has to survive the PJL encoding. If the
  // string cannot be loaded or is not usable, the English name is taken.
  if (!BLoadString(3058, sz)) {
    lstrcpynW(m_szAutoJobName, kAutomaticFallback, 256);
  } else {
    lstrcpynW(m_szAutoJobName, sz, 256);
    CCVCommon::BSanitizePJLText(m_szAutoJobName, m_szEncoding);
    const int n = lstrlenW(m_szAutoJobName);
    // The first and last characters are left out of the test because the name stands in angle
    // brackets. "<~~~~>" has nothing readable left and is replaced; "<Aut~>" still has letters and
    // is kept.
    bool fInnerTildes = n >= 3;
    for (int i = 1; i + 1 < n; i++)
      if (m_szAutoJobName[i] != u'~') fInnerTildes = false;
    if (n < 3 || fInnerTildes) lstrcpynW(m_szAutoJobName, kAutomaticFallback, 256);
  }
  // the automatic user name: the network or logon name, 16 characters in
  // upper case
  m_szAutoUserName[0] = 0;
  LPWSTR pszUser = nullptr;
  if (BGetNetWareUserName(&pszUser, FALSE) && pszUser != nullptr) {
    // The count includes the terminator: 16 characters are kept, the same limit the name edit gets
    // below.
    lstrcpynW(m_szAutoUserName, pszUser, 17);
    for (WCHAR* p = m_szAutoUserName; *p != 0; p++)
      if (*p >= u'a' && *p <= u'z') *p = WCHAR(*p - u'a' + u'A');
    CCVCommon::BSanitizePJLText(m_szAutoUserName, m_szEncoding);
  }
  // Freed even when the call reported failure but still returned a buffer.
  if (pszUser != nullptr) LocalFree(pszUser);
  // When there is no user name, or sanitizing left nothing of it, a text from the string table
  // stands in.
  if (m_szAutoUserName[0] == 0 && BLoadString(174, sz)) lstrcpynW(m_szAutoUserName, sz, 256);

  // captions
  VSetWindowTextFromId(835, hDlg, u"Job Storage Settings");
  static const struct {
    UINT uText;
    int iControl;
    LPCWSTR pszFallback;
  } kCaptions[] = {{836, IDC_GB_JOB_RET_MODE, u"Job Retention Mode"},
                   {837, IDC_RB_OFF, u"O&ff"},
                   {838, IDC_RB_PROOF_AND_HOLD, u"Proof and &Hold"},
                   {4172, IDC_RB_QUICK_COPY, u"Q&uick Copy"},
                   {4175, IDC_RB_STORED_JOB, u"S&tored Job"},
                   {3059, IDC_CHK_REQ_PIN, u"PI&N to print:"},
                   {3078, IDC_GB_USERNAME, u"User Name"},
                   {3079, IDC_GB_JOBNAME, u"Job Name"},
                   {3056, IDC_RB_USER_AUTO, u"&Windows User Name"},
                   {3109, IDC_RB_USER_CUSTOM, u"Cu&stom"},
                   {793, IDC_RB_JOB_AUTO, u"Automat&ic"},
                   {3110, IDC_RB_JOB_CUSTOM, u"Custo&m"},
                   {3060, IDC_GB_JOB_NOTIFICATION, u"Job Notification Options"},
                   {3061, IDC_CHK_DISPLAY_JOB_ID, u"Displ&ay Job ID when printing"}};
  for (const auto& caption : kCaptions)
    VSetWindowTextFromId(caption.uText, GetDlgItem(hDlg, caption.iControl), caption.pszFallback);
  // these two have no text of their own in the string table
  SetDlgItemTextW(hDlg, IDC_RB_PRIVATE_JOB, u"Store Job Until Printed");
  SetDlgItemTextW(hDlg, IDC_GB_PIN, u"Require PIN (Private Job)");
  for (int id : {IDC_STAT_JOBID_USER_NAME, IDC_STAT_JOBID_JOB_NAME}) {
    VSetWindowTextFromId(847, GetDlgItem(hDlg, id), u"A - Z, 0 - 9");
    // The hint about the permitted characters is shown only when names are held to ASCII; with
    // UTF-8 it would be wrong.
    JsShowEnable(hDlg, id, !Utf8());
  }
  VSetWindowTextFromId(848, GetDlgItem(hDlg, IDC_STA_PIN_NUM), u"(0-9)");

  // Must run before a radio is checked, since it destroys the radios of modes the printer does not
  // offer.
  if (w->dwJRHardDiskConstraint == 1) VRemoveUnsupportedModes(w);
  // Runs before the PIN edit is greyed further down, because it enables the edit.
  VUpdatePinAvailability();
  SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, m_szAutoJobName);
  JsCheck(hDlg, IDC_RB_USER_CUSTOM, s->dwUserNameChosen == 1);
  JsCheck(hDlg, IDC_RB_USER_AUTO, s->dwUserNameChosen != 1);
  // While the automatic name is chosen the stored one is replaced by the one just worked out, so a
  // name kept from an earlier user or language does not come back.
  if (s->dwUserNameChosen != 1) lstrcpynW(s->szUserName, m_szAutoUserName, 257);
  JsCheck(hDlg, IDC_RB_JOB_CUSTOM, s->dwJobStorageWord3032 == 1);
  JsCheck(hDlg, IDC_RB_JOB_AUTO, s->dwJobStorageWord3032 != 1);
  if (s->dwJobStorageWord3032 != 1) lstrcpynW(s->szJobName, m_szAutoJobName, 257);
  JsCheck(hDlg, IDC_CHK_DISPLAY_JOB_ID, s->dwShowJobStorageDialog == 1);
  JsCheck(hDlg, IDC_CHK_REQ_PIN, s->dwPinRequired != 0);
  if (s->dwPinRequired == 0) JsEnable(hDlg, IDC_TXT_PIN, false);
  const bool fIfExists = w->dwHasDuplicateJobNameOverride == 1 && w->dwDuplicateJobNameSWFW == 1;
  if (!fIfExists) {
    for (int id : {IDC_STAT_JOBNAME_EXISTS, IDC_CBO_SOFT_FWARE}) ShowWindow(GetDlgItem(hDlg, id), SW_HIDE);
  }
  if (!Utf8()) {
    // Stored names may have been saved under another encoding, so they are checked before they are
    // shown.
    BConvertToPanelChars(s->szUserName, m_szAutoUserName);
    BConvertToPanelChars(s->szJobName, m_szAutoJobName);
  }
  SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, s->szUserName);
  SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, s->szJobName);
  if (m_fPinAvailable) VShowPin(s->dwPin);
  // Limits typing only: a longer stored name is still shown in full.
  SendDlgItemMessageW(hDlg, IDC_TXT_USER_NAME, EM_LIMITTEXT, 16, 0);
  SendDlgItemMessageW(hDlg, IDC_TXT_JOB_NAME, EM_LIMITTEXT, 16, 0);
  if (m_fPinAvailable) SendDlgItemMessageW(hDlg, IDC_TXT_PIN, EM_LIMITTEXT, 4, 0);
  if (ctx->m_dwPDLType == CV_PDL_PS) {
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    // The job notification controls are hidden for PostScript on Windows before version 5.1: 5.0
    // hides them and 5.1 keeps them. If the version cannot be read they stay.
    if (GetVersionExW(&vi) && (vi.dwPlatformId != VER_PLATFORM_WIN32_NT || vi.dwMajorVersion < 5 ||
                               (vi.dwMajorVersion == 5 && vi.dwMinorVersion < 1)))
      for (int id : {IDC_GB_JOB_NOTIFICATION, IDC_CHK_DISPLAY_JOB_ID}) JsShowEnable(hDlg, id, false);
  }
}

// Brings the controls in line with the settings. It runs at the start and again each time the page
// becomes active, so it sets both states of a control and does not rely on what was shown before.
void CCVJobStorageTab::VUpdateControls(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = JsState(pParams);
  HWND hDlg = m_hDlg;
  CCVUIContext* ctx = JsCtx(pParams);
  if (s->dwUserNameChosen != 1) lstrcpynW(s->szUserName, m_szAutoUserName, 257);
  JsCheck(hDlg, IDC_RB_USER_CUSTOM, s->dwUserNameChosen == 1);
  JsCheck(hDlg, IDC_RB_USER_AUTO, s->dwUserNameChosen != 1);
  SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, s->szUserName);
  if (s->dwJobStorageWord3032 != 1) lstrcpynW(s->szJobName, m_szAutoJobName, 257);
  JsCheck(hDlg, IDC_RB_JOB_CUSTOM, s->dwJobStorageWord3032 == 1);
  JsCheck(hDlg, IDC_RB_JOB_AUTO, s->dwJobStorageWord3032 != 1);
  SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, s->szJobName);
  JsCheck(hDlg, IDC_CHK_DISPLAY_JOB_ID, s->dwShowJobStorageDialog == 1);
  // The same two words as in BInitDialog, but read from the settings and not from the work copy.
  const bool fIfExists = s->dwHasDuplicateJobNameOverride == 1 && s->dwDuplicateJobNameSWFW == 1;
  if (fIfExists) {
    HWND hCombo = GetDlgItem(hDlg, IDC_CBO_SOFT_FWARE);
    // The list is emptied first, since this method runs repeatedly and the two entries would pile
    // up.
    SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
    WCHAR sz[300] = {};
    if (!BLoadString(4415, sz)) lstrcpynW(sz, u"Replace Existing File", 300);
    SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
    if (!BLoadString(4414, sz)) lstrcpynW(sz, u"Use JobName + (1-99)", 300);
    SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(sz));
    // Entry 0 replaces the stored job and entry 1 adds a number to the name. BNotifySheetIfChanged
    // compares this index directly with the stored word, so the order in which the entries are
    // added must not change.
    SendMessageW(hCombo, CB_SETCURSEL, s->dwJobStorageWord3048 == 0 ? 0 : 1, 0);
  }
  const DWORD mode = s->dwJobRetentionMode;
  const bool fWithoutPin = ctx->BHasCurrentOption(u"CVJobAccWoPin") != FALSE;
  if (mode <= 4) {
    JsCheckMode(hDlg, (int)mode);
    VSetItemText(kModeTexts[mode]);
    VEnableModeGroups(mode != 0);
  } else {
    // A mode above 4 has no radio and no text, so the page shows Off with the name groups greyed.
    // The test also keeps kModeTexts from being read past its end.
    VEnableUserNameGroup(FALSE);
    VEnableJobNameGroup(FALSE);
    JsCheckMode(hDlg, 0);
  }
  switch (mode) {
    case 0:
      JsUseAutomaticNames(hDlg, s, m_szAutoUserName, m_szAutoJobName);
      if (m_fPinAvailable) {
        VEnablePinGroup(FALSE);
        JsCheck(hDlg, IDC_CHK_REQ_PIN, false);
      }
      break;
    case 2:
      VEnablePinGroup(TRUE);
      // Without CVJobAccWoPin a private job must have a PIN, so the box is checked and locked.
      // With the option the user decides, and the PIN edit follows the box.
      if (!fWithoutPin) {
        JsCheck(hDlg, IDC_CHK_REQ_PIN, true);
        JsEnable(hDlg, IDC_CHK_REQ_PIN, false);
      } else {
        JsCheck(hDlg, IDC_CHK_REQ_PIN, s->dwPinRequired != 0);
        JsEnable(hDlg, IDC_CHK_REQ_PIN, true);
        JsEnable(hDlg, IDC_TXT_PIN, s->dwPinRequired != 0);
      }
      break;
    case 4:
      VEnablePinGroup(TRUE);
      JsCheck(hDlg, IDC_CHK_REQ_PIN, s->dwPinRequired != 0);
      JsEnable(hDlg, IDC_TXT_PIN, s->dwPinRequired != 0);
      break;
    default:  // 1, 3 and a mode the page does not know
      if (m_fPinAvailable) VEnablePinGroup(FALSE);
      break;
  }
  // Off has no job name that could already exist, so the choice is greyed in mode 0.
  if (fIfExists) VEnableIfExistsGroup(mode >= 1 && mode <= 4);
  if (m_fPinAvailable || mode == 2 || mode == 4) VShowPin(s->dwPin);
  // hidden PIN controls stay hidden
  VUpdatePinAvailability();
  if (!m_fPinAvailable) return;
  // VUpdatePinAvailability has just enabled the PIN controls, so the rules of the mode are applied
  // once more: only modes 2 and 4 take a PIN, and the edit is open only while the box is checked.
  if (mode == 2 || mode == 4) {
    VEnablePinGroup(TRUE);
    if (mode == 2 && !fWithoutPin) JsEnable(hDlg, IDC_CHK_REQ_PIN, false);
    JsEnable(hDlg, IDC_TXT_PIN, JsChecked(hDlg, IDC_CHK_REQ_PIN));
  } else {
    VEnablePinGroup(FALSE);
  }
}

// Radios of modes the printer lacks are removed; the others close up.
void CCVJobStorageTab::VRemoveUnsupportedModes(PRIVATEDEVMODE* pdm) {
  // All places are measured before a radio is moved, as moving one changes what a later
  // measurement would find. They are converted from screen to dialog coordinates, which
  // SetWindowPos expects for a child window.
  RECT slots[5] = {};
  for (int m = 0; m < 5; m++) {
    HWND h = GetDlgItem(m_hDlg, kModeRadios[m]);
    if (h == nullptr) continue;
    GetWindowRect(h, &slots[m]);
    MapWindowPoints(nullptr, m_hDlg, reinterpret_cast<POINT*>(&slots[m]), 2);
  }
  // The printer has two sets of flags, one for when the hard disk is installed and one for when it
  // is not.
  const DWORD* flags = pdm->dwHardDiskInstalled != 0 ? pdm->adwJRHDInstalled : pdm->adwJRHDNotInstalled;
  bool fRemovedOwn = false;
  int next = 0;
  for (int m = 0; m < 5; m++) {
    HWND h = GetDlgItem(m_hDlg, kModeRadios[m]);
    if (h == nullptr) continue;
    // Tells a mode refused by its own flag from one that BIsJobRetentionModeOffered refuses
    // although its flag is set.
    const bool fOwn = flags[m] == 0;
    if (!CCVCommon::BIsJobRetentionModeOffered(pdm, static_cast<DWORD>(m))) {
      if (fOwn) fRemovedOwn = true;
      DestroyWindow(h);
      continue;
    }
    // The index advances only for radios that are kept, so they move up without gaps. With modes 1
    // and 3 removed, mode 2 takes place 1 and mode 4 takes place 2.
    const RECT& r = slots[next++];
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  }
  if (fRemovedOwn && (pdm->dwJobRetentionMode == 3 || pdm->dwJobRetentionMode == 4)) pdm->dwJobRetentionMode = 0;
}

// ---- names

// Leaving the user-name field: a text the panel cannot show is rewritten
// with '~'; one that would be all '~' becomes the automatic name.
void CCVJobStorageTab::VSanitizeUserName(bool fOnLeave) {
  HWND hDlg = m_hDlg;
  // The automatic name was sanitized when it was worked out, so there is nothing to check.
  if (JsChecked(hDlg, IDC_RB_USER_AUTO)) return;
  WCHAR sz[260] = {};
  GetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, sz, 258);
  if (sz[0] == 0) {
    if (!fOnLeave) return;
    // An empty field means the automatic name, but only once the user has left the field.
    SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, m_szAutoUserName);
    JsCheck(hDlg, IDC_RB_USER_AUTO, true);
    JsCheck(hDlg, IDC_RB_USER_CUSTOM, false);
  } else if (CCVCommon::BSanitizePJLText(sz, m_szEncoding)) {
    if (sz[0] == 0) {
      SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, m_szAutoUserName);
      JsCheck(hDlg, IDC_RB_USER_AUTO, true);
      JsCheck(hDlg, IDC_RB_USER_CUSTOM, false);
      SetFocus(GetDlgItem(hDlg, IDC_RB_USER_AUTO));
    } else {
      // The field is rewritten before the message box takes the focus, so an EN_KILLFOCUS raised
      // by that change sees the new text and not the one just replaced.
      SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, sz);
    }
    WCHAR szText[300] = {}, szCaption[300] = {};
    if (!BLoadString(1123, szText))
      lstrcpynW(szText,
                u"One or more characters entered are not displayable on the control panel, and have been replaced "
                u"with a '~'",
                300);
    if (!BLoadString(1124, szCaption)) lstrcpynW(szCaption, u"Error", 300);
    MessageBoxW(hDlg, szText, szCaption, MB_ICONINFORMATION);
    SetFocus(GetDlgItem(hDlg, IDC_TXT_USER_NAME));
  }
  // The text decides and not the radio clicked: typing exactly the automatic name puts the radio
  // back on automatic.
  const bool fCustom = JsText(hDlg, IDC_TXT_USER_NAME) != m_szAutoUserName;
  JsCheck(hDlg, IDC_RB_USER_CUSTOM, fCustom);
  JsCheck(hDlg, IDC_RB_USER_AUTO, !fCustom);
}

void CCVJobStorageTab::VSanitizeJobName(bool fOnLeave) {
  HWND hDlg = m_hDlg;
  WCHAR sz[260] = {};
  GetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, sz, 258);
  if (sz[0] == 0) {
    // The high bit of GetKeyState tells that Shift is down, as when going back with Shift+Tab. The
    // field then stays empty, and VStoreControls puts in the automatic name when the page is left.
    if (fOnLeave && !(GetKeyState(VK_SHIFT) & 0x8000)) {
      SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, m_szAutoJobName);
      JsCheck(hDlg, IDC_RB_JOB_AUTO, true);
      JsCheck(hDlg, IDC_RB_JOB_CUSTOM, false);
    }
    return;
  }
  // Unlike the user name, an unchanged text returns at once and leaves the radios as the EN_CHANGE
  // handler set them.
  if (!CCVCommon::BSanitizePJLText(sz, m_szEncoding)) return;
  if (sz[0] == 0) {
    SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, m_szAutoJobName);
    JsCheck(hDlg, IDC_RB_JOB_AUTO, true);
    JsCheck(hDlg, IDC_RB_JOB_CUSTOM, false);
    SetFocus(GetDlgItem(hDlg, IDC_RB_JOB_AUTO));
  } else {
    SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, sz);
    const bool fCustom = lstrcmpW(sz, m_szAutoJobName) != 0;
    JsCheck(hDlg, IDC_RB_JOB_CUSTOM, fCustom);
    JsCheck(hDlg, IDC_RB_JOB_AUTO, !fCustom);
    if (!fCustom) SetFocus(GetDlgItem(hDlg, IDC_RB_JOB_AUTO));
  }
  WCHAR szText[300] = {}, szCaption[300] = {};
  if (!BLoadString(1123, szText))
    lstrcpynW(szText,
              u"One or more characters entered are not displayable on the control panel, and have been replaced with "
              u"a '~'",
              300);
  if (!BLoadString(1124, szCaption)) lstrcpynW(szCaption, u"Error", 300);
  MessageBoxW(hDlg, szText, szCaption, MB_ICONINFORMATION);
  SetFocus(GetDlgItem(hDlg, IDC_TXT_JOB_NAME));
}

// ---- storing and comparing

void CCVJobStorageTab::VStoreControls(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* s = JsState(pParams);
  HWND hDlg = m_hDlg;
  // Comes first because sanitizing can change both the texts and the radios that are read below.
  // An empty name is left to the name step further down.
  if (!JsChecked(hDlg, IDC_RB_USER_AUTO) && !JsText(hDlg, IDC_TXT_USER_NAME).empty()) VSanitizeUserName(true);
  if (!JsChecked(hDlg, IDC_RB_JOB_AUTO) && !JsText(hDlg, IDC_TXT_JOB_NAME).empty()) VSanitizeJobName(true);
  // Reads the controls afresh, which also picks up states that code set without raising an event,
  // such as the PIN box that a private job checks. The PIN number is not read here; the PIN edit's
  // EN_CHANGE keeps it current.
  s->dwJobRetentionMode = JsModeOfRadios(hDlg);
  s->dwShowJobStorageDialog = JsChecked(hDlg, IDC_CHK_DISPLAY_JOB_ID) ? 1 : 0;
  s->dwUserNameChosen = JsChecked(hDlg, IDC_RB_USER_CUSTOM) ? 1 : 0;
  s->dwJobStorageWord3032 = JsChecked(hDlg, IDC_RB_JOB_CUSTOM) ? 1 : 0;
  s->dwPinRequired = JsChecked(hDlg, IDC_CHK_REQ_PIN) ? 1 : 0;
  auto name = [&](int id, LPWSTR pszOut, LPCWSTR pszAuto, DWORD* pdwCustom) {
    WCHAR sz[260] = {};
    GetDlgItemTextW(hDlg, id, sz, 258);
    // An empty name is stored as the automatic one and its custom flag is cleared. The flags must
    // therefore be read from the radios before this runs, not after.
    if (sz[0] == 0) {
      lstrcpynW(sz, pszAuto, 257);
      *pdwCustom = 0;
    }
    if (!Utf8()) BConvertToPanelChars(sz, pszAuto);
    lstrcpynW(pszOut, sz, 257);
  };
  name(IDC_TXT_USER_NAME, s->szUserName, m_szAutoUserName, &s->dwUserNameChosen);
  name(IDC_TXT_JOB_NAME, s->szJobName, m_szAutoJobName, &s->dwJobStorageWord3032);
  WCHAR szReplace[300] = {}, szSelected[300] = {};
  if (!BLoadString(4415, szReplace)) lstrcpynW(szReplace, u"Replace Existing File", 300);
  GetDlgItemTextW(hDlg, IDC_CBO_SOFT_FWARE, szSelected, 300);
  // Compared by text and without regard to case; a selection other than the replacing entry is
  // stored as 1.
  s->dwJobStorageWord3048 = lstrcmpiW(szSelected, szReplace) == 0 ? 0 : 1;
}

// TRUE means that the comparison was made, not that something differs; the outcome goes to the
// sheet as a message. FALSE is returned only when there is no work copy to compare with.
BOOL CCVJobStorageTab::BNotifySheetIfChanged(CVPAGEPARAMS* pParams) {
  PRIVATEDEVMODE* w = JsWork(this);
  if (m_pSheetParam == nullptr || w == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  PRIVATEDEVMODE* s = JsState(pParams);
  HWND hDlg = m_hDlg;
  // Once one difference is found the remaining comparisons are skipped.
  bool changed = JsModeOfRadios(hDlg) != w->dwJobRetentionMode;
  changed = changed || (JsChecked(hDlg, IDC_CHK_REQ_PIN) ? 1u : 0u) != w->dwPinRequired;
  changed = changed || (JsChecked(hDlg, IDC_CHK_DISPLAY_JOB_ID) ? 1u : 0u) != w->dwShowJobStorageDialog;
  changed = changed || s->dwUserNameChosen != w->dwUserNameChosen ||
            s->dwJobStorageWord3032 != w->dwJobStorageWord3032 ||
            s->dwShowJobStorageDialog != w->dwShowJobStorageDialog;
  auto differs = [&](int id, LPCWSTR pszStored, LPCWSTR pszAuto) {
    WCHAR sz[260] = {};
    GetDlgItemTextW(hDlg, id, sz, 258);
    // The text gets the same treatment as in VStoreControls before it is compared, so an empty
    // field does not count as a change when the automatic name is stored.
    if (sz[0] == 0) lstrcpynW(sz, pszAuto, 257);
    if (!Utf8()) BConvertToPanelChars(sz, pszAuto);
    return lstrcmpW(sz, pszStored) != 0;
  };
  changed = changed || differs(IDC_TXT_USER_NAME, w->szUserName, m_szAutoUserName);
  changed = changed || differs(IDC_TXT_JOB_NAME, w->szJobName, m_szAutoJobName);
  if (w->dwHasDuplicateJobNameOverride == 1)
    changed = changed || (DWORD)SendDlgItemMessageW(hDlg, IDC_CBO_SOFT_FWARE, CB_GETCURSEL, 0, 0) != w->dwJobStorageWord3048;
  // Compared as numbers, so an empty field equals a stored PIN of 0.
  changed = changed || JsPinOf(JsText(hDlg, IDC_TXT_PIN)) != w->dwPin;
  CCVOemUI* pPlugin = JsPlugin(pParams);
  // A quick set that changed the sheet keeps it marked as changed, even if the controls of this
  // page match the work copy.
  if (pPlugin != nullptr && pPlugin->m_QuickSets.m_bSheetChanged) changed = true;
  SendMessageW(GetParent(hDlg), changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(hDlg), 0);
  return TRUE;
}

BOOL CCVJobStorageTab::BCheckPin() {
  HWND hDlg = m_hDlg;
  // Testing the length is enough: the EN_CHANGE handler lets only digits stand and the edit takes
  // four characters. "123" is refused and "0000" passes. With the box unchecked any PIN is
  // accepted.
  if (!JsChecked(hDlg, IDC_CHK_REQ_PIN) || JsText(hDlg, IDC_TXT_PIN).size() >= 4) return TRUE;
  WCHAR szText[300] = {}, szCaption[300] = {};
  if (!BLoadString(5443, szText))
    lstrcpynW(szText,
              u"The Personal Identification Number (PIN) was not accepted. A valid PIN number must have exactly four "
              u"digits.",
              300);
  if (!BLoadString(3889, szCaption)) lstrcpynW(szCaption, u"For Your Information", 300);
  MessageBoxW(hDlg, szText, szCaption, MB_ICONERROR);
  HWND hPin = GetDlgItem(hDlg, IDC_TXT_PIN);
  // The refused PIN is selected so that the next digit typed replaces it.
  SendMessageW(hPin, EM_SETSEL, 0, -1);
  SetFocus(hPin);
  return FALSE;
}

// ---- commands

void CCVJobStorageTab::VOnModeClicked(CVPAGEPARAMS* pParams, int iMode) {
  PRIVATEDEVMODE* s = JsState(pParams);
  HWND hDlg = m_hDlg;
  CCVUIContext* ctx = JsCtx(pParams);
  const bool fIfExists = s->dwHasDuplicateJobNameOverride == 1 && s->dwDuplicateJobNameSWFW == 1;
  VSetItemText(kModeTexts[iMode]);
  VEnableModeGroups(iMode != 0);
  if (iMode == 0) {
    JsUseAutomaticNames(hDlg, s, m_szAutoUserName, m_szAutoJobName);
    // Emptying the field raises EN_CHANGE, which sets the stored PIN to 0.
    SetDlgItemTextW(hDlg, IDC_TXT_PIN, u"");
  }
  if (m_fPinAvailable) {
    if (iMode == 0 || iMode == 1 || iMode == 3) {
      VEnablePinGroup(FALSE);
      JsCheck(hDlg, IDC_CHK_REQ_PIN, false);
      // CheckDlgButton sends no BN_CLICKED, so the setting has to be cleared by hand along with
      // the box.
      s->dwPinRequired = 0;
    } else if (iMode == 2) {
      VEnablePinGroup(TRUE);
      if (ctx->BHasCurrentOption(u"CVJobAccWoPin")) {
        // Where a private job may go without a PIN the box starts unchecked and the edit greyed;
        // checking the box opens the edit.
        JsCheck(hDlg, IDC_CHK_REQ_PIN, false);
        JsEnable(hDlg, IDC_CHK_REQ_PIN, true);
        JsEnable(hDlg, IDC_TXT_PIN, false);
      } else {
        JsCheck(hDlg, IDC_CHK_REQ_PIN, true);
        JsEnable(hDlg, IDC_CHK_REQ_PIN, false);
      }
      SetFocus(GetDlgItem(hDlg, IDC_TXT_PIN));
    } else {
      VEnablePinGroup(TRUE);
      HWND hPin = GetDlgItem(hDlg, IDC_TXT_PIN);
      // A stored job keeps the box as it is: checked, the PIN is selected ready for typing;
      // unchecked, the edit is greyed again because the group call has just enabled it.
      if (JsChecked(hDlg, IDC_CHK_REQ_PIN)) {
        SendMessageW(hPin, EM_SETSEL, 0, -1);
        SetFocus(hPin);
      } else {
        EnableWindow(hPin, FALSE);
      }
    }
  }
  if (fIfExists) VEnableIfExistsGroup(iMode != 0);
  s->dwJobRetentionMode = (DWORD)iMode;
}

BOOL CCVJobStorageTab::BOnCommand(CVPAGEPARAMS* pParams, WORD wId, WORD wCode) {
  PRIVATEDEVMODE* s = JsState(pParams);
  HWND hDlg = m_hDlg;
  // The fields are still being filled, so these events do not come from the user.
  if (m_fInitialising) return FALSE;
  switch (wId) {
    case IDC_TXT_USER_NAME:
    case IDC_TXT_JOB_NAME: {
      const bool fUser = wId == IDC_TXT_USER_NAME;
      LPCWSTR pszAuto = fUser ? m_szAutoUserName : m_szAutoJobName;
      if (wCode == EN_CHANGE) {
        WCHAR sz[260] = {};
        GetDlgItemTextW(hDlg, wId, sz, 258);
        DWORD& dwCustom = fUser ? s->dwUserNameChosen : s->dwJobStorageWord3032;
        // The radio follows the text while the user types: a text that differs from the automatic
        // name counts as custom.
        if (lstrcmpW(sz, pszAuto) != 0) {
          JsCheck(hDlg, fUser ? IDC_RB_USER_CUSTOM : IDC_RB_JOB_CUSTOM, true);
          JsCheck(hDlg, fUser ? IDC_RB_USER_AUTO : IDC_RB_JOB_AUTO, false);
          dwCustom = 1;
        } else {
          dwCustom = 0;
        }
        // Without UTF-8 a text the panel cannot show is stored as the automatic name, though the
        // field still shows what was typed. When the field is left, sanitizing rewrites its text
        // and the new EN_CHANGE stores that.
        if (!Utf8()) BConvertToPanelChars(sz, pszAuto);
        lstrcpynW(fUser ? s->szUserName : s->szJobName, sz, 257);
        BNotifySheetIfChanged(pParams);
      } else if (wCode == EN_SETFOCUS && !fUser && JsChecked(hDlg, IDC_RB_JOB_AUTO)) {
        // Entering the job name while it is automatic clears the field for typing. If nothing is
        // typed, leaving the field brings the automatic name back.
        SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, u"");
        JsCheck(hDlg, IDC_RB_JOB_AUTO, false);
        JsCheck(hDlg, IDC_RB_JOB_CUSTOM, true);
      } else if (wCode == EN_KILLFOCUS) {
        if (fUser) VSanitizeUserName(true);
        else VSanitizeJobName(true);
      }
      return TRUE;
    }
    case IDC_TXT_PIN: {
      if (wCode != EN_CHANGE) return FALSE;
      HWND hPin = GetDlgItem(hDlg, IDC_TXT_PIN);
      std::u16string text = JsText(hDlg, IDC_TXT_PIN);
      if (!text.empty() && !CCVUIBase::BIsDigitString(text.c_str())) {
        // One character that is not a digit resets the whole field, and the caret goes to the end.
        // The local text is changed as well, so the PIN stored below matches the field.
        SetWindowTextW(hPin, u"0000");
        SendMessageW(hPin, EM_SETSEL, 4, 4);
        text = u"0000";
      }
      s->dwPin = JsPinOf(text);
      BNotifySheetIfChanged(pParams);
      return TRUE;
    }
    case IDC_CBO_SOFT_FWARE: {
      HWND hCombo = GetDlgItem(hDlg, IDC_CBO_SOFT_FWARE);
      // The list is widened when it opens; the return below does not concern it, as only a new
      // selection is stored.
      if (wCode == CBN_DROPDOWN) CCVUIBase::VFitComboDropWidth(hCombo);
      if (wCode != CBN_SELCHANGE) return FALSE;
      WCHAR szReplace[300] = {}, szSelected[300] = {};
      if (!BLoadString(4415, szReplace)) lstrcpynW(szReplace, u"Replace Existing File", 300);
      const int iSel = (int)SendMessageW(hCombo, CB_GETCURSEL, 0, 0);
      // With no selection the text stays empty, which is stored as 1 below.
      if (iSel >= 0) SendMessageW(hCombo, CB_GETLBTEXT, (WPARAM)iSel, reinterpret_cast<LPARAM>(szSelected));
      s->dwJobStorageWord3048 = lstrcmpiW(szSelected, szReplace) == 0 ? 0 : 1;
      BNotifySheetIfChanged(pParams);
      return TRUE;
    }
    default: break;
  }
  // Only clicks are left to handle; the edits and the list have returned above.
  if (wCode != BN_CLICKED) return FALSE;
  switch (wId) {
    case IDC_RB_OFF: VOnModeClicked(pParams, 0); break;
    case IDC_RB_PROOF_AND_HOLD: VOnModeClicked(pParams, 1); break;
    case IDC_RB_PRIVATE_JOB: VOnModeClicked(pParams, 2); break;
    case IDC_RB_QUICK_COPY: VOnModeClicked(pParams, 3); break;
    case IDC_RB_STORED_JOB: VOnModeClicked(pParams, 4); break;
    case IDC_CHK_REQ_PIN:
      s->dwPinRequired = JsChecked(hDlg, IDC_CHK_REQ_PIN) ? 1 : 0;
      // The PIN edit follows the box only while the PIN controls are shown.
      if (m_fPinAvailable) JsEnable(hDlg, IDC_TXT_PIN, s->dwPinRequired != 0);
      break;
    case IDC_RB_USER_AUTO:
      SetDlgItemTextW(hDlg, IDC_TXT_USER_NAME, m_szAutoUserName);
      JsCheck(hDlg, IDC_RB_USER_AUTO, true);
      JsCheck(hDlg, IDC_RB_USER_CUSTOM, false);
      s->dwUserNameChosen = 0;
      break;
    case IDC_RB_USER_CUSTOM: {
      HWND h = GetDlgItem(hDlg, IDC_TXT_USER_NAME);
      // The present name is selected so that typing replaces it. If it is left unchanged, leaving
      // the field puts the radio back on automatic.
      SendMessageW(h, EM_SETSEL, 0, -1);
      SetFocus(h);
      s->dwUserNameChosen = JsChecked(hDlg, IDC_RB_USER_CUSTOM) ? 1 : 0;
      break;
    }
    case IDC_RB_JOB_AUTO:
      SetDlgItemTextW(hDlg, IDC_TXT_JOB_NAME, m_szAutoJobName);
      JsCheck(hDlg, IDC_RB_JOB_AUTO, true);
      JsCheck(hDlg, IDC_RB_JOB_CUSTOM, false);
      s->dwJobStorageWord3032 = 0;
      break;
    case IDC_RB_JOB_CUSTOM: {
      HWND h = GetDlgItem(hDlg, IDC_TXT_JOB_NAME);
      SetFocus(h);
      // Unlike the user name, the job name is emptied, so the user starts with a blank field.
      SetWindowTextW(h, u"");
      s->dwJobStorageWord3032 = JsChecked(hDlg, IDC_RB_JOB_CUSTOM) ? 1 : 0;
      break;
    }
    case IDC_CHK_DISPLAY_JOB_ID: s->dwShowJobStorageDialog = JsChecked(hDlg, IDC_CHK_DISPLAY_JOB_ID) ? 1 : 0; break;
    case IDC_BTN_HELP: {
      PRIVATEDEVMODE* w = JsWork(this);
      if (w != nullptr) CCVCommon::VShowHelpTopicForControl(m_hHelp, IDC_BTN_HELP, 15243, w->szHelpPath);
      return TRUE;
    }
    default: return FALSE;
  }
  // Reached by the radios and check boxes; the edits and the list notify the sheet in their own
  // cases.
  BNotifySheetIfChanged(pParams);
  return FALSE;
}

LRESULT CCVJobStorageTab::LOnNotify(CVPAGEPARAMS* pParams, UINT uCode) {
  CCVUIContext* ctx = JsCtx(pParams);
  CCVOemUI* pPlugin = JsPlugin(pParams);
  PRIVATEDEVMODE* w = JsWork(this);
  switch (uCode) {
    case PSN_RESET: SendMessageW(GetParent(m_hDlg), PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hDlg), 0); return 0;
    case PSN_KILLACTIVE:
      // TRUE keeps the page active, so a PIN that is too short has to be corrected before the user
      // can change pages or press OK.
      if (!BCheckPin()) return TRUE;
      // The sheet sends this notification to the active page before PSN_APPLY too, so the settings
      // are complete when the apply runs.
      VStoreControls(pParams);
      w->lStartPage = (LONG)kJobStorageTitleId;
      return FALSE;
    case PSN_SETACTIVE: {
      // Settings may have changed while another page was active, so the controls are filled again.
      VUpdateControls(pParams);
      if (pPlugin != nullptr) pPlugin->m_QuickSets.VRefreshCombo(m_hQsCombo, m_hQsSave, m_hQsDelete);
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_JOBSTORAGE_2);
      // Remembers the highest index among the pages shown so far; the apply below uses it to find
      // the last page.
      if (ctx->m_iHighestPageIndex < iIndex) ctx->m_iHighestPageIndex = iIndex;
      return 0;
    }
    case PSN_APPLY: {
      const int iIndex = ctx->IGetPageIndex(w, CV_PAGE_JOBSTORAGE_2);
      const DWORD mode = JsState(pParams)->dwJobRetentionMode;
      // Other modes take no PIN and are not checked. This return value stops the apply and leaves
      // the user on the page.
      if ((mode == 2 || mode == 4) && !BCheckPin()) return PSNRET_INVALID_NOCHANGEPAGE;
      ctx->VResolveConstrainedSelections();
      ctx->IRenotifyConstrainedSelections();
      // Each page that was created gets its own PSN_APPLY. The work for the whole sheet is done
      // here only if this is the highest page shown: with indexes 2 and 5 visited, the page at 5
      // does it.
      const bool fLast = iIndex == ctx->m_iHighestPageIndex;
      if (fLast && pPlugin != nullptr) pPlugin->VSyncAfterPageChange();
      // The changes of the quick set are now applied, so the flag must no longer hold the sheet in
      // its changed state.
      if (pPlugin != nullptr) pPlugin->m_QuickSets.m_bSheetChanged = FALSE;
      const LRESULT result = LReportSheetResult(iIndex);
      if (fLast && pPlugin != nullptr) pPlugin->VExportPreConfiguration(u"Printing/");
      return result;
    }
    default: return 0;
  }
}

// ---- help

void CCVJobStorageTab::VShowHelp(HWND hwndControl) {
  // Pairs of control and help topic, closed by a pair of zeros. Group boxes and plain labels
  // mostly carry -1, while the label of the existing-name choice shares the topic of its list.
  static const int kTable[][2] = {
      {IDC_RB_OFF, 15125}, {IDC_RB_PROOF_AND_HOLD, 15124}, {IDC_RB_PRIVATE_JOB, 15126}, {IDC_RB_QUICK_COPY, 15127},
      {IDC_RB_STORED_JOB, 15128}, {IDC_CHK_REQ_PIN, 15253}, {IDC_TXT_USER_NAME, 15215}, {IDC_TXT_JOB_NAME, 15218},
      {IDC_TXT_PIN, 15410}, {IDC_RB_USER_AUTO, 15213}, {IDC_RB_USER_CUSTOM, 15214}, {IDC_RB_JOB_AUTO, 15216},
      {IDC_RB_JOB_CUSTOM, 15217}, {IDC_CHK_DISPLAY_JOB_ID, 15219}, {IDC_GB_PIN, -1}, {IDC_GB_USERNAME, -1},
      {IDC_GB_JOBNAME, -1}, {IDC_GB_PIN, -1}, {IDC_GB_JOB_NOTIFICATION, -1}, {IDC_GB_JOB_RET_MODE, -1},
      {IDC_STA_DETAILS, -1}, {IDC_STA_TEXT, -1}, {IDC_STAT_JOBID_USER_NAME, -1}, {IDC_STAT_JOBID_JOB_NAME, -1},
      {IDC_STA_PIN_NUM, -1}, {IDC_BTN_HELP, 15054}, {485, 15208}, {489, 15209}, {490, 15210}, {483, -1},
      {IDC_CBO_SOFT_FWARE, 15467}, {IDC_STAT_JOBNAME_EXISTS, 15467}, {IDC_CVLOGO_HOLDER, -1}, {0, 0},
  };
  PRIVATEDEVMODE* w = JsWork(this);
  if (w != nullptr)
    CCVUIBase::BShowControlHelp(hwndControl, kTable, (int)(sizeof kTable / sizeof kTable[0]), w->szHelpPath, m_hDlg);
}

INT_PTR CALLBACK CCVJobStorageTab::IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CVPAGEPARAMS* pParams = PPageParamsOf(hDlg, uMsg, lParam);
  auto* page = pParams != nullptr ? static_cast<CCVJobStorageTab*>(pParams->apv[0]) : nullptr;
  // Stops messages that come without a block, so the handlers below can use the page, the context
  // and the work copy without testing them again.
  if (page == nullptr || JsCtx(pParams) == nullptr || page->m_pSheetParam == nullptr ||
      page->m_pSheetParam->pOEMDM == nullptr) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (uMsg) {
    case WM_INITDIALOG: return page->BInitDialog(hDlg, pParams);
    case WM_COMMAND: page->BOnCommand(pParams, LOWORD(wParam), HIWORD(wParam)); return FALSE;
    case WM_NOTIFY:
      // Done before the notification is handled, because it enables the PIN controls; on
      // PSN_SETACTIVE VUpdateControls then has the last word on their state.
      if (lParam != 0) page->VUpdatePinAvailability();
      return IAnswerPageNotify(hDlg, lParam, [&](UINT uCode) { return page->LOnNotify(pParams, uCode); });
    case WM_HELP:
    case WM_CONTEXTMENU: page->VShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam)); return TRUE;
    case WM_PAINT: {
      CCVOemUI* pPlugin = JsPlugin(pParams);
      VPaintPageLogo(hDlg, pPlugin != nullptr ? pPlugin->m_hResourceModule : nullptr, IDC_CVLOGO_HOLDER);
      return 0;
    }
    default: return FALSE;
  }
}
