// The "Watermark Details" dialog: the watermark list in a sorted list box,
// New, Delete, the message (typing it renames the selected watermark), the
// angle, font, colour, shade, size and style, a preview turned between
// portrait and landscape, and on OK the chosen watermark and orientation
// written into the document's settings.
#include <cstring>
#include <memory>
#include <string>

#include "common/help.h"
#include "common/uibase.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/layout/effectsrules.h"
#include "oemui/ui/pages/layout/effectstab.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/layout/watermarkdlg.h"
#include "platform/windows.h"

namespace {

// The last three ids belong to the effects page behind this dialog; Paint looks them up there. The
// rest, with the two preview buttons, are controls of this dialog, and ShowHelp repeats many of
// them as plain numbers, so a changed id has to change there too.
enum : int {
  IDC_GB_CURLIST = 201,
  IDC_LST_WM_NAMES = 203,
  IDC_BTN_NEW = 205,
  IDC_BTN_DEL = 207,
  IDC_GB_WM_MSG = 211,
  IDC_TXT_WM_MSG = 214,
  IDC_GB_MSG_ANG = 216,
  IDC_RB_DIAG = 219,
  IDC_RB_HORZ = 221,
  IDC_RB_ANG = 236,
  IDC_TXT_ANG = 238,
  IDC_SPIN_BTN_ANGLE = 240,
  IDC_GB_FONT_ATTRIB = 224,
  IDC_STA_FONT_NAME = 268,
  IDC_CBO_FONT_NAME = 226,
  IDC_STA_FONT_COLOR = 280,
  IDC_CBOEX_FONT_CLR = 243,
  IDC_STA_FONT_SHADE = 271,
  IDC_CBO_FONT_SHADE = 228,
  IDC_STA_FONT_SIZE = 274,
  IDC_TXT_FONT_SIZE = 230,
  IDC_SPIN_BTN_SIZE = 232,
  IDC_STA_FONT_STYLE = 278,
  IDC_CBO_FONT_STYLE = 234,
  IDC_EFFECTS_SCALE_EDIT = 181,
  IDC_EFFECTS_SCALE_TO_FIT = 199,
  IDC_EFFECTS_FIRST_PAGE = 187,
};

// 251 characters and the terminator fit the 256-character name and message buffers used
// throughout.
constexpr int kWmMaxMessage = 251;
// Bitmap resource ids in the order of the colour positions: entry i is shown beside string 754 +
// i.
constexpr int kWmColorBitmaps[7] = {112, 108, 107, 110, 114, 116, 109};

// Everything a message of the dialog works on, from the parameter block.
struct WmDlgRefs {
  CVPAGEPARAMS* pParams = nullptr;
  CCVEffectsTab* pPage = nullptr;
  CCVWatermarkDlg* pDlg = nullptr;
  CCVUIContext* pCtx = nullptr;
  // The sketch, pInfo and pPlugin may be null. Ok() doesn't check them, so each use has its own
  // test.
  CCVPageSketch* pSketch = nullptr;
  CVSHEETINFO* pInfo = nullptr;
  CCVOemUI* pPlugin = nullptr;
  bool Ok() const { return pPage != nullptr && pDlg != nullptr && pCtx != nullptr; }
};

// The slots of apv are untyped, so this order is a contract with whoever fills the block: page,
// context, sketch, sheet info, plugin. The dialog object is a member of the page and is reached
// through it. A null block gives an empty result, which Ok() rejects.
WmDlgRefs WmRefsOf(CVPAGEPARAMS* pParams) {
  WmDlgRefs r;
  if (pParams == nullptr) return r;
  r.pParams = pParams;
  r.pPage = static_cast<CCVEffectsTab*>(pParams->apv[0]);
  r.pDlg = r.pPage != nullptr ? &r.pPage->m_WatermarkDlg : nullptr;
  r.pCtx = static_cast<CCVUIContext*>(pParams->apv[1]);
  r.pSketch = static_cast<CCVPageSketch*>(pParams->apv[2]);
  r.pInfo = static_cast<CVSHEETINFO*>(pParams->apv[3]);
  r.pPlugin = static_cast<CCVOemUI*>(pParams->apv[4]);
  return r;
}

// Longer text is cut to 511 characters, and a null window gives an empty string.
std::u16string WmWindowText(HWND hwnd) {
  WCHAR sz[512] = {};
  if (hwnd != nullptr) GetWindowTextW(hwnd, sz, 512);
  return sz;
}

// The list entry with exactly this text (case counts), -1 when none.
int WmFindExact(HWND hList, LPCWSTR psz) {
  // The entries are compared one by one because LB_FINDSTRINGEXACT ignores case, while "draft" and
  // "Draft" count as two names here.
  int n = (int)SendMessageW(hList, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; i++)
    if (ListEntryText(hList, i) == psz) return i;
  return -1;
}

// "Draft #2" -> "Draft": cut before the last '#' and the character before it.
std::u16string WmStripNumberSuffix(const std::u16string& s) {
  // In "Draft #2" the '#' is at 6, so the first 5 characters stay. The test for 0 keeps a text
  // starting with '#' from wrapping the unsigned position; it gives an empty string.
  size_t pos = s.rfind(u'#');
  if (pos == std::u16string::npos) return s;
  return s.substr(0, pos > 0 ? pos - 1 : 0);
}

// The two flags let callers tell an emptied box and a text with other characters apart from a real
// number.
int WmNumber(HWND hEdit, bool* pfEmpty, bool* pfDigits) { return EffectsNumber(WmWindowText(hEdit), pfEmpty, pfDigits); }

// Setting the text of an edit box raises EN_CHANGE, so this re-enters OnAngleChange or
// OnSizeChange unless m_fProgrammatic is set. Some callers set it to stay silent, others rely on
// the nested call to store the value.
void WmSetNumber(HWND hEdit, long v) {
  WCHAR sz[16] = {};
  wsprintfW(sz, u"%d", (int)v);
  SetWindowTextW(hEdit, sz);
}

// Returning 1 keeps the enumeration going, also for the fonts that are skipped.
int CALLBACK WmFontEnumProc(const LOGFONTW* pFont, const TEXTMETRICW*, DWORD dwType, LPARAM lParam) {
  HWND hCombo = reinterpret_cast<HWND>(lParam);
  if (pFont == nullptr || dwType != TRUETYPE_FONTTYPE || pFont->lfFaceName[0] == 0) return 1;
  // A face that is already listed isn't added again; this search ignores case.
  if (SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pFont->lfFaceName) == CB_ERR)
    SendMessageW(hCombo, CB_ADDSTRING, 0, (LPARAM)pFont->lfFaceName);
  return 1;
}

}  // namespace

// ---- the dialog object's own steps

class CCVWatermarkDlgSteps {
 public:
  // IDlgProc builds one of these on the stack for each message, so nothing kept here survives to
  // the next one; lasting state belongs in d_. The window handle is copied at this point, which is
  // why m_hDlg must be set before construction.
  CCVWatermarkDlgSteps(CCVWatermarkDlg& d, const WmDlgRefs& r) : d_(d), r_(r), hDlg_(d.m_hDlg) {}

  HWND Item(int id) const { return GetDlgItem(hDlg_, id); }
  // A reference into the context, so a write through it changes the UI state at once and not only
  // on OK.
  PRIVATEDEVMODE& State() const { return r_.pCtx->m_UIState; }
  HWND List() const { return Item(IDC_LST_WM_NAMES); }

  // With no selection the answer is false, so a false result doesn't prove that a real watermark
  // is selected.
  bool IsNoneEntrySelected() const {
    int sel = (int)SendMessageW(List(), LB_GETCURSEL, 0, 0);
    return sel >= 0 && ListEntryText(List(), sel) == d_.m_szNoneName;
  }
  std::u16string SelectedText() const {
    int sel = (int)SendMessageW(List(), LB_GETCURSEL, 0, 0);
    return sel >= 0 ? ListEntryText(List(), sel) : std::u16string();
  }
  // The settings may hold the no-watermark name in another language. Such a name matches the entry
  // with this dialog's own m_szNoneName as well as an entry with its exact text.
  int FindListItem(LPCWSTR pszName) const {
    int n = (int)SendMessageW(List(), LB_GETCOUNT, 0, 0);
    bool fNone = CCVUIBase::BIsNoneInAnyLanguage(pszName, d_.m_hStringModule) != FALSE;
    for (int i = 0; i < n; i++) {
      std::u16string t = ListEntryText(List(), i);
      if (t == pszName || (fNone && t == d_.m_szNoneName)) return i;
    }
    return -1;
  }
  // The record that m_pSelected falls back to when a name has no record or its record was deleted.
  CCVWatermarkRecord* NoneRecord() const { return d_.PFindWatermark(d_.m_szNoneName); }

