/*
 * Keeps a remembered option for each driver feature and carries it between the driver and the
 * dialog items that show it. The base class holds the state, the bindings and the driver access; a
 * policy table and a few overrides decide what is written and which items change. A control gets
 * its keyword and context first, then an option, and is attached while a dialog is open. Attaching
 * ends in VRefreshAttached, which applies the kept enabled state, reads the driver's option and
 * sets it again through the virtual methods. VReset lets go of the dialog but keeps the option,
 * the keyword and the context for the next attach.
 */
#include "oemui/ui/core/constraints/featurecontrols.h"

#include <new>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/uicontext.h"

namespace {

constexpr DWORD kDocumentMode = 1;  // option writes on the document sheet

const char16_t* const kEnabledDisabled[] = {u"Enabled", u"Disabled", nullptr};
const char16_t* const kTrueFalse[] = {u"True", u"False", nullptr};
const char16_t* const kGlossValues[] = {u"Off", u"EconoMode", u"WholePage", nullptr};
const char16_t* const kGrayValues[] = {u"FALSE", u"GrayandBlackInks", u"FullSetofInks", nullptr};
// BIsClassValue compares literally and would match "*" with an asterisk alone. The two classes
// that use such a list override BSetOption and do not call it.
const char16_t* const kMarginValues[] = {u"*", nullptr};  // any value (see the class)
const char16_t* const kLayoutValues[] = {u"*", nullptr};

// The loops over item lists stop at 0, so an empty list still needs this one entry.
const int kNoItems[] = {0};
const int kMarginItems[] = {IDC_RB_BORDERLESS, IDC_RB_AUTO_PRINTER, IDC_RB_MANUALLY_PRINTER, 0};
const int kGrayItems[] = {IDC_CBO_GRAYSCALE, 0};
const int kMorePassesItems[] = {IDC_PQ_CHECK_MORE_PASSES, 0};
const int kGlossItems[] = {IDC_PQ_CBO_GLOSS_ENHANCER, IDC_PQ_STATIC_GLOSS_ENHANCER, 0};
const int kCropItems[] = {IDC_CHK_ENABLE_CROP_LINES_SUI, 0};
const int kLayoutItems[] = {IDC_RB_OVERSIZE_MARGINS, IDC_RB_CLIP, IDC_RB_STANDARD, 0};
const int kMaxDetailItems[] = {IDC_PQ_CHECK_MAX_DETAIL, 0};
const int kEconomodeItems[] = {IDC_PQ_CHECK_ECONOMODE, 0};
const int kCutterItems[] = {IDC_CHK_DISABLE_AUTO_CUTTER_SUI, 0};
const int kSaveRollItems[] = {IDC_CHK_SAVE_ROLL_PAPER_SUI, 0};
const int kRemoveMarginItems[] = {IDC_CHK_REMOVE_MARGINS_SUI, 0};
const int kAutorotateItems[] = {IDC_CHK_AUTOROTATE_SUI, 0};

// The last two values are fTip and fUncheck. With TRUE, TRUE, as for CVMaximumDetail, pending
// bubble messages keep the item disabled and disabling clears its check mark; with FALSE, TRUE, as
// for CVMorePasses, messages are not consulted. Controls keep a reference to their row, so the
// rows must outlive them.
const CVCONTROLPOLICY kPrintWithMargins{u"CVPrintWithMargins", kMarginValues, kMarginItems, TRUE, FALSE};
const CVCONTROLPOLICY kPrintInGrayScale{u"CVPrintInGrayScale", kGrayValues, kGrayItems, FALSE, FALSE};
const CVCONTROLPOLICY kMorePasses{u"CVMorePasses", kEnabledDisabled, kMorePassesItems, FALSE, TRUE};
const CVCONTROLPOLICY kGlossEnhancer{u"CVQKDGlossEnhancer", kGlossValues, kGlossItems, TRUE, FALSE};
const CVCONTROLPOLICY kEnableCropLines{u"CVEnableCropLines", kTrueFalse, kCropItems, TRUE, FALSE};
const CVCONTROLPOLICY kPageSize{u"PageSize", nullptr, kNoItems, FALSE, FALSE};
const CVCONTROLPOLICY kLayoutType{u"CVLayoutType", kLayoutValues, kLayoutItems, FALSE, FALSE};
const CVCONTROLPOLICY kMaximumDetail{u"CVMaximumDetail", kEnabledDisabled, kMaxDetailItems, TRUE, TRUE};
const CVCONTROLPOLICY kEconomode{u"CVEconomode", kEnabledDisabled, kEconomodeItems, TRUE, TRUE};
const CVCONTROLPOLICY kDisableAutoCutter{u"CVDisableAutoCutter", kTrueFalse, kCutterItems, TRUE, FALSE};
const CVCONTROLPOLICY kSaveRollPaper{u"CVSaveRollPaper", kTrueFalse, kSaveRollItems, TRUE, TRUE};
const CVCONTROLPOLICY kRemoveMargins{u"CVRemoveMarginsBetweenPages", kTrueFalse, kRemoveMarginItems, FALSE, TRUE};
const CVCONTROLPOLICY kAutorotate{u"CVAutorotate", kTrueFalse, kAutorotateItems, FALSE, TRUE};
const CVCONTROLPOLICY kMediaType{u"MediaType", nullptr, kNoItems, FALSE, FALSE};

bool ControlSameNoCase(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && lstrcmpiW(a, b) == 0; }

// Copies at most 255 characters; TRUE when the whole text fit.
BOOL CopyCut255(LPWSTR psz256, LPCWSTR pszText) {
  // The size of 256 includes the terminator. Null is stored as an empty text and counts as
  // success.
  lstrcpynW(psz256, pszText != nullptr ? pszText : u"", 256);
  return pszText == nullptr || lstrlenW(pszText) < 255;
}

// Set at the first attach of a gray-scale control in the process.
bool g_fGrayScaleAttached = false;

}  // namespace

