// The options of `cvx print` and the job DEVMODE they make.
//
// The DEVMODE is built as the printing preferences build it: the printer's
// default DEVMODE from the universal driver (DocumentPropertiesW), the
// choices of the description's features made in the core's selection (the
// public fields follow it), the DEVMODE handed back through the driver
// again so that the core checks it, then the settings the core keeps itself
// (pages per sheet, page order, booklet) and the driver's private part: its
// defaults for the printer from the DevMode handler, the job's settings
// written into the unpacked image, and the image merged back through the
// handler, which checks it and adds what it derives (user name, calling
// program, resolution fitted to the page).
#include "tools/cvx/printjob/joboptions.h"
#include "tools/cvx/printjob/corepart.h"
#include "tools/cvx/printjob/papers.h"
#include "tools/cvx/printjob/settings_rules.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/graysetting.h"
#include "common/loadedinput.h"
#include "common/scalerange.h"
#include "common/uibase.h"
#include "common/watermarkpool.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/memory.h"
#include "platform/base/module.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/oemcommon.h"
#include "platform/unidrv/selection.h"

namespace cvx::tool {
namespace {

using cvx::unidrv::Feature;
using cvx::unidrv::PrinterDescription;
using cvx::unidrv::Selection;

// The job's settings as the options give them, before they go into the
// DEVMODE.
struct JobSettings {
  Selection selection;
  int copies = 0;            // 0: as the defaults say
  int collate = -1;          // -1: as the defaults say
  int pagesPerSheet = 0;     // 0: as the defaults say
  int nupOrder = -1;         // sNupPageOrder
  int booklet = -1;          // sBooklet: 0 off, 1 left edge, 2 right edge
  bool reverse = false;
  bool duplexGiven = false;
  // Printed on both sides by hand: the edge the sheets turn on
  // (DMDUP_VERTICAL, DMDUP_HORIZONTAL), 0 when not.
  SHORT manualEdge = 0;
  int scaling = 0;           // percent, 0: as the defaults say
  std::string watermark;     // option keyword, "" as the defaults say
  std::u16string watermarkText;
  int fitPaper = -1;         // CVScaleToPaper: 0 off, else the paper id
  std::optional<cvx::spooler::CustomSizeForm> form;  // an added form as the paper
};

constexpr int kPagesPerSheet[] = {1, 2, 4, 6, 9, 16};
const char* const kNupOrders[] = {"RightThenDown", "DownThenRight", "LeftThenDown", "DownThenLeft"};
const char* const kBooklets[] = {"None", "LeftEdge", "RightEdge"};
// The printer's panel shows this many characters of a stored job's names.
constexpr size_t kStorageNameCch = 16;

// The description's features the command takes, by keyword.
const char* const kDescriptionFeatures[] = {"PaperSize",   "InputBin",             "Orientation",
                                            "Duplex",      "ColorMode",            "PrintQuality",
                                            "Resolution",  "Watermarks",           "CVOutputOrderReverse",
                                            "CVPosterPrintingOptionSUI",           "CVScaleToPaper",
                                            "CVPrintOnBothSidesManually",          "MediaType",
                                            "OutputBin",   "Stapling",             "Punching",
                                            "Folding",     "CVDisableAutoCutter",  "CVSaveRollPaper",
                                            "CVEnableCropLines",                   "CVRemoveMarginsBetweenPages",
                                            "CVAutorotate",                        "FaceControl",
                                            "CVSendJobAsBitmap",                   "CVOrientRotate180"};

// Settings of the sheet without printer commands of their own that the
// driver reads itself: the grey options (the grey setting), all text black
// (drawn by the core), mirror printing (the raster renderer), the renderer
// (the render plug-in sends the pages in CV-GL/2 or as PCL3 raster).
const char* const kDriverReadFeatures[] = {"CVColorasGray", "CVColorOptions", "CVPrintInGrayScale", "TextAsBlack",
                                           "CVMirrorPrint",  "CVRenderExtension"};

// Features with commands that are no choice of a job: the quality group
// goes with the quality; the input the printer is told it feeds follows the
// paper source; the colour management of the PostScript large-format
// printers' Color page is offered by none of these printers.
const char* const kNotTheJobs[] = {"PrintQualityGroup", "CVBidiInputBin", "CVQKDColorMgmt"};

// Whether the options of `f` send the printer commands that tell them
// apart: choosing another option changes what the printer receives.
bool CommandsTellOptionsApart(const Feature& f) {
  auto commandsOf = [](const cvx::unidrv::Option& o) {
    std::vector<std::string> out;
    for (const cvx::unidrv::Command& c : o.commands)
      out.push_back(c.IsCallback() ? "callback " + std::to_string(*c.callback_id) : c.Literal());
    return out;
  };
  for (size_t i = 1; i < f.RealOptionCount(); ++i)
    if (commandsOf(f.options[i]) != commandsOf(f.options[0])) return true;
  return false;
}

std::string Join(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : ", ") + v;
  return out;
}

// A media type without a name: one the driver names after the media the
// device reports, which no job can choose until it has.
bool UnnamedMedia(const Feature& f, const cvx::unidrv::Option& o) { return f.keyword == "MediaType" && o.name.empty(); }

// Whether a job can choose option `o` of `f`: not a custom size, no paper
// the printer does not take, no unnamed media.
bool Choosable(const Feature& f, const cvx::unidrv::Option& o) {
  return !o.IsCustomSize() && !UnnamedMedia(f, o) && (f.keyword != "PaperSize" || PaperTaken(f, o));
}

// The options of `f` a job can choose.
std::vector<std::string> OptionKeywords(const Feature& f) {
  std::vector<std::string> out;
  for (size_t i = 0; i < f.RealOptionCount(); ++i)
    if (Choosable(f, f.options[i])) out.push_back(f.options[i].keyword);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
         });
}

// The index of `value` among `values` (without regard to case), or -1.
template <class List>
int IndexOf(const List& values, const std::string& value) {
  int i = 0;
  for (const auto& v : values) {
    if (EqualsNoCase(v, value)) return i;
    ++i;
  }
  return -1;
}

// The largest percentage a job is printed at, the printer's own.
int MostScaling(const PrinterDescription& d, const Selection& settings) {
  return LCVScaleMost(OptionIs(SelectedOption(d, settings, "CVPrinterClass"), u"CVWidebed"));
}

bool ParseNumber(const std::string& text, int low, int high, int* out) {
  if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  int v = std::stoi(text);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// The driver extra's core part with `lines` ("Name=Value") added to its
// option text; the rest of the driver extra follows it unchanged.
std::vector<uint8_t> WithCoreEntries(const std::vector<uint8_t>& dm, const std::vector<std::string>& lines) {
  if (lines.empty()) return dm;
  size_t at = 0, size = 0;
  if (!cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &at, &size)) return dm;
  CORE_DMPART_HEADER head;
  memcpy(&head, dm.data() + at, sizeof head);
  std::string text(reinterpret_cast<const char*>(dm.data() + at + sizeof head), head.cbOptions);
  for (const std::string& line : lines) text += (text.empty() || text.back() == '\n' ? "" : "\n") + line;
  // The part keeps its size while the text fits in it.
  CORE_DMPART_HEADER out{DWORD(std::max(size, (sizeof head + text.size() + 3) & ~size_t(3))), CORE_DMPART_SIGNATURE,
                         CORE_DMPART_VERSION, DWORD(text.size())};
  std::vector<uint8_t> part(out.dwSize, 0);
  memcpy(part.data(), &out, sizeof out);
  memcpy(part.data() + sizeof out, text.data(), text.size());
  std::vector<uint8_t> result(dm.begin(), dm.begin() + static_cast<long>(at));
  result.insert(result.end(), part.begin(), part.end());
  result.insert(result.end(), dm.begin() + static_cast<long>(at + size), dm.end());
  auto* pub = reinterpret_cast<DEVMODEW*>(result.data());
  pub->dmDriverExtra = static_cast<WORD>(result.size() - pub->dmSize);
  return result;
}

