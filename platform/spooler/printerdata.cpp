// Printer data: values in keys of a printer, plain (key "PrinterDriverData")
// and keyed, enumerated in the order they were made.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"

namespace cvx::spooler {
namespace {

// The functions without a key name work on this key, so their values can also be reached through
// the Ex functions by naming it.
const char16_t kPlainKey[] = u"PrinterDriverData";
// The two name limits count UTF-16 units without the terminator; the data limit counts bytes,
// 16777216 of them.
const size_t kMaxKeyPart = 255;
const size_t kMaxValueName = 16383;
const size_t kMaxData = 16u << 20;

// "a\b" gives "a" and "b". An empty part is refused wherever it stands, as in "\a", "a\\b" or
// "a\". After a refusal the list may hold the parts found so far.
bool SplitKey(std::u16string_view path, std::vector<std::u16string>* parts) {
  parts->clear();
  if (path.empty()) return false;
  size_t start = 0;
  // The test includes the end of the path so that a trailing backslash is noticed: in "a\" the
  // second round starts at 2, the length, and finds an empty part. For "a" the next start is 2,
  // past the length 1, and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view part = path.substr(start, end - start);
    if (part.empty() || part.size() > kMaxKeyPart) return false;
    parts->emplace_back(part);
    start = end + 1;
  }
  return true;
}

// An empty list gives the root itself, which DeletePrinterKeyW needs as the parent of a top-level
// key. The result points into the tree, so it holds only while the lists of keys on its path stay
// as they are.
DataKey* FindKeyPath(DataKey& root, const std::vector<std::u16string>& parts) {
  DataKey* k = &root;
  for (const auto& part : parts) {
    k = k->FindKey(part);
    if (!k) return nullptr;
  }
  return k;
}

// Makes each missing level on the way down. Callers run it on a copy of the record, so keys made
// here do not stay behind when the save fails.
DataKey* CreateKeyPath(DataKey& root, const std::vector<std::u16string>& parts) {
  DataKey* k = &root;
  for (const auto& part : parts) {
    DataKey* next = k->FindKey(part);
    if (!next) {
      k->keys.push_back(DataKey{part, {}, {}});
      // Taken after the push, which may move the keys of this level. The parent stays valid, since
      // it lies in the list one level up.
      next = &k->keys.back();
    }
    k = next;
  }
  return k;
}

// The printer of a handle for reading; the error code when there is none.
// The printer of a handle, for its data: null (and the error) when there is
// none or its data cannot be read (PrinterRecord::DataError).
PrinterRecord* ReadablePrinter(State& s, HANDLE h, DWORD* error) {
  // The record belongs to the locked state, so callers must keep their lock for as long as they
  // use the pointer.
  PrinterHandle* handle = FindHandle(s, h);
  PrinterRecord* p = HandlePrinter(s, handle);
  if (!p) *error = GetLastError();
  else if ((*error = p->DataError()) != ERROR_SUCCESS) return nullptr;
  return p;
}

// Like ReadablePrinter, but the handle must also have the right to administer. That is tested
// before the state of the data, so a caller without the right gets ERROR_ACCESS_DENIED in either
// case.
PrinterRecord* WritablePrinter(State& s, HANDLE h, DWORD* error) {
  PrinterHandle* handle = FindHandle(s, h);
  PrinterRecord* p = HandlePrinter(s, handle);
  if (!p) {
    *error = GetLastError();
    return nullptr;
  }
  if (!CanAdminister(*handle)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if ((*error = p->DataError()) != ERROR_SUCCESS) return nullptr;
  return p;
}

// Type and size are set even when the data does not fit, so a caller can ask with size 0 and call
// again. A 12-byte value with room for 8 reports 12, copies nothing and returns ERROR_MORE_DATA.
DWORD CopyOut(const DataValue& v, LPDWORD pType, LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  if (pType) *pType = v.type;
  *pcbNeeded = static_cast<DWORD>(v.data.size());
  // An empty value needs no buffer and succeeds with a null one.
  if (v.data.size() > nSize || (!pData && !v.data.empty())) return ERROR_MORE_DATA;
  if (!v.data.empty()) memcpy(pData, v.data.data(), v.data.size());
  return ERROR_SUCCESS;
}

// Values the spooler answers itself on a printer handle.
bool SpoolerValue(HANDLE h, std::u16string_view key, std::u16string_view name, DataValue* out) {
  // The rest of the name is the data type asked about: "PrintProcCaps_RAW" asks for "RAW". The
  // prefix alone is not answered here.
  const std::u16string_view prefix = u"PrintProcCaps_";
  if (!cvx::base::EqualsNoCase(key, kPlainKey) || name.size() <= prefix.size() ||
      !cvx::base::EqualsNoCase(name.substr(0, prefix.size()), prefix))
    return false;
  std::u16string processor;
  {
    // The lock covers only the lookup. The processor's name is copied because the record must not
    // be used once the lock is gone.
    Locked s;
    PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, h));
    // Not reported as an error here: GetValue goes on to its own lookup, which finds the fitting
    // code for the handle.
    if (!p) return false;
    processor = p->printProcessor;
  }
  PRINTPROCESSOR_CAPS_1 caps{};
  if (!ProcessorCaps(processor, name.substr(prefix.size()), &caps)) return false;
  out->name = std::u16string(name);
  out->type = REG_BINARY;
  out->data.assign(reinterpret_cast<BYTE*>(&caps), reinterpret_cast<BYTE*>(&caps) + sizeof caps);
  return true;
}