// ---- bindings

CCVControlBinding::CCVControlBinding(LPCWSTR pszOption, HWND hwnd, int iId) {
  // On bad input the members keep their defaults: empty option, null window, id 0.
  if (pszOption == nullptr || !IsWindow(hwnd) || iId == 0) return;
  lstrcpynW(m_szOption, pszOption, 256);
  m_hwnd = hwnd;
  m_iId = iId;
}

BOOL CCVControlBinding::BGetBindingOption(LPWSTR pszOut, int cch) const {
  if (pszOut == nullptr || cch <= 0) return FALSE;
  lstrcpynW(pszOut, m_szOption, cch);
  // The text is copied even when it has to be cut, and FALSE reports the cut. "AllOptions" has 10
  // characters, so a buffer of 10 receives 9 of them and gives FALSE, while 11 is enough.
  return lstrlenW(m_szOption) < cch;
}
BOOL CCVControlBinding::BGetBindingWindow(HWND* phwnd) const {
  if (phwnd == nullptr) return FALSE;
  *phwnd = m_hwnd;
  return TRUE;
}
BOOL CCVControlBinding::BGetBindingId(int* piId) const {
  if (piId == nullptr) return FALSE;
  *piId = m_iId;
  return TRUE;
}

// ---- the base

CCVFeatureControl::CCVFeatureControl() : m_pTip(new (std::nothrow) CCVFeatureTip) {}

CCVFeatureControl::~CCVFeatureControl() {
  VDeleteBindings();
  delete m_pTip;
}

// The array holds the pointers as plain integers and does not free the objects, so they are
// deleted one by one. Setting the size to 0 lets the destructor run this again after VReset
// without a double delete.
void CCVFeatureControl::VDeleteBindings() {
  for (INT_PTR i = 0; i < m_Bindings.IGetCount(); i++) delete PBinding(i);
  m_Bindings.VSetSize(0);
}

BOOL CCVFeatureControl::BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2) {
  CopyCut255(m_szKeyword, pszFeature);
  if (m_pTip != nullptr) m_pTip->BCreateIcon(h1, h2);
  return TRUE;
}

