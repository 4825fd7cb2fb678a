// CCVUIBase: the base of every property page, dialog object and the UI
// context. It adds to the helper object the little state a piece of UI needs
// (default paper, a text buffer, the sheet's parameter block, a one-shot roll
// width) and the routines the pages share: strings in every built-in
// language, help topics, the printer-data lists and the settings writers.
#pragma once

#include <string>

#include "common/cvcommon.h"
#include "common/watermarkpreview.h"
#include "platform/base/wintypes.h"

struct OEMCUIPPARAM;  // the sheet's parameter block (the UI core's)

// ---- the 25 built-in UI languages, in their fixed order (the order indexes
// every per-language table).
struct CVBUILTINLANGUAGE {
  WORD wPrimary;
  WORD wSub;
  LANGID wLanguage;  // wSub << 10 | wPrimary
};
inline constexpr int CV_BUILTIN_LANGUAGE_COUNT = 25;
extern const CVBUILTINLANGUAGE g_aBuiltInLanguages[CV_BUILTIN_LANGUAGE_COUNT];

// String of the localized " [none]".
inline constexpr UINT CV_IDS_NONE = 874;

// ---- printer-data lists of trays and media types: records of the name's
// UTF-16 units, a 16-bit terminator, a zero pad byte and the DWORD id, one
// after another, then zeros up to (count + 1) x the record size.
inline constexpr DWORD CV_TRAYINFO_RECORD_CB = 52;
inline constexpr DWORD CV_MEDIAINFO_RECORD_CB = 132;
inline constexpr DWORD CV_TRAYNAME_MAX_CCH = 23;
inline constexpr DWORD CV_MEDIANAME_MAX_CCH = 63;
// Builds a list into a zero-filled LocalAlloc'd buffer of (n + 1) x cbRecord
// bytes (*pcb). Names of up to cchNameMax characters are kept whole; longer
// ones are cut to it, so that no record runs past the list. Names are read
// at most cchNameField characters each, cchNameField apart.
BOOL BBuildInfoList(const WCHAR* pNames, DWORD cchNameField, const DWORD* pdwIds, DWORD n, DWORD cbRecord,
                    DWORD cchNameMax, BYTE** ppList, DWORD* pcb);

// ---- the configuration identifier: "CV", then the last three base-32
// digits of each of the two hashes of the computer name joined with five
// GUIDs (the one below is the hash itself, modulus given).
DWORD DwConfigIdHash(LPCWSTR psz, DWORD dwModulus);
inline constexpr DWORD CV_CONFIGID_CCH = 277;

struct CVUIBASE_PLAIN {};  // selects the plain constructor

// A page's paper table: ids (DC_PAPERS) and sizes in tenths of a millimetre
// (DC_PAPERSIZE), one per paper.
struct CVPAPERTABLE {
  DWORD cPapers;
  const WORD* pwIds;
  const POINT* pSizes;
};

// The trackbar that replaces a placeholder control.
struct CVSLIDERINFO {
  HWND hwndPlaceholder;
  HWND hwndTrackbar;  // set when it was created
  int iControlId;
  int iMin;
  int iMax;
  int iPos;
  int iTicFrequency;
  HWND hwndInsertAfter;
};

// Labels of the preview area that look like hyperlinks.
inline constexpr int IDC_PREVIEW_DIMENSIONS = 889;
inline constexpr int IDC_PREVIEW_DOCSIZE = 890;
// Strings of the labels.
inline constexpr UINT CV_IDS_INCHES = 3333;
inline constexpr UINT CV_IDS_MM = 3334;
inline constexpr UINT CV_IDS_PRINTED_ON = 4977;
inline constexpr UINT CV_IDS_DOCUMENT_SIZE = 5936;
inline constexpr UINT CV_IDS_MARGIN = 6042;
inline constexpr UINT CV_IDS_WATERMARK_FONT = 881;

// The saved procedure of the hyperlink labels (process-wide, pointer-sized).
LRESULT CALLBACK LHyperlinkStaticProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The text of entry `i` of a combo box's list or of a list box; empty when
// the control or the entry is missing.
std::u16string ComboEntryText(HWND hCombo, LRESULT i);
std::u16string ListEntryText(HWND hList, LRESULT i);
// The text of the control's selected entry; empty without one.
std::u16string ComboSelectedText(HWND hCombo);
std::u16string ListSelectedText(HWND hList);
// The first entry of a combo box's list whose text is `psz` (case counts
// unless `fIgnoreCase`); -1 when none is.
int IComboFindText(HWND hCombo, LPCWSTR psz, bool fIgnoreCase = false);

class CCVUIBase : public CCVCommon {
 public:
  // Full: clears the fields, sets the default paper to Letter and resets the
  // UI-language cache to the user's UI language.
  CCVUIBase();
  // Plain: the helper object only (the plug-in's own helper, helpers on the stack).
  explicit CCVUIBase(CVUIBASE_PLAIN);
  ~CCVUIBase() override;

