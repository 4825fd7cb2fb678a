// The rules object and its option-macro interpreter.
#include "oemui/ui/xml/xmlrules.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/optionaccess.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"

using cvxml::EqualNoCase;
using cvxml::IsVerb;
using cvxml::NodeRef;
using cvxml::StartsNoCase;

namespace {

// Runs the macros of the loaded document against the items of a property sheet. A feature's macro
// names lead to BCallMacro, which runs the macro's body, then its pop-up if one is flagged, then
// its calls. A body is a list of verb elements: a switch picks a case by a feature's current
// option and runs it as a nested body, while the other verbs change items or members. A depth
// counter bounds macros that call each other. The pop-up flag m_Warning.iActive and the mode
// m_fStatesOnly are shared by all levels of a run.
constexpr DWORD kUpdateMode = OEMCUIP_DOCPROP;
// Room for 80 characters and the terminator. Buffers given to VSplitFeatureOption must have this
// size.
constexpr size_t kKeywordCch = 81;

enum Verb {
  kNone,
  kSelectOption,
  kEnableOption,
  kDisableOption,
  kHideOption,
  kEnable,
  kDisable,
  kHide,
  kMapOption,
  kUnmapOption,
  kOptionName,
  kResourceId,
  kCall,
  kSwitch,
};

// Whole names are matched, so "enable" is not taken for "enable_option" and the order of the table
// is free. The first letter must be lower case: "select_Option" is found, "Select_option" gives
// kNone.
Verb VerbOf(const std::u16string& name) {
  static const struct {
    const char16_t* text;
    Verb verb;
  } kVerbs[] = {
      {u"select_option", kSelectOption}, {u"enable_option", kEnableOption}, {u"disable_option", kDisableOption},
      {u"hide_option", kHideOption},     {u"enable", kEnable},              {u"disable", kDisable},
      {u"hide", kHide},                  {u"map_option", kMapOption},       {u"unmap_option", kUnmapOption},
      {u"option_name", kOptionName},     {u"resource_id", kResourceId},     {u"call", kCall},
      {u"switch", kSwitch},
  };
  for (const auto& v : kVerbs)
    if (IsVerb(name, v.text)) return v.verb;
  return kNone;
}

// The current option of a feature, or false.
bool CurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature, std::u16string* out) {
  // The string has to be freed here on both outcomes. The caller's text keeps its old value when
  // the answer is false.
  LPWSTR psz = nullptr;
  bool ok = CCVCommon::IGetFeatureOption(p, pszFeature, &psz) == CV_OPT_OK && psz != nullptr;
  if (ok) *out = psz;
  if (psz != nullptr) LocalFree(psz);
  return ok;
}

// The C library's atol on the narrow form of the text: leading blanks, a
// sign, digits; 0 without digits. Out-of-range values saturate.
LONG LAtolNarrow(LPCWSTR psz) {
  LPSTR pszNarrow = nullptr;
  LONG l = 0;
  if (CCVCommon::BWideToNarrow(psz, &pszNarrow, CP_ACP) && pszNarrow != nullptr) {
    // Parsing in 64 bits lets a value such as 3000000000 be seen as too large and held at
    // 2147483647 instead of turning negative.
    long long v = std::strtoll(pszNarrow, nullptr, 10);
    l = v > 0x7FFFFFFFLL ? 0x7FFFFFFF : v < -0x7FFFFFFFLL - 1 ? LONG(-0x7FFFFFFFLL - 1) : LONG(v);
  }
  if (pszNarrow != nullptr) LocalFree(pszNarrow);
  return l;
}

