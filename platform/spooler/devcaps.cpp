// DocumentPropertiesW, DeviceCapabilitiesW and PrinterProperties. They go to
// the printer's driver UI module when it is installed and loads; until then
// they answer from the printer description (the driver's data file): paper
// sizes, bins, media types, resolutions, and the default DEVMODE made of the
// description's default options.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/base/error.h"
#include "platform/base/faults.h"
#include "platform/base/paths.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"

namespace cvx::spooler {
namespace {

using cvx::unidrv::Feature;
using cvx::unidrv::Option;
using cvx::unidrv::PrinterDescription;

const WORD kDriverVersion = 0x0100;

// The descriptions held for the driver calls running on this thread (see
// DescriptionsHeld), by lower-case printer name, with their drivers' names.
struct HeldDescriptions {
  // The map is used only while depth, the number of DescriptionsHeld objects alive on this thread,
  // is above zero.
  int depth = 0;
  std::map<std::u16string, std::pair<std::shared_ptr<const PrinterDescription>, std::u16string>> byPrinter;
};
thread_local HeldDescriptions t_held;

// The description of a printer's driver, shared while its files are unchanged.
std::shared_ptr<const PrinterDescription> Description(const std::u16string& printer, std::u16string* driverName,
                                                      DWORD* error) {
  const std::u16string key = t_held.depth > 0 ? cvx::base::ToLower(printer) : std::u16string();
  if (t_held.depth > 0) {
    auto held = t_held.byPrinter.find(key);
    // A held description is returned without looking at the printer record or the file again, so
    // this thread does not see a changed driver or a rewritten data file until the hold ends.
    if (held != t_held.byPrinter.end()) {
      if (driverName) *driverName = held->second.second;
      return held->second.first;
    }
  }
  std::string path;
  std::u16string driver;
  {
    // The lock covers the two lookups alone. Name and path are copied out because the record
    // pointers belong to the locked state, and the stat and the load below then run without it.
    Locked s;
    PrinterRecord* p = s->FindPrinter(printer);
    if (!p) {
      *error = ERROR_INVALID_PRINTER_NAME;
      return nullptr;
    }
    DriverRecord* d = s->FindDriver(p->driver);
    if (!d) {
      *error = ERROR_UNKNOWN_PRINTER_DRIVER;
      return nullptr;
    }
    driver = d->name;
    path = cvx::base::NativePath(d->dataFile);
  }
  if (driverName) *driverName = driver;
  struct stat st;
  // A file that stat cannot find is told apart from one that yields no description, which gives
  // ERROR_INVALID_DATA. Neither failure is kept in the held map, so the next call tries again.
  if (stat(path.c_str(), &st) != 0) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  auto description = PrinterDescription::LoadShared(path);
  if (!description) *error = ERROR_INVALID_DATA;
  else if (t_held.depth > 0) t_held.byPrinter[key] = {description, driver};
  return description;
}

bool KeywordIs(const std::string& keyword, std::string_view what) { return cvx::unidrv::KeywordEquals(keyword, what); }

// The real options of a feature (without the help entry).
std::vector<const Option*> RealOptions(const Feature* f) {
  // The pointers go into the feature's own options, so they last as long as the description does
  // and PaperId can work out an option's index from its address. A null feature gives an empty
  // list, which lets callers pass on a failed FindFeature.
  std::vector<const Option*> out;
  if (!f) return out;
  for (size_t i = 0; i < f->RealOptionCount(); ++i) out.push_back(&f->options[i]);
  return out;
}

int PaperId(const Feature& f, const Option& o) {
  if (o.paper_id) return *o.paper_id;
  // An option without a number of its own gets DMPAPER_USER (256) plus its index: the one at index
  // 3 becomes 259. The index comes from subtracting addresses, so `o` must be an element of
  // f.options and not a copy.
  return DMPAPER_USER + static_cast<int>(&o - f.options.data());
}

std::u16string PaperFormName(const Feature& f, const Option& o) {
  std::u16string name = BuiltinFormName(PaperId(f, o));
  return name.empty() ? cvx::unidrv::Widen(o.DisplayText()) : name;
}

SHORT OrientationOf(const Option& o) { return KeywordIs(o.keyword, "PORTRAIT") ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE; }
SHORT ColorOf(const Option& o) {
  return cvx::unidrv::IsMonochromeKeyword(o.keyword) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
}
// A keyword that is neither VERTICAL nor HORIZONTAL counts as simplex.
SHORT DuplexOf(const Option& o) {
  if (KeywordIs(o.keyword, "VERTICAL")) return DMDUP_VERTICAL;
  if (KeywordIs(o.keyword, "HORIZONTAL")) return DMDUP_HORIZONTAL;
  return DMDUP_SIMPLEX;
}

void CopyName(WCHAR* dst, size_t capacity, std::u16string_view name) {
  // One unit is kept for the terminator, so capacity must be at least 1: a 40-unit printer name in
  // the 32-unit dmDeviceName keeps its first 31. What lies behind the terminator is left as it
  // was.
  size_t n = std::min(name.size(), capacity - 1);
  memcpy(dst, name.data(), n * sizeof(WCHAR));
  dst[n] = 0;
}

// The public DEVMODE made of the description's defaults.
DEVMODEW DescriptionDevmode(const PrinterDescription& d, const std::u16string& printer) {
  // Starting from zeros matters: apart from the fields set unconditionally below, a feature the
  // description lacks leaves both its value and its dmFields bit at zero.
  DEVMODEW dm{};
  CopyName(dm.dmDeviceName, CCHDEVICENAME, printer);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmDriverVersion = kDriverVersion;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = 0;
  dm.dmFields = DM_COPIES | DM_SCALE | DM_COLLATE | DM_TTOPTION;
  dm.dmCopies = 1;
  dm.dmScale = 100;
  dm.dmCollate = DMCOLLATE_FALSE;
  dm.dmTTOption = DMTT_DOWNLOAD;
  if (const Feature* f = d.FindFeature("Orientation")) {
    dm.dmFields |= DM_ORIENTATION;
    dm.dmOrientation = OrientationOf(f->Default());
  }
  if (const Feature* f = d.FindFeature("PaperSize")) {
    const Option& o = f->Default();
    dm.dmFields |= DM_PAPERSIZE | DM_FORMNAME;
    dm.dmPaperSize = static_cast<SHORT>(PaperId(*f, o));
    CopyName(dm.dmFormName, CCHFORMNAME, PaperFormName(*f, o));
  }
  if (const Feature* f = d.FindFeature("InputBin")) {
    // A bin without a number cannot be expressed in dmDefaultSource, so the field stays unflagged.
    // Resolution and media type are treated alike when the default option has no dpi or no
    // media_type_id.
    if (f->Default().bin_id) {
      dm.dmFields |= DM_DEFAULTSOURCE;
      dm.dmDefaultSource = static_cast<SHORT>(*f->Default().bin_id);
    }
  }
  if (const Feature* f = d.FindFeature("Resolution")) {
    if (f->Default().dpi) {
      dm.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
      dm.dmPrintQuality = static_cast<SHORT>(f->Default().dpi->x);
      dm.dmYResolution = static_cast<SHORT>(f->Default().dpi->y);
    }
  }
  if (const Feature* f = d.FindFeature("ColorMode")) {
    dm.dmFields |= DM_COLOR;
    dm.dmColor = ColorOf(f->Default());
  }
  if (const Feature* f = d.FindFeature("Duplex")) {
    dm.dmFields |= DM_DUPLEX;
    dm.dmDuplex = DuplexOf(f->Default());
  }
  if (const Feature* f = d.FindFeature("Collate")) {
    dm.dmCollate = KeywordIs(f->Default().keyword, "ON") ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  }
  if (const Feature* f = d.FindFeature("MediaType")) {
    if (f->Default().media_type_id) {
      dm.dmFields |= DM_MEDIATYPE;
      dm.dmMediaType = static_cast<DWORD>(*f->Default().media_type_id);
    }
  }
  return dm;
}

template <class Pred>
const Option* FindOptionWhere(const Feature* f, Pred pred) {
  // Options are tried in their listed order and the first match wins. A null feature gives
  // nullptr, so MergeDevmode refuses a value whose feature the printer lacks without a separate
  // test.
  for (const Option* o : RealOptions(f))
    if (pred(*o)) return o;
  return nullptr;
}

// Takes the fields of `in` that the printer supports into `dm`.
void MergeDevmode(const PrinterDescription& d, const std::vector<BYTE>& inBytes, DEVMODEW* dm) {
  DEVMODEW in{};
  memcpy(&in, inBytes.data(), std::min(inBytes.size(), sizeof in));
  // The declared dmSize limits what counts, even when more bytes came along. It is read straight
  // from the buffer, so the input must reach at least that far; bytes missing from `in` read as
  // zeros.
  size_t inSize = std::min<size_t>(inBytes.size(), reinterpret_cast<const DEVMODEW*>(inBytes.data())->dmSize);
  // endOffset is where the field ends, mostly written as the offset of the next member. A field
  // counts when its bit is set and the declared size reaches that end: with dmSize 78,
  // dmOrientation (bytes 76 and 77) is taken but dmPaperSize (78 and 79) is not.
  auto has = [&](DWORD field, size_t endOffset) { return (in.dmFields & field) && inSize >= endOffset; };
  if (has(DM_ORIENTATION, offsetof(DEVMODEW, dmPaperSize)) &&
      (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
    dm->dmOrientation = in.dmOrientation;
  const Feature* paper = d.FindFeature("PaperSize");
  bool paperSet = false;
  auto takeSize = [&](LONG width, LONG length) {
    dm->dmPaperWidth = static_cast<SHORT>(width);
    dm->dmPaperLength = static_cast<SHORT>(length);
    dm->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  };
  // A form added to the spooler, taken as a custom size.
  if (paper) {
    std::vector<CustomSizeForm> forms = CustomSizeForms(d);
    // Paper is chosen in three tries, and paperSet stops the later ones: an added form first, then
    // the description's option with the given number, then the one with the given form name. If
    // none fits, the default paper stays.
    if (const CustomSizeForm* f = ChosenForm(d, forms, in, inSize)) {
      dm->dmPaperSize = f->paperId;
      CopyName(dm->dmFormName, CCHFORMNAME, f->name);
      dm->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
      takeSize(f->width, f->length);
      paperSet = true;
    }
  }
  if (!paperSet && has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength)) && paper) {
    if (const Option* o = FindOptionWhere(paper, [&](const Option& o) { return PaperId(*paper, o) == in.dmPaperSize; })) {
      dm->dmPaperSize = in.dmPaperSize;
      // The form name is rewritten from the matched option, so number and name agree in the result
      // even if the input's did not.
      CopyName(dm->dmFormName, CCHFORMNAME, PaperFormName(*paper, *o));
      paperSet = true;
      // a custom size keeps the width and length it is given, when the
      // printer takes them
      if (o->IsCustomSize() && has(DM_PAPERWIDTH, offsetof(DEVMODEW, dmScale)) &&
          has(DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperWidth)) &&
          cvx::unidrv::CustomSizeOption(d, in.dmPaperWidth, in.dmPaperLength))
        takeSize(in.dmPaperWidth, in.dmPaperLength);
    }
  }
  if (!paperSet && has(DM_FORMNAME, offsetof(DEVMODEW, dmLogPixels)) && paper) {
    std::u16string name(in.dmFormName, cvx::base::WLen(in.dmFormName) < CCHFORMNAME ? cvx::base::WLen(in.dmFormName)
                                                                                      : CCHFORMNAME);
    if (const Option* o = FindOptionWhere(
            paper, [&](const Option& o) { return cvx::base::EqualsNoCase(PaperFormName(*paper, o), name); })) {
      dm->dmPaperSize = static_cast<SHORT>(PaperId(*paper, *o));
      CopyName(dm->dmFormName, CCHFORMNAME, PaperFormName(*paper, *o));
    }
  }
  // Too many copies are reduced, not refused: 150 with a maximum of 99 gives 99. Zero and negative
  // counts leave the default of 1.
  if (has(DM_COPIES, offsetof(DEVMODEW, dmDefaultSource)) && in.dmCopies >= 1)
    dm->dmCopies = static_cast<SHORT>(std::min<int>(in.dmCopies, d.MaxCopies()));
  if (has(DM_SCALE, offsetof(DEVMODEW, dmCopies)) && in.dmScale >= 1 && in.dmScale <= 1000) dm->dmScale = in.dmScale;
  const Feature* bins = d.FindFeature("InputBin");
  if (has(DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmPrintQuality)) &&
      FindOptionWhere(bins, [&](const Option& o) { return o.bin_id && *o.bin_id == in.dmDefaultSource; }))
    dm->dmDefaultSource = in.dmDefaultSource;
  const Feature* res = d.FindFeature("Resolution");
  // dmPrintQuality can also hold negative DMRES_ values; these give no dpi, so they leave the
  // default resolution.
  if (has(DM_PRINTQUALITY, offsetof(DEVMODEW, dmColor)) && in.dmPrintQuality > 0) {
    // Without DM_YRESOLUTION the one number stands for both axes: 600 looks for a 600 x 600
    // option. Both numbers must fit the same option, or neither is taken.
    SHORT y = has(DM_YRESOLUTION, offsetof(DEVMODEW, dmTTOption)) ? in.dmYResolution : in.dmPrintQuality;
    if (FindOptionWhere(res, [&](const Option& o) { return o.dpi && o.dpi->x == in.dmPrintQuality && o.dpi->y == y; })) {
      dm->dmPrintQuality = in.dmPrintQuality;
      dm->dmYResolution = y;
    }
  }
  const Feature* color = d.FindFeature("ColorMode");
  if (has(DM_COLOR, offsetof(DEVMODEW, dmDuplex)) &&
      FindOptionWhere(color, [&](const Option& o) { return ColorOf(o) == in.dmColor; }))
    dm->dmColor = in.dmColor;
  const Feature* duplex = d.FindFeature("Duplex");
  if (has(DM_DUPLEX, offsetof(DEVMODEW, dmYResolution)) &&
      FindOptionWhere(duplex, [&](const Option& o) { return DuplexOf(o) == in.dmDuplex; }))
    dm->dmDuplex = in.dmDuplex;
  if (has(DM_COLLATE, offsetof(DEVMODEW, dmFormName)) &&
      (in.dmCollate == DMCOLLATE_FALSE || in.dmCollate == DMCOLLATE_TRUE))
    dm->dmCollate = in.dmCollate;
  if (has(DM_TTOPTION, offsetof(DEVMODEW, dmCollate)) && in.dmTTOption >= DMTT_BITMAP &&
      in.dmTTOption <= DMTT_DOWNLOAD_OUTLINE)
    dm->dmTTOption = in.dmTTOption;
  // Pages per sheet and image colour management: the printer's core
  // decides them, whatever the description says.
  if (has(DM_NUP, offsetof(DEVMODEW, dmNup) + sizeof(DWORD)) &&
      (in.dmNup == 1 || in.dmNup == 2 || in.dmNup == 4 || in.dmNup == 6 || in.dmNup == 9 || in.dmNup == 16)) {
    // The description's defaults do not set this bit, so it is added along with the value. The two
    // ICM fields below work the same way.
    dm->dmFields |= DM_NUP;
    dm->dmNup = in.dmNup;
  }
  if (has(DM_ICMMETHOD, offsetof(DEVMODEW, dmICMMethod) + sizeof(DWORD)) && in.dmICMMethod >= DMICMMETHOD_NONE &&
      in.dmICMMethod <= DMICMMETHOD_DEVICE) {
    dm->dmFields |= DM_ICMMETHOD;
    dm->dmICMMethod = in.dmICMMethod;
  }
  if (has(DM_ICMINTENT, offsetof(DEVMODEW, dmICMIntent) + sizeof(DWORD)) && in.dmICMIntent >= DMICM_SATURATE &&
      in.dmICMIntent <= DMICM_ABS_COLORIMETRIC) {
    dm->dmFields |= DM_ICMINTENT;
    dm->dmICMIntent = in.dmICMIntent;
  }
  const Feature* media = d.FindFeature("MediaType");
  if (has(DM_MEDIATYPE, offsetof(DEVMODEW, dmDitherType)) &&
      FindOptionWhere(media, [&](const Option& o) {
        return o.media_type_id && static_cast<DWORD>(*o.media_type_id) == in.dmMediaType;
      }))
    dm->dmMediaType = in.dmMediaType;
}

}  // namespace

