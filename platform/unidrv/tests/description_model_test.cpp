// The printer description model: lookups, per-kind option data, units,
// defaults and constraints, on a small hand-written description.
#include <gtest/gtest.h>

#include "platform/unidrv/description.h"

namespace cvx::unidrv {
namespace {

// Parses one small description afresh for each test and checks what the model then answers about
// lookups, option data, units, defaults, constraints and removed features. Keywords are turned
// into feature and option positions, and the constraint tests put these into a selection that
// starts from the defaults and ask the model about it. Positions, ids and counts expected below
// are tied to this text, so adding, moving or removing a feature or option here changes them.
constexpr const char* kModel = R"(
*ModelName: "Model Test"
*PrinterType: PAGE
*MasterUnits: PAIR(1200, 600)
*ResourceDLL: "cvxstrings.dll"
*MaxCopies: 99
*LandscapeGrxRotation: LANDSCAPE_CC270

*Feature: PaperSize
{
    *rcNameID: 10000
    *DefaultOption: A4
    *Option: LETTER { *PageDimensions: PAIR(10200, 6600) *PrintableArea: PAIR(9600, 6000) *PrintableOrigin: PAIR(300, 150) }
    *Option: A4 { *Name: "A4" *PageDimensions: PAIR(9921, 7016) }
    *Option: PHOTO { *PaperId: 300 *PageDimensions: PAIR(4800, 3600) }
    *Option: CUSTOMSIZE { *PaperId: 256 *MinSize: PAIR(3600, 3000) *MaxSize: PAIR(10200, 8400) }
}
*Feature: Resolution
{
    *DefaultOption: 600dpi
    *Option: 300dpi { *DPI: PAIR(300, 300) }
    *Option: 600dpi { *DPI: PAIR(600, 600) *TextDPI: PAIR(600, 600) }
}
*Feature: InputBin
{
    *DefaultOption: FORMSOURCE
    *Option: FORMSOURCE { *Name: "Automatically Select" }
    *Option: ManualFeed { *BinId: 4 }
    *Option: Tray2 { *BinId: 258 }
}
*Feature: MediaType
{
    *DefaultOption: PLAIN
    *Option: PLAIN { *MediaTypeId: 1 }
    *Option: GLOSSY { *Name: "Photo Glossy" }
    *Option: FILM { *MediaTypeId: 300 *Constraints: LIST(Duplex.VERTICAL, Duplex.HORIZONTAL) }
    *Option: HelpIndex { *MediaTypeId: 399 *Name: "HelpIndex 5000" }
}
*Feature: Duplex
{
    *DefaultOption: NONE
    *Option: NONE
    *Option: VERTICAL
    *Option: HORIZONTAL
}
*Feature: DuplexUnit
{
    *Installable?: TRUE
    *DefaultOption: INSTALLED
    *Option: NOTINSTALLED { *Constraints: Duplex.VERTICAL *Constraints: Duplex.HORIZONTAL }
    *Option: INSTALLED
}
*Feature: Quality
{
    *FeatureType: JOB_PROPERTY
    *DefaultOption: Normal
    *Option: Draft
    *Option: Normal
}
*Feature: Helpless
{
    *DefaultOption: helpindex
    *Option: helpindex
    *Option: Other
}
*InvalidCombination: LIST(MediaType.GLOSSY, Quality.Draft, Resolution.300dpi)
)";

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadResult r = PrinterDescription::Parse(kModel, "model.gpd");
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // d_ without a null check.
    ASSERT_TRUE(r) << r.error.ToString();
    d_ = std::move(r.description);
  }
  // Uses EXPECT because ASSERT needs a function returning void. An unknown name therefore records
  // a failure that names it, and the test goes on with a default OptionIndex.
  OptionIndex At(const char* feature, const char* option) const {
    const std::optional<OptionIndex> o = d_->Find(feature, option);
    EXPECT_TRUE(o.has_value()) << feature << "." << option;
    return o.value_or(OptionIndex{});
  }
  // Overwrites one entry per named feature: {"Duplex", "VERTICAL"} sets s[4] = 1 and leaves the
  // other features at their defaults. If a feature is named twice, the last choice stays.
  Selection With(std::initializer_list<std::pair<const char*, const char*>> choices) const {
    Selection s = d_->DefaultSelection();
    for (const auto& [feature, option] : choices) {
      const OptionIndex o = At(feature, option);
      s[o.feature] = o.option;
    }
    return s;
  }
  std::unique_ptr<PrinterDescription> d_;
};