// Turns the id into a window and calls the virtual BAttach, so a derived class's own attach steps
// run on this path too.
BOOL CCVFeatureControl::BAttachDlgItem(HWND hwndDialog, int iId) {
  if (!IsWindow(hwndDialog) || iId == 0) return FALSE;
  HWND hwndItem = GetDlgItem(hwndDialog, iId);
  if (hwndItem == nullptr) return FALSE;
  return BAttach(hwndDialog, hwndItem);
}

BOOL CCVFeatureControl::BAttach(HWND hwndDialog, HWND hwndItem) {
  if (!IsWindow(hwndDialog) || !IsWindow(hwndItem)) return FALSE;
  // The dialog is recorded before the icon is tried. A FALSE result can therefore still leave the
  // control attached, with BIsAttached answering TRUE.
  m_hDlg = hwndDialog;
  return m_pTip != nullptr && m_pTip->BAttachIcon(hwndDialog, hwndItem);
}

// The result tells just whether the icon was detached; the dialog and the bindings are dropped in
// either case. The enabled state stays as well, so a later attach can restore it.
BOOL CCVFeatureControl::VReset() {
  m_hDlg = nullptr;
  BOOL fDetached = m_pTip != nullptr && m_pTip->BDetachIcon();
  VDeleteBindings();
  return fDetached;
}

// Acts on the bound windows. The state is kept even with no bindings, and FALSE then says that no
// window was changed.
BOOL CCVFeatureControl::BEnable(BOOL fEnable) {
  for (INT_PTR i = 0; i < m_Bindings.IGetCount(); i++) EnableWindow(PBinding(i)->m_hwnd, fEnable);
  m_fEnabled = fEnable;
  return m_Bindings.IGetCount() > 0;
}

BOOL CCVFeatureControl::BSelectIndex(int iIndex) {
  if (iIndex < 0) return FALSE;
  m_iIndex = iIndex;
  return TRUE;
}

BOOL CCVFeatureControl::BStoreOption(LPCWSTR pszOption) { return CopyCut255(m_szOption, pszOption); }

BOOL CCVFeatureControl::BSetOption(LPCWSTR pszOption) { return BStoreOption(pszOption); }

// The buffer must hold 256 characters. It is emptied first, so a failed read leaves an empty text
// and not an old one.
BOOL CCVFeatureControl::BReadDriverOption(LPCWSTR pszFeature, LPWSTR psz256) const {
  psz256[0] = 0;
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  LPWSTR pszOption = nullptr;
  BOOL fOk = CCVCommon::IGetFeatureOption(m_pContext->m_pOEMUIParam, pszFeature, &pszOption) == CV_OPT_OK &&
             pszOption != nullptr;
  if (fOk) lstrcpynW(psz256, pszOption, 256);
  // The option text is released here whether or not the call succeeded, since a pointer may have
  // been set in both cases.
  if (pszOption != nullptr) LocalFree(pszOption);
  return fOk;
}

BOOL CCVFeatureControl::BSelectDriverOption(LPCWSTR pszFeature, LPCWSTR pszOption) const {
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  return CCVCommon::ISelectOptionByKeyword(m_pContext->m_pOEMUIParam, pszFeature, pszOption, kDocumentMode) ==
         CV_OPT_OK;
}

BOOL CCVFeatureControl::BSelectDriverIndex(LPCWSTR pszFeature, int iIndex) const {
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  return CCVCommon::ISelectOptionIndex(m_pContext->m_pOEMUIParam, pszFeature, iIndex, kDocumentMode) == CV_OPT_OK;
}

// On failure *plSel is left untouched.
BOOL CCVFeatureControl::BGetDriverItemSel(LPCWSTR pszFeature, LONG* plSel) const {
  if (m_pContext == nullptr || m_pContext->m_pOEMUIParam == nullptr) return FALSE;
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindFeatureOptItem(m_pContext->m_pOEMUIParam, pszFeature, &pItem) != CV_OPT_OK ||
      pItem == nullptr)
    return FALSE;
  *plSel = pItem->Sel;
  return TRUE;
}

