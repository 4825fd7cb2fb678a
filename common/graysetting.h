// Printing in grey is one setting that the settings carry in several
// places: the print-in-grey word of the private part's colour section,
// which the renderer reads; "ColorMode", whose option the job header
// announces as the render mode (option 0 monochrome); "CVColorasGray"
// (option 1 grey); the grayscale options "CVPrintInGrayScale" (option 0,
// "FALSE", prints in colour) and the colour options "CVColorOptions"
// ("Color", "Gray", "PureBlack"), by which the renderer tells a grey job
// as well. Every writer of the setting (the Color page and the sheet's
// apply, shortcuts, shipped configurations, print tickets, a job's
// options) writes them together through CVSetPrintInGray, each with the
// option access of its own road; a feature the printer lacks is left out.
#pragma once

#include <string>

#include "common/devmode.h"
#include "platform/base/wintypes.h"
#include "platform/base/wstring.h"

class CVColorOptionAccess {
 public:
  virtual ~CVColorOptionAccess() = default;
  // The current option keyword of a feature; "" where the printer has none.
  virtual std::u16string Current(LPCWSTR pszFeature) = 0;
  virtual void SelectIndex(LPCWSTR pszFeature, int index) = 0;
  virtual void Select(LPCWSTR pszFeature, LPCWSTR pszOption) = 0;
};

// Writes the grey setting (pdm or pOptions may be null: the part the
// caller does not carry is left). Grey keeps a grey option already chosen
// (a grayscale mode, pure black and white) and picks the first grey one
// otherwise; colour clears them all, and gives a colour printer its colour
// mode back where settings stored earlier marked it monochrome.
inline void CVSetPrintInGray(PRIVATEDEVMODE* pdm, CVColorOptionAccess* pOptions, bool fGray);

// Whether the options say grey: any of the grey options above chosen (all
// of them, with fAll; so a printer without them says grey with fAll and
// colour without). The print-in-grey word is not read.
inline bool CVOptionsSayGray(CVColorOptionAccess* pOptions, bool fAll);

// Whether the colour mode is the print-quality group's: a PCL3 printer
// whose description sets it from the group ("CVSetBPPForSelectedPQGroup").
// Its draft group ("PQGroup_1") then prints monochrome whatever the grey
// the person chose, which the colour mode does not tell.
inline bool CVColorModeFollowsQualityGroup(CVColorOptionAccess* pOptions);
inline bool CVQualityGroupPrintsGray(CVColorOptionAccess* pOptions);

// Whether an option keyword of "ColorMode" is a monochrome one. The driver
// reads the keyword itself: the universal driver core keeps its own rule to
// itself and offers it to no driver.
inline bool CVIsMonochromeColorMode(const std::u16string& keyword);

// ---- inline, so that the command-line tool shares it

namespace cvgray {

inline bool Same(const std::u16string& a, const char16_t* b) { return cvx::base::EqualsNoCase(a, b); }

}  // namespace cvgray

inline bool CVIsMonochromeColorMode(const std::u16string& keyword) {
  const std::u16string lower = cvx::base::ToLower(keyword);
  for (const char16_t* part : {u"mono", u"gray", u"grey"})
    if (lower.find(part) != std::u16string::npos) return true;
  return false;
}

inline void CVSetPrintInGray(PRIVATEDEVMODE* pdm, CVColorOptionAccess* pOptions, bool fGray) {
  if (pdm != nullptr) {
    pdm->dwPrintAsGray = fGray ? 1 : 0;
    // a colour printer whose colour mode was marked monochrome with the
    // grey setting prints in colour again
    if (!fGray && pdm->dwColorMode == 1 && pOptions != nullptr && cvgray::Same(pOptions->Current(u"CVColorMode"), u"COLOR_MODE"))
      pdm->dwColorMode = 2;
  }
  if (pOptions == nullptr) return;
  CVColorOptionAccess& o = *pOptions;
  if (!o.Current(u"ColorMode").empty() && CVIsMonochromeColorMode(o.Current(u"ColorMode")) != fGray)
    o.SelectIndex(u"ColorMode", fGray ? 0 : 1);
  if (!o.Current(u"CVColorasGray").empty()) o.SelectIndex(u"CVColorasGray", fGray ? 1 : 0);
  const std::u16string colours = o.Current(u"CVColorOptions");
  const bool fPureBlack = cvgray::Same(colours, u"PureBlack");
  if (!colours.empty()) {
    if (!fGray && !cvgray::Same(colours, u"Color")) o.Select(u"CVColorOptions", u"Color");
    if (fGray && cvgray::Same(colours, u"Color")) o.Select(u"CVColorOptions", u"Gray");
  }
  const std::u16string modes = o.Current(u"CVPrintInGrayScale");
  if (!modes.empty()) {
    if (!fGray && !cvgray::Same(modes, u"FALSE")) o.SelectIndex(u"CVPrintInGrayScale", 0);
    // (pure black and white prints in grey with the grayscale option off)
    if (fGray && !fPureBlack && cvgray::Same(modes, u"FALSE")) o.SelectIndex(u"CVPrintInGrayScale", 1);
  }
}

inline bool CVOptionsSayGray(CVColorOptionAccess* pOptions, bool fAll) {
  if (pOptions == nullptr) return false;
  int said = 0, asked = 0;
  auto note = [&](const std::u16string& option, bool fGray) {
    if (option.empty()) return;
    ++asked;
    if (fGray) ++said;
  };
  const std::u16string colours = pOptions->Current(u"CVColorOptions");
  note(colours, !cvgray::Same(colours, u"Color"));
  const std::u16string asGray = pOptions->Current(u"CVColorasGray");
  note(asGray, cvgray::Same(asGray, u"TRUE"));
  // (pure black and white prints in grey with the grayscale option off)
  const std::u16string modes = pOptions->Current(u"CVPrintInGrayScale");
  if (!cvgray::Same(colours, u"PureBlack")) note(modes, !cvgray::Same(modes, u"FALSE"));
  return fAll ? said == asked : said > 0;
}

inline bool CVColorModeFollowsQualityGroup(CVColorOptionAccess* pOptions) {
  if (pOptions == nullptr || pOptions->Current(u"CVSetBPPForSelectedPQGroup").empty() ||
      pOptions->Current(u"PrintQualityGroup").empty())
    return false;
  const std::u16string pdl = pOptions->Current(u"CVPDLType");
  return cvgray::Same(pdl, u"PDL_PCL3") || cvgray::Same(pdl, u"PDL_PCL3GUI");
}

inline bool CVQualityGroupPrintsGray(CVColorOptionAccess* pOptions) {
  return CVColorModeFollowsQualityGroup(pOptions) && pOptions->Current(u"PrintQualityGroup") == u"PQGroup_1";
}
