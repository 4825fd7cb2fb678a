// cvx printer-data PRINTER [--key KEY]: every printer-data value of a printer
// (or of one key and its subkeys) with its type.
#include <cstdio>
#include <cstring>

#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

// Prints a printer's stored values as text, key by key. The command entry opens the printer and
// picks its starting keys, either the one asked for or each key at the top level. From each, a
// recursive walk prints the key's values and then descends into its subkeys, so the output is
// depth first. Values are decoded by type when their size fits that type and are dumped as hex
// bytes otherwise. A failed read throws, which ends the walk after whatever was already printed.
const char* TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return nullptr;
  }
}

// Works on the UTF-8 bytes: quotes and backslashes get a backslash, and control bytes become hex
// escapes, so a tab prints as \x09 and a value cannot break its output line.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    // Where char is signed, bytes of non-ASCII characters are negative and would pass the
    // control-byte test below; unsigned, they are 0x80 or more and are copied unchanged.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Copies the bytes rather than casting the pointer, so the data needs no 16-bit alignment. An odd
// last byte would be dropped; the callers pass even sizes only.
std::u16string WideData(const BYTE* data, DWORD size) {
  std::u16string text(size / 2, u'\0');
  if (size >= 2) memcpy(text.data(), data, text.size() * 2);
  return text;
}

void Hex(const BYTE* data, DWORD size, const char* indent) {
  for (DWORD i = 0; i < size; i += 16) {
    printf("%s", indent);
    for (DWORD k = i; k < size && k < i + 16; ++k) printf("%s%02x", k == i ? "" : " ", data[k]);
    printf("\n");
  }
}

// Each decoding branch also checks the size, so a malformed value, such as a REG_DWORD of 3 bytes,
// falls through to the hex dump instead of being misread.
void PrintValue(const PRINTER_ENUM_VALUESW& v) {
  std::string name = Utf8(v.pValueName);
  const char* type = TypeName(v.dwType);
  std::string typeText = type ? type : "type " + std::to_string(v.dwType);
  const BYTE* data = v.pData;
  DWORD size = v.cbData;
  printf("  %s = %s", name.empty() ? "(default)" : Quote(Wide(name)).c_str(), typeText.c_str());
  if ((v.dwType == REG_DWORD || v.dwType == REG_DWORD_BIG_ENDIAN) && size == 4) {
    DWORD value;
    memcpy(&value, data, 4);
    // On a little-endian host the stored bytes 00 00 00 2a load as 0x2a000000; the swap gives
    // 0x2a, printed as 42.
    if (v.dwType == REG_DWORD_BIG_ENDIAN) value = __builtin_bswap32(value);
    printf(" 0x%08x (%u)\n", value, value);
    return;
  }
  if (v.dwType == REG_QWORD && size == 8) {
    unsigned long long value;
    memcpy(&value, data, 8);
    printf(" 0x%016llx (%llu)\n", value, value);
    return;
  }
  if ((v.dwType == REG_SZ || v.dwType == REG_EXPAND_SZ) && size % 2 == 0) {
    std::u16string text = WideData(data, size);
    // The text is shown up to its first NUL. Without one, end is npos, substr takes everything and
    // the line is marked.
    size_t end = text.find(u'\0');
    printf(" %s%s\n", Quote(text.substr(0, end)).c_str(), end == std::u16string::npos ? " (not terminated)" : "");
    return;
  }
  if (v.dwType == REG_MULTI_SZ && size % 2 == 0) {
    std::u16string text = WideData(data, size);
    std::vector<std::u16string> items;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(u'\0', start);
      if (end == std::u16string::npos) end = text.size();
      // An empty string ends the list, so a, NUL, b, NUL, NUL gives two items. A last item without
      // its NUL is still kept.
      if (end == start) break;
      items.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    printf(" [");
    for (size_t i = 0; i < items.size(); ++i) printf("%s%s", i ? ", " : "", Quote(items[i]).c_str());
    printf("]\n");
    return;
  }
  printf(" (%u byte%s)\n", size, size == 1 ? "" : "s");
  Hex(data, size, "      ");
}

std::vector<std::u16string> Subkeys(HANDLE printer, const std::u16string& key) {
  DWORD needed = 0;
  DWORD rc = EnumPrinterKeyW(printer, key.c_str(), nullptr, 0, &needed);
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) throw Error("cannot read the keys of \"" + Utf8(key) + "\": " + ErrorText(rc));
  // The extra zero element guarantees that the parsing loop below finds a terminator, even when
  // nothing was returned.
  std::u16string all(needed / 2 + 1, u'\0');
  rc = EnumPrinterKeyW(printer, key.c_str(), all.data(), needed, &needed);
  if (rc != ERROR_SUCCESS) throw Error("cannot read the keys of \"" + Utf8(key) + "\": " + ErrorText(rc));
  std::vector<std::u16string> keys;
  for (size_t start = 0; start < all.size() && all[start];) {
    size_t end = all.find(u'\0', start);
    keys.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

void PrintKey(HANDLE printer, const std::u16string& key, int* values) {
  printf("[%s]\n", Utf8(key).c_str());
  DWORD needed = 0, count = 0;
  DWORD rc = EnumPrinterDataExW(printer, key.c_str(), nullptr, 0, &needed, &count);
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) throw Error("cannot read key \"" + Utf8(key) + "\": " + ErrorText(rc));
  // The entries' name and data pointers lead into this buffer, so it must outlive the printing
  // loop.
  std::vector<BYTE> buffer(needed ? needed : 1);
  rc = EnumPrinterDataExW(printer, key.c_str(), buffer.data(), needed, &needed, &count);
  if (rc != ERROR_SUCCESS) throw Error("cannot read key \"" + Utf8(key) + "\": " + ErrorText(rc));
  auto* list = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) PrintValue(list[i]);
  *values += static_cast<int>(count);
  // Subkeys come back as bare names, so the full path is rebuilt at each level.
  for (const auto& sub : Subkeys(printer, key)) PrintKey(printer, key + u"\\" + sub, values);
}

int RunPrinterData(Args& args) {
  std::optional<std::string> key = args.Option("--key");
  std::string name = args.NextPrinter();
  args.Done();
  Printer printer(name);
  int values = 0;
  if (key) {
    std::u16string wkey = Wide(*key);
    if (wkey.empty()) throw Error("option --key needs a key name");
    DWORD needed = 0, count = 0;
    // Probes the key first so that a missing or invalid name gets its own message; other failures
    // are left to PrintKey, which meets them again.
    DWORD rc = EnumPrinterDataExW(printer.get(), wkey.c_str(), nullptr, 0, &needed, &count);
    if (rc == ERROR_FILE_NOT_FOUND) throw Error("printer \"" + name + "\" has no printer-data key \"" + *key + "\"");
    if (rc == ERROR_INVALID_PARAMETER) throw Error("\"" + *key + "\" is not a valid key name");
    PrintKey(printer.get(), wkey, &values);
    return 0;
  }
  // The empty key name stands for the root, whose direct subkeys are the starting points.
  std::vector<std::u16string> keys = Subkeys(printer.get(), u"");
  if (keys.empty()) {
    printf("printer \"%s\" has no printer data\n", name.c_str());
    return 0;
  }
  for (const auto& k : keys) PrintKey(printer.get(), k, &values);
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(printer_data, "printer-data PRINTER [--key KEY]", "show a printer's data with the types", cvx::tool::RunPrinterData);
