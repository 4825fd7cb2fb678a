// The Printing Shortcuts pages of the document sheet and the shortcuts page
// holder.
//
// A printing shortcut is a named set of document settings: the predefined
// ones are the helper document's "DocUISettings/DocSetting" entries (each is
// also a built-in quick set of the same name), the custom ones are those a
// user saved on the simplified page (customshortcuts.h). The page shows the
// shortcut's main features ("items", shortcutitems.h) as summary controls.
//
// The simplified page (CCVPrintingShortcutsSUITab, on printers whose
// description gives "CVSimplifiedUI" or "CVDocUISUI" an option) shows the
// shortcuts in an owner-drawn list with a picture per entry, the custom
// shortcuts right after the shortcut they were saved from, and a
// "Customized Settings" entry while the settings follow no shortcut; it
// saves, replaces and deletes custom shortcuts. The plain page
// (CCVPrintingShortcutsTab) lists the predefined shortcuts in a drop-down.
//
// The pages' files:
// - the list and its pictures, the item records and their loading, the
//   custom shortcut store and its name dialog, the simplified page's
//   procedure with its commands, the page texts, fixed controls and page
//   picture, the paper, duplex, stapling and holder helpers, the change
//   state and saving: ptrarray.cpp, shortcutlist.cpp, customshortcuts.cpp,
//   suipage.cpp, suicommands.cpp, suitexts.cpp, suipaper.cpp, suistate.cpp;
// - a shortcut's items as summary controls, kept showing the current
//   settings, and their change handlers: suiitems.cpp, suihandlers.cpp
//   (what both pages share lives in CCVShortcutsPageBase); the quality
//   slider: suislider.cpp; the colour options: suicolor.cpp; the feature
//   locks, remembered values and item state: suilocks.cpp;
// - the plain page: shortcutstab.cpp, and its summary: plainitems.cpp.
//
// Both pages run on the property-sheet thread only.
#pragma once

#include <string>
#include <vector>

#include "common/devmode.h"
#include "oemui/ui/core/propertypage.h"
#include "oemui/ui/pages/shortcuts/customshortcuts.h"
#include "oemui/ui/pages/shortcuts/ptrarray.h"
#include "oemui/ui/pages/shortcuts/shortcutitems.h"
#include "oemui/ui/sketch/pagesketch.h"
#include "platform/windows.h"

class CCVAlertWnd;
class CCVOemUI;
class CCVQuickSet;
class CCVUIContext;
struct CVSHEETINFO;
struct IXMLDOMNode;

// Entries of a shortcuts page's parameter block (CVPAGEPARAMS::apv).
enum : int {
  CV_SCP_PAGE = 0,     // the page object
  CV_SCP_CONTEXT = 1,  // CCVUIContext
  CV_SCP_SKETCH = 3,   // CCVPageSketch
  CV_SCP_PAPERS = 4,   // CVSHEETINFO, the paper table
  CV_SCP_PLUGIN = 5,   // CCVOemUI
};

// What both pages share: the items of the shortcut shown, the summary
// controls made for them, the cached controls and the page picture's state.
class CCVShortcutsPageBase : public CCVPropertyPage {
 public:
  // Controls of the page templates (simplified 328/1088, plain 393/394).
  enum : int {
    IDC_CVLOGO_HOLDER = 111,
    IDC_BTN_HELP = 409,
    IDC_BTN_PRINTING_HELP = 411,
    IDC_BTN_PREVIEW_LAND = 441,
    IDC_BTN_PREVIEW_PORT = 442,
    IDC_CBO_DOCTYPE_SETTING = 572,  // plain page's shortcut drop-down
    IDC_STA_FC_COPIES = 608,
    IDC_STA_FC_SCALING = 610,
    IDC_BTN_SAVE = 644,
    IDC_TXT_FC_SCALING = 651,
    IDC_FC_SCALING_HOLDER = 653,
    IDC_TXT_FC_COPIES = 655,
    IDC_FC_COPIES_HOLDER = 657,
    IDC_SPIN_FC_SCALING = 672,
    IDC_SPIN_FC_COPIES = 673,
    IDC_BTN_DELETE = 676,
    IDC_DC_BMP_HOLDER1 = 684,  // picture holders 684..693 (plain template only)
    IDC_DC_CTL_HOLDER1 = 694,  // control holders 694..703 (the simplified template 694..701)
    IDC_NOTICE1 = 706,
    IDC_NOTICE2 = 707,
    IDC_NOTICE3 = 708,
    IDC_CHK_SHOW_PREVIEW_FIN = 729,
    IDC_GB_WHAT_TO_DO = 810,
    IDC_PREVIEW_DIMENSIONS = 889,
    IDC_PREVIEW_DOCSIZE = 890,
    IDC_LB_DOCTYPE_SETTING = 956,
    IDC_STA_TITLE1 = 957,
    IDC_STA_TITLE2 = 958,
    IDC_STA_MODIFIED = 974,
    IDC_STATIC_ALERTWND = 990,
    IDC_PREVIEW_DIMENSIONS_SUI = 1013,
    IDC_STA_PAGE_DIMENSIONS_SUI = 1014,
    IDC_STATIC_DOCUI_PQ_SPEED = 1025,
    IDC_STATIC_DOCUI_PQ_QUALITY = 1026,
    IDC_SHORTCUT_RESET = 1027,
    IDC_BUTTON_REFRESHALERTS = 1989,
    // summary controls made at run time take ids from here up
    IDC_FIRST_SUMMARY_CONTROL = 500,
  };
  // The mode of the pages' option operations.
  static constexpr DWORD kDocMode = OEMCUIP_DOCPROP;
  // The sheet's title string of the page (and the start-page id it leaves).
  static constexpr LONG kTitleId = 4255;