DescriptionsHeld::DescriptionsHeld() { ++t_held.depth; }

// Holds may nest: the map is cleared when the last one on this thread ends, after which
// Description looks at the records and files again. The count is thread-local, so an object must
// end on the thread that made it.
DescriptionsHeld::~DescriptionsHeld() {
  if (--t_held.depth == 0) t_held.byPrinter.clear();
}

// Returns a pointer into `forms`, which must outlive its use, or nullptr when the DEVMODE chooses
// none of them. `size` is how many bytes of `dm` count.
const CustomSizeForm* ChosenForm(const PrinterDescription& d, const std::vector<CustomSizeForm>& forms,
                                 const DEVMODEW& dm, size_t size) {
  auto has = [&](DWORD field, size_t end) { return (dm.dmFields & field) && size >= end; };
  if (has(DM_FORMNAME, offsetof(DEVMODEW, dmLogPixels))) {
    // Reading stops after 31 units, so an unterminated dmFormName is not overrun. Each form's name
    // is cut to the same length before comparing: a form with a 40-unit name is still found by its
    // first 31.
    size_t n = 0;
    while (n < CCHFORMNAME - 1 && dm.dmFormName[n]) ++n;
    std::u16string_view name(dm.dmFormName, n);
    for (const CustomSizeForm& f : forms)
      if (n > 0 && cvx::base::EqualsNoCase(std::u16string_view(f.name).substr(0, CCHFORMNAME - 1), name)) return &f;
    // A name decides: the number of a form that has gone may be another's
    // by now.
    if (n > 0) return nullptr;
  }
  if (!has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength))) return nullptr;
  const Feature* paper = d.FindFeature("PaperSize");
  // A number that belongs to one of the description's own papers is left to the caller's paper
  // lookup, so an added form cannot take its place.
  if (paper && FindOptionWhere(paper, [&](const Option& o) { return PaperId(*paper, o) == dm.dmPaperSize; }))
    return nullptr;
  for (const CustomSizeForm& f : forms)
    if (f.paperId == dm.dmPaperSize) return &f;
  return nullptr;
}

