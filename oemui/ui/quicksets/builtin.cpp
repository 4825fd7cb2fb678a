// The built-in quick sets of the helper document (the preset list and the
// DocSetting list), built at installation time from the printer's current
// settings corrected by each description's own settings, and the sets that
// were stored before the rebuild taken over after them.
#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/device/preconfig.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/storeaccess.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

// Longest setting text VCreateDefaultSets keeps, counted before the text is split at its dots; the
// rest is cut off.
constexpr size_t kSettingCch = 81;

// Gives the private devmode that the set builders copy from. It is null when the parameter block
// is missing or carries none, and both creators then return 0 before allocating a set.
PRIVATEDEVMODE* BuiltinImage(OEMCUIPPARAM* p) {
  return p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
}

// Ignores case, unlike the factory-name checks below, which use lstrcmpW and need the exact
// spelling.
bool QsSameText(LPCWSTR a, LPCWSTR b) { return lstrcmpiW(a, b) == 0; }

// The element's "name" text, or the string of its "resource_id" when the
// string module holds it.
std::u16string DisplayName(IXMLDOMNode* pNode, HMODULE hStrings) {
  // The "name" text is read first so that it remains as the fallback. A resource string replaces
  // it only when the id is a non-zero number and the module returns text for it.
  std::u16string name;
  cvxml::ChildText(pNode, u"name", &name);
  std::u16string id;
  if (cvxml::ChildText(pNode, u"resource_id", &id) && !id.empty() && hStrings != nullptr) {
    WCHAR sz[512] = {};
    // An id that is not a decimal number comes out as 0 here, which the next test rejects, so the
    // "name" text stands.
    UINT uId = UINT(wcstoul(id.c_str(), nullptr, 10));
    if (uId != 0 && CCVCommon::ILoadStringFromModule(hStrings, uId, sz, 512) > 0) name = sz;
  }
  return name;
}

// Stamps the layout version and sizes into a set. The creators call it after the capture, so the
// poster cells end up as 1 whatever the capture left in them.
void SetFixedFields(CCVQuickSet* pSet) {
  pSet->dwVersion = CV_QS_VERSION;
  pSet->dwNameChars = CV_QS_NAME_CCH;
  pSet->dwSettingsSize = CV_QS_SETTINGS_SIZE;
  for (DWORD& cell : pSet->Settings.adwPosterCells) cell = 1;
}

// Cuts a long name to CV_QS_NAME_CCH - 1 characters and terminates it. The factory-name checks
// compare this cut form, not the text from the document.
void SetName(CCVQuickSet* pSet, const std::u16string& name) { lstrcpynW(pSet->szName, name.c_str(), CV_QS_NAME_CCH); }

// Called once a single media type or bin has been written to the first-page, combined and
// back-cover fields. Clearing the separate first-page and back-cover switches goes with that one
// choice for the whole job.
void ClearSourceExtras(PRIVATEDEVMODE* w) {
  w->dwDifferentFirstPage = 0;
  w->dwBackCover = 0;
  w->dwMediaWord7276 = 0;
  w->dwMediaWord7280 = 0;
  w->dwMediaWord7284 = 0;
}

}  // namespace

// Needs both lists, although only the DocSetting list is searched. The display name is compared
// with the fixed English text, ignoring case, and not with m_szFactoryName.
BOOL CCVQuickSetManager::BXmlHasFactoryDefaults(CCVXmlRules* pRules) {
  if (pRules == nullptr || !pRules->BIsLoaded() || pRules->PPresetList() == nullptr ||
      pRules->PDocSettingsList() == nullptr) {
    return FALSE;
  }
  IXMLDOMNodeList* pList = pRules->PDocSettingsList();
  const LONG n = cvxml::Length(pList);
  for (LONG i = 0; i < n; ++i) {
    auto node = cvxml::Item(pList, i);
    if (node && QsSameText(DisplayName(node.Get(), m_hStringModule).c_str(), u"Factory Defaults")) return TRUE;
  }
  return FALSE;
}

// Stands in for the document's sets when a creator finds its lists absent: one read-only set that
// holds the current settings and pairs without corrections, registered as the factory set.
void CCVQuickSetManager::VBuildFallbackFactorySet() {
  PRIVATEDEVMODE* pdm = BuiltinImage(m_pOEMUIParam);
  CCVQuickSet* pSet = PAllocQuickSet();
  if (pSet == nullptr || pdm == nullptr) return;
  m_pFactorySet = pSet;
  lstrcpynW(pSet->szName, m_szFactoryName, CV_QS_NAME_CCH);
  pSet->dwFlags = QSF_READONLY;
  VCopyDevmodeFields(pdm, &pSet->Settings, 0);
  pSet->dwPairCount = DWCaptureCurrentPairs(&pSet->pPairs, FALSE);
  SetFixedFields(pSet);
}