// Commits an item with the given option's warning mark cleared around the
// commit and set again afterwards.
void VCommitUnmarked(OEMCUIPPARAM* p, OPTITEM* pItem, OPTPARAM* pParam, int i) {
  // pParam must be option i of pItem. The old state is remembered so that an option without the
  // mark does not gain one.
  const bool fMarked = (pParam->Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
  if (fMarked) pParam->Flags &= BYTE(~OPTPF_OVERLAY_WARNING_ICON);
  CCVCommon::LUpdateUISetting(p, pItem, DWORD(i), kUpdateMode);
  if (fMarked) pParam->Flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// The PDL type of the sheet's private DEVMODE part (a working image or a
// packed block); false when there is none.
bool BReadPdlType(OEMCUIPPARAM* p, DWORD* pdw) {
  if (p == nullptr || p->pOEMDM == nullptr) return false;
  // A working image can be read in place; a packed block has to be unpacked into a buffer first.
  if (CCVCommon::BIsPrivateBlockCurrent(p->pOEMDM)) {
    *pdw = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM)->dwPDLType;
    return true;
  }
  DWORD cb = 0;
  // This call passes no buffer and asks for the size. A block smaller than PRIVATEDEVMODE is
  // refused, since reading dwPDLType could then run past the buffer.
  if (!CCVCommon::BDecompressPrivateBlock(p->pOEMDM, nullptr, &cb) || cb < sizeof(PRIVATEDEVMODE)) return false;
  auto* pdm = static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, cb));
  if (pdm == nullptr) return false;
  bool ok = CCVCommon::BDecompressPrivateBlock(p->pOEMDM, pdm, &cb) != FALSE;
  if (ok) *pdw = pdm->dwPDLType;
  LocalFree(pdm);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

CCVXmlRules::CCVXmlRules() : CCVXmlHelper(), CCVUIBase() { VResetEngine(); }

// The object owns m_pszPrintingResolution, which must be null or memory from LocalAlloc.
CCVXmlRules::~CCVXmlRules() {
  if (m_pszPrintingResolution != nullptr) LocalFree(m_pszPrintingResolution);
  m_pszPrintingResolution = nullptr;
}

void CCVXmlRules::VResetEngine() {
  m_wMacroDepth = m_wQualityDepth = m_wPopupDepth = 0;
  VResetQualityState();
  // The whole record starts zeroed, its reserved bytes included.
  std::memset(&m_Warning, 0, sizeof m_Warning);
  m_fCaptureOption = FALSE;
  m_szCapturedOption[0] = 0;
}

// Two fields start at values other than zero, so zeroing the record alone is not a full reset.
void CCVXmlRules::VResetQualityState() {
  std::memset(&m_Quality, 0, sizeof m_Quality);
  m_Quality.iPhotoPaperState = 2;
  m_Quality.iTurboSelection = 1;
}

// Does not itself touch the depth counters, unlike VResetEngine, because a running macro still has
// to count them down. Of the warning record it clears the flag alone.
BOOL CCVXmlRules::BReset() {
  BOOL fCom = CCVXmlHelper::BReset();
  VResetQualityState();
  m_Warning.iActive = 0;
  return fCom;
}

// Splits at the first dot: "PaperSize.A4" gives "PaperSize" and "A4", "a.b.c" gives "a" and "b.c".
// Without a dot the option is empty. Either output may be null.
void CCVXmlRules::VSplitFeatureOption(LPCWSTR pszText, LPWSTR pszFeature, LPWSTR pszOption) {
  if (pszFeature != nullptr) pszFeature[0] = 0;
  if (pszOption != nullptr) pszOption[0] = 0;
  if (pszText == nullptr) return;
  LPCWSTR pszDot = wcschr(pszText, u'.');
  size_t cchFeature = pszDot != nullptr ? size_t(pszDot - pszText) : wcslen(pszText);
  if (pszFeature != nullptr) {
    // A longer feature name is cut to 80 characters. The copy brings no terminator, so it is set
    // separately.
    size_t n = cchFeature < kKeywordCch - 1 ? cchFeature : kKeywordCch - 1;
    std::memcpy(pszFeature, pszText, n * sizeof(WCHAR));
    pszFeature[n] = 0;
  }
  if (pszOption != nullptr && pszDot != nullptr) lstrcpynW(pszOption, pszDot + 1, int(kKeywordCch));
}