  // This only marks the area as dirty. Paint runs at a later WM_PAINT and draws the edit copy as
  // it stands then, so a handler may still change the copy after this call.
  void RedrawPreview() {
    RECT rc{};
    if (r_.pSketch != nullptr &&
        r_.pSketch->VGetInvalidateRect(hDlg_, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc) != 0)
      InvalidateRect(hDlg_, &rc, FALSE);
  }

  // Both the list entry and the record are checked. Delete is refused for the no-watermark entry,
  // when there is no record, and for shared records.
  void UpdateDeleteButton() {
    BOOL f = !IsNoneEntrySelected() && d_.m_pSelected != nullptr &&
             lstrcmpW(d_.m_pSelected->szName, d_.m_szNoneName) != 0 && !(d_.m_pSelected->dwFlags & WMREC_SHARED);
    EnableWindow(Item(IDC_BTN_DEL), f);
  }

  // This also switches the Delete button without looking at the record, so callers that pass TRUE
  // run UpdateDeleteButton afterwards. New and the preview buttons are left out and stay usable.
  void EnableEditControls(BOOL fEnable) {
    static const int kIds[] = {IDC_BTN_DEL,        IDC_TXT_WM_MSG,     IDC_RB_DIAG,        IDC_RB_HORZ,
                               IDC_RB_ANG,         IDC_CBO_FONT_NAME,  IDC_CBOEX_FONT_CLR, IDC_CBO_FONT_SHADE,
                               IDC_CBO_FONT_STYLE, IDC_TXT_FONT_SIZE,  IDC_SPIN_BTN_SIZE,  IDC_GB_WM_MSG,
                               IDC_GB_MSG_ANG,     IDC_GB_FONT_ATTRIB, IDC_STA_FONT_NAME,  IDC_STA_FONT_COLOR,
                               IDC_STA_FONT_SHADE, IDC_STA_FONT_SIZE,  IDC_STA_FONT_STYLE};
    for (int id : kIds) EnableWindow(Item(id), fEnable);
    if (d_.m_pEdit == nullptr) return;
    LONG mode = d_.m_pEdit->lAngleMode;
    // The angle box and its spin button work only in mode 2, the free angle. In modes 0 and 1 they
    // stay disabled even when everything else is enabled.
    if (mode == 0 || mode == 1 || mode == 2) {
      BOOL fAngle = fEnable && mode == 2;
      EnableWindow(Item(IDC_TXT_ANG), fAngle);
      EnableWindow(Item(IDC_SPIN_BTN_ANGLE), fAngle);
    }
  }

