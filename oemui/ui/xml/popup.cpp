// Warning pop-ups: a pop-up macro fills the CVWARNINGDATA record and shows
// it as a message box (systems before version 6), as a message-box request
// through the asynchronous print UI (version 6 on), or through the
// document-event dialog DLL's IShowWarningDialog (dialog kinds). The answer
// is kept as the loader's pop-up answer.
#include <cstring>
#include <string>

#include "common/asyncui.h"
#include "common/component.h"
#include "common/duplexdata.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/sysinfo.h"
#include "platform/base/wstring.h"
#include "platform/user/winuser.h"

using cvxml::EqualNoCase;
using cvxml::NodeRef;

namespace {

constexpr int kTitleCch = 256;

// A pop-up item: the first letter exactly, the rest ignoring case.
bool IsItem(const std::u16string& name, std::u16string_view item) { return cvxml::IsVerb(name, item); }

bool IsMajorVersion6OrLater() {
  // GetVersionExW needs the structure size set beforehand. When the call fails, the system counts
  // as older than version 6.
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  return GetVersionExW(&v) && v.dwMajorVersion >= 6;
}

}  // namespace

// One table serves two purposes: button and icon keywords write *piValue, while kind keywords set
// m_Warning.iKind and leave *piValue alone. An unknown keyword changes neither, so callers preset
// the value. Case is ignored.
BOOL CCVXmlRules::BMapPopupKeyword(LPCWSTR pszKeyword, INT* piValue) {
  if (pszKeyword == nullptr || piValue == nullptr) return FALSE;
  static const struct {
    const char16_t* keyword;
    INT value;  // -1: the value stays
    INT kind;   // -1: not a kind
  } kKeywords[] = {
      {u"MB_OK", 0, -1},           {u"MB_OKCANCEL", 1, -1},         {u"MB_YESNO", 4, -1},
      {u"MB_ICONWARNING", 48, -1}, {u"MB_ICONINFORMATION", 64, -1}, {u"MSG_BOX", -1, CV_POPUP_MSG_BOX},
      {u"MODAL_DLG", -1, CV_POPUP_MODAL_DLG}, {u"MODELESS_DLG", -1, CV_POPUP_MODELESS_DLG},
  };
  for (const auto& k : kKeywords) {
    if (!EqualNoCase(pszKeyword, k.keyword)) continue;
    if (k.value >= 0) *piValue = k.value;
    if (k.kind >= 0) m_Warning.iKind = k.kind;
    return TRUE;
  }
  // "TRUE" has a value but is not one of the pop-up keywords.
  if (EqualNoCase(pszKeyword, u"TRUE")) *piValue = 1;
  return FALSE;
}

// The reference is a string id followed by layout tokens after colons: "120:N:T" loads string 120
// and adds a line break and a tab. iNumber is the place of the string in its macro, counted from
// 1.
void CCVXmlRules::VAppendPopupText(HANDLE hPrinter, LPCWSTR pszReference, int iNumber) {
  if (pszReference == nullptr) return;
  std::u16string_view ref = pszReference;
  size_t colon = ref.find(u':');
  // Without a colon the position is npos and the whole reference is the id.
  std::u16string id(ref.substr(0, colon));
  WCHAR szText[CV_WARNING_BODY_CCH] = {};
  VLoadStringModule(hPrinter);
  ILoadStringFromModule(m_hStringModule, UINT(_wtoi(id.c_str())), szText, int(CV_WARNING_BODY_CCH));
  std::u16string piece = szText;
  while (colon != std::u16string_view::npos) {
    size_t start = colon + 1;
    colon = ref.find(u':', start);
    std::u16string_view token = ref.substr(start, colon == std::u16string_view::npos ? ref.npos : colon - start);
    // Only the first letter of a token counts, and in upper case: N is a line break, T a tab, and
    // everything else, an empty token included, a space. So "120::N" adds a space and then a line
    // break.
    piece.push_back(token.empty() ? u' ' : token[0] == u'N' ? u'\n' : token[0] == u'T' ? u'\t' : u' ');
  }
  // The first string of a macro starts the body anew; the following ones are appended to it.
  if (iNumber <= 1) m_Warning.szBody[0] = 0;
  // The search stops at the last usable position, so have never exceeds CV_WARNING_BODY_CCH - 1
  // and the subtraction below cannot wrap. What does not fit in the remaining room is dropped.
  size_t have = wcsnlen(m_Warning.szBody, CV_WARNING_BODY_CCH - 1);
  size_t room = CV_WARNING_BODY_CCH - 1 - have;
  size_t n = piece.size() < room ? piece.size() : room;
  std::memcpy(m_Warning.szBody + have, piece.data(), n * sizeof(WCHAR));
  m_Warning.szBody[have + n] = 0;
}

