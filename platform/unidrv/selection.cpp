// Option selections from and into DEVMODEs and printer data.
#include "platform/unidrv/selection.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/spooler/printerprops.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/coredevmode.h"

namespace cvx::unidrv {

namespace {

bool IsMono(const Option& o) { return IsMonochromeKeyword(o.keyword); }

// An option without a paper id of its own gets one from its position: index 3 becomes DMPAPER_USER
// + 3. Reading and writing a DEVMODE both go through here, so the ids round-trip as long as the
// description's option order stays the same.
int PaperId(const Feature& f, size_t i) {
  const Option& o = f.options[i];
  return o.paper_id ? *o.paper_id : DMPAPER_USER + (int)i;
}

// The option of a feature satisfying `pred`, among its real options.
template <class Pred>
std::optional<size_t> Find(const Feature& f, Pred pred) {
  // The first match in option order wins. Help entries lie past RealOptionCount, so a search
  // cannot select one.
  for (size_t i = 0; i < f.RealOptionCount(); ++i)
    if (pred(f.options[i], i)) return i;
  return std::nullopt;
}

bool InScope(const Feature& f, FeatureScope which) {
  if (which == FeatureScope::kAll) return true;
  return IsPrinterFeature(f) == (which == FeatureScope::kPrinter);
}

// Whether a DEVMODE gives the width and the length of its paper.
bool HasPaperDimensions(const DEVMODEW& dm, size_t size) {
  // dmPaperWidth lies after dmPaperLength in a DEVMODEW, so a size that covers the width covers
  // the length too. Zero or negative dimensions count as not given.
  return (dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH) &&
         size >= offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT) && dm.dmPaperWidth > 0 && dm.dmPaperLength > 0;
}

}  // namespace

std::optional<size_t> CustomSizeOption(const PrinterDescription& d, LONG width, LONG length) {
  const Feature* f = d.FindFeature("PaperSize");
  if (!f || width <= 0 || length <= 0) return std::nullopt;
  // tenths of a millimetre in master units, as the render core measures them
  const int64_t w = (int64_t)width * d.MasterUnits().x / 254, l = (int64_t)length * d.MasterUnits().y / 254;
  // Both ends of the range are inclusive. An inch is 254 tenths of a millimetre, so with 1200
  // master units to the inch a width of 2100 becomes 2100 * 1200 / 254 = 9921, rounded down. The
  // product is formed in 64 bits so that a large LONG cannot overflow.
  auto takes = [&](const Option& o) {
    return o.IsCustomSize() && o.max_size && w >= o.min_size->x && l >= o.min_size->y && w <= o.max_size->x &&
           l <= o.max_size->y;
  };
  std::optional<size_t> first;
  for (size_t i = 0; i < f->RealOptionCount(); ++i) {
    if (!takes(f->options[i])) continue;
    // CUSTOMSIZE ends the search even when an earlier custom size also fits; that earlier one is
    // kept in `first` as the fallback.
    if (KeywordEquals(f->options[i].keyword, "CUSTOMSIZE")) return i;
    if (!first) first = i;
  }
  return first;
}

bool IsPrinterFeature(const Feature& feature) {
  return feature.type == FeatureType::kPrinter || feature.installable;
}

// Entries are applied in text order, so a feature named twice ends with its last valid option. An
// entry that fails a check is skipped without disturbing the others.
void ApplyOptionText(const PrinterDescription& d, std::string_view text, FeatureScope which, Selection* selection) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line needs no newline: `end` becomes the text's size, `at` moves one past it and
    // the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    auto fi = d.FeatureIndex(entry.substr(0, eq));
    if (!fi || *fi >= selection->size()) continue;
    const Feature& f = d.Features()[*fi];
    if (!InScope(f, which)) continue;
    auto oi = f.OptionIndex(entry.substr(eq + 1));
    if (oi && *oi < f.RealOptionCount()) (*selection)[*fi] = *oi;
  }
}

// Entries are joined by newlines with none at the end, such as "Duplex=VERTICAL\nCollate=ON". A
// selection equal to the defaults gives an empty text, and ApplyOptionText over the same defaults
// restores what was left out.
std::string OptionText(const PrinterDescription& d, const Selection& selection, FeatureScope which) {
  std::string text;
  Selection def = d.DefaultSelection();
  for (size_t i = 0; i < selection.size() && i < d.Features().size(); ++i) {
    const Feature& f = d.Features()[i];
    if (selection[i] == def[i] || selection[i] >= f.options.size() || !InScope(f, which)) continue;
    if (!text.empty()) text += '\n';
    text += f.keyword + "=" + f.options[selection[i]].keyword;
  }
  return text;
}

