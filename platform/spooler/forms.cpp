// Forms: the built-in paper forms (in the order of their DMPAPER numbers,
// sizes in thousandths of a millimetre) and the forms added with AddFormW.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/wstring.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/internal.h"
#include "platform/unidrv/selection.h"

namespace cvx::spooler {
namespace {

// Answers the form calls from two lists, a fixed table of built-in forms and the added forms kept
// in State. AllForms joins them, built-ins first, and a form's place in the joined list gives its
// paper number. Calls that read forms copy what they need inside a Locked scope and filter or pack
// the copy after it ends. Calls that change forms hold Locked to the end, edit a copy of s->forms,
// hand it to SaveForms and adopt it only on success. Built-in forms can be read but not replaced,
// changed or deleted.
struct BuiltinForm {
  const char16_t* name;
  LONG cx;
  LONG cy;
};

// Form n of this table is paper number n + 1. Numbers 48 and 49 are unused
// and keep a place holder so that the numbering stays aligned.
const BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},
    {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},
    {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},
    {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},
    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},
    {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},
    {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},
    {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},
    {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},
    {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},
    {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525},
    {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100},
    {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600},
    {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
    {u"Envelope C5", 162000, 229000},
    {u"Envelope C3", 324000, 458000},
    {u"Envelope C4", 229000, 324000},
    {u"Envelope C6", 114000, 162000},
    {u"Envelope C65", 114000, 229000},
    {u"Envelope B4", 250000, 353000},
    {u"Envelope B5", 176000, 250000},
    {u"Envelope B6", 176000, 125000},
    {u"Envelope", 110000, 230000},
    {u"Envelope Monarch", 98425, 190500},
    {u"6 3/4 Envelope", 92075, 165100},
    {u"US Std Fanfold", 377825, 279400},
    {u"German Std Fanfold", 215900, 304800},
    {u"German Legal Fanfold", 215900, 330200},
    {u"B4 (ISO)", 250000, 353000},
    {u"Japanese Postcard", 100000, 148000},
    {u"9x11", 228600, 279400},
    {u"10x11", 254000, 279400},
    {u"15x11", 381000, 279400},
    {u"Envelope Invite", 220000, 220000},
    {u"Reserved48", 1000, 1000},
    {u"Reserved49", 1000, 1000},
    {u"Letter Extra", 241300, 304800},
    {u"Legal Extra", 241300, 381000},
    {u"Tabloid Extra", 296926, 457200},
    {u"A4 Extra", 235458, 322326},
    {u"Letter Transverse", 215900, 279400},
    {u"A4 Transverse", 210000, 297000},
    {u"Letter Extra Transverse", 241300, 304800},
    {u"Super A", 227000, 356000},
    {u"Super B", 305000, 487000},
    {u"Letter Plus", 215900, 322326},
    {u"A4 Plus", 210000, 330000},
    {u"A5 Transverse", 148000, 210000},
    {u"B5 (JIS) Transverse", 182000, 257000},
    {u"A3 Extra", 322000, 445000},
    {u"A5 Extra", 174000, 235000},
    {u"B5 (ISO) Extra", 201000, 276000},
    {u"A2", 420000, 594000},
    {u"A3 Transverse", 297000, 420000},
    {u"A3 Extra Transverse", 322000, 445000},
    {u"Japanese Double Postcard", 200000, 148000},
    {u"A6", 105000, 148000},
    {u"Japanese Envelope Kaku #2", 240000, 332000},
    {u"Japanese Envelope Kaku #3", 216000, 277000},
    {u"Japanese Envelope Chou #3", 120000, 235000},
    {u"Japanese Envelope Chou #4", 90000, 205000},
    {u"Letter Rotated", 279400, 215900},
    {u"A3 Rotated", 420000, 297000},
    {u"A4 Rotated", 297000, 210000},
    {u"A5 Rotated", 210000, 148000},
    {u"B4 (JIS) Rotated", 364000, 257000},
    {u"B5 (JIS) Rotated", 257000, 182000},
    {u"Japanese Postcard Rotated", 148000, 100000},
    {u"Double Japan Postcard Rotated", 148000, 200000},
    {u"A6 Rotated", 148000, 105000},
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000},
    {u"B6 (JIS)", 128000, 182000},
    {u"B6 (JIS) Rotated", 182000, 128000},
    {u"12x11", 304800, 279400},
    {u"Japan Envelope You #4", 105000, 235000},
    {u"Japan Envelope You #4 Rotated", 235000, 105000},
    {u"PRC 16K", 146000, 215000},
    {u"PRC 32K", 97000, 151000},
    {u"PRC 32K(Big)", 97000, 151000},
    {u"PRC Envelope #1", 102000, 165000},
    {u"PRC Envelope #2", 102000, 176000},
    {u"PRC Envelope #3", 125000, 176000},
    {u"PRC Envelope #4", 110000, 208000},
    {u"PRC Envelope #5", 110000, 220000},
    {u"PRC Envelope #6", 120000, 230000},
    {u"PRC Envelope #7", 160000, 230000},
    {u"PRC Envelope #8", 120000, 309000},
    {u"PRC Envelope #9", 229000, 324000},
    {u"PRC Envelope #10", 324000, 458000},
    {u"PRC 16K Rotated", 215000, 146000},
    {u"PRC 32K Rotated", 151000, 97000},
    {u"PRC 32K(Big) Rotated", 151000, 97000},
    {u"PRC Envelope #1 Rotated", 165000, 102000},
    {u"PRC Envelope #2 Rotated", 176000, 102000},
    {u"PRC Envelope #3 Rotated", 176000, 125000},
    {u"PRC Envelope #4 Rotated", 208000, 110000},
    {u"PRC Envelope #5 Rotated", 220000, 110000},
    {u"PRC Envelope #6 Rotated", 230000, 120000},
    {u"PRC Envelope #7 Rotated", 230000, 160000},
    {u"PRC Envelope #8 Rotated", 309000, 120000},
    {u"PRC Envelope #9 Rotated", 324000, 229000},
    {u"PRC Envelope #10 Rotated", 458000, 324000},
};
// A row added or dropped by mistake would shift the paper number of every row after it, so the
// length is pinned. The check does not notice two rows that changed places.
static_assert(sizeof(kBuiltinForms) / sizeof(kBuiltinForms[0]) == 118);

