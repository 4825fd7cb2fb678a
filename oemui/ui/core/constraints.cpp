// The option constraints of the document sheet: one engine over the helper
// document's "constraints" element, a control for each of the fourteen
// constrained features, the first round of checks before any page shows,
// and the checks, attaches and resets the pages and dialogs ask for.
#include "oemui/ui/core/constraints.h"

#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/constraints/featuretip.h"

namespace {

// Stays null until a factory is installed. BInitConstraints reads it only while it holds no
// engine, so replacing the factory later does not change an engine already made.
PFN_CREATECONSTRAINTENGINE g_pfnCreateConstraintEngine = nullptr;

// The constrained features, in the order their controls are made.
const LPCWSTR kControlledFeatures[] = {
    u"CVPrintWithMargins", u"CVPrintInGrayScale", u"CVMorePasses",     u"CVQKDGlossEnhancer",
    u"CVEnableCropLines",  u"PageSize",           u"CVLayoutType",     u"CVMaximumDetail",
    u"CVEconomode",        u"CVDisableAutoCutter", u"CVSaveRollPaper", u"CVRemoveMarginsBetweenPages",
    u"CVAutorotate",       u"MediaType"};

// The features the rules check when the sheet opens, in that order: those
// before the margins follow the paper, then the paper and the layout.
std::vector<LPCWSTR> OpeningChecks(bool fPostScript, bool fPaper) {
  // The opening checks run in two rounds because BCreateFeatureControls calls
  // VSyncMarginsWithPageSize between them, and that call can change the margins and the layout.
  // The paper source goes by InputSlot under PostScript and by InputBin otherwise.
  if (fPaper) return {u"PageSize", u"CVLayoutType"};
  return {u"MediaType",           u"PrintQuality",       fPostScript ? u"InputSlot" : u"InputBin",
          u"CVEnableCropLines",   u"CVRemoveMarginsBetweenPages", u"CVPrintWithMargins",
          u"CVDisableAutoCutter", u"CVSaveRollPaper"};
}

// The size test comes first, so a text shorter than the prefix fails at once. "userdefined12"
// matches "UserDefined", and so does the bare prefix.
bool StartsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && cvxui::SameText(s.substr(0, prefix.size()), prefix.c_str());
}

}  // namespace

void VSetConstraintEngineFactory(PFN_CREATECONSTRAINTENGINE pfn) { g_pfnCreateConstraintEngine = pfn; }
PFN_CREATECONSTRAINTENGINE PGetConstraintEngineFactory() { return g_pfnCreateConstraintEngine; }

// The active flag is cleared first, so each early return leaves the other constraint methods
// answering FALSE, even when an engine from an earlier call is still held. The engine is made once
// and kept, while the rules are loaded on each call.
BOOL CCVOemUI::BInitConstraints() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  m_fConstraintsActive = FALSE;
  if (p == nullptr || !cvxui::HasCurrentOption(p, u"CVConstraints")) return FALSE;
  if (m_pConstraints == nullptr && g_pfnCreateConstraintEngine != nullptr)
    m_pConstraints = g_pfnCreateConstraintEngine();
  if (m_pConstraints == nullptr || !m_pConstraints->BLoad(m_XmlRules.PDocument())) return FALSE;
  if (m_UIContext.m_hStringModule == nullptr) {
    if (m_hStringModule != nullptr)
      m_UIContext.m_hStringModule = m_hStringModule;
    else
      m_UIContext.VLoadStringModule(p->hPrinter);
  }
  // the feature tips load their texts from the plug-in's strings
  VSetTipStringModule(&m_UIContext);
  // Must be set before the controls are made: BCreateFeatureControls and BCheckFeatureConstraint
  // both return at once while it is FALSE. The result of the opening checks is ignored, so a check
  // that answers FALSE does not switch the constraints off.
  m_fConstraintsActive = TRUE;
  BCreateFeatureControls();
  return m_fConstraintsActive;
}

// Gives the option name under which the rules are looked up, which can differ from the selected
// one. A user-defined media is replaced by its base media, and a page size that is a custom form
// becomes CustomPageSize. When no base media is found, the selected name is kept.
std::u16string CCVOemUI::SConstraintOption(LPCWSTR pszFeature) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || pszFeature == nullptr) return u"";
  std::u16string option = cvxui::CurrentOption(p, pszFeature);
  if (option.empty()) return option;
  if (cvxui::SameText(pszFeature, u"MediaType") && StartsWithNoCase(option, u"UserDefined")) {
    LPWSTR pszBase = nullptr;
    if (BGetBaseMediaOfUserMedia(option.c_str(), &pszBase) && pszBase != nullptr) option = pszBase;
    // Freed even when the lookup answered FALSE but still set the pointer. By now the text has
    // been copied into option.
    if (pszBase != nullptr) LocalFree(pszBase);
  } else if (cvxui::SameText(pszFeature, u"PageSize") && !cvxui::SameText(option, u"CustomPageSize") &&
             m_UIContext.BIsPageSizeCustomForm()) {
    option = u"CustomPageSize";
  }
  return option;
}

