// The constraint engine as the plug-in core reaches it: the core's engine
// interface over the rules and the feature controls, installed as the
// core's engine factory when the plug-in module loads.
#include <new>

#include "oemui/ui/core/constraints.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/core/constraints/constraints.h"
#include "oemui/ui/core/constraints/featurecontrols.h"

namespace {

// Looks the keyword up without regard to case and makes a new control of the matching class. A
// null keyword, an unknown one and a failed allocation all give null, so the caller cannot tell
// them apart.
CCVFeatureControl* NewFeatureControl(LPCWSTR pszFeature) {
  struct Row {
    const char16_t* pszFeature;
    CCVFeatureControl* (*pfnMake)();
  } static const kRows[] = {
      {u"CVPrintWithMargins", []() -> CCVFeatureControl* { return new (std::nothrow) CCVPrintWithMarginsControl; }},
      {u"CVPrintInGrayScale", []() -> CCVFeatureControl* { return new (std::nothrow) CCVPrintInGrayScaleControl; }},
      {u"CVMorePasses", []() -> CCVFeatureControl* { return new (std::nothrow) CCVMorePassesControl; }},
      {u"CVQKDGlossEnhancer", []() -> CCVFeatureControl* { return new (std::nothrow) CCVGlossEnhancerControl; }},
      {u"CVEnableCropLines", []() -> CCVFeatureControl* { return new (std::nothrow) CCVEnableCropLinesControl; }},
      {u"PageSize", []() -> CCVFeatureControl* { return new (std::nothrow) CCVPageSizeControl; }},
      {u"CVLayoutType", []() -> CCVFeatureControl* { return new (std::nothrow) CCVLayoutTypeControl; }},
      {u"CVMaximumDetail", []() -> CCVFeatureControl* { return new (std::nothrow) CCVMaximumDetailControl; }},
      {u"CVEconomode", []() -> CCVFeatureControl* { return new (std::nothrow) CCVEconomodeControl; }},
      {u"CVDisableAutoCutter", []() -> CCVFeatureControl* { return new (std::nothrow) CCVDisableAutoCutterControl; }},
      {u"CVSaveRollPaper", []() -> CCVFeatureControl* { return new (std::nothrow) CCVSaveRollPaperControl; }},
      {u"CVRemoveMarginsBetweenPages",
       []() -> CCVFeatureControl* { return new (std::nothrow) CCVRemoveMarginsBetweenPagesControl; }},
      {u"CVAutorotate", []() -> CCVFeatureControl* { return new (std::nothrow) CCVAutorotateControl; }},
      {u"MediaType", []() -> CCVFeatureControl* { return new (std::nothrow) CCVMediaTypeControl; }},
  };
  // The rows are tried in order and the first match wins, so a keyword listed twice would reach
  // just its first class.
  for (const Row& r : kRows)
    if (pszFeature != nullptr && lstrcmpiW(r.pszFeature, pszFeature) == 0) return r.pfnMake();
  return nullptr;
}

class CCVXmlConstraintEngine : public CCVConstraintEngine {
 public:
  BOOL BLoad(IXMLDOMDocument* pDoc) override { return m_Manager.BLoad(pDoc); }
  // Builds the control, prepares it and hands it to the manager, which the other methods then ask
  // for it by keyword. The results of the preparing calls are ignored: a control without an icon
  // or a context is still added, and without a context it cannot reach the driver.
  BOOL BAddFeatureControl(LPCWSTR pszFeature, HMODULE hTipModule, CCVUIContext* pContext,
                          LPCWSTR pszOption) override {
    CCVFeatureControl* pControl = NewFeatureControl(pszFeature);
    if (pControl == nullptr) return FALSE;
    // The tip texts come from the UI context's string module.
    if (pContext != nullptr && pContext->m_hStringModule != nullptr) VSetTipStringModule(pContext);
    HANDLE h = reinterpret_cast<HANDLE>(hTipModule);
    pControl->BSetFeature(pszFeature, h, h);
    // The context must be set before the option, because BSetOption writes to the driver through
    // it. For example, "True" for CVAutorotate is stored and also selected in the driver here;
    // with a null context it is just stored.
    pControl->BSetContext(pContext);
    if (pszOption != nullptr && pszOption[0] != 0) pControl->BSetOption(pszOption);
    return m_Manager.BAddControl(pControl);
  }
  BOOL BApplyConstraints(LPCWSTR pszFeature, LPCWSTR pszOption, HWND hDlg, int* piCancel) override {
    return m_Manager.BApplyConstraints(pszFeature, pszOption, hDlg, piCancel);
  }
  BOOL BAttachControl(LPCWSTR pszFeature, HWND hDlg, int iControlId) override {
    CCVFeatureControl* p = nullptr;
    // The && keeps p from being used unless the manager found the control.
    return m_Manager.BFindControl(pszFeature, &p) && p->BAttachDlgItem(hDlg, iControlId);
  }
  // FALSE can mean an unknown feature, but also a known control that had no icon to detach; its
  // dialog and bindings are dropped even then.
  BOOL BResetControl(LPCWSTR pszFeature) override {
    CCVFeatureControl* p = nullptr;
    return m_Manager.BFindControl(pszFeature, &p) && p->VReset();
  }
  BOOL BHasTipMessages(LPCWSTR pszFeature) override {
    CCVFeatureControl* p = nullptr;
    return m_Manager.BFindControl(pszFeature, &p) && p->BHasTipMessages();
  }

 private:
  CCVConstraintManager m_Manager;
};

// Gives null when memory runs out, so the code that calls the factory has to check the result.
CCVConstraintEngine* MakeXmlConstraintEngine() { return new (std::nothrow) CCVXmlConstraintEngine; }

// Installed when the plug-in loads (the core keeps the constraints off
// without a factory).
[[maybe_unused]] const bool g_fConstraintFactoryInstalled = (VSetConstraintEngineFactory(MakeXmlConstraintEngine), true);

}  // namespace
