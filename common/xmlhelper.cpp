// The helper XML document loader and its paper-data readers.
#include "common/xmlhelper.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "platform/windows.h"

namespace {

// Loads a model's XML document through the DOM and reads settings from it. BOpen drops the earlier
// state, loads the file, finds the driver's component and keeps one node list per section; readers
// then search those lists or walk sibling entries from a node the caller passes. The lists belong
// to the object, while nodes handed out carry a reference the caller must release. BOpen needs
// COM, which both constructors set up through BReset first. List cursors are shared state, so a
// search must rewind its list before use.
constexpr size_t kNameCch = 256;

// Takes the pointer by reference and nulls it, so releasing the same member again does nothing.
template <class T>
void ReleaseInto(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

BSTR Bstr(const std::u16string& s) { return SysAllocString(s.c_str()); }

// The element's text property as a std::u16string; FALSE when it has none.
BOOL BNodeText(IXMLDOMNode* pNode, std::u16string* pText) {
  if (pNode == nullptr) return FALSE;
  BSTR b = nullptr;
  // On failure *pText keeps its old value. A null BSTR counts as empty text, not as a failure.
  if (FAILED(pNode->get_text(&b))) return FALSE;
  *pText = b != nullptr ? std::u16string(b) : std::u16string();
  SysFreeString(b);
  return TRUE;
}

// Gives the first match with one reference for the caller. No match and a failed query both give
// null, so callers cannot tell them apart.
IXMLDOMNode* PSelectOne(IXMLDOMNode* pParent, const std::u16string& query) {
  if (pParent == nullptr) return nullptr;
  BSTR q = Bstr(query);
  IXMLDOMNode* pNode = nullptr;
  HRESULT hr = q != nullptr ? pParent->selectSingleNode(q, &pNode) : E_OUTOFMEMORY;
  SysFreeString(q);
  if (FAILED(hr)) return nullptr;
  return pNode;
}

IXMLDOMNode* PNextSibling(IXMLDOMNode* pNode) {
  IXMLDOMNode* pNext = nullptr;
  if (pNode == nullptr || pNode->get_nextSibling(&pNext) != S_OK) return nullptr;
  return pNext;
}

// The next sibling that is an element of the same name as pNode.
IXMLDOMNode* PNextEntry(IXMLDOMNode* pNode) {
  // Walks over text, comments and elements of other names, releasing each one it passes. The name
  // comparison is exact, including case. The caller keeps its own reference to pNode and gets a
  // new one to the result.
  BSTR name = nullptr;
  if (pNode == nullptr || FAILED(pNode->get_nodeName(&name))) return nullptr;
  std::u16string wanted = name != nullptr ? name : u"";
  SysFreeString(name);
  IXMLDOMNode* pCur = PNextSibling(pNode);
  while (pCur != nullptr) {
    BSTR n = nullptr;
    bool same = SUCCEEDED(pCur->get_nodeName(&n)) && n != nullptr && wanted == n;
    SysFreeString(n);
    if (same) return pCur;
    IXMLDOMNode* pNext = PNextSibling(pCur);
    pCur->Release();
    pCur = pNext;
  }
  return nullptr;
}

LPWSTR PszLocalCopy(const std::u16string& s) {
  // LPTR zero-fills the block, and the extra unit becomes the terminator that the copy itself does
  // not write.
  LPWSTR p = static_cast<LPWSTR>(LocalAlloc(LPTR, (s.size() + 1) * sizeof(WCHAR)));
  if (p != nullptr) std::copy(s.begin(), s.end(), p);
  return p;
}

bool EqualNoCase(const std::u16string& a, LPCWSTR b) { return b != nullptr && lstrcmpiW(a.c_str(), b) == 0; }

}  // namespace

CCVXmlHelper::CCVXmlHelper() { BReset(); }

CCVXmlHelper::CCVXmlHelper(LPCWSTR pszPath) {
  BReset();
  BOpen(pszPath);
}

CCVXmlHelper::~CCVXmlHelper() {
  // Every DOM reference must go before CoUninitialize, which may unload the library that
  // implements the objects.
  VReleaseAll();
  // Only a successful CoInitializeEx is paired here. COM counts these calls per thread, so the
  // object must be destroyed on the thread that initialised it.
  if (m_fOwnCom) CoUninitialize();
}

// Returns the object to its unopened state but leaves COM and the pop-up answer alone, so BOpen
// can call it without a new BReset.
void CCVXmlHelper::VReleaseAll() {
  IXMLDOMNodeList** lists[] = {&m_pHybridList,       &m_pCallbackList,     &m_pCommandStoreList, &m_pProxyList,
                               &m_pBandSizeList,     &m_pMacroList,        &m_pFeatureList,      &m_pEventList,
                               &m_pPresetList,       &m_pDeviceSettingsList, &m_pQkdRollWidthList, &m_pQkdRollTypeList,
                               &m_pRollWidthList,    &m_pBorderlessList,   &m_pJobEventList,     &m_pMarginList,
                               &m_pPmlList,          &m_pDocSettingsList,  &m_pRollSheetList,    &m_pGroupList};
  for (IXMLDOMNodeList** pp : lists) ReleaseInto(*pp);
  ReleaseInto(m_pComponent);
  ReleaseInto(m_pDocument);
  if (m_pszPath != nullptr) {
    LocalFree(m_pszPath);
    m_pszPath = nullptr;
  }
  m_fLoaded = FALSE;
}

BOOL CCVXmlHelper::BReset() {
  VReleaseAll();
  m_dwPopupAnswer = 0;
  // Repeated resets must not raise COM's count again, since the destructor lowers it once.
  // S_FALSE, meaning COM was already initialised on this thread, is a success and is owed a
  // CoUninitialize too.
  if (!m_fOwnCom) {
    m_hrCom = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_fOwnCom = SUCCEEDED(m_hrCom) ? TRUE : FALSE;
  }
  // RPC_E_CHANGED_MODE means the thread already runs COM in another apartment model: COM is
  // usable, but this object has no call to balance.
  return SUCCEEDED(m_hrCom) || m_hrCom == RPC_E_CHANGED_MODE;
}

BOOL CCVXmlHelper::BLoadDocument() {
  if (m_pszPath == nullptr) return FALSE;
  ReleaseInto(m_pDocument);
  IXMLDOMDocument* pDoc = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                              reinterpret_cast<void**>(&pDoc))) ||
      pDoc == nullptr)
    return FALSE;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  // The VARIANT owns this string from here on, and VariantClear frees it whether or not the load
  // succeeds.
  v.bstrVal = SysAllocString(m_pszPath);
  VARIANT_BOOL ok = VARIANT_FALSE;
  HRESULT hr = v.bstrVal != nullptr ? pDoc->load(v, &ok) : E_OUTOFMEMORY;
  VariantClear(&v);
  // An unreadable or malformed file can give S_FALSE, which FAILED does not catch, so the
  // VARIANT_BOOL is tested as well.
  if (FAILED(hr) || ok != VARIANT_TRUE) {
    pDoc->Release();
    return FALSE;
  }
  m_pDocument = pDoc;
  return TRUE;
}