// Values of the print server (a handle opened with no printer name).
bool ServerValue(State& s, std::u16string_view name, DataValue* out) {
  // The terminator is part of the data: "x64" takes (3 + 1) * 2 = 8 bytes.
  auto sz = [&](std::u16string text) {
    out->type = REG_SZ;
    out->data.assign(reinterpret_cast<const BYTE*>(text.c_str()),
                     reinterpret_cast<const BYTE*>(text.c_str()) + (text.size() + 1) * sizeof(WCHAR));
  };
  auto dword = [&](DWORD v) {
    out->type = REG_DWORD;
    out->data.assign(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
  };
  if (cvx::base::EqualsNoCase(name, u"DefaultSpoolDirectory")) sz(s.spoolDirW + u"\\PRINTERS");
  else if (cvx::base::EqualsNoCase(name, u"Architecture")) sz(u"x64");
  else if (cvx::base::EqualsNoCase(name, u"MajorVersion")) dword(3);
  else if (cvx::base::EqualsNoCase(name, u"MinorVersion")) dword(0);
  else return false;
  out->name = std::u16string(name);
  return true;
}

// Answers come from three places in this order: values the spooler works out, values of the server
// for a server handle, and the printer's stored data. A stored value is therefore hidden when
// SpoolerValue answers to its name.
DWORD GetValue(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
               LPDWORD pcbNeeded) {
  if (!pcbNeeded || !pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
  // A null name is read as the empty name. SetValue and DeleteValue refuse null instead.
  std::u16string_view name = pValueName ? pValueName : u"";
  DataValue answered;
  if (SpoolerValue(hPrinter, pKeyName, name, &answered)) return CopyOut(answered, pType, pData, nSize, pcbNeeded);
  Locked s;
  PrinterHandle* handle = FindHandle(*s, hPrinter);
  if (!handle) return ERROR_INVALID_HANDLE;
  // A server handle has no keys, so the key name must be given but does not affect the answer.
  if (handle->kind == HandleKind::Server) {
    if (!ServerValue(*s, name, &answered)) return ERROR_FILE_NOT_FOUND;
    return CopyOut(answered, pType, pData, nSize, pcbNeeded);
  }
  DWORD error = ERROR_SUCCESS;
  PrinterRecord* p = ReadablePrinter(*s, hPrinter, &error);
  if (!p) return error;
  std::vector<std::u16string> parts;
  if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
  DataKey* key = FindKeyPath(p->Data(), parts);
  // A missing key and a missing value look the same to the caller: ERROR_FILE_NOT_FOUND.
  DataValue* v = key ? key->FindValue(name) : nullptr;
  if (!v) return ERROR_FILE_NOT_FOUND;
  return CopyOut(*v, pType, pData, nSize, pcbNeeded);
}

// The change is made on a copy of the record, saved, then moved into the live one and last
// mirrored. When the save fails, neither the live record nor the mirror has changed.
DWORD SetValue(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  if (!pKeyName || !*pKeyName || !pValueName) return ERROR_INVALID_PARAMETER;
  // Null data is allowed only with length 0, which sets an empty value.
  if ((!pData && cbData) || cbData > kMaxData || cvx::base::WLen(pValueName) > kMaxValueName)
    return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> parts;
  if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
  Locked s;
  DWORD error = ERROR_SUCCESS;
  PrinterRecord* p = WritablePrinter(*s, hPrinter, &error);
  if (!p) return error;
  // A value set as it stands changes nothing: the file is not written (the
  // driver's probes for write access set the same value at every opening),
  // and the registry's copy only where it differs (a write to it failed).
  DataKey* now = FindKeyPath(p->Data(), parts);
  const DataValue* same = now ? now->FindValue(pValueName) : nullptr;
  if (same && same->type == Type && same->data.size() == cbData &&
      (cbData == 0 || memcmp(same->data.data(), pData, cbData) == 0)) {
    MirrorDataValue(p->name, parts, *same);
    return ERROR_SUCCESS;
  }
  PrinterRecord updated = *p;
  DataKey* key = CreateKeyPath(updated.Data(), parts);
  DataValue* v = key->FindValue(pValueName);
  if (!v) {
    // Added at the end, so the values already there keep their index in EnumPrinterDataW.
    key->values.push_back(DataValue{pValueName, 0, {}, {}});
    v = &key->values.back();
  }
  v->type = Type;
  v->data.assign(pData, pData + cbData);
  // Copied because v points into the updated record, which is moved away before the mirror call.
  DataValue mirrored = *v;
  error = SavePrinter(*s, updated);
  if (error) return error;
  *p = std::move(updated);
  MirrorDataValue(p->name, parts, mirrored);
  return ERROR_SUCCESS;
}

// Follows the order of SetValue: copy, save, move, mirror. The key stays even when its last value
// goes.
DWORD DeleteValue(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  if (!pKeyName || !*pKeyName || !pValueName) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> parts;
  if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
  Locked s;
  DWORD error = ERROR_SUCCESS;
  PrinterRecord* p = WritablePrinter(*s, hPrinter, &error);
  if (!p) return error;
  // (looked for first: a value that is not there changes nothing)
  DataKey* present = FindKeyPath(p->Data(), parts);
  if (!present || !present->FindValue(pValueName)) return ERROR_FILE_NOT_FOUND;
  PrinterRecord updated = *p;
  // Looked up again in the copy, since the pointer found above leads into the live record. It must
  // exist, as the copy has the same keys.
  DataKey* key = FindKeyPath(updated.Data(), parts);
  std::u16string_view name = pValueName;
  // The remaining values keep their order and close the gap: after value 1 of three is deleted,
  // value 2 becomes value 1. A caller that deletes while counting an index up would skip it.
  key->values.erase(std::remove_if(key->values.begin(), key->values.end(),
                                   [&](const DataValue& v) { return cvx::base::EqualsNoCase(v.name, name); }),
                    key->values.end());
  error = SavePrinter(*s, updated);
  if (error) return error;
  *p = std::move(updated);
  MirrorDeleteDataValue(p->name, parts, std::u16string(name));
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
  return GetValue(hPrinter, kPlainKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded) {
  return GetValue(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetValue(hPrinter, kPlainKey, pValueName, Type, pData, cbData);
}

DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                        DWORD cbData) {
  return SetValue(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeleteValue(hPrinter, kPlainKey, pValueName);
}

DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  return DeleteValue(hPrinter, pKeyName, pValueName);
}

// The caller counts dwIndex up from 0 until ERROR_NO_MORE_ITEMS. With both buffer sizes 0 the call
// instead reports sizes that suffice for each value of the key.
DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
                       LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData) {
  if (!pcbValueName || !pcbData) return ERROR_INVALID_PARAMETER;
  Locked s;
  DWORD error = ERROR_SUCCESS;
  PrinterRecord* p = ReadablePrinter(*s, hPrinter, &error);
  if (!p) return error;
  DataKey* key = p->Data().FindKey(kPlainKey);
  if (cbValueName == 0 && cbData == 0) {
    // The largest name and data of the key.
    DWORD maxName = 0, maxData = 0;
    if (key) {
      for (const DataValue& v : key->values) {
        // The two maxima are independent and may come from different values. Names count in bytes
        // with the terminator, so "Tray" needs (4 + 1) * 2 = 10.
        maxName = std::max<DWORD>(maxName, static_cast<DWORD>((v.name.size() + 1) * sizeof(WCHAR)));
        maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
      }
    }
    // The index counts for the size query too, so a key without values gives ERROR_NO_MORE_ITEMS
    // and leaves both sizes unset.
    if (!key || dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    *pcbValueName = maxName;
    *pcbData = maxData;
    return ERROR_SUCCESS;
  }
  if (!key || dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const DataValue& v = key->values[dwIndex];
  DWORD nameBytes = static_cast<DWORD>((v.name.size() + 1) * sizeof(WCHAR));
  *pcbValueName = nameBytes;
  *pcbData = static_cast<DWORD>(v.data.size());
  if (pType) *pType = v.type;
  // Both buffers are checked before either is filled, so a failed call copies nothing; the sizes
  // and the type are already set for the next try.
  if (cbValueName < nameBytes || !pValueName || cbData < v.data.size() || (!pData && !v.data.empty()))
    return ERROR_MORE_DATA;
  memcpy(pValueName, v.name.c_str(), nameBytes);
  if (!v.data.empty()) memcpy(pData, v.data.data(), v.data.size());
  return ERROR_SUCCESS;
}

DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                         LPDWORD pcbEnumValues, LPDWORD pnEnumValues) {
  if (!pcbEnumValues || !pnEnumValues || !pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
  *pnEnumValues = 0;
  std::vector<std::u16string> parts;
  if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
  std::vector<DataValue> values;
  {
    Locked s;
    DWORD error = ERROR_SUCCESS;
    PrinterRecord* p = ReadablePrinter(*s, hPrinter, &error);
    if (!p) return error;
    DataKey* key = FindKeyPath(p->Data(), parts);
    if (!key) return ERROR_FILE_NOT_FOUND;
    // Copied so that the packing can run after the lock is released, whatever happens to the
    // record meanwhile.
    values = key->values;
  }
  BOOL ok = PackRecords(values.size(), sizeof(PRINTER_ENUM_VALUESW), pEnumValues, cbEnumValues, pcbEnumValues,
                        [&](Packer& pk, BYTE* out, size_t i) {
                          auto* r = reinterpret_cast<PRINTER_ENUM_VALUESW*>(out);
                          const DataValue& v = values[i];
                          r->pValueName = pk.Str(v.name);
                          r->cbValueName = static_cast<DWORD>((v.name.size() + 1) * sizeof(WCHAR));
                          r->dwType = v.type;
                          // An empty value gets a null pointer together with cbData 0.
                          r->pData = v.data.empty() ? nullptr : pk.Bytes(v.data.data(), v.data.size(), 8);
                          r->cbData = static_cast<DWORD>(v.data.size());
                        });
  // A small buffer is reported with the code the other data functions use for it. The count is
  // still 0 at this point.
  if (!ok) return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ERROR_MORE_DATA : GetLastError();
  *pnEnumValues = static_cast<DWORD>(values.size());
  return ERROR_SUCCESS;
}

// Lists the direct subkeys only, as names that each end in a zero, with one more zero after the
// last. Deeper levels need a call for each subkey.
DWORD EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey, LPDWORD pcbSubkey) {
  if (!pcbSubkey || !pKeyName) return ERROR_INVALID_PARAMETER;
  std::u16string all;
  {
    Locked s;
    DWORD error = ERROR_SUCCESS;
    PrinterRecord* p = ReadablePrinter(*s, hPrinter, &error);
    if (!p) return error;
    DataKey* key = &p->Data();
    // An empty name means the root, which SplitKey would refuse, so it is handled without it.
    if (*pKeyName) {
      std::vector<std::u16string> parts;
      if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
      key = FindKeyPath(p->Data(), parts);
      if (!key) return ERROR_FILE_NOT_FOUND;
    }
    for (const DataKey& k : key->keys) {
      all += k.name;
      all.push_back(0);
    }
  }
  // Keys "A" and "Bc" give A, 0, B, c, 0, 0: six units, 12 bytes.
  all.push_back(0);
  // Without subkeys only the closing zero is there; a second one makes the list end in two zeros
  // as it otherwise does, 4 bytes in all.
  if (all.size() == 1) all.push_back(0);
  DWORD needed = static_cast<DWORD>(all.size() * sizeof(WCHAR));
  *pcbSubkey = needed;
  if (!pSubkey || cbSubkey < needed) return ERROR_MORE_DATA;
  memcpy(pSubkey, all.data(), needed);
  return ERROR_SUCCESS;
}

// Removes a key with everything below it. An empty name removes all top-level keys, the one for
// plain values included.
DWORD DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName) {
  if (!pKeyName) return ERROR_INVALID_PARAMETER;
  Locked s;
  DWORD error = ERROR_SUCCESS;
  PrinterRecord* p = WritablePrinter(*s, hPrinter, &error);
  if (!p) return error;
  PrinterRecord updated = *p;
  std::vector<std::u16string> parts;
  std::vector<std::u16string> removed;  // top-level keys that go
  if (!*pKeyName) {
    // The names are noted before the list is cleared, because the mirror has to be told of each
    // one after the save.
    for (const DataKey& k : updated.Data().keys) removed.push_back(k.name);
    updated.Data().keys.clear();
  } else {
    if (!SplitKey(pKeyName, &parts)) return ERROR_INVALID_PARAMETER;
    // The last part is split off to find the parent, whose list holds the key. For a top-level key
    // no parts remain and the parent is the root.
    std::u16string last = parts.back();
    parts.pop_back();
    DataKey* parent = FindKeyPath(updated.Data(), parts);
    if (!parent || !parent->FindKey(last)) return ERROR_FILE_NOT_FOUND;
    parent->keys.erase(std::remove_if(parent->keys.begin(), parent->keys.end(),
                                      [&](const DataKey& k) { return cvx::base::EqualsNoCase(k.name, last); }),
                       parent->keys.end());
    // Put back so that the mirror gets the whole path. It also leaves the list non-empty, which
    // below tells this case from the removal of all keys.
    parts.push_back(last);
  }
  error = SavePrinter(*s, updated);
  if (error) return error;
  *p = std::move(updated);
  if (parts.empty()) {
    for (const auto& k : removed) MirrorDeleteDataKey(p->name, {k});
  } else {
    MirrorDeleteDataKey(p->name, parts);
  }
  return ERROR_SUCCESS;
}

}  // extern "C"