// Counted in characters without the terminating null.
const size_t kMaxFormName = 63;

// The order matters to callers: CustomSizeForms takes everything from index 118 on to be an added
// form and turns the index into a paper number.
std::vector<FormRecord> AllForms(State& s) {
  std::vector<FormRecord> all;
  all.reserve(std::size(kBuiltinForms) + s.forms.size());
  // A built-in form has no margins of its own: its imageable area is the whole sheet, so Letter
  // gets the rectangle 0, 0, 215900, 279400.
  for (const BuiltinForm& f : kBuiltinForms)
    all.push_back(FormRecord{f.name, FORM_BUILTIN, SIZEL{f.cx, f.cy}, RECTL{0, 0, f.cx, f.cy}});
  for (const FormRecord& f : s.forms) all.push_back(f);
  return all;
}

// Compares without regard to case against the whole table, place holders included, so "letter" and
// "reserved48" both count as built-in names.
bool IsBuiltinName(std::u16string_view name) {
  for (const BuiltinForm& f : kBuiltinForms)
    if (cvx::base::EqualsNoCase(f.name, name)) return true;
  return false;
}

// Checks the handle: any live printer or server handle.
bool CheckHandle(State& s, HANDLE h) {
  PrinterHandle* handle = FindHandle(s, h);
  if (!handle) return false;
  // A server handle stands for no printer and passes as it is; any other kind must still lead to a
  // printer.
  if (handle->kind != HandleKind::Server && !HandlePrinter(s, handle)) return false;
  return true;
}

// Fills one fixed-size record at `out`. The name is stored through the packer, and pName takes the
// address the packer returns.
void FillForm(Packer& pk, BYTE* out, const FormRecord& f) {
  auto* r = reinterpret_cast<FORM_INFO_1W*>(out);
  r->Flags = f.flags;
  r->pName = pk.Str(f.name);
  r->Size = f.size;
  r->ImageableArea = f.area;
}

