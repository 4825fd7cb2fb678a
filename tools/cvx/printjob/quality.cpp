// The print quality as the printer's own pages choose it (quality.h).
#include "tools/cvx/printjob/quality.h"

#include <algorithm>
#include <optional>

#include "common/cvcommon.h"
#include "common/xmlhelper.h"
#include "platform/base/codepage.h"
#include "platform/base/memory.h"
#include "platform/base/wstring.h"
#include "platform/com/oleauto.h"

namespace cvx::tool {
namespace {

using cvx::unidrv::Feature;
using cvx::unidrv::PrinterDescription;

// The nodes `query` selects below `node`, each with a reference of its own.
std::vector<IXMLDOMNode*> Children(IXMLDOMNode* node, const char16_t* query) {
  std::vector<IXMLDOMNode*> out;
  BSTR q = SysAllocString(query);
  IXMLDOMNodeList* list = nullptr;
  if (q != nullptr && SUCCEEDED(node->selectNodes(q, &list)) && list != nullptr) {
    IXMLDOMNode* n = nullptr;
    while (list->nextNode(&n) == S_OK && n != nullptr) out.push_back(n);
    list->Release();
  }
  SysFreeString(q);
  return out;
}

std::u16string Text(IXMLDOMNode* node) {
  BSTR b = nullptr;
  std::u16string text;
  if (SUCCEEDED(node->get_text(&b)) && b != nullptr) text = b;
  SysFreeString(b);
  return text;
}

void ReleaseAll(std::vector<IXMLDOMNode*>* nodes) {
  for (IXMLDOMNode* n : *nodes) n->Release();
  nodes->clear();
}

bool Same(const std::string& a, const std::string& b) {
  return cvx::base::EqualsNoCase(cvx::base::Utf8ToWide(a), cvx::base::Utf8ToWide(b));
}

// The index of option `keyword` of feature `f` (ignoring case).
std::optional<size_t> IndexOf(const Feature& f, const std::string& keyword) {
  for (size_t i = 0; i < f.RealOptionCount(); ++i)
    if (Same(f.options[i].keyword, keyword)) return i;
  return std::nullopt;
}

}  // namespace

QualityGroups ReadQualityGroups(HANDLE h, const PrinterDescription& d) {
  QualityGroups groups;
  const Feature* group = d.FindFeature("PrintQualityGroup");
  const Feature* helper = d.FindFeature("CVXMLFileUsed");
  if (!group || !helper || helper->options.empty() || !d.FindFeature("PrintQuality")) return groups;
  LPWSTR path = nullptr;
  const std::u16string file = cvx::base::Utf8ToWide(helper->Default().keyword);
  if (!CCVCommon::BGetDriverFilePath(h, &path, file.c_str()) || path == nullptr) return groups;
  CCVXmlHelper xml(path);
  LocalFree(path);
  IXMLDOMNode* macro = nullptr;
  if (!xml.BIsLoaded() || !xml.BFindNodeByName(xml.PMacroList(), u"macro_PQGroup", &macro) || macro == nullptr)
    return groups;
  // The macro's switch on the group: each case selects its group's quality.
  std::vector<IXMLDOMNode*> switches = Children(macro, u"switch");
  for (IXMLDOMNode* s : switches) {
    std::vector<IXMLDOMNode*> names = Children(s, u"name");
    const bool onGroup = !names.empty() && cvx::base::EqualsNoCase(Text(names.front()), u"PrintQualityGroup");
    ReleaseAll(&names);
    if (!onGroup) continue;
    std::vector<IXMLDOMNode*> cases = Children(s, u"case");
    for (IXMLDOMNode* c : cases) {
      std::vector<IXMLDOMNode*> caseName = Children(c, u"name");
      std::vector<IXMLDOMNode*> selects = Children(c, u"select_option");
      const std::string name = caseName.empty() ? std::string() : cvx::base::WideToUtf8(Text(caseName.front()));
      for (IXMLDOMNode* sel : selects) {
        const std::string text = cvx::base::WideToUtf8(Text(sel));
        const size_t dot = text.find('.');
        if (dot == std::string::npos || !Same(text.substr(0, dot), "PrintQuality")) continue;
        if (IndexOf(*group, name) && !std::any_of(groups.begin(), groups.end(), [&](const auto& g) {
              return Same(g.first, name);
            }))
          groups.emplace_back(group->options[*IndexOf(*group, name)].keyword, text.substr(dot + 1));
        break;
      }
      ReleaseAll(&caseName);
      ReleaseAll(&selects);
    }
    ReleaseAll(&cases);
  }
  ReleaseAll(&switches);
  macro->Release();
  // in the groups' order
  std::sort(groups.begin(), groups.end(),
            [&](const auto& a, const auto& b) { return *IndexOf(*group, a.first) < *IndexOf(*group, b.first); });
  return groups;
}

std::vector<std::string> OfferedQualities(const PrinterDescription& d, const QualityGroups& groups) {
  std::vector<std::string> out;
  const Feature* quality = d.FindFeature("PrintQuality");
  if (!quality) return out;
  for (size_t i = 0; i < quality->RealOptionCount(); ++i) {
    const std::string& keyword = quality->options[i].keyword;
    if (groups.empty() ||
        std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return Same(g.second, keyword); }))
      out.push_back(keyword);
  }
  return out;
}