namespace {

// Writes `count` entries of `width` WCHARs.
int NameList(const std::vector<std::u16string>& names, size_t width, LPWSTR output) {
  // A null output asks for the count alone. Otherwise the buffer must hold names.size() * width
  // WCHARs; its size is not passed in and cannot be checked here.
  if (output) {
    for (size_t i = 0; i < names.size(); ++i) {
      WCHAR* slot = output + i * width;
      // Zeroing the slot terminates the name and clears the rest: at width 24 a 30-unit bin name
      // keeps 23 units and one zero.
      memset(slot, 0, width * sizeof(WCHAR));
      size_t n = std::min(names[i].size(), width - 1);
      memcpy(slot, names[i].data(), n * sizeof(WCHAR));
    }
  }
  return static_cast<int>(names.size());
}

template <class T>
int ValueList(const std::vector<T>& values, LPWSTR output) {
  if (output && !values.empty()) memcpy(output, values.data(), values.size() * sizeof(T));
  return static_cast<int>(values.size());
}

int DescriptionCapabilities(const PrinterDescription& d, const std::u16string& printer, const DriverRecord& driver,
                            WORD capability, LPWSTR output) {
  const Feature* paper = d.FindFeature("PaperSize");
  const Feature* bins = d.FindFeature("InputBin");
  const Feature* media = d.FindFeature("MediaType");
  const Feature* res = d.FindFeature("Resolution");
  switch (capability) {
    case DC_FIELDS: return static_cast<int>(DescriptionDevmode(d, printer).dmFields);
    case DC_PAPERS:
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
    case DC_PAPERSIZE: {
      std::vector<WORD> ids;
      std::vector<std::u16string> names;
      std::vector<POINT> sizes;
      // The three lists are filled in step, so entry i of the numbers, names and sizes is the same
      // paper when a caller puts separate calls together. DC_MEDIAREADY gets the names too, so all
      // listed papers are reported as ready.
      for (const Option* o : RealOptions(paper)) {
        ids.push_back(static_cast<WORD>(PaperId(*paper, *o)));
        names.push_back(cvx::unidrv::Widen(o->DisplayText()));
        // An option without page dimensions reports its maximum size, or 0 x 0 when it has none.
        cvx::unidrv::UnitPair dim = o->page_dimensions ? *o->page_dimensions : o->max_size.value_or(cvx::unidrv::UnitPair{});
        auto tenths = d.ToTenthsOfMillimetre(dim);
        sizes.push_back(POINT{static_cast<LONG>(tenths.x), static_cast<LONG>(tenths.y)});
      }
      // then the added forms the printer takes as custom sizes
      if (paper) {
        for (const CustomSizeForm& f : CustomSizeForms(d)) {
          ids.push_back(static_cast<WORD>(f.paperId));
          names.push_back(f.name);
          sizes.push_back(POINT{f.width, f.length});
        }
      }
      if (capability == DC_PAPERS) return ValueList(ids, output);
      if (capability == DC_PAPERSIZE) return ValueList(sizes, output);
      return NameList(names, 64, output);
    }
    case DC_MINEXTENT:
    case DC_MAXEXTENT: {
      bool min = capability == DC_MINEXTENT;
      // Width and height are reduced separately, so the result need not be a paper that exists:
      // 1000 x 3000 and 2000 x 2000 give a minimum of 1000 x 2000. Without papers the minimum
      // stays 0x7FFF x 0x7FFF and the maximum 0 x 0.
      LONG x = min ? 0x7FFF : 0, y = min ? 0x7FFF : 0;
      for (const Option* o : RealOptions(paper)) {
        cvx::unidrv::UnitPair dim;
        // A custom size counts with the end of its range that is asked for; without a maximum, its
        // minimum serves for both.
        if (o->IsCustomSize()) dim = min ? *o->min_size : o->max_size.value_or(*o->min_size);
        else if (o->page_dimensions) dim = *o->page_dimensions;
        else continue;
        auto t = d.ToTenthsOfMillimetre(dim);
        x = min ? std::min<LONG>(x, static_cast<LONG>(t.x)) : std::max<LONG>(x, static_cast<LONG>(t.x));
        y = min ? std::min<LONG>(y, static_cast<LONG>(t.y)) : std::max<LONG>(y, static_cast<LONG>(t.y));
      }
      return static_cast<int>(MAKELONG(std::min<LONG>(x, 0x7FFF), std::min<LONG>(y, 0x7FFF)));
    }
    case DC_BINS:
    case DC_BINNAMES: {
      std::vector<WORD> ids;
      std::vector<std::u16string> names;
      for (const Option* o : RealOptions(bins)) {
        // An option without a number is left out of both lists, which keeps numbers and names in
        // step. Media types below do likewise.
        if (!o->bin_id) continue;
        ids.push_back(static_cast<WORD>(*o->bin_id));
        names.push_back(cvx::unidrv::Widen(o->DisplayText()));
      }
      return capability == DC_BINS ? ValueList(ids, output) : NameList(names, 24, output);
    }
    case DC_MEDIATYPES:
    case DC_MEDIATYPENAMES: {
      std::vector<DWORD> ids;
      std::vector<std::u16string> names;
      for (const Option* o : RealOptions(media)) {
        if (!o->media_type_id) continue;
        ids.push_back(static_cast<DWORD>(*o->media_type_id));
        names.push_back(cvx::unidrv::Widen(o->DisplayText()));
      }
      return capability == DC_MEDIATYPES ? ValueList(ids, output) : NameList(names, 64, output);
    }
    case DC_ENUMRESOLUTIONS: {
      std::vector<LONG> pairs;
      for (const Option* o : RealOptions(res)) {
        if (!o->dpi) continue;
        // Each resolution takes two LONGs: 600 x 600 and 1200 x 600 fill four, and the answer is
        // 2.
        pairs.push_back(static_cast<LONG>(o->dpi->x));
        pairs.push_back(static_cast<LONG>(o->dpi->y));
      }
      ValueList(pairs, output);
      return static_cast<int>(pairs.size() / 2);
    }
    case DC_DUPLEX:
      // Having the feature is not enough: one whose options are all simplex answers 0. Colour is
      // judged in the same way.
      return FindOptionWhere(d.FindFeature("Duplex"), [](const Option& o) { return DuplexOf(o) != DMDUP_SIMPLEX; })
                 ? 1
                 : 0;
    case DC_COPIES: return d.MaxCopies();
    case DC_COLLATE: return d.FindFeature("Collate") ? 1 : 0;
    case DC_COLORDEVICE:
      return FindOptionWhere(d.FindFeature("ColorMode"), [](const Option& o) { return ColorOf(o) == DMCOLOR_COLOR; })
                 ? 1
                 : 0;
    case DC_ORIENTATION: return d.LandscapeRotation();
    case DC_SIZE: return sizeof(DEVMODEW);
    case DC_EXTRA: return 0;
    case DC_VERSION: return DM_SPECVERSION;
    case DC_DRIVER: return kDriverVersion;
    case DC_TRUETYPE: return DCTT_BITMAP | DCTT_DOWNLOAD;
    case DC_EMF_COMPLIANT: return 1;
    case DC_BINADJUST: return 0;
    case DC_STAPLE: return 0;
    case DC_NUP: {
      // These are the values MergeDevmode accepts for dmNup. The two must change together, or a
      // listed value would be dropped when a caller asks for it.
      std::vector<DWORD> nup = {1, 2, 4, 6, 9, 16};
      return ValueList(nup, output);
    }
    case DC_FILEDEPENDENCIES: {
      std::vector<std::u16string> names;
      for (const auto& f : driver.dependentFiles) {
        size_t slash = f.find_last_of(u"\\/");
        names.push_back(slash == std::u16string::npos ? f : f.substr(slash + 1));
      }
      return NameList(names, 64, output);
    }
    default:
      // The -1 tells an unsupported capability from a supported one with an empty list, which
      // gives 0.
      SetLastError(ERROR_NOT_SUPPORTED);
      return -1;
  }
}

}  // namespace

