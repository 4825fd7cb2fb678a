// What a printer's own rules say of a setting that cvx is asked to make,
// for both `cvx print` and `cvx prefs --set`: the settings its
// administrator's configuration locks, the media its duplex unit does not
// take, and the options that do nothing on it. Both come from what the UI plug-in keeps in the printer's data:
// the locks the configuration's import stored, and the media table it
// writes from the printer description's "CVMediaTypeDuplexConstraints".
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/finishing.h"
#include "common/graysetting.h"
#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"

namespace cvx::tool {

// The retention modes of a job kept on the printer, by number; the first,
// not kept, is the driver's default.
inline constexpr const char* kRetentionModes[] = {"OFF", "ProofNHold", "PrivatePrint", "QuickCopy", "StoreJob"};

// The printing settings the printer's pre-configuration locks, by the names
// the configuration gives them ("Duplex", "PaperSize", ...).
inline std::vector<std::string> AdministratorLocks(HANDLE h) {
  std::vector<std::string> locked;
  DWORD need = 0, count = 0;
  if (EnumPrinterDataExW(h, u"PCFLockData\\Printing", nullptr, 0, &need, &count) != ERROR_MORE_DATA) return locked;
  std::vector<BYTE> b(need);
  if (EnumPrinterDataExW(h, u"PCFLockData\\Printing", b.data(), need, &need, &count) != ERROR_SUCCESS) return locked;
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(b.data());
  for (DWORD i = 0; i < count; ++i) {
    if (values[i].dwType != REG_SZ || values[i].pData == nullptr || values[i].pValueName == nullptr) continue;
    const auto* data = reinterpret_cast<const char16_t*>(values[i].pData);
    std::u16string text(data, std::find(data, data + values[i].cbData / sizeof(char16_t), u'\0'));
    if (cvx::base::EqualsNoCase(text, u"Lock")) locked.push_back(cvx::base::WideToUtf8(values[i].pValueName));
  }
  return locked;
}

// The lock among `locks` that holds the option `option` (a name of cvx
// print's list of options), or "" when none does. A configuration names a
// setting as its vocabulary does: the option's own name, or one of these.
inline std::string LockOn(const std::vector<std::string>& locks, const std::string& option) {
  static const char* const kNames[][2] = {
      {"DuplexEdge", "Duplex"},           {"NUpChoice", "PagesPerSheet"},
      {"NUpPageOrderChoice", "PagesPerSheetOrder"}, {"BookletPrintingChoice", "Booklet"},
      {"ScaleChoice", "Scaling"},         {"ScalePageChoice", "Scaling"},
      {"FitToOtherSizeChoice", "CVScaleToPaper"},   {"TargetSizeChoice", "CVScaleToPaper"},
      {"PrintColorAsGray", "ColorMode"},  {"PageOrder", "CVOutputOrderReverse"},
      {"WMFirstPageOnly", "Watermarks"}, {"MirrorPrint", "CVMirrorPrint"},
      {"MirrorPrint", "Mirrored Output"}};
  auto same = [](const std::string& a, const std::string& b) {
    return cvx::base::EqualsNoCase(cvx::base::Utf8ToWide(a), cvx::base::Utf8ToWide(b));
  };
  for (const std::string& lock : locks) {
    if (same(lock, option)) return lock;
    for (const auto& [name, held] : kNames)
      if (same(lock, name) && same(option, held)) return lock;
  }
  return {};
}

// The refusal of a locked option: one line naming the setting and the lock.
inline std::string LockRefusal(const std::string& option, const std::string& lock, const std::string& printer) {
  return option + " is locked by the administrator's configuration of \"" + printer + "\" (" + lock +
         " ; Lock): it cannot be changed";
}

// The media type ids (DEVMODE dmMediaType) that the printer's duplex unit
// does not take: a two-sided job on them is printed on both sides by hand.
inline std::vector<DWORD> MediaNeedingManualDuplex(HANDLE h) {
  DWORD type = 0, need = 0, count = 0;
  if (GetPrinterDataW(h, const_cast<LPWSTR>(u"CVMediaTypeCountRegKey"), &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof count, &need) != ERROR_SUCCESS ||
      type != REG_DWORD || count == 0 || count > 4096)
    return {};
  std::vector<DWORD> ids(count, 0);
  if (GetPrinterDataW(h, const_cast<LPWSTR>(u"CVMediaTypeInfoRegKey"), &type, reinterpret_cast<LPBYTE>(ids.data()),
                      count * sizeof(DWORD), &need) != ERROR_SUCCESS ||
      type != REG_BINARY)
    return {};
  ids.resize(std::min<size_t>(count, need / sizeof(DWORD)));
  return ids;
}

// The option `selection` holds for the feature `keyword` (its default when
// the selection holds none), or null when the description has no such feature.
inline const cvx::unidrv::Option* SelectedOption(const cvx::unidrv::PrinterDescription& d,
                                                 const cvx::unidrv::Selection& selection, const char* keyword) {
  auto fi = d.FeatureIndex(keyword);
  if (!fi || *fi >= selection.size()) return nullptr;
  const cvx::unidrv::Feature& f = d.Features()[*fi];
  return &(selection[*fi] < f.options.size() ? f.options[selection[*fi]] : f.Default());
}

// A selection as the grey setting reads and chooses its options.
class SelectionColorOptions final : public CVColorOptionAccess {
 public:
  SelectionColorOptions(const cvx::unidrv::PrinterDescription& d, cvx::unidrv::Selection* selection)
      : d_(d), selection_(selection) {}
  std::u16string Current(LPCWSTR pszFeature) override {
    const cvx::unidrv::Option* o = SelectedOption(d_, *selection_, cvx::base::WideToUtf8(pszFeature).c_str());
    return o ? cvx::base::Utf8ToWide(o->keyword) : std::u16string();
  }
  void SelectIndex(LPCWSTR pszFeature, int index) override {
    const auto fi = d_.FeatureIndex(cvx::base::WideToUtf8(pszFeature));
    if (fi && *fi < selection_->size() && index >= 0 && size_t(index) < d_.Features()[*fi].RealOptionCount())
      (*selection_)[*fi] = size_t(index);
  }
  void Select(LPCWSTR pszFeature, LPCWSTR pszOption) override {
    if (auto fi = d_.Find(cvx::base::WideToUtf8(pszFeature), cvx::base::WideToUtf8(pszOption)))
      if (fi->feature < selection_->size()) (*selection_)[fi->feature] = fi->option;
  }

