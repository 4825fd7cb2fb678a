// The UI context: page positions, printer-class tests, the model words and
// the device page's roll items.
#include "oemui/ui/rules/uicontext.h"

#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "platform/unidrv/printoemui.h"

namespace {

// The current option of a feature as text; empty when it has none.
std::u16string CurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  LPWSTR psz = nullptr;
  std::u16string s;
  if (CCVCommon::IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK && psz != nullptr) s = psz;
  if (psz != nullptr) LocalFree(psz);
  return s;
}

bool HasOption(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  LPWSTR psz = nullptr;
  bool f = CCVCommon::IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK;
  if (psz != nullptr) LocalFree(psz);
  return f;
}

// Index of the current option among the feature's option keywords; -1 when
// either cannot be read.
int CurrentOptionIndex(OEMCUIPPARAM* p, LPCWSTR pszFeature) {
  std::u16string current = CurrentOption(p, pszFeature);
  if (current.empty()) return -1;
  LPWSTR* ppsz = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetOptionKeywords(p, pszFeature, &ppsz, &c, OEMCUIP_DOCPROP) != CV_OPT_OK) return -1;
  int index = -1;
  for (DWORD i = 0; i < c && index < 0; i++)
    if (ppsz[i] != nullptr && lstrcmpiW(ppsz[i], current.c_str()) == 0) index = (int)i;
  CCVCommon::VFreeStringArray(ppsz, c);
  return index;
}

// A zeroed block of the sheet's heap holding the text (at most 255 characters).
LPWSTR HeapText(OEMCUIPPARAM* p, LPCWSTR pszText) {
  if (p == nullptr || p->hOEMHeap == nullptr) return nullptr;
  auto* psz = static_cast<LPWSTR>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 512));
  if (psz != nullptr && pszText != nullptr) lstrcpynW(psz, pszText, 256);
  return psz;
}

}  // namespace

CCVUIContext::CCVUIContext() = default;

CCVUIContext::~CCVUIContext() {
  if (m_pSheetBuffer1 != nullptr) LocalFree(m_pSheetBuffer1);
  if (m_pSheetBuffer2 != nullptr) LocalFree(m_pSheetBuffer2);
}

BOOL CCVUIContext::BIsWidebedPrinter() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  return CurrentOption(m_pOEMUIParam, u"CVPrinterClass") == u"CVWidebed";
}

BOOL CCVUIContext::BIsSimplifiedWidebedUI(const PRIVATEDEVMODE* pdm) {
  if (pdm == nullptr || m_pOEMUIParam == nullptr) return FALSE;
  return HasOption(m_pOEMUIParam, u"CVSimplifiedUI") && BIsWidebedPrinter();
}

BOOL CCVUIContext::BLoadPDLType() {
  if (m_pOEMUIParam == nullptr) return FALSE;
  int index = CurrentOptionIndex(m_pOEMUIParam, u"CVPDLType");
  m_dwPDLType = index >= 0 && index <= (int)CV_PDL_PCL3GUI ? (DWORD)index : CV_PDL_INVALID;
  return TRUE;
}

BOOL CCVUIContext::BInitDevmodeModelFields() {
  if (m_pOEMUIParam == nullptr || m_pOEMUIParam->pOEMDM == nullptr) return FALSE;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(m_pOEMUIParam->pOEMDM);
  if (pdm->dwPrinterCode == 0) {
    int i = CurrentOptionIndex(m_pOEMUIParam, u"CVPrinterCode");
    if (i > 0) pdm->dwPrinterCode = (DWORD)i;
  }
  if (pdm->dwColorMode == 0) {
    int i = CurrentOptionIndex(m_pOEMUIParam, u"CVColorMode");
    if (i > 0) pdm->dwColorMode = (DWORD)i;
  }
  if (pdm->dwPDLType == 0) {
    int i = CurrentOptionIndex(m_pOEMUIParam, u"CVPDLType");
    if (i > 0 && i <= (int)CV_PDL_PCL3GUI) pdm->dwPDLType = (DWORD)i;
  }
  return TRUE;
}