namespace {

std::vector<BYTE> DescriptionDevmodeBytes(const std::u16string& printerName) {
  DWORD error = ERROR_SUCCESS;
  auto d = Description(printerName, nullptr, &error);
  if (!d) return {};
  DEVMODEW dm = DescriptionDevmode(*d, printerName);
  const BYTE* p = reinterpret_cast<const BYTE*>(&dm);
  return std::vector<BYTE>(p, p + sizeof dm);
}

// The driver's default DEVMODE, made once per printer and driver.
std::vector<BYTE> DriverDefaultDevmode(const std::u16string& printerName) {
  // The size and the DEVMODE come from one load of the driver's UI module.
  DriverUiPin pin(printerName);
  bool handled = false;
  LONG size = DriverDocumentProperties(nullptr, printerName, nullptr, nullptr, 0, &handled);
  // The driver's size is checked before it is used for an allocation: it must reach the end of
  // dmFields and stay below 1 MiB (1 << 20 bytes). An unhandled call, a size outside that range or
  // a result other than IDOK leads to the description's DEVMODE.
  if (handled && size >= static_cast<LONG>(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) && size < (1 << 20)) {
    std::vector<BYTE> dm(static_cast<size_t>(size));
    LONG rc = DriverDocumentProperties(nullptr, printerName, reinterpret_cast<PDEVMODEW>(dm.data()), nullptr,
                                       DM_OUT_BUFFER, &handled);
    if (handled && rc == IDOK) return dm;
  }
  return DescriptionDevmodeBytes(printerName);
}

// Printers whose default DEVMODE this thread is making: a driver that asks
// for the printer's DEVMODE meanwhile gets the description's.
thread_local std::vector<std::u16string> t_making;

}  // namespace