// Builds one set per preset element, feeding its "setting" texts to VCaptureDefaults, then appends
// the stored sets. When the rules are null or not loaded, no built-in set is made, not even the
// fallback, and only the merge runs.
int CCVQuickSetManager::VCreateDefaultSets(CCVXmlRules* pRules) {
  if (BuiltinImage(m_pOEMUIParam) == nullptr) return 0;
  int nCount = 0;
  if (pRules != nullptr && pRules->BIsLoaded()) {
    IXMLDOMNodeList* pList = pRules->PPresetList();
    if (pList != nullptr) {
      bool fFactoryFound = false;
      const LONG n = cvxml::Length(pList);
      for (LONG i = 0; i < n; ++i) {
        CCVQuickSet* pSet = PAllocQuickSet();
        // A failed allocation skips that entry without counting it, so nCount stays the number of
        // sets really made, which IMergeStoredSets uses as the next pool index.
        if (pSet == nullptr) continue;
        ++nCount;
        auto node = cvxml::Item(pList, i);
        std::vector<std::u16string> texts;
        if (node) {
          SetName(pSet, DisplayName(node.Get(), m_hStringModule));
          auto settings = cvxml::SelectAll(node.Get(), u"setting");
          const LONG c = settings ? cvxml::Length(settings.Get()) : 0;
          for (LONG k = 0; k < c; ++k) {
            auto s = cvxml::Item(settings.Get(), k);
            std::u16string text;
            if (s && cvxml::NodeText(s.Get(), &text)) texts.push_back(text.substr(0, kSettingCch));
          }
        }
        // The pointers are taken only after texts is complete. A later push_back could move the
        // strings and leave earlier pointers dangling. texts must also outlive the capture call.
        std::vector<LPWSTR> ptrs;
        for (auto& t : texts) ptrs.push_back(t.data());
        VCaptureDefaults(pSet, ptrs.data(), DWORD(ptrs.size()));
        SetFixedFields(pSet);
        // The first set whose name matches exactly becomes the factory set; a later one with the
        // same name does not replace it.
        if (!fFactoryFound && lstrcmpW(pSet->szName, m_szFactoryName) == 0) {
          m_pFactorySet = pSet;
          fFactoryFound = true;
        }
      }
    } else {
      VBuildFallbackFactorySet();
      ++nCount;
    }
  }
  return IMergeStoredSets(nCount);
}

// Does for the DocSetting list what VCreateDefaultSets does for the presets, but reads feature and
// option as separate child elements. The preset list must be present too, otherwise the fallback
// set is built.
int CCVQuickSetManager::VCreatePredefinedSets(CCVXmlRules* pRules) {
  if (BuiltinImage(m_pOEMUIParam) == nullptr) return 0;
  int nCount = 0;
  if (pRules != nullptr && pRules->BIsLoaded()) {
    IXMLDOMNodeList* pList = pRules->PDocSettingsList();
    if (pList != nullptr && pRules->PPresetList() != nullptr) {
      bool fFactoryFound = false;
      const LONG n = cvxml::Length(pList);
      for (LONG i = 0; i < n; ++i) {
        CCVQuickSet* pSet = PAllocQuickSet();
        if (pSet == nullptr) continue;
        ++nCount;
        auto node = cvxml::Item(pList, i);
        std::vector<std::u16string> features, options;
        if (node) {
          SetName(pSet, DisplayName(node.Get(), m_hStringModule));
          auto docFeatures = cvxml::SelectAll(node.Get(), u"DocFeature");
          const LONG c = docFeatures ? cvxml::Length(docFeatures.Get()) : 0;
          for (LONG k = 0; k < c; ++k) {
            auto f = cvxml::Item(docFeatures.Get(), k);
            std::u16string feature, option;
            // A feature without a name is dropped before either vector grows, which keeps
            // features[k] and options[k] a matching pair.
            if (!f || !cvxml::ChildText(f.Get(), u"name", &feature) || feature.empty()) continue;
            // Without a fixed "select_option" the option is worked out by the rules' switch
            // evaluation. If that gives nothing either, the feature is still passed on with an
            // empty option.
            if (!cvxml::ChildText(f.Get(), u"select_option", &option)) {
              WCHAR sz[256] = {};
              if (pRules->BEvalSwitchOption(f.Get(), nullptr, sz)) option = sz;
            }
            features.push_back(feature.substr(0, 255));
            options.push_back(option.substr(0, 255));
          }
        }
        std::vector<LPWSTR> pf, po;
        for (size_t k = 0; k < features.size(); ++k) {
          pf.push_back(features[k].data());
          po.push_back(options[k].data());
        }
        // The rules go along because a borderless paper needs them to find its plain counterpart.
        VCapturePredefined(pSet, pf.data(), po.data(), DWORD(pf.size()), pRules);
        SetFixedFields(pSet);
        if (!fFactoryFound && lstrcmpW(pSet->szName, m_szFactoryName) == 0) {
          m_pFactorySet = pSet;
          fFactoryFound = true;
        }
      }
    } else {
      VBuildFallbackFactorySet();
      ++nCount;
    }
  }
  return IMergeStoredSets(nCount);
}

