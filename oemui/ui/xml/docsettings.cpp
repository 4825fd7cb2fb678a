/*
 * Builds a store of settings from a helper document and keeps the features they name in one list
 * beside them. A setting holds only references, each tied to its feature by keyword without regard
 * to case, so one value serves all settings that name it. BLoad must come first: reading or
 * setting values works only on features already listed. Display names are resolved in a separate
 * pass, and until then a setting is found by its name alone. The store owns settings and features,
 * and each setting owns its references; loading again deletes them all.
 */
#include "oemui/ui/xml/docsettings.h"

#include <new>
#include <string>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/optionaccess.h"
#include "common/uibase.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlvocab.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/unidrv/printoemui.h"

namespace {

// The result is null both for null input and for a failed allocation, so a caller that must tell
// them apart tests the input first, as BSetValue does.
LPWSTR DupText(LPCWSTR psz) {
  if (psz == nullptr) return nullptr;
  size_t n = std::char_traits<char16_t>::length(psz);
  auto* p = new (std::nothrow) WCHAR[n + 1];
  if (p == nullptr) return nullptr;
  std::char_traits<char16_t>::copy(p, psz, n + 1);
  return p;
}

// Null matches nothing, not even another null, so looking up a missing keyword finds no entry.
bool SameNoCase(LPCWSTR a, LPCWSTR b) { return a != nullptr && b != nullptr && lstrcmpiW(a, b) == 0; }

// The plug-in's own orientation item.
constexpr BYTE kOrientationItemId = 103;

}  // namespace

// ---- references and features

CCVPersistentFeatureRef::~CCVPersistentFeatureRef() { delete[] m_pszFeature; }

// The text goes into a local first, so a failed read leaves the earlier keyword in place. The
// loader passes attribute nodes here.
BOOL CCVPersistentFeatureRef::BReadFeatureName(IXMLDOMNode* pNode) {
  if (pNode == nullptr) return FALSE;
  LPWSTR psz = nullptr;
  BOOL fOk = BDupElementText(pNode, &psz);
  if (fOk) {
    delete[] m_pszFeature;
    m_pszFeature = psz;
  }
  return fOk;
}

CCVPersistentFeature::CCVPersistentFeature(LPCWSTR pszFeature) : m_pszFeature(DupText(pszFeature)) {}

CCVPersistentFeature::~CCVPersistentFeature() {
  delete[] m_pszFeature;
  delete[] m_pszValue;
}

// The copy is made before the old text is freed: a failed allocation leaves value and index as
// they were, and pszValue may even point at the current value.
BOOL CCVPersistentFeature::BSetValue(LPCWSTR pszValue, int iIndex) {
  LPWSTR psz = nullptr;
  if (pszValue != nullptr && (psz = DupText(pszValue)) == nullptr) return FALSE;
  delete[] m_pszValue;
  m_pszValue = psz;
  m_iIndex = iIndex;
  return TRUE;
}

// Text and index are reset first, so a failure leaves no text and index -1 rather than an outdated
// choice.
BOOL CCVPersistentFeature::BReadCurrentValue(CCVUIBase* pUI) {
  delete[] m_pszValue;
  m_pszValue = nullptr;
  m_iIndex = -1;
  if (m_pszFeature == nullptr || pUI == nullptr) return FALSE;
  OEMCUIPPARAM* p = pUI->m_pOEMUIParam;
  if (p == nullptr) return FALSE;

  if (lstrcmpiW(m_pszFeature, u"Copies") == 0) {
    // Without a public devmode the index stays -1, and the result is still TRUE.
    if (p->pPublicDM != nullptr) m_iIndex = p->pPublicDM->dmCopies;
    return TRUE;
  }
  const auto* pPrivate = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  // For PostScript the orientation comes from the plug-in's own item: selection 1 is landscape;
  // any other selection, or an item that is not found, gives portrait. With other page languages
  // the keyword goes through the general option lookup below.
  if (lstrcmpiW(m_pszFeature, u"CVOrientation") == 0 && pPrivate != nullptr && pPrivate->dwPDLType == CV_PDL_PS) {
    OPTITEM* pItem = nullptr;
    bool fLandscape = CCVCommon::IFindOEMItemByDMPubID(p, kOrientationItemId, &pItem) == CV_OPT_OK &&
                      pItem != nullptr && pItem->Sel == 1;
    m_pszValue = DupText(fLandscape ? u"CVOrientationLandscape" : u"CVOrientationPortrait");
    return m_pszValue != nullptr;
  }
  LPWSTR pszOption = nullptr;
  if (CCVCommon::IGetFeatureOption(p, m_pszFeature, &pszOption) == CV_OPT_OK && pszOption != nullptr)
    m_pszValue = DupText(pszOption);
  // The option text is released with LocalFree while m_pszValue is freed with delete[], hence the
  // copy above.
  if (pszOption != nullptr) LocalFree(pszOption);

  // Paper features also get an index: the position of the devmode's form name among the option
  // display names. With names "Letter", "A4" and form "A4" the index is 1. If a name occurs twice
  // the last one counts; without a match it stays -1. The return value depends on the text alone.
  if (lstrcmpiW(m_pszFeature, u"PaperSize") == 0 || lstrcmpiW(m_pszFeature, u"PageSize") == 0) {
    LPWSTR* ppszNames = nullptr;
    DWORD c = 0;
    if (p->pPublicDM != nullptr &&
        CCVCommon::IGetOptionDisplayNames(p, m_pszFeature, &ppszNames, &c) == CV_OPT_OK && ppszNames != nullptr) {
      // One character longer than the devmode field, so a form name that fills the field
      // completely is still terminated.
      WCHAR szForm[CCHFORMNAME + 1] = {};
      lstrcpynW(szForm, p->pPublicDM->dmFormName, CCHFORMNAME + 1);
      for (DWORD i = 0; i < c; i++)
        if (SameNoCase(ppszNames[i], szForm)) m_iIndex = int(i);
    }
    if (ppszNames != nullptr) CCVCommon::VFreeStringArray(ppszNames, c);
  }
  return m_pszValue != nullptr;
}

