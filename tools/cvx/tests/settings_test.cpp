// Every setting a user makes reaches the printer or is refused, on both
// sample printers, as a user makes it with cvx: one list of options for
// cvx print and cvx prefs --set (each option print lists is stored by prefs
// and prints the same stream as the option given to print), the paper type
// in the stream as the printer language takes it, paper the duplex unit
// does not take printed on both sides by hand, and an administrator's
// configuration that holds (its settings printed, its locks refused, a
// file it cannot read refused whole, items it does not know listed).
// Streams are read back with the PJL and PCL readers of the test support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/paths.h"
#include "platform/spooler/printerprops.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/pjl.h"
#include "testsupport/png_reader.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

// A document of three pages, so that a two-sided job has a back and one
// printed by hand a back that is not next to its front.
const std::string kSettingsDoc = cvxtest::SourceDir() + "/models/documents/shapes.emf";
const std::string kSettingsBack = cvxtest::SourceDir() + "/models/documents/text.emf";
const char* const kSamplePrinters[] = {"CVX Office", "CVX Raster"};

// A system folder of its own, the sample printers installed at first use.
class SettingsFolder {
 public:
  // (the first use installs the sample printers, and says so)
  explicit SettingsFolder(const std::string& name) : folder_("cvx-settings-" + name) { Cvx({"printers"}); }
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) const {
    std::vector<std::string> argv = {cvxtest::BuildProgram("cvx"), "--root", folder_.path() + "/system"};
    argv.insert(argv.end(), args.begin(), args.end());
    return cvxtest::RunProgram(argv, folder_.path());
  }
  // The stream of a job printed with `options`; "" with a failure added when
  // it did not print.
  std::string Print(const std::string& printer, const std::vector<std::string>& options) const {
    std::vector<std::string> args = {"print", printer, kSettingsDoc, kSettingsBack, kSettingsBack};
    args.insert(args.end(), options.begin(), options.end());
    cvxtest::ProgramRun run = Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    size_t to = run.out.rfind(" printed to "), open = run.out.rfind(" (");
    if (run.status != 0 || to == std::string::npos || open == std::string::npos || open < to) return {};
    return cvxtest::ReadAll(run.out.substr(to + 12, open - to - 12));
  }
  std::string Root() const { return folder_.path() + "/system"; }
  std::string File(const std::string& name, const std::string& text) const {
    cvxtest::WriteAll(folder_.path() + "/" + name, text);
    return folder_.path() + "/" + name;
  }

 private:
  cvxtest::TempFolder folder_;
};

// A stream without the lines that stamp the job (the time it was sent,
// its accounting identifier), which differ between any two jobs.
std::string Unstamped(const std::string& stream) {
  std::string out;
  std::istringstream in(stream);
  std::string line;
  while (std::getline(in, line)) {
    bool stamp = false;
    for (const char* s : {"@PJL COMMENT", "@PJL DMINFO", "@PJL SET JOBATTR", "@PJL SET TIMESTAMP"})
      stamp = stamp || line.rfind(s, 0) == 0;
    if (!stamp) out += line + "\n";
  }
  return out;
}

// Where two streams differ, in a line: their first job-control line that
// differs, else their sizes and the first byte that differs ("" when the
// same).
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return {};
  const std::vector<std::string> la = cvxtest::PjlLines(a), lb = cvxtest::PjlLines(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string x = i < la.size() ? la[i] : "(none)", y = i < lb.size() ? lb[i] : "(none)";
    if (x != y) return "job-control line " + std::to_string(i) + ": \"" + x + "\" against \"" + y + "\"";
  }
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(at);
}

// The options `cvx print PRINTER --help` lists, with their defaults.
std::map<std::string, std::string> HelpOptions(const SettingsFolder& f, const std::string& printer) {
  std::map<std::string, std::string> out;
  cvxtest::ProgramRun help = f.Cvx({"print", printer, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  std::istringstream in(help.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) != 0) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    size_t d = line.rfind("(default ");
    if (!name.empty() && d != std::string::npos) out[name] = line.substr(d + 9, line.size() - d - 10);
  }
  return out;
}

// The values `cvx print PRINTER --help` lists for PrintQuality.
std::string HelpQualities(const SettingsFolder& f, const std::string& printer) {
  cvxtest::ProgramRun help = f.Cvx({"print", printer, "--help"});
  std::istringstream in(help.out);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("  PrintQuality ", 0) == 0) {
      const size_t colon = line.find(": "), open = line.rfind(" (default");
      if (colon != std::string::npos && open != std::string::npos && open > colon)
        return line.substr(colon + 2, open - colon - 2);
    }
  return {};
}

// ---------------------------------------------------------------- one list

// A row of the table: an option with a value other than its default, and
// the options it needs to act (given and stored the same way); `notOn` the
// sample printer on which it does nothing, which does not list it;
// `elsewhere` the value given on a printer whose default `value` is.
struct ListRow {
  const char* option;
  const char* value;
  std::vector<std::string> with;
  const char* notOn = nullptr;
  const char* elsewhere = nullptr;
};
const ListRow kListRows[] = {
    {"Copies", "2", {}},
    {"Collate", "ON", {"Copies=2"}},
    {"PaperSize", "A4", {}},
    {"InputBin", "ManualFeed", {}},
    {"OutputBin", "Left", {}},
    {"Orientation", "LANDSCAPE_CC270", {}},
    {"Duplex", "VERTICAL", {}},
    {"ColorMode", "Mono", {}},
    {"PrintQuality", "Best", {}},
    {"Resolution", "300dpi", {}},
    {"CVOutputOrderReverse", "TRUE", {}},
    {"CVPosterPrintingOptionSUI", "POSTER_2", {}},
    {"CVScaleToPaper", "A4", {}},
    {"CVPrintOnBothSidesManually", "TRUE", {"Duplex=VERTICAL"}},
    {"MediaType", "CV_PHOTO_GLOSSY", {}},
    {"PagesPerSheet", "2", {}},
    {"PagesPerSheetOrder", "DownThenRight", {"PagesPerSheet=4"}},
    {"Booklet", "LeftEdge", {}},
    {"Scaling", "50", {}},
    {"Watermarks", "Draft", {}},
    {"CVSendJobAsBitmap", "VelvetMode24bpp", {}, "CVX Raster"},
    {"CVRenderExtension", "RENDER_PCL3", {}, nullptr, "RENDER_CVGL2"},
    {"CVOrientRotate180", "True", {}},
    // the sheet's other settings that reach the printer: its print modes,
    // image options and colour settings
    {"CVEconomode", "Enabled", {}},
    {"Economode", "TRUE", {}},
    {"CVMaximumDetail", "Enabled", {}},
    {"CVMorePasses", "Enabled", {}},
    {"CVPhotoResolution", "Enabled", {}},
    {"CVQKDGlossEnhancer", "EconoMode", {}},
    {"CVTurboMode", "Off", {}},
    {"CVPhotoPaperPrinting", "2400x1200dpi", {}},
    {"CVQuietPrinting", "TRUE", {}},
    {"TransparencyInterleave", "TRUE", {}},
    {"CVDryTime", "-10", {}},
    {"CVInkVolume", "Lighter", {}},
    {"CVOverSpray", "More", {}},
    {"CVContrast", "High", {}},
    {"CVSharpness", "Low", {}},
    {"CVSmoothing", "Medium", {}},
    {"CVShadowLift", "On", {}},
    {"CVEdgeBoost", "On", {}},
    {"CVRedEyeReduction", "On", {}},
    {"CVAutoEnhance", "On", {}},
    {"CVPicMend", "On", {}},
    {"Smoothing", "On", {}},
    {"CVMirrorPrint", "TRUE", {}, "CVX Office"},
    {"CVPrintInGrayScale", "TRUE", {}},
    {"CVColorasGray", "TRUE", {}},
    {"CVColorOptions", "Gray", {}},
    {"CVPrintInSepia", "On", {}},
    {"CVInputColorSpace", "ADOBERGB", {}},
    {"CVNeutralGrays", "FourColor", {}},
    {"RGBColor", "Vivid", {}},
    {"CMYKInks", "CMY", {}},
    {"CVHueGuard", "Manual", {}},
    {"TextAsBlack", "TRUE", {}},
    {"RETChoice", "FALSE", {}},
    {"MEt", "FALSE", {}},
    {"CVHueGuard_Text_Halftone", "Detail", {}},
    {"CVHueGuard_Text_NeutralGrays", "FourColor", {}},
    {"CVHueGuard_Text_RGBColor", "Vivid", {}},
    {"CVHueGuard_Graphics_Halftone", "Detail", {}},
    {"CVHueGuard_Graphics_NeutralGrays", "FourColor", {}},
    {"CVHueGuard_Graphics_RGBColor", "Photo", {}},
    {"CVHueGuard_Photo_Halftone", "Detail", {}},
    {"CVHueGuard_Photo_NeutralGrays", "FourColor", {}},
    {"CVHueGuard_Photo_RGBColor", "None", {}},
    {"CVHueGuard_ColorOptions_EdgeControl", "Maximum", {}},
};

class OneListTest : public ::testing::TestWithParam<std::tuple<const char*, ListRow>> {};