// The flag separates a query that could not run from a section without entries: the latter gives
// an empty list and no failure. The returned reference is the caller's, and BOpen stores it in a
// member.
IXMLDOMNodeList* CCVXmlHelper::PSelect(LPCWSTR pszQuery, BOOL* pfFailed) {
  *pfFailed = TRUE;
  if (m_pComponent == nullptr) return nullptr;
  BSTR q = SysAllocString(pszQuery);
  if (q == nullptr) return nullptr;
  IXMLDOMNodeList* pList = nullptr;
  HRESULT hr = m_pComponent->selectNodes(q, &pList);
  SysFreeString(q);
  if (FAILED(hr)) return nullptr;
  *pfFailed = FALSE;
  return pList;
}

BOOL CCVXmlHelper::BExists(LPCWSTR pszQuery) {
  IXMLDOMNode* p = PSelectOne(m_pComponent, pszQuery);
  if (p == nullptr) return FALSE;
  p->Release();
  return TRUE;
}

BOOL CCVXmlHelper::BOpen(LPCWSTR pszPath) {
  if (pszPath == nullptr) return FALSE;
  VReleaseAll();
  m_pszPath = PszLocalCopy(pszPath);
  if (m_pszPath == nullptr) return FALSE;
  // From here on a failure keeps the path and whatever was loaded until the next open or reset;
  // m_fLoaded alone tells whether the contents count as usable.
  if (!BLoadDocument()) {
    m_fLoaded = FALSE;
    return FALSE;
  }
  m_fLoaded = TRUE;
  // $ieq$ is the XSL Pattern operator for equality ignoring case. The section queries below begin
  // with //, so they search from the document root and not just below this component.
  m_pComponent = PSelectOne(m_pDocument, u"device/software/component[name $ieq$ \"Tobrin\"]");
  if (m_pComponent == nullptr) {
    m_fLoaded = FALSE;
    return FALSE;
  }
  BOOL fFailed = FALSE;
  m_pEventList = PSelect(u"//helper/events/event", &fFailed);
  m_pFeatureList = PSelect(u"//helper/features/feature", &fFailed);
  // Each PSelect overwrites the flag, so this tests the features query alone. Features and macros
  // are the sections without which the open fails; for the others a failed query leaves a null
  // list, which readers take as empty.
  if (fFailed) {
    m_fLoaded = FALSE;
    return FALSE;
  }
  m_pMacroList = PSelect(u"//helper/macros/macro", &fFailed);
  if (fFailed) {
    m_fLoaded = FALSE;
    return FALSE;
  }
  // The language-specific lists are consulted only when there are no plain preset elements.
  // Country code 81 is Japan; if its list is missing, the English one is used instead.
  if (!BExists(u"//helper/presets/preset")) {
    LPCWSTR pszPresets = IGetUserCountryCode() == 81 ? u"//helper/presets/presetjapanese" : u"//helper/presets/presetenglish";
    if (!BExists(pszPresets)) pszPresets = u"//helper/presets/presetenglish";
    m_pPresetList = PSelect(pszPresets, &fFailed);
  }
  m_pJobEventList = PSelect(u"//helper/JobUIEventInfo/JobUIEvent", &fFailed);
  m_pHybridList = PSelect(u"//helper/hybrid_setting/hybrid", &fFailed);
  m_pProxyList = PSelect(u"//helper/Proxy_Dll", &fFailed);
  m_pBandSizeList = PSelect(u"//helper/Band_Size/option", &fFailed);
  m_pCallbackList = PSelect(u"//helper/Command_Callback/Callback", &fFailed);
  m_pCommandStoreList = PSelect(u"//helper/Command_Store/Command", &fFailed);
  m_pBorderlessList = PSelect(u"//helper/BorderlessSettings/Borderless", &fFailed);
  m_pMarginList = PSelect(u"//helper/MarginValues/Margin", &fFailed);
  m_pDocSettingsList = PSelect(u"//helper/DocUISettings/DocSetting", &fFailed);
  m_pPmlList = PSelect(u"//helper/PmlOIDs/pmldata", &fFailed);
  LPCWSTR pszDevice = IGetUserCountryCode() == 81 ? u"//helper/DeviceSettings/japanesesetting"
                                                  : u"//helper/DeviceSettings/englishsetting";
  // Unlike the presets, there is no fall-back to the other language: without matching elements the
  // list stays null.
  if (BExists(pszDevice)) m_pDeviceSettingsList = PSelect(pszDevice, &fFailed);
  m_pRollSheetList = PSelect(u"//helper/QKDRollSheetData", &fFailed);
  m_pQkdRollWidthList = PSelect(u"//helper/QKDDeviceSetting/RollWidth", &fFailed);
  m_pQkdRollTypeList = PSelect(u"//helper/QKDDeviceSetting/RollType", &fFailed);
  m_pRollWidthList = PSelect(u"//helper/QKDRollWidth/RollWidth", &fFailed);
  m_pGroupList = PSelect(u"//helper/groups/group", &fFailed);
  return TRUE;
}

