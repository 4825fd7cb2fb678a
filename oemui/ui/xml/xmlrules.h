// CCVXmlRules: the UI plug-in's rules engine over the helper XML document.
//
// It is the document loader (CCVXmlHelper) and a UI base in one object, and
// runs what the document says:
// - option macros (xmlrules.cpp): a page that changed a feature runs the
//   feature's macros; a macro selects, enables, disables and hides options of
//   other features on the sheet's items through the option access layer,
//   sets limits the pages read back, switches on a feature's current option,
//   calls other macros and asks for a warning pop-up;
// - print-quality and event macros (qualitymacros.cpp): a second
//   interpreter that only writes the print-quality state below, which the
//   pre-configuration code and the UI context apply;
// - the plain data sections (readers.cpp): setting lists, PML data, groups,
//   bidi options and the print-resolution switch tree;
// - warning pop-ups (popup.cpp): the CVWARNINGDATA record, shown as a
//   message box, an asynchronous message-box request, or through the
//   document-event dialog DLL.
//
// The engine reaches the sheet only through the OEMCUIPPARAM it is given:
// its items (OPTITEM, OPTTYPE, OPTPARAM flags) and the UI core's two item
// routines (read a feature's current option, commit an item). Every call
// runs on the thread that owns the sheet; nothing is locked.
//
// Nesting: at most kMaxMacroDepth option macros, quality macros and pop-up
// macros are active at once, each interpreter counting its own; a further
// call is refused and the calls already running go on. Switches nested in
// cases are followed at most kMaxSwitchNesting deep.
#pragma once

#include <string>
#include <vector>

#include "common/uibase.h"
#include "common/warningdata.h"
#include "common/xmlhelper.h"
#include "platform/base/wintypes.h"

struct OEMCUIPPARAM;

// Limits of the custom paper-size dialog that the engine writes while it is
// attached (CCVXmlRules::m_pCustomSizeLimits), in this order.
struct CVCUSTOMSIZELIMITS {
  INT iMinWidth;
  INT iMaxWidth;
  INT iMinLength;
  INT iMaxLength;
};

inline constexpr DWORD CV_QUALITY_OPTION_CCH = 80;
inline constexpr DWORD CV_QUALITY_VALUE_CCH = 256;
inline constexpr int CV_QUALITY_GROUP_COUNT = 6;

// What the print-quality interpreter leaves for its callers.
struct CVQUALITYMACROSTATE {
  INT iPhotoPaperState;   // CVPhotoPaperPrinting: 0 enabled, 2 disabled (starts 2)
  INT iPhotoPaperChoice;  // option index to apply: 0 ".ChromaLayer", 1 ".2400x1200dpi"
  INT iQualityGroupState;  // PrintQualityGroup: 0 enabled, 1 hidden, 2 disabled
  INT aiGroupHidden[CV_QUALITY_GROUP_COUNT];  // groups 1..6: 1 hidden
  INT iSelectedGroup;     // group number - 1
  WCHAR szResolution[CV_QUALITY_OPTION_CCH];
  WCHAR szQuickDots[CV_QUALITY_OPTION_CCH];
  INT iTurboState;        // CVTurboMode: 0 enabled, 2 disabled
  INT iTurboSelection;    // option index of CVTurboMode to apply (starts 1)
  WCHAR szPrintQuality[CV_QUALITY_OPTION_CCH];
  WCHAR szLpi[CV_QUALITY_OPTION_CCH];
  WCHAR szMediaTypeValue[CV_QUALITY_VALUE_CCH];  // compared by a switch on "MediaType"
  WCHAR szExportValue[CV_QUALITY_VALUE_CCH];     // "PrintQualityGroup" / "PrintQualityExport"; map_option
  WCHAR szImportValue[CV_QUALITY_VALUE_CCH];     // "PrintQualityImport"; unmap_option
};

// What a tree-view pop-up hands the tree readers (owned by the pop-up): the
// UI context (its OEMCUIPPARAM), the printer language (3 PostScript), the
// printer's paper list (ids below 5000 one-based printer forms, 5000 and
// above stored forms) and the owning page's lookup of stored custom sizes
// (TRUE when it knows the name; *pfUserForm when it is a user's form).
struct CVTREEPOPUPDATA {
  CCVUIBase* pUI;
  DWORD dwPDLType;
  const WORD* pwPaperIds;
  DWORD cPapers;
  BOOL (*pfnFindStoredSize)(void* pPage, OEMCUIPPARAM* p, LPCWSTR pszName, BOOL* pfUserForm);
  void* pPage;
};