std::string ChooseQualityAsThePages(const PrinterDescription& d, const QualityGroups& groups,
                                    const std::string& quality, const std::string& printer,
                                    cvx::unidrv::Selection* selection) {
  const Feature* qualities = d.FindFeature("PrintQuality");
  const Feature* group = d.FindFeature("PrintQualityGroup");
  if (groups.empty() || !qualities || !group) return {};
  const std::optional<size_t> qi = IndexOf(*qualities, quality);
  if (!qi) return {};
  // The groups that give the quality; the one in the quality's own place
  // first (the slider takes a quality's place in the list for its group).
  std::vector<size_t> giving;
  for (const auto& [g, q] : groups)
    if (Same(q, quality)) giving.push_back(*IndexOf(*group, g));
  if (giving.empty()) {
    std::string offered;
    for (const std::string& q : OfferedQualities(d, groups)) offered += (offered.empty() ? "" : ", ") + q;
    return "PrintQuality=" + quality + " is not offered by the printing preferences of \"" + printer +
           "\": their print-quality groups give " + offered;
  }
  size_t chosen = giving.front();
  if (std::find(giving.begin(), giving.end(), *qi) != giving.end()) chosen = *qi;
  ChooseGroupAsThePages(d, groups, chosen, selection);
  return {};
}

void ChooseGroupAsThePages(const PrinterDescription& d, const QualityGroups& groups, size_t chosen,
                           cvx::unidrv::Selection* selection) {
  const Feature* group = d.FindFeature("PrintQualityGroup");
  const Feature* qualities = d.FindFeature("PrintQuality");
  if (!group || chosen >= group->RealOptionCount()) return;
  auto select = [&](const char* feature, size_t option) {
    if (auto fi = d.FeatureIndex(feature); fi && option < d.Features()[*fi].RealOptionCount())
      (*selection)[*fi] = option;
  };
  auto select_keyword = [&](const char* feature, const char* option) {
    if (auto o = d.Find(feature, option)) (*selection)[o->feature] = o->option;
  };
  select("PrintQualityGroup", chosen);
  // the quality the group gives
  for (const auto& [g, q] : groups)
    if (Same(g, group->options[chosen].keyword) && qualities)
      if (std::optional<size_t> qi = IndexOf(*qualities, q)) select("PrintQuality", *qi);
  // The slider's stops are its feature's options, one for each group in
  // the groups' order; a group beyond them is one of the custom options'
  // quality levels.
  const Feature* slider = d.FindFeature("StandardPrintQuality");
  if (!slider) slider = d.FindFeature("CVSlider");
  if (!slider || !d.FindFeature("CVQKDPQSettings")) return;
  if (chosen < slider->RealOptionCount()) {
    select("StandardPrintQuality", chosen);
    select("CVSlider", chosen);
    select_keyword("CVQKDPQSettings", "StandardOptions");
  } else {
    select_keyword("CVQKDPQSettings", "CustomOptions");
  }
}

}  // namespace cvx::tool
