// Feature controls: the constraint engine's hands on the driver. One object
// per feature a rule may touch: it knows its feature keyword and the UI
// context through which it reads and writes the driver option, the dialog
// it is attached to while a page shows the feature and the dialog items
// that belong to it there, and it owns a feature tip whose icon marks the
// control while a constraint holds. Each class carries its feature's
// policy: which values it writes to the driver and which dialog items it
// enables or disables.
//
// The plug-in creates the fourteen controls once when it builds the engine,
// and pages attach them while their dialogs are open. Property-sheet thread
// only.
#pragma once

#include "common/growarray.h"
#include "oemui/ui/core/constraints/featuretip.h"
#include "platform/windows.h"

class CCVUIContext;

// "AllOptions": a binding for every option of the feature.
inline constexpr const char16_t* CV_BINDING_ALL_OPTIONS = u"AllOptions";

// One dialog item bound to a control.
class CCVControlBinding {
 public:
  // Empty unless the option is given, the window is a window and the id is not 0.
  CCVControlBinding(LPCWSTR pszOption, HWND hwnd, int iId);
  virtual ~CCVControlBinding() = default;
  BOOL BGetBindingOption(LPWSTR pszOut, int cch) const;
  BOOL BGetBindingWindow(HWND* phwnd) const;
  BOOL BGetBindingId(int* piId) const;

  WCHAR m_szOption[256] = {};
  HWND m_hwnd = nullptr;
  int m_iId = 0;
};

class CCVFeatureControl {
 public:
  CCVFeatureControl();
  virtual ~CCVFeatureControl();
  CCVFeatureControl(const CCVFeatureControl&) = delete;
  CCVFeatureControl& operator=(const CCVFeatureControl&) = delete;

  virtual BOOL BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2);
  virtual BOOL BAttachDlgItem(HWND hwndDialog, int iId);
  virtual BOOL BAttach(HWND hwndDialog, HWND hwndItem);
  virtual BOOL VReset();
  virtual BOOL BEnable(BOOL fEnable);
  virtual BOOL BSelectIndex(int iIndex);
  virtual BOOL BSetOption(LPCWSTR pszOption);
  // Refreshes the stored option from the driver (when it can be read) and
  // copies it out; without a buffer only refreshes and answers FALSE.
  virtual BOOL BGetOption(LPWSTR pszOut, int cch);
  virtual BOOL BAddBinding(HWND hwnd, int iId, LPCWSTR pszOption);
  virtual BOOL BRemoveBinding(HWND hwnd, int iId, LPCWSTR pszOption);

  BOOL BGetKeyword(LPWSTR pszOut, int cch) const;
  BOOL BAddBubbleMessage(int iId);
  BOOL BRemoveBubbleMessage(int iId);
  BOOL BSetContext(CCVUIContext* pContext);
  BOOL BGetState(HWND* phwndDialog) const;
  BOOL BHasTipMessages() const;

  LPCWSTR PszKeyword() const { return m_szKeyword; }
  LPCWSTR PszOption() const { return m_szOption; }
  BOOL FEnabled() const { return m_fEnabled; }
  HWND HDialog() const { return m_hDlg; }
  CCVFeatureTip* PTip() const { return m_pTip; }
  INT_PTR IBindingCount() const { return m_Bindings.IGetCount(); }

 protected:
  // The stored option: a copy cut to 255 characters; TRUE when it fit.
  BOOL BStoreOption(LPCWSTR pszOption);
  // The driver's current option of a feature (at most 255 characters).
  BOOL BReadDriverOption(LPCWSTR pszFeature, LPWSTR psz256) const;
  BOOL BSelectDriverOption(LPCWSTR pszFeature, LPCWSTR pszOption) const;
  BOOL BSelectDriverIndex(LPCWSTR pszFeature, int iIndex) const;
  // The selection of the feature's driver item; FALSE without the item.
  BOOL BGetDriverItemSel(LPCWSTR pszFeature, LONG* plSel) const;
  BOOL BIsAttached() const;
  // Brings a control just bound up to date: its enabled state as kept, and
  // the driver's current option read and shown again.
  void VRefreshAttached();
  void VEnableItem(int iId, BOOL fEnable, BOOL fUncheck = FALSE) const;
  CCVControlBinding* PBinding(INT_PTR i) const {
    return reinterpret_cast<CCVControlBinding*>(m_Bindings.GetAt(i));
  }
  void VDeleteBindings();

  HWND m_hDlg = nullptr;
  BOOL m_fEnabled = 1;
  int m_iIndex = -1;
  WCHAR m_szKeyword[256] = {};
  WCHAR m_szOption[256] = {};
  CCVGrowableArray m_Bindings;  // CCVControlBinding*, owned
  CCVFeatureTip* m_pTip = nullptr;
  CCVUIContext* m_pContext = nullptr;
};

// The policy the plain feature classes share: the values written to the
// driver, the dialog items enabled or disabled, whether a tip bubble keeps
// the items disabled, and whether disabling unchecks first.
struct CVCONTROLPOLICY {
  const char16_t* pszFeature;
  const char16_t* const* ppszValues;  // null-terminated; null: none written
  const int* piItems;                 // 0-terminated
  BOOL fTip;
  BOOL fUncheck;
};