  // ---- strings (common/stringres.cpp)
  // Loads the string-resource module for a printer given by name.
  BOOL BLoadStringResourceModule(LPCWSTR pszPrinter);
  // pszBuffer holds 300 WCHARs; TRUE when a non-empty string was found (the
  // buffer is untouched otherwise).
  BOOL BLoadString(UINT uId, LPWSTR pszBuffer);
  // 25 LocalAlloc'd strings of 256 WCHARs, one per built-in language, in a
  // LocalAlloc'd array (VFreeStringArray with 25). TRUE only when the string
  // block was found in every language.
  static BOOL BLoadStringAllLanguages(HMODULE hModule, UINT uId, LPWSTR** pppszOut);
  // The text equals (ignoring case) the localized " [none]" of one language.
  static BOOL BIsNoneInAnyLanguage(LPCWSTR pszText, HMODULE hModule);
  // Whether a watermark text is the no-watermark name: the string module's
  // " [none]" (string 874) in the UI language or in any built-in one, or the
  // English text itself. The name is written in the language the strings
  // were read in when it was stored, and a language the module holds only in
  // part switches the strings to English later, so that the current
  // language's text alone does not tell. Exact comparison; the UI language
  // stays as it is.
  BOOL BIsNoWatermarkText(LPCWSTR pszText);

  // ---- texts (common/uibase.cpp); fallbacks are the callers' English texts
  void VSetWindowTextFromId(UINT uId, HWND hwnd, LPCWSTR pszFallback);
  void VSetWindowTextFromIdLong(UINT uId, HWND hwnd, LPCWSTR pszFallback);
  // A LocalAlloc'd array of c strings (null where an id is 0 or missing).
  void BLoadStringArray(const UINT* const* ppIds, DWORD c, LPWSTR** pppszOut);
  static int IFindString(LPCWSTR pszText, LPWSTR const* ppsz, DWORD c);

  // ---- string tests
  static BOOL BIsDigitString(LPCWSTR psz);
  static BOOL BIsAlphanumericString(LPCWSTR psz);
  static BOOL BIsDecimalString(LPCWSTR psz);
  static int IHexDigitValue(WCHAR ch);
  // "%1.2lf" in the UI language's number format without trailing zeros
  // (and without a trailing separator); LocalAlloc'd.
  static BOOL BFormatNumber(float f, LPWSTR* ppszOut);

  // ---- feature tests
  static BOOL BFeatureHasOption(OEMCUIPPARAM* p, LPCWSTR pszFeature);
  static BOOL BShowAccountingTab(OEMCUIPPARAM* p);
  static BOOL BHasFinishingAccessory(OEMCUIPPARAM* p);

  // ---- paper and labels (on m_pOEMUIParam's DEVMODEs)
  BOOL BGetPaperDimensions(SHORT sPaper, LONG* plWidth, LONG* plLength, const CVPAPERTABLE* pTable) const;
  // The width and length a paper of the table has there; FALSE for a custom
  // size, which keeps its own: the user's size (DMPAPER_USER, which the
  // table gives with the largest size the printer takes) and any paper the
  // table does not name.
  static BOOL BGetListedPaperSize(SHORT sPaper, LONG* plWidth, LONG* plLength, const CVPAPERTABLE* pTable);
  int IGetDiagonalAngle(const CVPAPERTABLE* pTable) const;
  // The page picture's watermark from a watermark section (the watermark
  // fields of a private DEVMODE: text, font, angle, size, angle mode, shade,
  // style, colour choice); angle mode 0 takes the paper's diagonal.
  void VFillWatermarkPreview(CVWATERMARKPREVIEW* pOut, const CVPAPERTABLE* pTable,
                             const PRIVATEDEVMODE& section) const;
  void VSetPrintedOnText(const PRIVATEDEVMODE* pdm, const CVPAPERTABLE* pTable, HWND hwndLabel, int iMode);
  BOOL BSetDocumentSizeText(const PRIVATEDEVMODE* pdm, const CVPAPERTABLE* pTable, HWND hwndLabel);
  void VSetRollWidthOverride(float fInches) { m_fRollWidthOnce = fInches; }
  static int IGetDuplexForBinding(int iNupChoice, int iOrientation, int iFlip, BOOL fBooklet);

  // ---- watermark defaults
  static int IGetDefaultWatermarkFontSize(int iKind);
  void VGetDefaultWatermarkFont(LPWSTR pszFace);
  BOOL BLocalizeNoWatermarkName(PRIVATEDEVMODE* pdm);