class CCVXmlRules : public CCVXmlHelper, public CCVUIBase {
 public:
  static constexpr WORD kMaxMacroDepth = 6;
  static constexpr int kMaxSwitchNesting = 16;

  CCVXmlRules();
  ~CCVXmlRules() override;

  // Clears the engine's state and the pop-up record (the document stays).
  void VResetEngine();
  // The loader's reset (the document and its lists go, COM is initialised
  // for the thread), with the print-quality state back at its start values
  // and the pop-up record's active flag cleared.
  BOOL BReset();

  // ---- option macros
  // Runs every macro the feature's "feature" element names; always 0. The
  // option keyword is not consulted.
  int BRunFeatureMacros(LPCWSTR pszFeature, LPCWSTR pszOption, OEMCUIPPARAM* p);
  // The feature's macros with only their verbs that grey, hide and show
  // the sheet's items and options: what the rules make of the sheet as its
  // settings stand, choosing nothing (no selection, no limits, no call, no
  // pop-up). The sheet runs it as it opens, so that it greys the same
  // whichever page is shown first; always 0.
  int BApplyFeatureMacroStates(LPCWSTR pszFeature, OEMCUIPPARAM* p);
  // Runs one macro by name (see the depth limit above); always 0.
  int BCallMacro(LPCWSTR pszMacro, LPCWSTR pszUnused, OEMCUIPPARAM* p);
  // Interprets the verb children of a macro or case element. S_OK when the
  // body ran to its end, S_FALSE when an empty element ended it, E_FAIL when
  // a switch could not choose.
  HRESULT HExecuteMacro(IXMLDOMNode* pElement, OEMCUIPPARAM* p);
  // Read without running anything: the names, in document order, of the
  // cases of the macro's top-level switches on pszSwitch whose own
  // select_option verbs include pszSelection ("Feature.Option"; names and
  // selections compared ignoring case). FALSE when there is none. The
  // quality slider uses it to find the stops that give a quality group.
  BOOL BFindCasesSelecting(LPCWSTR pszMacro, LPCWSTR pszSwitch, LPCWSTR pszSelection,
                           std::vector<std::u16string>* pCases);
  // "Feature.Option" into two buffers of 81 characters (each cut to 80).
  static void VSplitFeatureOption(LPCWSTR pszText, LPWSTR pszFeature, LPWSTR pszOption);

  // ---- print-quality and event macros
  BOOL BRunQualityMacro(IXMLDOMNodeList* pMacros, LPCWSTR pszMacro);
  BOOL BRunEventMacros(IXMLDOMNodeList* pEvents, LPCWSTR pszEvent);
  // The option (as written, at most 255 characters) that the element's
  // switch selects, into a buffer of 256 characters.
  BOOL BEvalSwitchOption(IXMLDOMNode* pElement, LPCWSTR pszUnused, LPWSTR pszOption);
  HRESULT HRunQualitySwitch(IXMLDOMNode* pSwitch);
  HRESULT HRunQualityCase(IXMLDOMNode* pCase, BOOL fDefault, BOOL* pfMatched, LPCWSTR pszValue);
  HRESULT HRunQualityAction(IXMLDOMNode* pVerb);
  // Group number - 1 of a text such as "PrintQualityGroup.PQGroup_3"; -1
  // when it has no number after its first "_" (0 for a text over 255).
  static int IGetQualityGroupIndex(LPCWSTR pszText);
  // The option part of "Feature.Option[.more]" into a field of 80
  // characters; the field keeps its value when the part does not fit.
  static void VCopyOptionPart(LPCWSTR pszText, LPWSTR pszField);
  static BOOL BGetCountryCodeText(LPWSTR pszText);

