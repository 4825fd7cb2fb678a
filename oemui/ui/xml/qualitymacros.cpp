// The print-quality interpreter: quality macros, event macros and the
// option capture of presets and shortcuts. It never touches the sheet's
// items; it writes CVQUALITYMACROSTATE (and the captured option), which its
// callers read.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/wstring.h"

using cvxml::EqualNoCase;
using cvxml::IsVerb;
using cvxml::NodeRef;

namespace {

// Longest option text that the two parsers below take apart.
constexpr size_t kLongTextCch = 255;

// Copies at most cch - 1 characters and terminates.
void CopyCut(LPWSTR pszField, size_t cch, std::u16string_view text) {
  // cch must be at least 1, since cch - 1 is unsigned and would wrap at 0.
  size_t n = text.size() < cch - 1 ? text.size() : cch - 1;
  std::memcpy(pszField, text.data(), n * sizeof(WCHAR));
  pszField[n] = 0;
}

bool Contains(std::u16string_view text, std::u16string_view keyword) {
  return text.find(keyword) != std::u16string_view::npos;
}

}  // namespace

// Turns the number after the first underscore into an index from 0: "PrintQualityGroup_3" gives 2.
// Digits end at the first other character, so "PrintQualityGroup_3.On" gives 2 as well. No
// underscore, no digit after it, or the number 0 gives -1.
int CCVXmlRules::IGetQualityGroupIndex(LPCWSTR pszText) {
  if (pszText == nullptr) return -1;
  std::u16string_view text = pszText;
  if (text.size() > kLongTextCch) return 0;
  size_t at = text.find(u'_');
  if (at == std::u16string_view::npos) return -1;
  int n = 0;
  bool any = false;
  for (size_t i = at + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Digits are no longer added once n has reached 1000000, so it stays below 10000000 and cannot
    // overflow; callers reject such an index by their range check.
    if (n < 1000000) n = n * 10 + (text[i] - u'0');
    any = true;
  }
  return any ? n - 1 : -1;
}

// Copies what stands between the first and the second dot: "Resolution.600dpi.x" stores "600dpi".
// Without a dot, or with a part that is empty or too long for the field, the field keeps its old
// value; an option is not stored cut.
void CCVXmlRules::VCopyOptionPart(LPCWSTR pszText, LPWSTR pszField) {
  if (pszText == nullptr || pszField == nullptr) return;
  std::u16string_view text = pszText;
  if (text.size() > kLongTextCch) return;
  size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) return;
  std::u16string_view piece = text.substr(dot + 1);
  size_t next = piece.find(u'.');
  if (next != std::u16string_view::npos) piece = piece.substr(0, next);
  if (piece.empty() || piece.size() >= CV_QUALITY_OPTION_CCH) return;
  CopyCut(pszField, CV_QUALITY_OPTION_CCH, piece);
}

BOOL CCVXmlRules::BGetCountryCodeText(LPWSTR pszText) {
  if (pszText == nullptr) return TRUE;
  // The caller's buffer must hold 16 characters; a 32-bit number takes at most 11 and the
  // terminator.
  _snwprintf(pszText, 16, u"%d", IGetUserCountryCode());
  return TRUE;
}

// Runs the verbs of the first macro with this name, ignoring case. The answer says only that the
// macro was found, not that a verb had an effect.
BOOL CCVXmlRules::BRunQualityMacro(IXMLDOMNodeList* pMacros, LPCWSTR pszMacro) {
  if (pMacros == nullptr || pszMacro == nullptr) return FALSE;
  // A call verb comes back into this function through HRunQualityAction, so macros that call each
  // other in a circle end here.
  if (++m_wQualityDepth > kMaxMacroDepth) {
    --m_wQualityDepth;
    return FALSE;
  }
  BOOL fFound = FALSE;
  // By index: a nested call walks the same list.
  for (LONG i = 0, n = cvxml::Length(pMacros); i < n && !fFound; ++i) {
    NodeRef macro = cvxml::Item(pMacros, i);
    cvxml::ForEachElementChild(macro.Get(), [&](IXMLDOMNode* c) {
      std::u16string name, text;
      if (!cvxml::NodeName(c, &name)) return false;
      if (name == u"name") {
        // Ends the walk of this macro's children only; the outer loop then tries the next macro.
        if (!cvxml::NodeText(c, &text) || !EqualNoCase(text, pszMacro)) return false;
        fFound = TRUE;
        return true;
      }
      // Children before the name are passed over, so a macro's verbs take effect only after its
      // matching name child.
      if (!fFound) return true;
      if (name == u"switch") {
        HRunQualitySwitch(c);
      } else {
        HRunQualityAction(c);
      }
      return true;
    });
  }
  --m_wQualityDepth;
  return fFound;
}