// An option given to cvx print, and the same option stored as the
// printer's default with cvx prefs --set, print the same stream; the
// printer's own default stored again prints as before.
TEST_P(OneListTest, TheStoredDefaultPrintsAsTheOption) {
  const auto& [printer, row] = GetParam();
  SettingsFolder f(row.option);
  // Both start from defaults the preferences stored (which fill in what the
  // printer's rules give, such as the limits of its custom sizes).
  ASSERT_EQ(f.Cvx({"prefs", printer, "--set", "Orientation=PORTRAIT"}).status, 0);
  if (row.notOn != nullptr && std::string(printer) == row.notOn) {
    EXPECT_EQ(HelpOptions(f, printer).count(row.option), 0u) << row.option << " is offered where it does nothing";
    return;
  }
  const std::string before = Unstamped(f.Print(printer, {}));
  std::vector<std::string> options = row.with;
  std::string value = row.value;
  if (row.elsewhere != nullptr && HelpOptions(f, printer)[row.option] == value) value = row.elsewhere;
  options.push_back(std::string(row.option) + "=" + value);
  const std::string given = Unstamped(f.Print(printer, options));
  ASSERT_FALSE(given.empty());
  EXPECT_FALSE(Difference(given, before).empty()) << row.option << " changes nothing the printer receives";

  std::vector<std::string> prefs = {"prefs", printer};
  for (const std::string& o : options) prefs.insert(prefs.end(), {"--set", o});
  cvxtest::ProgramRun stored = f.Cvx(prefs);
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_NE(stored.out.find("stored as the printer's defaults"), std::string::npos) << stored.out;
  EXPECT_EQ(Difference(Unstamped(f.Print(printer, {})), given), "");
}

std::string ListRowName(const ::testing::TestParamInfo<OneListTest::ParamType>& info) {
  std::string name = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).option;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Samples, OneListTest,
                         ::testing::Combine(::testing::ValuesIn(kSamplePrinters), ::testing::ValuesIn(kListRows)),
                         ListRowName);

// The table holds every option that cvx print lists, and the options cvx
// prefs --set takes include them all (a name print does not know is
// refused by both).
TEST(OneList, TheTableIsWhatPrintLists) {
  SettingsFolder f("list");
  for (const char* printer : kSamplePrinters) {
    std::set<std::string> table, listed;
    for (const ListRow& r : kListRows)
      if (r.notOn == nullptr || std::string(printer) != r.notOn) table.insert(r.option);
    for (const auto& [name, value] : HelpOptions(f, printer)) listed.insert(name);
    EXPECT_EQ(listed, table) << printer;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"print", printer, kSettingsDoc, "Staples=2"},
          std::vector<std::string>{"prefs", printer, "--set", "Staples=2"}}) {
      cvxtest::ProgramRun run = f.Cvx(args);
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("Staples"), std::string::npos) << run.err;
    }
  }
}

// An option that does nothing on a printer is refused by both commands
// with the same reason, and the printer's defaults stay as they were:
// finishing without its accessory, job storage without the printer's
// storage, the side the sheets are delivered on where the printer takes no
// such choice.
TEST(OneList, OptionsThatDoNothingOnThePrinterAreRefusedByBoth) {
  const struct {
    const char* printer;
    const char* option;
    const char* reason;
  } cases[] = {
      {"CVX Raster", "Stapling=1parallel", "the printer has no stapler"},
      {"CVX Office", "Folding=LetterFold", "the printer has no folder"},
      {"CVX Wide Format", "Punching=Left", "the printer has no punch"},
      {"CVX Office", "JobRetentionModeChoice=QuickCopy", "the printer keeps no jobs"},
      {"CVX Raster", "FaceControl=FaceUp", "the printer takes no choice of the side its sheets are delivered on"},
      {"CVX Raster", "CVSendJobAsBitmap=ObjectMode", "the printer sends every page as a bitmap"},
  };
  SettingsFolder f("idle");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.option);
    const std::string before = f.Cvx({"prefs", c.printer}).out;
    cvxtest::ProgramRun printed = f.Cvx({"print", c.printer, kSettingsDoc, c.option});
    cvxtest::ProgramRun stored = f.Cvx({"prefs", c.printer, "--set", c.option});
    EXPECT_NE(printed.status, 0);
    EXPECT_NE(stored.status, 0);
    EXPECT_NE(printed.err.find(" does not act on \"" + std::string(c.printer) + "\": " + c.reason), std::string::npos)
        << printed.err;
    EXPECT_EQ(stored.err, printed.err.substr(0, printed.err.find('\n')) + "; nothing was stored\n");
    EXPECT_EQ(f.Cvx({"prefs", c.printer}).out, before);
  }
}

// The default of such an option asks for what the printer does anyway: both
// commands take it (a choice stored earlier can be cleared, and one command
// line serves every printer), and the printer's defaults stay as they are.
TEST(OneList, TheDefaultOfAnOptionThatDoesNothingIsTakenByBoth) {
  const struct {
    const char* printer;
    const char* option;
  } cases[] = {
      {"CVX Raster", "stapling=none"},
      {"CVX Office", "Folding=None"},
      {"CVX Wide Format", "Punching=Default"},
  };
  SettingsFolder f("idle");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.option);
    const std::string before = f.Cvx({"prefs", c.printer}).out;
    cvxtest::ProgramRun printed = f.Cvx({"print", c.printer, kSettingsDoc, c.option});
    cvxtest::ProgramRun stored = f.Cvx({"prefs", c.printer, "--set", c.option});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(f.Cvx({"prefs", c.printer}).out, before);
  }
  // job storage is the driver's own choice: off is taken where it is not installed
  cvxtest::ProgramRun off = f.Cvx({"print", "CVX Office", kSettingsDoc, "JobRetentionModeChoice=OFF"});
  EXPECT_EQ(off.status, 0) << off.err;
}

// ---------------------------------------------------------------- paper type

// Each paper type a job can choose reaches the printer as the printer
// language takes it: the vector printer (CV-GL/2) in a PJL media line of the
// job header, the raster printer (PCL3) as the PCL media-type command
// (ESC & l n M) at the start of the document. Automatic and Unspecified
// send none: the printer senses the paper or takes its panel's type.
TEST(PaperType, EachTypeReachesThePrinterAsItsLanguageTakesIt) {
  const struct {
    const char* media;
    const char* pjl;  // "" none
    long pcl;         // -1 none
  } kinds[] = {
      {"PLAIN", "PLAIN", 0},         {"AUTOMATIC", "", -1},          {"ANY", "", -1},
      {"CV_PREM_INKJET_PAPER", "PREMIUM", 2}, {"CV_PHOTO_GLOSSY", "GLOSSY", 3}, {"CV_BROCHURE_MATTE", "MATTE", 5},
      {"CV_TRANSPARENCY", "TRANSPARENCY", 4}, {"CV_CD_LABELSKIN_PAPER", "CDLABEL", 6},
      {"CV_BANNER_PAPER", "BANNER", 7},
  };
  SettingsFolder f("media");
  for (const char* printer : kSamplePrinters) {
    const bool raster = std::string(printer) == "CVX Raster";
    // the types a job can choose are these
    cvxtest::ProgramRun help = f.Cvx({"print", printer, "--help"});
    std::string values;
    for (const auto& k : kinds) values += (values.empty() ? "" : ", ") + std::string(k.media);
    EXPECT_NE(help.out.find("Media Type: " + values + " (default PLAIN)"), std::string::npos) << help.out;
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(printer) + " " + k.media);
      const std::string stream = f.Print(printer, {std::string("MediaType=") + k.media});
      ASSERT_FALSE(stream.empty());
      std::map<std::string, std::string> pjl = cvxtest::PjlSettings(stream);
      // the PCL commands of the printer language, up to the first page's data
      long pcl = -1;
      size_t lang = stream.find("@PJL ENTER LANGUAGE");
      ASSERT_NE(lang, std::string::npos);
      for (const pcltest::PclItem& item : pcltest::ParsePcl(stream.substr(stream.find('\n', lang) + 1, 64)))
        if (item.key == "&lM") pcl = item.Num();
      if (raster) {
        EXPECT_EQ(pcl, k.pcl);
        EXPECT_FALSE(pjl.count("MEDIATYPE"));
      } else {
        EXPECT_EQ(pjl.count("MEDIATYPE") ? pjl["MEDIATYPE"] : "", k.pjl);
        EXPECT_EQ(pcl, -1);
      }
    }
    // media the driver names after what the device reports is not a choice
    // until it has
    cvxtest::ProgramRun unnamed = f.Cvx({"print", printer, kSettingsDoc, "MediaType=CV_CUSTOM_MEDIA01"});
    EXPECT_NE(unnamed.status, 0);
    EXPECT_NE(unnamed.err.find("MediaType has no value \"CV_CUSTOM_MEDIA01\""), std::string::npos) << unnamed.err;
  }
}

// ---------------------------------------------------------------- job header