  CCVShortcutsPageBase();
  ~CCVShortcutsPageBase() override;

  // ---- items of the shortcut shown (page half: shortcutlist.cpp)
  // The selected list entry's shortcut: its DocSetting node (a reference for
  // the caller), its name as the base shortcut name; the items of the
  // shortcut before are freed. FALSE without a selection or a document.
  BOOL BGetSelectedShortcut(CVPAGEPARAMS* pParams, IXMLDOMNode** ppNode);
  // The DocSetting of that display name (a reference for the caller).
  BOOL BFindShortcutNode(CVPAGEPARAMS* pParams, LPCWSTR pszName, IXMLDOMNode** ppNode);
  // The DocSetting's items into m_ppItems; FALSE (no items) for a shortcut
  // without DocFeature or with more than 15.
  BOOL BLoadShortcutItems(IXMLDOMNode* pSetting, CVPAGEPARAMS* pParams);
  void VFreeShortcutItems();
  // TRUE when the loaded items differ from the current options.
  BOOL BDiffersFromSettings(CVPAGEPARAMS* pParams);
  // The check made when the sheet is built, before the page has a dialog:
  // whether the settings still equal the first shortcut (the private
  // DEVMODE's shortcut section records the answer).
  void VInitShortcutsCheck(CVPAGEPARAMS* pParams);
  // The item of that feature (without regard to case): its position, or
  // FALSE and 0.
  BOOL BFindItemIndex(LPCWSTR pszFeature, int* piIndex) const;

  // ---- item texts and kinds (page half: shortcutlist.cpp, used by loading)
  // The control kind by feature keyword: "DigitalPhotography" 2, "Scaling"
  // and "Copies" 5, "BorderlessAutoFit" and "Collate" 1; simplified page:
  // "StandardPrintQuality" 9, "CVSlider" 9 on a large-format printer; else 0.
  int IGetItemControlKind(CVPAGEPARAMS* pParams, const CCVDocFeatureItem* pItem) const;
  static int IGetHiddenItemKind(CVPAGEPARAMS*) { return CV_ITEM_HIDDEN; }
  // The feature's system item (the driver OPTITEM of that keyword).
  BOOL BFindItemOptItem(LPCWSTR pszFeature, OPTITEM** ppItem, CVPAGEPARAMS* pParams) const;
  // Display texts and offered flags of an item's n options: from the
  // feature's system item (its option names), or from the options' string
  // ids. TRUE when all n were built.
  BOOL BBuildItemTexts(OPTITEM* pItem, const INT* const* ppiStringIds, LPWSTR* ppszOptions, int n,
                       CCVDocFeatureItem* pRecord, CVPAGEPARAMS* pParams, LPWSTR** pppszDisplay,
                       DWORD*** pppdwFlags);
  BOOL BBuildItemTextsFromIds(const INT* const* ppiStringIds, LPWSTR* ppszOptions, int n,
                              CCVDocFeatureItem* pRecord, CVPAGEPARAMS* pParams, LPWSTR** pppszDisplay,
                              DWORD*** pppdwFlags);

  // ---- page texts and the page picture (page half: suitexts.cpp)
  // The page's state for the page sketch, from the UI state and the options.
  void VUpdatePreviewState(CVPAGEPARAMS* pParams);
  // Bin id of the tray at that index of "CVTRAYINFOREGDATA", else the
  // default bin.
  int IGetTrayId(CVPAGEPARAMS* pParams, int iTray);
  // The control summary controls are inserted after (z order).
  void VSetInsertAfterControl(int iControlId);
  // The item whose summary control has that id, -1 when none.
  int IFindItemByControl(int iControlId) const;
  // The image-enhancement dialog of the "DigitalPhotography" item, run on a
  // copy of the Paper/Quality page's block.
  void VShowImageEnhancement(HWND hDlg, CVPAGEPARAMS* pParams);
  // What the page leaves in the UI state when it is left: the shortcut
  // name given, each item's selection, the Scaling and Copies values, and
  // "CVBorderLessPhoto" after the paper; the last selection's result.
  int ISavePageState(CVPAGEPARAMS* pParams, LPCWSTR pszShortcut);