TEST_F(ModelTest, ModelAttributes) {
  EXPECT_EQ(d_->ModelName(), "Model Test");
  EXPECT_EQ(d_->GetPrinterType(), PrinterType::kPage);
  EXPECT_EQ(d_->MasterUnits(), (UnitPair{1200, 600}));
  EXPECT_EQ(d_->ResourceDll(), "cvxstrings.dll");
  EXPECT_EQ(d_->MaxCopies(), 99);
  EXPECT_EQ(d_->LandscapeRotation(), 270);
  const Attribute* units = d_->FindAttribute("MasterUnits");
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->value.kind, Value::Kind::kPair);
  EXPECT_EQ(units->where.line, 4);
}

TEST_F(ModelTest, KeywordLookupsIgnoreCase) {
  for (const char* spelling : {"PaperSize", "papersize", "PAPERSIZE", "pApErSiZe"}) {
    const Feature* f = d_->FindFeature(spelling);
    ASSERT_NE(f, nullptr) << spelling;
    EXPECT_EQ(f->keyword, "PaperSize");
  }
  EXPECT_EQ(d_->FeatureIndex("inputbin"), std::optional<size_t>(2));
  // The whole keyword has to match: neither a prefix nor a trailing space is forgiven, only the
  // case of letters.
  EXPECT_EQ(d_->FindFeature("Paper"), nullptr);
  EXPECT_EQ(d_->FindFeature("PaperSize "), nullptr);

  const Option* manual = d_->FindOption("INPUTBIN", "manualfeed");
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(manual->keyword, "ManualFeed");
  EXPECT_EQ(d_->FindOption("InputBin", "Manual"), nullptr);
  EXPECT_EQ(d_->FindOption("NoSuchFeature", "ManualFeed"), nullptr);
  // Positions count from 0: Duplex is the fifth feature and HORIZONTAL its third option.
  EXPECT_EQ(d_->Find("duplex", "horizontal"), (std::optional<OptionIndex>(OptionIndex{4, 2})));
  EXPECT_FALSE(KeywordEquals("A4", "A5"));
  EXPECT_FALSE(KeywordEquals("A4", "A4 "));
}

// The colour-mode keywords the descriptions use for a monochrome choice, in
// any case, against the colour ones.
TEST(MonochromeKeyword, GreyChoicesInAnyCaseAreMonochrome) {
  for (const char* mono : {"Mono", "MONOCHROME", "Grayscale", "GREY_8BPP", "PrintInGrey"})
    EXPECT_TRUE(IsMonochromeKeyword(mono)) << mono;
  // "GreenTint" shares only its first letters with the grey spellings, and "Mon" stops one letter
  // short of "Mono".
  for (const char* colour : {"24bpp", "Color", "Colour", "GreenTint", "", "Mon"})
    EXPECT_FALSE(IsMonochromeKeyword(colour)) << colour;
}

TEST_F(ModelTest, DefaultsAndFeatureTypes) {
  const Selection defaults = d_->DefaultSelection();
  ASSERT_EQ(defaults.size(), d_->Features().size());
  EXPECT_EQ(defaults[0], 1u);  // A4
  EXPECT_EQ(d_->DefaultOption("paperSize")->keyword, "A4");
  EXPECT_EQ(d_->DefaultOption("DuplexUnit")->keyword, "INSTALLED");
  EXPECT_EQ(d_->DefaultOption("Nothing"), nullptr);

  EXPECT_EQ(d_->FindFeature("PaperSize")->type, FeatureType::kDocument);
  EXPECT_TRUE(d_->FindFeature("DuplexUnit")->installable);
  // DuplexUnit has no *FeatureType; being installable is enough to make it a printer feature,
  // while PaperSize, with neither attribute, is a document feature.
  EXPECT_EQ(d_->FindFeature("DuplexUnit")->type, FeatureType::kPrinter);
  EXPECT_EQ(d_->FindFeature("Quality")->type, FeatureType::kJob);
  EXPECT_EQ(d_->FindFeature("PaperSize")->name_id, 10000);
  // PaperSize has a string id but no *Name, so the text shown is its keyword.
  EXPECT_EQ(d_->FindFeature("PaperSize")->DisplayText(), "PaperSize");
  EXPECT_EQ(d_->FindOption("InputBin", "FORMSOURCE")->DisplayText(), "Automatically Select");
}