// ---- settings

CCVDocSetting::~CCVDocSetting() {
  delete[] m_pszName;
  delete[] m_pszDisplay;
  for (INT_PTR i = 0; i < m_Refs.IGetCount(); i++) delete PRef(i);
}

CCVPersistentFeatureRef* CCVDocSetting::PFindRef(LPCWSTR pszFeature) const {
  for (INT_PTR i = 0; i < m_Refs.IGetCount(); i++)
    if (PRef(i) != nullptr && SameNoCase(PRef(i)->m_pszFeature, pszFeature)) return PRef(i);
  return nullptr;
}

// ---- the store

CCVDocUISettings::~CCVDocUISettings() { VClear(); }

// The arrays hold plain pointer values, so the objects must be deleted before the sizes go to
// zero. Pointers handed out by BFindSetting or BFindPersistentFeature are invalid afterwards.
void CCVDocUISettings::VClear() {
  for (INT_PTR i = 0; i < m_Settings.IGetCount(); i++) delete PSetting(i);
  for (INT_PTR i = 0; i < m_Features.IGetCount(); i++) delete PFeature(i);
  m_Settings.VSetSize(0);
  m_Features.VSetSize(0);
  m_fLoaded = FALSE;
}

// The store is emptied before anything is checked, so a failed load leaves it empty instead of
// keeping the former settings.
BOOL CCVDocUISettings::BLoad(IXMLDOMDocument* pDocument) {
  VClear();
  if (pDocument == nullptr) return FALSE;
  cvxml::Ref<IXMLDOMElement> root;
  if (pDocument->get_documentElement(root.Out()) != S_OK || !root) return FALSE;
  cvxml::ListRef list;
  if (!BGetElementsByTagName(root.Get(), u"DocUISettings", list.Out())) return FALSE;
  if (cvxml::Length(list.Get()) != 1) return FALSE;
  cvxml::NodeRef section = cvxml::Item(list.Get(), 0);
  m_fLoaded = section ? BReadSettings(section.Get()) : FALSE;
  return m_fLoaded;
}

// A setting that cannot be read is dropped and the others are kept. Features it had already listed
// stay in the store.
BOOL CCVDocUISettings::BReadSettings(IXMLDOMNode* pSection) {
  BOOL fAny = FALSE;
  cvxml::ForEachElementChild(pSection, [&](IXMLDOMNode* pChild) {
    int kind = 0;
    if (!IGetDocUINodeKind(pChild, &kind) || kind != CV_DN_DOCSETTING) return true;
    auto* pSetting = new (std::nothrow) CCVDocSetting;
    if (pSetting == nullptr) return true;
    if (!BReadSetting(pChild, pSetting)) {
      delete pSetting;
      return true;
    }
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(pSetting);
    // Storing at the current count appends; from here VClear is responsible for deleting the
    // setting.
    m_Settings.VSetAtGrow(m_Settings.IGetCount(), &v);
    fAny = TRUE;
    return true;
  });
  return fAny;
}