// Each layer overrides the one before it. If the core part says Duplex=VERTICAL but DM_DUPLEX is
// set with DMDUP_SIMPLEX, the result is NONE. A null or very short DEVMODE still yields a full
// selection of defaults.
Selection SelectionFromDevmode(const PrinterDescription& d, const DEVMODEW* dm, size_t dmBytes) {
  Selection sel = d.DefaultSelection();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dm);
  size_t off = 0, size = 0;
  // Printer features in the core part are taken here as well (kAll). ApplyPrinterSettings, run
  // afterwards, puts the stored properties over them.
  if (dm && FindCoreDevmodePart(bytes, dmBytes, &off, &size)) {
    CORE_DMPART_HEADER h;
    memcpy(&h, bytes + off, sizeof h);
    ApplyOptionText(d, std::string_view(reinterpret_cast<const char*>(bytes + off + sizeof h), h.cbOptions),
                    FeatureScope::kAll, &sel);
  }
  // dmFields must lie wholly inside the buffer before any public field can be judged. What the
  // core part gave is kept even when this returns early.
  if (!dm || dmBytes < offsetof(DEVMODEW, dmFields) + 4) return sel;
  DEVMODEW pub{};
  // The copy is clipped to the smallest of the buffer, the declared dmSize and this build's
  // DEVMODEW, so a shorter DEVMODE is not read past its end and the remaining fields of `pub` stay
  // zero.
  size_t pubSize = std::min<size_t>({dmBytes, (size_t)dm->dmSize, sizeof pub});
  memcpy(&pub, dm, pubSize);
  // `end` is the offset of the member after the field, that is, where the field stops. A field
  // counts when its bit is set and the copied bytes reach that far.
  auto has = [&](DWORD field, size_t end) { return (pub.dmFields & field) && pubSize >= end; };
  // When no option matches, the earlier choice from the core part or the defaults stands.
  auto choose = [&](const char* feature, std::optional<size_t> option) {
    auto fi = d.FeatureIndex(feature);
    if (fi && option) sel[*fi] = *option;
  };
  if (const Feature* f = d.FindFeature("PaperSize"); f && has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength))) {
    auto paper = Find(*f, [&](const Option&, size_t i) { return PaperId(*f, i) == pub.dmPaperSize; });
    // A paper that is none of the description's but whose size is given (a
    // form of the spooler's) is printed as a custom size.
    if (!paper && pub.dmPaperSize != 0 && HasPaperDimensions(pub, pubSize))
      paper = CustomSizeOption(d, pub.dmPaperWidth, pub.dmPaperLength);
    choose("PaperSize", paper);
  }
  if (const Feature* f = d.FindFeature("InputBin"); f && has(DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmPrintQuality)))
    choose("InputBin", Find(*f, [&](const Option& o, size_t) { return o.bin_id && *o.bin_id == pub.dmDefaultSource; }));
  if (const Feature* f = d.FindFeature("Resolution");
      f && has(DM_PRINTQUALITY, offsetof(DEVMODEW, dmColor)) && pub.dmPrintQuality > 0) {
    // A missing vertical resolution means a square one: dmPrintQuality 600 alone looks for 600 by
    // 600. Negative print qualities are the DMRES_ levels, not dots per inch, and are passed over
    // by the test above.
    int y = has(DM_YRESOLUTION, offsetof(DEVMODEW, dmTTOption)) && pub.dmYResolution > 0 ? pub.dmYResolution
                                                                                          : pub.dmPrintQuality;
    choose("Resolution",
           Find(*f, [&](const Option& o, size_t) { return o.dpi && o.dpi->x == pub.dmPrintQuality && o.dpi->y == y; }));
  }
  if (const Feature* f = d.FindFeature("MediaType"); f && has(DM_MEDIATYPE, offsetof(DEVMODEW, dmDitherType)))
    choose("MediaType", Find(*f, [&](const Option& o, size_t) {
             return o.media_type_id && (DWORD)*o.media_type_id == pub.dmMediaType;
           }));
  if (const Feature* f = d.FindFeature("Orientation"); f && has(DM_ORIENTATION, offsetof(DEVMODEW, dmPaperSize))) {
    // Any value but DMORIENT_LANDSCAPE counts as portrait. Landscape takes the first option not
    // named PORTRAIT, whatever its keyword.
    bool portrait = pub.dmOrientation != DMORIENT_LANDSCAPE;
    choose("Orientation",
           Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, "PORTRAIT") == portrait; }));
  }
  if (const Feature* f = d.FindFeature("Duplex"); f && has(DM_DUPLEX, offsetof(DEVMODEW, dmYResolution))) {
    const char* want = pub.dmDuplex == DMDUP_VERTICAL     ? "VERTICAL"
                       : pub.dmDuplex == DMDUP_HORIZONTAL ? "HORIZONTAL"
                                                          : "NONE";
    choose("Duplex", Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, want); }));
  }
  if (const Feature* f = d.FindFeature("ColorMode"); f && has(DM_COLOR, offsetof(DEVMODEW, dmDuplex))) {
    bool mono = pub.dmColor == DMCOLOR_MONOCHROME;
    // dmColor tells only monochrome from colour, while a printer may have several colour modes. A
    // current mode that already agrees is therefore kept; without this test the first colour
    // option would replace the one the core part named.
    size_t current = sel[*d.FeatureIndex("ColorMode")];
    if (current >= f->options.size() || IsMono(f->options[current]) != mono)
      choose("ColorMode", Find(*f, [&](const Option& o, size_t) { return IsMono(o) == mono; }));
  }
  if (const Feature* f = d.FindFeature("Collate"); f && has(DM_COLLATE, offsetof(DEVMODEW, dmFormName))) {
    bool on = pub.dmCollate == DMCOLLATE_TRUE;
    choose("Collate", Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, on ? "ON" : "OFF"); }));
  }
  return sel;
}