BOOL CCVXmlRules::BRunEventMacros(IXMLDOMNodeList* pEvents, LPCWSTR pszEvent) {
  if (pEvents == nullptr || pszEvent == nullptr) return FALSE;
  BOOL fFound = FALSE;
  for (LONG i = 0, n = cvxml::Length(pEvents); i < n && !fFound; ++i) {
    NodeRef event = cvxml::Item(pEvents, i);
    std::vector<std::u16string> macros;
    cvxml::ForEachElementChild(event.Get(), [&](IXMLDOMNode* c) {
      std::u16string name, text;
      if (!cvxml::NodeName(c, &name)) return false;
      if (name == u"name") {
        if (!cvxml::NodeText(c, &text) || !EqualNoCase(text, pszEvent)) return false;
        fFound = TRUE;
      } else if (fFound && name == u"macro_name" && cvxml::NodeText(c, &text)) {
        // The names are only collected during the walk and run after it, in document order. A name
        // that matches no macro is passed over and does not change the result.
        macros.push_back(std::move(text));
      }
      return true;
    });
    for (const std::u16string& m : macros) BRunQualityMacro(PMacroList(), m.c_str());
  }
  return fFound;
}

// Finds the option a switch would choose by running it with capture on, so that select_option
// verbs also leave their text in m_szCapturedOption. The verbs still change m_Quality as in an
// ordinary run. pszOption needs 256 characters and is left alone when the answer is FALSE.
BOOL CCVXmlRules::BEvalSwitchOption(IXMLDOMNode* pElement, LPCWSTR, LPWSTR pszOption) {
  NodeRef sw = cvxml::SelectOne(pElement, u"switch");
  if (!sw) return FALSE;
  m_fCaptureOption = TRUE;
  // Cleared first, so an option captured by an earlier call cannot pass for this one's result.
  m_szCapturedOption[0] = 0;
  HRunQualitySwitch(sw.Get());
  BOOL fResult = FALSE;
  if (m_szCapturedOption[0] != 0 && pszOption != nullptr) {
    CopyCut(pszOption, 256, m_szCapturedOption);
    fResult = TRUE;
  }
  // Capture must end here, or later macro runs would go on overwriting the captured option.
  m_fCaptureOption = FALSE;
  return fResult;
}

// Picks the value to compare from the switch's name child, then runs the first matching case or
// else the default. A name that is not handled here gives S_FALSE, and then not even case_default
// runs.
HRESULT CCVXmlRules::HRunQualitySwitch(IXMLDOMNode* pSwitch) {
  std::u16string on;
  if (!cvxml::ChildText(pSwitch, u"name", &on) || on.empty()) return S_FALSE;
  WCHAR szCountry[16];
  LPCWSTR pszValue = nullptr;
  if (EqualNoCase(on, u"MediaType")) {
    pszValue = m_Quality.szMediaTypeValue;
  } else if (EqualNoCase(on, u"PrintQualityGroup") || EqualNoCase(on, u"PrintQualityExport")) {
    // This is the value map_option writes, so a mapping made by an earlier verb decides the
    // switches after it.
    pszValue = m_Quality.szExportValue;
  } else if (EqualNoCase(on, u"PrintQualityImport")) {
    // Written by unmap_option, in the same way as the export value by map_option.
    pszValue = m_Quality.szImportValue;
  } else if (EqualNoCase(on, u"LocaleID")) {
    BGetCountryCodeText(szCountry);
    pszValue = szCountry;
  } else {
    return S_FALSE;
  }
  // The value may be rewritten by the verbs it chooses; compare with a copy.
  std::u16string value = pszValue;
  BOOL fMatched = FALSE;
  NodeRef fallback;
  cvxml::ForEachElementChild(pSwitch, [&](IXMLDOMNode* c) {
    std::u16string name;
    cvxml::NodeName(c, &name);
    if (name == u"case") {
      HRunQualityCase(c, FALSE, &fMatched, value.c_str());
      // The first matching case ends the walk, so later cases with the same name do not run.
      return !fMatched;
    }
    // The default is only remembered here and runs after the walk, so it may stand before the
    // cases. Of several, the first is kept, with a reference of its own.
    if (name == u"case_default" && !fallback) {
      c->AddRef();
      fallback = NodeRef(c);
    }
    return true;
  });
  if (!fMatched && fallback) HRunQualityCase(fallback.Get(), TRUE, &fMatched, value.c_str());
  return S_OK;
}

// A case may carry several names, and one match is enough: with the names "Plain" and "Glossy"
// before the verbs, the value "glossy" runs them. Verbs standing before the matching name are
// skipped.
HRESULT CCVXmlRules::HRunQualityCase(IXMLDOMNode* pCase, BOOL fDefault, BOOL* pfMatched, LPCWSTR pszValue) {
  BOOL fMatched = FALSE;
  cvxml::ForEachElementChild(pCase, [&](IXMLDOMNode* c) {
    std::u16string name, text;
    if (!cvxml::NodeName(c, &name) || name.empty()) return false;
    if (name == u"name") {
      // A default has no name to compare, so a name child ends it; the verbs before that child
      // have run already.
      if (fDefault) return false;
      if (cvxml::NodeText(c, &text) && pszValue != nullptr && EqualNoCase(text, pszValue)) fMatched = TRUE;
      return true;
    }
    if (fDefault || fMatched) HRunQualityAction(c);
    return true;
  });
  if (pfMatched != nullptr) *pfMatched = fMatched;
  return S_OK;
}