int CCVUIContext::IGetPageIndex(const PRIVATEDEVMODE* pdm, int iCode) {
  if (pdm == nullptr) return 0;
  OEMCUIPPARAM* p = m_pOEMUIParam;
  const bool S = p != nullptr && HasOption(p, u"CVSimplifiedUI");
  const bool SW = BIsSimplifiedWidebedUI(pdm) != FALSE;
  const bool W = BIsWidebedPrinter() != FALSE;
  DWORD dwProof = 0;
  const bool P = p != nullptr && p->hPrinter != nullptr && BReadPrinterDataDword(p->hPrinter, u"CVPrintProof", &dwProof) &&
                 dwProof == 1;
  const bool C = pdm->dwColorMode == 2;
  const bool R = BIsJobRetentionAllowed(pdm) != FALSE;
  const bool A = m_fOutputAccessory != FALSE;
  const DWORD T = pdm->dwEMFLevel;
  const bool H = pdm->dwShowShortcutsPage != 0;

  // (1) the standard order
  int pq = 0, eff = 1, fin = 2, out = 3, js = 4, col = 5, svc = C ? 6 : 5, feat = 7, qkd = 8, spare = C ? 6 : 5;
  int count = C ? 10 : 9, sc = 0;
  // (2) no job retention: the pages after Job Storage move up
  if (!R) {
    count--;
    col--, spare--, svc--, feat--, qkd--;
  }
  // (3) no output accessory: the pages after Output move up
  if (!A) {
    count--;
    js--, col--, spare--, svc--, feat--, qkd--;
  }
  // (4), (5) the simplified variants
  if (S && !W) feat = 0, col = 1;
  if (SW) pq = 0, qkd = 1, col = 2, svc = 3;
  // (6)
  if (!S) count--;
  if (!SW) count--;
  // (7) no EMF page handling: Finishing follows Paper/Quality
  if (!W && (T == 1 || T == 2)) {
    count--;
    pq = 0, fin = 1;
    js--, out--, spare--, svc--;
    if (!S) col--;
  }
  // (8) Printing Shortcuts first
  if (!H) {
    count--;
  } else {
    sc = 0;
    pq++, eff++, fin++, out++, js++, col++, spare++, svc++, feat++, qkd++;
  }
  // (9) print proof: Settings Information first
  if (P) sc++, pq++, eff++, fin++, out++, js++, col++, spare++;

  switch (iCode) {
    case CV_PAGE_COLOR: return col;
    case CV_PAGE_JOBSTORAGE:
    case CV_PAGE_JOBSTORAGE_2: return js;
    case CV_PAGE_OUTPUT: return out;
    case CV_PAGE_FINISHING: return fin;
    case CV_PAGE_EFFECTS: return eff;
    case CV_PAGE_PAPERQUALITY: return pq;
    case CV_PAGE_SHORTCUTS: return sc;
    case CV_PAGE_SERVICES: return svc;
    case CV_PAGE_SPARE: return spare;
    case CV_PAGE_FEATURES: return feat;
    case CV_PAGE_FEATURES_QKD: return qkd;
    case CV_PAGE_COUNT: return count;
    default: return 0;
  }
}

// ---- the device page's roll items

void CCVUIContext::VInitRollHeaderItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  std::memset(&item, 0, sizeof item);
  item.cbSize = sizeof(OPTITEM);
  item.Level = 2;
  WCHAR sz[300] = {};
  if (!BLoadString(uTitle, sz)) wsprintfW(sz, u"%u", uTitle);
  item.pName = HeapText(p, sz);
  item.HelpIndex = dwHelp;
  item.pOIExt = pExt;
  item.Flags = pExt != nullptr ? OPTIF_HAS_POIEXT : 0;
}

void CCVUIContext::VInitRollEditItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, BYTE bDMPubID,
                                     LPCWSTR pszValue, BOOL fDisabled) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  VInitRollHeaderItem(iItem, uTitle, dwHelp, pExt);
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  item.Level = 3;
  item.DMPubID = bDMPubID;
  if (fDisabled) item.Flags |= OPTIF_DISABLED;
  auto* pType = static_cast<OPTTYPE*>(p->hOEMHeap ? HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)) : nullptr);
  auto* pParams =
      static_cast<OPTPARAM*>(p->hOEMHeap ? HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, 2 * sizeof(OPTPARAM)) : nullptr);
  if (pType == nullptr || pParams == nullptr) return;
  pType->cbSize = sizeof(OPTTYPE);
  pType->Type = TVOT_EDITBOX;
  pType->Count = 2;
  pType->pOptParam = pParams;
  for (int i = 0; i < 2; i++) pParams[i].cbSize = sizeof(OPTPARAM);
  pParams[1].IconID = 256;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  WCHAR szValue[256] = {};
  if (pszValue != nullptr && p->hPrinter != nullptr &&
      BReadDefaultUserSetting(p->hPrinter, u"CVBIDIInfo", pszValue, &pb, &cb) && pb != nullptr)
    lstrcpynW(szValue, reinterpret_cast<LPCWSTR>(pb), (int)std::min<DWORD>(256, cb / 2 + 1));
  if (pb != nullptr) LocalFree(pb);
  item.pSel = HeapText(p, szValue);
  item.pOptType = pType;
}