// DocumentPropertiesW into a buffer of the size the driver asks for; `in`
// empty: the printer's default DEVMODE.
std::vector<uint8_t> DriverDevmode(HANDLE h, const std::u16string& printer, const std::vector<uint8_t>& in) {
  std::u16string name = printer;
  LONG need = DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0);
  if (need < static_cast<LONG>(offsetof(DEVMODEW, dmFields) + 4) || need > 0x20000) return {};
  std::vector<uint8_t> out(static_cast<size_t>(need), 0);
  std::vector<uint8_t> input = in;
  DWORD mode = DM_OUT_BUFFER | (input.empty() ? 0 : DM_IN_BUFFER);
  if (DocumentPropertiesW(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                          input.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(input.data()), mode) < 0)
    return {};
  const auto* pub = reinterpret_cast<const DEVMODEW*>(out.data());
  out.resize(std::min<size_t>(out.size(), size_t(pub->dmSize) + pub->dmDriverExtra));
  return out;
}


// The driver's private part for the job: the DevMode handler's defaults for
// the printer (merged with the part `start` carries: the printer's defaults
// as the printing preferences stored them), `edit` applied to the unpacked
// image, merged back through the handler. `dm` gives the public fields.
// Empty when the handler refuses.
std::vector<uint8_t> PrivatePart(HANDLE h, const std::vector<uint8_t>& dm, const std::vector<uint8_t>& start,
                                 const std::function<void(PRIVATEDEVMODE&)>& edit) {
  DEVMODEW pubIn{}, pubOut{};
  memcpy(&pubIn, dm.data(), std::min<size_t>(sizeof pubIn, reinterpret_cast<const DEVMODEW*>(dm.data())->dmSize));
  pubIn.dmDriverExtra = 0;
  pubOut = pubIn;
  CCVCommon handler;
  std::vector<uint8_t> packed(CV_PACKED_DEVMODE_SIZE, 0);
  OEMDMPARAM p{};
  p.cbSize = sizeof p;
  p.hPrinter = h;
  p.hModule = GetModuleHandleW(nullptr);
  p.pPublicDMIn = &pubIn;
  p.pPublicDMOut = &pubOut;
  p.pOEMDMOut = packed.data();
  p.cbBufSize = CV_PACKED_DEVMODE_SIZE;
  if (!handler.BDevMode(OEMDM_DEFAULT, &p)) return {};
  // A part the DEVMODE already has (one written by the printing
  // preferences) is what the job starts from.
  size_t at = 0, size = 0;
  if (cvx::unidrv::FindPluginDevmodePart(start.data(), start.size(), &at, &size) && size == CV_PACKED_DEVMODE_SIZE) {
    std::vector<uint8_t> given(start.begin() + static_cast<long>(at), start.begin() + static_cast<long>(at + size));
    std::vector<uint8_t> merged = packed;
    p.pOEMDMIn = given.data();
    p.pOEMDMOut = merged.data();
    if (handler.BDevMode(OEMDM_MERGE, &p)) packed = merged;
  }
  auto image = std::make_unique<PRIVATEDEVMODE>();
  DWORD cb = sizeof(PRIVATEDEVMODE);
  if (!CCVCommon::BDecompressPrivateBlock(packed.data(), image.get(), &cb)) return {};
  edit(*image);
  std::vector<uint8_t> edited(CV_PACKED_DEVMODE_SIZE, 0);
  if (!CCVCommon::BCompressPrivateBlock(image.get(), edited.data())) return {};
  std::vector<uint8_t> out = packed;
  p.pOEMDMIn = edited.data();
  p.pOEMDMOut = out.data();
  if (!handler.BDevMode(OEMDM_MERGE, &p)) return {};
  return out;
}

void SetText(WCHAR* field, size_t cch, const std::u16string& text) {
  memset(field, 0, cch * sizeof(WCHAR));
  memcpy(field, text.data(), std::min(text.size(), cch - 1) * sizeof(WCHAR));
}

int NupCode(int pages) {
  switch (pages) {
    case 2: return 2;
    case 4: return 3;
    case 6: return 4;
    case 9: return 5;
    case 16: return 6;
    default: return 1;
  }
}

// The selected option of `feature`, or "" when the description has no such
// feature.
std::string Selected(const PrinterDescription& d, const Selection& selection, const char* feature) {
  const cvx::unidrv::Option* o = SelectedOption(d, selection, feature);
  return o ? o->keyword : std::string();
}

// Whether the printer's colour mode follows its print-quality group, as
// its pages set it: a raster (PCL3) printer whose description says so.
bool ColourModeFollowsQuality(const PrinterDescription& d, const Selection& selection) {
  const std::string pdl = Selected(d, selection, "CVPDLType");
  return d.FindFeature("CVSetBPPForSelectedPQGroup") && (EqualsNoCase(pdl, "PDL_PCL3") || EqualsNoCase(pdl, "PDL_PCL3GUI"));
}