BOOL CCVFeatureControl::BGetOption(LPWSTR pszOut, int cch) {
  WCHAR sz[256];
  // Reads by the keyword given to BSetFeature, whereas policy writes use the feature name in the
  // policy row. If the driver cannot be read, the option stored earlier is copied out and the
  // answer is still TRUE.
  if (BReadDriverOption(m_szKeyword, sz)) BStoreOption(sz);
  if (pszOut == nullptr || cch <= 0) return FALSE;
  lstrcpynW(pszOut, m_szOption, cch);
  return TRUE;
}

// Binds either a window, whose own id is looked up, or an id within the attached dialog. Binding
// by id therefore needs an attach first. Duplicates are not checked, so the same item can be bound
// twice.
BOOL CCVFeatureControl::BAddBinding(HWND hwnd, int iId, LPCWSTR pszOption) {
  if (pszOption == nullptr) return FALSE;
  CCVControlBinding* pBinding = nullptr;
  if (hwnd != nullptr && IsWindow(hwnd)) {
    // A valid window together with an id is refused. A handle that is no longer a window falls
    // through to the lookup by id.
    if (iId != 0) return FALSE;
    int iOwnId = GetDlgCtrlID(hwnd);
    if (iOwnId == 0) return FALSE;
    pBinding = new (std::nothrow) CCVControlBinding(pszOption, hwnd, iOwnId);
  } else {
    HWND hwndItem = iId != 0 && IsWindow(m_hDlg) ? GetDlgItem(m_hDlg, iId) : nullptr;
    if (hwndItem == nullptr) return FALSE;
    pBinding = new (std::nothrow) CCVControlBinding(pszOption, hwndItem, iId);
  }
  if (pBinding == nullptr) return FALSE;
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(pBinding);
  // Writing at the index equal to the count appends. The array now owns the binding.
  m_Bindings.VSetAtGrow(m_Bindings.IGetCount(), &v);
  return TRUE;
}

BOOL CCVFeatureControl::BRemoveBinding(HWND hwnd, int iId, LPCWSTR pszOption) {
  BOOL fRemoved = FALSE;
  // Runs from the end so that removing an entry does not shift one that is still to be looked at.
  // All matches are removed, not just the first.
  for (INT_PTR i = m_Bindings.IGetCount() - 1; i >= 0; i--) {
    CCVControlBinding* b = PBinding(i);
    // A given window decides the match alone; the id counts only when the window is null. The
    // option must match too, and a null option matches nothing.
    bool fMatch = hwnd != nullptr ? b->m_hwnd == hwnd : (iId != 0 && b->m_iId == iId);
    if (!fMatch || !ControlSameNoCase(b->m_szOption, pszOption)) continue;
    delete b;
    m_Bindings.VRemoveAt(i, 1);
    fRemoved = TRUE;
  }
  return fRemoved;
}

BOOL CCVFeatureControl::BGetKeyword(LPWSTR pszOut, int cch) const {
  if (pszOut == nullptr || cch <= 0) return FALSE;
  lstrcpynW(pszOut, m_szKeyword, cch);
  return TRUE;
}
BOOL CCVFeatureControl::BAddBubbleMessage(int iId) { return m_pTip != nullptr && m_pTip->BAddBubbleMessage(iId); }
BOOL CCVFeatureControl::BRemoveBubbleMessage(int iId) {
  return m_pTip != nullptr && m_pTip->BRemoveBubbleMessage(iId);
}
BOOL CCVFeatureControl::BSetContext(CCVUIContext* pContext) {
  if (pContext == nullptr) return FALSE;
  m_pContext = pContext;
  return TRUE;
}
BOOL CCVFeatureControl::BGetState(HWND* phwndDialog) const {
  if (phwndDialog == nullptr) return FALSE;
  *phwndDialog = m_hDlg;
  return TRUE;
}
BOOL CCVFeatureControl::BHasTipMessages() const { return m_pTip != nullptr && !m_pTip->BHasNoBubbleMessages(); }

// The IsWindow check covers a dialog that was destroyed without a VReset.
BOOL CCVFeatureControl::BIsAttached() const { return m_hDlg != nullptr && IsWindow(m_hDlg); }