// ---------------------------------------------------------------- entry points

int CCVXmlRules::BRunFeatureMacros(LPCWSTR pszFeature, LPCWSTR, OEMCUIPPARAM* p) {
  // The option argument is not used, since switches read the current options themselves. The
  // answer is 0 whether or not a macro ran.
  NodeRef feature;
  if (!BFindNodeByName(PFeatureList(), pszFeature, feature.Out())) return 0;
  cvxml::ListRef names = cvxml::SelectAll(feature.Get(), u"macro_name");
  // Texts first: the calls below walk the same document.
  std::vector<std::u16string> macros;
  for (LONG i = 0, n = cvxml::Length(names.Get()); i < n; ++i) {
    std::u16string text;
    NodeRef name = cvxml::Item(names.Get(), i);
    // A missing or empty name ends the list, but the names gathered before it still run.
    if (!name || !cvxml::NodeText(name.Get(), &text) || text.empty()) break;
    macros.push_back(std::move(text));
  }
  for (const std::u16string& m : macros) BCallMacro(m.c_str(), nullptr, p);
  return 0;
}

// Repeats the feature's macros so that the enable, disable and hide verbs alone take effect,
// without selections, calls or pop-ups. The mode is a member, not an argument, so it must be off
// again before a normal run; it ends false whatever it was before.
int CCVXmlRules::BApplyFeatureMacroStates(LPCWSTR pszFeature, OEMCUIPPARAM* p) {
  m_fStatesOnly = true;
  BRunFeatureMacros(pszFeature, nullptr, p);
  m_fStatesOnly = false;
  return 0;
}

int CCVXmlRules::BCallMacro(LPCWSTR pszMacro, LPCWSTR, OEMCUIPPARAM* p) {
  // The counter goes down on the refused path too, or each refusal would leave less depth for
  // later calls.
  if (++m_wMacroDepth > kMaxMacroDepth) {
    --m_wMacroDepth;
    return 0;
  }
  NodeRef macro;
  if (pszMacro != nullptr && BFindNodeByName(PMacroList(), pszMacro, macro.Out())) {
    // Set afresh for each macro found and before its body, because the body can raise the flag as
    // well, by a call to a macro_POP_UP name. That is why it is tested again afterwards.
    m_Warning.iActive = !m_fStatesOnly && StartsNoCase(pszMacro, u"macro_POP_UP") ? 1 : 0;
    HExecuteMacro(macro.Get(), p);
    if (m_Warning.iActive != 0) IProcessPopupMacro(macro.Get(), p != nullptr ? p->hPrinter : nullptr);
    if (!m_fStatesOnly) VRunMacroCalls(macro.Get(), p);
  }
  --m_wMacroDepth;
  return 0;
}

// The calls of a macro once its body has run: "macro_HideMaxDpi..." names a
// macro; any other name names a feature by its second "_" piece, whose
// macros run with its current option.
void CCVXmlRules::VRunMacroCalls(IXMLDOMNode* pMacro, OEMCUIPPARAM* p) {
  // The texts are gathered before any call runs, since the calls walk the document again. A call
  // element without text ends the gathering, and the calls found before it still run.
  std::vector<std::u16string> calls;
  bool fEnded = false;
  cvxml::ForEachElementChild(pMacro, [&](IXMLDOMNode* c) {
    std::u16string name, text;
    if (!cvxml::NodeName(c, &name) || name == u"name" || !IsVerb(name, u"call")) return true;
    if (!cvxml::NodeText(c, &text) || text.empty()) {
      fEnded = true;
      return false;
    }
    calls.push_back(std::move(text));
    return true;
  });
  for (const std::u16string& text : calls) {
    if (StartsNoCase(text, u"macro_HideMaxDpi")) {
      BCallMacro(text.c_str(), nullptr, p);
      continue;
    }
    // The second non-empty piece between "_" separators.
    std::u16string feature;
    int piece = 0;
    size_t at = 0;
    // "macro_Mediatype_Plain" has the pieces "macro" and "Mediatype", so the feature is
    // "Mediatype". Empty pieces do not count: "macro__Duplex" gives "Duplex". After the last piece
    // the position lies past the end of the text, which stops the loop.
    while (at <= text.size()) {
      size_t end = text.find(u'_', at);
      if (end == std::u16string::npos) end = text.size();
      if (end > at && ++piece == 2) {
        feature = text.substr(at, std::min<size_t>(end - at, 79));
        break;
      }
      at = end + 1;
    }
    // The piece names the feature ignoring case ("Mediatype"); the core is
    // asked with the keyword as the document's feature element writes it.
    NodeRef element;
    std::u16string keyword, option;
    // A feature the document does not have is passed over, and the remaining calls go on.
    if (feature.empty() || !BFindNodeByName(PFeatureList(), feature.c_str(), element.Out()) ||
        !cvxml::ChildText(element.Get(), u"name", &keyword))
      continue;
    if (CurrentOption(p, keyword.c_str(), &option)) BRunFeatureMacros(keyword.c_str(), option.c_str(), p);
  }
}