int CCVXmlHelper::IGetUserCountryCode() {
  WCHAR sz[16] = {};
  // The setting arrives as decimal text, so "81" builds 8 and then 81. A failed call or text that
  // does not start with a digit gives 1.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, sz, 16) <= 0) return 1;
  int n = 0;
  bool any = false;
  for (LPCWSTR p = sz; *p >= u'0' && *p <= u'9'; ++p) {
    n = n * 10 + (*p - u'0');
    any = true;
  }
  return any ? n : 1;
}

IXMLDOMNode* CCVXmlHelper::PFirstOf(IXMLDOMNodeList* pList) {
  if (pList == nullptr) return nullptr;
  IXMLDOMNode* p = nullptr;
  // An index past the end gives S_FALSE with no node, so only S_OK counts; an empty list therefore
  // gives null.
  if (pList->get_item(0, &p) != S_OK) return nullptr;
  return p;
}

BOOL CCVXmlHelper::BReadChildText(IXMLDOMNode* pNode, LPCWSTR pszChild, LPWSTR pszOut, size_t cch) {
  IXMLDOMNode* pChild = PSelectOne(pNode, pszChild);
  if (pChild == nullptr) return FALSE;
  std::u16string text;
  BOOL ok = BNodeText(pChild, &text);
  pChild->Release();
  if (!ok || cch == 0) return FALSE;
  // One unit is kept for the terminator: with cch 256, a text of 300 units is cut to 255. On the
  // FALSE returns above, the buffer is untouched, so callers that ignore the result must empty it
  // first.
  size_t n = std::min(text.size(), cch - 1);
  std::copy(text.begin(), text.begin() + n, pszOut);
  pszOut[n] = 0;
  return TRUE;
}