// The calls are virtual, so each class applies its own rules here.
void CCVFeatureControl::VRefreshAttached() {
  BEnable(m_fEnabled);
  BGetOption(nullptr, 0);
  WCHAR sz[256];
  // BSetOption stores into m_szOption, so it gets a separate copy; otherwise source and
  // destination would be the same buffer.
  lstrcpynW(sz, m_szOption, 256);
  BSetOption(sz);
}

void CCVFeatureControl::VEnableItem(int iId, BOOL fEnable, BOOL fUncheck) const {
  HWND hwnd = GetDlgItem(m_hDlg, iId);
  // An item that the dialog does not contain is skipped.
  if (hwnd == nullptr) return;
  if (!fEnable && fUncheck) SendMessageW(hwnd, BM_SETCHECK, BST_UNCHECKED, 0);
  EnableWindow(hwnd, fEnable);
}

// ---- the shared policy

BOOL CCVPolicyControl::BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2) {
  // The base class would store null as an empty keyword; here it is refused and the old keyword
  // stays.
  if (pszFeature == nullptr) return FALSE;
  return CCVFeatureControl::BSetFeature(pszFeature, h1, h2);
}

BOOL CCVPolicyControl::BAttach(HWND hwndDialog, HWND hwndItem) {
  BOOL fAttached = CCVFeatureControl::BAttach(hwndDialog, hwndItem);
  // Runs even when the icon could not be attached, because the dialog may be recorded all the
  // same.
  VRefreshAttached();
  return fAttached;
}

BOOL CCVPolicyControl::BEnable(BOOL fEnable) {
  // While the tip has messages, a request to enable becomes a request to disable, and that result
  // is what m_fEnabled keeps. With one message pending, BEnable(TRUE) stores FALSE and disables
  // the items. Removing the message does not enable them; another BEnable(TRUE) is needed.
  if (m_Policy.fTip && fEnable) fEnable = m_pTip == nullptr || m_pTip->BHasNoBubbleMessages();
  m_fEnabled = fEnable;
  if (!BIsAttached()) return FALSE;
  for (const int* p = m_Policy.piItems; *p != 0; ++p) VEnableItem(*p, fEnable, m_Policy.fUncheck);
  return TRUE;
}

// Controls with this policy are set by option keyword; the classes that accept an index override
// this.
BOOL CCVPolicyControl::BSelectIndex(int) { return FALSE; }

BOOL CCVPolicyControl::BIsClassValue(LPCWSTR pszOption) const {
  if (m_Policy.ppszValues == nullptr || pszOption == nullptr) return FALSE;
  for (const char16_t* const* pp = m_Policy.ppszValues; *pp != nullptr; ++pp)
    if (ControlSameNoCase(*pp, pszOption)) return TRUE;
  return FALSE;
}

// Any text is remembered, but only a value from the policy list goes to the driver. For
// CVMorePasses "enabled" is written, as case does not matter, while "Other" is just stored. The
// result speaks of the storing alone, not of the driver write.
BOOL CCVPolicyControl::BSetOption(LPCWSTR pszOption) {
  BOOL fStored = BStoreOption(pszOption);
  if (m_pContext != nullptr && BIsClassValue(pszOption)) BSelectDriverOption(m_Policy.pszFeature, pszOption);
  return fStored;
}

// ---- print with margins

CCVPrintWithMarginsControl::CCVPrintWithMarginsControl() : CCVPolicyControl(kPrintWithMargins) {}

BOOL CCVPrintWithMarginsControl::BAttach(HWND hwndDialog, HWND hwndItem) {
  CCVFeatureControl::BAttach(hwndDialog, hwndItem);
  // The result reports this binding, not the icon, whose outcome is ignored.
  BOOL fBound = BAddBinding(hwndItem, 0, CV_BINDING_ALL_OPTIONS);
  VRefreshAttached();
  return fBound;
}

BOOL CCVPrintWithMarginsControl::BEnable(BOOL fEnable) {
  if (fEnable) fEnable = m_pTip == nullptr || m_pTip->BHasNoBubbleMessages();
  m_fEnabled = fEnable;
  if (!BIsAttached()) return FALSE;
  // Only disabling touches the buttons. When enabling is allowed they stay as they are, so this
  // call does not bring back buttons it disabled before.
  if (!fEnable)
    for (const int* p = kMarginItems; *p != 0; ++p) VEnableItem(*p, FALSE);
  return TRUE;
}