// Applies one verb to m_Quality. The verb's text names the control or option it acts on; an empty
// text makes it do nothing and gives S_FALSE.
HRESULT CCVXmlRules::HRunQualityAction(IXMLDOMNode* pVerb) {
  std::u16string name, text;
  if (!cvxml::NodeName(pVerb, &name) || name.empty() || !cvxml::NodeText(pVerb, &text) || text.empty())
    return S_FALSE;
  // "part of" a keyword: the text occurs inside it (the keyword itself, too).
  auto partOf = [&](std::u16string_view keyword) { return keyword.find(text) != std::u16string_view::npos; };
  // Null for an index outside the array, so callers must test it. "PrintQualityGroup_1" gives the
  // address of aiGroupHidden[0].
  auto group = [&]() -> INT* {
    int i = IGetQualityGroupIndex(text.c_str());
    return i >= 0 && i < CV_QUALITY_GROUP_COUNT ? &m_Quality.aiGroupHidden[i] : nullptr;
  };
  if (IsVerb(name, u"call")) {
    BRunQualityMacro(PMacroList(), text.c_str());
  } else if (IsVerb(name, u"disable") || IsVerb(name, u"enable")) {
    // The state fields use 0 for enabled, 1 for hidden and 2 for disabled.
    const INT state = IsVerb(name, u"disable") ? 2 : 0;
    // Since the text must lie inside the keyword, a short text can hit several controls: "CV" sets
    // both the turbo and the photo paper state. "PrintQualityGroup_2" is longer than the keyword
    // and changes none of them.
    if (partOf(u"PrintQualityGroup")) m_Quality.iQualityGroupState = state;
    if (partOf(u"CVTurboMode")) m_Quality.iTurboState = state;
    if (partOf(u"CVPhotoPaperPrinting")) m_Quality.iPhotoPaperState = state;
  } else if (IsVerb(name, u"hide")) {
    if (partOf(u"PrintQualityGroup")) m_Quality.iQualityGroupState = 1;
  } else if (IsVerb(name, u"enable_option") || IsVerb(name, u"hide_option")) {
    if (Contains(text, u"PrintQualityGroup")) {
      if (INT* p = group()) *p = IsVerb(name, u"hide_option") ? 1 : 0;
    }
  } else if (IsVerb(name, u"map_option")) {
    CopyCut(m_Quality.szExportValue, CV_QUALITY_VALUE_CCH, text);
  } else if (IsVerb(name, u"unmap_option")) {
    CopyCut(m_Quality.szImportValue, CV_QUALITY_VALUE_CCH, text);
  } else if (IsVerb(name, u"select_option")) {
    if (Contains(text, u"PrintQualityGroup")) {
      int i = IGetQualityGroupIndex(text.c_str());
      // An index out of range keeps the group selected before.
      if (i >= 0 && i < CV_QUALITY_GROUP_COUNT) m_Quality.iSelectedGroup = i;
    }
    // These tests look for the keyword in the text and do not exclude each other.
    // "PrintQualityGroup_2.Best" selects group index 1 and also stores "Best" as print quality,
    // because it contains PrintQuality too.
    if (Contains(text, u"Resolution")) VCopyOptionPart(text.c_str(), m_Quality.szResolution);
    if (Contains(text, u"JCLQuickDots")) VCopyOptionPart(text.c_str(), m_Quality.szQuickDots);
    if (Contains(text, u"QuickDots")) VCopyOptionPart(text.c_str(), m_Quality.szQuickDots);
    if (Contains(text, u"CVLpiSelection")) VCopyOptionPart(text.c_str(), m_Quality.szLpi);
    if (Contains(text, u"PrintQuality")) VCopyOptionPart(text.c_str(), m_Quality.szPrintQuality);
    // Only an ".Off" option is recorded here; other turbo options leave the selection as it was.
    if (Contains(text, u"CVTurboMode") && Contains(text, u".Off")) m_Quality.iTurboSelection = 1;
    if (Contains(text, u"CVPhotoPaperPrinting")) {
      if (Contains(text, u".ChromaLayer")) {
        m_Quality.iPhotoPaperChoice = 0;
      } else if (Contains(text, u".2400x1200dpi")) {
        m_Quality.iPhotoPaperChoice = 1;
      }
    }
    // The whole text is captured, feature name included, cut to 255 characters. A later
    // select_option in the same run replaces it.
    if (m_fCaptureOption) CopyCut(m_szCapturedOption, 256, text);
  }
  // disable_option and anything else: nothing.
  return S_OK;
}