void CCVUIContext::VInitRollComboItem(int iItem, UINT uTitle, DWORD dwHelp, OIEXT* pExt, LPWSTR* ppszNames,
                                      DWORD cNames, BYTE bDMPubID, LPCWSTR pszValue) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  VInitRollHeaderItem(iItem, uTitle, dwHelp, pExt);
  if (p == nullptr || p->pOEMOptItems == nullptr || iItem < 0 || (DWORD)iItem >= p->cOEMOptItems) return;
  OPTITEM& item = p->pOEMOptItems[iItem];
  item.Level = 3;
  item.DMPubID = bDMPubID;
  if (cNames == 0 || ppszNames == nullptr || p->hOEMHeap == nullptr) return;
  auto* pType = static_cast<OPTTYPE*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
  auto* pParams = static_cast<OPTPARAM*>(HeapAlloc(p->hOEMHeap, HEAP_ZERO_MEMORY, cNames * sizeof(OPTPARAM)));
  if (pType == nullptr || pParams == nullptr) return;
  pType->cbSize = sizeof(OPTTYPE);
  pType->Type = TVOT_COMBOBOX;
  pType->Count = (WORD)cNames;
  pType->pOptParam = pParams;
  BYTE* pb = nullptr;
  DWORD cb = 0;
  std::u16string stored;
  if (pszValue != nullptr && p->hPrinter != nullptr &&
      BReadDefaultUserSetting(p->hPrinter, u"CVBIDIInfo", pszValue, &pb, &cb) && pb != nullptr)
    stored.assign(reinterpret_cast<LPCWSTR>(pb), wcsnlen(reinterpret_cast<LPCWSTR>(pb), cb / 2));
  if (pb != nullptr) LocalFree(pb);
  for (DWORD i = 0; i < cNames; i++) {
    pParams[i].cbSize = sizeof(OPTPARAM);
    pParams[i].pData = HeapText(p, ppszNames[i] != nullptr ? ppszNames[i] : u"");
    if (!stored.empty() && ppszNames[i] != nullptr && lstrcmpiW(ppszNames[i], stored.c_str()) == 0) item.Sel = (LONG)i;
  }
  item.pOptType = pType;
}

// ---- the items' callbacks: the rules that react to a changed item are the
// context's own work, not built yet; nothing is changed.

LONG APIENTRY LDocumentPropertyCallback(PCPSUICBPARAM, OEMCUIPPARAM*) { return CPSUICB_ACTION_NONE; }
LONG APIENTRY LDevicePropertyCallback(PCPSUICBPARAM, OEMCUIPPARAM*) { return CPSUICB_ACTION_NONE; }

int ISplitUnderscoreList(CCVUIContext*, OEMCUIPPARAM*, LPCWSTR pszText, LPWSTR** pppszParts, DWORD* pcParts) {
  if (pppszParts == nullptr || pcParts == nullptr) return CV_OPT_BAD_ARGUMENT;
  *pppszParts = nullptr;
  *pcParts = 0;
  if (pszText == nullptr) return CV_OPT_BAD_ARGUMENT;
  std::u16string text = pszText;
  std::vector<std::u16string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find(u'_', from);
    if (at == std::u16string::npos) at = text.size();
    if (at > from) parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  auto** ppsz = static_cast<LPWSTR*>(LocalAlloc(LPTR, (parts.size() + 1) * sizeof(LPWSTR)));
  if (ppsz == nullptr) return CV_OPT_NO_MEMORY;
  for (size_t i = 0; i < parts.size(); i++) {
    ppsz[i] = static_cast<LPWSTR>(LocalAlloc(LPTR, (parts[i].size() + 1) * sizeof(WCHAR)));
    if (ppsz[i] == nullptr) {
      CCVCommon::VFreeStringArray(ppsz, (DWORD)i);
      return CV_OPT_NO_MEMORY;
    }
    std::memcpy(ppsz[i], parts[i].c_str(), (parts[i].size() + 1) * sizeof(WCHAR));
  }
  *pppszParts = ppsz;
  *pcParts = (DWORD)parts.size();
  return CV_OPT_OK;
}