int CCVXmlRules::BRunPopupMacro(LPCWSTR pszMacro, HANDLE hPrinter) {
  NodeRef macro;
  if (pszMacro == nullptr || !BFindNodeByName(PMacroList(), pszMacro, macro.Out())) return 0;
  if (!cvxml::FirstElementChild(macro.Get())) return 0;
  // VShowPopup shows nothing while iActive is 0. It is set here for macros with this name prefix,
  // and by the call item for the macros it runs.
  if (cvxml::StartsNoCase(pszMacro, u"macro_POP_UP")) m_Warning.iActive = 1;
  IProcessPopupMacro(macro.Get(), hPrinter);
  return 0;
}

int CCVXmlRules::IProcessPopupMacro(IXMLDOMNode* pMacro, HANDLE hPrinter) {
  // Pop-up macros calling each other in a cycle stop at the nesting limit.
  if (++m_wPopupDepth > kMaxMacroDepth) {
    --m_wPopupDepth;
    return 0;
  }
  VProcessPopupChildren(pMacro, hPrinter);
  --m_wPopupDepth;
  return 0;
}

// Applies the items in document order to the one shared record, so what a pop-up needs must stand
// before its showpopup item. A nested macro clears the same fields again. Title, icon, button set,
// dialog id and kind are not cleared and carry over from earlier macros.
void CCVXmlRules::VProcessPopupChildren(IXMLDOMNode* pMacro, HANDLE hPrinter) {
  m_Warning.iButton1Id = 0;
  m_Warning.iButton2Id = 0;
  m_Warning.iHelpId = 0;
  m_Warning.iCheckBox = 0;
  m_Warning.szBody[0] = 0;
  // iValue is shared by three kinds of item and iIcon lives for the whole walk, so a keyword that
  // maps to nothing leaves the value of an earlier item in force.
  INT iValue = 0;
  INT iIcon = 0;
  int cStrings = 0;
  cvxml::ForEachElementChild(pMacro, [&](IXMLDOMNode* c) {
    std::u16string name, text;
    // A child without a readable name or with an empty text ends the walk; the items after it are
    // not applied.
    if (!cvxml::NodeName(c, &name) || name.empty() || !cvxml::NodeText(c, &text) || text.empty()) return false;
    if (IsItem(name, u"butt1")) {
      m_Warning.iButton1Id = _wtoi(text.c_str());
    } else if (IsItem(name, u"butt2")) {
      m_Warning.iButton2Id = _wtoi(text.c_str());
    } else if (IsItem(name, u"call")) {
      m_Warning.iActive = 1;
      BRunPopupMacro(text.c_str(), hPrinter);
    } else if (IsItem(name, u"checkbox_present")) {
      // Reset first, so that only a keyword with a value, such as TRUE for 1, marks the check box
      // as present.
      iValue = 0;
      BMapPopupKeyword(text.c_str(), &iValue);
      m_Warning.iCheckBox = iValue;
    } else if (IsItem(name, u"dialog_id")) {
      m_Warning.iDialogId = _wtoi(text.c_str());
    } else if (IsItem(name, u"help_id")) {
      m_Warning.iHelpId = _wtoi(text.c_str());
    } else if (IsItem(name, u"icon")) {
      BMapPopupKeyword(text.c_str(), &iIcon);
      m_Warning.iIcon = iIcon;
    } else if (IsItem(name, u"message_type")) {
      BMapPopupKeyword(text.c_str(), &iValue);
      m_Warning.iButtons = iValue;
    } else if (IsItem(name, u"showpopup")) {
      // Called for its effect on m_Warning.iKind: MODAL_DLG, for example, sets the kind that
      // VShowPopup tests next. iValue is not used afterwards.
      BMapPopupKeyword(text.c_str(), &iValue);
      VShowPopup(hPrinter);
    } else if (IsItem(name, u"string_id")) {
      VAppendPopupText(hPrinter, text.c_str(), ++cStrings);
    } else if (IsItem(name, u"title")) {
      m_Warning.iTitleId = _wtoi(text.c_str());
    }
    // feature_name, reg_name and unknown names: nothing.
    return true;
  });
}