// On the early returns *piCancel is left as it was, so callers set it beforehand. A feature
// without a current option is not checked.
BOOL CCVOemUI::BCheckFeatureConstraint(LPCWSTR pszFeature, HWND hDlg, int* piCancel) {
  if (m_pConstraints == nullptr || !m_fConstraintsActive || pszFeature == nullptr || piCancel == nullptr ||
      hDlg == nullptr || !IsWindow(hDlg))
    return FALSE;
  std::u16string option = SConstraintOption(pszFeature);
  if (option.empty()) return FALSE;
  return m_pConstraints->BApplyConstraints(pszFeature, option.c_str(), hDlg, piCancel);
}

BOOL CCVOemUI::BCreateFeatureControls() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (m_pConstraints == nullptr || !m_fConstraintsActive || p == nullptr) return FALSE;
  const PRIVATEDEVMODE* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  const bool fPostScript = pdm != nullptr && pdm->dwPDLType == CV_PDL_PS;
  for (LPCWSTR pszFeature : kControlledFeatures) {
    std::u16string option;
    // CVPrintInGrayScale is always registered with a null option, whatever is selected. Other
    // features pass their current option, or null when it is empty.
    if (!cvxui::SameText(pszFeature, u"CVPrintInGrayScale")) option = cvxui::CurrentOption(p, pszFeature);
    if (cvxui::SameText(pszFeature, u"PageSize") && fPostScript && m_UIContext.BIsPageSizeCustomForm())
      option = u"CustomPageSize";
    m_pConstraints->BAddFeatureControl(pszFeature, HGetPluginModule(), &m_UIContext,
                                       option.empty() ? nullptr : option.c_str());
  }
  int iCancel = 0;
  BOOL fResult = FALSE;
  // Each check overwrites fResult, so the method answers with the last one, CVLayoutType in the
  // paper round. Without a foreground window the check returns FALSE and applies nothing.
  for (LPCWSTR pszFeature : OpeningChecks(fPostScript, false))
    fResult = BCheckFeatureConstraint(pszFeature, GetForegroundWindow(), &iCancel);
  VSyncMarginsWithPageSize();
  for (LPCWSTR pszFeature : OpeningChecks(fPostScript, true))
    fResult = BCheckFeatureConstraint(pszFeature, GetForegroundWindow(), &iCancel);
  return fResult;
}

// The tip string module is set before the guard, so this happens even while the constraints are
// off.
BOOL CCVOemUI::BSetFeatureControlValue(LPCWSTR pszFeature, HWND hDlg, int iControlId) {
  VSetTipStringModule(&m_UIContext);
  if (m_pConstraints == nullptr || !m_fConstraintsActive || pszFeature == nullptr) return FALSE;
  return m_pConstraints->BAttachControl(pszFeature, hDlg, iControlId);
}

BOOL CCVOemUI::BRefreshFeatureControl(LPCWSTR pszFeature) {
  if (m_pConstraints == nullptr || !m_fConstraintsActive || pszFeature == nullptr) return FALSE;
  return m_pConstraints->BResetControl(pszFeature);
}

BOOL CCVOemUI::BIsFeatureControlActive(LPCWSTR pszFeature) {
  if (m_pConstraints == nullptr || !m_fConstraintsActive || pszFeature == nullptr) return FALSE;
  return m_pConstraints->BHasTipMessages(pszFeature);
}

// Does nothing unless the printer is wide-bed. Under PostScript it first brings margins and layout
// in line with the page size; then, for other languages too, it checks again the features that
// depend on them. An empty PostScript page size ends it before those checks.
void CCVOemUI::VSyncMarginsWithPageSize() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || !m_UIContext.BIsWidebedPrinter()) return;
  const PRIVATEDEVMODE* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  if (pdm != nullptr && pdm->dwPDLType == CV_PDL_PS) {
    std::u16string page = cvxui::CurrentOption(p, u"PageSize");
    if (page.empty()) return;
    // The else branch is reached only by CustomPageSize that is not a custom form. Any other size,
    // such as "A4", comes in here through the second test, with or without _NOMARGINS in its name.
    if (page.find(u"_NOMARGINS") != std::u16string::npos || !cvxui::SameText(page, u"CustomPageSize") ||
        m_UIContext.BIsPageSizeCustomForm()) {
      // Only Standard margins are moved to OversizePaper; another margin choice is kept, and the
      // layout with it.
      if (cvxui::SameText(cvxui::CurrentOption(p, u"CVPrintWithMargins"), u"Standard")) {
        CCVCommon::ISelectOptionByKeyword(p, u"CVPrintWithMargins", u"OversizePaper", OEMCUIP_DOCPROP);
        CCVCommon::ISelectOptionIndex(p, u"CVLayoutType", 1, OEMCUIP_DOCPROP);
        CCVCommon::ISelectOptionIndex(p, u"CVPrintWithMargins", 1, OEMCUIP_DOCPROP);
      }
    } else {
      CCVCommon::ISelectOptionByKeyword(p, u"CVPrintWithMargins", u"Standard", OEMCUIP_DOCPROP);
      CCVCommon::ISelectOptionIndex(p, u"CVLayoutType", 0, OEMCUIP_DOCPROP);
      CCVCommon::ISelectOptionIndex(p, u"CVPrintWithMargins", 0, OEMCUIP_DOCPROP);
    }
  }
  int iCancel = 0;
  for (LPCWSTR pszFeature :
       {u"CVSaveRollPaper", u"CVDisableAutoCutter", u"CVEnableCropLines", u"CVRemoveMarginsBetweenPages"})
    BCheckFeatureConstraint(pszFeature, GetForegroundWindow(), &iCancel);
}
