// CCVQuickSetManager: the printer's "Print Task Quick Sets", embedded in the
// plug-in object. It keeps the pool of named sets (stored per printer, or per
// user for a user who cannot write the printer's data), the name the
// selector shows, the baseline set the pages compare with, and the texts of
// the quick-set UI. Its operations live in files of their own beside this
// one:
//   manager.cpp    the list, set-up, pool rebuild, baseline, mirror
//   record.cpp     the stored form, pairs, DEVMODE copies, reserved names
//   pool.cpp       loading and writing the pool, counters, hiding sets
//   builtin.cpp    the built-in sets of the helper document and their capture
//   saveapply.cpp  saving, deleting and applying sets; the name dialog
//   selector.cpp   the selector group on the pages
//   match.cpp      the match check of settings against a set
//   cartridges.cpp installed-cartridge detection
#pragma once

#include "common/devmode.h"
#include "oemui/ui/core/quicksetaccess.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/quicksets/quickset.h"
#include "oemui/ui/xml/docsettings.h"
#include "platform/windows.h"

class CCVXmlRules;
class CCVOemUI;
struct IXMLDOMNode;

// Page kinds of the match check (the page identifiers of the UI context).
enum : int {
  CV_QSKIND_COLOR = 1,
  CV_QSKIND_JOBSTORAGE = 2,
  CV_QSKIND_IMAGESHIFT = 4,
  CV_QSKIND_FINISHING = 5,
  CV_QSKIND_EFFECTS = 6,
  CV_QSKIND_PAPERQUALITY = 7,
  CV_QSKIND_ACCOUNT = 11,
  CV_QSKIND_FEATURES = 12,
  CV_QSKIND_SIMPLIFIED = 13,
};

// Controls of the selector group and of the name dialog.
enum : int {
  IDC_GB_PRE_SETS = 483,
  IDC_CBO_PRESET = 485,
  IDC_BTN_SAVE_PRESET = 489,
  IDC_BTN_DELETE_PRESET = 490,
  IDD_DLG_PRESET_NAME = 154,
  IDD_DLG_PRESET_NAME_RTL = 161,
  IDC_GB_PRESET_NAME = 491,
  IDC_STA_PRESET_NAME = 493,
  IDC_TXT_PRESET_NAME = 494,
};

// String ids of the quick-set texts.
enum : UINT {
  CV_IDS_QS_FACTORY = 5997,     // "Factory Defaults"
  CV_IDS_QS_PROMPT = 3043,      // "Type new Quick Set name here"
  CV_IDS_QS_CAPTION = 4255,     // "Printing Shortcuts"
  CV_IDS_QS_DEFAULT_SET = 3041, // " Default Print Settings"
};

// The text holds a character other than a blank.
BOOL BIsValidPresetName(LPCWSTR pszText);

class CCVQuickSetManager : public CCVUIContext, public ICVQuickSets {
 public:
  CCVQuickSetManager();
  ~CCVQuickSetManager() override;
  CCVQuickSetManager(const CCVQuickSetManager&) = delete;
  CCVQuickSetManager& operator=(const CCVQuickSetManager&) = delete;

  // ---- the list (manager.cpp)
  CCVQuickSet* PAllocQuickSet();
  void VAppendQuickSet(CCVQuickSet* pSet);
  CCVQuickSet* PAllocTempQuickSet();
  void VAppendTempQuickSet(CCVQuickSet* pSet);
  void VFreeAllQuickSets();
  void VFreeTempQuickSets();
  // Unlinks a set of the list and frees it with its pairs.
  void VFreeQuickSet(CCVQuickSet* pSet);
  // Exact name, case included; null when none.
  CCVQuickSet* PFindQuickSet(LPCWSTR pszName);

  // ---- the seam of the plug-in core and the rules (manager.cpp)
  CCVQuickSetManager& Manager() override { return *this; }
  void VAttachSheet(OEMCUIPPARAM* pParam, HMODULE hStringModule) override;
  void VTakeUIState(const PRIVATEDEVMODE& state, BOOL fLargeFormat) override;
  BOOL BSetDocUISetting(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex) override;
  BOOL BGetFactorySetOption(LPCWSTR pszFeature, LPWSTR pszOption) override;