  // ---- summary controls both pages make (item half: suiitems.cpp)
  // The item holders of item position 0..14: the control holder and the
  // picture holder (0 for positions 10..14; a template may lack either).
  static int IControlHolderId(int iItem) { return iItem >= 0 && iItem < 10 ? IDC_DC_CTL_HOLDER1 + iItem : 0; }
  static int IPictureHolderId(int iItem) { return iItem >= 0 && iItem < 10 ? IDC_DC_BMP_HOLDER1 + iItem : 0; }
  // A drop-down (a label over a list), a check box or a push button made
  // in the place of a holder, after the insert-after control, with the next
  // summary-control id(s). The simplified page takes over a window left at
  // that id by the shortcut shown before when its class is the one wanted.
  // Nothing is made (the ids stay 0) when the template lacks the holder.
  void VCreateComboControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId, int* piMainId,
                           int* piLabelId);
  void VCreateCheckBoxControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId, int* piMainId);
  void VCreateButtonControl(HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iHolderId, int* piMainId);
  // A check box item: checked exactly when its selected option is "Enabled".
  void VSetEnabledItem(CVPAGEPARAMS* pParams, CCVDocFeatureItem* pItem, LPWSTR* ppszOptions, int iSelected, int n,
                       int iControlId);
  // Moves a number item's fixed controls (label, edit, spin control and
  // picture holder) to item position iItem's holders, in the tab order.
  void VPlaceEditControl(CVPAGEPARAMS* pParams, int iLabelId, int iEditId, int iSpinId, int iHolderId, int iItem);
  // The duplex drop-down: the options the printer can print (duplex unit,
  // manual duplex), the selected one or its stand-in selected.
  void VFillDuplexSummary(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions, LPWSTR* ppszDisplay,
                          DWORD** ppdwFlags, int iSelected, int n, int iControlId);
  // ---- looking up items, texts and options (item half: suiitems.cpp)
  // Selects the item's option whose display text is pszText (without
  // regard to case); FALSE (nothing changed) without such an item or text.
  BOOL BSelectItemOptionByText(LPCWSTR pszFeature, LPCWSTR pszText, CVPAGEPARAMS* pParams);
  // The option of the feature's system item (by DMPubID when not 0) named
  // pszText; failing that the first visible, unconstrained option; -1.
  int IGetOptionIndexByText(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, BYTE bDMPubID, LPCWSTR pszText);
  // FALSE when the source of that name carries the constraint mark.
  BOOL BIsSourceAvailable(CVPAGEPARAMS* pParams, LPCWSTR pszText);
  // The option keyword (LocalAlloc'd) of the feature's option of that
  // display name; CV_OPT_OK when one was found.
  int IGetOptionKeywordByDisplayName(OEMCUIPPARAM* p, LPCWSTR pszFeature, LPCWSTR pszText, LPWSTR* ppszKeyword);
  // The text a drop-down item stands for now: the list's selected entry
  // while the page has its dialog (and the item a control), else the
  // display text of the item's selected option.
  std::u16string SChosenText(const CCVDocFeatureItem& item) const;
  // Adds the display text of every offered option (its flag set and 0) to
  // the drop-down and selects the selected option's entry, else the first;
  // fWiden: the dropped list grows to the widest text.
  void VAddOfferedEntries(HWND hCombo, LPWSTR* ppszDisplay, DWORD** ppdwFlags, int iSelected, int n, BOOL fWiden);
  // The source drop-down: the sources the printer can take the paper from.
  void VFillSourceCombo(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions, LPWSTR* ppszDisplay,
                        DWORD** ppdwFlags, int iSelected, int n, int iControlId);
  // The Scaling or Copies group of a number item at item position iItem.
  void VSetNumericItems(CVPAGEPARAMS* pParams, CCVDocFeatureItem* pItem, LPWSTR* ppszDisplay, int iItem, BOOL fApply);
  // ---- handlers both pages share (item half: suihandlers.cpp)
  BOOL VOnBorderlessAutoFit(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  void VOnScalingChanged(CVPAGEPARAMS* pParams, BOOL fTyping);
  void VOnCopiesChanged(LPCWSTR pszFeature, CVPAGEPARAMS* pParams, int iControlId);
  BOOL VOnPagesPerSheetChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnPosterChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  // The UI state's paper source (and its first-page copies while the pages
  // take the same paper), and its paper type by the position of the
  // printer's media-type list.
  void VRecordSource(CVPAGEPARAMS* pParams, SHORT sBinId);
  void VRecordMediaType(CVPAGEPARAMS* pParams, int iPosition);
  // The colour item, "ColorMode" and "CVColorasGray" after the UI state's
  // grayscale flag.
  void VSelectColorFromGrayscale(CVPAGEPARAMS* pParams);
  // Repaints the page picture (its two buttons).
  void VInvalidatePreview(bool fErase);
  // The feature and option keywords: the PostScript ones on the simplified
  // page of a PostScript driver, the others everywhere else.
  void VSetFeatureKeywords(CVPAGEPARAMS* pParams);

  // ---- the parameter block's entries
  static CCVUIContext* PContext(const CVPAGEPARAMS* p) { return static_cast<CCVUIContext*>(p->apv[CV_SCP_CONTEXT]); }
  static CCVPageSketch* PSketch(const CVPAGEPARAMS* p) { return static_cast<CCVPageSketch*>(p->apv[CV_SCP_SKETCH]); }
  static CVSHEETINFO* PPapers(const CVPAGEPARAMS* p) { return static_cast<CVSHEETINFO*>(p->apv[CV_SCP_PAPERS]); }
  static CCVOemUI* PPlugin(const CVPAGEPARAMS* p) { return static_cast<CCVOemUI*>(p->apv[CV_SCP_PLUGIN]); }
  // The sheet's paper table (empty without the sheet's papers).
  static CVPAPERTABLE PaperTable(const CVPAGEPARAMS* p);
  // A control shown and enabled, or hidden and disabled.
  static void VShowEnabled(HWND hwnd, bool fOn);
  // The sheet's OEMCUIPPARAM (the context's copy), or null.
  static OEMCUIPPARAM* PParam(const CVPAGEPARAMS* p);
  // The sheet's copy of the settings (the private DEVMODE work copy), or null.
  PRIVATEDEVMODE* PSavedState() const;

  // ---- state both pages share
  BOOL m_fSimplified = FALSE;  // which page this is (set by the constructor)
  HWND m_hDlg = nullptr;
  // the items of the shortcut shown
  CCVDocFeatureItem** m_ppItems = nullptr;
  int m_cItems = 0;
  INT m_iBitmapId = 0;        // the shortcut's picture ("bitmap_id")
  INT m_iCustomBitmapId = 0;  // simplified: picture of custom shortcuts saved from it ("custbitmap_id")
  WCHAR m_szBaseName[256] = {};     // the predefined shortcut whose items are loaded
  WCHAR m_szCurrentName[256] = {};  // simplified: the selected list entry; plain: the drop-down's text
  // summary controls made at run time (ids from 500 up)
  int m_iNextControlId = IDC_FIRST_SUMMARY_CONTROL;
  int m_iLastControlId = IDC_FIRST_SUMMARY_CONTROL;  // the high-water id
  HWND m_hwndInsertAfter = nullptr;
  BOOL m_fScalingShown = FALSE;  // the Scaling group is one of the items (item half sets it)
  BOOL m_fCopiesShown = FALSE;
  // 1 while the page may read its controls: cleared when the settings are
  // checked before the sheet exists, set again at WM_INITDIALOG; while 0,
  // a control is read as the item's selected option.
  BOOL m_fDialogReady = TRUE;
  // cached controls (0 where a template lacks one)
  HWND m_hwndHelp = nullptr;
  HWND m_hwndPreviewPort = nullptr;
  HWND m_hwndPreviewLand = nullptr;
  HWND m_hwndList = nullptr;  // list box 956 (simplified) or drop-down 572 (plain)
  HWND m_hwndScaling = nullptr, m_hwndCopies = nullptr;
  HWND m_hwndScalingSpin = nullptr, m_hwndCopiesSpin = nullptr;
  HWND m_hwndScalingLabel = nullptr, m_hwndCopiesLabel = nullptr;
  HWND m_hwndPageSize = nullptr;  // "Printed on:" (1013 simplified, 889 plain)
  // the feature and option keywords by page-description language: PDL type 3
  // (PostScript) or any other (the plain page always the second)
  WCHAR m_szSourceKey[256] = {};
  WCHAR m_szPaperSizeKey[256] = {};
  WCHAR m_szOrientationKey[256] = {};
  WCHAR m_szPortraitKey[256] = {};
  WCHAR m_szLandscapeKey[256] = {};
  WCHAR m_szStaplingKey[256] = {};
  WCHAR m_szDuplexLongKey[256] = {};
  WCHAR m_szDuplexShortKey[256] = {};
  WCHAR m_szGrayscaleKey[256] = {};
  WCHAR m_szDuplexLongKey2[256] = {};
  WCHAR m_szDuplexShortKey2[256] = {};
  // the page picture
  CVSKETCHSTATE m_SketchState{};
  BOOL m_fMarginMark = FALSE;  // the "Margin" mark of the printed-on text
  DEVMODEW* m_pPublicDM = nullptr;
  HANDLE m_hPrinter = nullptr;
  // the remembered CVTransverse selection of the change test
  int m_iTransverseSel = -1;
};

