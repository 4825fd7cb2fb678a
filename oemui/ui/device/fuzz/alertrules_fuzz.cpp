// The alert rules on a hostile helper document: the rule tree and the
// media-type map are read, every rule name found is looked up for its value
// and text, every map entry is translated both ways. The raw input is also
// decoded as device text, in a small and a large buffer. Deep nesting, huge
// texts, odd numbers and missing parts must end without a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "platform/base/codepage.h"

namespace {

void CollectNames(const CCVAlertRule& r, std::vector<std::u16string>* out, int depth) {
  if (depth > 40 || out->size() > 256) return;
  out->push_back(r.name);
  for (const auto& g : r.groups) {
    for (const auto& d : g->dynamic) out->push_back(d->name);
    for (const auto& n : g->rules) CollectNames(*n, out, depth + 1);
    for (const auto& n : g->ranges) CollectNames(*n, out, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);
  WCHAR small[4], large[300];
  CCVAlertManager::BDecodeDeviceText(bytes.data(), DWORD(bytes.size()), small, 4);
  CCVAlertManager::BDecodeDeviceText(bytes.data(), DWORD(bytes.size()), large, 300);

  static bool fCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!fCom) return 0;
  cvxml::Ref<IXMLDOMDocument> doc;
  if (CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       reinterpret_cast<void**>(doc.Out())) != S_OK)
    return 0;
  std::u16string text = cvx::base::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  BSTR b = SysAllocString(text.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->loadXML(b, &ok);
  SysFreeString(b);
  if (ok != VARIANT_TRUE) return 0;

  CCVAlertManager manager;
  manager.BLoadAlertRules(doc.Get());
  std::vector<std::u16string> names;
  for (const auto& r : manager.Rules()) CollectNames(*r, &names, 0);
  for (const std::u16string& n : names) {
    int v = 0;
    manager.BGetRuleValue(n.c_str(), &v);
    manager.BGetRuleText(n.c_str(), large, 300);
  }
  for (const CCVMediaTypeIdEntry& e : manager.MediaTypeMap()) {
    int id = 0;
    manager.BMediaTypeToId(e.keyword.c_str(), &id);
    manager.BIdToMediaType(e.iId, small, 4);
  }
  return 0;
}