  // The face if the font list has it, else the default face, else the
  // first entry.
  std::u16string CheckedFace(LPCWSTR pszFace) {
    HWND hFonts = Item(IDC_CBO_FONT_NAME);
    if (SendMessageW(hFonts, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)pszFace) != CB_ERR) return pszFace;
    WCHAR szDefault[256] = {};
    d_.VGetDefaultWatermarkFont(szDefault);
    if (SendMessageW(hFonts, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)szDefault) != CB_ERR) return szDefault;
    // CB_ERR here means the font list is empty, so the requested face is kept as it is.
    LRESULT cch = SendMessageW(hFonts, CB_GETLBTEXTLEN, 0, 0);
    if (cch == CB_ERR) return pszFace;
    // CB_GETLBTEXT also writes a terminator, hence the extra character; the resize below takes it
    // off again.
    std::u16string first((size_t)cch + 1, u'\0');
    SendMessageW(hFonts, CB_GETLBTEXT, 0, (LPARAM)first.data());
    first.resize(std::char_traits<char16_t>::length(first.c_str()));
    return first;
  }

  // The edit copy must exist; ShowSelected checks that. Writing the angle and size boxes raises
  // EN_CHANGE, so callers hold m_fProgrammatic set around this, or the change handlers would run
  // in the middle of the update.
  void ShowEditCopy() {
    CVWMEDITCOPY& e = *d_.m_pEdit;
    CheckRadioButton(hDlg_, IDC_RB_DIAG, IDC_RB_ANG,
                     e.lAngleMode == 0 ? IDC_RB_DIAG : e.lAngleMode == 1 ? IDC_RB_HORZ : IDC_RB_ANG);
    WmSetNumber(Item(IDC_TXT_ANG), e.lAngle);
    EnableWindow(Item(IDC_TXT_ANG), e.lAngleMode == 2);
    EnableWindow(Item(IDC_SPIN_BTN_ANGLE), e.lAngleMode == 2);
    SendMessageW(Item(IDC_CBO_FONT_NAME), CB_SELECTSTRING, (WPARAM)-1, (LPARAM)e.szFont);
    SendMessageW(Item(IDC_CBOEX_FONT_CLR), CB_SETCURSEL, (WPARAM)e.lColor, 0);
    SendMessageW(Item(IDC_CBO_FONT_SHADE), CB_SETCURSEL, (WPARAM)e.lShade, 0);
    SendMessageW(Item(IDC_CBO_FONT_STYLE), CB_SETCURSEL, (WPARAM)e.lStyle, 0);
    WmSetNumber(Item(IDC_TXT_FONT_SIZE), (long)e.dwSize);
  }

  // Loads the selected record into the edit copy and then shows the copy in the controls, the
  // reverse of StoreEditCopy. Unsaved edits in the copy are overwritten, so they have to be stored
  // before m_pSelected moves on.
  void ShowSelected() {
    if (d_.m_pEdit == nullptr || d_.m_pSelected == nullptr) return;
    CVWMEDITCOPY& e = *d_.m_pEdit;
    CCVWatermarkRecord& r = *d_.m_pSelected;
    lstrcpynW(e.szName, r.szName, 256);
    lstrcpynW(e.szMessage, r.szMessage, 256);
    e.lMessageLength = lstrlenW(e.szMessage);
    std::u16string face = CheckedFace(r.szFont);
    // A replacement for a missing font goes into the record too, so that record, edit copy and
    // font list agree.
    lstrcpynW(r.szFont, face.c_str(), 256);
    lstrcpynW(e.szFont, r.szFont, 256);
    e.lAngle = (LONG)r.dwAngle;
    e.lAngleMode = (LONG)r.dwAngleMode;
    e.dwSize = r.dwSize;
    e.lShade = r.lShade;
    e.lStyle = r.lStyle;
    e.lColor = (LONG)r.dwColor;
    // Without the flag, setting the text would run OnMessageChange and rename the watermark. The
    // old value is put back instead of 0 because callers already have the flag set and still need
    // it for ShowEditCopy.
    LONG fWas = d_.m_fProgrammatic;
    d_.m_fProgrammatic = 1;
    SetWindowTextW(Item(IDC_TXT_WM_MSG), e.szMessage);
    d_.m_fProgrammatic = fWas;
    // After OnSelChange this is true when the entry that was already current is chosen again; the
    // message is then selected, ready to be overtyped.
    if (lstrcmpW(d_.m_szPreviousName, SelectedText().c_str()) == 0 && !IsNoneEntrySelected()) {
      SendMessageW(Item(IDC_TXT_WM_MSG), EM_SETSEL, 0, -1);
      SetFocus(Item(IDC_TXT_WM_MSG));
    }
    ShowEditCopy();
  }

  // Writes the settings of the edit copy into the selected record. Name and message are left out
  // because OnMessageChange writes those directly. It has to run while m_pSelected still points at
  // the record that was edited, or its settings would land in another one.
  void StoreEditCopy() {
    if (d_.m_pEdit == nullptr || d_.m_pSelected == nullptr) return;
    CVWMEDITCOPY& e = *d_.m_pEdit;
    CCVWatermarkRecord& r = *d_.m_pSelected;
    // A mode outside 0 to 2 leaves the record's old mode in place.
    if (e.lAngleMode >= 0 && e.lAngleMode <= 2) r.dwAngleMode = (DWORD)e.lAngleMode;
    std::u16string face = CheckedFace(e.szFont);
    lstrcpynW(e.szFont, face.c_str(), 256);
    lstrcpynW(r.szFont, e.szFont, 256);
    r.dwColor = (DWORD)e.lColor;
    r.lShade = e.lShade;
    r.lStyle = e.lStyle;
    r.dwAngle = (DWORD)e.lAngle;
    r.dwSize = e.dwSize;
  }

  // Nameless and shadowed records stay hidden, and a name shared by two records is listed once.
  void FillNameList() {
    for (CCVWatermarkRecord* r = d_.m_pHead; r != nullptr; r = r->pNext) {
      if (r->szName[0] == 0 || (r->dwFlags & WMREC_SHADOWED)) continue;
      if (WmFindExact(List(), r->szName) < 0) SendMessageW(List(), LB_ADDSTRING, 0, (LPARAM)r->szName);
    }
  }

  // The selection is remembered by its text because resetting the list drops it and positions may
  // shift. If the text is no longer listed, the index is -1 and nothing is selected.
  void RefillNameList() {
    std::u16string sel = SelectedText();
    SendMessageW(List(), LB_RESETCONTENT, 0, 0);
    // a second no-watermark record goes, one per call
    CCVWatermarkRecord* pFirstNone = nullptr;
    for (CCVWatermarkRecord* r = d_.m_pHead; r != nullptr; r = r->pNext) {
      if (lstrcmpW(r->szName, d_.m_szNoneName) != 0) continue;
      if (pFirstNone == nullptr) {
        pFirstNone = r;
        continue;
      }
      // The selection moves to the surviving record before the duplicate is unlinked, so
      // m_pSelected doesn't keep pointing at a removed one. The walk then ends, since r can't be
      // followed any further.
      if (d_.m_pSelected == r) d_.m_pSelected = pFirstNone;
      d_.VUnlinkWatermark(r);
      break;
    }
    FillNameList();
    if (!sel.empty()) SendMessageW(List(), LB_SETCURSEL, (WPARAM)WmFindExact(List(), sel.c_str()), 0);
  }

  // This only sets marks. A slot becomes free again through FreeNameSlot or when
  // VBuildUntitledNames resets the table.
  void MarkListedNames() {
    for (CVWMNAMESLOT& s : d_.m_aNameSlots)
      if (WmFindExact(List(), s.szName) >= 0) s.fUsed = 1;
  }

  // The marks are refreshed first because the user may have typed one of the prepared names as a
  // message. With "Untitled" and "Untitled #2" in use, the result is "Untitled #3". When no slot
  // is free the result is empty and OnNew stops.
  std::u16string TakeFreeUntitledName() {
    MarkListedNames();
    for (CVWMNAMESLOT& s : d_.m_aNameSlots)
      if (!s.fUsed) {
        s.fUsed = 1;
        return s.szName;
      }
    return {};
  }

  // A name that isn't in the table changes nothing, so callers can pass any watermark's name.
  void FreeNameSlot(const std::u16string& name) {
    for (CVWMNAMESLOT& s : d_.m_aNameSlots)
      if (name == s.szName) s.fUsed = 0;
  }

  // A new record with this name and message and the selected record's settings.
  CCVWatermarkRecord* NewRecord(LPCWSTR pszName, LPCWSTR pszMessage) {
    // The source is taken from m_pSelected, which this method leaves alone; callers switch it to
    // the new record themselves. On a failed allocation the result is null and they keep the old
    // selection.
    CCVWatermarkRecord* pFrom = d_.m_pSelected != nullptr ? d_.m_pSelected : NoneRecord();
    CCVWatermarkRecord* r = CCVWatermarkDlg::PAllocWatermark(&d_.m_pHead, &d_.m_pTail);
    if (r == nullptr) return nullptr;
    if (pFrom != nullptr) {
      lstrcpynW(r->szFont, pFrom->szFont, 256);
      r->dwAngle = pFrom->dwAngle;
      r->dwSize = pFrom->dwSize;
      r->dwAngleMode = pFrom->dwAngleMode;
      r->lShade = pFrom->lShade;
      r->lStyle = pFrom->lStyle;
      r->dwColor = pFrom->dwColor;
    }
    lstrcpynW(r->szName, pszName, 256);
    lstrcpynW(r->szMessage, pszMessage, 256);
    // This flag makes OnSelChange enable the edit controls for the record.
    r->dwFlags = WMREC_USERPOOL;
    return r;
  }

  // Choosing a new message switches poster printing off. Clearing the tab's flag keeps later
  // keystrokes from doing it again.
  void TurnOffPosterIfOn() {
    if (r_.pPlugin == nullptr || r_.pPlugin->m_pFinishingTab == nullptr) return;
    if (r_.pPlugin->m_pFinishingTab->m_fPosterOn == 1) {
      r_.pCtx->VTurnOffPosterPrinting(FALSE, d_.m_szNoneName);
      r_.pPlugin->m_pFinishingTab->m_fPosterOn = 0;
    }
  }

  // ---- initialisation
  void Init() {
    // Init fills the controls and the edit copy from the UI state. The order matters: the
    // no-watermark record must exist before it serves as a fallback, the name list must be filled
    // before an entry is selected, and the fonts must be listed before CheckedFace searches them.
    // m_fProgrammatic stays set until the end.
    PRIVATEDEVMODE& s = State();
    d_.m_pOEMUIParam = r_.pCtx->m_pOEMUIParam;
    // LPTR gives zeroed memory. The copy lives until Finish frees it and sets the pointer to null.
    if (d_.m_pEdit == nullptr) d_.m_pEdit = static_cast<CVWMEDITCOPY*>(LocalAlloc(LPTR, sizeof(CVWMEDITCOPY)));
    struct Caption {
      int id;
      UINT uString;
      LPCWSTR pszFallback;
    };
    static const Caption kCaptions[] = {
        {IDC_GB_CURLIST, 852, u"Current Watermarks"}, {IDC_BTN_NEW, 853, u"&New"},
        {IDC_BTN_DEL, 854, u"&Delete"},               {IDC_GB_WM_MSG, 855, u"Watermark Message"},
        {IDC_GB_MSG_ANG, 856, u"Message Angle"},      {IDC_RB_DIAG, 857, u"Dia&gonal"},
        {IDC_RB_HORZ, 858, u"&Horizontal"},           {IDC_RB_ANG, 859, u"&Angle"},
        {IDC_BTN_PREVIEW_PORT, 3072, u"Portrait"},     {IDC_BTN_PREVIEW_LAND, 3073, u"Landscape"},
        {IDC_GB_FONT_ATTRIB, 860, u"Font Attributes"}, {IDC_STA_FONT_NAME, 861, u"Name:"},
        {IDC_STA_FONT_COLOR, 862, u"Color:"},          {IDC_STA_FONT_SHADE, 863, u"Shading:"},
        {IDC_STA_FONT_SIZE, 864, u"Size:"},            {IDC_STA_FONT_STYLE, 865, u"Style:"},
        {IDOK, 849, u"OK"},                            {IDCANCEL, 850, u"Cancel"},
    };
    d_.VSetWindowTextFromId(851, hDlg_, u"Watermark Details");
    for (const Caption& c : kCaptions) d_.VSetWindowTextFromId(c.uString, Item(c.id), c.pszFallback);
    // Only 2 means landscape; other values are shown as portrait, so the field holds 1 or 2 from
    // here on.
    d_.m_sPreviewOrientation = s.sOrientation == 2 ? 2 : 1;
    d_.m_fNoneSelected = 1;
    d_.m_fNoneChosen = 1;
    d_.m_fProgrammatic = 1;
    // the list
    d_.VEnsureNoneWatermark();
    // The next pointer is read first because r can't be followed once it is unlinked. Records
    // without a name are dropped here.
    for (CCVWatermarkRecord* r = d_.m_pHead; r != nullptr;) {
      CCVWatermarkRecord* pNext = r->pNext;
      if (r->szName[0] == 0) d_.VUnlinkWatermark(r);
      r = pNext;
    }
    FillNameList();
    // FindListItem is used instead of WmFindExact so that a no-watermark name saved in another
    // language still selects the local entry.
    SendMessageW(List(), LB_SETCURSEL, (WPARAM)FindListItem(s.szWatermarkName), 0);
    lstrcpynW(d_.m_szCurrentName, s.szWatermarkName, 256);
    d_.m_pSelected = d_.PFindWatermark(s.szWatermarkName);
    if (d_.m_pSelected == nullptr) d_.m_pSelected = NoneRecord();
    CVWMEDITCOPY& e = *d_.m_pEdit;
    lstrcpynW(e.szName, s.szWatermarkName, 256);
    UpdateDeleteButton();
    // Typing while the no-watermark entry is selected creates a record. More than 30 entries means
    // that entry plus at least 30 watermarks, so the message box is closed to prevent another one.
    if (SendMessageW(List(), LB_GETCOUNT, 0, 0) > 30 && lstrcmpW(s.szWatermarkName, d_.m_szNoneName) == 0)
      EnableWindow(Item(IDC_TXT_WM_MSG), FALSE);
    // The limit applies to typing and pasting only, not to text set by the program. The size box
    // takes 3 digits, enough for its maximum of 999.
    SendMessageW(Item(IDC_TXT_WM_MSG), EM_LIMITTEXT, kWmMaxMessage, 0);
    SendMessageW(Item(IDC_TXT_FONT_SIZE), EM_LIMITTEXT, 3, 0);
    SetWindowTextW(Item(IDC_TXT_WM_MSG), s.szWatermarkText);
    SendMessageW(Item(IDC_TXT_WM_MSG), EM_SETSEL, 0, -1);
    SetFocus(Item(IDC_TXT_WM_MSG));
    lstrcpynW(e.szMessage, s.szWatermarkText, 256);
    e.lMessageLength = lstrlenW(e.szMessage);
    // angle
    e.lAngleMode = s.dwWatermarkDirection <= 2 ? (LONG)s.dwWatermarkDirection : 2;
    e.lAngle = e.lAngleMode == 0 ? d_.m_lDiagonalAngle : e.lAngleMode == 1 ? 0 : (LONG)s.dwWatermarkAngle;
    CheckRadioButton(hDlg_, IDC_RB_DIAG, IDC_RB_ANG,
                     e.lAngleMode == 0 ? IDC_RB_DIAG : e.lAngleMode == 1 ? IDC_RB_HORZ : IDC_RB_ANG);
    EnableWindow(Item(IDC_TXT_ANG), e.lAngleMode == 2);
    EnableWindow(Item(IDC_SPIN_BTN_ANGLE), e.lAngleMode == 2);
    WmSetNumber(Item(IDC_TXT_ANG), e.lAngleMode == 0 ? d_.m_lDiagonalAngle : (LONG)s.dwWatermarkAngle);
    SendMessageW(Item(IDC_SPIN_BTN_ANGLE), UDM_SETRANGE32, 0, 360);
    // Shared watermarks can be viewed and chosen but not edited.
    if (d_.m_pSelected != nullptr && (d_.m_pSelected->dwFlags & WMREC_SHARED)) EnableEditControls(FALSE);
    // fonts: the TrueType faces of the screen
    HWND hFonts = Item(IDC_CBO_FONT_NAME);
    // The screen's device context supplies the fonts; the enumeration procedure gets the combo box
    // through its last argument.
    if (HDC hdc = GetDC(nullptr)) {
      EnumFontsW(hdc, nullptr, reinterpret_cast<FONTENUMPROCW>(WmFontEnumProc), reinterpret_cast<LPARAM>(hFonts));
      ReleaseDC(nullptr, hdc);
    }
    std::u16string face = CheckedFace(s.szWatermarkFont);
    // If the saved font isn't installed, its replacement is written into the UI state here
    // already, before OK.
    lstrcpynW(s.szWatermarkFont, face.c_str(), 256);
    LRESULT iFont = SendMessageW(hFonts, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)s.szWatermarkFont);
    e.lFontPos = iFont == CB_ERR ? -1 : (LONG)iFont;
    lstrcpynW(e.szFont, s.szWatermarkFont, 256);
    // colours, shades, styles
    FillColorList(s.dwColorMode == 1 ? 1 : 7);
    FillStringList(IDC_CBO_FONT_SHADE, 730, 9);
    FillStringList(IDC_CBO_FONT_STYLE, 739, 4);
    SendMessageW(Item(IDC_CBOEX_FONT_CLR), CB_SETCURSEL, (WPARAM)s.dwWatermarkColorChoice, 0);
    // The lists hold 9 shades and 4 styles, so the valid positions are 0 to 8 and 0 to 3. A saved
    // value beyond that selects nothing.
    if (s.dwWatermarkShade <= 8) SendMessageW(Item(IDC_CBO_FONT_SHADE), CB_SETCURSEL, s.dwWatermarkShade, 0);
    if (s.dwWatermarkStyle <= 3) SendMessageW(Item(IDC_CBO_FONT_STYLE), CB_SETCURSEL, s.dwWatermarkStyle, 0);
    e.lColor = (LONG)s.dwWatermarkColorChoice;
    e.lShade = (LONG)s.dwWatermarkShade;
    e.lStyle = (LONG)s.dwWatermarkStyle;
    WmSetNumber(Item(IDC_TXT_FONT_SIZE), (long)s.dwWatermarkSize);
    SendMessageW(Item(IDC_SPIN_BTN_SIZE), UDM_SETRANGE32, 1, 999);
    e.dwSize = s.dwWatermarkSize;
    // Names already in the list are marked so that New won't hand them out again. The refill then
    // removes a second no-watermark record, if there is one, and keeps the selection.
    MarkListedNames();
    RefillNameList();
    d_.m_fProgrammatic = 0;
  }

  // The position in the combo box is the value stored in the settings, so the strings must go in
  // by ascending id. A string that loads empty is still added, which keeps the later positions
  // right.
  void FillStringList(int id, UINT uFirst, int c) {
    HWND h = Item(id);
    for (int i = 0; i < c; i++) {
      WCHAR sz[300] = {};
      d_.BLoadString(uFirst + (UINT)i, sz);
      SendMessageW(h, CB_ADDSTRING, 0, (LPARAM)sz);
    }
  }

  void FillColorList(int c) {
    HWND h = Item(IDC_CBOEX_FONT_CLR);
    HMODULE hRes = r_.pPlugin != nullptr ? r_.pPlugin->m_hResourceModule : nullptr;
    // Created only if the dialog has none yet; Finish destroys it.
    if (d_.m_hColorImages == nullptr) d_.m_hColorImages = ImageList_Create(41, 11, ILC_COLOR16, 7, 0);
    if (d_.m_hColorImages != nullptr && hRes != nullptr) {
      for (int i = 0; i < c; i++) {
        HBITMAP hbm = LoadBitmapW(reinterpret_cast<HINSTANCE>(hRes), MAKEINTRESOURCEW(kWmColorBitmaps[i]));
        if (hbm != nullptr) {
          ImageList_Add(d_.m_hColorImages, hbm, nullptr);
          // ImageList_Add copies the picture, so the bitmap can be deleted right away.
          DeleteObject(hbm);
        }
      }
      SendMessageW(h, CBEM_SETIMAGELIST, 0, (LPARAM)d_.m_hColorImages);
    }
    for (int i = 0; i < c; i++) {
      WCHAR sz[300] = {};
      d_.BLoadString(754 + (UINT)i, sz);
      // Text and image share the index i, and that index is also the colour value that
      // CB_GETCURSEL later returns.
      COMBOBOXEXITEMW item{};
      item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
      item.iItem = i;
      item.pszText = sz;
      item.iImage = i;
      item.iSelectedImage = i;
      SendMessageW(h, CBEM_INSERTITEMW, 0, (LPARAM)&item);
    }
  }

  // ---- list selection
  void OnSelChange() {
    // Counted before the refill below, with duplicate entries added, for the limit of 30 further
    // down. The rest is a handover: store the old record, switch m_pSelected, then show the new
    // record.
    int count = (int)SendMessageW(List(), LB_GETCOUNT, 0, 0) + d_.ICountDuplicateEntries();
    d_.m_fNoneChosen = 0;
    RefillNameList();
    // Selecting an entry ends the pending state of a watermark made with New, so a later Cancel no
    // longer removes it.
    d_.m_fPendingNew = 0;
    d_.m_fProgrammatic = 1;
    // m_pSelected still points at the previous watermark here. After the switch below, these
    // settings would overwrite the newly chosen one.
    StoreEditCopy();
    lstrcpynW(d_.m_szPreviousName, d_.m_szCurrentName, 256);
    lstrcpynW(d_.m_szCurrentName, SelectedText().c_str(), 256);
    d_.m_pSelected = d_.PFindWatermark(d_.m_szCurrentName);
    if (d_.m_pSelected == nullptr) d_.m_pSelected = NoneRecord();
    ShowSelected();
    d_.m_fProgrammatic = 0;
    // A record with neither flag leaves the controls as they were. UpdateDeleteButton follows
    // because EnableEditControls may have enabled Delete where it isn't allowed.
    if (d_.m_pSelected != nullptr && (d_.m_pSelected->dwFlags & WMREC_SHARED)) EnableEditControls(FALSE);
    else if (d_.m_pSelected != nullptr && (d_.m_pSelected->dwFlags & WMREC_USERPOOL)) EnableEditControls(TRUE);
    UpdateDeleteButton();
    if (IsNoneEntrySelected()) {
      d_.m_fNoneChosen = 1;
      // The same limit as in Init: typing here would add yet another watermark.
      if (count > 30) EnableWindow(Item(IDC_TXT_WM_MSG), FALSE);
      d_.m_fNoneSelected = 1;
    } else {
      // With nothing selected, the entry after the no-watermark one is taken. If that entry isn't
      // found, -1 + 1 gives 0, the first entry.
      if (SendMessageW(List(), LB_GETCURSEL, 0, 0) < 0) {
        int iNone = WmFindExact(List(), d_.m_szNoneName);
        SendMessageW(List(), LB_SETCURSEL, (WPARAM)(iNone + 1), 0);
      }
      if (d_.m_pSelected != nullptr && (d_.m_pSelected->dwFlags & WMREC_USERPOOL))
        EnableWindow(Item(IDC_TXT_WM_MSG), TRUE);
      d_.m_fNoneSelected = 0;
      LPWSTR pszPoster = nullptr;
      // A return of 0 means the option was read. The string it hands back belongs to this method
      // and is released with LocalFree below.
      if (CCVCommon::IGetFeatureOption(r_.pCtx->m_pOEMUIParam, u"CVPosterPrinting", &pszPoster) == 0 &&
          pszPoster != nullptr) {
        const auto* pWork = r_.pCtx->m_pOEMUIParam != nullptr
                                ? static_cast<const PRIVATEDEVMODE*>(r_.pCtx->m_pOEMUIParam->pOEMDM)
                                : nullptr;
        // Poster printing gives way to the chosen watermark only if the working settings also have
        // EMF level 3.
        if (lstrcmpiW(pszPoster, u"TRUE") == 0 && pWork != nullptr && pWork->dwEMFLevel == 3)
          r_.pCtx->VTurnOffPosterPrinting(FALSE, d_.m_szNoneName);
      }
      if (pszPoster != nullptr) LocalFree(pszPoster);
    }
    RedrawPreview();
  }

  // ---- typing the message
  void OnMessageChange() {
    // Runs for each change the user makes to the message. Typing over the no-watermark entry
    // starts a new record, and any other typing renames the selected one. List entry, record, edit
    // copy and m_szCurrentName are all updated together.
    std::u16string t = WmWindowText(Item(IDC_TXT_WM_MSG));
    // A no-watermark name in any language is reserved, so the last accepted name stays.
    // OnMessageKillFocus may warn about it later.
    if (CCVUIBase::BIsNoneInAnyLanguage(t.c_str(), d_.m_hStringModule)) return;
    if (d_.m_fNoneSelected == 1) {
      d_.m_fNoneChosen = IsNoneEntrySelected() ? 1 : 0;
      if (d_.m_fNoneChosen && !t.empty()) {
        // The no-watermark record must not be renamed, so the first character creates a record of
        // its own. Clearing m_fNoneSelected makes the following characters rename that record
        // instead of creating more.
        if (CCVWatermarkRecord* r = NewRecord(t.c_str(), t.c_str())) d_.m_pSelected = r;
        d_.m_fNoneSelected = 0;
      }
    }
    // Read once, before the list changes: the no-watermark entry must stay in the list, while any
    // other selected entry is replaced.
    const bool fNoneSel = IsNoneEntrySelected();
    auto replaceEntry = [&](const std::u16string& name, const std::u16string& message) {
      int sel = (int)SendMessageW(List(), LB_GETCURSEL, 0, 0);
      // A list box can't change an entry's text, so the old one is deleted and the new one added,
      // which also sorts it to its new place.
      if (!fNoneSel && sel >= 0) SendMessageW(List(), LB_DELETESTRING, (WPARAM)sel, 0);
      if (!name.empty()) {
        int i = (int)SendMessageW(List(), LB_ADDSTRING, 0, (LPARAM)name.c_str());
        if (d_.m_pSelected != nullptr) {
          lstrcpynW(d_.m_pSelected->szName, name.c_str(), 256);
          lstrcpynW(d_.m_pSelected->szMessage, message.c_str(), 256);
        }
        SendMessageW(List(), LB_SETCURSEL, (WPARAM)i, 0);
        EnableWindow(Item(IDC_BTN_DEL), TRUE);
      } else {
        // When the message is emptied, the list entry goes but the record stays, with its last
        // accepted name as both name and message. Erasing "Draft" one letter at a time leaves "D",
        // if the shorter names were free. The next letter typed puts an entry back and renames the
        // same record.
        if (d_.m_pSelected != nullptr) {
          lstrcpynW(d_.m_pSelected->szName, d_.m_szCurrentName, 256);
          lstrcpynW(d_.m_pSelected->szMessage, d_.m_szCurrentName, 256);
        }
        EnableWindow(Item(IDC_BTN_DEL), FALSE);
      }
    };
    if (WmFindExact(List(), t.c_str()) < 0) {
      replaceEntry(t, t);
    } else {
      // The name is taken, so it gets a number while the printed message stays plain: with "Draft"
      // listed, typing it gives the entry "Draft #2" and the message "Draft". Typing on to
      // "Drafts" drops the number if that name is free.
      std::u16string n = MakeUniqueName(t);
      replaceEntry(n, WmStripNumberSuffix(n));
    }
    if (d_.m_pEdit != nullptr && d_.m_pSelected != nullptr) {
      lstrcpynW(d_.m_pEdit->szMessage, d_.m_pSelected->szMessage, 256);
      d_.m_pEdit->lMessageLength = lstrlenW(d_.m_pEdit->szMessage);
      lstrcpynW(d_.m_pEdit->szName, d_.m_pSelected->szName, 256);
      // This name is what the record falls back to if the next change empties the box.
      lstrcpynW(d_.m_szCurrentName, d_.m_pSelected->szName, 256);
    }
    TurnOffPosterIfOn();
    RedrawPreview();
  }

  // Tries " #2" to " #30" and takes the first that no record has; records are searched rather than
  // the list. Cutting the text to 250 characters leaves room: 250 plus " #30" is 254, which fits a
  // 256-character buffer with its terminator. If every number is taken, the text comes back
  // unchanged.
  std::u16string MakeUniqueName(const std::u16string& t) {
    for (int k = 2; k <= 30; k++) {
      WCHAR sz[300] = {};
      wsprintfW(sz, u"%s%s", t.substr(0, 250).c_str(), u" #");
      WCHAR szN[300] = {};
      wsprintfW(szN, u"%s%d", sz, k);
      if (d_.PFindWatermark(szN) == nullptr) return szN;
    }
    return t;
  }

  void OnMessageKillFocus() {
    // OnMessageChange ignores a reserved name without a word; the warning waits until the focus
    // leaves the box. The text itself isn't changed here.
    std::u16string t = WmWindowText(Item(IDC_TXT_WM_MSG));
    if (!CCVUIBase::BIsNoneInAnyLanguage(t.c_str(), d_.m_hStringModule) || IsNoneEntrySelected()) return;
    if (ListEntryText(List(), 0) == d_.m_szNoneName) return;
    WCHAR szText[300], szCaption[300];
    if (!d_.BLoadString(875, szText))
      lstrcpynW(szText, u"This name can not be saved because the name is either reserved, in use or zero-length.", 300);
    if (!d_.BLoadString(876, szCaption)) lstrcpynW(szCaption, u"Warning", 300);
    MessageBoxW(nullptr, szText, szCaption, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
  }

  // ---- New and Delete
  void OnNew() {
    if (d_.ICountWatermarks() > 30) {
      WCHAR szText[300], szCaption[300];
      if (!d_.BLoadString(3827, szText))
        lstrcpynW(szText,
                  u"The maximum number of watermarks has been saved on your computer.  You must delete some before "
                  u"more can be saved.",
                  300);
      if (!d_.BLoadString(851, szCaption)) lstrcpynW(szCaption, u"Watermark Details", 300);
      MessageBoxW(hDlg_, szText, szCaption, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
      return;
    }
    // Stored first because NewRecord copies the selected record, so the new watermark starts with
    // the latest font, size, colour and angle.
    StoreEditCopy();
    std::u16string name = TakeFreeUntitledName();
    if (name.empty()) return;
    std::u16string message = name;
    // "Untitled #3" gives the message "Untitled"; a name without " #" is used whole.
    if (size_t pos = name.find(u" #"); pos != std::u16string::npos) message = name.substr(0, pos);
    d_.m_fNoneSelected = 0;
    // Set until the new record is selected and shown. Otherwise setting the message text would
    // rename the watermark that was selected before.
    d_.m_fProgrammatic = 1;
    SetWindowTextW(Item(IDC_TXT_WM_MSG), message.c_str());
    int i = (int)SendMessageW(List(), LB_ADDSTRING, 0, (LPARAM)name.c_str());
    SendMessageW(List(), LB_SETCURSEL, (WPARAM)i, 0);
    if (CCVWatermarkRecord* r = NewRecord(name.c_str(), message.c_str())) d_.m_pSelected = r;
    lstrcpynW(d_.m_szCurrentName, name.c_str(), 256);
    UpdateDeleteButton();
    ShowSelected();
    // OnCancel removes the new record again as long as this is set.
    d_.m_fPendingNew = 1;
    d_.m_fProgrammatic = 0;
    EnableEditControls(TRUE);
    if (d_.m_pSelected != nullptr) d_.m_pSelected->dwFlags = WMREC_USERPOOL;
    // Repeated because EnableEditControls has just switched Delete on without checking the record.
    UpdateDeleteButton();
    SendMessageW(Item(IDC_TXT_WM_MSG), EM_SETSEL, 0, -1);
    SetFocus(Item(IDC_TXT_WM_MSG));
    TurnOffPosterIfOn();
    RedrawPreview();
  }

  void OnDelete() {
    // The flag is also up while the question is on screen, so the focus changes it causes don't
    // reach the edit box handlers. Each way out has to clear it, or typing would be ignored from
    // then on.
    d_.m_fProgrammatic = 1;
    OEMCUIPPARAM* p = r_.pCtx->m_pOEMUIParam;
    HANDLE hWrite = nullptr;
    BOOL fOpened = FALSE;
    // The printer is opened only for the returned answer; the handle isn't used and is closed at
    // once.
    BOOL fRestricted = p != nullptr ? CCVCommon::BOpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM,
                                                                       &hWrite, &fOpened)
                                    : FALSE;
    if (fOpened && hWrite != nullptr) ClosePrinter(hWrite);
    WCHAR szText[300], szCaption[300];
    if (!d_.BLoadString(877, szText)) lstrcpynW(szText, u"Are you sure want to delete the selected item?", 300);
    if (!d_.BLoadString(876, szCaption)) lstrcpynW(szCaption, u"Warning", 300);
    if (MessageBoxW(hDlg_, szText, szCaption, MB_OKCANCEL | MB_ICONWARNING | MB_TASKMODAL) != IDOK) {
      d_.m_fProgrammatic = 0;
      return;
    }
    std::u16string name = SelectedText();
    int sel = (int)SendMessageW(List(), LB_GETCURSEL, 0, 0);
    // The name can now be given out again by New.
    FreeNameSlot(name);
    if (sel >= 0) SendMessageW(List(), LB_DELETESTRING, (WPARAM)sel, 0);
    // In the restricted case the name is also remembered in the dialog's list of deleted names.
    if (fRestricted) {
      if (CVWMNAMEENTRY* pEntry = CCVWatermarkDlg::PAllocNameEntry(&d_.m_pDeletedHead, &d_.m_pDeletedTail))
        lstrcpynW(pEntry->szName, name.c_str(), 256);
    }
    if (CCVWatermarkRecord* r = d_.PFindWatermark(name.c_str())) d_.VUnlinkWatermark(r);
    // Follows the unlinking directly, so m_pSelected doesn't stay on the removed record. List
    // entry, flags and current name are then brought to the no-watermark state, where typing
    // starts a new record.
    d_.m_pSelected = NoneRecord();
    SendMessageW(List(), LB_SETCURSEL, (WPARAM)WmFindExact(List(), d_.m_szNoneName), 0);
    UpdateDeleteButton();
    ShowSelected();
    d_.m_fPendingNew = 0;
    d_.m_fNoneSelected = 1;
    d_.m_fNoneChosen = 1;
    lstrcpynW(d_.m_szCurrentName, d_.m_szNoneName, 256);
    SendMessageW(Item(IDC_TXT_WM_MSG), EM_SETSEL, 0, -1);
    SetFocus(Item(IDC_TXT_WM_MSG));
    d_.m_fProgrammatic = 0;
    RedrawPreview();
  }

  // ---- angle and size
  void OnAngleRadio(int id) {
    if (d_.m_pEdit == nullptr) return;
    CVWMEDITCOPY& e = *d_.m_pEdit;
    if (id == IDC_RB_DIAG) {
      // The flag keeps OnAngleChange out while the box is filled; the edit copy is set by hand
      // below, together with the mode.
      d_.m_fProgrammatic = 1;
      WmSetNumber(Item(IDC_TXT_ANG), d_.m_lDiagonalAngle);
      d_.m_fProgrammatic = 0;
      EnableWindow(Item(IDC_TXT_ANG), FALSE);
      EnableWindow(Item(IDC_SPIN_BTN_ANGLE), FALSE);
      if (SendMessageW(List(), LB_GETCURSEL, 0, 0) >= 0) {
        e.lAngle = d_.m_lDiagonalAngle;
        e.lAngleMode = 0;
      }
      RedrawPreview();
    } else if (id == IDC_RB_HORZ) {
      d_.m_fProgrammatic = 1;
      WmSetNumber(Item(IDC_TXT_ANG), 0);
      d_.m_fProgrammatic = 0;
      EnableWindow(Item(IDC_TXT_ANG), FALSE);
      EnableWindow(Item(IDC_SPIN_BTN_ANGLE), FALSE);
      e.lAngle = 0;
      e.lAngleMode = 1;
      RedrawPreview();
    } else {
      EnableWindow(Item(IDC_TXT_ANG), TRUE);
      EnableWindow(Item(IDC_SPIN_BTN_ANGLE), TRUE);
      // The free angle starts from the value already in the edit copy, so the picture doesn't
      // change and needs no redraw.
      e.lAngleMode = 2;
    }
  }

  void OnSizeChange() {
    if (d_.m_pEdit == nullptr) return;
    HWND h = Item(IDC_TXT_FONT_SIZE);
    bool fEmpty = false, fDigits = false;
    int v = WmNumber(h, &fEmpty, &fDigits);
    // Other characters are undone by putting the last stored size back; the caret goes behind the
    // third digit or to the end of a shorter text.
    if (!fEmpty && !fDigits) {
      WmSetNumber(h, (long)d_.m_pEdit->dwSize);
      SendMessageW(h, EM_SETSEL, 3, 3);
      return;
    }
    if (v > 999) {
      // Setting 999 raises EN_CHANGE, and that nested call stores the value.
      WmSetNumber(h, 999);
      return;
    }
    // A value of 0, as when the box is being retyped, stores the size from the settings in the
    // meantime; the box itself is left alone until OnSizeLeave.
    if (SendMessageW(List(), LB_GETCURSEL, 0, 0) >= 0)
      d_.m_pEdit->dwSize = v != 0 ? (DWORD)v : State().dwWatermarkSize;
    RedrawPreview();
  }

  void OnSizeLeave() {
    HWND h = Item(IDC_TXT_FONT_SIZE);
    bool fEmpty = false, fDigits = false;
    int v = WmNumber(h, &fEmpty, &fDigits);
    // A size of 0 makes no sense, so 0 and an empty box both go back to the selected record's
    // size, or to 80 without a record. Writing the number back raises EN_CHANGE, which puts it
    // into the edit copy.
    if (fEmpty || v == 0) v = d_.m_pSelected != nullptr ? (int)d_.m_pSelected->dwSize : 80;
    if (v > 999) v = 999;
    WmSetNumber(h, v);
  }

  void OnAngleChange() {
    if (d_.m_pEdit == nullptr) return;
    HWND h = Item(IDC_TXT_ANG);
    bool fEmpty = false, fDigits = false;
    int v = WmNumber(h, &fEmpty, &fDigits);
    if (!fEmpty && !fDigits) {
      WmSetNumber(h, d_.m_pEdit->lAngle);
      SendMessageW(h, EM_SETSEL, 3, 3);
      return;
    }
    // 360 is also the top of the spin button's range. As with the size, the nested EN_CHANGE
    // stores the capped value.
    if (v > 360) {
      WmSetNumber(h, 360);
      return;
    }
    if (SendMessageW(List(), LB_GETCURSEL, 0, 0) >= 0) d_.m_pEdit->lAngle = v;
    // An emptied box is usually about to be refilled, so the preview waits for the next digit.
    if (!fEmpty) RedrawPreview();
  }

  void OnAngleLeave() {
    HWND h = Item(IDC_TXT_ANG);
    bool fEmpty = false, fDigits = false;
    int v = WmNumber(h, &fEmpty, &fDigits);
    // Unlike the size, an angle of 0 is valid and stays; only an empty box goes back to the
    // record's angle.
    if (fEmpty) v = d_.m_pSelected != nullptr ? (int)d_.m_pSelected->dwAngle : 0;
    if (v > 360) v = 360;
    WmSetNumber(h, v);
  }

  void OnPreviewClick() {
    // Only the preview turns here. The document's orientation changes in OnOk, so Cancel leaves it
    // alone.
    d_.m_sPreviewOrientation = d_.m_sPreviewOrientation == 1 ? 2 : 1;
    RECT rc{};
    if (r_.pSketch != nullptr &&
        r_.pSketch->VGetInvalidateRect(hDlg_, IDC_BTN_PREVIEW_PORT, IDC_BTN_PREVIEW_LAND, &rc) != 0)
      InvalidateRect(hDlg_, &rc, TRUE);
    const DWORD nup = State().dwPagesPerSheet;
    const bool fTwoOrFour = nup == 2 || nup == 3;  // 2 or 4 pages per sheet
    // With 2 or 4 pages per sheet the two buttons trade places: landscape (2) then puts the focus
    // on the portrait button. With one page per sheet, landscape focuses the landscape button.
    bool fPort = (d_.m_sPreviewOrientation == 2 && fTwoOrFour) || (d_.m_sPreviewOrientation == 1 && !fTwoOrFour);
    SetFocus(Item(fPort ? IDC_BTN_PREVIEW_PORT : IDC_BTN_PREVIEW_LAND));
  }

  // ---- painting
  void Paint() {
    // Draws from the live controls of the effects page and from the edit copy, so the preview
    // shows changes that aren't saved yet.
    if (r_.pSketch == nullptr || d_.m_pEdit == nullptr) return;
    CVSKETCHSTATE& k = d_.m_Sketch;
    HWND hPage = r_.pPage->m_hDlg;
    const PRIVATEDEVMODE& s = State();
    int scale = 100;
    HWND hScale = hPage != nullptr ? GetDlgItem(hPage, IDC_EFFECTS_SCALE_EDIT) : nullptr;
    // A disabled scale box doesn't count, and an empty box or 0 is also drawn at 100 percent.
    if (hScale != nullptr && IsWindowEnabled(hScale)) {
      bool fEmpty = false, fDigits = false;
      scale = WmNumber(hScale, &fEmpty, &fDigits);
      if (fEmpty || scale == 0) scale = 100;
    }
    BOOL fFirstPage = hPage != nullptr && IsDlgButtonChecked(hPage, IDC_EFFECTS_FIRST_PAGE) == BST_CHECKED;
    BOOL fScaleToFit = hPage != nullptr && IsDlgButtonChecked(hPage, IDC_EFFECTS_SCALE_TO_FIT) == BST_CHECKED;
    // The page fills the whole state first; the preview windows and the watermark below then
    // replace its values with those of this dialog.
    r_.pPage->VFillSketchState(&k, r_.pParams, d_.m_sPreviewOrientation, scale, fFirstPage, fScaleToFit);
    k.hwndPortrait = GetDlgItem(hDlg_, IDC_BTN_PREVIEW_PORT);
    k.hwndLandscape = GetDlgItem(hDlg_, IDC_BTN_PREVIEW_LAND);
    // the watermark being edited, as a watermark section
    const CVWMEDITCOPY& e = *d_.m_pEdit;
    // A temporary copy of the settings carries the edited watermark to the preview code, so the
    // real UI state stays as it is until OK.
    auto section = std::make_unique<PRIVATEDEVMODE>(s);
    lstrcpynW(section->szWatermarkText, e.szMessage, 256);
    lstrcpynW(section->szWatermarkFont, e.szFont, 256);
    section->dwWatermarkSize = e.dwSize;
    section->dwWatermarkAngle = (DWORD)e.lAngle;
    section->dwWatermarkDirection = (DWORD)e.lAngleMode;
    section->dwWatermarkShade = (DWORD)e.lShade;
    section->dwWatermarkColorChoice = (DWORD)e.lColor;
    section->dwWatermarkStyle = (DWORD)e.lStyle;
    const CVPAPERTABLE table = r_.pInfo != nullptr
                                   ? CVPAPERTABLE{r_.pInfo->cPapers, r_.pInfo->pwPaperIds, r_.pInfo->pPaperSizes}
                                   : CVPAPERTABLE{};
    r_.pCtx->VFillWatermarkPreview(&k.Watermark, &table, *section);
    k.bNoWatermark = d_.BIsNoWatermarkText(e.szMessage);
    r_.pSketch->VSetState(&k);
    r_.pSketch->VPaint();
  }

  // ---- help
  void ShowHelp(HWND hwndControl) {
    // Pairs of control id and help topic, where -1 stands for no topic and {0, 0} ends the table.
    // The 27 passed below counts that last pair, so it has to grow with the table.
    static const int kTable[][2] = {{201, -1},    {203, 14017}, {205, 14094}, {207, 15296}, {211, -1},
                                    {214, 15055}, {216, -1},    {219, 14018}, {221, 14037}, {236, 14004},
                                    {238, 14073}, {224, -1},    {226, 14093}, {243, 14092}, {228, 14095},
                                    {230, 14097}, {234, 14098}, {442, 14060}, {441, 14060}, {280, -1},
                                    {271, -1},    {274, -1},    {278, -1},    {240, 14073}, {232, 14097},
                                    {268, -1},    {0, 0}};
    if (hwndControl == nullptr) return;
    // The size box and its spin button share one setting name. The 7 passed below is the number of
    // rows.
    static const CCVUIContext::CVLOCKEDSETTING kLocks[] = {
        {214, u"WMText"},     {226, u"WMFont"},     {243, u"WMColor"},    {228, u"WMShadeLevel"},
        {230, u"WMFontSize"}, {232, u"WMFontSize"}, {234, u"WMFontStyle"}};
    OEMCUIPPARAM* p = r_.pCtx->m_pOEMUIParam;
    const auto* pWork = p != nullptr ? static_cast<const PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
    if (pWork == nullptr) return;
    // A locked setting gets one common topic in place of the control's own.
    if (CCVUIContext::BIsControlSettingLocked(p->hPrinter, hwndControl, kLocks, 7))
      CCVUIBase::BShowHelpTopicNumber(15147, pWork->szHelpPath, hDlg_);
    else
      CCVUIBase::BShowControlHelp(hwndControl, kTable, 27, pWork->szHelpPath, hDlg_);
  }

  // ---- OK and Cancel
  void OnOk() {
    PRIVATEDEVMODE& s = State();
    s.sOrientation = d_.m_sPreviewOrientation;
    // Option positions start at 0, so portrait 1 becomes 0 and landscape 2 becomes 1. The same
    // value goes to the driver's own orientation item and to the standard one.
    const LONG v = d_.m_sPreviewOrientation - 1;
    OEMCUIPPARAM* p = r_.pCtx->m_pOEMUIParam;
    if (p != nullptr) {
      OPTITEM* pItem = nullptr;
      if (CCVCommon::IFindOEMItemByDMPubID(p, 103, &pItem) == 0 && pItem != nullptr) {
        pItem->Sel = v;
        pItem->Flags |= OPTIF_CHANGED;
      }
      CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, v);
    }
    // An empty angle box is repaired first, and its EN_CHANGE updates the edit copy. Then the copy
    // goes to the record, is compared with the working settings and is written to the UI state.
    // Finish comes last because it frees the copy.
    OnAngleLeave();
    d_.m_fPendingNew = 0;
    StoreEditCopy();
    CheckModified();
    ApplyEditCopy();
    Finish(IDOK);
  }

  void CheckModified() {
    // Compares with the working settings behind pOEMDM, not with the UI state. The flag is only
    // ever set here, so an earlier change stays noted.
    OEMCUIPPARAM* p = r_.pCtx->m_pOEMUIParam;
    const auto* w = p != nullptr ? static_cast<const PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
    if (w == nullptr || d_.m_pEdit == nullptr) return;
    const CVWMEDITCOPY& e = *d_.m_pEdit;
    // The mode is read from the buttons themselves; if neither of the first two is checked, it
    // counts as the free angle.
    LONG radio = IsDlgButtonChecked(hDlg_, IDC_RB_DIAG) == BST_CHECKED   ? 0
                 : IsDlgButtonChecked(hDlg_, IDC_RB_HORZ) == BST_CHECKED ? 1
                                                                         : 2;
    if (lstrcmpW(e.szName, w->szWatermarkName) != 0 || lstrcmpW(e.szFont, w->szWatermarkFont) != 0 ||
        (DWORD)e.lColor != w->dwWatermarkColorChoice || (DWORD)e.lShade != w->dwWatermarkShade ||
        e.dwSize != w->dwWatermarkSize || (DWORD)e.lStyle != w->dwWatermarkStyle ||
        (DWORD)e.lAngle != w->dwWatermarkAngle || (DWORD)radio != w->dwWatermarkDirection)
      d_.m_fModified = 1;
  }

  void ApplyEditCopy() {
    if (d_.m_pEdit == nullptr) return;
    PRIVATEDEVMODE& s = State();
    const CVWMEDITCOPY& e = *d_.m_pEdit;
    // With an empty message the selected record's name serves as both name and text, so the
    // settings don't end up without either.
    if (e.szMessage[0] != 0) {
      lstrcpynW(s.szWatermarkName, e.szName, 256);
      lstrcpynW(s.szWatermarkText, e.szMessage, 256);
    } else if (d_.m_pSelected != nullptr) {
      lstrcpynW(s.szWatermarkName, d_.m_pSelected->szName, 256);
      lstrcpynW(s.szWatermarkText, d_.m_pSelected->szName, 256);
    }
    lstrcpynW(s.szWatermarkFont, e.szFont, 256);
    s.dwWatermarkAngle = (DWORD)e.lAngle;
    s.dwWatermarkSize = e.dwSize;
    s.dwWatermarkDirection = (DWORD)e.lAngleMode;
    s.dwWatermarkShade = (DWORD)e.lShade;
    s.dwWatermarkStyle = (DWORD)e.lStyle;
    s.dwWatermarkColorChoice = (DWORD)e.lColor;
  }

  void OnCancel(bool fSetResult) {
    // The watermark made with New is expected at the tail of the list. Its name slot is freed
    // first, since the name is read from the record that is about to go.
    if (d_.m_fPendingNew && d_.m_pTail != nullptr) {
      FreeNameSlot(d_.m_pTail->szName);
      d_.VUnlinkWatermark(d_.m_pTail);
    }
    d_.m_fPendingNew = 0;
    if (fSetResult) {
      const PRIVATEDEVMODE& s = State();
      // The result is 1 if the saved watermark is the no-watermark entry or is no longer listed,
      // for example because it was deleted in this session. Closing by WM_CLOSE leaves the old
      // result as it was.
      d_.m_lCancelResult =
          (lstrcmpW(s.szWatermarkName, d_.m_szNoneName) == 0 || WmFindExact(List(), s.szWatermarkName) < 0) ? 1 : 0;
    }
    Finish(IDCANCEL);
  }

  void Finish(int result) {
    // Common end for OK and Cancel. The pointers are set to null because EndDialog doesn't destroy
    // the window at once and messages can still arrive; the handlers test for a null edit copy.
    // The next Init then allocates a new one.
    if (d_.m_pEdit != nullptr) LocalFree(d_.m_pEdit);
    d_.m_pEdit = nullptr;
    if (d_.m_hColorImages != nullptr) ImageList_Destroy(d_.m_hColorImages);
    d_.m_hColorImages = nullptr;
    d_.m_pSelected = nullptr;
    EndDialog(hDlg_, result);
  }

 private:
  CCVWatermarkDlg& d_;
  WmDlgRefs r_;
  HWND hDlg_;
};