// Goes straight to the driver; the stored option is not changed until the next BGetOption.
BOOL CCVPrintWithMarginsControl::BSelectIndex(int iIndex) {
  return BSelectDriverIndex(u"CVPrintWithMargins", iIndex);
}

BOOL CCVPrintWithMarginsControl::BSetOption(LPCWSTR pszOption) {
  if (!BStoreOption(pszOption)) return FALSE;
  WCHAR sz[256];
  // The driver is changed only while it stands at "NoMargins". With any other current option, or
  // when it cannot be read, the new one is just remembered and the answer is still TRUE.
  if (BReadDriverOption(u"CVPrintWithMargins", sz) && lstrcmpiW(sz, u"NoMargins") == 0)
    BSelectDriverOption(u"CVPrintWithMargins", pszOption);
  return TRUE;
}

// ---- print in gray scale

CCVPrintInGrayScaleControl::CCVPrintInGrayScaleControl() : CCVPolicyControl(kPrintInGrayScale) {}

void CCVPrintInGrayScaleControl::VResetFirstAttach() { g_fGrayScaleAttached = false; }

BOOL CCVPrintInGrayScaleControl::BAttach(HWND hwndDialog, HWND hwndItem) {
  // The first attach in the process takes the enabled state from the window itself; later ones use
  // the state kept in the control. The mark is shared by all instances and VReset does not clear
  // it. This must come before the base attach, which applies m_fEnabled.
  if (!g_fGrayScaleAttached && IsWindow(hwndItem)) {
    g_fGrayScaleAttached = true;
    m_fEnabled = IsWindowEnabled(hwndItem);
  }
  return CCVPolicyControl::BAttach(hwndDialog, hwndItem);
}

BOOL CCVPrintInGrayScaleControl::BEnable(BOOL fEnable) {
  // Keeps the request itself, not the outcome. With dwPrintAsGray 0, BEnable(TRUE) leaves the list
  // disabled but stores TRUE, so a refresh after the flag is set enables it. Bubble messages play
  // no part here.
  m_fEnabled = fEnable;
  if (!BIsAttached()) return FALSE;
  BOOL fGray = m_pContext != nullptr && m_pContext->PState()->dwPrintAsGray != 0;
  VEnableItem(IDC_CBO_GRAYSCALE, fEnable && fGray);
  return TRUE;
}

BOOL CCVPrintInGrayScaleControl::BSetOption(LPCWSTR pszOption) {
  // Unlike the shared version, a value outside the list is refused before it is stored, so the old
  // option survives.
  if (!BIsClassValue(pszOption)) return FALSE;
  BOOL fStored = BStoreOption(pszOption);
  if (m_pContext == nullptr) return fStored;
  WCHAR sz[256];
  // If the colour option cannot be read, the job is not taken as "Color" and the write goes ahead.
  if (BReadDriverOption(u"CVColorOptions", sz) && lstrcmpiW(sz, u"Color") == 0) {
    // A colour job takes no gray-scale choice.
    m_szOption[0] = 0;
    return fStored;
  }
  BSelectDriverOption(u"CVPrintInGrayScale", pszOption);
  return fStored;
}

BOOL CCVPrintInGrayScaleControl::BGetOption(LPWSTR pszOut, int cch) {
  WCHAR sz[256];
  // With no answer from the driver this fails, where the base class would give the stored option.
  // A null buffer is no failure here; the option is still refreshed.
  if (!BReadDriverOption(u"CVPrintInGrayScale", sz)) return FALSE;
  if (pszOut != nullptr && cch > 0) lstrcpynW(pszOut, sz, cch);
  return BStoreOption(sz);
}

// ---- the plain classes

