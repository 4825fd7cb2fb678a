// Test fixture of the rule families: a sheet of driver items (features with
// option keywords and display names, some of them public items with a
// DMPubID) behind a small UI core that answers a feature's current option
// from the committed selection and records each commit, with a working
// private DEVMODE and a public DEVMODE.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/devmode.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/base/codepage.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"

namespace rulestest {

struct Option {
  std::u16string keyword;
  std::u16string name;  // empty: the keyword
};

// The selected field is a zero-based position in options. Reading the feature's setting indexes
// options with it directly, so it has to be below options.size().
struct FeatureSpec {
  std::string keyword;
  std::vector<Option> options;
  BYTE dmPubId = 0;
  int selected = 0;
};

// The driver structures point into one another: param_ to items_, each item to its entry in types_
// and userData_, each type to its params_, and each parameter to a string in names_. The outer
// vectors run parallel to features_, so one index serves them all. None of them may grow or be
// reordered after the constructor.
class RulesSheet {
 public:
  explicit RulesSheet(std::vector<FeatureSpec> features) : features_(std::move(features)) {
    obj_.core.cbSize = sizeof(OEMUIOBJ);
    obj_.core.pOemUIProcs = &procs_;
    obj_.sheet = this;
    procs_.DrvGetDriverSetting = GetSetting;
    procs_.DrvUpdateUISetting = Update;
    const size_t n = features_.size();
    // Every vector gets its final size before the loop takes addresses of its elements, since a
    // later reallocation would leave those pointers dangling.
    items_.resize(n);
    types_.resize(n);
    params_.resize(n);
    names_.resize(n);
    userData_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      auto& f = features_[i];
      names_[i].reserve(f.options.size());
      // All names of a feature are in place before their data pointers are taken below; a short
      // string can hold its text inside the object, so moving it would move the text too.
      for (auto& o : f.options) names_[i].push_back(o.name.empty() ? o.keyword : o.name);
      params_[i].resize(f.options.size());
      for (size_t o = 0; o < f.options.size(); ++o) {
        params_[i][o].cbSize = sizeof(OPTPARAM);
        params_[i][o].pData = names_[i][o].data();
      }
      types_[i].cbSize = sizeof(OPTTYPE);
      types_[i].Type = TVOT_LISTBOX;
      types_[i].Count = WORD(params_[i].size());
      types_[i].pOptParam = params_[i].data();
      userData_[i].dwSize = sizeof(USERDATA);
      userData_[i].dwItemID = i;
      // The keyword is not copied: it stays in features_, which must keep its strings unchanged.
      userData_[i].pKeyWordName = f.keyword.data();
      items_[i].cbSize = sizeof(OPTITEM);
      items_[i].UserData = reinterpret_cast<ULONG_PTR>(&userData_[i]);
      items_[i].pOptType = &types_[i];
      items_[i].Sel = f.selected;
      items_[i].DMPubID = f.dmPubId;
    }
    pub_.dmSize = sizeof(DEVMODEW);
    param_.cbSize = sizeof(OEMCUIPPARAM);
    param_.poemuiobj = &obj_.core;
    param_.pDrvOptItems = items_.data();
    param_.cDrvOptItems = DWORD(items_.size());
    param_.pOEMDM = &work_;
    param_.pPublicDM = &pub_;
    // Both parameter pointers lead to the same block, so a change made through one is seen through
    // the other.
    context.m_pOEMUIParam = &param_;
    context.m_pCallerOEMUIParam = &param_;
    context.m_pUIState = &context.m_UIState;
  }
  // A copy would carry pointers into the original sheet's members.
  RulesSheet(const RulesSheet&) = delete;
  RulesSheet& operator=(const RulesSheet&) = delete;