// The simplified page.
class CCVPrintingShortcutsSUITab : public CCVShortcutsPageBase {
 public:
  // Page templates and their name dialog.
  enum : int {
    IDD_DLG_DOC_CENTRIC_UI_SUI = 328,
    IDD_DLG_DOC_CENTRIC_UI_SUI_RTL = 1088,
    IDD_DLG_PRESET_NAME = 154,
    IDD_DLG_PRESET_NAME_RTL = 161,
    IDC_GB_PRESET_NAME = 491,
    IDC_STA_PRESET_NAME = 493,
    IDC_TXT_PRESET_NAME = 494,
  };
  // The list's pictures and the override slots.
  static constexpr int kMaxListBitmaps = 50;
  static constexpr int kOverrideSlots = 13;
  static constexpr int kOverrideNotSet = 100;

  CCVPrintingShortcutsSUITab();
  ~CCVPrintingShortcutsSUITab() override;

  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Called once per document sheet when the page is added and the printer's
  // installation is complete (the page has no dialog yet).
  static void VInitShortcuts(CCVPrintingShortcutsSUITab* pPage, CVPAGEPARAMS* pParams);

  // ================= page half
  // ---- the list (shortcutlist.cpp)
  void VLoadShortcutList(CVPAGEPARAMS* pParams, BOOL fSelectFirst);
  void VDrawShortcutItem(const DRAWITEMSTRUCT* pDraw, HWND hwndList, CCVUIContext* pContext);
  HBITMAP HLoadShortcutBitmap(int iBitmapId, CVPAGEPARAMS* pParams);
  // A shortcut is listed when its quick set exists and is not hidden.
  BOOL BIsSetVisible(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  // Empties the list and its bitmaps.
  void VClearList();
  // Inserts an entry with its bitmap at the same index (-1 or the count:
  // at the end); the entry's index, -1 when the list refused it (the
  // bitmap is then deleted).
  int IInsertListEntry(int iIndex, LPCWSTR pszName, HBITMAP hBitmap);
  // Lists a stored custom shortcut right after its base shortcut, once.
  void VInsertCustomShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  // ---- the custom shortcut store (customshortcuts.cpp)
  static INT_PTR CALLBACK IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
  void VSetNameDlgTexts(HWND hDlg);
  void VGetTypedName();
  BOOL BSaveAsCustomShortcut(CVPAGEPARAMS* pParams, HWND hwndOwner, PRIVATEDEVMODE* pState, BOOL fRightToLeft);
  BOOL BConfirmReplace(CVPAGEPARAMS* pParams, HWND hwndOwner);
  BOOL BWriteCustomShortcut(CVPAGEPARAMS* pParams, const CCVCustomShortcut& record);
  // The named shortcut (m_Record.szName) read from the store; only its name
  // is left when none is found or it is damaged.
  BOOL BReadCustomShortcuts(CVPAGEPARAMS* pParams, CCVCustomShortcut* pRecord);
  void VLoadCustomShortcut(CVPAGEPARAMS* pParams, LPWSTR pszName);
  void VReloadCustomShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName, LPWSTR pszBaseName);
  void VDeleteCustomShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  BOOL BIsPredefinedShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  BOOL BHasPrinterShortcut(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  BOOL BReadUserShortcut(LPCWSTR pszName);
  int ICountUserShortcuts();
  void VUpdateDeleteButton(CVPAGEPARAMS* pParams, LPCWSTR pszName);
  void VSyncSelectedShortcut(CVPAGEPARAMS* pParams, BOOL fDiffers);
  void VRemoveListItem();
  // The names of the printer-data store's values, in enumeration order.
  std::vector<std::u16string> VPrinterShortcutNames() const;
  // The names of the user's store's values, in enumeration order.
  std::vector<std::u16string> VUserShortcutNames() const;
  // The list's entries: their count, the text of one (empty outside the
  // list), the first among entries 0..iLast (-1: all) named so without
  // regard to case (-1 when none).
  int IListCount() const;
  std::u16string SListText(int i) const;
  int IFindListEntry(LPCWSTR pszName, int iLast) const;
  // The number of the helper document's shortcuts (D).
  int ICountPredefined(CVPAGEPARAMS* pParams) const;
  // ---- page procedure and commands (suipage.cpp, suicommands.cpp)
  void VResetScaleValues();
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSetActive(HWND hDlg, CVPAGEPARAMS* pParams);
  LRESULT LOnApply(CVPAGEPARAMS* pParams);
  void VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode);
  void VOnQualitySlider(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndSlider);
  BOOL BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw);
  void VOnHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl);
  // The commands.
  void VOnShortcutPicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSaveAs(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnDelete(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnReset(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnPreviewOption(CVPAGEPARAMS* pParams);
  void VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnAlertRefresh(CVPAGEPARAMS* pParams);
  void VOnSummarySelection(HWND hDlg, CVPAGEPARAMS* pParams, int iItem);
  // Applies the current shortcut's quick set to the settings and the
  // sheet's items.
  void VApplyShortcutSettings(CVPAGEPARAMS* pParams);
  // The size texts again (the document-size area repainted too when asked).
  void VRefreshSizeTexts(CVPAGEPARAMS* pParams, bool fDocSizeArea);
  // While the settings follow no shortcut (a change on another page, or
  // one the page could not take back), the list shows and selects a
  // "Customized Settings" entry at its top.
  void VShowCustomizedEntry(CVPAGEPARAMS* pParams);
  // The shortcut re-check after a change (arm and compare, then the
  // buttons); fExtraCounts: the extra-entry flag counts as a difference.
  void VRecheckShortcut(CVPAGEPARAMS* pParams, BOOL fExtraCounts, BOOL fShowSummary);
  // ---- page texts, fixed controls, page picture (suitexts.cpp)
  void VCacheControlHandles(HWND hDlg, CVPAGEPARAMS* pParams);
  void VSetControlTexts();
  void VUpdatePrintPreview(CVPAGEPARAMS* pParams);
  static BOOL BCopyWithoutMnemonics(LPCWSTR pszText, LPWSTR* ppszCopy);
  void VDisableSaveAndDelete();
  // ---- paper, duplex, stapling, holders (suipaper.cpp)
  void VSetPaperSizeText(HWND hwndText, CVPAGEPARAMS* pParams);
  void VApplyPaperSizeChoice(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL BIsStoredSize(LPCWSTR pszPaper, CVPAGEPARAMS* pParams);
  BOOL BGetPaperSizeNames();
  int IFindPaperName(int cPapers, const WORD* pwIds, LPCWSTR pszName);
  void VFillDuplexCombo(CVPAGEPARAMS* pParams);
  int IFillItemCombo(BYTE bDMPubID, LPCWSTR pszFeature, int iUnused, HWND hwndCombo, CVPAGEPARAMS* pParams);
  int VRunStaplingMacro(HWND hwndStapling, CVPAGEPARAMS* pParams);
  void VCheckRollConstraints(CVPAGEPARAMS* pParams, HWND hwnd);
  void VStoreMediaTypeName(void* pPaperQualityPage, CVPAGEPARAMS* pParams);
  void VLayoutList(CVPAGEPARAMS* pParams, BOOL fLoadMode);
  // ---- change state and saving (suistate.cpp)
  BOOL BNotifySheetIfChanged(CVPAGEPARAMS* pParams);
  int VSavePageState(CVPAGEPARAMS* pParams);
  void VEnablePreviewOption(CVPAGEPARAMS* pParams);

  // ================= item half
  // ---- showing a shortcut and reflecting the current settings (suiitems.cpp)
  void VShowShortcut(HINSTANCE hModule, CVPAGEPARAMS* pParams, BOOL fApply);
  void VShowCurrentSettings(CVPAGEPARAMS* pParams);
  void VApplySelectedSet(LPCWSTR pszSetName, CVPAGEPARAMS* pParams);
  // "Manually", "Automatically" or "None" for a quick set's duplex (a
  // LocalAlloc'd text of 256 characters, freed by the caller).
  void VGetDuplexText(CVPAGEPARAMS* pParams, const CCVQuickSet* pSet, LPWSTR* ppszText);
  // The name of the printer's paper of that id (empty when none), in a
  // LocalAlloc'd text of 256 characters; a text held before is freed.
  void VGetPaperSizeName(CVPAGEPARAMS* pParams, int iPaperId, LPWSTR* ppszText);
  // ---- summary items and their controls (suiitems.cpp)
  void VFillComboControl(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions, LPWSTR* ppszDisplay,
                         DWORD** ppdwFlags, int iSelected, int n, int iControlId);
  void VSyncPaperSizeEntry(CVPAGEPARAMS* pParams);
  void VBuildHelpIdTable(int aTable[][2], CVPAGEPARAMS* pParams);  // up to 51 {control id, topic} pairs
  // ---- summary control handlers (suihandlers.cpp)
  void VOnControlChanged(CVPAGEPARAMS* pParams, int iItem);
  BOOL VOnInputBinChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnOrientationChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnMediaTypeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnColorSpaceChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  // The paper-size item's handler, run once a paper choice was accepted.
  BOOL VOnPaperSizeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnPrintQualityChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnColorModeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  void VSyncOrientationItem(CVPAGEPARAMS* pParams);
  BOOL BHasPaperSizeItem(CVPAGEPARAMS* pParams);
  // ---- layout item handlers (suihandlers.cpp)
  BOOL VOnDuplexChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnPosterOptionSUI(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnScaleToPaper(CVPAGEPARAMS* pParams, int iItem, int iControlId);

  // ---- the quality slider (suislider.cpp)
  // The slider in place of the quality item's drop-down (control
  // iComboId): a label with the item's label text and a trackbar below it,
  // each at the page's next free control id (returned); the drop-down is
  // hidden. The range is 0 to the rules' slider count - 1 when the printer
  // has "CVSlider", else 0 to 1. FALSE when no trackbar was made (the
  // drop-down then stays the item's control).
  BOOL VCreateQualitySlider(CVPAGEPARAMS* pParams, HINSTANCE hModule, HFONT hFont, int iLabelStringId, int iComboId,
                            int* piTrackbarId, int* piLabelId);
  // Puts the thumb where the quality text (or "CVSlider") says and shows or
  // hides the slider by "CVQKDPQSettings".
  void VUpdateQualitySlider(CVPAGEPARAMS* pParams, HWND hwndTrackbar, HWND hwndLabel, LPCWSTR pszQuality);
  // The index among the "PrintQuality" options of the quality the slider's
  // position stands for, -1 when none.
  int VUpdateSliderFromQuality(CVPAGEPARAMS* pParams);
  // The slider macro, or the position macro, of the media group of the
  // current paper type, then "macro_PQGroup"; the last macro's result.
  int VRunSliderMacro(CVPAGEPARAMS* pParams);
  int VRunSliderPosMacro(CVPAGEPARAMS* pParams);
  // After the slider moved: its position becomes the "CVSlider" option and
  // the rules map it to the print quality.
  void VOnSliderMoved(CVPAGEPARAMS* pParams);
  // After a quality change: the quality group's macros, and the helper
  // document's warning when the quality is "4800x1200".
  int VOnMaxDpiWarning(CVPAGEPARAMS* pParams);
  // ---- colour options (suicolor.cpp)
  // The colour-management and colour-output items' choices carried into
  // the colour features (each TRUE).
  BOOL VOnColorManagement(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnColorOptions(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  // PostScript: "CVRGB", "CVCMYK" and "CVIntent" follow "CVColorMgmt".
  void VOnColorManagement2(CVPAGEPARAMS* pParams);
  // The colour management a print ticket asked for: captured before a
  // change, put back after it (both only while a ticket carries it).
  BOOL BHasColorMgmtOptions(CVPAGEPARAMS* pParams);
  BOOL VSetColorOptions(CVPAGEPARAMS* pParams);
  BOOL BSetOptionFromAnsi(CVPAGEPARAMS* pParams, const char* pszFeature, const char* pszOption);
  // ---- locks, override values, remembered options, item state (suilocks.cpp)
  // The administrator's locks ("PCFLockData\Printing" value "Lock").
  void VCheckMediaTypeLock(CVPAGEPARAMS* pParams);
  void VCheckColorLock(CVPAGEPARAMS* pParams);
  void VCheckDuplexLock(CVPAGEPARAMS* pParams);
  void VCheckSourceLock(CVPAGEPARAMS* pParams);
  // A summary control under a lock (fLocked) is shown greyed.
  void VShowLockedControl(BOOL fLocked, int iControlId);
  // The override slot of a feature (kOverrideNotSet: not set).
  void VSetOverrideValue(LPCWSTR pszFeature, int iValue);
  // The slot's value into *piValue when it is set ("Copies" always).
  void VGetOverrideValue(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, int* piValue);
  // The options remembered for the current shortcut selected again.
  void VApplyRememberedOptions(CVPAGEPARAMS* pParams);
  // Enables the summary controls (fMode 1: all; else those not "Disabled"),
  // then disables the locked ones (they stay shown).
  void VShowSummaryItems(BOOL fMode);
  // The "Show preview before printing" box by printer and preview feature.
  void VShowPreviewOption(CVPAGEPARAMS* pParams);
  // The text of an item number (strings 3300 to 3305), LocalAlloc'd.
  void PAllocItemText(int n, LPWSTR* ppszText);
  // The initial index of an item: the remembered option of (shortcut,
  // feature) when the item lists it and no reset is in progress (it then
  // replaces pszOption, 255 characters), else the index of pszOption among
  // the options, 0 when it is not there.
  int BFindMemberValue(CVPAGEPARAMS* pParams, LPCWSTR pszShortcut, LPCWSTR pszFeature, int cOptions,
                       LPWSTR* ppszOptions, LPWSTR pszOption);

  // ================= state (16.101's members)
  int m_iListControlId = IDC_LB_DOCTYPE_SETTING;
  WCHAR m_szCustomName[256] = {};   // the last custom shortcut selected
  WCHAR m_szNewName[256] = {};      // typed in the name dialog
  WCHAR m_szAnchorName[256] = {};   // the predefined shortcut selected last; new custom entries go after it
  WCHAR m_szCustomizedText[256] = {};  // "Customized Settings"
  WCHAR m_szShownName[256] = {};       // the entry shown when an override replaced an item's selection
  WCHAR m_szPreviousPaper[256] = {};   // the form item's selection before the last paper choice
  WCHAR m_szMediaTypeName[256] = {};   // the current paper type's display name
  INT m_aiShortcutBitmaps[kMaxListBitmaps] = {};  // "bitmap_id" of each DocSetting, in document order
  int m_cPredefinedAndPrinter = 0;  // D + C
  int m_cAllShortcuts = 0;          // D + C + U
  BOOL m_fCustom = FALSE;        // the selected shortcut is a custom one
  BOOL m_fDiffers = FALSE;       // the settings differ from the selected shortcut
  BOOL m_fExtraEntry = FALSE;    // a summary drop-down shows an added entry for the current option
  BOOL m_fRestricted = FALSE;    // printer data not writable: custom shortcuts live under the user's key
  BOOL m_fMediaTypeLock = FALSE, m_fDuplexLock = FALSE, m_fSourceLock = FALSE, m_fColorLock = FALSE;
  BOOL m_fReplaced = FALSE;      // the last Save As replaced a custom shortcut
  BOOL m_fResetting = FALSE;     // the page restores settings rather than take a user's choice
  BOOL m_fReset = FALSE;         // Reset was used (never cleared)
  BOOL m_fUserChange = FALSE;    // a user's summary choice is being dispatched
  BOOL m_fWidebed = FALSE;       // large-format printer (noted at WM_INITDIALOG for WM_MEASUREITEM)
  CCVCustomShortcut m_Record{};  // built by Save As
  CCVPtrArray m_ListBitmaps;     // one bitmap per list entry, list order (owned by the page)
  HBITMAP m_ahBitmaps[kMaxListBitmaps] = {};  // the page's own bitmaps; [0] the default list picture
  int m_aiOverride[kOverrideSlots];
  HWND m_hwndStapling = nullptr;
  LPWSTR m_pPaperNames = nullptr;  // DC_PAPERNAMES, (count + 1) x 64 characters, LocalAlloc'd
  DWORD m_cPaperNames = 0;
  CCVAlertWnd* m_pAlertWnd = nullptr;
  // cached controls of the simplified template
  HWND m_hwndDocSize = nullptr;      // 890
  HWND m_hwndShowPreview = nullptr;  // 729
  HWND m_hwndPaperSize = nullptr;    // 1014
  HWND m_hwndTitle1 = nullptr, m_hwndTitle2 = nullptr;
  HWND m_hwndSave = nullptr, m_hwndDelete = nullptr, m_hwndReset = nullptr;
  HWND m_hwndSliderSpeed = nullptr, m_hwndSliderQuality = nullptr;
  HWND m_hwndNameEdit = nullptr;  // the name dialog's edit while it is open
  HWND m_hwndColorList = nullptr;  // the grayscale item's drop-down
  LPWSTR m_pszTicketColorMgmt = nullptr;  // "CVColorMgmtOptions" a print ticket asked for (LocalAlloc'd)
  BOOL m_fAddedValue = FALSE;  // the colour-management drop-down got an entry of its own
};

// The plain page (shortcutstab.cpp): the predefined shortcuts in a
// drop-down under "What do you want to do?", the picture of the one chosen,
// its summary controls and the page picture; while the settings follow no
// shortcut ("Custom Print Settings") a notice replaces the summary.
class CCVPrintingShortcutsTab : public CCVShortcutsPageBase {
 public:
  enum : int {
    IDD_DLG_DOC_CENTRIC_UI = 393,
    IDD_DLG_DOC_CENTRIC_UI_RTL = 394,
    IDC_DOCTYPE_HOLDER = 632,        // the chosen shortcut's picture
    IDC_DC_SCALING_HOLDER = 653,
    IDC_DC_COPY_HOLDER = 657,
    IDC_DC_BMP_HOLDER_FIRST = 684,   // picture holders 684..693
    kCustomSettingsBitmap = 141,     // the picture while the settings follow no shortcut
  };
  CCVPrintingShortcutsTab();
  ~CCVPrintingShortcutsTab() override;
  static void VInitShortcuts(CCVPrintingShortcutsTab* pPage, CVPAGEPARAMS* pParams);
  static INT_PTR CALLBACK IPageProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);

  // ---- the procedure's parts
  BOOL BOnInitDialog(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnSetActive(CVPAGEPARAMS* pParams);
  LRESULT LOnApply(CVPAGEPARAMS* pParams);
  void VOnCommand(HWND hDlg, CVPAGEPARAMS* pParams, int iId, int iCode);
  void VOnShortcutPicked(HWND hDlg, CVPAGEPARAMS* pParams);
  void VOnOrientationToggle(HWND hDlg, CVPAGEPARAMS* pParams);
  BOOL BOnDrawItem(HWND hDlg, CVPAGEPARAMS* pParams, int iId, const DRAWITEMSTRUCT* pDraw);
  void VOnHelp(HWND hDlg, CVPAGEPARAMS* pParams, HWND hwndControl);
  // ---- list, texts, fixed controls
  void VCacheControlHandles(HWND hDlg, CVPAGEPARAMS* pParams);
  void VSetControlTexts();
  // The helper document's shortcuts into the drop-down; the one the
  // private DEVMODE names selected unless fSelectFirst.
  void VFillShortcutList(CVPAGEPARAMS* pParams, BOOL fSelectFirst);
  // Printing Help, Scaling and Copies, the notice and the printed-on text.
  void VEnableControls(CVPAGEPARAMS* pParams);
  // ---- showing a shortcut (plain twin of VShowShortcut)
  void VShowShortcutControls(HINSTANCE hModule, CVPAGEPARAMS* pParams, BOOL fApply);
  void VApplySelectedSet(HWND hDlg, CVPAGEPARAMS* pParams);
  // ---- change state, saving, the notice
  BOOL BNotifySheetIfChanged(CVPAGEPARAMS* pParams);
  int VSavePageState(CVPAGEPARAMS* pParams);
  void VRestoreItemSelections(CVPAGEPARAMS* pParams);
  void VShowCustomSettingsNotice(CVPAGEPARAMS* pParams);
  void VBuildHelpIdTable(int aTable[][2], CVPAGEPARAMS* pParams);  // up to 49 pairs
  // ---- summary controls and their handlers (plainitems.cpp)
  // The items' controls at their places (step of VShowShortcutControls).
  void VLayoutSummaryItems(HINSTANCE hModule, HFONT hFont, CVPAGEPARAMS* pParams, BOOL fApply);
  void VFillComboControl(CVPAGEPARAMS* pParams, LPCWSTR pszFeature, LPWSTR* ppszOptions, LPWSTR* ppszDisplay,
                         DWORD** ppdwFlags, int iSelected, int n, int iControlId);
  void VOnControlChanged(CVPAGEPARAMS* pParams, int iItem);
  BOOL VOnInputBinChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnOrientationChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnMediaTypeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnPaperSizeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnPrintQualityChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnColorModeChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  BOOL VOnDuplexChanged(CVPAGEPARAMS* pParams, int iItem, int iControlId);
  void VSyncOrientationItem(CVPAGEPARAMS* pParams);
  // Repaints the paper-size item's picture.
  void VInvalidatePaperPicture();

  BOOL m_fPrintingHelp = FALSE;           // the product help can be started ("Pri&nting Help")
  WCHAR m_szCustomSettingsText[256] = {};  // "Custom Print Settings" (string 4265)
};

// Created and deleted with the shortcuts page, given its own parameter
// block (to reach the UI context), never added as a page.
class CCVShortcutsPageHolder : public CCVPropertyPage {
 public:
  ~CCVShortcutsPageHolder() override;
  CCVAlertWnd* m_pAlertWnd = nullptr;  // destroyed with the holder when set
};