CCVMorePassesControl::CCVMorePassesControl() : CCVPolicyControl(kMorePasses) {}
// These classes add no code of their own; what sets them apart is the policy row passed to the
// shared class. This row lists two items, so the list and its label are enabled and disabled
// together.
CCVGlossEnhancerControl::CCVGlossEnhancerControl() : CCVPolicyControl(kGlossEnhancer) {}
CCVEnableCropLinesControl::CCVEnableCropLinesControl() : CCVPolicyControl(kEnableCropLines) {}
CCVMaximumDetailControl::CCVMaximumDetailControl() : CCVPolicyControl(kMaximumDetail) {}
CCVEconomodeControl::CCVEconomodeControl() : CCVPolicyControl(kEconomode) {}
CCVDisableAutoCutterControl::CCVDisableAutoCutterControl() : CCVPolicyControl(kDisableAutoCutter) {}
CCVSaveRollPaperControl::CCVSaveRollPaperControl() : CCVPolicyControl(kSaveRollPaper) {}
CCVRemoveMarginsBetweenPagesControl::CCVRemoveMarginsBetweenPagesControl() : CCVPolicyControl(kRemoveMargins) {}
CCVAutorotateControl::CCVAutorotateControl() : CCVPolicyControl(kAutorotate) {}

// ---- page size and media type: remembered only

CCVPageSizeControl::CCVPageSizeControl() : CCVPolicyControl(kPageSize) {}
// Has no dialog items, so it reports success and leaves m_fEnabled alone.
BOOL CCVPageSizeControl::BEnable(BOOL) { return TRUE; }

BOOL CCVPageSizeControl::BGetOption(LPWSTR pszOut, int cch) {
  WCHAR sz[256];
  if (BReadDriverOption(u"PageSize", sz)) {
    // The context needs no null check, since the read above succeeds only with one. For a
    // PostScript driver with a custom form, "CustomPageSize" is stored in place of the driver's
    // own keyword.
    if (m_pContext->m_dwPDLType == CV_PDL_PS && m_pContext->BIsPageSizeCustomForm())
      BStoreOption(u"CustomPageSize");
    else
      BStoreOption(sz);
  }
  if (pszOut == nullptr || cch <= 0) return FALSE;
  lstrcpynW(pszOut, m_szOption, cch);
  return TRUE;
}

CCVMediaTypeControl::CCVMediaTypeControl() : CCVPolicyControl(kMediaType) {}
BOOL CCVMediaTypeControl::BEnable(BOOL) { return TRUE; }

// ---- layout type

CCVLayoutTypeControl::CCVLayoutTypeControl()
    : CCVPolicyControl(kLayoutType), m_pSecondTip(new (std::nothrow) CCVFeatureTip) {}

// The first tip is deleted by the base destructor.
CCVLayoutTypeControl::~CCVLayoutTypeControl() { delete m_pSecondTip; }

BOOL CCVLayoutTypeControl::BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2) {
  if (!CCVPolicyControl::BSetFeature(pszFeature, h1, h2)) return FALSE;
  // Both tips get the same icon handles. On FALSE the keyword and the first tip are already set
  // up.
  return m_pSecondTip != nullptr && m_pSecondTip->BCreateIcon(h1, h2);
}

BOOL CCVLayoutTypeControl::BAttach(HWND hwndDialog, HWND hwndItem) {
  CCVFeatureControl::BAttach(hwndDialog, hwndItem);
  BAddBinding(hwndItem, 0, CV_BINDING_ALL_OPTIONS);
  HWND hwndAnchor = nullptr;
  // The mode comes from the option stored before this attach, as the driver is not read until
  // VRefreshAttached below. Only "Standard" gets a second icon, anchored at the oversize margins
  // button.
  if (lstrcmpiW(m_szOption, u"Standard") == 0) {
    m_iMode = 1;
    hwndAnchor = GetDlgItem(hwndDialog, IDC_RB_OVERSIZE_MARGINS);
  } else {
    m_iMode = 0;
  }
  // The second tip receives copies of the main tip's messages, so both icons carry the same ones.
  // VReset takes the copies out again.
  if (hwndAnchor != nullptr && m_pTip != nullptr && !m_pTip->BHasNoBubbleMessages() && m_pSecondTip != nullptr) {
    for (int i = 0; i < m_pTip->IGetBubbleMessageCount(); i++)
      m_pSecondTip->BAddBubbleMessage(m_pTip->IGetBubbleMessage(i));
    m_pSecondTip->BAttachIcon(hwndDialog, hwndAnchor);
  }
  // TRUE needs the "Standard" case with its second item bound. In the other mode the result is
  // FALSE although the control is attached.
  BOOL fResult = hwndAnchor != nullptr && BAddBinding(hwndAnchor, 0, CV_BINDING_ALL_OPTIONS);
  VRefreshAttached();
  return fResult;
}