// Why the job's options cannot go together, naming both options; "" when
// they can. Options of the description are checked against its constraints
// as the UI core checks them (a pair the printer's defaults hold on their
// own is left to the core to resolve); the layouts are checked as the
// printing preferences keep them apart, since the print processor would
// drop one of them or print sheets without the pages.
std::string Conflict(const PrinterDescription& d, const JobSettings& job,
                     const std::map<std::string, std::string>& given) {
  auto name = [&](const std::string& feature, const std::string& value) {
    return feature + "=" + value + (given.count(feature) ? "" : " (the printer's default)");
  };
  // The driver's two poster features stand for the one option of the command.
  auto optionOf = [](const std::string& feature) {
    return EqualsNoCase(feature, "CVPosterPrinting") || EqualsNoCase(feature, "CVPosterPrintingOption")
               ? std::string("CVPosterPrintingOptionSUI")
               : feature;
  };
  for (const cvx::unidrv::OptionIndex& c : d.Conflicts(job.selection)) {
    const Feature& fc = d.Features()[c.feature];
    for (const cvx::unidrv::OptionIndex& w : d.WhyConstrained(job.selection, c)) {
      const Feature& fw = d.Features()[w.feature];
      std::string a = optionOf(fc.keyword), b = optionOf(fw.keyword);
      if (!given.count(a) && !given.count(b)) continue;
      if (!given.count(a)) std::swap(a, b);
      const std::string& va = a == optionOf(fc.keyword) ? fc.options[c.option].keyword : fw.options[w.option].keyword;
      const std::string& vb = a == optionOf(fc.keyword) ? fw.options[w.option].keyword : fc.options[c.option].keyword;
      return name(a, given.count(a) ? given.at(a) : va) + " cannot be printed with " +
             name(b, given.count(b) ? given.at(b) : vb) + ": the printer does not allow the two together";
    }
  }
  // A folded sheet is neither stapled nor punched.
  {
    auto position = [&](const char* feature) {
      const auto fi = d.FeatureIndex(feature);
      return fi && *fi < job.selection.size() ? static_cast<int>(job.selection[*fi]) : -1;
    };
    const int staple = position("Stapling"), punch = position("Punching"), fold = position("Folding");
    if (CVFoldingClashes(staple, punch, fold)) {
      std::string a = "Folding", b = CVFoldingClashes(staple, -1, fold) ? "Stapling" : "Punching";
      if (!given.count(a)) std::swap(a, b);
      if (given.count(a) || given.count(b))
        return name(a, Selected(d, job.selection, a.c_str())) + " cannot be printed with " +
               name(b, Selected(d, job.selection, b.c_str())) + ": a folded sheet is neither stapled nor punched";
    }
  }
  const bool poster = EqualsNoCase(Selected(d, job.selection, "CVPosterPrinting"), "TRUE");
  const std::string duplex = Selected(d, job.selection, "Duplex");
  const bool twoSided = !duplex.empty() && !EqualsNoCase(duplex, "NONE");
  const std::string posterOption = name("CVPosterPrintingOptionSUI", given.count("CVPosterPrintingOptionSUI")
                                                                         ? given.at("CVPosterPrintingOptionSUI")
                                                                         : Selected(d, job.selection, "CVPosterPrintingOption"));
  if (poster) {
    const char* why = " cannot be printed with ";
    if (job.pagesPerSheet > 1)
      return posterOption + why + name("PagesPerSheet", given.at("PagesPerSheet")) +
             ": a poster spreads one page over several sheets";
    if (job.booklet > 0)
      return posterOption + why + name("Booklet", given.at("Booklet")) + ": a poster spreads one page over several sheets";
    if (twoSided) return posterOption + why + name("Duplex", duplex) + ": the tiles of a poster are printed on one side";
    if (job.scaling && job.scaling != 100)
      return posterOption + why + name("Scaling", given.at("Scaling")) + ": a poster is printed at full size";
    if (job.fitPaper > 0)
      return posterOption + why + name("CVScaleToPaper", given.at("CVScaleToPaper")) +
             ": a poster is printed at full size";
  }
  // The print processor sizes the pages of a sheet of several, of a
  // booklet and of a page fitted to a paper itself and drops a percentage
  // then.
  if (job.scaling && job.scaling != 100) {
    const std::string scaling = name("Scaling", given.at("Scaling")) + " cannot be printed with ";
    if (job.pagesPerSheet > 1)
      return scaling + name("PagesPerSheet", given.at("PagesPerSheet")) + ": the pages are sized to their cells";
    if (job.booklet > 0)
      return scaling + name("Booklet", given.at("Booklet")) + ": a booklet sizes its pages to half a sheet";
    if (job.fitPaper > 0)
      return scaling + name("CVScaleToPaper", given.at("CVScaleToPaper")) + ": the page is sized to that paper";
  }
  if (job.booklet > 0) {
    if (job.pagesPerSheet > 1)
      return name("Booklet", given.at("Booklet")) + " cannot be printed with " +
             name("PagesPerSheet", given.at("PagesPerSheet")) + ": a booklet puts two pages on each side";
    if (!twoSided)
      return name("Booklet", given.at("Booklet")) + " cannot be printed with " + name("Duplex", duplex) +
             ": a booklet is printed on both sides";
  }
  return {};
}

}  // namespace

namespace {

// The factor that fits a page of paper `from` on paper `to` (DEVMODE paper
// ids), by the sizes the driver gives for them: the smaller of the two
// ratios of width and length. 0 when a size is not known.
float FitFactor(const std::u16string& printer, SHORT from, SHORT to) {
  DWORD cSizes = 0, cIds = 0;
  POINT* sizes = nullptr;
  WORD* ids = nullptr;
  float factor = 0;
  if (CCVCommon::BGetPaperSizes(printer.c_str(), u"LPT1:", nullptr, &cSizes, &sizes) &&
      CCVCommon::BGetPaperSizeIndices(printer.c_str(), u"LPT1:", nullptr, &cIds, &ids) && cSizes == cIds) {
    const POINT* s = nullptr;
    const POINT* t = nullptr;
    for (DWORD i = 0; i < cIds; ++i) {
      if (ids[i] == WORD(from)) s = &sizes[i];
      if (ids[i] == WORD(to)) t = &sizes[i];
    }
    if (s && t && s->x > 0 && s->y > 0)
      factor = (LONGLONG)t->x * s->y <= (LONGLONG)t->y * s->x ? (float)t->x / (float)s->x : (float)t->y / (float)s->y;
  }
  if (sizes) LocalFree(sizes);
  if (ids) LocalFree(ids);
  return factor;
}

// Why a choice the job was given would change nothing beside its other
// settings (given, or the printer's defaults `defaults`): the order of the
// pages on a sheet that holds one page, collating a single copy. "" when
// each acts.
std::string Idle(const JobSettings& job, const DEVMODEW& defaults) {
  const int pages = job.pagesPerSheet ? job.pagesPerSheet
                    : (defaults.dmFields & DM_NUP) && defaults.dmNup >= 1 ? static_cast<int>(defaults.dmNup)
                                                                          : 1;
  if (job.nupOrder > 0 && pages == 1)
    return std::string("PagesPerSheetOrder=") + kNupOrders[job.nupOrder] +
           " does not act on a sheet that holds one page: it needs PagesPerSheet=2 or more";
  const int copies = job.copies ? job.copies : (defaults.dmFields & DM_COPIES) ? defaults.dmCopies : 1;
  if (job.collate == 1 && copies <= 1) return "Collate=ON does not act on a single copy: it needs Copies=2 or more";
  return {};
}

}  // namespace

namespace {

// The DEVMODE with `part` as the driver's part, after the core's.
void WithPrivatePart(std::vector<uint8_t>* dm, const std::vector<uint8_t>& part) {
  auto* pub = reinterpret_cast<DEVMODEW*>(dm->data());
  size_t coreEnd = pub->dmSize, coreSize = 0, at = 0;
  if (cvx::unidrv::FindCoreDevmodePart(dm->data(), dm->size(), &at, &coreSize)) coreEnd = at + coreSize;
  dm->resize(coreEnd);
  dm->insert(dm->end(), part.begin(), part.end());
  pub = reinterpret_cast<DEVMODEW*>(dm->data());
  pub->dmDriverExtra = static_cast<WORD>(dm->size() - pub->dmSize);
}

// A job kept on the printer in `retention` mode. What the printer offers for
// job storage (its storage installed, the modes its hard disk and memory
// allow, whether it takes a number after a name already stored) is what the
// printing preferences fill in when they open on the job's DEVMODE; the
// job's mode, names and PIN then go into the driver's part as the job
// storage settings of the preferences keep them. False with *error when the
// printer, as it is set up, cannot keep jobs.
bool KeepOnPrinter(HANDLE h, const std::u16string& printer, int retention, const JobStorageRequest& storage,
                   std::vector<uint8_t>* dm, std::string* error) {
  if (!storage.preferences) {
    *error = "a job kept on the printer needs the printing preferences, which this program cannot show";
    return false;
  }
  std::vector<uint8_t> shown = *dm;
  if (!storage.preferences(&shown, error)) return false;
  auto offered = std::make_unique<PRIVATEDEVMODE>();
  size_t at = 0, size = 0;
  DWORD cb = sizeof(PRIVATEDEVMODE);
  if (!cvx::unidrv::FindPluginDevmodePart(shown.data(), shown.size(), &at, &size) ||
      !CCVCommon::BDecompressPrivateBlock(shown.data() + at, offered.get(), &cb)) {
    *error = "the printing preferences gave back no settings of the driver";
    return false;
  }
  if (!CCVCommon::BIsJobRetentionAllowed(offered.get())) {
    *error = "\"" + cvx::base::WideToUtf8(printer) +
             "\" cannot keep jobs as it is set up (its job storage, hard disk or memory do not allow it)";
    return false;
  }
  // A mode the Job Storage page does not offer (its hard disk allows only
  // some) is refused, naming those it offers.
  if (!CCVCommon::BIsJobRetentionModeOffered(offered.get(), static_cast<DWORD>(retention))) {
    std::string modes;
    for (DWORD m = 1; m < std::size(kRetentionModes); ++m)
      if (CCVCommon::BIsJobRetentionModeOffered(offered.get(), m))
        modes += std::string(modes.empty() ? "" : ", ") + kRetentionModes[m];
    *error = "\"" + cvx::base::WideToUtf8(printer) + "\" does not keep jobs as JobRetentionModeChoice=" +
             kRetentionModes[retention] + " with its hard disk " +
             (offered->dwHardDiskInstalled ? "installed" : "not installed") + " (it offers " + modes + ")";
    return false;
  }
  const std::u16string& user = storage.user;
  std::vector<uint8_t> part = PrivatePart(h, *dm, *dm, [&](PRIVATEDEVMODE& p) {
    // what the printer offers
    p.dwHasJobRetention = offered->dwHasJobRetention;
    memcpy(&p.dwJRHardDiskConstraint, &offered->dwJRHardDiskConstraint,
           offsetof(PRIVATEDEVMODE, dwHasOutputBin) - offsetof(PRIVATEDEVMODE, dwJRHardDiskConstraint));
    p.dwShowJobStorageDialog = offered->dwShowJobStorageDialog;
    p.dwHasDuplicateJobNameOverride = offered->dwHasDuplicateJobNameOverride;
    p.dwDuplicateJobNameSWFW = offered->dwDuplicateJobNameSWFW;
    // the job's choices
    p.dwJobRetentionMode = static_cast<DWORD>(retention);
    if (!user.empty()) {
      SetText(p.szUserName, 257, user);
      p.dwUserNameChosen = 1;
    }
    if (!storage.job.empty()) {
      SetText(p.szJobName, 257, storage.job);
      p.dwJobStorageWord3032 = 1;
    }
    p.dwPinRequired = storage.pin.empty() ? 0 : 1;
    p.dwPin = storage.pin.empty() ? 0 : static_cast<DWORD>(std::stoul(storage.pin));
  });
  if (part.empty()) {
    *error = "the driver's DevMode handler refused the job's storage settings";
    return false;
  }
  WithPrivatePart(dm, part);
  return true;
}

}  // namespace