BOOL CCVXmlHelper::BParseFloat(LPCWSTR pszText, float* pf) {
  if (pszText == nullptr || *pszText == 0) return FALSE;
  std::string narrow;
  // Non-ASCII characters become '?', which ends the number as any other stray character does.
  for (LPCWSTR p = pszText; *p; ++p) narrow.push_back(*p < 0x80 ? (char)*p : '?');
  // "%f" in the C locale whatever the process's locale says.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  if (c == (locale_t)0) return FALSE;
  // uselocale changes only the calling thread, and the old locale must be back before the new one
  // is freed. Trailing text is ignored: "3.5mm" gives 3.5, while "3,5" gives 3 because the comma
  // ends the number.
  locale_t old = uselocale(c);
  float f = 0;
  int n = sscanf(narrow.c_str(), "%f", &f);
  uselocale(old);
  freelocale(c);
  if (n != 1) return FALSE;
  *pf = f;
  return TRUE;
}

void CCVXmlHelper::VReadChildFloat(IXMLDOMNode* pNode, LPCWSTR pszChild, float* pf) {
  WCHAR sz[kNameCch];
  if (BReadChildText(pNode, pszChild, sz, kNameCch)) BParseFloat(sz, pf);
}

BOOL CCVXmlHelper::BFindNodeByName(IXMLDOMNodeList* pList, LPCWSTR pszName, IXMLDOMNode** ppNode) {
  if (ppNode == nullptr) return FALSE;
  *ppNode = nullptr;
  if (pList == nullptr || pszName == nullptr) return FALSE;
  // The list keeps its cursor between calls, so without the rewind a second search would start
  // where the last one stopped. This also means that a search must not run inside another walk of
  // the same list.
  pList->reset();
  IXMLDOMNode* pCur = nullptr;
  while (pList->nextNode(&pCur) == S_OK && pCur != nullptr) {
    WCHAR sz[kNameCch];
    // An entry without a name child is passed over. On a match the reference from nextNode goes to
    // the caller; on the other paths it is released here.
    if (BReadChildText(pCur, u"name", sz, kNameCch) && lstrcmpiW(sz, pszName) == 0) {
      *ppNode = pCur;
      return TRUE;
    }
    pCur->Release();
    pCur = nullptr;
  }
  return FALSE;
}

BOOL CCVXmlHelper::BSelectNodeByName(IXMLDOMNode* pParent, LPCWSTR pszPath, LPCWSTR pszName, IXMLDOMNode** ppNode) {
  if (ppNode == nullptr || pParent == nullptr || pszPath == nullptr) return FALSE;
  *ppNode = nullptr;
  if (pszName == nullptr) {
    *ppNode = PSelectOne(pParent, pszPath);
    return TRUE;
  }
  // //name matches at any depth below the path, so the node handed back is the direct parent of
  // the matching name, which need not be the path element itself.
  BSTR q = Bstr(std::u16string(pszPath) + u"//name");
  if (q == nullptr) return FALSE;
  IXMLDOMNodeList* pList = nullptr;
  HRESULT hr = pParent->selectNodes(q, &pList);
  SysFreeString(q);
  if (FAILED(hr) || pList == nullptr) return FALSE;
  IXMLDOMNode* pCur = nullptr;
  while (pList->nextNode(&pCur) == S_OK && pCur != nullptr) {
    std::u16string text;
    if (BNodeText(pCur, &text) && EqualNoCase(text, pszName)) {
      IXMLDOMNode* pUp = nullptr;
      // get_parentNode adds a reference, which passes to the caller; the name node and the list
      // are still released here.
      if (pCur->get_parentNode(&pUp) == S_OK) *ppNode = pUp;
      pCur->Release();
      break;
    }
    pCur->Release();
    pCur = nullptr;
  }
  pList->Release();
  return TRUE;
}