// Reads a macro without running it and lists the cases that select the given text. The selection
// is compared as a whole, in the "Feature.Option" form that select_option uses. Switches inside
// cases are not searched. FALSE means that no case was found or an argument was null.
BOOL CCVXmlRules::BFindCasesSelecting(LPCWSTR pszMacro, LPCWSTR pszSwitch, LPCWSTR pszSelection,
                                      std::vector<std::u16string>* pCases) {
  if (pCases == nullptr) return FALSE;
  pCases->clear();
  NodeRef macro;
  if (pszMacro == nullptr || pszSwitch == nullptr || pszSelection == nullptr ||
      !BFindNodeByName(PMacroList(), pszMacro, macro.Out()))
    return FALSE;
  cvxml::ForEachElementChild(macro.Get(), [&](IXMLDOMNode* sw) {
    std::u16string name, feature;
    if (!cvxml::NodeName(sw, &name) || VerbOf(name) != kSwitch) return true;
    // The first element child of a switch holds the feature it tests.
    NodeRef first = cvxml::FirstElementChild(sw);
    if (!first || !cvxml::NodeText(first.Get(), &feature) || !EqualNoCase(feature, pszSwitch)) return true;
    cvxml::ForEachElementChild(sw, [&](IXMLDOMNode* c) {
      std::u16string caseName;
      if (!cvxml::NodeName(c, &name) || !IsVerb(name, u"case") || !cvxml::ChildText(c, u"name", &caseName))
        return true;
      bool fSelects = false;
      cvxml::ForEachElementChild(c, [&](IXMLDOMNode* verb) {
        std::u16string verbName, text;
        // The variable is overwritten for each verb, but the walk stops at the first match, so
        // afterwards it tells whether one was found.
        fSelects = cvxml::NodeName(verb, &verbName) && VerbOf(verbName) == kSelectOption &&
                   cvxml::NodeText(verb, &text) && EqualNoCase(text, pszSelection);
        return !fSelects;
      });
      if (fSelects) pCases->push_back(std::move(caseName));
      return true;
    });
    return true;
  });
  return pCases->empty() ? FALSE : TRUE;
}

HRESULT CCVXmlRules::HExecuteMacro(IXMLDOMNode* pElement, OEMCUIPPARAM* p) { return HExecuteBody(pElement, p, 0); }