 private:
  const cvx::unidrv::PrinterDescription& d_;
  cvx::unidrv::Selection* selection_;
};

// Whether options given by feature (keyword to option keyword) ask to print
// in grey or in colour; none when they name no colour option. The grey
// options decide before the colour mode.
inline std::optional<bool> GrayAsked(const std::map<std::string, std::string>& given) {
  for (const char* feature : {"CVPrintInGrayScale", "CVColorOptions", "CVColorasGray", "ColorMode"}) {
    auto it = std::find_if(given.begin(), given.end(), [&](const auto& g) {
      return cvx::base::EqualsNoCase(cvx::base::Utf8ToWide(g.first), cvx::base::Utf8ToWide(feature));
    });
    if (it == given.end()) continue;
    const std::u16string option = cvx::base::Utf8ToWide(it->second);
    const std::string f = feature;
    if (f == "ColorMode") return CVIsMonochromeColorMode(option);
    if (f == "CVColorasGray") return cvx::base::EqualsNoCase(option, u"TRUE");
    return !cvx::base::EqualsNoCase(option, f == "CVColorOptions" ? u"Color" : u"FALSE");
  }
  return std::nullopt;
}

inline bool OptionIs(const cvx::unidrv::Option* o, const char16_t* keyword) {
  return o && cvx::base::EqualsNoCase(cvx::base::Utf8ToWide(o->keyword), keyword);
}

// Whether the printer lets a job be printed on both sides by hand: its
// ManualDuplex option is installed.
inline bool ManualDuplexAllowed(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Selection& selection) {
  const cvx::unidrv::Option* allowed = SelectedOption(d, selection, "ManualDuplex");
  return OptionIs(allowed, u"INSTALLED") || OptionIs(allowed, u"TRUE");
}

// Why option `feature` (a name of cvx print's list of options) does nothing
// on a printer with settings `settings`; "" when it acts. Neither command
// offers or takes such an option.
inline std::string NotActing(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Selection& settings,
                             const std::string& feature) {
  // A graphics mode is chosen only on PCL5 printers; the others' printer
  // language decides how the pages are sent.
  if (feature == "GraphicsMode" && !OptionIs(SelectedOption(d, settings, "CVPDLType"), u"PDL_PCL5"))
    return "the printer takes no graphics mode (its printer language decides how the pages are sent)";
  // The raster renderer prints only what the core draws into its bands: a
  // printer that renders with it sends every page as a bitmap.
  if (feature == "CVSendJobAsBitmap" && OptionIs(SelectedOption(d, settings, "CVRenderExtension"), u"RENDER_PCL3"))
    return "the printer sends every page as a bitmap (its CVRenderExtension option is the raster renderer)";
  // Jobs are kept only by a printer whose job storage is installed.
  if (feature == "JobRetentionModeChoice") {
    const cvx::unidrv::Option* installed = SelectedOption(d, settings, "JobRetention");
    if (!OptionIs(installed, u"INSTALLED") && !OptionIs(installed, u"TRUE"))
      return "the printer keeps no jobs (its JobRetention option is not installed)";
  }
  // Finishing is offered by the output accessory installed, as on the
  // Output page.
  const auto option = [&](const char* keyword) {
    const cvx::unidrv::Option* o = SelectedOption(d, settings, keyword);
    return o ? cvx::base::Utf8ToWide(o->keyword) : std::u16string();
  };
  const int accessory = CVAccessoryOutputBinCode(option("AccessoryOutputBins"));
  if (feature == "Stapling" && !CVAccessoryStaples(accessory))
    return "the printer has no stapler (its AccessoryOutputBins option names no accessory that staples)";
  if (feature == "Folding" && !CVAccessoryFolds(accessory))
    return "the printer has no folder (its AccessoryOutputBins option is not the multi-function finisher)";
  if (feature == "Punching" && !CVPunchUnitPunches(CVPunchUnitType(option("CVPunchUnitType"))))
    return "the printer has no punch (its CVPunchUnitType option is not installed)";
  // The side the sheets are delivered on is the printer's to take where its
  // description gives the choice a command.
  if (feature == "FaceControl") {
    const cvx::unidrv::Feature* face = d.FindFeature(feature);
    if (!face || std::none_of(face->options.begin(), face->options.end(),
                              [](const cvx::unidrv::Option& o) { return !o.commands.empty(); }))
      return "the printer takes no choice of the side its sheets are delivered on";
  }
  // Both sides of a sheet are printed by the duplex unit, or by hand where
  // the printer allows it; a printer that has neither prints on one side
  // only, and so makes no booklets either.
  const cvx::unidrv::Option* unit = SelectedOption(d, settings, "DuplexUnit");
  const bool byHand = ManualDuplexAllowed(d, settings);
  const bool oneSided = unit && !OptionIs(unit, u"INSTALLED") && !OptionIs(unit, u"TRUE") && !byHand;
  if (feature == "Duplex" && oneSided)
    return "the printer prints on one side only (its DuplexUnit and ManualDuplex options are not installed)";
  if (feature == "CVPrintOnBothSidesManually" && !byHand)
    return "the printer does not allow printing on both sides by hand (its ManualDuplex option is not installed)";
  if (feature == "Booklet") {
    if (OptionIs(SelectedOption(d, settings, "CVNBooklet"), u"INSTALLED"))
      return "the printer makes no booklets (its CVNBooklet option is installed)";
    if (oneSided)
      return "a booklet is printed on both sides, and the printer prints on one side only (its DuplexUnit and "
             "ManualDuplex options are not installed)";
  }
  // The roll's choices (the cutter, blank areas, crop lines, the gaps
  // between pages, turning the page on the roll) are a roll printer's.
  static const char* const kRollChoices[] = {"CVDisableAutoCutter", "CVSaveRollPaper", "CVEnableCropLines",
                                             "CVRemoveMarginsBetweenPages", "CVAutorotate"};
  if (std::any_of(std::begin(kRollChoices), std::end(kRollChoices), [&](const char* k) { return feature == k; }) &&
      !OptionIs(SelectedOption(d, settings, "CVPrinterClass"), u"CVWidebed"))
    return "the printer feeds no roll (it is not a large-format printer)";
  return {};
}

// The refusal of option `feature`=`option` where the feature does nothing
// on printer `printer`, with the reason; "" when it acts, and when the
// option is the feature's default, which asks for what the printer does
// anyway (no watermark, no staple, no job kept): that is taken on every
// printer, so that a choice stored earlier can be cleared and one command
// line serves all printers.
inline std::string NotActingRefusal(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Selection& settings,
                                    const std::string& feature, const std::string& option, const std::string& printer) {
  std::string why = NotActing(d, settings, feature);
  if (why.empty()) return why;
  // (job storage and booklets are the driver's own choices, off unless
  // asked for; pages go as bitmaps where nothing else prints)
  const cvx::unidrv::Feature* f = d.FindFeature(feature);
  const std::string byDefault = feature == "JobRetentionModeChoice" ? std::string(kRetentionModes[0])
                                : feature == "Booklet"              ? std::string("None")
                                : feature == "CVSendJobAsBitmap"    ? std::string("VelvetMode24bpp")
                                : f && !f->options.empty()          ? f->Default().keyword
                                                                    : std::string();
  if (!byDefault.empty() && cvx::base::EqualsNoCase(cvx::base::Utf8ToWide(byDefault), cvx::base::Utf8ToWide(option)))
    return {};
  return feature + " does not act on \"" + printer + "\": " + why;
}

// Whether a job's media is among `manual` (the ids the duplex unit does not
// take) while it is to be printed on both sides by the unit: the driver
// then prints it on both sides by hand (the fronts, the stack turned over,
// the backs) where the printer allows that.
inline bool MediaNeedsManualDuplex(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Selection& selection,
                                   const std::vector<DWORD>& manual) {
  const cvx::unidrv::Option* duplex = SelectedOption(d, selection, "Duplex");
  const cvx::unidrv::Option* media = SelectedOption(d, selection, "MediaType");
  if (!duplex || OptionIs(duplex, u"NONE") || !media || !media->media_type_id ||
      OptionIs(SelectedOption(d, selection, "CVPrintOnBothSidesManually"), u"TRUE"))
    return false;
  return std::find(manual.begin(), manual.end(), DWORD(*media->media_type_id)) != manual.end();
}

// Why a job's media and its two-sided printing cannot go together: the
// duplex unit does not take the media and the printer does not allow
// printing on both sides by hand either. Names both settings, "(the
// printer's default)" after one that `given` (the settings asked for, by
// feature) does not hold; "" when they can go together.
inline std::string MediaDuplexRefusal(const cvx::unidrv::PrinterDescription& d,
                                      const cvx::unidrv::Selection& selection,
                                      const std::map<std::string, std::string>& given,
                                      const std::vector<DWORD>& manual) {
  if (!MediaNeedsManualDuplex(d, selection, manual) || ManualDuplexAllowed(d, selection)) return {};
  auto name = [&](const char* feature) {
    return std::string(feature) + "=" + SelectedOption(d, selection, feature)->keyword +
           (given.count(feature) ? "" : " (the printer's default)");
  };
  return name("MediaType") + " cannot be printed with " + name("Duplex") +
         ": the duplex unit does not take this paper and the printer does not allow printing on both sides by "
         "hand (its ManualDuplex option is not installed); print one side with Duplex=NONE";
}

}  // namespace cvx::tool