// Works in two passes: the stored values are parsed into the temporary list, then the usable ones
// are appended to the real list. Returns the new total: with 5 built sets and 3 stored ones, one
// of them sharing a built name, the result is 7.
int CCVQuickSetManager::IMergeStoredSets(int nCount) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return nCount;
  std::vector<cvqs::StoredValue> values = cvqs::EnumPrinterValues(p->hPrinter, CV_QS_POOL_KEY);
  if (values.empty()) return nCount;
  // Values of an older layout are not taken over at all.
  DWORD dwVersion = 0;
  // The version is the DWORD at byte offset 4, so fewer than 8 bytes cannot hold it. Only the
  // first value is checked, and it decides for the whole store.
  if (values[0].data.size() < 8) return nCount;
  std::memcpy(&dwVersion, values[0].data.data() + 4, 4);
  if (dwVersion < CV_QS_VERSION) return nCount;
  VFreeTempQuickSets();
  for (size_t i = 0; i < values.size() && i < size_t(CV_QS_MAX_SETS); ++i) {
    CCVQuickSet* pTemp = PAllocTempQuickSet();
    if (pTemp == nullptr) break;
    pTemp->nPoolIndex = IParsePoolIndex(values[i].name.c_str());
    if (!BParseQuickSet(values[i].data.data(), DWORD(values[i].data.size()), pTemp)) {
      // A value that does not parse is unhooked from the tail of the temporary list before it is
      // freed, so the next allocation does not link to released memory. Its pairs go first,
      // because LocalFree releases only the set itself.
      if (pTemp->pPrev != nullptr) pTemp->pPrev->pNext = nullptr;
      m_pLastTempSet = pTemp->pPrev;
      if (m_pFirstTempSet == pTemp) m_pFirstTempSet = nullptr;
      VFreePairList(&pTemp->pPairs);
      LocalFree(pTemp);
      continue;
    }
    // Sets from a per-user store, and the factory set by its name, stay read-only; the others
    // become the user's own.
    if (lstrcmpW(pTemp->szName, m_szFactoryName) == 0 || m_bPerUserStore)
      pTemp->dwFlags = QSF_READONLY;
    else
      pTemp->dwFlags = QSF_USER;
  }
  for (CCVQuickSet* pTemp = m_pFirstTempSet; pTemp != nullptr; pTemp = pTemp->pNext) {
    // A set already in the list wins over a stored one of the same name. Once CV_QS_MAX_SETS is
    // reached, the remaining entries are passed over.
    if (PFindQuickSet(pTemp->szName) != nullptr || nCount >= CV_QS_MAX_SETS) continue;
    CCVQuickSet* pSet = PAllocQuickSet();
    if (pSet == nullptr) break;
    // Only the header bytes are copied as a block; the flags, pool index and pairs are set one by
    // one below.
    std::memcpy(pSet, pTemp, CV_QS_HEADER_SIZE);
    pSet->dwFlags = pTemp->dwFlags;
    // The count before the increment is the new index: with 5 sets present, the added one gets
    // index 5 and the count becomes 6.
    pSet->nPoolIndex = nCount;
    // The pair list changes owner. Clearing the temporary set's pointer keeps the list from being
    // freed a second time along with the temporary sets.
    pSet->pPairs = pTemp->pPairs;
    pTemp->pPairs = nullptr;
    pSet->dwNameChars = CV_QS_NAME_CCH;
    pSet->dwSettingsSize = CV_QS_SETTINGS_SIZE;
    ++nCount;
  }
  return nCount;
}

// Looks up the paper that the rules pair with a borderless one. The four margins are required by
// the call and then dropped. pszOut needs room for 256 characters and is left untouched when FALSE
// is returned.
BOOL CCVQuickSetManager::BGetPresetPaperName(LPCWSTR pszPaper, LPWSTR pszOut, CCVXmlRules* pRules) {
  if (pRules == nullptr || !pRules->BIsLoaded() || pszPaper == nullptr || pszOut == nullptr) return FALSE;
  IXMLDOMNode* pFirst = pRules->PFirstBorderless();
  if (pFirst == nullptr) return FALSE;
  WCHAR szOther[256] = {};
  float l = 0, r = 0, t = 0, b = 0;
  BOOL fFound = pRules->BFindBorderlessPaper(pFirst, pszPaper, szOther, &l, &r, &t, &b);
  // Released before the result is tested, so both ways out give the node back.
  pFirst->Release();
  if (!fFound) return FALSE;
  lstrcpynW(pszOut, szOther, 256);
  return TRUE;
}