void CCVXmlRules::VShowPopup(HANDLE hPrinter) {
  if (m_Warning.iActive == 0) return;
  WCHAR szTitle[kTitleCch] = {};
  VLoadStringModule(hPrinter);
  ILoadStringFromModule(m_hStringModule, UINT(m_Warning.iTitleId), szTitle, kTitleCch);
  // The body is passed on as a zero-terminated string, so its last character is forced to zero
  // first.
  m_Warning.szBody[CV_WARNING_BODY_CCH - 1] = 0;
  if (m_Warning.iKind == CV_POPUP_MSG_BOX) {
    if (IsMajorVersion6OrLater()) {
      BOOL fOk = BSendMessageBoxRequest(hPrinter, szTitle, m_Warning.szBody, UINT(m_Warning.iButtons));
      // The request reports only success or failure, which is stored as 1 or 2, the numbers
      // MessageBoxW uses for OK and Cancel, so readers of the answer see one scheme. The icon is
      // not passed on this way.
      VSetPopupAnswer(fOk ? 1 : 2);
    } else {
      // Icon and button values use separate bits and can be combined: 48 for the warning icon and
      // 4 for Yes/No give 52.
      int answer = MessageBoxW(GetForegroundWindow(), m_Warning.szBody, szTitle,
                               UINT(m_Warning.iIcon) | UINT(m_Warning.iButtons));
      VSetPopupAnswer(DWORD(answer));
    }
    return;
  }
  if (m_Warning.iKind == CV_POPUP_MODAL_DLG || m_Warning.iKind == CV_POPUP_MODELESS_DLG) {
    // Only the event-dialog DLL of the printer's driver directory is loaded.
    HMODULE hEvents = HLoadEventsModule(hPrinter);
    // Without the DLL nothing is shown and the earlier answer stays.
    if (hEvents == nullptr) return;
    IShowPopupInProcess(hPrinter, hEvents);
    // Released only after the dialog call has returned, because the function called lies in this
    // module.
    FreeLibrary(hEvents);
  }
}

int CCVXmlRules::IShowPopupInProcess(HANDLE hPrinter, HMODULE hEvents) {
  WCHAR szName[CV_COMPONENT_NAME_CCH];
  BGetComponentName(hPrinter, CV_KEY_STRINGS, CV_DEFAULT_STRINGS, szName);
  LPWSTR pszPath = nullptr;
  // The string module is given with its full path when one is found, otherwise by its bare name;
  // either way it is cut to the field. The path buffer is freed once it has been copied.
  if (BGetDriverFilePath(hPrinter, &pszPath, szName) && pszPath != nullptr) {
    lstrcpynW(m_Warning.szStringModule, pszPath, int(CV_WARNING_PATH_CCH));
  } else {
    lstrcpynW(m_Warning.szStringModule, szName, int(CV_WARNING_PATH_CCH));
  }
  if (pszPath != nullptr) LocalFree(pszPath);
  auto pfn = reinterpret_cast<PFN_ISHOWWARNINGDIALOG>(GetProcAddress(hEvents, CV_ISHOWWARNINGDIALOG_EXPORT));
  // Without the export the result is 0 and no answer is stored, unlike a dialog that itself
  // returns 0.
  if (pfn == nullptr) return 0;
  // The dialog function gets a copy, so changes it makes to the record's own fields do not reach
  // m_Warning.
  CVWARNINGDATA copy = m_Warning;
  int answer = pfn(hPrinter, copy, nullptr);
  VSetPopupAnswer(DWORD(answer));
  return answer;
}