// Returns E_FAIL for a null element or a switch that cannot choose, S_FALSE when an element
// without text ends the body early, and otherwise S_OK. Verbs that ran before the stop keep their
// effect.
HRESULT CCVXmlRules::HExecuteBody(IXMLDOMNode* pElement, OEMCUIPPARAM* p, int iNesting) {
  if (pElement == nullptr) return E_FAIL;
  // The count belongs to one body, so a chosen case starts again at slot 0 and overwrites ids
  // stored by the body around it.
  int iResourceSlot = 0;
  HRESULT hr = S_OK;
  cvxml::ForEachElementChild(pElement, [&](IXMLDOMNode* c) {
    std::u16string name, text;
    if (!cvxml::NodeName(c, &name) || name.empty() || !cvxml::NodeText(c, &text) || text.empty()) {
      hr = S_FALSE;
      return false;
    }
    Verb verb = VerbOf(name);
    if (verb == kSwitch) {
      if (FAILED(HExecuteSwitch(c, p, iNesting))) {
        hr = E_FAIL;
        return false;
      }
      return true;
    }
    // Elements that are no verb, such as the "name" of a macro or case, have no effect.
    if (verb != kNone) VExecuteVerb(verb, text.c_str(), p, &iResourceSlot);
    return true;
  });
  return hr;
}

HRESULT CCVXmlRules::HExecuteSwitch(IXMLDOMNode* pSwitch, OEMCUIPPARAM* p, int iNesting) {
  // A switch nested deeper than the limit is treated as one that cannot choose.
  if (iNesting >= kMaxSwitchNesting) return E_FAIL;
  NodeRef first = cvxml::FirstElementChild(pSwitch);
  std::u16string feature;
  if (!first || !cvxml::NodeText(first.Get(), &feature) || feature.empty()) return E_FAIL;
  NodeRef chosen;
  std::u16string option;
  // With the current option "A4" the case named "A4" is looked for, and case_default serves when
  // there is none. A feature without a current option takes the first case instead.
  if (CurrentOption(p, feature.c_str(), &option)) {
    BSelectNodeByName(pSwitch, u"case", option.c_str(), chosen.Out());
  } else {
    // Nothing to compare: the first case.
    BSelectNodeByName(pSwitch, u"case", nullptr, chosen.Out());
  }
  if (!chosen) BSelectNodeByName(pSwitch, u"case_default", nullptr, chosen.Out());
  if (!chosen) return E_FAIL;
  // The result is dropped on purpose of the flow: a case that stops early does not stop the body
  // around the switch.
  HExecuteBody(chosen.Get(), p, iNesting + 1);
  // The flag may come from the macro's name or from a call in this case. The chosen case is
  // processed here, ahead of the macro element itself.
  if (m_Warning.iActive != 0) IProcessPopupMacro(chosen.Get(), p != nullptr ? p->hPrinter : nullptr);
  return S_OK;
}

