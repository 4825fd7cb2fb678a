// The sample office printer of models/office: it reads without error,
// defines every feature the driver reads or sets (those that only the raster
// model offers in that model, which the build derives from it), and carries
// the data the driver takes from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/unidrv/description.h"

namespace cvx::unidrv {
namespace {

namespace fs = std::filesystem;

// Loads the sample office printer's description once for the whole suite and compares what the
// parser made of it with what the driver looks up by keyword, index or number. The tests read the
// shared model through a const pointer, and the one that needs a changed model works on a copy.
// Most checks use fixed expected values, while the constraint test works out its expected answers
// from the parsed rules. One test also loads the raster model from the build folder, and the test
// of the component INI file uses no fixture at all.
struct RequiredFeature {
  const char* keyword;
  // Looked up one by one with FindOption; an empty list means that only the feature itself is
  // checked.
  std::vector<const char*> options;
};

// The entries live in the included file, so a new required feature is added there and the loop
// over this array picks it up without a change here.
const RequiredFeature kRequired[] = {
#include "platform/unidrv/tests/required_keywords.inc"
};

// CVX_SOURCE_DIR is a macro, so the build has to define it for this file as something a path can
// be made from.
fs::path ModelFolder() {
  return fs::path(CVX_SOURCE_DIR) / "models" / "office";
}

// The raster model the build writes: <build>/models/raster/model, the build
// folder being $CVX_BUILD_DIR (CTest sets it) or the one above bin/.
fs::path RasterModelFolder() {
  const char* build = std::getenv("CVX_BUILD_DIR");
  // A variable that is set but empty counts as unset. Otherwise the link of the running program is
  // resolved and two parts are cut: /b/bin/test gives /b/bin, then /b. The canonical call throws
  // if the link cannot be resolved.
  const fs::path dir = build && *build ? fs::path(build) : fs::canonical("/proc/self/exe").parent_path().parent_path();
  return dir / "models" / "raster" / "model";
}

// Features only the raster model offers: mirror printing, which its raster
// renderer does and a CV-GL/2 plot does not.
bool RasterOnly(const char* keyword) {
  // The std::string on the left makes this a comparison of characters; two const char pointers
  // would be compared by address. Case matters.
  return std::string(keyword) == "CVMirrorPrint" || std::string(keyword) == "Mirrored Output";
}

// Parsing happens once per suite, not once per test, so whatever a test did to the shared model
// would be seen by the tests after it.
class SampleModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadResult r = PrinterDescription::Load((ModelFolder() / "cvxoffice.gpd").string());
    // A failed assertion only returns from this function. It leaves model_ null, which SetUp then
    // reports for each test.
    ASSERT_TRUE(r) << r.error.ToString();
    // Ownership passes to the raw static pointer here, and TearDownTestSuite gives it back with
    // delete.
    model_ = r.description.release();
  }
  static void TearDownTestSuite() {
    // Deleting null is harmless, so this also holds when the load failed.
    delete model_;
    model_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the bodies may use model_
  // without a check of their own.
  void SetUp() override { ASSERT_NE(model_, nullptr); }
  // Gives a reference in either case: an unknown keyword is recorded as a failure that does not
  // stop the test, and the caller goes on with an empty feature.
  static const Feature& F(const char* keyword) {
    const Feature* f = model_->FindFeature(keyword);
    EXPECT_NE(f, nullptr) << keyword;
    // Static, because the returned reference must outlive this call.
    static const Feature kNone;
    return f ? *f : kNone;
  }
  static const PrinterDescription* model_;
};

const PrinterDescription* SampleModelTest::model_ = nullptr;

TEST_F(SampleModelTest, ReadsAllThreeFiles) {
  // Fatal, since the next lines index the list up to 2.
  ASSERT_EQ(model_->Files().size(), 3u);
  EXPECT_EQ(fs::path(model_->Files()[1]).filename(), "cvxoffice-doc.gpi");
  EXPECT_EQ(fs::path(model_->Files()[2]).filename(), "cvxoffice-model.gpi");
  EXPECT_EQ(model_->ModelName(), "Corvane CVX Office 7000 Series");
  // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
  // braces.
  EXPECT_EQ(model_->MasterUnits(), (UnitPair{1200, 1200}));
  EXPECT_EQ(model_->ResourceDll(), "cvxstrings.dll");
  EXPECT_EQ(model_->GetPrinterType(), PrinterType::kPage);
}

TEST_F(SampleModelTest, DefinesEveryRequiredFeatureWithItsOptions) {
  // The result owns the raster model, so it has to stay alive as long as references into it are
  // used in the loop.
  LoadResult raster = PrinterDescription::Load((RasterModelFolder() / "cvxraster.gpd").string());
  ASSERT_TRUE(raster) << raster.error.ToString();
  for (const RequiredFeature& required : kRequired) {
    const PrinterDescription& model = RasterOnly(required.keyword) ? *raster.description : *model_;
    // Checks both directions at once: a raster-only keyword must be absent from the office model
    // and any other one present. A raster-only feature that turned up in the office model would
    // fail here.
    EXPECT_EQ(model_->FindFeature(required.keyword) == nullptr, RasterOnly(required.keyword)) << required.keyword;
    const Feature* f = model.FindFeature(required.keyword);
    // Goes on to the next keyword, so one run lists all undefined features and not just the first.
    if (f == nullptr) {
      ADD_FAILURE() << "feature " << required.keyword << " is not defined";
      continue;
    }
    // Keywords the driver compares exactly are spelled as it spells them.
    EXPECT_EQ(f->keyword, required.keyword);
    for (const char* option : required.options) {
      EXPECT_NE(f->FindOption(option), nullptr) << required.keyword << " lacks option " << option;
    }
  }
}

TEST_F(SampleModelTest, DefaultsAreFreeOfConflicts) {
  const Selection defaults = model_->DefaultSelection();
  // Reports each conflicting option as feature and option keyword. An empty result is the pass.
  for (const OptionIndex& o : model_->Conflicts(defaults)) {
    ADD_FAILURE() << model_->Features()[o.feature].keyword << "." << model_->At(o).keyword
                  << " conflicts with the other defaults";
  }
  // Without these two checks the loop above would also pass on a description whose rules were not
  // read at all.
  EXPECT_GT(model_->Constraints().size(), 0u);
  EXPECT_GT(model_->InvalidCombinations().size(), 0u);
}

TEST_F(SampleModelTest, ModelDataFeatures) {
  EXPECT_EQ(F("CVXMLFileUsed").options.front().keyword, "cvxoffice.xml");
  EXPECT_EQ(F("CVRenderExtension").Default().keyword, "RENDER_CVGL2");
  EXPECT_NE(F("CVRenderExtension").FindOption("RENDER_PCL3"), nullptr);
  EXPECT_EQ(F("CVSendJobAsBitmap").Default().keyword, "ObjectMode");
  EXPECT_EQ(F("CVPrinterClass").Default().keyword, "CVOffice");
  // The index of the current option is the PDL type: 5 is CV-GL/2.
  EXPECT_EQ(F("CVPDLType").default_index, 5u);
  // The position is the value, counted from 0, so an option put in before this one would shift its
  // number.
  EXPECT_EQ(F("CVPDLType").options[4].keyword, "PDL_PCL3");
  EXPECT_EQ(F("PSAlignmentFile").Default().keyword, "cvxsvc");
  // The present value has 6 characters; the bound states the limit of 15 for whoever changes it.
  EXPECT_LE(F("PSAlignmentFile").Default().keyword.size(), 15u);
}

TEST_F(SampleModelTest, ResolutionListAndDpi) {
  // Each keyword cut before its first "d", "p" or "i" gives the dpi, which
  // is also the option's *DPI.
  std::vector<std::string> list;
  for (const Option& o : F("Resolution").options) {
    // The search is for any one of the three letters, not for the word. In "600dpi" the first hit
    // is at position 3, which leaves "600"; without a hit the whole keyword would stay.
    const std::string cut = o.keyword.substr(0, o.keyword.find_first_of("dpi"));
    list.push_back(cut);
    ASSERT_TRUE(o.dpi.has_value()) << o.keyword;
    // Conversion throws if the cut text does not start with a number, which also fails the test.
    EXPECT_EQ(o.dpi->x, std::stoi(cut));
    EXPECT_EQ(o.dpi->y, std::stoi(cut));
  }
  // Compares the order as well as the values.
  EXPECT_EQ(list, (std::vector<std::string>{"300", "600", "1200"}));
  EXPECT_EQ(F("Resolution").Default().keyword, "600dpi");
}

TEST_F(SampleModelTest, PaperSizesAndIds) {
  struct Paper {
    const char* keyword;
    int id;
    int64_t width;   // tenths of a millimetre
    int64_t length;
  };
  // Sizes given in inches are rounded to the nearest tenth of a millimetre: the No. 10 envelope is
  // 4.125 in wide, which is 104.775 mm, and so stands here as 1048.
  const Paper papers[] = {
      {"LETTER", 1, 2159, 2794},     {"LEGAL", 5, 2159, 3556},    {"EXECUTIVE", 7, 1842, 2667},
      {"TABLOID", 3, 2794, 4318},    {"A3", 8, 2970, 4200},       {"A4", 9, 2100, 2970},
      {"A5", 11, 1480, 2100},        {"A6", 70, 1050, 1480},      {"B4", 12, 2570, 3640},
      {"B5", 13, 1820, 2570},        {"ENV_10", 20, 1048, 2413},  {"ENV_DL", 27, 1100, 2200},
      {"ENV_C5", 28, 1620, 2290},    {"ENV_MONARCH", 37, 984, 1905}, {"HAGAKI", 43, 1000, 1480},
  };
  for (const Paper& p : papers) {
    const Option* o = F("PaperSize").FindOption(p.keyword);
    // Fatal, because the pointer is used in the lines that follow.
    ASSERT_NE(o, nullptr) << p.keyword;
    EXPECT_EQ(o->paper_id, p.id) << p.keyword;
    ASSERT_TRUE(o->page_dimensions.has_value()) << p.keyword;
    // Letter, 8.5 by 11 inches, has to come out as 2159 by 2794 here.
    EXPECT_EQ(model_->ToTenthsOfMillimetre(*o->page_dimensions), (UnitPair{p.width, p.length})) << p.keyword;
  }
  EXPECT_EQ(F("PaperSize").Default().keyword, "LETTER");
  const Option* borderless = F("PaperSize").FindOption("CV_BORDERLESS_A4");
  ASSERT_NE(borderless, nullptr);
  // Borderless means that the printable area is the whole page, with no margin taken off.
  EXPECT_EQ(borderless->printable_area, borderless->page_dimensions);
  const Option* custom = F("PaperSize").FindOption("CUSTOMSIZE");
  ASSERT_NE(custom, nullptr);
  EXPECT_TRUE(custom->IsCustomSize());
  // The value of DMPAPER_USER in the Windows headers.
  EXPECT_EQ(custom->paper_id, 256);
  EXPECT_TRUE(F("InputBin").FindOption("FORMSOURCE")->bin_id == 15);
  EXPECT_TRUE(F("MediaType").FindOption("PLAIN")->media_type_id == 1);
}

TEST_F(SampleModelTest, HelpEntriesCarryTheirTopic) {
  for (const char* keyword : {"MediaType", "OutputBin", "Tray2"}) {
    const Feature& f = F(keyword);
    ASSERT_TRUE(f.HasHelpIndexOption()) << keyword;
    // The display name is "HelpIndex", one more character, then the topic.
    const std::string& name = f.options.back().name;
    // "HelpIndex" takes positions 0 to 8 and the separator position 9, so the topic can only start
    // at 10 and the name needs more than 10 characters.
    ASSERT_GT(name.size(), 10u) << keyword;
    EXPECT_EQ(name.substr(0, 9), "HelpIndex");
    // The conversion gives 0 for text that is no number, so a topic without digits fails just as
    // topic 0 does.
    EXPECT_GT(std::atoi(name.c_str() + 10), 0) << keyword;
    // The help entry is the last option and no real choice, so it must not be the default.
    EXPECT_NE(f.default_index, f.options.size() - 1) << keyword;
  }
}

TEST_F(SampleModelTest, MediaSlotsAreBlankForDeviceNames) {
  const Feature& media = F("MediaType");
  for (const char* slot : {"UserDefinedMedia1", "CV_CUSTOM_MEDIA01", "CV_CUSTOM_MEDIA40", "CV_BASE_MEDIA10"}) {
    const Option* o = media.FindOption(slot);
    ASSERT_NE(o, nullptr) << slot;
    // A name in the description would take the place of the one the device reports.
    EXPECT_TRUE(o->name.empty()) << slot;
  }
  std::set<int> ids;
  // An option without an id counts as -1. One such option still passes, two would fall together
  // and make the set smaller than the list.
  for (const Option& o : media.options) ids.insert(o.media_type_id.value_or(-1));
  EXPECT_EQ(ids.size(), media.options.size());
}

TEST_F(SampleModelTest, OptionsWithStructuredTexts) {
  // Four cleaning entries, each name "<label>_<stream id>[_<stream id>...]".
  const Feature& cleaning = F("CVCleaningFilesData");
  ASSERT_EQ(cleaning.options.size(), 4u);
  for (const Option& o : cleaning.options) {
    // Only the first id is checked: the conversion starts after the first underscore and stops at
    // the next one, so "x_12_13" is read as 12.
    const size_t underscore = o.name.find('_');
    ASSERT_NE(underscore, std::string::npos) << o.name;
    EXPECT_GT(std::atoi(o.name.c_str() + underscore + 1), 0) << o.name;
  }
  // Manual duplex instructions: three steps of four layouts, "Item_<step>_<mode>"
  // with display name "Bmp_<bitmap>_Str_<string>".
  const Feature& items = F("CVManualDuplexDialogItems");
  ASSERT_EQ(items.options.size(), 12u);
  std::set<std::string> seen;
  for (const Option& o : items.options) {
    // The width of 31 in the format below leaves the last byte for the terminator.
    char mode[32] = {};
    int step = 0, bitmap = 0, string_id = 0;
    // The return value is the number of fields filled, so 2 means that both the step and the mode
    // were there.
    ASSERT_EQ(std::sscanf(o.keyword.c_str(), "Item_%d_%31s", &step, mode), 2) << o.keyword;
    ASSERT_EQ(std::sscanf(o.name.c_str(), "Bmp_%d_Str_%d", &bitmap, &string_id), 2) << o.name;
    EXPECT_TRUE(step >= 1 && step <= 3);
    // Step and mode form one key. Twelve different keys from twelve options show that no pair
    // occurs twice.
    seen.insert(std::to_string(step) + mode);
  }
  EXPECT_EQ(seen.size(), 12u);
  // Adjustment ranges: five numbers joined by "_".
  for (const Option& o : F("CVAdvancedAdjstmentsRange").options) {
    // Only the number of fields read is of interest; the values are not checked.
    int v[5];
    EXPECT_EQ(std::sscanf(o.name.c_str(), "%d_%d_%d_%d_%d", &v[0], &v[1], &v[2], &v[3], &v[4]), 5) << o.name;
  }
  // Ink brightness options are signed decimals, "0" by default.
  for (const char* ink : {"CVCyanBrightness", "CVMagentaBrightness", "CVYellowBrightness", "CVBlackBrightness"}) {
    EXPECT_EQ(F(ink).Default().keyword, "0");
    EXPECT_NE(F(ink).FindOption("-5"), nullptr) << ink;
  }
}

TEST_F(SampleModelTest, HueGuardPresetsStartAtTheFourthOption) {
  int presets = 0;
  for (const Feature& f : model_->Features()) {
    // The text may stand anywhere in the keyword, not just at its start.
    if (f.keyword.find("CVHueGuard_") == std::string::npos) continue;
    ++presets;
    // Fatal, because the first two options are read by index below.
    ASSERT_GE(f.options.size(), 4u) << f.keyword;
    // Index 3 is the fourth option: the entries before it carry information for the dialog and
    // must not be chosen by default.
    EXPECT_GE(f.default_index, 3u) << f.keyword;
    int group = 0, sub = 0, help = 0;
    EXPECT_EQ(std::sscanf(f.options[0].keyword.c_str(), "Info_%d_%d", &group, &sub), 2) << f.keyword;
    EXPECT_EQ(std::sscanf(f.options[1].keyword.c_str(), "Help_%d", &help), 1) << f.keyword;
  }
  EXPECT_EQ(presets, 10);
}

TEST_F(SampleModelTest, InstallableOptionsConstrainWhatNeedsThem) {
  Selection s = model_->DefaultSelection();
  const OptionIndex vertical = *model_->Find("Duplex", "VERTICAL");
  const OptionIndex no_unit = *model_->Find("DuplexUnit", "NOTINSTALLED");
  EXPECT_FALSE(model_->IsConstrained(s, vertical));
  // A selection holds one option index per feature index, so this one assignment takes the duplex
  // unit out.
  s[no_unit.feature] = no_unit.option;
  EXPECT_TRUE(model_->IsConstrained(s, vertical));
  // Roll sources need installed rolls; the office default has none.
  const Selection defaults = model_->DefaultSelection();
  // Asked with fresh defaults, since s no longer has the duplex unit.
  EXPECT_TRUE(model_->IsConstrained(defaults, *model_->Find("InputBin", "Roll")));
  EXPECT_FALSE(model_->IsConstrained(defaults, *model_->Find("InputBin", "Tray2")));
  for (const Feature& f : model_->Features()) {
    // An installable part belongs to the printer and not to a document, so its feature must be of
    // the printer type.
    if (f.installable) {
      EXPECT_EQ(f.type, FeatureType::kPrinter) << f.keyword;
    }
  }
}

// What makes an option constrained, worked out from the rules themselves
// (every *Constraints pair and every complete *InvalidCombination), against
// the description's answers, over random selections of the sample model and
// of the model with a feature taken out.
TEST_F(SampleModelTest, ConstraintAnswersFollowTheRulesForEveryOption) {
  // A copy, so that taking the feature out does not touch the model the other tests share.
  PrinterDescription without = *model_;
  ASSERT_TRUE(without.RemoveFeature("DuplexUnit"));
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a failure
  // comes back on the next run.
  std::mt19937 rng(71);
  // The cast gives both list elements the same type, without which the list's type could not be
  // deduced.
  for (const PrinterDescription* d : {model_, static_cast<const PrinterDescription*>(&without)}) {
    for (int round = 0; round < 200; ++round) {
      Selection s = d->DefaultSelection();
      // About a third of the features get a random option, which may be the default again; the
      // others stay at their default.
      for (size_t f = 0; f < s.size(); ++f)
        if (rng() % 3 == 0) s[f] = rng() % d->Features()[f].options.size();
      for (size_t f = 0; f < d->Features().size(); ++f) {
        for (size_t o = 0; o < d->Features()[f].options.size(); ++o) {
          const OptionIndex option{f, o};
          // An index past the end of the selection counts as not selected.
          auto selected = [&](OptionIndex x) { return x.feature < s.size() && s[x.feature] == x.option; };
          std::vector<OptionIndex> why;
          // Keeps the first mention of each reason, because the comparison below depends on order
          // and count.
          auto add = [&](OptionIndex x) {
            if (std::find(why.begin(), why.end(), x) == why.end()) why.push_back(x);
          };
          // A pair works both ways: whichever of its two options is asked about, the other one is
          // the reason if it is selected.
          for (const Constraint& c : d->Constraints()) {
            if (c.owner == option && selected(c.other)) add(c.other);
            if (c.other == option && selected(c.owner)) add(c.owner);
          }
          for (const InvalidCombination& c : d->InvalidCombinations()) {
            const bool names = std::find(c.members.begin(), c.members.end(), option) != c.members.end();
            // The option asked about is taken as chosen, whatever the selection holds for its
            // feature; the remaining members must really be selected.
            const bool complete = std::all_of(c.members.begin(), c.members.end(),
                                              [&](OptionIndex m) { return m == option || selected(m); });
            if (names && complete)
              for (const OptionIndex& m : c.members)
                if (!(m == option)) add(m);
          }
          // Compares the order of the reasons too: first those from the pairs, then those from the
          // combinations.
          ASSERT_EQ(d->WhyConstrained(s, option), why) << d->Features()[f].keyword << " option " << o;
          ASSERT_EQ(d->IsConstrained(s, option), !why.empty());
        }
      }
    }
    EXPECT_GT(d->Constraints().size(), 0u);
    // A feature index one past the last must give no reasons.
    EXPECT_TRUE(d->WhyConstrained(d->DefaultSelection(), {d->Features().size(), 0}).empty());
  }
}

TEST(SampleComponentIniTest, NamesThePackageFiles) {
  std::ifstream in(ModelFolder() / "CVXOFFICE.INI");
  ASSERT_TRUE(in);
  std::map<std::string, std::string> values;
  std::string line, section;
  while (std::getline(in, line)) {
    // Lines ending in CR LF keep their CR after getline, and it would end up in the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    // The brackets stay in the name, which is why the comparison below has them too.
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const size_t eq = line.find('=');
    // Holds for lines of any section, not only the one whose values are kept.
    ASSERT_NE(eq, std::string::npos) << line;
    if (section == "[ComponentFiles]") values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  const std::map<std::string, std::string> expected = {
      {"Component_R_A", "cvxuires.dll"},     {"Component_R_B", "cvxstrings.dll"},
      {"Component_R_C", "cvxsvc.dll"},       {"Component_R_D", "cvxstrings.dll"},
      {"Component_R_E", "cvxrender.dll"},    {"Component_F_B", "cvxprocessor.dll"},
      {"Component_F_E", "cvxevents.dll"},    {"Component_F_G", "cvxcopyevt.dll"},
  };
  // Whole maps are compared, so an extra key fails like an absent or a changed one.
  EXPECT_EQ(values, expected);
  for (const auto& [key, value] : values) EXPECT_LT(value.size(), 29u) << key;
}

TEST_F(SampleModelTest, PrinterCommandsFrameTheJobAndCallThePluginForItsPjlLines) {
  // The job header: universal exit, then the plug-in's callbacks and the PJL settings in order;
  // the copy count is the plug-in's, which knows whether its renderer repeats the pages.
  Selection selection = model_->DefaultSelection();
  // Callbacks go in as their number in decimal and other commands as their text, so one list shows
  // how the two are interleaved.
  std::vector<std::string> setup;
  for (const Command* c : model_->SectionCommands(selection, CommandSection::kJobSetup))
    setup.push_back(c->IsCallback() ? std::to_string(*c->callback_id) : c->Literal());
  // (41 to 44: the job-storage commands; the paper type is a PJL line of
  // this vector model; the paper source, the output bin and the colour
  // settings of the Color page, HueGuard's among them, are PJL lines)
  EXPECT_EQ(setup, (std::vector<std::string>{"\x1b%-12345X", "1", "3", "5", "41", "42", "43", "44",
                                             "@PJL SET HUEGUARD=AUTOMATIC\n",
                                             "@PJL SET TEXTHALFTONE=SMOOTH\n",
                                             "@PJL SET TEXTNEUTRALGRAYS=BLACKONLY\n",
                                             "@PJL SET TEXTRGBCOLOR=DEFAULT\n",
                                             "@PJL SET GRAPHICSHALFTONE=SMOOTH\n",
                                             "@PJL SET GRAPHICSNEUTRALGRAYS=BLACKONLY\n",
                                             "@PJL SET GRAPHICSRGBCOLOR=DEFAULT\n",
                                             "@PJL SET PHOTOHALFTONE=SMOOTH\n",
                                             "@PJL SET PHOTONEUTRALGRAYS=BLACKONLY\n",
                                             "@PJL SET PHOTORGBCOLOR=DEFAULT\n",
                                             "@PJL SET EDGECONTROL=OFF\n",
                                             "@PJL SET COLORMANAGEMENT=APPLICATIONMANAGED\n", "11", "25", "18",
                                             "28", "31", "39", "@PJL SET COLORSPACE=SRGB\n",
                                             "@PJL SET CMYKINKS=CMYK\n", "@PJL SET RGBCOLOR=DEFAULT\n", "20",
                                             "@PJL SET DUPLEX=OFF\n", "@PJL SET RENDERMODE=COLOR\n",
                                             "@PJL SET MEDIATYPE=PLAIN\n", "@PJL SET MEDIASOURCE=AUTO\n",
                                             "@PJL SET OUTBIN=AUTO\n",
                                             // the image options the printer applies itself
                                             "@PJL SET ECONOMODE=OFF\n",
                                             // the custom print-quality options
                                             "@PJL SET MAXDETAIL=OFF\n", "@PJL SET MOREPASSES=OFF\n",
                                             "@PJL SET PHOTORES=OFF\n",
                                             // the print modes
                                             "@PJL SET GLOSSENHANCER=OFF\n", "@PJL SET TURBOMODE=ON\n",
                                             "@PJL SET PHOTOPAPER=CHROMALAYER\n", "@PJL SET QUIETMODE=OFF\n",
                                             "@PJL SET TRANSPARENCYINTERLEAVE=OFF\n", "@PJL SET DRYTIME=0\n",
                                             "@PJL SET INKVOLUME=NORMAL\n", "@PJL SET OVERSPRAY=NORMAL\n",
                                             "@PJL SET CONTRAST=AUTO\n",
                                             "@PJL SET SHARPNESS=AUTO\n", "@PJL SET IMAGESMOOTHING=AUTO\n",
                                             "@PJL SET SHADOWDETAIL=AUTO\n", "@PJL SET EDGEBOOST=OFF\n",
                                             "@PJL SET REDEYEREMOVAL=OFF\n", "@PJL SET PHOTOENHANCE=OFF\n",
                                             "@PJL SET PHOTOREPAIR=OFF\n", "@PJL SET SMOOTHING=OFF\n",
                                             "@PJL SET RET=MEDIUM\n", "@PJL SET MET=ON\n",
                                             "@PJL SET NEUTRALGRAYS=BLACKONLY\n",
                                             "@PJL ENTER LANGUAGE=PCL3GUI\n"}));
  EXPECT_EQ(model_->FindCommand("CmdPjlPaperSize")->params.size(), 2u) << "the paper-size callback takes two values";
  // The copies callback takes one value.
  EXPECT_EQ(model_->FindCommand("CmdCopies")->params, (std::vector<int>{3}));
  // nothing of the document's set-up, which a change of settings between
  // pages sends again, leaves the printer language
  EXPECT_TRUE(model_->SectionCommands(selection, CommandSection::kDocSetup).empty());
  const auto finish = model_->SectionCommands(selection, CommandSection::kJobFinish);
  // Fatal, as the first element is read next.
  ASSERT_EQ(finish.size(), 1u);
  // The literal is split after \x1b because a hex escape takes as many hex digits as follow, and E
  // is one. The later escapes are followed by a percent sign and need no split.
  EXPECT_EQ(finish[0]->Literal(), "\x1b" "E\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
  // Options select their own lines.
  selection[*model_->FeatureIndex("Duplex")] = *model_->FindFeature("Duplex")->OptionIndex("HORIZONTAL");
  bool shortEdge = false;
  // Both lines must come from a single command, since the text is compared as a whole.
  for (const Command* c : model_->SectionCommands(selection, CommandSection::kJobSetup))
    shortEdge = shortEdge || c->Literal() == "@PJL SET DUPLEX=ON\n@PJL SET BINDING=SHORTEDGE\n";
  EXPECT_TRUE(shortEdge);
}

}  // namespace
}  // namespace cvx::unidrv