// Child elements of other kinds are ignored. A known child that fails makes the whole setting
// fail, but an absent one does not: a setting without a name or without features is accepted.
BOOL CCVDocUISettings::BReadSetting(IXMLDOMNode* pNode, CCVDocSetting* pSetting) {
  BOOL fOk = TRUE;
  cvxml::ForEachElementChild(pNode, [&](IXMLDOMNode* pChild) {
    int kind = 0;
    if (!IGetDocUINodeKind(pChild, &kind)) return true;
    switch (kind) {
      case CV_DN_NAME: {
        LPWSTR psz = nullptr;
        if (BDupElementText(pChild, &psz)) {
          // When the name element is repeated, the last one wins.
          delete[] pSetting->m_pszName;
          pSetting->m_pszName = psz;
        } else {
          fOk = FALSE;
        }
        break;
      }
      case CV_DN_PERSISTENT_FEATURES:
        if (!BReadPersistentFeatures(pChild, pSetting)) fOk = FALSE;
        break;
      case CV_DN_RESOURCE_ID:
        if (!BGetXmlNodeInt(pChild, &pSetting->m_iResourceId)) fOk = FALSE;
        break;
      default:
        break;
    }
    return true;
  });
  return fOk;
}

// TRUE needs at least one reference and no failed entry. With three entries of which one lacks a
// keyword, two references are attached but the result is FALSE, and BReadSetting then rejects the
// setting.
BOOL CCVDocUISettings::BReadPersistentFeatures(IXMLDOMNode* pNode, CCVDocSetting* pSetting) {
  BOOL fAll = TRUE;
  BOOL fAdded = FALSE;
  cvxml::ForEachElementChild(pNode, [&](IXMLDOMNode* pChild) {
    int kind = 0;
    if (!IGetDocUINodeKind(pChild, &kind) || kind != CV_DN_PERSISTENT_FEATURE) return true;
    auto* pRef = new (std::nothrow) CCVPersistentFeatureRef;
    if (pRef == nullptr) {
      fAll = FALSE;
      return true;
    }
    cvxml::Ref<IXMLDOMNamedNodeMap> map;
    // Stays 0 when the attributes cannot be had; the entry then has no keyword and is dropped
    // below.
    LONG n = 0;
    if (pChild->get_attributes(map.Out()) == S_OK && map) map->get_length(&n);
    for (LONG i = 0; i < n; i++) {
      cvxml::NodeRef attr;
      if (map->get_item(i, attr.Out()) != S_OK || !attr) continue;
      int attrKind = 0;
      if (!IGetDocUIAttributeKind(attr.Get(), &attrKind)) continue;
      if (attrKind == CV_DA_FEATURE_NAME) {
        pRef->BReadFeatureName(attr.Get());
      } else if (attrKind == CV_DA_PERSISTENCE_TYPE) {
        WCHAR sz[256];
        // With no such attribute, or text that cannot be read, the reference keeps its default
        // persistence.
        if (BGetElementText(attr.Get(), sz, 256)) IGetPersistenceType(sz, &pRef->m_iPersistence);
      }
    }
    // A reference without a feature keyword is no reference.
    if (pRef->m_pszFeature == nullptr || !BAddPersistentFeature(pRef->m_pszFeature)) {
      delete pRef;
      fAll = FALSE;
      return true;
    }
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(pRef);
    pSetting->m_Refs.VSetAtGrow(pSetting->m_Refs.IGetCount(), &v);
    fAdded = TRUE;
    return true;
  });
  return fAll && fAdded;
}

BOOL CCVDocUISettings::BResolveDisplayNames(CCVCommon* pStrings) {
  BOOL fAll = TRUE;
  for (INT_PTR i = 0; i < m_Settings.IGetCount(); i++) {
    CCVDocSetting* s = PSetting(i);
    WCHAR sz[1024] = {};
    LPWSTR pszDisplay = nullptr;
    // A resource id of 0, the default, goes straight to the name. With neither string nor name the
    // display text becomes null and the result FALSE.
    if (pStrings != nullptr && s->m_iResourceId > 0 &&
        CCVCommon::ILoadStringFromModule(pStrings->m_hStringModule, UINT(s->m_iResourceId), sz, 1024) > 0 &&
        sz[0] != 0) {
      pszDisplay = DupText(sz);
    } else if (s->m_pszName != nullptr) {
      pszDisplay = DupText(s->m_pszName);
    }
    // Freeing the former text lets the names be resolved again, for instance with another string
    // module.
    delete[] s->m_pszDisplay;
    s->m_pszDisplay = pszDisplay;
    if (pszDisplay == nullptr) fAll = FALSE;
  }
  return fAll;
}