void CCVXmlRules::VExecuteVerb(int iVerb, LPCWSTR pszText, OEMCUIPPARAM* p, int* piResourceSlot) {
  // In a states-only run this stops the verbs that select, call or store values. Switches do not
  // come through here, so they still choose their cases.
  if (m_fStatesOnly && iVerb != kEnable && iVerb != kDisable && iVerb != kHide && iVerb != kEnableOption &&
      iVerb != kDisableOption && iVerb != kHideOption)
    return;
  switch (iVerb) {
    case kMapOption:
    case kUnmapOption:
      return;  // the print-quality interpreter's
    case kResourceId:
      // Ids after the third of a body are ignored.
      if (*piResourceSlot < 3) m_aiMacroResourceIds[(*piResourceSlot)++] = _wtoi(pszText);
      return;
    case kCall:
      VExecuteCall(pszText, p);
      return;
    case kOptionName: {
      WCHAR szName[kKeywordCch], szValue[kKeywordCch];
      // "min_width.2100" sets m_iMinWidth to 2100 and also iMinWidth of the limits record, if one
      // is attached. A text without a dot stores 0.
      VSplitFeatureOption(pszText, szName, szValue);
      const LONG l = LAtolNarrow(szValue);
      struct {
        const char16_t* name;
        INT* field;
        INT CVCUSTOMSIZELIMITS::*limit;
      } const kNames[] = {
          {u"min_width", &m_iMinWidth, &CVCUSTOMSIZELIMITS::iMinWidth},
          {u"max_width", &m_iMaxWidth, &CVCUSTOMSIZELIMITS::iMaxWidth},
          {u"min_length", &m_iMinLength, &CVCUSTOMSIZELIMITS::iMinLength},
          {u"max_length", &m_iMaxLength, &CVCUSTOMSIZELIMITS::iMaxLength},
          {u"inputbin_min_width", &m_iInputBinMinWidth, nullptr},
          {u"inputbin_max_width", &m_iInputBinMaxWidth, nullptr},
          {u"inputbin_min_length", &m_iInputBinMinLength, nullptr},
          {u"inputbin_max_length", &m_iInputBinMaxLength, nullptr},
          {u"slider_num", &m_iSliderCount, nullptr},
          {u"slider_defaultpos", &m_iSliderDefaultPos, nullptr},
      };
      for (const auto& n : kNames) {
        if (!EqualNoCase(szName, n.name)) continue;
        *n.field = l;
        if (n.limit != nullptr && m_pCustomSizeLimits != nullptr) m_pCustomSizeLimits->*n.limit = l;
        return;
      }
      // A name outside the table sets the attached limits to 0, while the members keep their
      // values.
      if (m_pCustomSizeLimits != nullptr) *m_pCustomSizeLimits = CVCUSTOMSIZELIMITS{0, 0, 0, 0};
      return;
    }
    default:
      break;
  }

  // The verbs on the sheet's items.
  WCHAR szFeature[kKeywordCch], szOption[kKeywordCch];
  VSplitFeatureOption(pszText, szFeature, szOption);
  OPTITEM* pItem = nullptr;
  // A feature without an item on the sheet is skipped without an error.
  if (CCVCommon::IFindFeatureOptItem(p, szFeature, &pItem) != CV_OPT_OK || pItem == nullptr ||
      pItem->pOptType == nullptr)
    return;

  if (iVerb == kEnable || iVerb == kDisable || iVerb == kHide) {
    const DWORD dwBoth = OPTIF_HIDE | OPTIF_DISABLED;
    if (iVerb == kEnable) {
      // Each of the three branches returns when there is nothing to change, so the item is not
      // marked and committed again.
      if ((pItem->Flags & dwBoth) == 0) return;
      pItem->Flags &= ~dwBoth;
    } else if (iVerb == kDisable) {
      // A hidden item is not disabled as well, yet a disabled one can still be hidden and then
      // carries both flags.
      if ((pItem->Flags & dwBoth) != 0) return;
      pItem->Flags |= OPTIF_DISABLED;
    } else {
      if ((pItem->Flags & OPTIF_HIDE) != 0) return;
      pItem->Flags |= OPTIF_HIDE;
    }
    pItem->Flags |= OPTIF_CHANGED;
    // These verbs do not move the selection, so the item is committed with its present one.
    CCVCommon::LUpdateUISetting(p, pItem, DWORD(pItem->Sel), kUpdateMode);
    return;
  }

  CVOPTIONSEARCH search{p, szOption, szFeature, pItem};
  const int i = CCVCommon::IFindOptionIndexByKeyword(&search);
  // An unknown option leaves the item as it is. The upper bound protects the array access that
  // follows.
  if (i < 0 || i >= pItem->pOptType->Count) return;
  OPTPARAM* pParam = &pItem->pOptType->pOptParam[i];
  const BYTE bBoth = OPTPF_HIDE | OPTPF_DISABLED;
  switch (iVerb) {
    case kSelectOption:
      if (EqualNoCase(szFeature, u"InputBin")) m_iInputBinIndex = i;
      if (EqualNoCase(szFeature, u"CVPicMend")) {
        m_iPhotoRepairIndex = i;
        // This selection comes in addition to the general steps below, which run for this feature
        // too.
        CCVCommon::ISelectOptionIndex(p, u"CVPicMend", i, kUpdateMode);
      }
      // A hidden or disabled option is made available and committed first, before the selection is
      // moved to it.
      if ((pParam->Flags & bBoth) != 0) {
        pParam->Flags &= BYTE(~bBoth);
        pItem->Flags |= OPTIF_CHANGED;
        CCVCommon::LUpdateUISetting(p, pItem, DWORD(i), kUpdateMode);
      }
      pItem->Sel = i;
      pItem->Flags |= OPTIF_CHANGED;
      VCommitUnmarked(p, pItem, pParam, i);
      return;
    case kEnableOption:
      if ((pParam->Flags & bBoth) == 0) return;
      pParam->Flags &= BYTE(~bBoth);
      pItem->Flags |= OPTIF_CHANGED;
      VCommitUnmarked(p, pItem, pParam, i);
      return;
    case kDisableOption:
      // Tests its own flag alone, so a hidden option can be disabled as well, unlike a whole item.
      if ((pParam->Flags & OPTPF_DISABLED) != 0) return;
      pParam->Flags |= OPTPF_DISABLED;
      break;
    case kHideOption:
      if ((pParam->Flags & OPTPF_HIDE) != 0) return;
      pParam->Flags |= OPTPF_HIDE;
      break;
    default:
      return;
  }
  // Shared end of disabling and hiding. The item's selection is not moved here, even if it points
  // at this option.
  pItem->Flags |= OPTIF_CHANGED;
  CCVCommon::LUpdateUISetting(p, pItem, DWORD(i), kUpdateMode);
}

