// Document UI settings: named groups of printer features ("DocSetting"
// entries of the helper document's "DocUISettings" section) whose values are
// remembered from the user's current choices, for example the copy count,
// the orientation and the paper size. The quick-set manager owns one store;
// the printing-shortcut pages read a setting's stored value or option index
// and the plug-in updates a value when a page applies one.
//
// Several settings may name the same feature: the store keeps each feature
// once, and a value set for it is seen through every setting that names it.
// Property-sheet thread only.
#pragma once

#include "common/growarray.h"
#include "platform/base/wintypes.h"
#include "platform/xml/xmldom.h"

class CCVCommon;
class CCVUIBase;

// One feature a setting names.
class CCVPersistentFeatureRef {
 public:
  CCVPersistentFeatureRef() = default;
  ~CCVPersistentFeatureRef();
  CCVPersistentFeatureRef(const CCVPersistentFeatureRef&) = delete;
  CCVPersistentFeatureRef& operator=(const CCVPersistentFeatureRef&) = delete;

  // The element's text becomes the feature keyword; FALSE for a null element
  // or an element without text.
  BOOL BReadFeatureName(IXMLDOMNode* pNode);

  LPWSTR m_pszFeature = nullptr;  // new[]'d
  int m_iPersistence = 3;         // CV_PERSIST_*
};

// A feature's remembered value.
class CCVPersistentFeature {
 public:
  explicit CCVPersistentFeature(LPCWSTR pszFeature);
  ~CCVPersistentFeature();
  CCVPersistentFeature(const CCVPersistentFeature&) = delete;
  CCVPersistentFeature& operator=(const CCVPersistentFeature&) = delete;

  BOOL BIsValid() const { return m_pszFeature != nullptr; }
  int IGetIndex() const { return m_iIndex; }
  // Reads the value from the UI's current choices; TRUE when a value text
  // was stored ("Copies" always TRUE: its count is the index, no text).
  BOOL BReadCurrentValue(CCVUIBase* pUI);
  // Replaces the value text (a copy; null clears it) and the index.
  BOOL BSetValue(LPCWSTR pszValue, int iIndex);

  LPWSTR m_pszFeature = nullptr;  // new[]'d
  LPWSTR m_pszValue = nullptr;    // new[]'d or null
  int m_iIndex = -1;
};

class CCVDocSetting {
 public:
  CCVDocSetting() = default;
  ~CCVDocSetting();
  CCVDocSetting(const CCVDocSetting&) = delete;
  CCVDocSetting& operator=(const CCVDocSetting&) = delete;

  INT_PTR ICount() const { return m_Refs.IGetCount(); }
  CCVPersistentFeatureRef* PRef(INT_PTR i) const {
    return reinterpret_cast<CCVPersistentFeatureRef*>(m_Refs.GetAt(i));
  }
  // The reference to that feature (without regard to case), or null.
  CCVPersistentFeatureRef* PFindRef(LPCWSTR pszFeature) const;

  LPWSTR m_pszName = nullptr;     // new[]'d or null
  LPWSTR m_pszDisplay = nullptr;  // new[]'d or null
  int m_iResourceId = 0;
  CCVGrowableArray m_Refs;  // CCVPersistentFeatureRef*, owned
};

class CCVDocUISettings {
 public:
  CCVDocUISettings() = default;
  ~CCVDocUISettings();
  CCVDocUISettings(const CCVDocUISettings&) = delete;
  CCVDocUISettings& operator=(const CCVDocUISettings&) = delete;

  // Reads the document's one "DocUISettings" section (none, or more than
  // one: nothing is read). Returns and keeps the loaded flag: TRUE when at
  // least one setting came from it.
  BOOL BLoad(IXMLDOMDocument* pDocument);
  BOOL BReadSettings(IXMLDOMNode* pSection);
  // Each setting's display text: the string of its resource id in the UI
  // language, or a copy of its name when that string is missing or empty.
  // AND of the per-setting results.
  BOOL BResolveDisplayNames(CCVCommon* pStrings);
  // Every persistent feature's value from the UI's current choices; keeps
  // the UI object. AND of the per-feature results.
  BOOL BReadCurrentValues(CCVUIBase* pUI);

  // The first setting whose name or display text equals pszName (without
  // regard to case).
  BOOL BFindSetting(LPCWSTR pszName, CCVDocSetting** ppSetting) const;
  BOOL BFindPersistentFeature(const CCVPersistentFeatureRef* pRef, CCVPersistentFeature** ppFeature) const;
  // Adds a feature unless one with that keyword exists; FALSE for null or
  // when allocation fails.
  BOOL BAddPersistentFeature(LPCWSTR pszFeature);
  // The value of a setting's feature into a buffer of cch characters
  // (cleared first, cut to fit); TRUE when the setting names the feature and
  // the feature has a value text.
  BOOL BGetPersistentValue(LPCWSTR pszSetting, LPCWSTR pszFeature, LPWSTR pszValue, int cch) const;
  // The option index of a setting's feature; 0 when the setting or its
  // reference is not found.
  int IGetPersistentIndex(LPCWSTR pszSetting, LPCWSTR pszFeature) const;
  // TRUE when the feature is kept: its value text (a copy) and index are replaced.
  BOOL BSetPersistentValue(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex);

  BOOL BIsLoaded() const { return m_fLoaded; }
  INT_PTR ISettingCount() const { return m_Settings.IGetCount(); }
  CCVDocSetting* PSetting(INT_PTR i) const { return reinterpret_cast<CCVDocSetting*>(m_Settings.GetAt(i)); }
  INT_PTR IFeatureCount() const { return m_Features.IGetCount(); }
  CCVPersistentFeature* PFeature(INT_PTR i) const {
    return reinterpret_cast<CCVPersistentFeature*>(m_Features.GetAt(i));
  }

 private:
  BOOL BReadSetting(IXMLDOMNode* pNode, CCVDocSetting* pSetting);
  BOOL BReadPersistentFeatures(IXMLDOMNode* pNode, CCVDocSetting* pSetting);
  CCVPersistentFeature* PFindFeature(LPCWSTR pszFeature) const;
  void VClear();

  CCVGrowableArray m_Settings;  // CCVDocSetting*, owned
  CCVGrowableArray m_Features;  // CCVPersistentFeature*, owned
  BOOL m_fLoaded = FALSE;
  CCVUIBase* m_pUI = nullptr;
};