std::vector<PrintOptionInfo> JobOptionList(const PrinterDescription& d, const Selection& settings, bool onlyFree,
                                           const QualityGroups& groups) {
  std::vector<PrintOptionInfo> out;
  out.push_back({"Copies", "Copies", {"1.." + std::to_string(d.MaxCopies())}, "1"});
  out.push_back({"Collate", "Collate", {"OFF", "ON"}, "OFF"});
  // The features the command sets; the others keep the printer's settings.
  auto own = [](const std::string& keyword) {
    return std::any_of(std::begin(kDescriptionFeatures), std::end(kDescriptionFeatures),
                       [&](const char* k) { return EqualsNoCase(k, keyword); }) ||
           EqualsNoCase(keyword, "CVPosterPrinting") || EqualsNoCase(keyword, "CVPosterPrintingOption");
  };
  for (const char* keyword : kDescriptionFeatures) {
    const Feature* f = d.FindFeature(keyword);
    if (!f || cvx::unidrv::IsPrinterFeature(*f) || !NotActing(d, settings, keyword).empty()) continue;
    std::vector<std::string> values = OptionKeywords(*f);
    if (EqualsNoCase(keyword, "PrintQuality")) {
      const std::vector<std::string> offered = OfferedQualities(d, groups);
      std::erase_if(values, [&](const std::string& v) { return IndexOf(offered, v) < 0; });
    }
    if (onlyFree) {
      // An option that a setting the command does not change rules out.
      const size_t fi = *d.FeatureIndex(keyword);
      std::erase_if(values, [&](const std::string& v) {
        for (const cvx::unidrv::OptionIndex& w : d.WhyConstrained(settings, {fi, *f->OptionIndex(v)}))
          if (!own(d.Features()[w.feature].keyword)) return true;
        return false;
      });
    }
    out.push_back({f->keyword, f->DisplayText(), values, f->Default().keyword});
  }
  // Every other setting a person makes on the sheet that reaches the
  // printer: the features whose options send commands of their own, and
  // those the driver reads. Data the description carries for the driver
  // (concealed from the sheet), the printer's installed options and
  // features that follow another setting (the quality group goes with the
  // quality) are not the job's to choose.
  for (const Feature& f : d.Features()) {
    const bool notTheJobs = std::any_of(std::begin(kNotTheJobs), std::end(kNotTheJobs),
                                        [&](const char* k) { return EqualsNoCase(k, f.keyword); });
    if (own(f.keyword) || f.conceal_from_ui || cvx::unidrv::IsPrinterFeature(f) || f.RealOptionCount() < 2 ||
        notTheJobs)
      continue;
    const bool driverReads = std::any_of(std::begin(kDriverReadFeatures), std::end(kDriverReadFeatures),
                                         [&](const char* k) { return EqualsNoCase(k, f.keyword); });
    if (!driverReads && !CommandsTellOptionsApart(f)) continue;
    if (!NotActing(d, settings, f.keyword).empty()) continue;
    std::vector<std::string> values = OptionKeywords(f);
    // (a colour preset's list carries its headings and help entries, and
    // its default under a name of its own, beside its choices)
    if (f.keyword.rfind("CVHueGuard_", 0) == 0)
      std::erase_if(values, [](const std::string& v) {
        return v.rfind("Info_", 0) == 0 || v.rfind("Help_", 0) == 0 || v.rfind("Default_", 0) == 0;
      });
    // (the help puts the values after ": ", which a name keeps out of:
    // "Text: Halftone" is listed as "Text, Halftone")
    std::string name = f.DisplayText();
    for (size_t at = name.find(": "); at != std::string::npos; at = name.find(": ", at)) name.replace(at, 1, ",");
    out.push_back({f.keyword, name, values, f.Default().keyword});
  }
  out.push_back({"PagesPerSheet", "Pages per Sheet", {"1", "2", "4", "6", "9", "16"}, "1"});
  out.push_back({"PagesPerSheetOrder", "Page Order on the Sheet",
                 std::vector<std::string>(std::begin(kNupOrders), std::end(kNupOrders)), kNupOrders[0]});
  if (NotActing(d, settings, "Booklet").empty())
    out.push_back({"Booklet", "Booklet", std::vector<std::string>(std::begin(kBooklets), std::end(kBooklets)),
                   kBooklets[0]});
  if (NotActing(d, settings, "Scaling").empty())
    out.push_back({"Scaling", "Scaling (percent)", {std::to_string(kCVScaleLeast) + ".." + std::to_string(MostScaling(d, settings))}, "100"});
  if (NotActing(d, settings, "JobRetentionModeChoice").empty())
    out.push_back({"JobRetentionModeChoice", "Job Storage",
                   std::vector<std::string>(std::begin(kRetentionModes), std::end(kRetentionModes)), kRetentionModes[0]});
  return out;
}