TEST_F(ModelTest, PaperData) {
  const Feature& paper = *d_->FindFeature("PaperSize");
  const Option& letter = paper.options[0];
  // LETTER states no *PaperId; the id comes from its keyword. PHOTO below is not a standard
  // keyword and has to state one.
  EXPECT_EQ(letter.paper_id, 1);  // standard keyword
  EXPECT_EQ(letter.page_dimensions, (UnitPair{10200, 6600}));
  EXPECT_EQ(letter.printable_area, (UnitPair{9600, 6000}));
  EXPECT_EQ(letter.printable_origin, (UnitPair{300, 150}));
  // 8.5 x 11 inches at 1200 x 600 units per inch.
  EXPECT_EQ(d_->ToMicrons(*letter.page_dimensions), (UnitPair{215900, 279400}));
  // 10200/1200 = 8.5 in = 215.9 mm and 6600/600 = 11 in = 279.4 mm. Each axis is divided by its
  // own master unit.
  EXPECT_EQ(d_->ToTenthsOfMillimetre(*letter.page_dimensions), (UnitPair{2159, 2794}));

  const Option& a4 = paper.options[1];
  EXPECT_EQ(a4.paper_id, 9);
  // Without a printable area the whole sheet is printable.
  EXPECT_EQ(a4.printable_origin, (UnitPair{0, 0}));
  EXPECT_EQ(a4.printable_area, (UnitPair{9921, 7016}));
  // 9921/1200 in = 209.99 mm, 7016/600 in = 297.01 mm: rounded to the nearest unit.
  EXPECT_EQ(d_->ToTenthsOfMillimetre(*a4.page_dimensions), (UnitPair{2100, 2970}));
  // The width is exactly 209994.5 microns (9921 x 25400 / 1200), so this also fixes that a half is
  // rounded up. The height is 297010.67.
  EXPECT_EQ(d_->ToMicrons(*a4.page_dimensions), (UnitPair{209995, 297011}));

  EXPECT_EQ(paper.options[2].paper_id, 300);
  const Option& custom = paper.options[3];
  EXPECT_TRUE(custom.IsCustomSize());
  EXPECT_FALSE(a4.IsCustomSize());
  EXPECT_EQ(custom.paper_id, 256);
  EXPECT_EQ(custom.min_size, (UnitPair{3600, 3000}));
  EXPECT_EQ(custom.max_size, (UnitPair{10200, 8400}));
  // A custom size gives a range instead of one size, so page_dimensions stays empty and has to be
  // tested before it is dereferenced.
  EXPECT_FALSE(custom.page_dimensions.has_value());
}

TEST_F(ModelTest, ResolutionBinAndMediaData) {
  const Feature& res = *d_->FindFeature("Resolution");
  EXPECT_EQ(res.options[0].dpi, (UnitPair{300, 300}));
  // A missing *TextDPI is left empty, not filled in from *DPI.
  EXPECT_FALSE(res.options[0].text_dpi.has_value());
  EXPECT_EQ(res.options[1].text_dpi, (UnitPair{600, 600}));

  const Feature& bins = *d_->FindFeature("InputBin");
  // No *BinId is given for this option; 15 is the standard id that belongs to the keyword.
  EXPECT_EQ(bins.options[0].bin_id, 15);  // FORMSOURCE
  EXPECT_EQ(bins.options[1].bin_id, 4);
  EXPECT_EQ(bins.options[2].bin_id, 258);

  const Feature& media = *d_->FindFeature("MediaType");
  EXPECT_EQ(media.options[0].media_type_id, 1);
  EXPECT_EQ(media.options[1].media_type_id, 3);  // GLOSSY
  EXPECT_EQ(media.options[2].media_type_id, 300);
}