  // ---- data sections (texts LocalAlloc'd, freed by the caller)
  BOOL BReadSettingList(IXMLDOMNode* pElement, LPWSTR** pppszSettings, DWORD* pc);
  BOOL BReadPmlData(IXMLDOMNode* pElement, LPWSTR* ppszName, LPWSTR* ppszOid);
  BOOL BFindGroup(IXMLDOMNode** ppFirstChild, CCVXmlRules* pRules, LPCWSTR pszGroup);
  // 1 some text read, 4 out of memory, 0 nothing.
  int BGetGroupLists(IXMLDOMNode* pFirstChild, LPWSTR** pppszList1, LPWSTR** pppszList2, DWORD* pc1, DWORD* pc2);
  // Cells: each entry points to its own LocalAlloc'd 4-byte cell (a 32-bit
  // string id, a 32-bit float).
  BOOL BReadBidiOptions(IXMLDOMNode* pElement, INT*** pppiIds, FLOAT*** pppfValues, DWORD* pc);
  BOOL BReadBidiOption(IXMLDOMNode* pOption, INT* piId, FLOAT* pfValue);
  BOOL BFindBidiOption(IXMLDOMNode* pElement, FLOAT fValue, INT* piId);
  // The "data" of the media group's case under the CVPrintingResolution
  // feature; the text is kept by the object (not a copy).
  BOOL BGetPrintingResolution(OEMCUIPPARAM* p, LPCWSTR pszMediaGroup, LPWSTR* ppszText);
  // A "data", "switch" or "case" element read down to its data text
  // (LocalAlloc'd, at most 255 characters).
  BOOL BReadCaseData(OEMCUIPPARAM* p, IXMLDOMNode* pElement, LPWSTR* ppszText);

  // ---- page item lists (itemreaders.cpp): presets, shortcut entries and
  // their document features. Texts of 256 characters unless said; arrays
  // and cells LocalAlloc'd, freed by the caller (also after a failure).
  // The name (82 characters): the string of "resource_id", else "name";
  // each "setting" text cut to 81 characters. FALSE at once without "name".
  BOOL BReadPresetNode(IXMLDOMNode* pPreset, LPWSTR pszName, LPWSTR** pppszSettings, DWORD* pc);
  BOOL BGetNodeDisplayName(IXMLDOMNode* pNode, LPWSTR pszText);
  // FALSE, the id untouched, without "bitmap_id".
  BOOL BGetNodeBitmapId(IXMLDOMNode* pNode, INT* piId);
  // One array entry per "DocOption"; each bitmap and resource id in a cell
  // of its own. The selected index is the last option named like the
  // selected option ("select_option", or the option the "switch" picks).
  BOOL BReadDocFeature(IXMLDOMNode* pFeature, LPWSTR pszName, INT* piResourceId, INT* piHelpId, LPWSTR pszHidden,
                       LPWSTR pszSelected, INT* piSelected, LPWSTR** pppszOptions, INT*** pppiBitmapIds, DWORD* pc,
                       INT*** pppiResourceIds);
  // The same, with the "Disabled" text (the simplified shortcuts page).
  BOOL BReadDocFeatureSUI(IXMLDOMNode* pFeature, LPWSTR pszName, INT* piResourceId, INT* piHelpId,
                          LPWSTR pszHidden, LPWSTR pszSelected, INT* piSelected, LPWSTR** pppszOptions,
                          INT*** pppiBitmapIds, DWORD* pc, INT*** pppiResourceIds, LPWSTR pszDisabled);
  BOOL BReadPresetFeatures(IXMLDOMNode* pPreset, LPWSTR** pppszFeatures, LPWSTR** pppszOptions, DWORD* pc);
  BOOL BReadDocOption(IXMLDOMNode* pOption, LPWSTR pszName, INT* piBitmapId, INT* piResourceId);