std::vector<uint8_t> BuildJobDevmode(HANDLE h, const std::u16string& printer, const PrinterDescription& d,
                                     const std::vector<PrintOption>& options, std::string* error,
                                     const JobStorageRequest& storage, bool printersOwn) {
  std::vector<uint8_t> base = DriverDevmode(h, printer, PrinterDefaults(h, printersOwn));
  if (base.empty()) {
    *error = "the printer's driver gives no DEVMODE (" + std::to_string(GetLastError()) + ")";
    return {};
  }
  JobSettings job;
  int retention = -1;  // JobRetentionModeChoice, -1: not given
  job.selection = cvx::unidrv::SelectionFromDevmode(d, reinterpret_cast<const DEVMODEW*>(base.data()), base.size());
  // whether the settings the job starts from print in grey (the driver's
  // grey word, which the renderer reads)
  bool storedGray = false;
  PrivatePart(h, base, base, [&](PRIVATEDEVMODE& p) { storedGray = p.dwPrintAsGray != 0; });
  // what is installed in the printer, as its properties say
  if (DWORD e = cvx::unidrv::ApplyPrinterSettings(d, printer, &job.selection)) {
    *error = "the printer's saved properties cannot be read (error " + std::to_string(e) + ")";
    return {};
  }
  // The options a job can be given, with the qualities the printer's
  // quality groups offer (read from the helper document), are looked at
  // only when options are given.
  QualityGroups qualityGroups;
  std::vector<PrintOptionInfo> known;
  // The renderer a job chooses decides what its other options act on (the
  // raster renderer sends every page as a bitmap), so it is taken first.
  for (const PrintOption& option : options)
    if (EqualsNoCase(option.first, "CVRenderExtension"))
      if (auto fi = d.Find("CVRenderExtension", option.second)) job.selection[fi->feature] = fi->option;
  if (!options.empty()) {
    qualityGroups = ReadQualityGroups(h, d);
    known = JobOptionList(d, job.selection, false, qualityGroups);
  }
  const std::vector<std::string> locks = AdministratorLocks(h);
  // The options given, by feature, each with the value as the help spells it.
  std::map<std::string, std::string> given;
  for (const PrintOption& option : options) {
    // (named, not bound: lambdas below use them, which clang before 16 refuses for bindings)
    const std::string& name = option.first;
    const std::string& value = option.second;
    // Holding the job for preview changes nothing in its stream, so the help
    // does not list it; `--preview-answer` asks for it.
    // Nor does waiting between the passes of a job printed on both sides
    // by hand; `--duplex-answer` asks for it.
    for (const char* quiet : {"CVPrintPreview", "CVManualDuplexDialogModel"}) {
      if (!EqualsNoCase(name, quiet)) continue;
      const Feature* f = d.FindFeature(quiet);
      auto fi = d.Find(quiet, value);
      if (!f || !fi) {
        *error = std::string("option ") + quiet + " has no value \"" + value + "\"" +
                 (f ? " (" + Join(OptionKeywords(*f)) + ")" : "");
        return {};
      }
      job.selection[fi->feature] = fi->option;
    }
    if (EqualsNoCase(name, "CVPrintPreview") || EqualsNoCase(name, "CVManualDuplexDialogModel")) continue;
    auto info = std::find_if(known.begin(), known.end(), [&](const auto& k) { return EqualsNoCase(k.feature, name); });
    if (info == known.end()) {
      // (an option of the command that does nothing on this printer)
      std::vector<std::string> others(std::begin(kDescriptionFeatures), std::end(kDescriptionFeatures));
      others.insert(others.end(), {"Scaling", "JobRetentionModeChoice", "Booklet"});
      bool asksForNothing = false;  // (the default of an option that does nothing here)
      for (const std::string& other : others)
        if (EqualsNoCase(name, other)) {
          if (std::string why = NotActingRefusal(d, job.selection, other, value, cvx::base::WideToUtf8(printer));
              !why.empty()) {
            *error = why;
            return {};
          }
          asksForNothing = !NotActing(d, job.selection, other).empty();
        }
      if (asksForNothing) continue;
      *error = "unknown option \"" + name + "\" (see cvx print \"" + cvx::base::WideToUtf8(printer) + "\" --help)";
      return {};
    }
    const std::string& feature = info->feature;
    if (std::string lock = LockOn(locks, feature); !lock.empty()) {
      *error = LockRefusal(feature, lock, cvx::base::WideToUtf8(printer));
      return {};
    }
    given[feature] = value;
    auto bad = [&] {
      *error = "option " + feature + " has no value \"" + value + "\" (" + Join(info->values) + ")";
      return std::vector<uint8_t>{};
    };
    int n = 0;
    if (feature == "Copies") {
      if (!ParseNumber(value, 1, d.MaxCopies(), &job.copies)) return bad();
    } else if (feature == "Collate") {
      if ((job.collate = IndexOf(info->values, value)) < 0) return bad();
    } else if (feature == "PagesPerSheet") {
      if (!ParseNumber(value, 1, 16, &n) || std::find(std::begin(kPagesPerSheet), std::end(kPagesPerSheet), n) ==
                                                  std::end(kPagesPerSheet))
        return bad();
      job.pagesPerSheet = n;
    } else if (feature == "PagesPerSheetOrder") {
      if ((job.nupOrder = IndexOf(kNupOrders, value)) < 0) return bad();
    } else if (feature == "Booklet") {
      if ((job.booklet = IndexOf(kBooklets, value)) < 0) return bad();
    } else if (feature == "Scaling") {
      if (!ParseNumber(value, kCVScaleLeast, MostScaling(d, job.selection), &job.scaling)) return bad();
    } else if (feature == "JobRetentionModeChoice") {
      if ((retention = IndexOf(kRetentionModes, value)) < 0) return bad();
    } else {
      const Feature* f = d.FindFeature(feature);
      auto oi = f->OptionIndex(value);
      if ((!oi || *oi >= f->RealOptionCount()) && feature == "PaperSize") {
        // a form added to the spooler, printed as a custom size
        std::string refusal;
        const auto forms = cvx::spooler::CustomSizeForms(d);
        auto slot = AddedForm(h, d, forms, value, cvx::base::WideToUtf8(printer), &refusal);
        if (!refusal.empty()) {
          *error = refusal;
          return {};
        }
        if (slot) {
          job.form = forms[*slot];
          job.selection[*d.FeatureIndex(feature)] = job.form->option;
          continue;
        }
      }
      // (paper the printer does not take is refused below, with the reason)
      if (!oi || *oi >= f->RealOptionCount() || f->options[*oi].IsCustomSize() || UnnamedMedia(*f, f->options[*oi]))
        return bad();
      // (nor is a colour preset's heading or help entry a choice)
      if (feature.rfind("CVHueGuard_", 0) == 0 && IndexOf(info->values, value) < 0) return bad();
      if (feature == "PaperSize") job.form.reset();

      const std::string& keyword = f->options[*oi].keyword;
      given[feature] = keyword;
      if (feature == "CVPosterPrintingOptionSUI") {
        // The sheet's one poster choice is the two features the driver reads.
        const bool on = !EqualsNoCase(keyword, "Off");
        if (auto fi = d.Find("CVPosterPrinting", on ? "TRUE" : "FALSE")) job.selection[fi->feature] = fi->option;
        if (auto fi = d.Find("CVPosterPrintingOption", keyword); on && fi) job.selection[fi->feature] = fi->option;
      } else if (feature == "Watermarks") {
        job.watermark = keyword;
        job.watermarkText = cvx::base::Utf8ToWide(f->options[*oi].DisplayText());
      } else if (feature == "CVOutputOrderReverse") {
        job.reverse = EqualsNoCase(keyword, "TRUE");
      } else if (feature == "CVScaleToPaper") {
        job.fitPaper = 0;
        if (!EqualsNoCase(keyword, "False"))
          if (const Feature* paper = d.FindFeature("PaperSize"))
            if (const auto* o = paper->FindOption(keyword); o && o->paper_id) job.fitPaper = *o->paper_id;
      } else if (feature == "Duplex") {
        job.duplexGiven = true;
      } else if (feature == "ColorMode" && ColourModeFollowsQuality(d, job.selection)) {
        // The printer's rules derive the colour mode from the print-quality
        // group, and its first group prints in grayscale: colour asked of
        // that group moves the job to the next one (with the quality that
        // group gives, as the pages set it). Grey prints in every group, at
        // the quality the job has.
        const bool mono = CVIsMonochromeColorMode(cvx::base::Utf8ToWide(keyword));
        if (!mono && EqualsNoCase(Selected(d, job.selection, "PrintQualityGroup"), "PQGroup_1"))
          if (auto fi = d.Find("PrintQualityGroup", "PQGroup_2"))
            ChooseGroupAsThePages(d, qualityGroups, fi->option, &job.selection);
      }
      job.selection[*d.FeatureIndex(feature)] = *oi;
    }
  }
  // The quality as the printer's pages choose it: its group and the
  // slider's position go with it, and a quality no group gives is refused.
  if (given.count("PrintQuality")) {
    if (std::string why = ChooseQualityAsThePages(d, qualityGroups, given.at("PrintQuality"),
                                                  cvx::base::WideToUtf8(printer), &job.selection);
        !why.empty()) {
      *error = why;
      return {};
    }
  }
  // Printing in grey is one setting: a colour option the job gives brings
  // the printer's other grey options with it (one left as the defaults had
  // it would print the other way), and the driver's grey word below.
  std::optional<bool> grayGiven = GrayAsked(given);
  // The colour mode a raster printer derives from the quality group, as its
  // pages set it: grayscale in the draft group, and in every group for a
  // job printed in grey (the settings' grey holds unless the job changes
  // the colour); colour otherwise. The printers that plot keep their colour
  // mode whatever the quality.
  if (given.count("PrintQuality") && ColourModeFollowsQuality(d, job.selection)) {
    const bool draft = EqualsNoCase(Selected(d, job.selection, "PrintQualityGroup"), "PQGroup_1");
    if (given.count("ColorMode") && draft && !CVIsMonochromeColorMode(cvx::base::Utf8ToWide(given.at("ColorMode")))) {
      *error = "ColorMode=" + given.at("ColorMode") + " cannot be printed with PrintQuality=" +
               given.at("PrintQuality") + ": the printer prints its draft quality group in grayscale";
      return {};
    }
    const bool mono = draft || grayGiven.value_or(storedGray);
    if (auto fi = d.Find("ColorMode", mono ? "Mono" : "24bpp")) job.selection[fi->feature] = fi->option;
  }
  // The raster renderer draws nothing sent as objects: it sends the pages
  // as bitmaps, as the sheet then chooses.
  if (OptionIs(SelectedOption(d, job.selection, "CVRenderExtension"), u"RENDER_PCL3") &&
      OptionIs(SelectedOption(d, job.selection, "CVSendJobAsBitmap"), u"ObjectMode"))
    if (auto fi = d.Find("CVSendJobAsBitmap", "VelvetMode24bpp")) job.selection[fi->feature] = fi->option;
  SelectionColorOptions colourOptions(d, &job.selection);
  if (grayGiven) CVSetPrintInGray(nullptr, &colourOptions, *grayGiven);
  // The input the printer is told it feeds is the one the source names.
  CVFollowChosenInput(&colourOptions);
  // Defaults that name a form the printer no longer takes (deleted, or
  // changed since) would be printed on another paper.
  if (!given.count("PaperSize")) {
    const std::vector<uint8_t> stored = PrinterDefaults(h, printersOwn);
    const auto* s = reinterpret_cast<const DEVMODEW*>(stored.data());
    const auto* b = reinterpret_cast<const DEVMODEW*>(base.data());
    const size_t end = offsetof(DEVMODEW, dmLogPixels);
    const DWORD form = DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
    // (the names need not end within their field)
    auto nameOf = [](const DEVMODEW* dm) {
      size_t n = 0;
      while (n < CCHFORMNAME - 1 && dm->dmFormName[n]) ++n;
      return std::u16string(dm->dmFormName, n);
    };
    if (stored.size() >= end && s->dmSize >= end && (s->dmFields & form) == form && s->dmFormName[0] &&
        (base.size() < end || b->dmSize < end || !cvx::base::EqualsNoCase(nameOf(s), nameOf(b)))) {
      const std::string name = cvx::base::WideToUtf8(nameOf(s));
      *error = "PaperSize=" + name + " (the printer's default): \"" + cvx::base::WideToUtf8(printer) +
               "\" takes no form \"" + name + "\" any more (cvx forms lists the forms); give another PaperSize";
      return {};
    }
  }
  // A job kept on the printer: the names and the PIN go with a mode that
  // keeps it, and the PIN with the modes that lock it.
  {
    const bool kept = retention > 0;
    if (!kept && (!storage.user.empty() || !storage.job.empty() || !storage.pin.empty())) {
      *error = "--storage-user, --storage-job and --pin-file are for a job kept on the printer: give "
               "JobRetentionModeChoice=ProofNHold, PrivatePrint, QuickCopy or StoreJob";
      return {};
    }
    if (!storage.pin.empty() && retention != 2 && retention != 4) {
      *error = std::string("JobRetentionModeChoice=") + kRetentionModes[retention] +
               " keeps the job without a PIN: a PIN goes with PrivatePrint or StoreJob";
      return {};
    }
    if (!storage.pin.empty() &&
        (storage.pin.size() != 4 || !std::all_of(storage.pin.begin(), storage.pin.end(), ::isdigit))) {
      *error = "the PIN must be four digits";
      return {};
    }
    if (storage.pin == "0000") {
      *error = "a PIN of four zeros is no PIN (the driver keeps 0 for none): choose another";
      return {};
    }
    if (retention == 2 && storage.pin.empty() && !d.FindFeature("CVJobAccWoPin")) {
      *error = "JobRetentionModeChoice=PrivatePrint on \"" + cvx::base::WideToUtf8(printer) +
               "\" needs a PIN (--pin-file FILE)";
      return {};
    }
    for (const auto& [what, name] : {std::pair<const char*, const std::u16string*>{"user", &storage.user},
                                     std::pair<const char*, const std::u16string*>{"job", &storage.job}})
      if (name->size() > kStorageNameCch) {
        *error = std::string("the ") + what + " name \"" + cvx::base::WideToUtf8(*name) + "\" is longer than the " +
                 std::to_string(kStorageNameCch) + " characters the printer files a kept job under";
        return {};
      }
  }
  // A booklet is printed on both sides unless the user says otherwise.
  if (job.booklet > 0 && !job.duplexGiven)
    if (auto fi = d.Find("Duplex", "VERTICAL")) job.selection[fi->feature] = fi->option;
  // Both sides by hand: asked for, the only way a printer without its
  // duplex unit has, or the way the driver prints paper the unit does not
  // take (the rules' list of media needing manual duplex). The printer is
  // then sent one-sided sheets (its duplex option none) and the driver
  // keeps the edge: the print processor prints the fronts, waits for the
  // stack to be turned, then prints the backs.
  {
    const std::string duplex = Selected(d, job.selection, "Duplex");
    const bool twoSided = !duplex.empty() && !EqualsNoCase(duplex, "NONE");
    const bool asked = EqualsNoCase(Selected(d, job.selection, "CVPrintOnBothSidesManually"), "TRUE");
    const std::string unit = Selected(d, job.selection, "DuplexUnit");
    const bool noUnit = !unit.empty() && !EqualsNoCase(unit, "INSTALLED") && !EqualsNoCase(unit, "TRUE");
    if (asked && !twoSided && given.count("CVPrintOnBothSidesManually")) {
      *error = "CVPrintOnBothSidesManually=" + given.at("CVPrintOnBothSidesManually") +
               " does not act on a one-sided job: it needs Duplex=VERTICAL or Duplex=HORIZONTAL";
      return {};
    }
    // Asked for both sides by the unit on such paper where the printer
    // allows no printing by hand, the job is refused with both settings named.
    const std::vector<DWORD> mediaByHand = MediaNeedingManualDuplex(h);
    if (std::string why = MediaDuplexRefusal(d, job.selection, given, mediaByHand); !why.empty()) {
      *error = why;
      return {};
    }
    const bool media = MediaNeedsManualDuplex(d, job.selection, mediaByHand);
    if (twoSided && (asked || noUnit || media)) {
      if (!ManualDuplexAllowed(d, job.selection)) {
        *error = std::string(asked ? "CVPrintOnBothSidesManually=TRUE" : "Duplex=" + duplex) + ": \"" +
                 cvx::base::WideToUtf8(printer) + "\" does not allow printing on both sides by hand" +
                 " (its ManualDuplex option is not installed)";
        return {};
      }
      job.manualEdge = EqualsNoCase(duplex, "HORIZONTAL") ? SHORT(DMDUP_HORIZONTAL) : SHORT(DMDUP_VERTICAL);
      if (auto fi = d.Find("Duplex", "NONE")) job.selection[fi->feature] = fi->option;
      if (auto fi = d.Find("CVPrintOnBothSidesManually", "TRUE")) job.selection[fi->feature] = fi->option;
      // A stack turned over by hand between its sides cannot be stapled:
      // the sheet drops a staple then, and a staple asked for is refused.
      if (const cvx::unidrv::Option* staple = SelectedOption(d, job.selection, "Stapling");
          staple && !EqualsNoCase(staple->keyword, d.FindFeature("Stapling")->options[0].keyword)) {
        if (given.count("Stapling")) {
          *error = "Stapling=" + given.at("Stapling") + " cannot be printed with Duplex=" + duplex +
                   " printed on both sides by hand: the stack is turned over between the sides";
          return {};
        }
        job.selection[*d.FeatureIndex("Stapling")] = 0;
      }
    }
  }
  // Paper the printer does not take, asked for or its default, would be
  // printed on another.
  if (const Feature* paper = d.FindFeature("PaperSize")) {
    const size_t oi = job.selection[*d.FeatureIndex("PaperSize")];
    if (oi < paper->options.size() && !PaperTaken(*paper, paper->options[oi])) {
      *error = PaperRefusal(d, *paper, paper->options[oi], cvx::base::WideToUtf8(printer));
      return {};
    }
  }
  // A fold the printer's defaults hold beside a staple or punch (stored
  // before the preferences kept them apart) goes, as on the Output page.
  if (!given.count("Folding") && !given.count("Stapling") && !given.count("Punching"))
    if (auto fold = d.FeatureIndex("Folding"); fold && *fold < job.selection.size()) {
      auto position = [&](const char* feature) {
        const auto fi = d.FeatureIndex(feature);
        return fi && *fi < job.selection.size() ? static_cast<int>(job.selection[*fi]) : -1;
      };
      job.selection[*fold] = static_cast<size_t>(
          CVFoldWithoutClash(position("Stapling"), position("Punching"), static_cast<int>(job.selection[*fold])));
    }
  if (std::string why = Conflict(d, job, given); !why.empty()) {
    *error = why;
    return {};
  }
  DEVMODEW defaults{};
  memcpy(&defaults, base.data(),
         std::min({base.size(), sizeof defaults, size_t(reinterpret_cast<const DEVMODEW*>(base.data())->dmSize)}));
  if (std::string why = Idle(job, defaults); !why.empty()) {
    *error = why;
    return {};
  }

  // The choices in the public part and the core's part, checked by the core.
  std::vector<uint8_t> dm(base.begin(), base.begin() + reinterpret_cast<const DEVMODEW*>(base.data())->dmSize);
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  if (job.form) {
    // the form's number, name and size, which the custom size keeps
    pub->dmPaperSize = job.form->paperId;
    SetText(pub->dmFormName, CCHFORMNAME, job.form->name);
    pub->dmPaperWidth = static_cast<SHORT>(job.form->width);
    pub->dmPaperLength = static_cast<SHORT>(job.form->length);
    pub->dmFields |= DM_PAPERSIZE | DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
  }
  cvx::unidrv::PublicFieldsFromSelection(d, job.selection, pub);
  std::vector<uint8_t> core = cvx::unidrv::EncodeCorePart(d, job.selection, cvx::unidrv::FeatureScope::kDocument);
  dm.insert(dm.end(), core.begin(), core.end());
  reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = static_cast<WORD>(core.size());
  dm = DriverDevmode(h, printer, dm);
  if (dm.empty()) {
    *error = "the printer's driver refused the job's settings (" + std::to_string(GetLastError()) + ")";
    return {};
  }
  // Copies, collation and pages per sheet are the application's fields.
  pub = reinterpret_cast<DEVMODEW*>(dm.data());
  if (job.copies) {
    pub->dmCopies = static_cast<SHORT>(job.copies);
    pub->dmFields |= DM_COPIES;
  }
  if (job.collate >= 0) {
    pub->dmCollate = job.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    pub->dmFields |= DM_COLLATE;
  }
  if (job.pagesPerSheet && pub->dmSize >= offsetof(DEVMODEW, dmNup) + sizeof(DWORD)) {
    pub->dmNup = static_cast<DWORD>(job.pagesPerSheet);
    pub->dmFields |= DM_NUP;
  }
  // The percentage is the public scale too, which the printing preferences
  // keep alike with the driver's own.
  if (job.scaling) {
    pub->dmScale = static_cast<SHORT>(job.scaling);
    pub->dmFields |= DM_SCALE;
  }
  // The settings the core keeps itself: page order and booklet.
  std::vector<std::string> coreEntries;
  if (job.reverse) coreEntries.push_back("PageOrder=Reverse");
  if (job.booklet > 0) coreEntries.push_back(std::string("Booklet=") + kBooklets[job.booklet]);
  // (and those the defaults have, unless the job sets them)
  {
    size_t at = 0, size = 0, dmAt = 0, dmSize = 0;
    std::vector<std::string> dropped;
    if (given.count("CVOutputOrderReverse")) dropped.push_back("PageOrder");
    if (given.count("Booklet")) dropped.push_back("Booklet");
    if (cvx::unidrv::FindCoreDevmodePart(base.data(), base.size(), &at, &size) &&
        cvx::unidrv::FindCoreDevmodePart(dm.data(), dm.size(), &dmAt, &dmSize)) {
      std::vector<uint8_t> merged = MergedCorePart(d, std::vector<uint8_t>(dm.begin() + long(dmAt), dm.begin() + long(dmAt + dmSize)),
                                                   base.data() + at, size, dropped);
      std::vector<uint8_t> out(dm.begin(), dm.begin() + long(dmAt));
      out.insert(out.end(), merged.begin(), merged.end());
      out.insert(out.end(), dm.begin() + long(dmAt + dmSize), dm.end());
      reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra = static_cast<WORD>(out.size() - reinterpret_cast<DEVMODEW*>(out.data())->dmSize);
      dm = std::move(out);
    }
  }
  dm = WithCoreEntries(dm, coreEntries);

  // The driver's own part, after the core's.
  pub = reinterpret_cast<DEVMODEW*>(dm.data());
  const SHORT edge = (pub->dmFields & DM_DUPLEX) ? pub->dmDuplex : SHORT(DMDUP_SIMPLEX);
  const SHORT orientation = (pub->dmFields & DM_ORIENTATION) ? pub->dmOrientation : SHORT(DMORIENT_PORTRAIT);
  const int gray = (pub->dmFields & DM_COLOR) ? (pub->dmColor == DMCOLOR_COLOR ? 0 : 1) : -1;
  bool manualLost = false;
  const float fitFactor = job.fitPaper > 0 ? FitFactor(printer, pub->dmPaperSize, SHORT(job.fitPaper)) : 0.0f;
  std::vector<uint8_t> part = PrivatePart(h, dm, base, [&](PRIVATEDEVMODE& p) {
    if (job.pagesPerSheet) p.dwPagesPerSheet = static_cast<DWORD>(NupCode(job.pagesPerSheet));
    if (job.nupOrder >= 0) p.sNupPageOrder = static_cast<SHORT>(job.nupOrder);
    if (job.booklet >= 0) p.sBooklet = static_cast<SHORT>(job.booklet);
    if (job.scaling) {
      // A percentage is printed at that size, not fitted to the paper.
      p.sScaling = static_cast<SHORT>(job.scaling);
      p.flScalingFactor = static_cast<float>(job.scaling) / 100.0f;
      if (job.scaling != 100) p.dwScalePage = 0;
    }
    if (job.fitPaper >= 0) {
      p.dwFitToOtherSize = job.fitPaper > 0 ? 1 : 0;
      if (job.fitPaper > 0) p.sFitPaperSize = static_cast<SHORT>(job.fitPaper);
      // at the size that fits, as the preferences work it out
      if (fitFactor > 0 && p.sScaling == 100 && p.dwScalePage != 0) p.flScalingFactor = fitFactor;
    }
    // The duplex option names the edge the sheet turns on; the driver works
    // the edge out from the page's orientation, the cells and its
    // flip-pages-up flag, so the flag is the one that gives the option's
    // edge. A booklet always turns on the short edge of its sheet.
    // The job's duplex, orientation and colour, as the sheet's items write
    // them over what the preferences stored: the driver decides from the
    // duplex whether the sheet must be turned by hand.
    // Both sides by hand as the defaults keep it (its edge in the driver's
    // part, the public duplex one-sided) stays unless the job chooses.
    const bool defaultsByHand = !job.manualEdge && !job.duplexGiven && job.booklet < 0 &&
                                !given.count("CVPrintOnBothSidesManually") && p.dwManualDuplex == 1 &&
                                (p.sDuplex == DMDUP_VERTICAL || p.sDuplex == DMDUP_HORIZONTAL) &&
                                EqualsNoCase(Selected(d, job.selection, "CVPrintOnBothSidesManually"), "TRUE");
    if (!defaultsByHand) {
      p.sDuplex = job.manualEdge ? job.manualEdge : edge;
      p.dwManualDuplex = job.manualEdge && p.dwManualDuplexAvailable ? 1 : 0;
    }
    manualLost = job.manualEdge && !p.dwManualDuplexAvailable;
    p.sOrientation = orientation;
    // turned by 180 degrees by the flag with the option, as the sheet turns it
    if (given.count("CVOrientRotate180")) p.dwRotated180 = EqualsNoCase(given.at("CVOrientRotate180"), "True") ? 1 : 0;
    if (grayGiven) CVSetPrintInGray(&p, nullptr, *grayGiven);
    else if (gray >= 0) CVSetPrintInGray(&p, nullptr, gray == 1);
    if ((p.sDuplex == DMDUP_VERTICAL || p.sDuplex == DMDUP_HORIZONTAL) && p.sBooklet == 0) {
      for (int flip : {0, 1})
        if (CCVUIBase::IGetDuplexForBinding(static_cast<int>(p.dwPagesPerSheet), orientation, flip, FALSE) ==
            p.sDuplex)
          p.dwNupOrientationSwitch = static_cast<DWORD>(flip);
    }
    if (!job.watermark.empty()) {
      const bool on = !EqualsNoCase(job.watermark, "None");
      p.dwWatermarkOn = on ? 1 : 0;
      // the whole watermark as the printing preferences keep it (its font,
      // size, angle, shade, style and colour), where the printer's store
      // holds it; else its text on the settings' own look
      CCVWatermarkRecord stored{};
      if (on && BCVFindPrinterPoolWatermark(h, job.watermarkText.c_str(), &stored)) {
        VCVTakeWatermarkRecord(&p, &stored);
      } else {
        SetText(p.szWatermarkName, 256, on ? job.watermarkText : std::u16string(CV_WATERMARK_NONE));
        SetText(p.szWatermarkText, 256, on ? job.watermarkText : std::u16string(CV_WATERMARK_NONE));
      }
    }
  });
  if (part.empty()) {
    *error = "the driver's DevMode handler refused the job's settings";
    return {};
  }
  if (manualLost) {
    *error = "\"" + cvx::base::WideToUtf8(printer) +
             "\" does not offer printing on both sides by hand on this print path (its driver turned it off)";
    return {};
  }
  WithPrivatePart(&dm, part);
  if (retention > 0 && !KeepOnPrinter(h, printer, retention, storage, &dm, error)) return {};
  return dm;
}