  // ---- set-up (manager.cpp)
  BOOL BInitialize(CCVXmlRules* pRules, PRIVATEDEVMODE* pState) override;
  void VRebuildPool(CCVXmlRules* pRules);
  void VLoadBaselineFromFactorySet();
  void VCaptureBaseline(PRIVATEDEVMODE* pState);
  void VSyncPostScriptMirror(CCVOemUI* pPlugin);

  // ---- stored form and pairs (record.cpp)
  // A new LocalAlloc'd value (*ppbOut) of pSet->dwSize bytes; sets dwSize.
  BOOL BSerializeQuickSet(BYTE** ppbOut, CCVQuickSet* pSet);
  // Fills a zeroed set from a stored value of cb bytes; never reads past it.
  BOOL BParseQuickSet(const BYTE* pbData, DWORD cb, CCVQuickSet* pSet);
  static int IParsePoolIndex(LPCWSTR pszValueName);
  static void VAppendPair(CVQUICKSETPAIR** ppHead, LPCWSTR pszFeature, LPCWSTR pszOption);
  static void VFreePairList(CVQUICKSETPAIR** ppHead);
  static CVQUICKSETPAIR* PFindPair(CVQUICKSETPAIR* pHead, LPCWSTR pszFeature, LPWSTR pszOption);
  static void VSetPairOption(CVQUICKSETPAIR* pHead, LPCWSTR pszFeature, LPCWSTR pszOption);
  // Two LocalAlloc'd arrays of copies (VFreeStringArray); the byte total of
  // (2 x length + 2) over all strings.
  static int IPairsToArrays(CVQUICKSETPAIR* pHead, LPWSTR** pppszFeatures, LPWSTR** pppszOptions, DWORD c,
                            DWORD* pcbTotal);
  BOOL BGetSetOption(LPCWSTR pszSetName, LPCWSTR pszFeature, LPWSTR pszOption);
  // Direction 0 captures the DEVMODE into the block, 1 applies the block to
  // the DEVMODE and to the option items.
  void VCopyDevmodeFields(PRIVATEDEVMODE* pdm, CVQUICKSETSETTINGS* pBlock, int iDirection);
  BOOL BIsReservedName(LPCWSTR pszName);
  BOOL BIsPromptName(LPCWSTR pszName);
  CCVQuickSet* PFindFirstReservedSet();
  // Appends the current driver features, then the public items.
  DWORD DWCaptureCurrentPairs(CVQUICKSETPAIR** ppHead, BOOL fUserForms);

  // ---- the stores (pool.cpp)
  BOOL BLoadPool();
  void BWriteQuickSet(CCVQuickSet* pSet, BOOL fReplace);
  void BDeleteQuickSetValue(CCVQuickSet* pSet);
  void BReadMaxIndexCount();
  void VWriteMaxIndexCount();
  void VHideIfNotApplicable(CCVQuickSet* pSet);

  // ---- built-in sets (builtin.cpp)
  BOOL BXmlHasFactoryDefaults(CCVXmlRules* pRules);
  int VCreateDefaultSets(CCVXmlRules* pRules);
  int VCreatePredefinedSets(CCVXmlRules* pRules);
  BOOL BGetPresetPaperName(LPCWSTR pszPaper, LPWSTR pszOut, CCVXmlRules* pRules);
  void VWritePredefinedCount();
  static BOOL VWritePredefinedCountUser(LPCWSTR pszGuid, LPCWSTR pszValue, DWORD dwValue);
  int BReadPredefinedCount();
  BOOL BGetPreConfigValue(LPCWSTR pszFeature, LPWSTR pszValue);
  void VCaptureDefaults(CCVQuickSet* pSet, LPWSTR* ppszSettings, DWORD c);
  void VCapturePredefined(CCVQuickSet* pSet, LPWSTR* ppszFeatures, LPWSTR* ppszOptions, DWORD c,
                          CCVXmlRules* pRules);