std::vector<BYTE> DefaultDevmode(const std::u16string& printerName) {
  std::u16string key = cvx::base::ToLower(printerName);
  {
    // This block gives up the lock before the driver is called, since the driver may come back
    // into this function.
    Locked s;
    auto it = s->defaultDevmodes.find(key);
    if (it != s->defaultDevmodes.end()) return it->second;
    // One made by an earlier process, while what it was made from holds.
    if (const PrinterRecord* p = s->FindPrinter(printerName)) {
      std::vector<BYTE> kept = LoadDefaultDevmode(*s, *p);
      if (!kept.empty()) return s->defaultDevmodes[key] = std::move(kept);
    }
  }
  // A nested call for the same printer would otherwise ask the driver again without end. This
  // answer is not stored, so what gets cached is the outer call's result.
  if (std::find(t_making.begin(), t_making.end(), key) != t_making.end()) return DescriptionDevmodeBytes(printerName);
  t_making.push_back(key);
  std::vector<BYTE> dm = DriverDefaultDevmode(printerName);
  t_making.pop_back();
  Locked s;
  // The printer may have been deleted while the driver ran without the lock, so it is looked up
  // again. An empty result is not kept, and the next call tries anew.
  if (const PrinterRecord* p = s->FindPrinter(printerName); p && !dm.empty()) {
    s->defaultDevmodes[key] = dm;
    SaveDefaultDevmode(*s, *p, dm);
  }
  return dm;
}