// Validates a FORM_INFO_1 handed in; the error code when it is not sound.
DWORD CheckForm(const FORM_INFO_1W& form) {
  // The null test comes first because the other two read the string. Names of 1 to 63 characters
  // pass.
  if (!form.pName || !*form.pName || cvx::base::WLen(form.pName) > kMaxFormName) return ERROR_INVALID_FORM_NAME;
  for (const WCHAR* c = form.pName; *c; ++c)
    if (*c < 0x20) return ERROR_INVALID_FORM_NAME;
  // Exactly one of the two values is accepted, so a caller cannot pass off a form as FORM_BUILTIN
  // or combine flags.
  if (form.Flags != FORM_USER && form.Flags != FORM_PRINTER) return ERROR_INVALID_PARAMETER;
  const RECTL& a = form.ImageableArea;
  // The imageable area must have a positive width and height and lie within the sheet; it may fill
  // the sheet exactly. On a 100000 x 50000 form, right = 100000 passes and right = 100001 is
  // refused.
  if (form.Size.cx <= 0 || form.Size.cy <= 0 || a.left < 0 || a.top < 0 || a.right <= a.left ||
      a.bottom <= a.top || a.right > form.Size.cx || a.bottom > form.Size.cy)
    return ERROR_INVALID_FORM_SIZE;
  return ERROR_SUCCESS;
}

}  // namespace

// Walks a snapshot of the joined list and keeps the added forms for which the description has a
// custom-size option. A form that is left out still uses up its number, so the numbers returned
// can have gaps.
std::vector<CustomSizeForm> CustomSizeForms(const cvx::unidrv::PrinterDescription& d) {
  std::vector<FormRecord> all;
  {
    // The scope ends the lock once the list is copied; the description is consulted without it.
    Locked s;
    all = AllForms(*s);
  }
  std::vector<CustomSizeForm> out;
  // paper numbers are SHORTs
  for (size_t i = std::size(kBuiltinForms); i < all.size() && i < 0x7FFF; ++i) {
    const FormRecord& f = all[i];
    // thousandths of a millimetre to tenths, to the nearest
    const LONG width = static_cast<LONG>((static_cast<int64_t>(f.size.cx) + 50) / 100);
    // Adding 50 before dividing rounds to the nearest: 279400 gives 2794 and 322326 gives 3223.
    // The 64-bit sum keeps a size near the top of LONG from overflowing.
    const LONG length = static_cast<LONG>((static_cast<int64_t>(f.size.cy) + 50) / 100);
    // Sizes beyond 32767 tenths, about 3.27 metres, do not fit a SHORT, so such forms are not
    // offered.
    if (width > 0x7FFF || length > 0x7FFF) continue;
    auto option = cvx::unidrv::CustomSizeOption(d, width, length);
    // Index i is paper number i + 1: the first added form has index 118 and number 119. The loop
    // bound keeps the last number at 32767.
    if (option) out.push_back({f.name, static_cast<SHORT>(i + 1), width, length, *option});
  }
  return out;
}

// Gives an empty name for the two place holders and for any number outside 1 to 118, which
// includes the numbers of added forms.
std::u16string BuiltinFormName(int paperId) {
  if (paperId < 1 || paperId > static_cast<int>(std::size(kBuiltinForms)) || paperId == 48 || paperId == 49) return u"";
  return kBuiltinForms[paperId - 1].name;
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

extern "C" {

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Cleared before any check, so a call that fails leaves a count of zero.
  if (pcReturned) *pcReturned = 0;
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  std::vector<FormRecord> all;
  {
    Locked s;
    if (!CheckHandle(*s, hPrinter)) return FALSE;
    all = AllForms(*s);
  }
  // Works on the copy, after the lock's scope has ended. The count is reported only when packing
  // succeeds.
  BOOL ok = PackRecords(all.size(), sizeof(FORM_INFO_1W), pForm, cbBuf, pcbNeeded,
                        [&](Packer& pk, BYTE* out, size_t i) { FillForm(pk, out, all[i]); });
  if (ok && pcReturned) *pcReturned = static_cast<DWORD>(all.size());
  return ok;
}

// Finds the first form of that name, ignoring case, among built-in and added forms, and packs it
// as a single record.
BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (!pFormName) return cvx::base::Fail(ERROR_INVALID_FORM_NAME);
  FormRecord found;
  {
    Locked s;
    if (!CheckHandle(*s, hPrinter)) return FALSE;
    bool have = false;
    for (const FormRecord& f : AllForms(*s)) {
      if (cvx::base::EqualsNoCase(f.name, pFormName)) {
        // Copied out because the list being searched is a temporary that ends with the loop.
        found = f;
        have = true;
        break;
      }
    }
    if (!have) return cvx::base::Fail(ERROR_INVALID_FORM_NAME);
  }
  return PackRecords(1, sizeof(FORM_INFO_1W), pForm, cbBuf, pcbNeeded,
                     [&](Packer& pk, BYTE* out, size_t) { FillForm(pk, out, found); });
}