// The paper source and the output bin reach each sample printer as the job
// header's PJL lines (MEDIASOURCE, OUTBIN), the side the sheets are
// delivered on the printer that takes it (OUTPUTFACE), and the job-header
// choices of the plain sheet's printer and the large-format printer (two
// sides and the edge they turn on, grayscale, quality, paper type), chosen
// for one job with cvx print and stored as the printer's default with cvx
// prefs --set alike; a
// source or bin of an accessory the printer does not have is refused by
// both, naming the accessory, and leaves the defaults as they were.
TEST(JobHeader, EachChoiceReachesItBothWays) {
  const struct {
    const char* printer;
    const char* feature;
    const char* option;
    const char* pjl;    // the PJL variable
    const char* value;  // its value in the header
    const char* back;   // the printer's default
  } cases[] = {
      {"CVX Office", "InputBin", "ManualFeed", "MEDIASOURCE", "MANUALFEED", "FORMSOURCE"},
      {"CVX Office", "OutputBin", "Left", "OUTBIN", "LEFT", "Auto"},
      {"CVX Raster", "InputBin", "Tray2", "MEDIASOURCE", "TRAY2", "FORMSOURCE"},
      {"CVX Raster", "OutputBin", "Upper", "OUTBIN", "UPPER", "Auto"},
      {"CVX Workgroup", "InputBin", "Tray1", "MEDIASOURCE", "TRAY1", "FORMSOURCE"},
      {"CVX Workgroup", "OutputBin", "Stacker", "OUTBIN", "STACKER", "Auto"},
      {"CVX Workgroup", "FaceControl", "FaceUp", "OUTPUTFACE", "UP", "FaceDown"},
      {"CVX Workgroup", "Duplex", "HORIZONTAL", "BINDING", "SHORTEDGE", "NONE"},
      {"CVX Workgroup", "ColorMode", "Mono", "RENDERMODE", "GRAYSCALE", "24bpp"},
      {"CVX Workgroup", "PrintQuality", "Draft", "PRINTQUALITY", "DRAFT", "Normal"},
      {"CVX Workgroup", "MediaType", "CV_BROCHURE_MATTE", "MEDIATYPE", "MATTE", "PLAIN"},
      {"CVX Wide Format", "InputBin", "Roll1", "MEDIASOURCE", "ROLL1", "FORMSOURCE"},
      {"CVX Wide Format", "InputBin", "PrinterAutoSelect", "MEDIASOURCE", "AUTO", "FORMSOURCE"},
      {"CVX Wide Format", "ColorMode", "Mono", "RENDERMODE", "GRAYSCALE", "24bpp"},
      {"CVX Wide Format", "MediaType", "CV_PHOTO_GLOSSY", "MEDIATYPE", "GLOSSY", "PLAIN"},
  };
  SettingsFolder f("source");
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    std::map<std::string, std::string> plain = cvxtest::PjlSettings(f.Print(printer, {}));
    EXPECT_EQ(plain["MEDIASOURCE"], "AUTO") << printer;
    EXPECT_EQ(plain["OUTBIN"], "AUTO") << printer;
  }
  for (const auto& c : cases) {
    const std::string choice = std::string(c.feature) + "=" + c.option;
    SCOPED_TRACE(std::string(c.printer) + " " + choice);
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, {choice}))[c.pjl], c.value);
    cvxtest::ProgramRun stored = f.Cvx({"prefs", c.printer, "--set", choice});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, {}))[c.pjl], c.value);
    // (the printer's own default back for the next case)
    ASSERT_EQ(f.Cvx({"prefs", c.printer, "--set", std::string(c.feature) + "=" + c.back}).status, 0);
  }
  // Sources and bins of accessories that are not installed.
  const struct {
    const char* choice;
    const char* accessory;
  } missing[] = {
      {"InputBin=Tray3", "OptionalPaperSources=NotInstalled"},
      {"InputBin=Roll1", "InstalledRolls=None"},
      {"OutputBin=Stacker", "AccessoryOutputBins=NONE"},
  };
  ASSERT_EQ(f.Cvx({"prefs", "CVX Office", "--set", "InputBin=ManualFeed"}).status, 0);
  for (const auto& m : missing) {
    SCOPED_TRACE(m.choice);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"print", "CVX Office", kSettingsDoc, m.choice},
                                                 std::vector<std::string>{"prefs", "CVX Office", "--set", m.choice}}) {
      cvxtest::ProgramRun run = f.Cvx(args);
      EXPECT_NE(run.status, 0) << args[0];
      EXPECT_NE(run.err.find(m.choice), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(m.accessory), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(cvxtest::PjlSettings(f.Print("CVX Office", {}))["MEDIASOURCE"], "MANUALFEED");
}

// ---------------------------------------------------------------- fresh and saved defaults

// A page fitted to another paper prints the same on a printer fresh from its
// installation as after its preferences were confirmed once: the defaults
// captured at installation hold the printer's custom-size limits, which
// the fit to the paper keeps the page within.
TEST(FreshDefaults, AFittedPagePrintsAsAfterThePreferencesWereSaved) {
  const struct {
    const char* printer;
    std::vector<std::string> options;
  } cases[] = {
      {"CVX Workgroup", {"CVScaleToPaper=A4"}},
      {"CVX Workgroup", {"PaperSize=A4", "CVScaleToPaper=LETTER"}},
      {"CVX Wide Format", {"CVScaleToPaper=A4"}},
      {"CVX Wide Format", {"PaperSize=A4", "CVScaleToPaper=LETTER"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.options.back());
    SettingsFolder f("fresh-" + std::to_string(n++));
    const std::string fresh = cvxtest::WithoutJobStamps(f.Print(c.printer, c.options));
    ASSERT_FALSE(fresh.empty());
    ASSERT_EQ(f.Cvx({"prefs", c.printer, "--set", "Orientation=PORTRAIT"}).status, 0);
    EXPECT_EQ(Difference(cvxtest::WithoutJobStamps(f.Print(c.printer, c.options)), fresh), "");
  }
}

// A setting the sheet greys as its other settings stand (photo-paper
// printing on plain paper, greyed by the helper document's paper-type rule
// on the large-format printer's first opening, which starts on its
// Paper/Quality page) is stored on a printer fresh from its installation as
// after its preferences were confirmed once, as cvx print takes it: the
// next job's header carries it.
TEST(FreshDefaults, ASettingTheSheetGreysIsStoredAsAfterThePreferencesWereSaved) {
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved once" : "fresh");
    SettingsFolder f(saved ? "greyed-saved" : "greyed-fresh");
    if (saved) {
      ASSERT_EQ(f.Cvx({"prefs", "CVX Wide Format", "--set", "Orientation=PORTRAIT"}).status, 0);
    }
    cvxtest::ProgramRun set = f.Cvx({"prefs", "CVX Wide Format", "--set", "CVPhotoPaperPrinting=2400x1200dpi"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("\n  CVPhotoPaperPrinting=2400x1200dpi\n"), std::string::npos) << set.out;
    EXPECT_NE(set.out.find("\n  MediaType=PLAIN\n"), std::string::npos);
    const std::map<std::string, std::string> pjl = cvxtest::PjlSettings(f.Print("CVX Wide Format", {}));
    EXPECT_EQ(pjl.count("PHOTOPAPER") ? pjl.at("PHOTOPAPER") : "", "2400X1200");
  }
}

// ---------------------------------------------------------------- print quality

// The printers with the quality slider take a print quality as their
// Paper/Quality page sets it: a quality its slider or its quality levels
// give prints, given to cvx print or stored with cvx prefs --set, and stays
// when the sheet is opened on that page again and confirmed; a quality none
// of its quality groups gives is refused by both commands and not listed.
TEST(PrintQuality, TheSliderPrintersTakeWhatTheirPageSets) {
  const struct {
    const char* printer;
    std::vector<std::string> choices;
    const char* value;  // PRINTQUALITY of the job header, "" when the printer's default (no line)
  } cases[] = {
      {"CVX Wide Format", {"PrintQuality=Best"}, "BEST"},
      {"CVX Wide Format", {"PrintQuality=Draft"}, "DRAFT"},
      {"CVX Workgroup", {"PrintQuality=Best"}, "BEST"},
      // the maximum resolution is a quality level of the custom options
      {"CVX Wide Format", {"MediaType=CV_PREM_INKJET_PAPER", "PrintQuality=4800x1200"}, "MAXDPI"},
  };
  SettingsFolder f("quality");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.choices.back());
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, c.choices))["PRINTQUALITY"], c.value);
    std::vector<std::string> prefs = {"prefs", c.printer};
    for (const std::string& choice : c.choices) prefs.insert(prefs.end(), {"--set", choice});
    cvxtest::ProgramRun stored = f.Cvx(prefs);
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, {}))["PRINTQUALITY"], c.value);
    // the page opened on the stored settings and confirmed (a change on it
    // makes the sheet store them again)
    cvxtest::ProgramRun again =
        f.Cvx({"prefs", c.printer, "--page", "Paper/Quality", "--choose", "Quiet Printing=1"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, {}))["PRINTQUALITY"], c.value);
    ASSERT_EQ(f.Cvx({"prefs", c.printer, "--set", "MediaType=PLAIN", "--set", "PrintQuality=Normal", "--page",
                     "Paper/Quality", "--choose", "Quiet Printing=0"})
                  .status,
              0);
  }
  for (const char* printer : {"CVX Wide Format", "CVX Workgroup"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"print", printer, kSettingsDoc, "PrintQuality=FastDraft"},
          std::vector<std::string>{"prefs", printer, "--set", "PrintQuality=FastDraft"}}) {
      cvxtest::ProgramRun run = f.Cvx(args);
      EXPECT_NE(run.status, 0) << printer << " " << args[0];
      EXPECT_NE(run.err.find("PrintQuality=FastDraft is not offered by the printing preferences of \"" +
                             std::string(printer) + "\": their print-quality groups give Draft, Normal, Best, "
                             "4800x1200"),
                std::string::npos)
          << run.err;
    }
    EXPECT_EQ(HelpQualities(f, printer), "Draft, Normal, Best, 4800x1200") << printer;
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(printer, {})).count("PRINTQUALITY"), 0u) << printer;
  }
}