  // ---- saving, deleting, applying (saveapply.cpp)
  BOOL BSaveCurrentAs(HWND hwndOwner, LPCWSTR pszName, HWND hwndSave, HWND hwndDelete, PRIVATEDEVMODE* pState,
                      BOOL fRightToLeft);
  void VDeleteSelected(HWND hwndOwner, HWND hwndCombo, HWND hwndSave, HWND hwndDelete);
  void VDeleteSelectedSUI(HWND hwndUnused, LPCWSTR pszName);
  void VApplySelected(HWND hwnd, HWND hwndSave, HWND hwndDelete, CCVOemUI* pPlugin);
  void VApplySelectedSUI(LPCWSTR pszName, CCVOemUI* pPlugin);
  void VApplySelectedColor(HWND hwndCombo, HWND hwndSave, HWND hwndDelete, CCVOemUI* pPlugin);
  void VShowNamePrompt(HWND hwndCombo, HWND hwndSave, HWND hwndDelete);
  void VOnNameEdited(HWND hwndCombo, HWND hwndSave, HWND hwndDelete);
  void VApplyPairsToDevmode(PRIVATEDEVMODE* pState, LPWSTR* ppszFeatures, LPWSTR* ppszOptions, DWORD c);
  static BOOL BIsPublicDevmodeFeature(LPCWSTR pszFeature, BYTE* pbDMPubID);
  void VApplyPublicItemPair(BYTE bDMPubID, LPCWSTR pszOption);
  // The settings' watermark fields follow the editor's watermark of their
  // name (or its no-watermark entry; without that the watermark goes off).
  // The settings' media type recorded in the persistent context's recent
  // media list and selected on the media item (printers with the media tree).
  void VApplyMediaTypeMRU(CCVOemUI* pPlugin, PRIVATEDEVMODE* pState);
  // The HueGuard sub-setting nodes of a context take their items' selections.
  void VRefreshHueGuardNodes(CCVUIContext* pContext);
  // The value (BFindMemberEntry) and the option index (BFindMemberEntry2) a
  // printing shortcut keeps for a persistent feature; FALSE and 0 when the
  // shortcut does not keep it or an argument is missing.
  BOOL BFindMemberEntry(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch);
  int BFindMemberEntry2(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch);
  BOOL BIsStoredCustomSize(LPCWSTR pszPaper);
  // Applies a set to a UI state and to the option items (the core of every
  // apply variant).
  void VApplySet(CCVQuickSet* pSet, PRIVATEDEVMODE* pState, CCVOemUI* pPlugin);
  // The name dialog.
  static INT_PTR CALLBACK IDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  void VSetNameDlgTexts(HWND hwndDlg);
  void VGetTypedName();

  // ---- the selector (selector.cpp)
  static void VGetComboControls(HWND hwndDlg, HWND* phwndGroup, HWND* phwndCombo, HWND* phwndSave,
                                HWND* phwndDelete);
  void VInitPageControls(HWND hwndDlg, HWND* phwndGroup, HWND* phwndCombo, HWND* phwndSave, HWND* phwndDelete);
  void VFillCombo(HWND hwndCombo);
  void VRefreshCombo(HWND hwndCombo, HWND hwndSave, HWND hwndDelete);
  void VUpdateSaveDeleteButtons(HWND hwndSave, HWND hwndDelete);