void PublicFieldsFromSelection(const PrinterDescription& d, const Selection& selection, DEVMODEW* dm) {
  // Yields a null feature when the description has none of that name, and the caller then leaves
  // the DEVMODE's field alone. An index at or past the real options falls back to the feature's
  // default.
  auto chosen = [&](const char* feature) -> std::pair<const Feature*, size_t> {
    auto fi = d.FeatureIndex(feature);
    if (!fi || *fi >= selection.size()) return {nullptr, 0};
    const Feature& f = d.Features()[*fi];
    size_t oi = selection[*fi] < f.RealOptionCount() ? selection[*fi] : f.default_index;
    return {&f, oi};
  };
  if (auto [f, oi] = chosen("PaperSize"); f) {
    // `dm` must be a full DEVMODEW, since its whole size is assumed here. dmPaperSize is left as
    // it was, so a spooler form's own id survives.
    if (f->options[oi].IsCustomSize() && HasPaperDimensions(*dm, sizeof *dm)) {
      dm->dmFields |= DM_PAPERSIZE;
    } else {
      dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~(DWORD)(DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH);
      dm->dmPaperSize = (SHORT)PaperId(*f, oi);
      memset(dm->dmFormName, 0, sizeof dm->dmFormName);
    }
  }
  // An option without a bin id leaves the field and its bit untouched; resolution and media type
  // below behave the same way.
  if (auto [f, oi] = chosen("InputBin"); f && f->options[oi].bin_id) {
    dm->dmFields |= DM_DEFAULTSOURCE;
    dm->dmDefaultSource = (SHORT)*f->options[oi].bin_id;
  }
  if (auto [f, oi] = chosen("Resolution"); f && f->options[oi].dpi) {
    dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    dm->dmPrintQuality = (SHORT)f->options[oi].dpi->x;
    dm->dmYResolution = (SHORT)f->options[oi].dpi->y;
  }
  if (auto [f, oi] = chosen("MediaType"); f && f->options[oi].media_type_id) {
    dm->dmFields |= DM_MEDIATYPE;
    dm->dmMediaType = (DWORD)*f->options[oi].media_type_id;
  }
  if (auto [f, oi] = chosen("Orientation"); f) {
    dm->dmFields |= DM_ORIENTATION;
    dm->dmOrientation = KeywordEquals(f->options[oi].keyword, "PORTRAIT") ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
  }
  if (auto [f, oi] = chosen("Duplex"); f) {
    const std::string& k = f->options[oi].keyword;
    dm->dmFields |= DM_DUPLEX;
    dm->dmDuplex = KeywordEquals(k, "VERTICAL") ? DMDUP_VERTICAL : KeywordEquals(k, "HORIZONTAL") ? DMDUP_HORIZONTAL
                                                                                                  : DMDUP_SIMPLEX;
  }
  if (auto [f, oi] = chosen("ColorMode"); f) {
    dm->dmFields |= DM_COLOR;
    dm->dmColor = IsMono(f->options[oi]) ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  }
  if (auto [f, oi] = chosen("Collate"); f) {
    dm->dmFields |= DM_COLLATE;
    dm->dmCollate = KeywordEquals(f->options[oi].keyword, "ON") ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  }
}