// Moving the quality slider of the Paper/Quality page changes the print
// quality the job carries, on plain and coated paper as on glossy paper,
// where the slider starts from a better quality.
TEST(PrintQuality, TheSliderOfThePaperQualityPageSetsTheQualityOfTheJob) {
  const struct {
    const char* printer;
    const char* media;
    int position;       // 0 speed .. 2 quality
    const char* value;  // PRINTQUALITY of the job header, "" for the printer's default Normal
  } cases[] = {
      {"CVX Workgroup", "PLAIN", 0, "DRAFT"},
      {"CVX Workgroup", "PLAIN", 2, "BEST"},
      {"CVX Workgroup", "PLAIN", 1, ""},
      {"CVX Wide Format", "PLAIN", 0, "DRAFT"},
      {"CVX Wide Format", "PLAIN", 2, "BEST"},
      {"CVX Workgroup", "CV_PHOTO_GLOSSY", 0, "BEST"},
      // the wide-format printer's coated paper, a media group of its own
      {"CVX Wide Format", "CV_COATED", 0, "DRAFT"},
      {"CVX Wide Format", "CV_COATED", 2, "BEST"},
      {"CVX Wide Format", "CV_COATED", 1, ""},
  };
  SettingsFolder f("qualityslider");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " " + c.media + " " + std::to_string(c.position));
    cvxtest::ProgramRun moved = f.Cvx({"prefs", c.printer, "--set", std::string("MediaType=") + c.media, "--page",
                                       "Paper/Quality", "--choose", "953=" + std::to_string(c.position)});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(cvxtest::PjlSettings(f.Print(c.printer, {}))["PRINTQUALITY"], c.value);
  }
}

// The raster printer prints its draft quality group in grayscale and its
// other groups in colour, as its pages set the colour mode from the group:
// a quality given to cvx print or stored with cvx prefs --set carries its
// colour mode, and colour asked of the draft group is refused.
TEST(PrintQuality, TheRasterPrintersColourModeFollowsItsQualityGroup) {
  SettingsFolder f("qualitycolour");
  const char* printer = "CVX Raster";
  for (const auto& [quality, mode] : {std::pair{"Draft", "GRAYSCALE"}, std::pair{"Normal", "COLOR"}}) {
    SCOPED_TRACE(quality);
    SettingsFolder colour(std::string("qualitycolour") + quality);
    EXPECT_EQ(cvxtest::PjlSettings(colour.Print(printer, {std::string("PrintQuality=") + quality}))["RENDERMODE"],
              mode);
    cvxtest::ProgramRun stored = colour.Cvx({"prefs", printer, "--set", std::string("PrintQuality=") + quality});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(cvxtest::PjlSettings(colour.Print(printer, {}))["RENDERMODE"], mode);
  }
  cvxtest::ProgramRun run = f.Cvx({"print", printer, kSettingsDoc, "PrintQuality=Draft", "ColorMode=24bpp"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("ColorMode=24bpp cannot be printed with PrintQuality=Draft"), std::string::npos) << run.err;
}

// The draft group's grayscale is the group's, not a grey the user chose:
// once another quality is chosen (on the Features page, as a person picks
// it, or with prefs --set) the jobs print in colour again, pixels and job
// header alike. A job's colour mode alone prints grey at the quality the
// settings have (it moved the job to the draft group); colour asked of
// settings kept in the draft group moves the job to the next group. The
// Features page's sketch shows the draft in greys and the next quality in
// colour.
TEST(PrintQuality, TheDraftGroupsGreyDoesNotOutliveIt) {
  const char* printer = "CVX Raster";
  struct Job {
    std::string quality, mode;
    bool coloured;
  };
  auto job = [&](const SettingsFolder& f, const std::vector<std::string>& options) {
    const std::string stream = f.Print(printer, options);
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(stream);
    const pcltest::RasterInk ink = pcltest::RasterInkOf(stream);
    EXPECT_GT(ink.inked, 0u);
    return Job{pjl.count("PRINTQUALITY") ? pjl["PRINTQUALITY"] : "NORMAL", pjl["RENDERMODE"], ink.coloured > 0};
  };
  const struct {
    const char* road;
    std::vector<std::string> draft, normal;  // cvx prefs arguments
  } roads[] = {
      {"Features page",
       {"--page", "Features", "--choose", "P&rint Quality=Draft (grayscale)"},
       {"--page", "Features", "--choose", "P&rint Quality=Normal"}},
      {"prefs --set", {"--set", "PrintQuality=Draft"}, {"--set", "PrintQuality=Normal"}},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    SettingsFolder f(std::string("draftgrey") + (r.road[0] == 'F' ? "page" : "set"));
    auto prefs = [&](const std::vector<std::string>& args) {
      std::vector<std::string> all = {"prefs", printer};
      all.insert(all.end(), args.begin(), args.end());
      cvxtest::ProgramRun run = f.Cvx(all);
      ASSERT_EQ(run.status, 0) << run.err;
    };
    const bool page = r.road[0] == 'F';
    // the sketch's colours, in the sheet's picture: the top of the page's
    // right half holds the sketch and grey controls only
    auto sketchColours = [&](const std::vector<std::string>& args) {
      const std::string png = f.File("sheet.png", "");
      std::vector<std::string> pictured = args;
      pictured.insert(pictured.end(), {"--png", png});
      prefs(pictured);
      cvxtest::PngPicture picture;
      std::string why;
      EXPECT_TRUE(cvxtest::ReadPng(png, &picture, &why)) << why;
      size_t coloured = 0;
      for (int y = 60; y < std::min(picture.height, 260); ++y)
        for (int x = picture.width / 2; x < picture.width; ++x) {
          const auto& p = picture.at(x, y);
          coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 24;
        }
      return coloured;
    };
    if (page) EXPECT_EQ(sketchColours(r.draft), 0u) << "the sketch of the draft";
    else prefs(r.draft);
    Job j = job(f, {});
    EXPECT_EQ(j.quality, "DRAFT");
    EXPECT_EQ(j.mode, "GRAYSCALE");
    EXPECT_FALSE(j.coloured);
    // colour asked of the draft settings: the next group
    j = job(f, {"ColorMode=24bpp"});
    EXPECT_EQ(j.quality, "NORMAL");
    EXPECT_EQ(j.mode, "COLOR");
    EXPECT_TRUE(j.coloured);

    if (page) EXPECT_GT(sketchColours(r.normal), 0u) << "the sketch of the next quality";
    else prefs(r.normal);
    j = job(f, {});
    EXPECT_EQ(j.quality, "NORMAL");
    EXPECT_EQ(j.mode, "COLOR") << "the draft's grey stayed";
    EXPECT_TRUE(j.coloured) << "the draft's grey stayed";

    // grey asked of the job, at the quality the settings have
    for (const char* quality : {"NORMAL", "BEST"}) {
      if (std::string(quality) == "BEST") prefs({"--set", "PrintQuality=Best"});
      j = job(f, {"ColorMode=Mono"});
      EXPECT_EQ(j.quality, quality);
      EXPECT_EQ(j.mode, "GRAYSCALE");
      EXPECT_FALSE(j.coloured);
    }
  }
}

// ---------------------------------------------------------------- roll choices

// The large-format printer's roll choices, given to cvx print or stored
// with cvx prefs --set, reach it as its job-header commands, and its pages
// are the same either way; the office printers feed no roll and both
// commands refuse the choices there.
TEST(RollChoices, EachReachesTheLargeFormatPrinterBothWays) {
  const struct {
    const char* feature;
    const char* on;
    const char* off;    // the printer's default
    const char* pjl;    // the job-header variable
    const char* value;  // its value for `on`
  } cases[] = {
      {"CVDisableAutoCutter", "TRUE", "FALSE", "AUTOCUT", "OFF"},
      {"CVSaveRollPaper", "TRUE", "FALSE", "SAVEROLLPAPER", "ON"},
      {"CVEnableCropLines", "True", "False", "CROPMARKS", "ON"},
      {"CVRemoveMarginsBetweenPages", "TRUE", "FALSE", "REMOVEPAGEGAPS", "ON"},
      {"CVAutorotate", "True", "False", "AUTOROTATE", "ON"},
  };
  const std::string printer = "CVX Wide Format";
  SettingsFolder f("roll");
  // the printer language's part of a stream: the pages
  auto pages = [](const std::string& s) {
    const size_t at = s.find("@PJL ENTER LANGUAGE");
    return at == std::string::npos ? std::string() : s.substr(at);
  };
  for (const auto& c : cases) {
    const std::string on = std::string(c.feature) + "=" + c.on;
    SCOPED_TRACE(on);
    const std::string given = f.Print(printer, {on});
    EXPECT_EQ(cvxtest::PjlSettings(given)[c.pjl], c.value);
    cvxtest::ProgramRun stored = f.Cvx({"prefs", printer, "--set", on});
    ASSERT_EQ(stored.status, 0) << stored.err;
    const std::string kept = f.Print(printer, {});
    EXPECT_EQ(cvxtest::PjlSettings(kept)[c.pjl], c.value);
    EXPECT_TRUE(!pages(given).empty() && pages(given) == pages(kept)) << "the pages differ between the two ways";
    ASSERT_EQ(f.Cvx({"prefs", printer, "--set", std::string(c.feature) + "=" + c.off}).status, 0);
    EXPECT_NE(cvxtest::PjlSettings(f.Print(printer, {}))[c.pjl], c.value);
  }
  for (const char* office : kSamplePrinters) {
    SCOPED_TRACE(office);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"print", office, kSettingsDoc, "CVDisableAutoCutter=TRUE"},
          std::vector<std::string>{"prefs", office, "--set", "CVDisableAutoCutter=TRUE"}}) {
      cvxtest::ProgramRun run = f.Cvx(args);
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.err.find("CVDisableAutoCutter does not act on \"" + std::string(office) +
                             "\": the printer feeds no roll"),
                std::string::npos)
          << run.err;
    }
  }
}