  // ---- the match check (match.cpp); TRUE means the settings differ
  BOOL BCommonDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BColorDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BJobStorageDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BImageShiftDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BEffectsDiffer(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BFinishingDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BPaperQualityDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BAccountIdDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  // The settings of one page kind, then those every page shares: whether
  // the DEVMODE differs from the set there (the image-shift kind only when
  // fImageShift is set).
  BOOL BKindDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet, int iKind, BOOL fImageShift);
  BOOL BSimplifiedLayoutDiffers(const PRIVATEDEVMODE* pdm, const CCVQuickSet* pSet);
  BOOL BGeneralDiffers(const CCVQuickSet* pSet);
  BOOL BPageDiffersFromSet(PRIVATEDEVMODE dm, int iKind);
  BOOL BCheckPageAgainstSet(PRIVATEDEVMODE dm) override;
  BOOL BShortcutDiffersFromSet(PRIVATEDEVMODE dm, LPCWSTR pszName);
  void VCheckSelectionForPage(PRIVATEDEVMODE dm, HWND hwndCombo, HWND hwndSave, HWND hwndDelete, int iKind);
  BOOL BAllGroupsMatch(PRIVATEDEVMODE dm, const CCVQuickSet* pSet);
  void VStoreMatchingSetName(PRIVATEDEVMODE* pdm) override;
  void VCheckSelectedSetOptions() override;
  void VClearModifiedName();
  BOOL VMarkChanged(HWND hwndPage);

  // ---- cartridges (cartridges.cpp)
  void VDetectInstalledCartridges() override;
  // The device's pen combination: the status-string code (fStatusString)
  // or the spooler's bidi pen status; FALSE when the device cannot be asked.
  virtual BOOL BQueryPenCombination(BOOL fStatusString, int* piAnswer);
  // The option index an answer stands for; -1 for no usable combination.
  int IMapPenCombination(BOOL fStatusString, int iAnswer);

  // ---- members
  CCVQuickSet* m_pFirstSet = nullptr;
  CCVQuickSet* m_pLastSet = nullptr;
  CCVQuickSet* m_pFirstTempSet = nullptr;
  CCVQuickSet* m_pLastTempSet = nullptr;
  CCVQuickSet* m_pFactorySet = nullptr;
  BOOL m_bSetDeleted = FALSE;
  CCVQuickSet m_BaselineSet{};
  int m_nSetCount = 0;
  int m_nPosterGrid = 0;
  WCHAR m_szPrompt[CV_QS_NAME_CCH] = {};
  WCHAR m_szMsgTitle[256] = {};
  WCHAR m_szCurrentName[CV_QS_NAME_CCH] = {};
  int m_nNextIndexPrinter = 0;
  int m_nNextIndexUser = 0;
  WCHAR m_szFactoryName[CV_QS_NAME_CCH] = {};
  BOOL m_bPerUserStore = FALSE;
  BOOL m_bOwnsWritePrinter = FALSE;
  HANDLE m_hWritePrinter = nullptr;
  HWND m_hNameEdit = nullptr;
  HWND m_hNameLabel = nullptr;
  HWND m_hNameGroup = nullptr;
  HWND m_hNameOK = nullptr;
  HWND m_hNameCancel = nullptr;
  BOOL m_bSetSelected = FALSE;
  BOOL m_bSheetChanged = FALSE;
  DWORD m_bDiffFirstPage = 0;
  BOOL m_bCartridgeUserChoice = FALSE;
  // The document settings the helper document names, with the values the
  // pages last applied.
  CCVDocUISettings m_DocUISettings;
  // ---- set by the plug-in core
  BOOL m_fLargeFormat = FALSE;

 private:
  // A text by string id into a buffer of cch characters, else the fallback.
  void VLoadText(UINT uId, LPCWSTR pszFallback, LPWSTR pszOut, int cch);
  BOOL BNameInAllLanguages(UINT uId, LPCWSTR pszName);
  // Pool values of the printer-wide store read into parsed sets appended
  // with pfnAlloc's list (the temporary list or the list).
  int ILoadPrinterValues(BOOL fTemp, int cMax, CCVQuickSet** ppFirstLoaded);
  void VBuildFallbackFactorySet();
  int IMergeStoredSets(int nCount);
  void VCaptureCommon(CCVQuickSet* pSet, const LPWSTR* ppszFeatures, const LPWSTR* ppszOptions, DWORD c,
                      BOOL fPredefined, CCVXmlRules* pRules);
  int IShowMessage(HWND hwndOwner, UINT uId, LPCWSTR pszFallback, UINT uStyle);
};
