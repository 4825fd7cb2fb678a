// The rules engine on a hostile helper document: every macro, feature,
// event, pop-up, group and data section the document names is run or read
// on a sheet whose core answers the same option for every feature. Deep
// nesting, cycles and huge texts must end without a crash or a hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/xml/xmlnodes.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Answers in the usual two-call manner. The size needed, 6 bytes for "PLAIN" with its terminator,
// is stored before the buffer is checked, so a caller that passes no buffer or a short one gets
// FALSE but can allocate and ask again.
BOOL APIENTRY AnySetting(PVOID, PCSTR, PVOID out, DWORD cb, PDWORD needed, PDWORD count) {
  static const char kValue[] = "PLAIN";
  *needed = sizeof kValue;
  // The count pointer is optional here, while the size pointer is written without a check and must
  // be valid.
  if (count) *count = 1;
  if (out == nullptr || cb < sizeof kValue) return FALSE;
  std::memcpy(out, kValue, sizeof kValue);
  return TRUE;
}
BOOL APIENTRY AnyUpdate(PVOID, PVOID, DWORD, DWORD) { return TRUE; }

// The texts of every element of that name.
std::vector<std::u16string> Texts(IXMLDOMDocument* doc, const char16_t* query) {
  std::vector<std::u16string> out;
  cvxml::ListRef list = cvxml::SelectAll(doc, query);
  // At most 64 matches are taken, so a document that repeats an element thousands of times cannot
  // multiply the running time of the loops below.
  for (LONG i = 0, n = cvxml::Length(list.Get()); i < n && i < 64; ++i) {
    std::u16string t;
    cvxml::NodeRef node = cvxml::Item(list.Get(), i);
    // The texts are copied out, so the caller's loops do not depend on the node list, which is
    // gone by then.
    if (cvxml::NodeText(node.Get(), &t)) out.push_back(t);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps parallel fuzzing processes from overwriting each other's document; being
  // static, the path is built once and the file is reused by every run.
  static std::string path = "/tmp/fuzz_xmlrules_" + std::to_string(getpid()) + ".xml";
  // Message boxes instead of asynchronous requests; both are answered at once.
  cvx::testing::SetOsVersion(5, 1, 2600);
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // The rules object opens a document by path, so the input has to go through a real file, closed
  // before it is opened again.
  fwrite(data, 1, size, f);
  fclose(f);

  CCVXmlRules rules;
  // Input that does not load as a document ends the run here; everything below needs the opened
  // document.
  if (!rules.BOpen(cvx::base::Utf8ToWide(path).c_str())) return 0;
  static OEMUIPROCS procs{AnySetting, AnyUpdate};
  static OEMUIOBJ obj{sizeof(OEMUIOBJ), &procs};
  OEMCUIPPARAM p{};
  p.cbSize = sizeof p;
  p.poemuiobj = &obj;
  IXMLDOMDocument* doc = rules.PDocument();
  // Each macro name goes through three ways of running it: as a plain macro, as a quality macro
  // and as a pop-up macro.
  for (const std::u16string& name : Texts(doc, u"//macro/name")) {
    rules.BCallMacro(name.c_str(), nullptr, &p);
    rules.BRunQualityMacro(rules.PMacroList(), name.c_str());
    rules.BRunPopupMacro(name.c_str(), nullptr);
  }
  for (const std::u16string& name : Texts(doc, u"//feature/name")) rules.BRunFeatureMacros(name.c_str(), nullptr, &p);
  for (const std::u16string& name : Texts(doc, u"//event/name")) rules.BRunEventMacros(rules.PEventList(), name.c_str());
  for (const std::u16string& name : Texts(doc, u"//case/name")) {
    LPWSTR text = nullptr;
    rules.BGetPrintingResolution(&p, name.c_str(), &text);
  }
  for (const std::u16string& name : Texts(doc, u"//group/*")) {
    cvxml::NodeRef first;
    if (!rules.BFindGroup(first.Out(), &rules, name.c_str())) continue;
    // The pointers start as null and the counts as 0, so a call that fails before it stores a list
    // leaves nothing to free.
    LPWSTR *l1 = nullptr, *l2 = nullptr;
    DWORD c1 = 0, c2 = 0;
    rules.BGetGroupLists(first.Get(), &l1, &l2, &c1, &c2);
    if (l1) CCVCommon::VFreeStringArray(l1, c1);
    if (l2) CCVCommon::VFreeStringArray(l2, c2);
  }
  IXMLDOMNodeList* lists[] = {rules.PRollWidthList(), rules.PQkdRollWidthList(), rules.PQkdRollTypeList(),
                              rules.PDeviceSettingsList(), rules.PPmlList(), rules.PPresetList()};
  for (IXMLDOMNodeList* list : lists) {
    for (LONG i = 0, n = cvxml::Length(list); i < n && i < 64; ++i) {
      cvxml::NodeRef node = cvxml::Item(list, i);
      INT** ids = nullptr;
      FLOAT** values = nullptr;
      DWORD c = 0;
      // A failed read may still have stored its arrays, so they are released whenever the outer
      // pointer is set. The c entries go first, because they are reached through the outer arrays.
      if (rules.BReadBidiOptions(node.Get(), &ids, &values, &c) || ids != nullptr) {
        for (DWORD k = 0; k < c; ++k) {
          LocalFree(ids[k]);
          LocalFree(values[k]);
        }
        LocalFree(ids);
        LocalFree(values);
      }
      INT id = 0;
      rules.BFindBidiOption(node.Get(), 36.0f, &id);
      LPWSTR* settings = nullptr;
      // The counter c is reused; the bidi arrays it measured have been freed by now.
      rules.BReadSettingList(node.Get(), &settings, &c);
      if (settings) CCVCommon::VFreeStringArray(settings, c);
      LPWSTR name = nullptr, oid = nullptr;
      rules.BReadPmlData(node.Get(), &name, &oid);
      if (name) LocalFree(name);
      if (oid) LocalFree(oid);
      WCHAR option[256];
      // The node may have no such child, so the switch evaluation below is also tried with an
      // empty reference.
      cvxml::NodeRef feature = cvxml::SelectOne(node.Get(), u"DocFeature");
      rules.BEvalSwitchOption(feature.Get(), nullptr, option);
    }
  }
  return 0;
}