  // ---- tree-view pop-ups (treereaders.cpp): the "groups" section's paper
  // sizes ("PaperSize" groups, shown by the "type" of each name against the
  // current "CVPaperSizeTreeviewPopup" option, then the user's own sizes)
  // and media types ("PaperType" groups). Always TRUE.
  BOOL BFillMediaTypeTree(HWND hwndTree, const CVTREEPOPUPDATA* pData);
  BOOL BFillPaperSizeTree(const CVTREEPOPUPDATA* pData, HWND hwndTree);
  void VAddMediaTypeSubgroup(const CVTREEPOPUPDATA* pData, IXMLDOMNode* pSubgroup, HWND hwndTree);
  void VAddPaperSizeSubgroup(const CVTREEPOPUPDATA* pData, IXMLDOMNode* pSubgroup, HWND hwndTree);
  void VAddOtherPaperSizes(const CVTREEPOPUPDATA* pData, HWND hwndTree);
  // The option's display name (at most 81 characters, LocalAlloc'd): 0
  // found, 4 out of memory, 5 no parameter block or unusable option lists,
  // 10 no such option.
  using CCVUIBase::IGetOptionDisplayName;
  int IGetOptionDisplayName(const CVTREEPOPUPDATA* pData, LPCWSTR pszFeature, LPCWSTR pszOption, LPWSTR* ppszName);
  // The element's "type" attribute (LocalAlloc'd); S_FALSE without it.
  HRESULT HGetTypeAttribute(IXMLDOMNode* pElement, LPWSTR* ppszType);

  // ---- warning pop-ups
  int IProcessPopupMacro(IXMLDOMNode* pMacro, HANDLE hPrinter);
  int BRunPopupMacro(LPCWSTR pszMacro, HANDLE hPrinter);
  // TRUE for a recognised keyword; *piValue takes its value (kind keywords
  // set the record's kind and leave the value).
  BOOL BMapPopupKeyword(LPCWSTR pszKeyword, INT* piValue);
  // "id[:token...]": number 1 replaces the body, later ones append.
  void VAppendPopupText(HANDLE hPrinter, LPCWSTR pszReference, int iNumber);
  void VShowPopup(HANDLE hPrinter);
  int IShowPopupInProcess(HANDLE hPrinter, HMODULE hEvents);

  // ---- state the pages read (all start at 0 or empty)
  WORD m_wMacroDepth = 0;
  bool m_fStatesOnly = false;  // BApplyFeatureMacroStates is running
  WORD m_wQualityDepth = 0;
  WORD m_wPopupDepth = 0;
  LPWSTR m_pszPrintingResolution = nullptr;  // LocalAlloc'd; kept by BGetPrintingResolution
  INT m_aiMacroResourceIds[3] = {};
  INT m_iInputBinMinWidth = 0;
  INT m_iInputBinMaxWidth = 0;
  INT m_iInputBinMinLength = 0;
  INT m_iInputBinMaxLength = 0;
  BOOL m_fCaptureOption = FALSE;
  WCHAR m_szCapturedOption[256] = {};
  INT m_iInputBinIndex = 0;
  INT m_iPhotoRepairIndex = 0;
  INT m_iSliderCount = 0;
  INT m_iSliderDefaultPos = 0;
  CVCUSTOMSIZELIMITS* m_pCustomSizeLimits = nullptr;  // the attached dialog's limits, or null
  INT m_iMinLength = 0;
  INT m_iMaxLength = 0;
  INT m_iMinWidth = 0;
  INT m_iMaxWidth = 0;

  CVQUALITYMACROSTATE m_Quality;
  CVWARNINGDATA m_Warning;

 private:
  // The string of a decimal id text (empty when it has none).
  std::u16string STreeTitle(LPCWSTR pszId);
  void VResetQualityState();
  HRESULT HExecuteBody(IXMLDOMNode* pElement, OEMCUIPPARAM* p, int iNesting);
  HRESULT HExecuteSwitch(IXMLDOMNode* pSwitch, OEMCUIPPARAM* p, int iNesting);
  void VExecuteVerb(int iVerb, LPCWSTR pszText, OEMCUIPPARAM* p, int* piResourceSlot);
  void VExecuteCall(LPCWSTR pszText, OEMCUIPPARAM* p);
  void VRunMacroCalls(IXMLDOMNode* pMacro, OEMCUIPPARAM* p);
  BOOL BReadCaseDataAt(OEMCUIPPARAM* p, IXMLDOMNode* pElement, LPWSTR* ppszText, int iNesting);
  void VProcessPopupChildren(IXMLDOMNode* pMacro, HANDLE hPrinter);
};

// Runs the MediaType feature's macros with its current option, when the
// rules object has a document open.
void VRunMediaTypeMacros(CCVXmlRules* pRules, OEMCUIPPARAM* p);