std::vector<BYTE> CurrentDevmode(const std::u16string& printer) {
  // An empty result has three causes: this thread is making the printer's default, the printer is
  // unknown, or it has no DEVMODE stored. The user's own comes before the printer's.
  if (std::find(t_making.begin(), t_making.end(), cvx::base::ToLower(printer)) != t_making.end()) return {};
  Locked s;
  const PrinterRecord* p = s->FindPrinter(printer);
  if (!p) return {};
  return p->userDevmode.empty() ? p->devmode : p->userDevmode;
}

bool ModelPublicDevmode(const std::u16string& printer, const DEVMODEW* in, size_t inBytes, DEVMODEW* out) {
  DWORD error = ERROR_SUCCESS;
  auto d = Description(printer, nullptr, &error);
  if (!d) {
    SetLastError(error);
    return false;
  }
  DEVMODEW dm = DescriptionDevmode(*d, printer);
  // An input too short to hold dmFields is ignored, and the plain defaults are returned with
  // success. The copy stops at sizeof(DEVMODEW), which leaves out a driver's private bytes.
  if (in && inBytes >= offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
    const BYTE* p = reinterpret_cast<const BYTE*>(in);
    MergeDevmode(*d, std::vector<BYTE>(p, p + std::min(inBytes, sizeof(DEVMODEW))), &dm);
  }
  *out = dm;
  return true;
}