std::vector<uint8_t> EncodeCorePart(const PrinterDescription& d, const Selection& selection, FeatureScope which) {
  std::string text = OptionText(d, selection, which);
  // Rounds up to a multiple of four: 29 bytes of header and text take 32. The header's cbOptions
  // holds the unpadded text length, so the zero padding does not become part of the last option's
  // name.
  size_t size = (sizeof(CORE_DMPART_HEADER) + text.size() + 3) & ~(size_t)3;
  std::vector<uint8_t> out(size, 0);
  CORE_DMPART_HEADER h{(DWORD)size, CORE_DMPART_SIGNATURE, CORE_DMPART_VERSION, (DWORD)text.size()};
  memcpy(out.data(), &h, sizeof h);
  memcpy(out.data() + sizeof h, text.data(), text.size());
  return out;
}

void DropWhatThePrinterLacks(const PrinterDescription& d, Selection* selection) {
  // (a few rounds: a new choice may itself be ruled out by another
  // property of the printer)
  for (int round = 0; round < 4; ++round) {
    bool moved = false;
    for (const OptionIndex& c : d.Conflicts(*selection)) {
      // The printer's own features are fixed points here: document options move to suit them, not
      // the other way round.
      if (c.feature >= selection->size() || IsPrinterFeature(d.Features()[c.feature])) continue;
      const std::vector<OptionIndex> why = d.WhyConstrained(*selection, c);
      const bool byPrinter = std::any_of(why.begin(), why.end(), [&](const OptionIndex& w) {
        return w.feature < d.Features().size() && IsPrinterFeature(d.Features()[w.feature]);
      });
      // A conflict with no printer feature among its causes is between document options and stays.
      if (!byPrinter) continue;
      const Feature& f = d.Features()[c.feature];
      for (size_t oi = 0; oi < f.RealOptionCount(); ++oi) {
        // Each candidate is tested against the current selection as if it were chosen, and only
        // objections from printer features count. If every option is ruled out, the selection
        // keeps its old one.
        const std::vector<OptionIndex> against = d.WhyConstrained(*selection, {c.feature, oi});
        const bool allowed = std::none_of(against.begin(), against.end(), [&](const OptionIndex& w) {
          return w.feature < d.Features().size() && IsPrinterFeature(d.Features()[w.feature]);
        });
        if (allowed) {
          (*selection)[c.feature] = oi;
          moved = true;
          break;
        }
      }
    }
    // A round without a move cannot be followed by one that differs, so the work is done. The
    // limit of four rounds ends the case where choices keep displacing each other.
    if (!moved) return;
  }
}

DWORD ApplyPrinterSettings(const PrinterDescription& d, const std::u16string& printer, Selection* selection) {
  std::vector<spooler::PrinterProperty> props;
  // The caller's last error is put back at the end, so this lookup leaves no trace in
  // GetLastError; the outcome is told by the return value.
  DWORD saved = GetLastError();
  const DWORD error = spooler::GetPrinterProperties(printer, &props);
  if (error == ERROR_SUCCESS) {
    for (const auto& p : props) {
      auto at = d.Find(p.feature, p.option);
      if (at && at->feature < selection->size()) (*selection)[at->feature] = at->option;
    }
    DropWhatThePrinterLacks(d, selection);
  }
  SetLastError(saved);
  // Other failures are reported as success with `selection` untouched, so a printer without
  // readable properties by that name is no error for the caller.
  return error == ERROR_FILE_CORRUPT ? error : ERROR_SUCCESS;
}

// Default options are written too, unlike in OptionText, so a stored choice does not shift if the
// model's default changes.
DWORD SavePrinterSettings(const PrinterDescription& d, HANDLE printer, const Selection& selection) {
  std::vector<spooler::PrinterProperty> props;
  for (size_t i = 0; i < selection.size() && i < d.Features().size(); ++i) {
    const Feature& f = d.Features()[i];
    if (!IsPrinterFeature(f) || selection[i] >= f.RealOptionCount()) continue;
    props.push_back({f.keyword, f.options[selection[i]].keyword});
  }
  return spooler::SetPrinterProperties(printer, props);
}

}  // namespace cvx::unidrv