// The new form goes to the end of the list, so the paper numbers of the forms already there stay
// the same.
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (!pForm) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  const auto& form = *reinterpret_cast<FORM_INFO_1W*>(pForm);
  Locked s;
  if (!CheckHandle(*s, hPrinter)) return FALSE;
  // Tested before the form's contents, so a standard user gets ERROR_ACCESS_DENIED even for a
  // malformed form.
  if (StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  DWORD error = CheckForm(form);
  if (error) return cvx::base::Fail(error);
  // A name has to be unique across both lists, ignoring case, because lookups go by name alone.
  if (IsBuiltinName(form.pName)) return cvx::base::Fail(ERROR_FILE_EXISTS);
  for (const FormRecord& f : s->forms)
    if (cvx::base::EqualsNoCase(f.name, form.pName)) return cvx::base::Fail(ERROR_FILE_EXISTS);
  // Editing a copy means that a failed save leaves s->forms as it was.
  std::vector<FormRecord> updated = s->forms;
  updated.push_back(FormRecord{form.pName, form.Flags, form.Size, form.ImageableArea});
  error = SaveForms(*s, updated);
  if (error) return cvx::base::Fail(error);
  s->forms = std::move(updated);
  return TRUE;
}

// Removing a form moves the later ones up one place and so lowers their paper numbers: with forms
// 119, 120 and 121, deleting 119 turns the other two into 119 and 120.
BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName) {
  if (!pFormName) return cvx::base::Fail(ERROR_INVALID_FORM_NAME);
  Locked s;
  if (!CheckHandle(*s, hPrinter)) return FALSE;
  if (StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  if (IsBuiltinName(pFormName)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  std::vector<FormRecord> updated = s->forms;
  std::u16string_view name = pFormName;
  auto it = std::find_if(updated.begin(), updated.end(),
                         [&](const FormRecord& f) { return cvx::base::EqualsNoCase(f.name, name); });
  if (it == updated.end()) return cvx::base::Fail(ERROR_INVALID_FORM_NAME);
  updated.erase(it);
  DWORD error = SaveForms(*s, updated);
  if (error) return cvx::base::Fail(error);
  s->forms = std::move(updated);
  return TRUE;
}

// Overwrites the entry where it stands, so the form keeps its paper number even when its name or
// size changes.
BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (Level != 1) return cvx::base::Fail(ERROR_INVALID_LEVEL);
  if (!pFormName || !pForm) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  const auto& form = *reinterpret_cast<FORM_INFO_1W*>(pForm);
  Locked s;
  if (!CheckHandle(*s, hPrinter)) return FALSE;
  if (StandardUserMode()) return cvx::base::Fail(ERROR_ACCESS_DENIED);
  // Only s->forms is searched below, so a built-in name is turned away here with its own error
  // rather than as an unknown form.
  if (IsBuiltinName(pFormName)) return cvx::base::Fail(ERROR_INVALID_PARAMETER);
  DWORD error = CheckForm(form);
  if (error) return cvx::base::Fail(error);
  std::vector<FormRecord> updated = s->forms;
  std::u16string_view name = pFormName;
  // The iterator stays valid up to the assignment because nothing is inserted into or erased from
  // `updated` in between.
  auto it = std::find_if(updated.begin(), updated.end(),
                         [&](const FormRecord& f) { return cvx::base::EqualsNoCase(f.name, name); });
  if (it == updated.end()) return cvx::base::Fail(ERROR_INVALID_FORM_NAME);
  // A new name must not be taken by another form.
  if (!cvx::base::EqualsNoCase(form.pName, pFormName)) {
    // Reached only when the name changes by more than case, so "Label" can become "LABEL" without
    // clashing with itself.
    if (IsBuiltinName(form.pName)) return cvx::base::Fail(ERROR_FILE_EXISTS);
    // The loop also passes the form being changed, but its present name is already known to differ
    // from the new one.
    for (const FormRecord& f : updated)
      if (cvx::base::EqualsNoCase(f.name, form.pName)) return cvx::base::Fail(ERROR_FILE_EXISTS);
  }
  *it = FormRecord{form.pName, form.Flags, form.Size, form.ImageableArea};
  // As in AddFormW and DeleteFormW, saving comes before the swap, so an error returns with the
  // list in memory unchanged.
  error = SaveForms(*s, updated);
  if (error) return cvx::base::Fail(error);
  s->forms = std::move(updated);
  return TRUE;
}

}  // extern "C"