bool ManualDuplexNoticeDue(const PrinterDescription& d, const std::vector<uint8_t>& devmode) {
  size_t at = 0, size = 0;
  if (!cvx::unidrv::FindPluginDevmodePart(devmode.data(), devmode.size(), &at, &size)) return false;
  auto image = std::make_unique<PRIVATEDEVMODE>();
  DWORD cb = sizeof(PRIVATEDEVMODE);
  if (!CCVCommon::BDecompressPrivateBlock(devmode.data() + at, image.get(), &cb) || image->dwManualDuplex != 1)
    return false;
  const Selection settings =
      cvx::unidrv::SelectionFromDevmode(d, reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size());
  return !EqualsNoCase(Selected(d, settings, "CVManualDuplexDialogModel"), "Modal");
}

DWORD RetentionMode(const std::vector<uint8_t>& devmode) {
  size_t at = 0, size = 0;
  if (!cvx::unidrv::FindPluginDevmodePart(devmode.data(), devmode.size(), &at, &size)) return 0;
  auto image = std::make_unique<PRIVATEDEVMODE>();
  DWORD cb = sizeof(PRIVATEDEVMODE);
  if (!CCVCommon::BDecompressPrivateBlock(devmode.data() + at, image.get(), &cb)) return 0;
  return image->dwJobRetentionMode;
}