  OEMCUIPPARAM* Param() { return &param_; }
  OPTITEM& Item(const std::string& keyword) { return items_[Index(keyword)]; }
  // The keyword of the feature's committed option ("" when it has no item).
  std::u16string Current(const std::string& keyword) {
    size_t i = Index(keyword);
    return features_[i].options[size_t(items_[i].Sel)].keyword;
  }
  // Sets the selection directly, without an entry in commits.
  void Select(const std::string& keyword, int option) { items_[Index(keyword)].Sel = option; }
  // The sheet keeps its own copy of the name for pPrinterName to point at, but only borrows the
  // handle; the caller closes it.
  void Printer(HANDLE h, std::u16string name) {
    printerName_ = std::move(name);
    param_.hPrinter = h;
    param_.pPrinterName = printerName_.data();
  }

  std::map<std::string, std::string> extraSettings;  // features without an item
  std::vector<std::string> commits;                  // features committed, in order
  PRIVATEDEVMODE work_{};
  DEVMODEW pub_{};
  CCVUIContext context;

 private:
  // The core comes first so that the OEMUIOBJ pointer given to the callbacks can be cast back to
  // Obj to reach the sheet.
  struct Obj {
    OEMUIOBJ core;
    RulesSheet* sheet;
  };
  size_t Index(const std::string& keyword) const {
    for (size_t i = 0; i < features_.size(); ++i)
      if (features_[i].keyword == keyword) return i;
    // An unknown keyword fails the test but still yields index 0, so the caller goes on with the
    // first feature; that needs a sheet with at least one.
    ADD_FAILURE() << "no feature " << keyword;
    return 0;
  }
  static BOOL APIENTRY GetSetting(PVOID obj, PCSTR feature, PVOID out, DWORD cb, PDWORD pcbNeeded, PDWORD pcReturned) {
    RulesSheet* self = reinterpret_cast<Obj*>(obj)->sheet;
    std::string value;
    auto extra = self->extraSettings.find(feature);
    // An extra setting wins over an item with the same keyword, unless its value is empty, in
    // which case the items are searched.
    if (extra != self->extraSettings.end()) value = extra->second;
    for (size_t i = 0; value.empty() && i < self->features_.size(); ++i)
      if (self->features_[i].keyword == feature)
        value = cvx::base::WideToUtf8(self->features_[i].options[size_t(self->items_[i].Sel)].keyword);
    if (value.empty()) {
      *pcbNeeded = 1;
      if (pcReturned) *pcReturned = 0;
      return FALSE;
    }
    *pcbNeeded = DWORD(value.size() + 1);
    if (pcReturned) *pcReturned = 1;
    // The size is reported before this check, so a caller can ask with a null buffer first: for
    // "Auto" it learns 5, four characters and the terminator.
    if (out == nullptr || cb < value.size() + 1) return FALSE;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return TRUE;
  }
  static BOOL APIENTRY Update(PVOID obj, PVOID pOptItem, DWORD, DWORD) {
    RulesSheet* self = reinterpret_cast<Obj*>(obj)->sheet;
    auto* item = static_cast<OPTITEM*>(pOptItem);
    // The item's position in items_ is also its feature's index.
    size_t i = size_t(item - self->items_.data());
    if (i >= self->items_.size()) return FALSE;
    self->commits.push_back(self->features_[i].keyword);
    return TRUE;
  }

  Obj obj_{};
  OEMUIPROCS procs_{};
  OEMCUIPPARAM param_{};
  std::vector<FeatureSpec> features_;
  std::vector<OPTITEM> items_;
  std::vector<OPTTYPE> types_;
  std::vector<std::vector<OPTPARAM>> params_;
  std::vector<std::vector<std::u16string>> names_;
  std::vector<USERDATA> userData_;
  std::u16string printerName_;
};

// Option lists without display names.
inline std::vector<Option> Options(std::initializer_list<const char16_t*> keywords) {
  std::vector<Option> out;
  // The empty name makes the sheet show the keyword instead.
  for (const char16_t* k : keywords) out.push_back({k, u""});
  return out;
}

}  // namespace rulestest