// ---------------------------------------------------------------- paper data
BOOL CCVXmlHelper::BReadBorderlessEntry(IXMLDOMNode* pEntry, LPWSTR pszBorderless, LPWSTR pszPaper, float* pfLeft,
                                        float* pfRight, float* pfTop, float* pfBottom) {
  if (pEntry == nullptr || pszBorderless == nullptr || pszPaper == nullptr) return FALSE;
  // Both buffers must hold 256 units, and are emptied because a missing child leaves them
  // untouched. The float pointers must not be null, and a missing number keeps the caller's value,
  // so callers set defaults first.
  pszBorderless[0] = 0;
  pszPaper[0] = 0;
  BReadChildText(pEntry, u"Borderless_Paper", pszBorderless, kNameCch);
  BReadChildText(pEntry, u"Paper", pszPaper, kNameCch);
  VReadChildFloat(pEntry, u"Overspray_Left", pfLeft);
  VReadChildFloat(pEntry, u"Overspray_Top", pfTop);
  VReadChildFloat(pEntry, u"Overspray_Right", pfRight);
  VReadChildFloat(pEntry, u"Overspray_Bottom", pfBottom);
  return TRUE;
}

BOOL CCVXmlHelper::BFindBorderlessPaper(IXMLDOMNode* pFirst, LPCWSTR pszPaper, LPWSTR pszOther, float* pfLeft,
                                        float* pfRight, float* pfTop, float* pfBottom) {
  if (pFirst == nullptr || pszPaper == nullptr) return FALSE;
  // The extra reference lets the loop release every node alike, the first included, while the
  // caller keeps its own.
  pFirst->AddRef();
  IXMLDOMNode* pCur = pFirst;
  BOOL found = FALSE;
  while (pCur != nullptr) {
    WCHAR szBorderless[kNameCch], szPaper[kNameCch];
    // Set anew for each entry, so a missing overspray comes out as 0 and not as the previous
    // entry's value.
    float l = 0, r = 0, t = 0, b = 0;
    if (!BReadBorderlessEntry(pCur, szBorderless, szPaper, &l, &r, &t, &b)) break;
    bool matchBorderless = lstrcmpiW(szBorderless, pszPaper) == 0;
    if (matchBorderless || lstrcmpiW(szPaper, pszPaper) == 0) {
      // The lookup works both ways and gives the partner: in a pair of "A4 borderless" and "A4",
      // asking for either name returns the other. An empty partner leaves pszOther as it was but
      // still counts as found.
      LPCWSTR pszGive = matchBorderless ? szPaper : szBorderless;
      if (pszOther != nullptr && *pszGive) lstrcpynW(pszOther, pszGive, (int)kNameCch);
      if (pfLeft) *pfLeft = l;
      if (pfRight) *pfRight = r;
      if (pfTop) *pfTop = t;
      if (pfBottom) *pfBottom = b;
      found = TRUE;
      break;
    }
    // The next entry must be fetched before the current node is released. A match or failed read
    // leaves the loop with pCur still held, hence the release after it.
    IXMLDOMNode* pNext = PNextEntry(pCur);
    pCur->Release();
    pCur = pNext;
  }
  if (pCur != nullptr) pCur->Release();
  return found;
}

BOOL CCVXmlHelper::BReadRollLimits(IXMLDOMNode* pEntry, LPWSTR* ppszMinWidth, LPWSTR* ppszMaxWidth,
                                   LPWSTR* ppszRollWidth, LPWSTR* ppszMinHeight, LPWSTR* ppszMaxHeight) {
  if (pEntry == nullptr) return FALSE;
  struct {
    LPCWSTR name;
    LPWSTR* out;
  } items[] = {{u"MinJobPageWidth", ppszMinWidth},
               {u"MaxJobPageWidth", ppszMaxWidth},
               {u"RollRealWidth", ppszRollWidth},
               {u"MinJobPageHeight", ppszMinHeight},
               {u"MaxJobPageHeight", ppszMaxHeight}};
  BOOL last = FALSE;
  // Each wanted output is nulled first and filled only when its element is there. The result is
  // TRUE even if all are missing, so callers must test each pointer, and free each text with
  // LocalFree.
  for (auto& it : items) {
    if (it.out == nullptr) continue;
    *it.out = nullptr;
    IXMLDOMNode* pChild = PSelectOne(pEntry, it.name);
    std::u16string text;
    last = pChild != nullptr && BNodeText(pChild, &text);
    if (last) *it.out = PszLocalCopy(text);
    if (pChild) pChild->Release();
  }
  return TRUE;
}