// ---------------------------------------------------------------- driver update

// This process works on a system folder's spooler while it lives, and on
// the one it had before afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& root) : before_(cvx::testing::SystemRoot()) {
    cvx::testing::SetSystemRoot(root);
  }
  ~InFolder() { cvx::testing::SetSystemRoot(before_); }

 private:
  std::string before_;
};

// A roll printer whose properties were kept from an earlier description of
// it, one that had a duplex unit, a second tray and printing on both sides
// by hand allowed, still prints on one side only and feeds no tray: the
// rolls it has rule them out, whatever its kept properties say; its
// properties sheet marks the kept ones and cannot be set to them again.
TEST(DriverUpdate, ARollPrinterKeptWithADuplexUnitAndATrayPrintsOnOneSideOnly) {
  SettingsFolder f("kept-properties");
  const char* printer = "CVX Wide Format";
  {
    InFolder in(f.Root());
    std::u16string name(printer, printer + strlen(printer));
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
    EXPECT_EQ(cvx::spooler::SetPrinterProperties(
                  h, {{"DuplexUnit", "INSTALLED"}, {"Tray2", "INSTALLED"}, {"ManualDuplex", "INSTALLED"}}),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(h);
  }
  for (const char* option : {"Duplex=VERTICAL", "Duplex=HORIZONTAL", "InputBin=Tray2"}) {
    SCOPED_TRACE(option);
    cvxtest::ProgramRun run = f.Cvx({"print", printer, kSettingsDoc, kSettingsBack, option});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(std::string(option) + " cannot be printed with InstalledRolls="), std::string::npos)
        << run.err;
  }
  // the sheet marks the kept ones the rolls rule out
  cvxtest::ProgramRun shown = f.Cvx({"properties", printer});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Duplex Unit: Installed  (conflict)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Tray 2: Installed  (conflict)"), std::string::npos) << shown.out;
  // a job of its own choices goes to the printer on one side
  const std::string stream = f.Print(printer, {});
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(cvxtest::PjlSettings(stream)["DUPLEX"], "OFF");
  for (const char* property : {"DuplexUnit=INSTALLED", "Tray2=INSTALLED"}) {
    SCOPED_TRACE(property);
    // (the kept ones first set back, then each asked for again)
    ASSERT_EQ(f.Cvx({"properties", printer, "--set", "DuplexUnit=NOTINSTALLED", "--set", "Tray2=NOTINSTALLED"}).status, 0);
    cvxtest::ProgramRun run = f.Cvx({"properties", printer, "--set", property});
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.err.find("cannot go with the printer's other properties; nothing was stored"), std::string::npos)
        << run.err;
  }
}

// The installed copy of a model file in the driver directory.
std::string InstalledModelFile(const std::string& root, const std::string& name) {
  InFolder in(root);
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed)) return {};
  return cvx::base::NativePath(std::u16string(dir) + u"\\3") + "/" + name;
}

// Where the packed private part lies in a DEVMODE: its size and signature
// in the driver-extra area; npos when it has none.
size_t PackedPartAt(const std::vector<BYTE>& dm) {
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  for (size_t at = pub->dmSize; at + CV_PACKED_DEVMODE_SIZE <= dm.size(); at += 4) {
    DWORD size = 0, signature = 0;
    memcpy(&size, dm.data() + at, 4);
    memcpy(&signature, dm.data() + at + 4, 4);
    if (size == CV_PACKED_DEVMODE_SIZE && signature == CV_SIGNATURE_PACKED) return at;
  }
  return std::string::npos;
}

// The printer's stored defaults (level 8, or the user's own: 9, empty when
// they keep none), and storing them; empty / false with a failure added when
// the spooler refuses.
std::vector<BYTE> StoredDefaults(const std::string& root, const std::string& printer, DWORD level = 8) {
  InFolder in(root);
  std::u16string name(printer.begin(), printer.end());
  HANDLE h = nullptr;
  if (!OpenPrinterW(name.data(), &h, nullptr)) {
    ADD_FAILURE() << "cannot open " << printer;
    return {};
  }
  DWORD needed = 0;
  GetPrinterW(h, level, nullptr, 0, &needed);
  std::vector<BYTE> info(needed ? needed : 1), dm;
  if (needed && GetPrinterW(h, level, info.data(), needed, &needed)) {
    // (levels 8 and 9 are the same record)
    const DEVMODEW* stored = reinterpret_cast<PRINTER_INFO_9W*>(info.data())->pDevMode;
    if (stored) dm.assign(reinterpret_cast<const BYTE*>(stored), reinterpret_cast<const BYTE*>(stored) + stored->dmSize + stored->dmDriverExtra);
  }
  ClosePrinter(h);
  // (a user need not keep defaults of their own)
  if (level != 9) EXPECT_FALSE(dm.empty()) << printer << " has no stored defaults";
  return dm;
}

