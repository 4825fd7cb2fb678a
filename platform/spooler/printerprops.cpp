// Printer properties kept in the printer's data (see printerprops.h).
#include "platform/spooler/printerprops.h"

#include "platform/spooler/internal.h"
#include "platform/unidrv/description.h"

namespace cvx::spooler {
namespace {

using cvx::unidrv::Feature;
using cvx::unidrv::KeywordEquals;

// The one test for what counts as a printer property. InForce and SetPrinterProperties both use
// it, so what can be set is also what is reported.
bool IsPrinterProperty(const Feature& f) {
  return f.installable || f.type == cvx::unidrv::FeatureType::kPrinter;
}

// The saved "Feature=Option" entries (entries of another form are skipped).
std::vector<PrinterProperty> Saved(const std::vector<BYTE>& data) {
  std::vector<PrinterProperty> out;
  // An odd last byte is dropped by the halving. The bytes are copied instead of cast because a
  // byte buffer need not be aligned for 16-bit units.
  std::u16string text(data.size() / 2, u'\0');
  if (!text.empty()) memcpy(text.data(), data.data(), text.size() * 2);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\0', start);
    if (end == std::u16string::npos) end = text.size();
    std::string entry = Narrow(std::u16string_view(text).substr(start, end - start));
    // The first "=" divides the entry, so an option may contain another one. The empty entry
    // before the final terminator has no "=" and drops out here.
    size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) out.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    start = end + 1;
  }
  return out;
}

// The saved value (empty when there is none); ERROR_FILE_CORRUPT when the
// printer's data cannot be read (PrinterRecord::DataError): its saved
// options are not known, and defaults are not what is saved.
DWORD SavedValue(const std::u16string& printer, std::vector<BYTE>* out) {
  out->clear();
  Locked s;
  PrinterRecord* p = s->FindPrinter(printer);
  // A printer that is not found counts as one with nothing saved, not as an error.
  if (!p) return ERROR_SUCCESS;
  if (DWORD error = p->DataError()) return error;
  DataKey* key = p->Data().FindKey(u"PrinterDriverData");
  DataValue* v = key ? key->FindValue(kPrinterPropertiesValue) : nullptr;
  if (v && v->type == REG_MULTI_SZ) *out = v->data;
  return ERROR_SUCCESS;
}

// The options in force: saved ones that the model still has, else defaults.
std::vector<PrinterProperty> InForce(const cvx::unidrv::PrinterDescription& model,
                                     const std::vector<PrinterProperty>& saved) {
  // Gives one entry for each printer property, in the model's order, whatever was saved.
  std::vector<PrinterProperty> out;
  for (const Feature& f : model.Features()) {
    if (!IsPrinterProperty(f)) continue;
    PrinterProperty entry{f.keyword, f.Default().keyword};
    // The loop does not stop at the first match, so the last usable entry for a feature wins.
    // SetPrinterProperties relies on this when it appends new settings to the saved ones.
    for (const PrinterProperty& s : saved) {
      if (!KeywordEquals(s.feature, f.keyword)) continue;
      // An option the model does not know leaves the entry as it was. The model's own spelling of
      // the keyword is taken, not the saved one.
      if (auto o = f.OptionIndex(s.option); o && *o < f.RealOptionCount()) entry.option = f.options[*o].keyword;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

DWORD GetPrinterProperties(const std::u16string& printer, std::vector<PrinterProperty>* out) {
  out->clear();
  DWORD error = ERROR_SUCCESS;
  auto model = PrinterModel(printer, &error);
  if (!model) return error ? error : ERROR_INVALID_DATA;
  std::vector<BYTE> saved;
  if ((error = SavedValue(printer, &saved)) != ERROR_SUCCESS) return error;
  *out = InForce(*model, Saved(saved));
  return ERROR_SUCCESS;
}

DWORD GetPrinterProperty(const std::u16string& printer, std::string_view feature, std::string* option) {
  std::vector<PrinterProperty> all;
  if (DWORD error = GetPrinterProperties(printer, &all)) return error;
  for (const PrinterProperty& p : all) {
    if (KeywordEquals(p.feature, feature)) {
      *option = p.option;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// All settings are checked before anything is written, so one unknown feature or option leaves the
// saved value as it was.
DWORD SetPrinterProperties(HANDLE hPrinter, const std::vector<PrinterProperty>& settings) {
  std::u16string printer;
  {
    Locked s;
    PrinterHandle* h = FindHandle(*s, hPrinter);
    PrinterRecord* p = HandlePrinter(*s, h);
    if (!p) return GetLastError();
    if (!CanAdminister(*h)) return ERROR_ACCESS_DENIED;
    // Copied because the lock ends here; the model is then looked up by name.
    printer = p->name;
  }
  DWORD error = ERROR_SUCCESS;
  auto model = PrinterModel(printer, &error);
  if (!model) return error ? error : ERROR_INVALID_DATA;
  for (const PrinterProperty& setting : settings) {
    const Feature* f = model->FindFeature(setting.feature);
    if (!f || !IsPrinterProperty(*f)) return ERROR_INVALID_PARAMETER;
    auto o = f->OptionIndex(setting.option);
    if (!o || *o >= f->RealOptionCount()) return ERROR_INVALID_PARAMETER;
  }
  std::vector<BYTE> saved;
  if ((error = SavedValue(printer, &saved)) != ERROR_SUCCESS) return error;
  std::vector<PrinterProperty> merged = Saved(saved);
  // With "Duplexer=False" saved and "Duplexer=True" set, both are in the list and the later True
  // wins.
  merged.insert(merged.end(), settings.begin(), settings.end());
  std::u16string text;
  // Every property is written, defaults included, and saved entries for features the model no
  // longer has disappear.
  for (const PrinterProperty& p : InForce(*model, merged)) {
    text += Widen(p.feature + "=" + p.option);
    text.push_back(u'\0');
  }
  // The second zero ends the list: a single "A=1" becomes five units, 10 bytes.
  text.push_back(u'\0');
  // A local copy, since SetPrinterDataW takes a pointer to writable characters.
  std::u16string name = kPrinterPropertiesValue;
  return SetPrinterDataW(hPrinter, name.data(), REG_MULTI_SZ, reinterpret_cast<LPBYTE>(text.data()),
                         static_cast<DWORD>(text.size() * sizeof(char16_t)));
}

}  // namespace cvx::spooler