int ModelDeviceCapabilities(const std::u16string& printer, WORD capability, LPWSTR output) {
  DWORD error = ERROR_SUCCESS;
  std::u16string driverName;
  auto d = Description(printer, &driverName, &error);
  if (!d) {
    SetLastError(error);
    return -1;
  }
  // The record is copied so that it can be read after the lock is released. If the driver has gone
  // meanwhile it stays empty, which matters to DC_FILEDEPENDENCIES alone.
  DriverRecord driver;
  {
    Locked s;
    if (DriverRecord* r = s->FindDriver(driverName)) driver = *r;
  }
  return DescriptionCapabilities(*d, printer, driver, capability, output);
}

std::shared_ptr<const cvx::unidrv::PrinterDescription> PrinterModel(const std::u16string& printer, DWORD* error) {
  return Description(printer, nullptr, error);
}

}  // namespace cvx::spooler

using namespace cvx::spooler;

namespace {

// The printer a call names by handle or by name; empty with the error set.
std::u16string CallPrinter(HANDLE hPrinter, LPCWSTR name) {
  Locked s;
  // A handle takes precedence, and the name is then ignored. The result is a copy, as the record
  // must not be used once the lock is released.
  if (hPrinter) {
    PrinterRecord* p = HandlePrinter(*s, FindHandle(*s, hPrinter));
    return p ? p->name : std::u16string();
  }
  PrinterRecord* p = name ? s->FindPrinter(name) : nullptr;
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return std::u16string();
  }
  return p->name;
}

}  // namespace