  // ---- bitmaps (a module holding bitmap resources, ids as resource ids)
  // Drawn at its own size with magenta transparent, its bottom-left corner
  // on the control's; ERROR_INVALID_DATA without a module or DC.
  static void VDrawBitmapInItem(HWND hwndDialog, HDC hdc, UINT uBitmapId, int iControlId, HMODULE hModule);
  // Painted into the control's client area (its own paint); right to left
  // as it is, the control itself standing mirrored.
  static void VPaintBitmapInItem(HWND hwndDialog, BOOL fRightToLeft, UINT uBitmapId, int iControlId, HMODULE hModule,
                                 DWORD dwRop);
  static void VDrawIconBitmap(HWND hwndDialog, HMODULE hModule, UINT uBitmapId, int iControlId);
  // Monochrome: 1 where the pixel has the top-left pixel's colour.
  static HBITMAP HCreateMaskBitmap(HDC hdc, HBITMAP hBitmap);
  // Masked drawing; bitmaps larger than 48 in both directions become 48 x 48.
  static void VDrawTransparent(HDC hdc, HBITMAP hBitmap, int x, int y);

  // ---- hyperlink labels and window helpers
  static void VSubclassDimensionsLabel(HWND hwndDialog);
  static void VSubclassDocSizeLabel(HWND hwndDialog);
  static void VFitComboDropWidth(HWND hwndCombo);
  static void VGetChildRect(HWND hwndParent, HWND hwndChild, RECT* prc, int* pcx, int* pcy);
  static BOOL BMoveWindow(HWND hwnd, const RECT* prc, int cx, int cy, float y);
  static void VCreateTrackbar(HWND hwndParent, HINSTANCE hInstance, CVSLIDERINFO* pSlider);
  static BOOL BIsWindowVisibleStyle(HWND hwnd);
  // TRUE when the path is an existing directory; the current directory is
  // never changed.
  static BOOL BDirectoryExists(LPCWSTR pszPath);
  static HTREEITEM HInsertTreeItem(HWND hwndTree, LPCWSTR pszText, int iLevel);

  // ---- help topics (common/help.cpp)
  // "<topic>.html" for the control: IDOK 15802, IDCANCEL 15803, else the
  // first entry of the table with the control's id (topic -1: none).
  static BOOL BGetHelpTopic(HWND hwndControl, const int (*paTable)[2], int cEntries, LPWSTR pszOut, int cchOut);
  // The control that a dialog's WM_HELP or WM_CONTEXTMENU asks help for: the
  // HELPINFO's window (none for a menu's help); for WM_CONTEXTMENU the
  // clicked window (wParam) or, when that is the dialog itself, the child
  // under the cursor (lParam, screen coordinates), and when that child is one
  // of the group boxes listed (ended by 0; may be null) the disabled, visible
  // control under the cursor inside it, so that disabled controls still have
  // help. nullptr unless the result is a visible window other than the
  // dialog, and for every other message.
  static HWND HGetHelpTarget(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam,
                             const int* paGroupBoxes = nullptr);
  // Opens the control's topic (BGetHelpTopic over the table) in the compiled
  // help file that the help path names (VSplitHelpFilePath), owned by
  // hwndOwner or, when that is null, by the control. FALSE when the control
  // has no topic or there is no help path.
  static BOOL BShowControlHelp(HWND hwndControl, const int (*paTable)[2], int cEntries, LPCWSTR pszHelpPath,
                               HWND hwndOwner = nullptr);
  // The same for a topic the caller chose ("<topic>.html"; -1: none).
  static BOOL BShowHelpTopicNumber(int iTopic, LPCWSTR pszHelpPath, HWND hwndOwner);

  // ---- printer-data lists and settings writers (common/printerlists.cpp)
  static void BSaveTrayInfo(LPCWSTR pszPrinter);
  static void BSaveMediaInfo(LPCWSTR pszPrinter);
  static BOOL BStampInstallDate(LPCWSTR pszPrinter);
  static BOOL BEnsureRestrictedUserGuid(LPCWSTR pszPrinter);
  static BOOL BWriteSetting(HANDLE hPrinter, BOOL fPerUser, LPCWSTR pszSubKey, LPCWSTR pszValue, const BYTE* pbData,
                            DWORD cbData, DWORD dwType);
  // *ppbData is LocalAlloc'd; *pcbData is set on every path (0 on failure).
  static BOOL BReadDefaultUserSetting(HANDLE hPrinter, LPCWSTR pszSubKey, LPCWSTR pszValue, BYTE** ppbData,
                                      DWORD* pcbData);
  static void VDeleteUserKeyTree(LPCWSTR pszSubKey);
  static BOOL BWriteRegistryValue(HKEY hRoot, LPCWSTR pszSubKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pbData,
                                  DWORD cbData);
  // pszOut holds CV_CONFIGID_CCH WCHARs.
  static void VMakeConfigId(LPWSTR pszOut);

  // ---- fields
  int m_iDefaultPaper = 1;  // DMPAPER_LETTER
  WCHAR m_szText[256] = {};
  OEMCUIPPARAM* m_pOEMUIParam = nullptr;
  float m_fRollWidthOnce = 0.0f;
};
