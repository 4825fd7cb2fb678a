// The constraint engine: the helper document's "constraints" section read
// into rules, and their evaluation when a feature changes.
//
// A rule says: when feature F takes one of the options O1..On, other
// features are held to a list of allowed options (forced to a fallback,
// enabled or disabled, marked with a tip icon) and others are released (set,
// enabled or disabled, unmarked); the user is told either with a
// confirmation box that may be cancelled or with tip icons next to the
// affected controls. The engine reaches the driver only through the feature
// controls registered with it (featurecontrols.h): a feature without a
// control is ignored.
//
// Element names are matched exactly; a document with no "constraints"
// element, or with more than one, gives an empty engine. Property-sheet
// thread only.
#pragma once

#include <type_traits>

#include "common/growarray.h"
#include "oemui/ui/core/constraints/featuretip.h"
#include "platform/windows.h"

class CCVFeatureControl;

// An owning list of objects kept in a growable array.
template <class T>
class CCVOwnedList {
 public:
  CCVOwnedList() = default;
  ~CCVOwnedList() { VClear(); }
  CCVOwnedList(const CCVOwnedList&) = delete;
  CCVOwnedList& operator=(const CCVOwnedList&) = delete;
  void VAdd(T* p) {
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(p);
    m_a.VSetAtGrow(m_a.IGetCount(), &v);
  }
  INT_PTR ICount() const { return m_a.IGetCount(); }
  T* PAt(INT_PTR i) const { return reinterpret_cast<T*>(m_a.GetAt(i)); }
  void VClear() {
    for (INT_PTR i = 0; i < m_a.IGetCount(); i++) {
      if constexpr (std::is_array_v<T> || std::is_same_v<T, WCHAR>)
        delete[] PAt(i);
      else
        delete PAt(i);
    }
    m_a.VSetSize(0);
  }

 private:
  CCVGrowableArray m_a;
};
using CCVStringList = CCVOwnedList<WCHAR>;  // new[]'d wide strings

// One "constrained_feature": the allowed options of a feature.
class CCVConstrainedFeature {
 public:
  virtual ~CCVConstrainedFeature() = default;
  WCHAR m_szFeature[256] = {};
  CCVStringList m_Allowed;
  INT m_iMessageId = 0;
  WCHAR m_szForceOption[256] = {};
  INT m_iAction = 0;  // CV_ACTION_*
  INT m_iBubbleId = 0;
};

// One "uc_feature": a feature released.
struct CCVUnconstrainedFeature {
  WCHAR szFeature[256] = {};
  WCHAR szValue[256] = {};
  INT iAction = 0;
  INT iBubbleId = 0;
};

// One "mc_feature": a condition on another feature's option.
class CCVFeatureCondition {
 public:
  virtual ~CCVFeatureCondition() = default;
  WCHAR m_szFeature[256] = {};
  CCVStringList m_Options;
};

class CCVMultilevelConstrainedFeature {
 public:
  virtual ~CCVMultilevelConstrainedFeature() = default;
  CCVOwnedList<CCVFeatureCondition> m_Conditions;
  CCVOwnedList<CCVConstrainedFeature> m_Features;
};

class CCVMultilevelUnconstrainedFeature {
 public:
  virtual ~CCVMultilevelUnconstrainedFeature() = default;
  CCVOwnedList<CCVFeatureCondition> m_Conditions;
  CCVOwnedList<CCVUnconstrainedFeature> m_Features;
};

// One "constraint_rec".
class CCVConstraint {
 public:
  virtual ~CCVConstraint() = default;
  WCHAR m_szOptGroup[256] = {};
  INT m_iUIMode = 0;  // CV_UIMODE_*
  CCVStringList m_Triggers;
  CCVOwnedList<CCVConstrainedFeature> m_Constrained;
  CCVOwnedList<CCVUnconstrainedFeature> m_Unconstrained;
  CCVOwnedList<CCVMultilevelConstrainedFeature> m_MultiConstrained;
  CCVOwnedList<CCVMultilevelUnconstrainedFeature> m_MultiUnconstrained;
};

// One "feature_constraints".
class CCVFeatureConstraint {
 public:
  virtual ~CCVFeatureConstraint() = default;
  WCHAR m_szFeature[256] = {};
  CCVOwnedList<CCVConstraint> m_Rules;
};

class CCVConstraintManager {
 public:
  CCVConstraintManager();
  virtual ~CCVConstraintManager();
  CCVConstraintManager(const CCVConstraintManager&) = delete;
  CCVConstraintManager& operator=(const CCVConstraintManager&) = delete;

  // Reads the rules. FALSE for a null document or when its element or the
  // tag search cannot be had; with no or several "constraints" elements
  // TRUE and empty; otherwise TRUE when a feature entry was kept.
  BOOL BLoad(IXMLDOMDocument* pDocument);
  // The engine owns the control from then on (FALSE for null).
  BOOL BAddControl(CCVFeatureControl* pControl);
  BOOL BFindControl(LPCWSTR pszFeature, CCVFeatureControl** ppControl) const;
  // Evaluates the rules of the feature's option. *pfCancelled is set in
  // confirmation-box mode only: 1 when the user cancelled the box.
  BOOL BApplyConstraints(LPCWSTR pszFeature, LPCWSTR pszOption, HWND hwndDialog, INT* pfCancelled);

  INT_PTR IFeatureCount() const { return m_Features.ICount(); }
  const CCVFeatureConstraint* PFeature(INT_PTR i) const { return m_Features.PAt(i); }
  INT_PTR IControlCount() const { return m_Controls.ICount(); }
  CCVFeatureTip* PTip() const { return m_pTip; }

 private:
  CCVOwnedList<CCVFeatureConstraint> m_Features;
  CCVOwnedList<CCVFeatureControl> m_Controls;
  CCVFeatureTip* m_pTip = nullptr;
};

// Over a list of controls (first match, keywords without regard to case).
BOOL BFindFeatureControl(const CCVOwnedList<CCVFeatureControl>& list, LPCWSTR pszFeature,
                         CCVFeatureControl** ppControl);
BOOL BGetFeatureControlOption(const CCVOwnedList<CCVFeatureControl>& list, LPCWSTR pszFeature, LPWSTR pszOption,
                              int cch);
BOOL BStringListContains(const CCVStringList& list, LPCWSTR pszText);