// Records m_nSetCount under the current user's key, so it must run after that member is up to
// date. Without a user GUID nothing is written.
void CCVQuickSetManager::VWritePredefinedCount() {
  if (m_pOEMUIParam == nullptr) return;
  WCHAR szGuid[260] = {};
  if (!CCVCommon::BGetUserGuid(m_pOEMUIParam->hPrinter, szGuid) || szGuid[0] == 0) return;
  VWritePredefinedCountUser(szGuid, CV_QS_PREDEFINED_COUNT_VALUE, DWORD(m_nSetCount));
}

BOOL CCVQuickSetManager::VWritePredefinedCountUser(LPCWSTR pszGuid, LPCWSTR pszValue, DWORD dwValue) {
  std::u16string path = CV_USER_ROOT_KEY;
  if (pszGuid != nullptr && path.size() + size_t(lstrlenW(pszGuid)) + 2 <= 260) path += pszGuid;
  HKEY hKey = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &hKey, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  BOOL fOk = RegSetValueExW(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4) ==
             ERROR_SUCCESS;
  RegCloseKey(hKey);
  return fOk;
}

// Returns the count itself, not a success flag. Each failure gives 0, which a caller cannot tell
// from a stored count of 0.
int CCVQuickSetManager::BReadPredefinedCount() {
  HANDLE h = m_hWritePrinter != nullptr ? m_hWritePrinter : m_pOEMUIParam != nullptr ? m_pOEMUIParam->hPrinter : nullptr;
  std::u16string root = cvqs::PerUserRoot(h);
  if (root.empty()) return 0;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, KEY_ALL_ACCESS, &hKey) != ERROR_SUCCESS) return 0;
  DWORD dwType = 0, cb = 0;
  int n = 0;
  // The first query asks only for the size. Requiring exactly 4 bytes means the second query can
  // read straight into a DWORD, and the type is checked after that read.
  if (RegQueryValueExW(hKey, CV_QS_PREDEFINED_COUNT_VALUE, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS &&
      cb == 4) {
    DWORD dw = 0;
    if (RegQueryValueExW(hKey, CV_QS_PREDEFINED_COUNT_VALUE, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb) ==
            ERROR_SUCCESS &&
        dwType == REG_DWORD) {
      n = int(dw);
    }
  }
  RegCloseKey(hKey);
  return n;
}

// ---- capture

BOOL CCVQuickSetManager::BGetPreConfigValue(LPCWSTR pszFeature, LPWSTR pszValue) {
  // Searches OptItems before DevModeItems, and the first exact, case-sensitive name match ends the
  // search. pszValue may be null when only the presence of the item matters; otherwise it needs
  // room for 256 characters.
  if (m_pOEMUIParam == nullptr || m_pOEMUIParam->hPrinter == nullptr || pszFeature == nullptr) return FALSE;
  for (LPCWSTR pszKey : {u"PCFDriverData\\Printing\\OptItems", u"PCFDriverData\\Printing\\DevModeItems"}) {
    for (const auto& v : cvqs::EnumPrinterValues(m_pOEMUIParam->hPrinter, pszKey)) {
      if (v.name != pszFeature) continue;
      std::u16string text;
      // The data is UTF-16 with the low byte first: 0x41 0x00 becomes "A". An odd last byte is
      // ignored, and the text ends at a null or after 255 characters, so data without a terminator
      // is handled too.
      for (size_t i = 0; i + 1 < v.data.size() && text.size() < 255; i += 2) {
        WCHAR ch = WCHAR(v.data[i] | v.data[i + 1] << 8);
        if (ch == 0) break;
        text.push_back(ch);
      }
      if (pszValue != nullptr) lstrcpynW(pszValue, text.c_str(), 256);
      return TRUE;
    }
  }
  return FALSE;
}

// Splits each "Feature.Option" text and hands the two halves to VCaptureCommon as a preset
// capture, without rules.
void CCVQuickSetManager::VCaptureDefaults(CCVQuickSet* pSet, LPWSTR* ppszSettings, DWORD c) {
  std::vector<std::u16string> features, options;
  for (DWORD i = 0; i < c; ++i) {
    if (ppszSettings == nullptr || ppszSettings[i] == nullptr) continue;
    std::u16string text = std::u16string(ppszSettings[i]).substr(0, 255);
    size_t dot = text.find(u'.');
    std::u16string f = text.substr(0, dot);
    std::u16string o;
    // Only the part between the first and second dot is the option. In "Duplex.Vertical.1" the
    // dots are at 6 and 15, so 15 - 6 - 1 = 8 characters give "Vertical". Without a dot the whole
    // text is the feature and the option is empty.
    if (dot != std::u16string::npos) {
      size_t next = text.find(u'.', dot + 1);
      o = text.substr(dot + 1, next == std::u16string::npos ? std::u16string::npos : next - dot - 1);
    }
    features.push_back(f);
    options.push_back(o);
  }
  std::vector<LPWSTR> pf, po;
  for (size_t i = 0; i < features.size(); ++i) {
    pf.push_back(features[i].data());
    po.push_back(options[i].data());
  }
  VCaptureCommon(pSet, pf.data(), po.data(), DWORD(pf.size()), FALSE, nullptr);
}