// The names that "call" acts on inside a body (the general handling of
// "call" follows the body, VRunMacroCalls).
void CCVXmlRules::VExecuteCall(LPCWSTR pszText, OEMCUIPPARAM* p) {
  std::u16string_view text = pszText;
  std::u16string option;
  // The option read here is just a gate: the macro is called without it, and not at all when the
  // feature has no current option. The branches below work the same way.
  if (StartsNoCase(text, u"macro_PrintQualityGroup_PQGroup")) {
    if (CurrentOption(p, u"MediaType", &option)) BCallMacro(pszText, nullptr, p);
  } else if (StartsNoCase(text, u"macro_CVOptimizeFor")) {
    if (CurrentOption(p, u"CVOptimizeFor", &option)) BCallMacro(pszText, nullptr, p);
  } else if (StartsNoCase(text, u"macro_POP_UP")) {
    // Raises the flag without running the named macro. HExecuteSwitch or BCallMacro acts on it
    // once the body has ended.
    m_Warning.iActive = 1;
  } else if (EqualNoCase(text, u"macro_FaceControl_to_PaperSize")) {
    // The PDL type decides which keyword is asked for the paper. If it cannot be read, the call is
    // dropped and the last error is set.
    DWORD dwPdl = 0;
    if (p == nullptr || p->pOEMDM == nullptr || !BReadPdlType(p, &dwPdl)) {
      SetLastError(ERROR_INVALID_DATA);
      return;
    }
    if (CurrentOption(p, dwPdl == CV_PDL_PS ? u"PageSize" : u"PaperSize", &option))
      BCallMacro(pszText, nullptr, p);
  } else if (EqualNoCase(text, u"macro_FaceControl_to_MediaType")) {
    if (CurrentOption(p, u"MediaType", &option)) BCallMacro(pszText, nullptr, p);
  } else if (EqualNoCase(text, u"macro_InstalledPenSet_Premium") ||
             EqualNoCase(text, u"macro_InstalledPenSet_PremiumHighGloss") ||
             EqualNoCase(text, u"macro_InstalledPenSet_PremiumPlusPhoto")) {
    if (CurrentOption(p, u"CVInstalledPrintCartridges", &option)) BCallMacro(pszText, nullptr, p);
  }
}

// Runs the media type macros for the present selection. Nothing happens without loaded rules or a
// current MediaType option.
void VRunMediaTypeMacros(CCVXmlRules* pRules, OEMCUIPPARAM* p) {
  if (pRules == nullptr || !pRules->BIsLoaded()) return;
  std::u16string option;
  if (CurrentOption(p, u"MediaType", &option)) pRules->BRunFeatureMacros(u"MediaType", option.c_str(), p);
}