BOOL CCVLayoutTypeControl::BEnable(BOOL) {
  // The argument is ignored; the mode decides. With no messages pending, mode 2 replaces the one
  // chosen at attach and stays until the next attach, so all three buttons are enabled.
  if (m_pTip == nullptr || m_pTip->BHasNoBubbleMessages()) m_iMode = 2;
  if (!BIsAttached()) return FALSE;
  switch (m_iMode) {
    case 1:
      VEnableItem(IDC_RB_CLIP, FALSE);
      VEnableItem(IDC_RB_OVERSIZE_MARGINS, FALSE);
      VEnableItem(IDC_RB_STANDARD, TRUE);
      break;
    case 0: {
      LONG lSel = 0;
      // The two buttons are enabled only if the margin selection can be read and is not 3;
      // otherwise they keep their present state. The standard button is disabled in either case.
      if (BGetDriverItemSel(u"CVPrintWithMargins", &lSel) && lSel != 3) {
        VEnableItem(IDC_RB_OVERSIZE_MARGINS, TRUE);
        VEnableItem(IDC_RB_CLIP, TRUE);
      }
      VEnableItem(IDC_RB_STANDARD, FALSE);
      break;
    }
    default:
      VEnableItem(IDC_RB_OVERSIZE_MARGINS, TRUE);
      VEnableItem(IDC_RB_CLIP, TRUE);
      VEnableItem(IDC_RB_STANDARD, TRUE);
      break;
  }
  return TRUE;
}

BOOL CCVLayoutTypeControl::BSelectIndex(int iIndex) {
  if (m_pContext == nullptr) return FALSE;
  // The same index goes to both features, margins first. Only the layout write decides the result.
  BSelectDriverIndex(u"CVPrintWithMargins", iIndex);
  return BSelectDriverIndex(u"CVLayoutType", iIndex);
}

BOOL CCVLayoutTypeControl::BSetOption(LPCWSTR pszOption) {
  if (!BStoreOption(pszOption)) return FALSE;
  WCHAR sz[256];
  // The new option is already stored here, so a driver that cannot be read or written still gives
  // TRUE and leaves the margins alone.
  if (!BReadDriverOption(u"CVLayoutType", sz) || !BSelectDriverOption(u"CVLayoutType", pszOption)) return TRUE;
  LONG lLayout = 0, lMargins = 0;
  // The margin selection follows the layout selection, unless it is 3. With layout at 1 and
  // margins at 0, the margins become 1; with margins at 3 they stay. The layout is read after the
  // write above, so this is its new index.
  if (BGetDriverItemSel(u"CVLayoutType", &lLayout) && BGetDriverItemSel(u"CVPrintWithMargins", &lMargins) &&
      lMargins != 3)
    BSelectDriverIndex(u"CVPrintWithMargins", int(lLayout));
  return TRUE;
}

BOOL CCVLayoutTypeControl::VReset() {
  // The base result is dropped, so the answer tells only whether the second icon was detached.
  CCVFeatureControl::VReset();
  if (m_pSecondTip == nullptr) return FALSE;
  BOOL fDetached = m_pSecondTip->BDetachIcon();
  if (m_pTip != nullptr)
    for (int i = 0; i < m_pTip->IGetBubbleMessageCount(); i++)
      m_pSecondTip->BRemoveBubbleMessage(m_pTip->IGetBubbleMessage(i));
  return fDetached;
}

BOOL CCVLayoutTypeControl::BAddBubbleMessageBoth(int iId) {
  // The two calls are kept in separate statements so that the second tip gets the id even when the
  // first refuses it.
  BOOL fMain = BAddBubbleMessage(iId);
  BOOL fSecond = m_pSecondTip != nullptr && m_pSecondTip->BAddBubbleMessage(iId);
  return fMain && fSecond;
}
