// Test fixtures of the engine: a sheet of driver items with a small UI core
// behind it (it answers a feature's current option from what was committed
// and records every commit), and helper documents written to a temporary
// folder.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "platform/cpsui/compstui.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"
#include "testsupport/system_folder.h"

namespace xmltest {

// One commit the core saw: the item's feature, its selection, the item's
// flags and the flags of the selected option at that moment.
struct Commit {
  std::string feature;
  LONG sel;
  DWORD itemFlags;
  BYTE optionFlags;
};

class FakeSheet {
 public:
  struct Feature {
    std::string keyword;
    std::vector<std::u16string> options;
    LONG committed = 0;
  };

  // Features with their option keywords; the first option is selected.
  explicit FakeSheet(std::vector<std::pair<std::string, std::vector<std::u16string>>> features) {
    obj_.core.cbSize = sizeof(OEMUIOBJ);
    obj_.core.pOemUIProcs = &procs_;
    obj_.sheet = this;
    procs_.DrvGetDriverSetting = GetSetting;
    procs_.DrvUpdateUISetting = Update;
    features_.reserve(features.size());
    for (auto& f : features) features_.push_back(Feature{f.first, f.second, 0});
    items_.resize(features_.size());
    types_.resize(features_.size());
    params_.resize(features_.size());
    userData_.resize(features_.size());
    for (size_t i = 0; i < features_.size(); ++i) {
      params_[i].resize(features_[i].options.size());
      for (size_t o = 0; o < params_[i].size(); ++o) {
        params_[i][o].cbSize = sizeof(OPTPARAM);
        params_[i][o].pData = features_[i].options[o].data();
      }
      types_[i].cbSize = sizeof(OPTTYPE);
      types_[i].Count = WORD(params_[i].size());
      types_[i].pOptParam = params_[i].data();
      userData_[i].dwSize = sizeof(USERDATA);
      userData_[i].dwItemID = i;
      userData_[i].pKeyWordName = features_[i].keyword.data();
      items_[i].cbSize = sizeof(OPTITEM);
      items_[i].UserData = reinterpret_cast<ULONG_PTR>(&userData_[i]);
      items_[i].pOptType = &types_[i];
      items_[i].Sel = 0;
    }
    param_.cbSize = sizeof(OEMCUIPPARAM);
    param_.poemuiobj = &obj_.core;
    param_.pDrvOptItems = items_.data();
    param_.cDrvOptItems = DWORD(items_.size());
  }
  FakeSheet(const FakeSheet&) = delete;
  FakeSheet& operator=(const FakeSheet&) = delete;

  OEMCUIPPARAM* Param() { return &param_; }
  OPTITEM& Item(const std::string& keyword) { return items_[Index(keyword)]; }
  OPTPARAM& Option(const std::string& keyword, const std::u16string& option) {
    size_t i = Index(keyword);
    for (size_t o = 0; o < features_[i].options.size(); ++o)
      if (features_[i].options[o] == option) return params_[i][o];
    ADD_FAILURE() << "no option";
    return params_[i][0];
  }
  // Makes an option current, as a user's choice committed earlier would.
  void SetCurrent(const std::string& keyword, const std::u16string& option) {
    size_t i = Index(keyword);
    for (size_t o = 0; o < features_[i].options.size(); ++o) {
      if (features_[i].options[o] != option) continue;
      items_[i].Sel = LONG(o);
      features_[i].committed = LONG(o);
    }
  }
  std::u16string Current(const std::string& keyword) {
    size_t i = Index(keyword);
    return features_[i].options[size_t(features_[i].committed)];
  }
  // Answers for features without an item (read-only values).
  std::map<std::string, std::string> extraSettings;
  std::vector<Commit> commits;
  std::map<std::string, int> reads;  // reads of a feature's option (not the size queries)

 private:
  struct Obj {
    OEMUIOBJ core;
    FakeSheet* sheet;
  };

  size_t Index(const std::string& keyword) const {
    for (size_t i = 0; i < features_.size(); ++i)
      if (features_[i].keyword == keyword) return i;
    ADD_FAILURE() << "no feature " << keyword;
    return 0;
  }

  static BOOL APIENTRY GetSetting(PVOID pdriverobj, PCSTR feature, PVOID out, DWORD cb, PDWORD pcbNeeded,
                                  PDWORD pcReturned) {
    FakeSheet* self = reinterpret_cast<Obj*>(pdriverobj)->sheet;
    if (out != nullptr) self->reads[feature]++;
    std::string value;
    auto extra = self->extraSettings.find(feature);
    if (extra != self->extraSettings.end()) {
      value = extra->second;
    } else {
      for (auto& f : self->features_)
        if (f.keyword == feature) value = cvx::base::WideToUtf8(f.options[size_t(f.committed)]);
    }
    if (value.empty()) {
      *pcbNeeded = 1;
      if (out != nullptr && cb >= 1) static_cast<char*>(out)[0] = 0;
      if (pcReturned) *pcReturned = 0;
      return FALSE;
    }
    *pcbNeeded = DWORD(value.size() + 1);
    if (pcReturned) *pcReturned = 1;
    if (out == nullptr || cb < value.size() + 1) return FALSE;
    std::memcpy(out, value.c_str(), value.size() + 1);
    return TRUE;
  }

  static BOOL APIENTRY Update(PVOID pdriverobj, PVOID pOptItem, DWORD, DWORD) {
    FakeSheet* self = reinterpret_cast<Obj*>(pdriverobj)->sheet;
    auto* item = static_cast<OPTITEM*>(pOptItem);
    size_t i = size_t(item - self->items_.data());
    if (i >= self->items_.size()) return FALSE;
    BYTE optionFlags = item->Sel >= 0 && item->Sel < item->pOptType->Count ? item->pOptType->pOptParam[item->Sel].Flags : 0;
    self->commits.push_back(Commit{self->features_[i].keyword, item->Sel, item->Flags, optionFlags});
    self->features_[i].committed = item->Sel;
    return TRUE;
  }

  Obj obj_{};
  OEMUIPROCS procs_{};
  OEMCUIPPARAM param_{};
  std::vector<Feature> features_;
  std::vector<OPTITEM> items_;
  std::vector<OPTTYPE> types_;
  std::vector<std::vector<OPTPARAM>> params_;
  std::vector<USERDATA> userData_;
};

// A helper document with the component element around the given sections
// (the inside of <helper>), written into the test's temporary folder.
inline std::u16string WriteHelperDocument(const std::string& folder, const std::string& name,
                                          const std::string& sections) {
  std::string path = folder + "/" + name;
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<device><software><component><name>Tobrin</name><helper>\n"
                      << sections << "\n</helper></component></software></device>\n";
  return cvx::base::Utf8ToWide(path);
}

inline std::u16string SampleDocumentPath() {
  return cvx::base::Utf8ToWide(cvxtest::SourceDir() + "/models/office/cvxoffice.xml");
}

}  // namespace xmltest