void StoreDefaults(const std::string& root, const std::string& printer, std::vector<BYTE> dm, DWORD level = 8) {
  InFolder in(root);
  std::u16string name(printer.begin(), printer.end());
  HANDLE h = nullptr;
  // (the user's own need no right to administer the printer)
  PRINTER_DEFAULTSW access{nullptr, nullptr, ACCESS_MASK(level == 9 ? PRINTER_ACCESS_USE : PRINTER_ALL_ACCESS)};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &access)) << printer;
  PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(dm.data())};
  EXPECT_TRUE(SetPrinterW(h, level, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
  ClosePrinter(h);
}

// A user's own defaults (kept per user, as a person's printing preferences
// are kept by the system's printers folder, or with cvx prefs --user) are
// what their jobs start from, as a program's print starts from them; the
// printer's defaults stay as they were. Once the user has their own, the
// sheet opens on them and keeps its result there.
TEST(UserDefaults, TheUsersOwnDefaultsAreWhatTheirJobsStartFrom) {
  SettingsFolder f("userdefaults");
  auto duplex = [&](const std::string& printer, DWORD level) {
    const std::vector<BYTE> dm = StoredDefaults(f.Root(), printer, level);
    return dm.empty() ? SHORT(0) : reinterpret_cast<const DEVMODEW*>(dm.data())->dmDuplex;
  };
  auto prefs = [&](const std::vector<std::string>& args) {
    cvxtest::ProgramRun run = f.Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  // stored by another program: the settings made on the sheet, kept as the
  // user's own, the printer's set back
  const char* printer = "CVX Raster";
  const std::vector<BYTE> printers = StoredDefaults(f.Root(), printer);
  prefs({"prefs", printer, "--set", "Duplex=VERTICAL"});
  StoreDefaults(f.Root(), printer, StoredDefaults(f.Root(), printer), 9);
  StoreDefaults(f.Root(), printer, printers);
  ASSERT_EQ(duplex(printer, 8), DMDUP_SIMPLEX);
  EXPECT_EQ(cvxtest::PjlSettings(f.Print(printer, {}))["DUPLEX"], "ON") << "the user's own defaults";
  // the sheet keeps a change where it opened
  EXPECT_NE(prefs({"prefs", printer, "--set", "OutputBin=Upper"}).find("stored as your own defaults"),
            std::string::npos);
  std::map<std::string, std::string> pjl = cvxtest::PjlSettings(f.Print(printer, {}));
  EXPECT_EQ(pjl["DUPLEX"], "ON");
  EXPECT_EQ(pjl["OUTBIN"], "UPPER");
  EXPECT_EQ(duplex(printer, 8), DMDUP_SIMPLEX) << "the printer's defaults changed";

  // made with cvx prefs --user
  printer = "CVX Office";
  EXPECT_NE(prefs({"prefs", printer, "--user", "--set", "Duplex=VERTICAL"}).find("stored as your own defaults"),
            std::string::npos);
  EXPECT_EQ(duplex(printer, 9), DMDUP_VERTICAL);
  EXPECT_EQ(duplex(printer, 8), DMDUP_SIMPLEX);
  EXPECT_EQ(cvxtest::PjlSettings(f.Print(printer, {}))["DUPLEX"], "ON");
}

// The printer's defaults stay within reach of a user who keeps their own:
// cvx prefs --printer opens on the printer's defaults and keeps its result
// there, leaving the user's own as they were, and --forget-user drops the
// user's own, so that jobs and the sheet start from the printer's again.
TEST(UserDefaults, ThePrintersDefaultsStayWithinReachAndTheUsersOwnCanBeDropped) {
  SettingsFolder f("printerdefaults");
  const char* printer = "CVX Office";
  auto prefs = [&](const std::vector<std::string>& args) {
    cvxtest::ProgramRun run = f.Cvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  auto duplex = [&](DWORD level) {
    const std::vector<BYTE> dm = StoredDefaults(f.Root(), printer, level);
    return dm.empty() ? SHORT(0) : reinterpret_cast<const DEVMODEW*>(dm.data())->dmDuplex;
  };
  auto printed = [&](const char* key) { return cvxtest::PjlSettings(f.Print(printer, {}))[key]; };
  prefs({"prefs", printer, "--user", "--set", "Duplex=VERTICAL"});

  // the sheet opens on the printer's defaults (one-sided), not the user's
  const std::string changed = prefs({"prefs", printer, "--printer", "--set", "OutputBin=Upper"});
  EXPECT_NE(changed.find("  Duplex=NONE\n"), std::string::npos) << changed;
  EXPECT_NE(changed.find("stored as the printer's defaults (your own"), std::string::npos) << changed;
  EXPECT_EQ(duplex(8), DMDUP_SIMPLEX);
  EXPECT_EQ(duplex(9), DMDUP_VERTICAL);
  EXPECT_EQ(printed("DUPLEX"), "ON") << "the user's jobs start from their own defaults";
  EXPECT_NE(printed("OUTBIN"), "UPPER");
  EXPECT_NE(prefs({"prefs", printer, "--printer"}).find("  OutputBin=Upper\n"), std::string::npos);

  const std::string dropped = prefs({"prefs", printer, "--forget-user"});
  EXPECT_NE(dropped.find("your own defaults dropped"), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("  Duplex=NONE\n"), std::string::npos) << dropped;
  EXPECT_EQ(duplex(9), 0) << "the user's own defaults are kept";
  EXPECT_EQ(printed("DUPLEX"), "OFF");
  EXPECT_EQ(printed("OUTBIN"), "UPPER");
  // the sheet keeps its result as the printer's defaults again
  EXPECT_NE(prefs({"prefs", printer, "--set", "Duplex=HORIZONTAL"}).find("stored as the printer's defaults\n"),
            std::string::npos);
  EXPECT_EQ(duplex(9), 0);
  EXPECT_NE(prefs({"prefs", printer, "--forget-user"}).find("you keep no defaults of your own"), std::string::npos);

  // two kinds of defaults at once, or choices with dropping, are refused
  const std::vector<BYTE> before = StoredDefaults(f.Root(), printer);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prefs", printer, "--user", "--printer", "--set", "Duplex=NONE"},
        std::vector<std::string>{"prefs", printer, "--forget-user", "--set", "Duplex=NONE"},
        std::vector<std::string>{"prefs", printer, "--forget-user", "--user"}}) {
    cvxtest::ProgramRun run = f.Cvx(args);
    EXPECT_NE(run.status, 0) << args[2] << " " << args[3];
  }
  EXPECT_EQ(StoredDefaults(f.Root(), printer), before);
  EXPECT_EQ(duplex(9), 0);
}

// Glossy photo paper is among the media the rules say the duplex unit does
// not take: the driver prints a two-sided job on it on both sides by hand
// (the fronts, the stack turned over, the backs), as it prints one asked to
// be printed by hand, and both commands do the same. Where the printer
// allows no printing by hand, two-sided printing on it is refused by both
// commands, naming both settings, and nothing stored changes.
TEST(PaperType, GlossyPaperOnBothSidesIsPrintedByHand) {
  SettingsFolder f("glossy");
  for (const char* printer : kSamplePrinters) {
    SCOPED_TRACE(printer);
    const bool raster = std::string(printer) == "CVX Raster";
    const std::string byHand =
        Unstamped(f.Print(printer, {"MediaType=CV_PHOTO_GLOSSY", "Duplex=HORIZONTAL", "CVPrintOnBothSidesManually=TRUE"}));
    ASSERT_FALSE(byHand.empty());
    const std::string unit = Unstamped(f.Print(printer, {"MediaType=CV_PHOTO_GLOSSY", "Duplex=HORIZONTAL"}));
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(Difference(unit, byHand), "");
    // one-sided sheets on glossy paper, the backs after the fronts
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(unit);
    EXPECT_EQ(pjl["DUPLEX"], "OFF");
    if (!raster) {
      EXPECT_EQ(pjl["MEDIATYPE"], "GLOSSY");
    }
    cvxtest::ProgramRun run =
        f.Cvx({"print", printer, kSettingsDoc, kSettingsBack, kSettingsDoc, "MediaType=CV_PHOTO_GLOSSY", "Duplex=VERTICAL"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 pages, 4 sheet sides printed"), std::string::npos) << run.out;

    // kept as the printer's defaults, they print the same
    cvxtest::ProgramRun prefs = f.Cvx({"prefs", printer, "--set", "MediaType=CV_PHOTO_GLOSSY", "--set", "Duplex=HORIZONTAL"});
    ASSERT_EQ(prefs.status, 0) << prefs.err;
    EXPECT_EQ(Difference(Unstamped(f.Print(printer, {})), byHand), "");
    ASSERT_EQ(f.Cvx({"prefs", printer, "--set", "MediaType=PLAIN", "--set", "Duplex=NONE", "--set",
                     "CVPrintOnBothSidesManually=FALSE"}).status, 0);

    // a printer that allows no printing by hand
    {
      InFolder in(f.Root());
      std::u16string name(printer, printer + strlen(printer));
      HANDLE h = nullptr;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
      EXPECT_EQ(cvx::spooler::SetPrinterProperties(h, {{"ManualDuplex", "NOTINSTALLED"}}), DWORD(ERROR_SUCCESS));
      ClosePrinter(h);
    }
    cvxtest::ProgramRun refused =
        f.Cvx({"print", printer, kSettingsDoc, kSettingsBack, "MediaType=CV_PHOTO_GLOSSY", "Duplex=VERTICAL"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("MediaType=CV_PHOTO_GLOSSY cannot be printed with Duplex=VERTICAL"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("ManualDuplex"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    cvxtest::ProgramRun before = f.Cvx({"prefs", printer});
    ASSERT_EQ(before.status, 0) << before.err;
    cvxtest::ProgramRun notStored =
        f.Cvx({"prefs", printer, "--set", "MediaType=CV_PHOTO_GLOSSY", "--set", "Duplex=VERTICAL"});
    EXPECT_NE(notStored.status, 0);
    EXPECT_NE(notStored.err.find("MediaType=CV_PHOTO_GLOSSY cannot be printed with Duplex=VERTICAL"), std::string::npos)
        << notStored.err;
    EXPECT_NE(notStored.err.find("nothing was stored"), std::string::npos) << notStored.err;
    EXPECT_EQ(f.Cvx({"prefs", printer}).out, before.out);
    // the stored default duplex with a glossy job names the default
    ASSERT_EQ(f.Cvx({"prefs", printer, "--set", "Duplex=VERTICAL"}).status, 0);
    cvxtest::ProgramRun onDefault = f.Cvx({"print", printer, kSettingsDoc, "MediaType=CV_PHOTO_GLOSSY"});
    EXPECT_NE(onDefault.err.find("Duplex=VERTICAL (the printer's default)"), std::string::npos) << onDefault.err;
  }
}

// The version of the private settings record packed in a DEVMODE (the
// third DWORD of the unpacked record); 0 when it cannot be unpacked.
DWORD PrivateRecordVersion(const std::vector<BYTE>& dm) {
  const size_t at = PackedPartAt(dm);
  if (at == std::string::npos) return 0;
  std::vector<BYTE> record(CV_PRIVATE_DEVMODE_SIZE);
  DWORD cb = (DWORD)record.size();
  if (!BZlibUncompress(record.data(), &cb, dm.data() + at + CV_PACKED_HEADER_SIZE, CV_PACKED_STREAM_ROOM) || cb < 12)
    return 0;
  DWORD version = 0;
  memcpy(&version, record.data() + 8, 4);
  return version;
}

// The DEVMODE as an earlier driver wrote it: its private record (packed and
// unpacked) of the version before this one.
std::vector<BYTE> FromEarlierDriver(std::vector<BYTE> dm) {
  const size_t at = PackedPartAt(dm);
  if (at == std::string::npos) return {};
  std::vector<BYTE> record(CV_PRIVATE_DEVMODE_SIZE);
  DWORD cb = (DWORD)record.size();
  if (!BZlibUncompress(record.data(), &cb, dm.data() + at + CV_PACKED_HEADER_SIZE, CV_PACKED_STREAM_ROOM)) return {};
  const DWORD earlier = 0x00010014;
  memcpy(record.data() + 8, &earlier, 4);
  std::vector<BYTE> stream(CV_PACKED_STREAM_ROOM, 0);
  DWORD cbStream = (DWORD)stream.size();
  if (!BZlibCompress(stream.data(), &cbStream, record.data(), cb)) return {};
  memcpy(dm.data() + at + 8, &earlier, 4);
  std::copy(stream.begin(), stream.end(), dm.begin() + long(at + CV_PACKED_HEADER_SIZE));
  return dm;
}

// The defaults stored with the printing preferences (a printing shortcut
// picked, an option set) still print after cvx brings the sample printers'
// driver files up to a new build (here: an older copy of the helper XML
// document in the driver directory, which every sample printer carries).
// Defaults an earlier driver stored, whose private record has the earlier
// layout, are converted to this one and keep what the job asks of the
// printer.
TEST(DriverUpdate, TheStoredDefaultsPrintAsBeforeOnceTheDriverFilesAreUpdated) {
  SettingsFolder f("update");
  struct Case {
    const char* printer;
    std::vector<std::string> prefs;
    const char* binding;  // PJL BINDING of the two-sided job
    const char* file;     // a model file of its own, and a comment in its language
    const char* comment;
  } cases[] = {
      {"CVX Office", {"--quickset", "Two-sided (Duplex) Printing"}, "LONGEDGE", "cvxoffice.xml",
       "<!-- an older copy -->\n"},
      {"CVX Raster", {"--set", "Duplex=HORIZONTAL"}, "SHORTEDGE", "cvxraster.gpd", "*% an older copy\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"prefs", c.printer};
    args.insert(args.end(), c.prefs.begin(), c.prefs.end());
    cvxtest::ProgramRun stored = f.Cvx(args);
    ASSERT_EQ(stored.status, 0) << stored.err;
    ASSERT_NE(stored.out.find("stored as the printer's defaults"), std::string::npos) << stored.out;
  }
  // What a new build brings: files that differ from the installed copies.
  auto update = [&](const Case& c) {
    const std::string installed = InstalledModelFile(f.Root(), c.file);
    const std::string current = cvxtest::ReadAll(installed);
    ASSERT_FALSE(current.empty()) << installed;
    cvxtest::WriteAll(installed, current + c.comment);
  };
  auto printsTwoSided = [&](const Case& c, const std::string& when) {
    SCOPED_TRACE(std::string(c.printer) + ", " + when);
    std::map<std::string, std::string> pjl = cvxtest::PjlSettings(f.Print(c.printer, {}));
    EXPECT_EQ(pjl["DUPLEX"], "ON");
    EXPECT_EQ(pjl["BINDING"], c.binding);
  };
  for (const Case& c : cases) printsTwoSided(c, "before the update");

  for (const Case& c : cases) update(c);
  cvxtest::ProgramRun updated = f.Cvx({"printers"});
  ASSERT_EQ(updated.status, 0) << updated.err;
  for (const Case& c : cases)
    EXPECT_NE(updated.err.find("updated the driver files of the sample printer \"" + std::string(c.printer) + "\""),
              std::string::npos)
        << updated.err;
  for (const Case& c : cases) printsTwoSided(c, "after the update");
  const std::string raster = f.Cvx({"prefs", "CVX Raster"}).out;
  EXPECT_NE(raster.find("\n  Duplex=HORIZONTAL\n"), std::string::npos) << raster;

  // Defaults of an earlier driver: converted at the update.
  const std::vector<BYTE> earlier = FromEarlierDriver(StoredDefaults(f.Root(), "CVX Office"));
  ASSERT_FALSE(earlier.empty());
  ASSERT_EQ(PrivateRecordVersion(earlier), 0x00010014u);
  StoreDefaults(f.Root(), "CVX Office", earlier);
  update(cases[0]);
  ASSERT_EQ(f.Cvx({"printers"}).status, 0);
  EXPECT_EQ(PrivateRecordVersion(StoredDefaults(f.Root(), "CVX Office")), CV_DEVMODE_VERSION);
  printsTwoSided(cases[0], "after the update of an earlier driver's defaults");
}

// ---------------------------------------------------------------- administrator

// The README's configuration: A4, two-sided printing locked, stapling, the
// printer's memory. Jobs are two-sided on A4; the locked setting is refused
// by both commands, naming the lock, and nothing stored changes.
TEST(AdministratorConfiguration, TheReadmeExampleHoldsAndItsLockIsEnforced) {
  SettingsFolder f("admin");
  const std::string cfg = f.File("admin.cfg",
                                 "# comment lines start with \"#\"\n"
                                 "[Printing]\n"
                                 "PaperSize = A4\n"
                                 "Duplex = TRUE ; Lock\n"
                                 "Finishing\n"
                                 "  Stapling = 1parallel\n"
                                 "[Physical]\n"
                                 "Memory = 64\n");
  cvxtest::ProgramRun install = f.Cvx({"preconfig", "CVX Raster", cfg});
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_NE(install.out.find("PCFStatus  3\n"), std::string::npos) << install.out;

  std::map<std::string, std::string> pjl = cvxtest::PjlSettings(f.Print("CVX Raster", {}));
  EXPECT_EQ(pjl["DUPLEX"], "ON");
  EXPECT_EQ(pjl["BINDING"], "LONGEDGE");
  // A4 across: 210 mm in 1/720 inch, the line's one unit up
  EXPECT_EQ(cvxtest::PjlNumber(f.Print("CVX Raster", {}), "PAPERWIDTH"), 5953);

  const cvxtest::ProgramRun before = f.Cvx({"prefs", "CVX Raster"});
  EXPECT_NE(before.out.find("locked by the administrator\n  Duplex\n"), std::string::npos) << before.out;
  cvxtest::ProgramRun help = f.Cvx({"print", "CVX Raster", "--help"});
  EXPECT_NE(help.out.find("Print on Both Sides (locked by the administrator): "), std::string::npos) << help.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"print", "CVX Raster", kSettingsDoc, "Duplex=NONE"},
        std::vector<std::string>{"prefs", "CVX Raster", "--set", "Duplex=NONE"},
        std::vector<std::string>{"prefs", "CVX Raster", "--set", "Copies=2", "--set", "Duplex=HORIZONTAL"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    cvxtest::ProgramRun run = f.Cvx(args);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Duplex is locked by the administrator's configuration of \"CVX Raster\" (Duplex ; Lock)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(f.Cvx({"prefs", "CVX Raster"}).out, before.out);
  // what is not locked is still the user's
  EXPECT_EQ(cvxtest::PjlSettings(f.Print("CVX Raster", {"ColorMode=Mono"}))["RENDERMODE"], "GRAYSCALE");

  // A file the library cannot read (an item before any section) is refused
  // whole in one line; the printer keeps its configuration.
  const std::string broken = f.File("broken.cfg", "PaperSize = A3\n[Printing]\nDuplex = FALSE\n");
  cvxtest::ProgramRun refused = f.Cvx({"preconfig", "CVX Raster", broken});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("broken.cfg is not a configuration the library can read"), std::string::npos)
      << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(f.Cvx({"prefs", "CVX Raster"}).out, before.out);
  EXPECT_EQ(cvxtest::PjlSettings(f.Print("CVX Raster", {}))["DUPLEX"], "ON");

  // Items the driver does not know are listed, the others applied.
  const std::string unknown =
      f.File("unknown.cfg", "[Printing]\nPaperSize = A9\nGlitter = Gold\nOrientation = Landscape\n");
  cvxtest::ProgramRun listed = f.Cvx({"preconfig", "CVX Office", unknown});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("not recognised by the printer's driver, and not applied:\n  [Printing] "),
            std::string::npos)
      << listed.out;
  for (const char* item : {"PaperSize = A9", "Glitter = Gold"})
    EXPECT_NE(listed.out.find(item), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("Orientation"), std::string::npos) << listed.out;
}

// A drop-down given a text none of its entries has is refused with the
// entries it offers, so the person can choose one of them; nothing is
// stored.
TEST(PageChoices, ADropDownRefusesATextItLacksNamingItsEntries) {
  SettingsFolder f("entries");
  cvxtest::ProgramRun run =
      f.Cvx({"prefs", "CVX Raster", "--page", "Features", "--choose", "Two-sided printing=Both"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("takes no \"Both\" (its entries: \"Off\", \"Manually\", \"Automatic\")"), std::string::npos)
      << run.err;
  EXPECT_NE(f.Cvx({"prefs", "CVX Raster"}).out.find("Duplex=NONE"), std::string::npos);
}

// The large-format printer's Features page asks for an account ID: the job
// header's accounting carries it to the printer.
TEST(PageChoices, TheAccountIdReachesTheJobHeader) {
  SettingsFolder f("account");
  cvxtest::ProgramRun run = f.Cvx({"prefs", "CVX Wide Format", "--page", "Features", "--choose", "Account ID=ACCT42"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string stream = f.Print("CVX Wide Format", {});
  EXPECT_NE(stream.find("@PJL SET JOBATTR=\"JobAcct8=ACCT42\"\n"), std::string::npos) << stream.substr(0, 1200);
}

// Print in pure black and white prints the page the preview shows for it:
// every pixel the grayscale job prints in a grey darker than near-white
// (240, the viewer's threshold) prints black, however light its colour
// (the chart's light bars and pie slices among them); the rest stays paper.
TEST(ColorPageChoices, PureBlackAndWhitePrintsEveryColourBlack) {
  SettingsFolder f("pureblack");
  auto printed = [&](const std::string& choice) {
    cvxtest::ProgramRun run = f.Cvx({"prefs", "CVX Raster", "--page", "Color", "--choose", choice});
    EXPECT_EQ(run.status, 0) << run.err;
    return pcltest::RasterSidesOf(f.Print("CVX Raster", {}));
  };
  const std::vector<pcltest::RasterSide> gray = printed("Print In Grayscale=1");
  const std::vector<pcltest::RasterSide> pure = printed("Print in pure black and white=1");
  ASSERT_EQ(pure.size(), gray.size());
  ASSERT_FALSE(gray.empty());
  size_t light = 0, wrong = 0;
  for (size_t s = 0; s < gray.size(); ++s) {
    ASSERT_EQ(pure[s].width, gray[s].width);
    ASSERT_EQ(pure[s].rows.size(), gray[s].rows.size());
    for (size_t y = 0; y < gray[s].rows.size(); ++y)
      for (size_t x = 0; x < gray[s].rows[y].size(); ++x) {
        const pcltest::Pixel& g = gray[s].rows[y][x];
        const BYTE want = g[0] < 240 ? 0x00 : 0xFF;
        light += g[0] >= 128 && g[0] < 240;
        wrong += pure[s].rows[y][x] != pcltest::Pixel{want, want, want};
      }
  }
  EXPECT_GT(light, 100000u);  // the light fills the job holds
  EXPECT_EQ(wrong, 0u);
}

// The job header's render mode says what the raster printer gets: a job the
// Color page prints in grey or in pure black and white is announced as
// grayscale, though the printer's colour mode otherwise follows the print
// quality group (colour for the normal group).
TEST(ColorPageChoices, JobHeaderAnnouncesTheColourPrinted) {
  SettingsFolder f("rendermode");
  const struct {
    const char* choice;
    const char* mode;
    bool coloured;
  } cases[] = {{"Print In Grayscale=1", "GRAYSCALE", false},
               {"Print in color=1", "COLOR", true},
               {"Print in pure black and white=1", "GRAYSCALE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    cvxtest::ProgramRun run = f.Cvx({"prefs", "CVX Raster", "--page", "Color", "--choose", c.choice});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string stream = f.Print("CVX Raster", {});
    EXPECT_EQ(cvxtest::PjlSettings(stream)["RENDERMODE"], c.mode);
    const pcltest::RasterInk ink = pcltest::RasterInkOf(stream);
    EXPECT_GT(ink.inked, 0u);
    EXPECT_EQ(ink.coloured > 0, c.coloured);
  }
}

// The Color page's colour choices are radio buttons, chosen with --choose by
// their caption (a caption's blanks at its ends are no part of it) and kept
// with OK: grayscale prints every inked pixel of the raster model's raster
// in a gray, colour prints in colour again. A radio button given "0" is
// refused (another of its group is chosen instead), and nothing is stored.
TEST(ColorPageChoices, RadioButtonsChosenByCaptionReachTheJob) {
  SettingsFolder f("radios");
  auto choose = [&](const std::string& printer, const std::string& choice) {
    return f.Cvx({"prefs", printer, "--page", "Color", "--choose", choice});
  };
  const struct {
    const char* choice;
    bool coloured;
  } cases[] = {{"Print In Grayscale=1", false}, {"Print In Color=", true}, {"print in grayscale=on", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    cvxtest::ProgramRun run = choose("CVX Raster", c.choice);
    ASSERT_EQ(run.status, 0) << run.err;
    const pcltest::RasterInk ink = pcltest::RasterInkOf(f.Print("CVX Raster", {}));
    EXPECT_GT(ink.inked, 0u);
    EXPECT_EQ(ink.coloured > 0, c.coloured);
  }
  cvxtest::ProgramRun refused = choose("CVX Raster", "Print In Color=0");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("takes no \"0\""), std::string::npos) << refused.err;
  EXPECT_EQ(pcltest::RasterInkOf(f.Print("CVX Raster", {})).coloured, 0u);

  // the large-format page's colour management, whose caption begins with a blank
  ASSERT_EQ(choose("CVX Wide Format", "Application Managed Colors=1").status, 0);
  EXPECT_NE(f.Cvx({"prefs", "CVX Wide Format"}).out.find("CVColorMgmtOptions=ApplicationManagedColors"),
            std::string::npos);
}


// ---------------------------------------------------------------- watermarks

// A watermark as its pool value: name, message and font face as UTF-16 code
// units each followed by three zero bytes, angle and size as 16-bit values
// in 4-byte slots, angle mode, shade and style one byte each, 0x00C0C0C0,
// the colour as a 16-bit value in a 4-byte slot, 0x00C0C0C0; 1568 bytes,
// zero-filled.
std::vector<BYTE> PoolValue(const std::u16string& name, const std::u16string& message, const std::u16string& font,
                            WORD angle, WORD size, BYTE mode, BYTE shade, BYTE style, WORD colour) {
  std::vector<BYTE> v;
  for (const std::u16string* text : {&name, &message, &font}) {
    for (char16_t c : *text) v.insert(v.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
    v.insert(v.end(), 3, 0);
  }
  auto slot = [&](DWORD x) { v.insert(v.end(), {BYTE(x), BYTE(x >> 8), BYTE(x >> 16), BYTE(x >> 24)}); };
  slot(angle);
  slot(size);
  v.insert(v.end(), {mode, shade, style});
  slot(0x00C0C0C0);
  slot(colour);
  slot(0x00C0C0C0);
  v.resize(1568, 0);
  return v;
}

// The printer's stored watermarks, by value name, in their stored order.
std::vector<std::pair<std::u16string, std::vector<BYTE>>> StoredPool(const std::string& root, const std::string& printer) {
  InFolder in(root);
  std::u16string name(printer.begin(), printer.end());
  HANDLE h = nullptr;
  std::vector<std::pair<std::u16string, std::vector<BYTE>>> pool;
  if (!OpenPrinterW(name.data(), &h, nullptr)) return pool;
  DWORD need = 0, count = 0;
  if (EnumPrinterDataExW(h, u"CVPresetRoot\\WatermarkPoolData", nullptr, 0, &need, &count) == ERROR_MORE_DATA) {
    std::vector<BYTE> b(need);
    if (EnumPrinterDataExW(h, u"CVPresetRoot\\WatermarkPoolData", b.data(), need, &need, &count) == ERROR_SUCCESS) {
      const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(b.data());
      for (DWORD i = 0; i < count; ++i)
        pool.emplace_back(values[i].pValueName,
                          std::vector<BYTE>(values[i].pData, values[i].pData + values[i].cbData));
    }
  }
  ClosePrinter(h);
  return pool;
}

// A watermark given to cvx print by name prints as the same watermark
// chosen in the printing preferences' list (the Effects page's), which
// takes the whole stored watermark: its font, size, angle, shade, style
// and colour, not only its text. The two jobs' streams are the same. The
// watermark chosen on the page is the one the settings kept, the option
// tree and a print ticket name, and the one chosen off again is no more.
TEST(Watermarks, AWatermarkGivenByNamePrintsAsTheOneChosenOnTheSheet) {
  SettingsFolder f("watermark-roads");
  const std::string printer = "CVX Workgroup";
  const std::string none = cvxtest::WithoutJobStamps(f.Print(printer, {}));
  const std::string given = cvxtest::WithoutJobStamps(f.Print(printer, {"Watermarks=Confidential"}));
  for (const std::string watermark : {"Confidential", "None"}) {
    SCOPED_TRACE(watermark);
    const std::string entry = watermark == "None" ? " [none]" : watermark;
    cvxtest::ProgramRun chose = f.Cvx({"prefs", printer, "--page", "Effects", "--choose", "186=" + entry});
    ASSERT_EQ(chose.status, 0) << chose.err;
    EXPECT_NE(chose.out.find("\n  Watermarks=" + watermark + "\n"), std::string::npos) << chose.out;
    // (the tree's item lists the watermarks as the Effects page does)
    const cvxtest::ProgramRun kept = f.Cvx({"prefs", printer});
    EXPECT_NE(kept.out.find("  Watermarks: " + entry + "\n"), std::string::npos) << kept.out;
    const cvxtest::ProgramRun ticket = f.Cvx({"ticket", printer});
    EXPECT_NE(ticket.out.find("<psf:Feature name=\"ns0000:PageWatermarks\"><psf:Option name=\"ns0000:" + watermark + "\"/>"),
              std::string::npos);
    const std::string chosen = cvxtest::WithoutJobStamps(f.Print(printer, {}));
    ASSERT_FALSE(chosen.empty());
    if (watermark == "None") {
      EXPECT_EQ(Difference(none, chosen), "");
    } else {
      EXPECT_NE(chosen, none) << "the watermark chosen on the sheet is printed";
      EXPECT_EQ(Difference(given, chosen), "");
    }
  }
}

// The printing preferences keep the printer's stored watermarks in its
// data. Opening them again when the stored watermarks are those the sheet
// would store leaves the printer's stored data as it was, not a byte or a
// moment of it rewritten, and the watermark a user made stays stored.
TEST(Watermarks, OpeningThePreferencesAgainLeavesTheStoredWatermarksAsTheyAre) {
  SettingsFolder f("watermarks");
  const std::string printer = "CVX Workgroup";
  ASSERT_EQ(f.Cvx({"prefs", printer}).status, 0);
  // a watermark of the user's own after those the sheet stored
  std::vector<std::pair<std::u16string, std::vector<BYTE>>> pool = StoredPool(f.Root(), printer);
  ASSERT_GE(pool.size(), 4u);
  const std::vector<BYTE> mine = PoolValue(u"Mine", u"Only mine", u"Arial", 30, 60, 2, 4, 1, 3);
  const std::u16string mineName = u"WatermarkPool:" + std::u16string(1, char16_t(u'0' + pool.size()));
  {
    InFolder in(f.Root());
    std::u16string name(printer.begin(), printer.end());
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
    EXPECT_EQ(SetPrinterDataExW(h, u"CVPresetRoot\\WatermarkPoolData", mineName.c_str(), REG_BINARY,
                                const_cast<BYTE*>(mine.data()), DWORD(mine.size())),
              DWORD(ERROR_SUCCESS));
    ClosePrinter(h);
  }
  pool.emplace_back(mineName, mine);
  const std::string file = f.Root() + "/C/Windows/System32/spool/config/printers/cvx workgroup.printer";
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    const std::string before = cvxtest::ReadAll(file);
    ASSERT_FALSE(before.empty());
    const auto written = std::filesystem::last_write_time(file);
    cvxtest::ProgramRun run = f.Cvx({"prefs", printer});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_TRUE(cvxtest::ReadAll(file) == before);
    EXPECT_TRUE(StoredPool(f.Root(), printer) == pool);
  }
}

}  // namespace