class CCVPolicyControl : public CCVFeatureControl {
 public:
  explicit CCVPolicyControl(const CVCONTROLPOLICY& policy) : m_Policy(policy) {}
  BOOL BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2) override;
  BOOL BAttach(HWND hwndDialog, HWND hwndItem) override;
  BOOL BEnable(BOOL fEnable) override;
  BOOL BSelectIndex(int iIndex) override;
  BOOL BSetOption(LPCWSTR pszOption) override;

 protected:
  BOOL BIsClassValue(LPCWSTR pszOption) const;
  const CVCONTROLPOLICY& m_Policy;
};

class CCVPrintWithMarginsControl : public CCVPolicyControl {
 public:
  CCVPrintWithMarginsControl();
  BOOL BAttach(HWND hwndDialog, HWND hwndItem) override;
  BOOL BEnable(BOOL fEnable) override;
  BOOL BSelectIndex(int iIndex) override;
  BOOL BSetOption(LPCWSTR pszOption) override;
};

class CCVPrintInGrayScaleControl : public CCVPolicyControl {
 public:
  CCVPrintInGrayScaleControl();
  BOOL BAttach(HWND hwndDialog, HWND hwndItem) override;
  BOOL BEnable(BOOL fEnable) override;
  BOOL BSetOption(LPCWSTR pszOption) override;
  BOOL BGetOption(LPWSTR pszOut, int cch) override;
  // The process-wide first-attach mark (tests start a fresh process state).
  static void VResetFirstAttach();
};

class CCVMorePassesControl : public CCVPolicyControl {
 public:
  CCVMorePassesControl();
};
class CCVGlossEnhancerControl : public CCVPolicyControl {
 public:
  CCVGlossEnhancerControl();
};
class CCVEnableCropLinesControl : public CCVPolicyControl {
 public:
  CCVEnableCropLinesControl();
};

class CCVPageSizeControl : public CCVPolicyControl {
 public:
  CCVPageSizeControl();
  BOOL BEnable(BOOL fEnable) override;
  BOOL BGetOption(LPWSTR pszOut, int cch) override;
};

class CCVLayoutTypeControl : public CCVPolicyControl {
 public:
  CCVLayoutTypeControl();
  ~CCVLayoutTypeControl() override;
  BOOL BSetFeature(LPCWSTR pszFeature, HANDLE h1, HANDLE h2) override;
  BOOL BAttach(HWND hwndDialog, HWND hwndItem) override;
  BOOL VReset() override;
  BOOL BEnable(BOOL fEnable) override;
  BOOL BSelectIndex(int iIndex) override;
  BOOL BSetOption(LPCWSTR pszOption) override;
  // Adds a bubble id to both icons.
  virtual BOOL BAddBubbleMessageBoth(int iId);

  int IMode() const { return m_iMode; }
  CCVFeatureTip* PSecondTip() const { return m_pSecondTip; }

 private:
  CCVFeatureTip* m_pSecondTip = nullptr;
  int m_iMode = 2;  // 0 other layout, 1 "Standard", 2 no bubble pending
};

class CCVMaximumDetailControl : public CCVPolicyControl {
 public:
  CCVMaximumDetailControl();
};
class CCVEconomodeControl : public CCVPolicyControl {
 public:
  CCVEconomodeControl();
};
class CCVDisableAutoCutterControl : public CCVPolicyControl {
 public:
  CCVDisableAutoCutterControl();
};
class CCVSaveRollPaperControl : public CCVPolicyControl {
 public:
  CCVSaveRollPaperControl();
};
class CCVRemoveMarginsBetweenPagesControl : public CCVPolicyControl {
 public:
  CCVRemoveMarginsBetweenPagesControl();
};
class CCVAutorotateControl : public CCVPolicyControl {
 public:
  CCVAutorotateControl();
};

// The media type is only remembered: the engine reads it back, nothing is
// written to the driver (the user's own choice is the driver's option).
class CCVMediaTypeControl : public CCVPolicyControl {
 public:
  CCVMediaTypeControl();
  BOOL BEnable(BOOL fEnable) override;
};

// Dialog items of the controls.
inline constexpr int IDC_CBO_GRAYSCALE = 917;
inline constexpr int IDC_PQ_CHECK_MORE_PASSES = 999;
inline constexpr int IDC_PQ_CBO_GLOSS_ENHANCER = 998;
inline constexpr int IDC_PQ_STATIC_GLOSS_ENHANCER = 1000;
inline constexpr int IDC_CHK_ENABLE_CROP_LINES_SUI = 1014;
inline constexpr int IDC_RB_OVERSIZE_MARGINS = 915;
inline constexpr int IDC_RB_CLIP = 1015;
inline constexpr int IDC_RB_STANDARD = 1017;
inline constexpr int IDC_RB_BORDERLESS = 1020;
inline constexpr int IDC_RB_AUTO_PRINTER = 1050;
inline constexpr int IDC_RB_MANUALLY_PRINTER = 1048;
inline constexpr int IDC_PQ_CHECK_MAX_DETAIL = 904;
inline constexpr int IDC_PQ_CHECK_ECONOMODE = 1075;
inline constexpr int IDC_CHK_DISABLE_AUTO_CUTTER_SUI = 1005;
inline constexpr int IDC_CHK_SAVE_ROLL_PAPER_SUI = 1006;
inline constexpr int IDC_CHK_REMOVE_MARGINS_SUI = 1007;
inline constexpr int IDC_CHK_AUTOROTATE_SUI = 1012;