// Slot 0 gets the plain name and slot i gets number i + 1: "Untitled", "Untitled #2", "Untitled
// #3". Names are cut to 19 characters. All slots start out free; Init marks the ones already in
// the list.
void CCVWatermarkDlg::VBuildUntitledNames() {
  WCHAR szFirst[300] = {}, szMore[300] = {};
  if (!BLoadString(885, szFirst)) lstrcpynW(szFirst, u"Untitled", 300);
  if (!BLoadString(886, szMore)) lstrcpynW(szMore, u"Untitled #", 300);
  for (int i = 0; i < CV_WM_NAME_SLOTS; i++) {
    m_aNameSlots[i].fUsed = 0;
    if (i == 0) {
      lstrcpynW(m_aNameSlots[i].szName, szFirst, 20);
    } else {
      WCHAR sz[300] = {};
      wsprintfW(sz, u"%s%d", szMore, i + 1);
      lstrcpynW(m_aNameSlots[i].szName, sz, 20);
    }
  }
}

INT_PTR CALLBACK CCVWatermarkDlg::IDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_SETCURSOR) return ISetPictureCursor(hDlg, wParam);
  // WM_INITDIALOG brings the parameter block in lParam; later messages find it in DWLP_USER.
  auto* pParams = uMsg == WM_INITDIALOG ? reinterpret_cast<CVPAGEPARAMS*>(lParam)
                                        : reinterpret_cast<CVPAGEPARAMS*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  WmDlgRefs refs = WmRefsOf(pParams);
  // Messages that arrive before the block is stored, such as those sent ahead of WM_INITDIALOG,
  // end here and get the default handling.
  if (!refs.Ok()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CCVWatermarkDlg& d = *refs.pDlg;
  // Must come before the steps object is built, because its constructor copies the handle.
  if (uMsg == WM_INITDIALOG) d.m_hDlg = hDlg;
  CCVWatermarkDlgSteps steps(d, refs);
  switch (uMsg) {
    case WM_INITDIALOG:
      steps.Init();
      // Stored only after Init, so the notifications that Init causes find no block and are
      // dropped above.
      SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
      // FALSE keeps the focus that Init has set on the message box.
      return FALSE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      switch (id) {
        case IDC_LST_WM_NAMES:
          if (code == LBN_SELCHANGE) steps.OnSelChange();
          return TRUE;
        case IDC_TXT_WM_MSG:
          // Text set by the program must not be taken for typing; the size and angle boxes below
          // do the same.
          if (d.m_fProgrammatic) return TRUE;
          if (code == EN_CHANGE) steps.OnMessageChange();
          else if (code == EN_KILLFOCUS) steps.OnMessageKillFocus();
          return TRUE;
        case IDC_BTN_NEW:
          if (code == BN_CLICKED) steps.OnNew();
          return TRUE;
        case IDC_BTN_DEL:
          if (code == BN_CLICKED) steps.OnDelete();
          return TRUE;
        case IDC_RB_DIAG:
        case IDC_RB_HORZ:
        case IDC_RB_ANG:
          if (code == BN_CLICKED) steps.OnAngleRadio(id);
          return TRUE;
        case IDC_TXT_FONT_SIZE:
          if (d.m_fProgrammatic) return TRUE;
          if (code == EN_CHANGE) steps.OnSizeChange();
          else if (code == EN_KILLFOCUS) steps.OnSizeLeave();
          return TRUE;
        case IDC_TXT_ANG:
          if (d.m_fProgrammatic) return TRUE;
          if (code == EN_CHANGE) steps.OnAngleChange();
          else if (code == EN_KILLFOCUS) steps.OnAngleLeave();
          return TRUE;
        case IDC_CBO_FONT_NAME:
          if (code == CBN_SELCHANGE && d.m_pEdit != nullptr) {
            // Font, shade, style and colour go only into the edit copy. The record gets them at
            // the next StoreEditCopy: on a change of selection, New or OK.
            GetWindowTextW(GetDlgItem(hDlg, IDC_CBO_FONT_NAME), d.m_pEdit->szFont, 256);
            steps.RedrawPreview();
          }
          return TRUE;
        case IDC_CBO_FONT_SHADE:
        case IDC_CBO_FONT_STYLE:
        case IDC_CBOEX_FONT_CLR:
          if (code == CBN_SELCHANGE && d.m_pEdit != nullptr) {
            LONG pos = (LONG)SendMessageW(GetDlgItem(hDlg, id), CB_GETCURSEL, 0, 0);
            if (id == IDC_CBO_FONT_SHADE) d.m_pEdit->lShade = pos;
            else if (id == IDC_CBO_FONT_STYLE) d.m_pEdit->lStyle = pos;
            else if (SendMessageW(GetDlgItem(hDlg, IDC_LST_WM_NAMES), LB_GETCURSEL, 0, 0) >= 0)
              d.m_pEdit->lColor = pos;
            steps.RedrawPreview();
          }
          return TRUE;
        case IDC_BTN_PREVIEW_PORT:
        case IDC_BTN_PREVIEW_LAND:
          if (code == BN_CLICKED) steps.OnPreviewClick();
          return TRUE;
        case IDOK:
          steps.OnOk();
          return TRUE;
        case IDCANCEL:
          steps.OnCancel(true);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      steps.OnCancel(false);
      return TRUE;
    // A click on the dialog's background doesn't take the focus from an edit box, so no
    // EN_KILLFOCUS comes and the two number boxes are put right here.
    case WM_LBUTTONDOWN:
      steps.OnSizeLeave();
      steps.OnAngleLeave();
      return FALSE;
    case WM_PAINT:
      steps.Paint();
      // FALSE lets the default dialog procedure finish WM_PAINT and validate the window.
      return FALSE;
    case WM_DRAWITEM:
      return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU:
      steps.ShowHelp(CCVUIBase::HGetHelpTarget(hDlg, uMsg, wParam, lParam));
      return TRUE;
    default:
      return FALSE;
  }
}