void CCVQuickSetManager::VCapturePredefined(CCVQuickSet* pSet, LPWSTR* ppszFeatures, LPWSTR* ppszOptions, DWORD c,
                                            CCVXmlRules* pRules) {
  VCaptureCommon(pSet, ppszFeatures, ppszOptions, c, TRUE, pRules);
}

// Fills a set in stages: the current settings and pairs are captured, each named feature then
// corrects a working copy and the pairs, and the working copy is written over the set's settings.
// Corrections that depend on the final pairs come last. fPredefined selects the DocSetting rules
// over the preset rules.
void CCVQuickSetManager::VCaptureCommon(CCVQuickSet* pSet, const LPWSTR* ppszFeatures, const LPWSTR* ppszOptions,
                                        DWORD c, BOOL fPredefined, CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = BuiltinImage(p);
  if (pSet == nullptr || pdm == nullptr) return;
  // Copied by value, so corrections made through w stay in this set and do not reach the printer's
  // private devmode.
  PRIVATEDEVMODE w = *pdm;
  WCHAR szPcf[256] = {};
  const bool fTargetPreset = BGetPreConfigValue(u"TargetSizeChoice", szPcf) != FALSE;
  // Unless the pre-configuration names a target size, fitting starts from the paper currently
  // selected.
  if (!fTargetPreset && p->pPublicDM != nullptr) w.sFitPaperSize = p->pPublicDM->dmPaperSize;
  VCopyDevmodeFields(pdm, &pSet->Settings, 0);
  // Frees pairs the set may already hold, since the capture on the next line stores a new list in
  // the same pointer.
  VFreePairList(&pSet->pPairs);
  pSet->dwPairCount = DWCaptureCurrentPairs(&pSet->pPairs, FALSE);
  // 1 is the status assumed when there is no printer or the value cannot be read. It is set again
  // after a failed call because the call was given this variable as its buffer. Only status 3
  // brings the administrator's values in below.
  DWORD dwPcfStatus = 1, dwType = 0, cbNeeded = 0;
  // A writable array, because GetPrinterDataW takes the value name as a non-const string.
  WCHAR szStatus[] = u"PCFStatus";
  if (p->hPrinter == nullptr ||
      GetPrinterDataW(p->hPrinter, szStatus, &dwType, reinterpret_cast<BYTE*>(&dwPcfStatus), 4, &cbNeeded) !=
          ERROR_SUCCESS) {
    dwPcfStatus = 1;
  }
  WCHAR szDefaultName[512] = {};
  VLoadText(CV_IDS_QS_DEFAULT_SET, u" Default Print Settings", szDefaultName, 512);
  // The default set is recognised by its display name alone, so the name must already be set when
  // the capture starts.
  const bool fDefaultSet = QsSameText(pSet->szName, szDefaultName);
  const bool fPostScript = w.dwPDLType == CV_PDL_PS;
  bool fDuplexOn = false;

  // Returns 0 for a paper the lookup does not know.
  auto lookUpPaper = [&](LPCWSTR psz) -> SHORT {
    DWORD dw = 0;
    return BLookupPaperSizeId(psz, &dw) ? SHORT(dw) : SHORT(0);
  };
  // Sets the fields that a binding choice changes together. "RightEdgeBinding" in portrait gives
  // sDuplex 3, two pages per sheet, sBooklet 2 and orientation switch 0; the automatic form gives
  // sDuplex 2, one page per sheet and no booklet. fPairs decides whether the pair list is changed
  // too.
  auto bindingDuplex = [&](const std::u16string& o, bool fPairs, bool fAutomatic) {
    if (fAutomatic) w.sBooklet = 0;
    w.sDuplex = fAutomatic ? 2 : 3;
    w.dwPagesPerSheet = fAutomatic ? 1 : 2;
    if (w.dwFitToOtherSize != 0) w.dwScalePage = 1;
    w.dwNupOrientationSwitch = w.sOrientation == 1 ? 0 : 1;
    if (!fAutomatic) w.sBooklet = QsSameText(o.c_str(), u"LeftEdgeBinding") ? 1 : 2;
    if (fPairs) {
      VSetPairOption(pSet->pPairs, u"CVUseAutoDuplexUnit", u"TRUE");
      if (fAutomatic) VSetPairOption(pSet->pPairs, u"CVAutoDuplexScaling", u"TRUE");
    }
  };

  for (DWORD i = 0; i < c; ++i) {
    if (ppszFeatures == nullptr || ppszFeatures[i] == nullptr) continue;
    std::u16string f = std::u16string(ppszFeatures[i]).substr(0, 255);
    std::u16string o = ppszOptions != nullptr && ppszOptions[i] != nullptr
                           ? std::u16string(ppszOptions[i]).substr(0, 255)
                           : std::u16string();
    // Only noted here. The duplex value depends on pages per sheet, orientation and booklet, which
    // later features may still change, so it is worked out after the loop.
    if (QsSameText(f.c_str(), u"Duplex") && QsSameText(o.c_str(), u"TRUE")) fDuplexOn = true;
    // The description's quality group is dropped when the administrator has configured a print
    // quality.
    if (dwPcfStatus == 3 && QsSameText(f.c_str(), u"PrintQualityGroup") && BGetPreConfigValue(u"PrintQuality", nullptr))
      continue;
    if (fDefaultSet) {
      // The administrator's value, as the option keyword it stands for when
      // the pre-configuration's vocabulary knows it, else as written.
      WCHAR szValue[256] = {};
      if (dwPcfStatus == 3 && BGetPreConfigValue(f.c_str(), szValue)) {
        std::u16string option;
        if (!cvxpcf::BMapPrintingValue(f, szValue, &option)) option = szValue;
        VSetPairOption(pSet->pPairs, f.c_str(), option.c_str());
      }
      // For the default set the description supplies feature names only; its options are not used,
      // and this jump also keeps them out of the working copy.
      continue;
    }
    // Preset rules: watermark and layout items go only into the working copy, the target size sets
    // the fit paper, and the rest becomes a pair.
    if (!fPredefined) {
      if (cvxpcf::IsWatermarkOrLayoutItem(f)) {
        cvxpcf::IWriteDevModeItem(&w, f, o);
      } else if (QsSameText(f.c_str(), u"TargetSizeChoice")) {
        if (SHORT s = lookUpPaper(o.c_str()); s != 0) w.sFitPaperSize = s;
      } else {
        // The pair holds an index, not the keyword: "FrontToBack" becomes "0" and other text
        // becomes "1".
        if (QsSameText(f.c_str(), u"PageOrder")) o = QsSameText(o.c_str(), u"FrontToBack") ? u"0" : u"1";
        VSetPairOption(pSet->pPairs, f.c_str(), o.c_str());
      }
    } else {
      // Deliberately not part of the chain below: the orientation is put in the working copy and
      // the feature then carries on to be stored as a pair as well.
      if (QsSameText(f.c_str(), u"CVOrientation")) w.sOrientation = QsSameText(o.c_str(), u"CVOrientationLandscape") ? 2 : 1;
      if (cvxpcf::IsWatermarkOrLayoutItem(f)) {
        cvxpcf::IWriteDevModeItem(&w, f, o);
        VSetPairOption(pSet->pPairs, f.c_str(), o.c_str());
      } else if (QsSameText(f.c_str(), u"PaperSize") || QsSameText(f.c_str(), u"PageSize")) {
        // This writes the public devmode itself, not a copy. The fit size a few lines down is read
        // back from it, so the order matters, and later captures start from the new paper.
        if (SHORT s = lookUpPaper(o.c_str()); s != 0 && p->pPublicDM != nullptr) p->pPublicDM->dmPaperSize = s;
        const bool fBorderless = CVIsBorderlessPaperKeyword(o.c_str());
        if (!fTargetPreset) {
          if (fBorderless) {
            WCHAR szPlain[256] = {};
            // A borderless paper is fitted to its plain counterpart. If the rules know none, the
            // fit size stays as it was.
            if (BGetPresetPaperName(o.c_str(), szPlain, pRules)) w.sFitPaperSize = lookUpPaper(szPlain);
          } else if (p->pPublicDM != nullptr) {
            w.sFitPaperSize = p->pPublicDM->dmPaperSize;
          }
        } else {
          // A configured target size replaces the description's paper in the pair, which is why
          // the borderless test is repeated on o below instead of reusing fBorderless.
          o = szPcf;
        }
        VSetPairOption(pSet->pPairs, f.c_str(), o.c_str());
        if (CVIsBorderlessPaperKeyword(o.c_str())) {
          // Borderless printing switches page scaling and minimised margins off along with turning
          // the borderless pair on.
          w.dwScalePage = 0;
          VSetPairOption(pSet->pPairs, u"CVMinimizeMargins", u"FALSE");
          VSetPairOption(pSet->pPairs, u"CVBorderLessPhoto", u"TRUE");
        }
      } else if (QsSameText(f.c_str(), u"TargetSizeChoice")) {
        if (SHORT s = lookUpPaper(o.c_str()); s != 0) w.sFitPaperSize = s;
      } else if (QsSameText(f.c_str(), u"CVScaleToPaper")) {
        // Anything but "False" is taken as the name of the paper to scale to. The pair itself is
        // put to "False", leaving the working copy's fields to carry the scaling.
        if (!QsSameText(o.c_str(), u"False")) {
          w.dwFitToOtherSize = 1;
          w.sFitPaperSize = lookUpPaper(o.c_str());
          VSetPairOption(pSet->pPairs, u"CVScaleToPaper", u"False");
        }
      } else {
        if (QsSameText(f.c_str(), u"PageOrder")) o = QsSameText(o.c_str(), u"FrontToBack") ? u"0" : u"1";
        VSetPairOption(pSet->pPairs, f.c_str(), o.c_str());
        // A quality other than these two, such as "Normal", leaves the resolution and group pairs
        // as they stand.
        if (QsSameText(f.c_str(), u"PrintQuality")) {
          // the quality groups as the preset captures name them: the
          // draft group (printed in gray where the group sets the colour
          // mode) for the fast draft, the best group for the best quality
          if (QsSameText(o.c_str(), u"Best")) {
            VSetPairOption(pSet->pPairs, u"Resolution", u"600dpi");
            VSetPairOption(pSet->pPairs, u"PrintQualityGroup", u"PQGroup_3");
          } else if (QsSameText(o.c_str(), u"FastDraft")) {
            VSetPairOption(pSet->pPairs, u"Resolution", u"300dpi");
            VSetPairOption(pSet->pPairs, u"PrintQualityGroup", u"PQGroup_1");
          }
        } else if (QsSameText(f.c_str(), u"CVPosterPrintingOptionSUI")) {
          w.dwScalePage = 0;
          VSetPairOption(pSet->pPairs, u"CVMinimizeMargins", u"FALSE");
        }
      }
    }
    // the settings every variant maps onto the working copy
    if (QsSameText(f.c_str(), u"MediaType")) {
      // Keywords the lookup does not know leave the working copy's media types alone, although the
      // pair has already been set above.
      DWORD dw = 0;
      if (BLookupMediaTypeId(o.c_str(), &dw)) {
        w.sFirstPageMediaType = w.sCombinedMediaType = w.sBackCoverMediaType = SHORT(dw);
        ClearSourceExtras(&w);
      }
    } else if (QsSameText(f.c_str(), u"InputBin") || (fPostScript && QsSameText(f.c_str(), u"InputSlot"))) {
      DWORD dw = 0;
      if (BLookupPaperSourceBinId(o.c_str(), &dw)) {
        w.sFirstPageSource = w.sCombinedSource = w.sBackCoverSource = SHORT(dw);
        ClearSourceExtras(&w);
      }
    } else if (fPredefined && (QsSameText(f.c_str(), u"CVPrintInGrayScale") || QsSameText(f.c_str(), u"JCLCVPrintInGrayScale"))) {
      // Any option except "FALSE" turns gray on, even an empty one, whereas the mirror item below
      // needs an explicit "TRUE".
      w.dwPrintAsGray = QsSameText(o.c_str(), u"FALSE") ? 0 : 1;
    } else if (QsSameText(f.c_str(), u"FlipPagesUp")) {
      w.dwNupOrientationSwitch = QsSameText(o.c_str(), u"TRUE") ? 1 : 0;
    } else if (QsSameText(f.c_str(), u"Duplex")) {
      // These keywords mean short-edge duplex, DMDUP_HORIZONTAL (3); the next branch is long-edge,
      // DMDUP_VERTICAL (2). The orientation switch is set to match.
      if (QsSameText(o.c_str(), u"Horizontal") || QsSameText(o.c_str(), u"DuplexTumble")) {
        w.dwNupOrientationSwitch = 1;
        w.sDuplex = 3;
      } else if (QsSameText(o.c_str(), u"Vertical") || QsSameText(o.c_str(), u"DuplexNoTumble")) {
        w.dwNupOrientationSwitch = 0;
        w.sDuplex = 2;
      } else if (QsSameText(o.c_str(), u"LeftEdgeBinding") || QsSameText(o.c_str(), u"RightEdgeBinding")) {
        // Presets change only the working copy here; predefined sets change the duplex pair as
        // well.
        bindingDuplex(o, fPredefined != FALSE, false);
      } else if (fPredefined && QsSameText(o.c_str(), u"Automatically")) {
        bindingDuplex(o, true, true);
      }
    } else if (QsSameText(f.c_str(), u"CVMirrorPrint")) {
      w.dwMirror = QsSameText(o.c_str(), u"TRUE") ? 1 : 0;
    }
  }
  // Runs after the loop so that it sees the final layout fields, and replaces whatever duplex
  // value the loop had set.
  if (fDuplexOn && !fDefaultSet)
    w.sDuplex = SHORT(CCVUIBase::IGetDuplexForBinding(int(w.dwPagesPerSheet), w.sOrientation,
                                                      int(w.dwNupOrientationSwitch), w.sBooklet));
  // Overwrites the settings copied at the start, this time with the corrections. Changes to w
  // after this point would not reach the set.
  VCopyDevmodeFields(&w, &pSet->Settings, 0);
  // A shortcut that names the duplex feature also sets the sheet's own
  // duplex item, which the set keeps as its last "Duplex" pair (the item's
  // selection): 0 one-sided, 1 long edge, 2 short edge.
  bool fDuplexNamed = false;
  for (DWORD i = 0; i < c && fPredefined && !fDefaultSet; ++i)
    if (ppszFeatures != nullptr && ppszFeatures[i] != nullptr && QsSameText(ppszFeatures[i], u"Duplex"))
      fDuplexNamed = true;
  if (fDuplexNamed && pSet->pPairs != nullptr) {
    CVQUICKSETPAIR* pLast = nullptr;
    for (CVQUICKSETPAIR* q = pSet->pPairs->pNext; q != nullptr; q = q->pNext)
      if (lstrcmpW(q->pszFeature, u"Duplex") == 0) pLast = q;
    // Requires a second "Duplex" pair besides the one PFindPair returns. With just one, its
    // keyword would be overwritten by an index. With "Vertical" chosen, sDuplex is 2 and the last
    // pair becomes "1".
    if (pLast != nullptr && pLast != PFindPair(pSet->pPairs, u"Duplex", nullptr)) {
      LPCWSTR pszIndex = w.sDuplex == DMDUP_VERTICAL ? u"1" : w.sDuplex == DMDUP_HORIZONTAL ? u"2" : u"0";
      // Two zeroed characters hold the digit and its terminator. The new string is allocated
      // before the old one is freed, so a failed allocation leaves the pair intact.
      LPWSTR pszNew = static_cast<LPWSTR>(LocalAlloc(LPTR, 2 * sizeof(WCHAR)));
      if (pszNew != nullptr) {
        pszNew[0] = pszIndex[0];
        LocalFree(pLast->pszOption);
        pLast->pszOption = pszNew;
      }
    }
  }
  // pair corrections
  WCHAR szOption[CV_QS_PAIR_CCH] = {};
  // Comes after the loop, so a standard quality of "Fast" or "Best" overrides quality, group and
  // resolution pairs set there. Other values change nothing.
  if (PFindPair(pSet->pPairs, u"StandardPrintQuality", szOption) != nullptr) {
    if (QsSameText(szOption, u"Fast")) {
      VSetPairOption(pSet->pPairs, u"PrintQualityGroup", u"PQGroup_1");
      VSetPairOption(pSet->pPairs, u"PrintQuality", u"Fast");
      VSetPairOption(pSet->pPairs, u"Resolution", u"300dpi");
    } else if (QsSameText(szOption, u"Best")) {
      VSetPairOption(pSet->pPairs, u"PrintQualityGroup", u"PQGroup_3");
      VSetPairOption(pSet->pPairs, u"PrintQuality", u"Best");
      VSetPairOption(pSet->pPairs, u"Resolution", u"600dpi");
    }
  }
  if (PFindPair(pSet->pPairs, u"CVColorMgmt", szOption) != nullptr) {
    // Cuts the option to 81 characters, which relies on CV_QS_PAIR_CCH being at least 82.
    szOption[81] = 0;
    const bool fApp = QsSameText(szOption, u"ApplicationManagedColors");
    // Presets store the value under one pair, chosen by whether the application manages the
    // colours. Predefined sets also rewrite "CVColorMgmt" itself and, for application-managed
    // colours, put the three colour-space pairs to "NONE".
    if (!fPredefined) {
      VSetPairOption(pSet->pPairs, fApp ? u"CVColorMgmtOptions" : u"CVInputColorSpace", szOption);
    } else {
      VSetPairOption(pSet->pPairs, u"CVColorMgmt", szOption);
      if (!fApp) {
        VSetPairOption(pSet->pPairs, u"CVInputColorSpace", szOption);
      } else {
        VSetPairOption(pSet->pPairs, u"CVColorMgmtOptions", szOption);
        for (LPCWSTR psz : {u"CVInputColorSpace", u"CVCMYK", u"CVRGB"}) VSetPairOption(pSet->pPairs, psz, u"NONE");
      }
    }
  }
}
