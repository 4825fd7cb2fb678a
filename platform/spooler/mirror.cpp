// The printers' registry keys: the key of a printer in HKLM
// "SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>" carries the
// printer's settings as values and its printer data as subkeys ("PrinterDriverData", "PrinterDriverData\<key>",
// and the other keys by their paths), for the readers that look there
// rather than asking the spooler. The spooler's own files stay the record;
// the registry follows each change (a failed registry write leaves the
// spooler's data as it is).
#include <algorithm>

#include "platform/registry/registry.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {
namespace {

const char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";

std::u16string KeyPath(const std::u16string& printer, const std::vector<std::u16string>& parts) {
  std::u16string path = std::u16string(kPrintersKey) + u"\\" + printer;
  for (const auto& p : parts) path += u"\\" + p;
  return path;
}

class Key {
 public:
  explicit Key(const std::u16string& path) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

void SetString(HKEY key, const char16_t* name, const std::u16string& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

void SetDword(HKEY key, const char16_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void WriteKey(const std::u16string& printer, std::vector<std::u16string>& parts, const DataKey& key) {
  {
    Key k(KeyPath(printer, parts));
    if (!k.get()) return;
    for (const DataValue& v : key.values)
      RegSetValueExW(k.get(), v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  }
  for (const DataKey& sub : key.keys) {
    parts.push_back(sub.name);
    WriteKey(printer, parts, sub);
    parts.pop_back();
  }
}

}  // namespace

void MirrorPrinter(const PrinterRecord& p, bool withData) {
  {
    Key k(KeyPath(p.name, {}));
    if (!k.get()) return;
    SetString(k.get(), u"Name", p.name);
    SetString(k.get(), u"Printer Driver", p.driver);
    SetString(k.get(), u"Port", p.port);
    SetString(k.get(), u"Print Processor", p.printProcessor);
    SetString(k.get(), u"Datatype", p.datatype);
    SetString(k.get(), u"Parameters", p.parameters);
    SetString(k.get(), u"Share Name", p.share);
    SetString(k.get(), u"Description", p.comment);
    SetString(k.get(), u"Location", p.location);
    SetDword(k.get(), u"Attributes", p.attributes);
    SetDword(k.get(), u"Priority", p.priority);
  }
  if (!withData) return;
  for (const DataKey& key : p.Data().keys) {
    std::vector<std::u16string> parts{key.name};
    WriteKey(p.name, parts, key);
  }
}

void UnmirrorPrinter(const std::u16string& printer) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, KeyPath(printer, {}).c_str());
}

namespace {

// Whether the registry's copy of a value is the value as it stands.
bool MirroredAsItStands(const std::u16string& path, const DataValue& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::vector<BYTE> copy(value.data.size() + 1);  // one more: a longer copy does not fit
  DWORD type = 0, size = static_cast<DWORD>(copy.size());
  const LONG rc = RegQueryValueExW(key, value.name.c_str(), nullptr, &type, copy.data(), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == value.type && size == value.data.size() &&
         std::equal(value.data.begin(), value.data.end(), copy.begin());
}

}  // namespace

void MirrorDataValue(const std::u16string& printer, const std::vector<std::u16string>& keyParts,
                     const DataValue& value) {
  const std::u16string path = KeyPath(printer, keyParts);
  if (MirroredAsItStands(path, value)) return;
  Key k(path);
  if (k.get())
    RegSetValueExW(k.get(), value.name.c_str(), 0, value.type, value.data.data(),
                   static_cast<DWORD>(value.data.size()));
}

void MirrorDeleteDataValue(const std::u16string& printer, const std::vector<std::u16string>& keyParts,
                           const std::u16string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(printer, keyParts).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

void MirrorDeleteDataKey(const std::u16string& printer, const std::vector<std::u16string>& keyParts) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, KeyPath(printer, keyParts).c_str());
}

}  // namespace cvx::spooler