TEST_F(ModelTest, TrailingHelpIndexOption) {
  const Feature& media = *d_->FindFeature("MediaType");
  EXPECT_TRUE(media.HasHelpIndexOption());
  // MediaType has four options; the last one, HelpIndex, is not counted.
  EXPECT_EQ(media.RealOptionCount(), 3u);
  // Only the exact spelling, and only as the last option.
  EXPECT_FALSE(d_->FindFeature("Helpless")->HasHelpIndexOption());
  // Here the keyword is in lower case and comes first, so both options count as real ones.
  EXPECT_EQ(d_->FindFeature("Helpless")->RealOptionCount(), 2u);
  EXPECT_FALSE(d_->FindFeature("Duplex")->HasHelpIndexOption());
}

TEST_F(ModelTest, ConstraintsWorkBothWays) {
  const OptionIndex film = At("MediaType", "FILM");
  const OptionIndex vertical = At("Duplex", "VERTICAL");
  const OptionIndex not_installed = At("DuplexUnit", "NOTINSTALLED");

  // Two from FILM's LIST and two from the separate *Constraints lines of NOTINSTALLED: both ways
  // of writing add one entry per named option.
  EXPECT_EQ(d_->Constraints().size(), 4u);
  const std::vector<OptionIndex> of_vertical = d_->ConstraintsOf(vertical);
  // VERTICAL states no constraint itself; both entries are found from the other side.
  EXPECT_EQ(of_vertical, (std::vector<OptionIndex>{film, not_installed}));

  // Film selected: both duplex options are constrained, NONE is not.
  const Selection with_film = With({{"MediaType", "FILM"}});
  const size_t duplex = vertical.feature;
  EXPECT_EQ(d_->ConstrainedOptions(with_film, duplex), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(d_->WhyConstrained(with_film, vertical), (std::vector<OptionIndex>{film}));
  // An option that is constrained but not selected is no conflict: Duplex is still at NONE.
  EXPECT_TRUE(d_->Conflicts(with_film).empty());

  // Duplex selected: film is constrained in turn.
  const Selection with_duplex = With({{"Duplex", "VERTICAL"}});
  // FILM is not selected here. The question is whether it would clash with the selection as it
  // stands.
  EXPECT_TRUE(d_->IsConstrained(with_duplex, film));
  EXPECT_FALSE(d_->IsConstrained(with_duplex, At("MediaType", "PLAIN")));
  EXPECT_TRUE(d_->IsConstrained(with_duplex, not_installed));

  // Both selected: each names the other as the reason.
  const Selection both = With({{"Duplex", "VERTICAL"}, {"MediaType", "FILM"}, {"DuplexUnit", "NOTINSTALLED"}});
  // FILM and NOTINSTALLED do not exclude each other, but both clash with VERTICAL, so all three
  // are listed.
  EXPECT_EQ(d_->Conflicts(both), (std::vector<OptionIndex>{film, vertical, not_installed}));
  EXPECT_EQ(d_->WhyConstrained(both, vertical), (std::vector<OptionIndex>{film, not_installed}));
}

TEST_F(ModelTest, InvalidCombinationOnlyWhenEveryOtherMemberIsSelected) {
  const OptionIndex glossy = At("MediaType", "GLOSSY");
  const OptionIndex draft = At("Quality", "Draft");
  const OptionIndex low = At("Resolution", "300dpi");
  ASSERT_EQ(d_->InvalidCombinations().size(), 1u);
  EXPECT_EQ(d_->InvalidCombinations()[0].members, (std::vector<OptionIndex>{glossy, draft, low}));

  // One other member is not enough: with Draft alone the resolution is still 600dpi, so GLOSSY
  // stays free.
  EXPECT_FALSE(d_->IsConstrained(With({{"Quality", "Draft"}}), glossy));
  EXPECT_FALSE(d_->IsConstrained(With({{"Resolution", "300dpi"}}), glossy));
  const Selection two = With({{"Quality", "Draft"}, {"Resolution", "300dpi"}});
  // The reasons are all the other members together, in the order the combination lists them.
  EXPECT_EQ(d_->WhyConstrained(two, glossy), (std::vector<OptionIndex>{draft, low}));
  EXPECT_EQ(d_->ConstrainedOptions(two, glossy.feature), (std::vector<size_t>{glossy.option}));
  const Selection all = With({{"Quality", "Draft"}, {"Resolution", "300dpi"}, {"MediaType", "GLOSSY"}});
  // With all three selected, each member finds the other two selected, so each one counts as a
  // conflict.
  EXPECT_EQ(d_->Conflicts(all).size(), 3u);
}

TEST_F(ModelTest, SelectionOutOfRangeCountsAsNoSelection) {
  // Two entries cover only PaperSize and Resolution. Duplex, at position 4, has no entry and
  // counts as not selected.
  Selection short_selection{0, 0};
  EXPECT_FALSE(d_->IsConstrained(short_selection, At("MediaType", "FILM")));
  // 99 is past the last option of every feature, so each entry must be ignored rather than used as
  // an index.
  Selection wild(d_->Features().size(), 99);
  EXPECT_TRUE(d_->Conflicts(wild).empty());
  EXPECT_TRUE(d_->ConstrainedOptions(wild, 1000).empty());
}

TEST_F(ModelTest, RemoveFeatureDropsItsConstraintsAndKeepsTheRest) {
  // Kept from before the removal, because positions taken earlier no longer fit once a feature in
  // front of them is gone.
  const OptionIndex film_before = At("MediaType", "FILM");
  ASSERT_TRUE(d_->RemoveFeature("duplexunit"));
  EXPECT_FALSE(d_->RemoveFeature("DuplexUnit"));
  EXPECT_EQ(d_->FindFeature("DuplexUnit"), nullptr);
  // The two constraints of NOTINSTALLED go with its feature; FILM's two stay.
  EXPECT_EQ(d_->Constraints().size(), 2u);

  ASSERT_TRUE(d_->RemoveFeature("PaperSize"));  // features after it move up
  const OptionIndex film = At("MediaType", "FILM");
  // MediaType moves from 3 to 2. The positions stored in constraints and combinations have to move
  // too, or the checks below would point at other features.
  EXPECT_EQ(film.feature, film_before.feature - 1);
  const Selection with_film = With({{"MediaType", "FILM"}});
  EXPECT_EQ(d_->ConstrainedOptions(with_film, At("Duplex", "NONE").feature), (std::vector<size_t>{1, 2}));
  ASSERT_EQ(d_->InvalidCombinations().size(), 1u);
  EXPECT_EQ(d_->InvalidCombinations()[0].members[0], At("MediaType", "GLOSSY"));

  ASSERT_TRUE(d_->RemoveFeature("Quality"));
  // The combination goes as a whole when a member's feature goes. Keeping the remaining two would
  // forbid GLOSSY with 300dpi, which the description allows.
  EXPECT_TRUE(d_->InvalidCombinations().empty());
}

TEST(WidenTest, Utf8ToUtf16) {
  EXPECT_EQ(Widen("Letter"), u"Letter");
  // The literal is split before "e" because that letter is a hex digit and would otherwise be read
  // as part of the \x9F escape.
  EXPECT_EQ(Widen("Gr\xC3\xB6\xC3\x9F" "e"), u"Gr\u00F6\u00DFe");
  EXPECT_EQ(Widen("\xE2\x82\xAC"), u"\u20AC");
  // A character above U+FFFF becomes two UTF-16 units, here D83D DDA8.
  EXPECT_EQ(Widen("\xF0\x9F\x96\xA8"), u"\U0001F5A8");
}

}  // namespace
}  // namespace cvx::unidrv