std::string TextJobRefusal(const std::vector<PrintOption>& options) {
  // The options that lay pages out: a text job's pages are printed one to a
  // side, as they come, at their own size. Their value that leaves things
  // as they are is accepted.
  static const std::pair<const char*, const char*> kLayouts[] = {
      {"PagesPerSheet", "1"},      {"PagesPerSheetOrder", "RightThenDown"},
      {"Booklet", "None"},         {"CVPosterPrintingOptionSUI", "Off"},
      {"Watermarks", "None"},      {"Scaling", "100"},
      {"CVScaleToPaper", "False"}, {"CVOutputOrderReverse", "FALSE"}};
  for (const auto& [name, value] : options)
    for (const auto& [feature, neutral] : kLayouts)
      if (EqualsNoCase(name, feature) && !EqualsNoCase(value, neutral))
        return std::string(feature) + "=" + value +
               " lays out the pages of a document; a text job (--text) prints its lines one page to a side";
  return {};
}

DWORD PagesPerSide(const std::vector<uint8_t>& devmode) {
  if (devmode.size() < sizeof(DEVMODEW)) return 1;
  const auto* pub = reinterpret_cast<const DEVMODEW*>(devmode.data());
  DWORD n = (pub->dmFields & DM_NUP) && pub->dmNup >= 1 && pub->dmNup <= 16 ? pub->dmNup : 1;
  size_t at = 0, size = 0;
  if (cvx::unidrv::FindPluginDevmodePart(devmode.data(), devmode.size(), &at, &size)) {
    auto image = std::make_unique<PRIVATEDEVMODE>();
    DWORD cb = sizeof(PRIVATEDEVMODE);
    if (CCVCommon::BDecompressPrivateBlock(devmode.data() + at, image.get(), &cb) && image->sBooklet != 0) n = 2;
  }
  return n;
}

}  // namespace cvx::tool