BOOL CCVXmlHelper::BEvalSwitchCase(LPCWSTR pszFeature, LPCWSTR pszSwitch, LPCWSTR pszCase, LPWSTR* ppszData) {
  if (ppszData == nullptr) return FALSE;
  *ppszData = nullptr;
  if (!m_fLoaded || pszFeature == nullptr || pszSwitch == nullptr) return FALSE;
  IXMLDOMNode* pFeature = nullptr;
  if (!BFindNodeByName(m_pFeatureList, pszFeature, &pFeature)) return FALSE;
  IXMLDOMNode* pSwitch = nullptr;
  BSelectNodeByName(pFeature, u"switch", pszSwitch, &pSwitch);
  // The switch node holds its own reference, so the feature can go as soon as the search is over.
  pFeature->Release();
  if (pSwitch == nullptr) return FALSE;
  IXMLDOMNode* pCase = nullptr;
  BSelectNodeByName(pSwitch, u"case", pszCase, &pCase);
  // A case name that is not listed falls back to case_default: with cases "A" and "B", asking for
  // "C" reads the default's data. Without a default, the function returns FALSE.
  if (pCase == nullptr) BSelectNodeByName(pSwitch, u"case_default", nullptr, &pCase);
  pSwitch->Release();
  if (pCase == nullptr) return FALSE;
  WCHAR sz[1024];
  // Empty data counts as no value, so a TRUE result comes with a non-empty text, cut to 1023
  // units.
  BOOL ok = BReadChildText(pCase, u"data", sz, 1024) && sz[0] != 0;
  pCase->Release();
  if (!ok) return FALSE;
  *ppszData = PszLocalCopy(sz);
  return *ppszData != nullptr;
}

BOOL CCVXmlHelper::BReadMarginEntry(IXMLDOMNode* pEntry, LPWSTR pszInputBin, float* pfLeft, float* pfRight,
                                    float* pfTop, float* pfBottom) {
  if (pEntry == nullptr || pszInputBin == nullptr) return FALSE;
  // Follows the rules of BReadBorderlessEntry: a 256-unit buffer, non-null float pointers, and
  // values kept where the entry has no number.
  pszInputBin[0] = 0;
  BReadChildText(pEntry, u"InputBin", pszInputBin, kNameCch);
  VReadChildFloat(pEntry, u"Margin_Left", pfLeft);
  VReadChildFloat(pEntry, u"Margin_Right", pfRight);
  VReadChildFloat(pEntry, u"Margin_Top", pfTop);
  VReadChildFloat(pEntry, u"Margin_Bottom", pfBottom);
  return TRUE;
}

BOOL CCVXmlHelper::BReadMargins(IXMLDOMNode* pFirst, LPCWSTR pszInputBin, float* pfLeft, float* pfRight, float* pfTop,
                                float* pfBottom) {
  if (pFirst == nullptr || pszInputBin == nullptr) return FALSE;
  pFirst->AddRef();
  IXMLDOMNode* pCur = pFirst;
  BOOL found = FALSE;
  while (pCur != nullptr) {
    WCHAR szBin[kNameCch];
    // Scratch values for the first read, which serves only to learn the entry's bin; the caller's
    // margins stay untouched while other bins are passed.
    float l = 0, r = 0, t = 0, b = 0;
    if (!BReadMarginEntry(pCur, szBin, &l, &r, &t, &b)) break;
    if (lstrcmpiW(szBin, pszInputBin) == 0) {
      // Only values the entry has replace the caller's.
      float vals[4] = {*pfLeft, *pfRight, *pfTop, *pfBottom};
      // The second read starts from the caller's values: with left 4 and top 4 passed in and an
      // entry that has only Margin_Top 3, left stays 4 and top becomes 3. All four pointers are
      // therefore required here, unlike in BFindBorderlessPaper.
      BReadMarginEntry(pCur, szBin, &vals[0], &vals[1], &vals[2], &vals[3]);
      *pfLeft = vals[0];
      *pfRight = vals[1];
      *pfTop = vals[2];
      *pfBottom = vals[3];
      found = TRUE;
      break;
    }
    IXMLDOMNode* pNext = PNextEntry(pCur);
    pCur->Release();
    pCur = pNext;
  }
  if (pCur != nullptr) pCur->Release();
  return found;
}