extern "C" {

LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode) {
  std::u16string printer = CallPrinter(hPrinter, pDeviceName);
  if (printer.empty()) return -1;
  if ((fMode & DM_OUT_BUFFER) && !pDevModeOutput) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::vector<BYTE> in;
  // CopyDevmode both checks the caller's DEVMODE and makes the copy that MergeDevmode reads.
  // Without DM_IN_BUFFER or without a pointer `in` stays empty: the driver is given nullptr, and
  // the description answers with its defaults.
  if ((fMode & DM_IN_BUFFER) && pDevModeInput && !CopyDevmode(pDevModeInput, &in)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  bool handled = false;
  LONG rc = DriverDocumentProperties(hWnd, printer, pDevModeOutput, in.empty() ? nullptr : pDevModeInput, fMode,
                                     &handled);
  if (handled) return rc;
  // The size is answered before the description is loaded, so a printer whose data file cannot be
  // read still reports it.
  if (fMode == 0) return sizeof(DEVMODEW);
  DWORD error = ERROR_SUCCESS;
  auto d = Description(printer, nullptr, &error);
  if (!d) {
    SetLastError(error);
    return -1;
  }
  DEVMODEW dm = DescriptionDevmode(*d, printer);
  if (!in.empty()) MergeDevmode(*d, in, &dm);
  // Without a driver UI there is no sheet to show: a prompt ends as if its
  // default button (OK) was pressed, with the settings unchanged.
  if (fMode & DM_OUT_BUFFER) memcpy(pDevModeOutput, &dm, sizeof dm);
  return IDOK;
}

int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput, const DEVMODEW* pDevMode) {
  (void)pPort;
  // A spooler that is not ready answers -1 (tests: InjectFailure("DeviceCapabilitiesW")).
  if (cvx::base::InjectedFailure("DeviceCapabilitiesW")) return -1;
  std::u16string printer = CallPrinter(nullptr, pDevice);
  if (printer.empty()) return -1;
  std::vector<BYTE> dm;
  // The copy serves as a check alone: a DEVMODE that cannot be copied fails the call, the driver
  // gets the caller's pointer, and the description's answers do not depend on it.
  if (pDevMode && !CopyDevmode(pDevMode, &dm)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  bool handled = false;
  int rc = DriverDeviceCapabilities(printer, fwCapability, pOutput, pDevMode, &handled);
  if (handled) return rc;
  return ModelDeviceCapabilities(printer, fwCapability, pOutput);
}

BOOL PrinterProperties(HWND hWnd, HANDLE hPrinter) {
  std::u16string printer = CallPrinter(hPrinter, nullptr);
  if (printer.empty()) return FALSE;
  bool handled = false;
  BOOL rc = DriverPrinterProperties(hWnd, printer, &handled);
  if (handled) return rc;
  // No driver UI, so no sheet: it ends as if closed with OK, nothing changed.
  return TRUE;
}

}  // extern "C"