BOOL CCVDocUISettings::BReadCurrentValues(CCVUIBase* pUI) {
  m_pUI = pUI;
  BOOL fAll = TRUE;
  // A feature that fails does not stop the pass; the rest are still refreshed.
  for (INT_PTR i = 0; i < m_Features.IGetCount(); i++)
    if (!PFeature(i)->BReadCurrentValue(pUI)) fAll = FALSE;
  return fAll;
}

BOOL CCVDocUISettings::BFindSetting(LPCWSTR pszName, CCVDocSetting** ppSetting) const {
  if (ppSetting != nullptr) *ppSetting = nullptr;
  if (pszName == nullptr || ppSetting == nullptr) return FALSE;
  for (INT_PTR i = 0; i < m_Settings.IGetCount(); i++) {
    CCVDocSetting* s = PSetting(i);
    // Both texts of one setting are tried before the next setting, so an earlier setting's display
    // text wins over a later one's equal name. The setting found still belongs to the store.
    if (SameNoCase(s->m_pszName, pszName) || SameNoCase(s->m_pszDisplay, pszName)) {
      *ppSetting = s;
      return TRUE;
    }
  }
  return FALSE;
}

CCVPersistentFeature* CCVDocUISettings::PFindFeature(LPCWSTR pszFeature) const {
  for (INT_PTR i = 0; i < m_Features.IGetCount(); i++)
    if (SameNoCase(PFeature(i)->m_pszFeature, pszFeature)) return PFeature(i);
  return nullptr;
}

BOOL CCVDocUISettings::BFindPersistentFeature(const CCVPersistentFeatureRef* pRef,
                                              CCVPersistentFeature** ppFeature) const {
  if (ppFeature != nullptr) *ppFeature = nullptr;
  if (pRef == nullptr || ppFeature == nullptr) return FALSE;
  *ppFeature = PFindFeature(pRef->m_pszFeature);
  return *ppFeature != nullptr;
}

BOOL CCVDocUISettings::BAddPersistentFeature(LPCWSTR pszFeature) {
  if (pszFeature == nullptr) return FALSE;
  if (PFindFeature(pszFeature) != nullptr) return TRUE;
  auto* pFeature = new (std::nothrow) CCVPersistentFeature(pszFeature);
  if (pFeature == nullptr) return FALSE;
  // The constructor cannot report a failed keyword copy, so it shows up here as an invalid
  // feature.
  if (!pFeature->BIsValid()) {
    delete pFeature;
    return FALSE;
  }
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(pFeature);
  m_Features.VSetAtGrow(m_Features.IGetCount(), &v);
  return TRUE;
}

// "Copies" as read from the UI has no text and gives FALSE here; its count comes from
// IGetPersistentIndex. With cch 4, "Letter" is returned as "Let".
BOOL CCVDocUISettings::BGetPersistentValue(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch) const {
  if (pszValue == nullptr || cch <= 0) return FALSE;
  pszValue[0] = 0;
  CCVDocSetting* s = nullptr;
  if (!BFindSetting(pszSetting, &s)) return FALSE;
  CCVPersistentFeatureRef* pRef = s->PFindRef(pszFeature);
  CCVPersistentFeature* pFeature = nullptr;
  if (pRef == nullptr || !BFindPersistentFeature(pRef, &pFeature) || pFeature->m_pszValue == nullptr) return FALSE;
  lstrcpynW(pszValue, pFeature->m_pszValue, cch);
  return TRUE;
}

// A feature that is found but has no known index gives -1, while 0 can mean either "not found" or
// a real index of 0.
int CCVDocUISettings::IGetPersistentIndex(LPCWSTR pszSetting, LPCWSTR pszFeature) const {
  CCVDocSetting* s = nullptr;
  if (!BFindSetting(pszSetting, &s)) return 0;
  CCVPersistentFeatureRef* pRef = s->PFindRef(pszFeature);
  CCVPersistentFeature* pFeature = nullptr;
  if (pRef == nullptr || !BFindPersistentFeature(pRef, &pFeature)) return 0;
  return pFeature->IGetIndex();
}

// Changes only a feature that loading or BAddPersistentFeature has listed; an unknown keyword
// gives FALSE and is not added.
BOOL CCVDocUISettings::BSetPersistentValue(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex) {
  CCVPersistentFeature* pFeature = PFindFeature(pszFeature);
  return pFeature != nullptr && pFeature->BSetValue(pszValue, iIndex);
}
