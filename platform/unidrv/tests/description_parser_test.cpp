// Reading printer descriptions: what is accepted, and the file, line and
// reason of every kind of error.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/unidrv/description.h"

namespace cvx::unidrv {
namespace {

// A small but complete description; broken inputs below are variations of it.
constexpr const char* kHeader =
    "*ModelName: \"Test Printer\"\n"   // line 1
    "*PrinterType: PAGE\n"             // line 2
    "*MasterUnits: PAIR(600, 600)\n";  // line 3

LoadResult ParseWithHeader(const std::string& body) { return PrinterDescription::Parse(kHeader + body, "test.gpd"); }

// The default is written before the options it refers to, and in another case, so it can only be
// resolved once the feature's options are known.
TEST(DescriptionParserTest, AcceptsLayoutFreelyAndKeepsWhatIsWritten) {
  // Blocks on one line or many, comments anywhere, attributes in any order,
  // options with and without blocks, quoted keywords.
  const LoadResult r = ParseWithHeader(
      "*% a comment line\n"
      "*Feature: Duplex {\n"
      "  *DefaultOption: none *Name: \"Two-Sided\" *rcNameID: 1200\n"
      "  *Option: NONE { *Name: \"Off\" }   *% trailing comment\n"
      "  *Option: VERTICAL\n"
      "  {\n"
      "      *rcNameID: 1201\n"
      "  }\n"
      "  *Option: HORIZONTAL\n"
      "}\n"
      "*Feature: \"Mirrored Output\" { *DefaultOption: \"False\" *Option: False *Option: True }\n");
  ASSERT_TRUE(r) << r.error.ToString();
  const PrinterDescription& d = *r.description;
  EXPECT_EQ(d.ModelName(), "Test Printer");
  EXPECT_EQ(d.MasterUnits(), (UnitPair{600, 600}));
  ASSERT_EQ(d.Features().size(), 2u);
  const Feature& duplex = d.Features()[0];
  EXPECT_EQ(duplex.keyword, "Duplex");
  EXPECT_EQ(duplex.name, "Two-Sided");
  EXPECT_EQ(duplex.name_id, 1200);
  EXPECT_EQ(duplex.where.line, 5);
  ASSERT_EQ(duplex.options.size(), 3u);
  EXPECT_EQ(duplex.default_index, 0u);  // "none" names NONE
  EXPECT_EQ(duplex.options[0].name, "Off");
  EXPECT_EQ(duplex.options[1].name, "");
  EXPECT_EQ(duplex.options[1].name_id, 1201);
  // A string id without a *Name does not give a display text; the keyword is used instead.
  EXPECT_EQ(duplex.options[1].DisplayText(), "VERTICAL");
  EXPECT_EQ(duplex.options[2].where.line, 12);
  // Quotes allow a keyword to hold a space; they are not part of the keyword.
  EXPECT_EQ(d.Features()[1].keyword, "Mirrored Output");
  EXPECT_EQ(d.Features()[1].Default().keyword, "False");
  EXPECT_EQ(d.GetPrinterType(), PrinterType::kPage);
  // Neither *MaxCopies nor *LandscapeGrxRotation is given, so this line and the next check the
  // values used in their absence: one copy and 90 degrees.
  EXPECT_EQ(d.MaxCopies(), 1);
  EXPECT_EQ(d.LandscapeRotation(), 90);
}

TEST(DescriptionParserTest, CommandsKeepTheirBytesCallbacksAndOrder) {
  // The same description serves three checks: how *Cmd text becomes bytes and variables, how
  // callbacks keep their parameters, and how commands of the model and of selected options are
  // merged by order number.
  const LoadResult r = ParseWithHeader(
      "*Command: CmdStartJob { *Order: JOB_SETUP.1 *Cmd: \"<1B>%-12345X\" }\n"
      "*Command: CmdPjlHeader { *Order: JOB_SETUP.5 *CallbackID: 1 }\n"
      "*Command: CmdStartPage { *Order: PAGE_SETUP.3 *CallbackID: 25\n"
      "  *Params: LIST(PhysPaperLength, PhysPaperWidth) }\n"
      "*Command: CmdCopies { *Order: JOB_SETUP.20 *Cmd: \"@PJL SET COPIES=%d{NumOfCopies}<0a 0D>%d{PageNumber}\" }\n"
      "*Command: CmdFF { *Cmd: \"<0C>\" }\n"
      "*Feature: Duplex { *DefaultOption: NONE\n"
      "  *Option: NONE { *Command: CmdSelect { *Order: JOB_SETUP.20 *Cmd: \"OFF\" } }\n"
      "  *Option: LONG { *Command: CmdSelect { *Order: JOB_SETUP.3 *CallbackID: 7 *Params: NumOfCopies } } }\n"
      "*Feature: Plain { *DefaultOption: A *Option: A }\n");
  ASSERT_TRUE(r) << r.error.ToString();
  const PrinterDescription& d = *r.description;
  // Only the commands at the root are counted. The two CmdSelect commands belong to their options
  // and appear only through SectionCommands.
  ASSERT_EQ(d.Commands().size(), 5u);

  const Command* start = d.FindCommand("CmdStartJob");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->section, CommandSection::kJobSetup);
  EXPECT_EQ(start->order, 1);
  // Hex digits between angle brackets become raw bytes, so <1B> is the escape character; the rest
  // of the text is kept as written.
  EXPECT_EQ(start->Literal(), "\x1b%-12345X");
  EXPECT_FALSE(start->IsCallback());

  const Command* page = d.FindCommand("CmdStartPage");
  EXPECT_EQ(page->callback_id, 25u);
  // Parameters are stored as the numbers of the standard variables, in the order of the LIST:
  // PhysPaperLength is 38 and PhysPaperWidth is 39.
  EXPECT_EQ(page->params, (std::vector<int>{38, 39}));

  // Bytes with variables: literal pieces and the variables in their order.
  const Command* copies = d.FindCommand("CmdCopies");
  // The text alternates between bytes and variables: "@PJL SET COPIES=", NumOfCopies, the two
  // bytes of <0a 0D>, PageNumber. Hex digits may be in either case and have spaces between them.
  ASSERT_EQ(copies->parts.size(), 4u);
  EXPECT_EQ(copies->parts[0].bytes, "@PJL SET COPIES=");
  EXPECT_EQ(copies->parts[1].variable, 3);
  EXPECT_EQ(copies->parts[2].bytes, "\n\r");
  EXPECT_EQ(copies->parts[3].variable, 37);
  // Without a *Params line, the list is collected from the %d{...} places in the bytes, in their
  // order.
  EXPECT_EQ(copies->params, (std::vector<int>{3, 37}));
  EXPECT_EQ(StandardVariableName(3), "NumOfCopies");
  // CmdFF has no *Order, which is accepted for this command, so it belongs to no section. The
  // table of broken cases shows that CmdStartPage is refused without one.
  EXPECT_FALSE(d.FindCommand("CmdFF")->section.has_value());

  // What is sent at a point: by order number, the model's own first among equals.
  const auto names = [](const std::vector<const Command*>& list) {
    std::vector<std::string> out;
    // Adds "#id" to a callback's name, so that the lists below show which CmdSelect was chosen.
    // callback_id is dereferenced only after IsCallback has said that there is one.
    for (const Command* c : list) out.push_back(c->name + (c->IsCallback() ? "#" + std::to_string(*c->callback_id) : ""));
    return out;
  };
  // The default NONE adds its CmdSelect with order 20, the same as CmdCopies. The model's command
  // comes first, giving the orders 1, 5, 20, 20.
  EXPECT_EQ(names(d.SectionCommands(d.DefaultSelection(), CommandSection::kJobSetup)),
            (std::vector<std::string>{"CmdStartJob", "CmdPjlHeader#1", "CmdCopies", "CmdSelect"}));
  // {1, 0} selects LONG for Duplex and A for Plain. LONG's CmdSelect has order 3, so it is sorted
  // in between 1 and 5 rather than added after the model's commands.
  EXPECT_EQ(names(d.SectionCommands({1, 0}, CommandSection::kJobSetup)),
            (std::vector<std::string>{"CmdStartJob", "CmdSelect#7", "CmdPjlHeader#1", "CmdCopies"}));
  EXPECT_EQ(names(d.SectionCommands({1, 0}, CommandSection::kPageSetup)), (std::vector<std::string>{"CmdStartPage#25"}));
  // A section without commands gives an empty list, not an error.
  EXPECT_TRUE(d.SectionCommands({1, 0}, CommandSection::kJobFinish).empty());
}

// A setting two features make sends one command: each option's command is
// held back while the other feature's deciding option is selected.
TEST(DescriptionParserTest, ACommandIsHeldBackByTheOptionsItNames) {
  // Off and On name options of features that are defined further down, so the names in
  // *UnlessSelected can only be resolved after all features have been read. All three commands
  // share the order number 7; what is sent depends on the selection alone.
  const LoadResult r = ParseWithHeader(
      "*Feature: Own { *DefaultOption: Off\n"
      "  *Option: Off { *Command: CmdSelect { *Order: JOB_SETUP.7 *Cmd: \"OWN=OFF\" *UnlessSelected: Custom.On } }\n"
      "  *Option: On { *Command: CmdSelect { *Order: JOB_SETUP.7 *Cmd: \"OWN=ON\" } } }\n"
      "*Feature: Custom { *DefaultOption: Off\n"
      "  *Option: Off\n"
      "  *Option: On { *Command: CmdSelect { *Order: JOB_SETUP.7 *Cmd: \"CUSTOM=ON\"\n"
      "    *UnlessSelected: LIST(Own.On, Other.B) } } }\n"
      "*Feature: Other { *DefaultOption: A *Option: A *Option: B }\n");
  ASSERT_TRUE(r) << r.error.ToString();
  const PrinterDescription& d = *r.description;
  // Selections list the options of Own, Custom and Other in this order. Literal() is enough to
  // tell the commands apart because none of them has a variable.
  const auto sent = [&](const Selection& selection) {
    std::vector<std::string> out;
    for (const Command* c : d.SectionCommands(selection, CommandSection::kJobSetup)) out.push_back(c->Literal());
    return out;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(sent({0, 0, 0}), (Lines{"OWN=OFF"}));
  // Custom.On holds back OWN=OFF, and nothing holds back CUSTOM=ON.
  EXPECT_EQ(sent({0, 1, 0}), (Lines{"CUSTOM=ON"}));
  EXPECT_EQ(sent({1, 0, 0}), (Lines{"OWN=ON"}));
  // Own.On is in the list of Custom.On and holds back its command. OWN=ON names no option and is
  // sent regardless of the others.
  EXPECT_EQ(sent({1, 1, 0}), (Lines{"OWN=ON"}));
  // Other.B alone is enough to hold back CUSTOM=ON, as one match in the LIST will do. OWN=OFF is
  // still held back, since Custom.On is selected even though its command is not sent: the
  // selection decides, not what was sent.
  EXPECT_EQ(sent({0, 1, 1}), (Lines{}));
}

// One broken description and the error expected for it. `what` also becomes the test's name, so it
// has to stay distinct from the others after each character other than a letter or digit has been
// replaced by an underscore.
struct BrokenCase {
  const char* what;
  const char* body;  // appended to kHeader (lines 1-3), unless it starts with '!'
  // Counted in the whole text: for a body placed after the header, its first line is 4; for one
  // that starts with '!', it is 1.
  int line;
  const char* reason;  // a part of the reason
};

// Names the case in test listings (the default prints the raw bytes).
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.what; }

// Has no state of its own; it only ties the table of cases to the test that runs once for each of
// them.
class BrokenDescriptionTest : public ::testing::TestWithParam<BrokenCase> {};

TEST(DescriptionParserTest, ManyFeaturesAreIndexedAndTheirNumberIsBounded) {
  auto features = [](int n) {
    std::string body;
    for (int i = 0; i < n; ++i)
      body += "*Feature: F" + std::to_string(i) + " { *DefaultOption: A *Option: A *Option: B }\n";
    return body;
  };
  const LoadResult r = ParseWithHeader(features(16000));
  ASSERT_TRUE(r) << r.error.ToString();
  // Looks at the first, a middle and the last feature, so an index that loses or shifts entries at
  // either end is noticed.
  for (int i : {0, 7999, 15999}) {
    const auto at = r.description->Find("f" + std::to_string(i), "b");  // any case
    ASSERT_TRUE(at) << i;
    EXPECT_EQ(at->feature, (size_t)i);
    EXPECT_EQ(at->option, 1u);
  }
  // One past the last: the names run from F0 to F15999.
  EXPECT_FALSE(r.description->Find("F16000", "A"));
  const LoadResult big = ParseWithHeader(features(32768));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error.line, 4 + 32767);  // the first feature past the bound
  EXPECT_NE(big.error.reason.find("too many features"), std::string::npos) << big.error.ToString();
}

TEST_P(BrokenDescriptionTest, NamesFileLineAndReason) {
  const BrokenCase& c = GetParam();
  // A leading '!' is cut off and the rest used without the header. Cases that need a model
  // attribute to be missing or wrong depend on this, because the header would supply it.
  const std::string text = c.body[0] == '!' ? std::string(c.body + 1) : std::string(kHeader) + c.body;
  const LoadResult r = PrinterDescription::Parse(text, "models/broken.gpd");
  // Stops here if the text was accepted, since the checks below need an error to look at.
  ASSERT_FALSE(r) << c.what;
  // The name is only passed through to the error; Parse gets the text itself, so no such file has
  // to exist.
  EXPECT_EQ(r.error.file, "models/broken.gpd") << c.what;
  EXPECT_EQ(r.error.line, c.line) << c.what << ": " << r.error.ToString();
  EXPECT_NE(r.error.reason.find(c.reason), std::string::npos) << c.what << ": " << r.error.ToString();
  // Fixes the printed form "file:line: reason". A missing file has no line and leaves that part
  // out, as the load test at the end checks.
  EXPECT_EQ(r.error.ToString(), "models/broken.gpd:" + std::to_string(c.line) + ": " + r.error.reason);
}

// A correct feature with options A and B on exactly one line, ending in a line break, so that text
// after it starts one line further down. It works by joining string literals, so `kw` must be a
// literal and not a variable.
#define FEATURE_OK(kw) "*Feature: " kw " { *DefaultOption: A *Option: A *Option: B }\n"

// Each line number says where the parser should put the blame. A bad value is reported at its own
// line, also when it is checked later: a default that names no option is reported at
// *DefaultOption, not at the feature. Something missing from a feature is reported where the
// feature starts. What shows only at the end of the text gets the last line: the text without
// master units has three lines, so 3 is expected. A second definition is reported at the second
// place, and the reason names the first.
const BrokenCase kBrokenCases[] = {
    // Tokens.
    {"unterminated string", "*Feature: F {\n *Name: \"Paper\n *DefaultOption: A *Option: A }\n", 5,
     "unterminated string"},
    {"star without name", "* Feature: F\n", 4, "must start an attribute"},
    {"missing colon", "\n*Feature F { }\n", 5, "expected ':' after *Feature"},
    {"unexpected character", FEATURE_OK("F") "#include \"x\"\n", 5, "unexpected '#'"},
    {"invalid UTF-8", "*Feature: F { *Name: \"\xC3\x28\" *DefaultOption: A *Option: A }\n", 4, "not valid UTF-8"},
    {"control character", "*Feature: F { *Name: \"a\x01\" *DefaultOption: A *Option: A }\n", 4, "control character"},
    // Statements and blocks.
    {"unquoted text", "*Feature: F {\n *Name: Paper Size\n *DefaultOption: A *Option: A }\n", 5,
     "*Name needs a quoted text, found 'Paper'"},
    {"two words for one value", "*Feature: F {\n *DefaultOption: A B\n *Option: A }\n", 5,
     "expected an attribute in feature \"F\", found 'B'"},
    {"unknown root attribute", "*ModelColour: \"red\"\n", 4, "unknown attribute *ModelColour"},
    {"unknown feature attribute", "*Feature: F {\n *DefaultOptoin: A *Option: A }\n", 5,
     "unknown attribute *DefaultOptoin in feature \"F\""},
    {"unknown option attribute", "*Feature: F { *DefaultOption: A\n *Option: A { *Nmae: \"x\" } }\n", 5,
     "unknown attribute *Nmae in option \"A\""},
    {"feature without block", "*Feature: F\n*Option: A\n", 5, "expected '{' after *Feature: F"},
    {"feature not closed", "*Feature: F {\n *DefaultOption: A\n *Option: A\n", 6, "missing '}'"},
    {"option not closed", "*Feature: F { *DefaultOption: A\n *Option: A {\n *Name: \"x\"\n", 6,
     "end of file inside option \"A\""},
    {"stray closing brace", FEATURE_OK("F") "}\n", 5, "'}' without a matching '{'"},
    {"block after a value", "*Feature: F { *Name: \"x\" { } *DefaultOption: A *Option: A }\n", 4,
     "*Name does not take a { } block"},
    {"option outside a feature", "*Option: A\n", 4, "only allowed inside a *Feature"},
    {"constraints on a feature", "*Feature: F { *DefaultOption: A\n *Constraints: G.B *Option: A }\n", 5,
     "only allowed inside an *Option"},
    {"nested feature", "*Feature: F { *DefaultOption: A *Option: A\n *Feature: G { } }\n", 5, "cannot be nested"},
    {"nested option", "*Feature: F { *DefaultOption: A *Option: A {\n *Option: B } }\n", 5, "cannot be nested"},
    {"attribute given twice", "*Feature: F { *Name: \"a\"\n *Name: \"b\" *DefaultOption: A *Option: A }\n", 5,
     "*Name given twice in feature \"F\" (first at line 4)"},
    {"root attribute given twice", "\n*ModelName: \"Other\"\n" FEATURE_OK("F"), 5,
     "*ModelName given twice (first at models/broken.gpd:1)"},
    // Features and options.
    {"feature defined twice", FEATURE_OK("Duplex") "\n" FEATURE_OK("DUPLEX"), 6,
     "feature \"DUPLEX\" defined twice (first at models/broken.gpd:4)"},
    {"option defined twice", "*Feature: F { *DefaultOption: A\n *Option: A\n *Option: a }\n", 6,
     "option \"a\" defined twice in feature \"F\" (first at line 5)"},
    {"feature without options", "\n*Feature: F { *Name: \"x\" }\n", 5, "has no options"},
    {"feature without default", "*Feature: F {\n *Option: A }\n", 4, "has no *DefaultOption"},
    {"default names no option", "*Feature: F {\n *Option: A\n *DefaultOption: C }\n", 6,
     "*DefaultOption \"C\" is not an option of feature \"F\""},
    {"boolean expected", "*Feature: F { *Installable?: MAYBE *DefaultOption: A *Option: A }\n", 4,
     "*Installable? needs TRUE or FALSE"},
    {"string id out of range", "*Feature: F { *rcNameID: 70000 *DefaultOption: A *Option: A }\n", 4,
     "between 1 and 65535"},
    {"empty keyword", "*Feature: \"\" { }\n", 4, "non-empty keyword"},
    // Per-kind data.
    {"page size in another feature", "*Feature: F { *DefaultOption: A\n *Option: A { *PageDimensions: PAIR(1, 1) } }\n",
     5, "*PageDimensions is only valid in options of PaperSize"},
    {"pair with one number", "*Feature: PaperSize { *DefaultOption: A4\n *Option: A4 { *PageDimensions: PAIR(10) } }\n",
     5, "exactly two numbers"},
    {"pair with a word", "*Feature: PaperSize { *DefaultOption: A4\n *Option: A4 { *PageDimensions: PAIR(10, x) } }\n",
     5, "two whole numbers"},
    {"paper without size", "*Feature: PaperSize { *DefaultOption: A4\n *Option: A4 { *Name: \"A4\" } }\n", 5,
     "option \"A4\" of PaperSize: needs *PageDimensions"},
    {"printable area outside the page",
     "*Feature: PaperSize { *DefaultOption: A4 *Option: A4 {\n *PageDimensions: PAIR(100, 100)\n"
     " *PrintableArea: PAIR(90, 90) *PrintableOrigin: PAIR(20, 0) } }\n",
     4, "printable area lies outside the page"},
    {"non-standard paper without id",
     "*Feature: PaperSize { *DefaultOption: A4\n *Option: A4 { *PageDimensions: PAIR(1, 1) }\n"
     " *Option: PHOTO { *PageDimensions: PAIR(1, 1) } }\n",
     6, "option \"PHOTO\" of PaperSize: needs *PaperId"},
    {"custom size the wrong way round",
     "*Feature: PaperSize { *DefaultOption: C\n *Option: C { *PaperId: 256 *MinSize: PAIR(9, 9) *MaxSize: PAIR(5, 9) } }\n",
     5, "*MinSize is larger than *MaxSize"},
    {"duplicate bin id",
     "*Feature: InputBin { *DefaultOption: AUTO\n *Option: AUTO\n *Option: Tray7 { *BinId: 7 } }\n", 6,
     "has the same *BinId 7 as option \"AUTO\" (line 5)"},
    {"resolution without dpi", "*Feature: Resolution { *DefaultOption: 600dpi\n *Option: 600dpi { *Name: \"600\" } }\n",
     5, "needs *DPI"},
    {"media type id range", "*Feature: MediaType { *DefaultOption: M *Option: M {\n *MediaTypeId: 0 } }\n", 5,
     "between 1 and"},
    // Constraints.
    {"constraint on an unknown feature", FEATURE_OK("F") "*Feature: G { *DefaultOption: A *Option: A {\n"
     " *Constraints: LIST(F.B, H.A) } }\n", 6, "*Constraints names unknown feature \"H\""},
    {"constraint on an unknown option", FEATURE_OK("F") "*Feature: G { *DefaultOption: A *Option: A {\n"
     " *Constraints: F.C } }\n", 6, "*Constraints names unknown option \"F.C\""},
    {"constraint on the own feature", "*Feature: F { *DefaultOption: A *Option: A {\n *Constraints: f.B }\n"
     " *Option: B }\n", 5, "names its own feature"},
    {"constraint without a dot", FEATURE_OK("F") "*Feature: G { *DefaultOption: A *Option: A {\n"
     " *Constraints: LIST(F) } }\n", 6, "\"F\" in *Constraints is not of the form Feature.Option"},
    {"invalid combination of one", FEATURE_OK("F") "\n*InvalidCombination: LIST(F.A)\n", 6, "at least two"},
    {"invalid combination naming a feature twice", FEATURE_OK("F") FEATURE_OK("G")
     "*InvalidCombination: LIST(F.A, G.B, f.B)\n", 6, "names feature \"F\" twice"},
    {"invalid combination with unknown option", FEATURE_OK("F") FEATURE_OK("G")
     "*InvalidCombination: LIST(F.A, G.Z)\n", 6, "unknown option \"G.Z\""},
    // Model attributes.
    {"no model name", "!*PrinterType: PAGE\n*MasterUnits: PAIR(600, 600)\n" FEATURE_OK("F") "\n", 4,
     "the description has no *ModelName"},
    {"no master units", "!*ModelName: \"x\"\n*PrinterType: PAGE\n" FEATURE_OK("F"), 3,
     "the description has no *MasterUnits"},
    {"master units of zero", "!*ModelName: \"x\"\n*PrinterType: PAGE\n*MasterUnits: PAIR(0, 600)\n", 3,
     "*MasterUnits needs positive numbers"},
    {"unknown printer type", "!*ModelName: \"x\"\n*PrinterType: LASER\n", 2, "needs one of PAGE, SERIAL, TTY"},
    {"no features", "\n", 4, "defines no features"},
    {"include with a path", "*Include: \"../other.gpd\"\n", 4, "plain name of a file in the same folder"},
    // Printer commands.
    {"command name without Cmd", FEATURE_OK("F") "*Command: StartJob { *Cmd: \"x\" }\n", 5,
     "does not start with \"Cmd\""},
    {"select command at the root", FEATURE_OK("F") "*Command: CmdSelect { *Order: JOB_SETUP.1 *Cmd: \"x\" }\n", 5,
     "CmdSelect belongs inside an *Option"},
    {"other command in an option", "*Feature: F { *DefaultOption: A *Option: A {\n *Command: CmdStartJob {"
     " *Order: JOB_SETUP.1 *Cmd: \"x\" } } }\n", 5, "options only have the command CmdSelect"},
    {"command defined twice", FEATURE_OK("F") "*Command: CmdCR { *Cmd: \"<0D>\" }\n*Command: CmdCR { *Cmd: \"x\" }\n",
     6, "command \"CmdCR\" defined twice (first at line 5)"},
    {"bytes and callback", FEATURE_OK("F") "*Command: CmdStartJob { *Order: JOB_SETUP.1\n *Cmd: \"x\" *CallbackID: 1 }\n",
     5, "needs either *Cmd or *CallbackID"},
    {"neither bytes nor callback", FEATURE_OK("F") "*Command: CmdLF { }\n", 5, "needs either *Cmd or *CallbackID"},
    {"start command without order", FEATURE_OK("F") "*Command: CmdStartPage { *Cmd: \"x\" }\n", 5,
     "\"CmdStartPage\" needs an *Order"},
    {"unknown section", FEATURE_OK("F") "*Command: CmdEndJob {\n *Order: JOB_END.1 *Cmd: \"x\" }\n", 6,
     "*Order needs SECTION.number"},
    {"order without number", FEATURE_OK("F") "*Command: CmdEndJob { *Order: JOB_FINISH *Cmd: \"x\" }\n", 5,
     "*Order needs SECTION.number"},
    {"odd hex digits", FEATURE_OK("F") "*Command: CmdFF {\n *Cmd: \"<0C 1>\" }\n", 6, "odd number of hex digits"},
    {"hex that is no hex", FEATURE_OK("F") "*Command: CmdFF { *Cmd: \"<1G>\" }\n", 5, "no hex digit"},
    {"unknown variable in bytes", FEATURE_OK("F") "*Command: CmdCopies { *Order: JOB_SETUP.1\n"
     " *Cmd: \"@PJL SET COPIES=%d{Copies}\" }\n", 6, "unknown standard variable \"Copies\""},
    {"unknown variable in params", FEATURE_OK("F") "*Command: CmdStartPage { *Order: PAGE_SETUP.1 *CallbackID: 25\n"
     " *Params: LIST(PhysPaperLength, PaperWidth) }\n", 6, "unknown standard variable \"PaperWidth\""},
    {"params with bytes", FEATURE_OK("F") "*Command: CmdLF { *Cmd: \"x\" *Params: PageNumber }\n", 5,
     "*Params goes with *CallbackID"},
    {"callback id of zero", FEATURE_OK("F") "*Command: CmdLF { *CallbackID: 0 }\n", 5, "between 1 and"},
    {"held back by an unknown option", FEATURE_OK("G") "*Feature: F { *DefaultOption: A\n"
     " *Option: A { *Command: CmdSelect { *Order: JOB_SETUP.1 *Cmd: \"x\" *UnlessSelected: G.C } } }\n", 6,
     "*UnlessSelected names unknown option \"G.C\""},
    {"held back by its own feature", "*Feature: F { *DefaultOption: A *Option: B\n"
     " *Option: A { *Command: CmdSelect { *Order: JOB_SETUP.1 *Cmd: \"x\" *UnlessSelected: F.B } } }\n", 5,
     "the command's own feature"},
    {"held back outside an option", FEATURE_OK("F") "*Command: CmdLF { *Cmd: \"x\"\n *UnlessSelected: F.A }\n", 6,
     "unknown attribute *UnlessSelected"},
};

// Runs the test above once for every row; a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Table, BrokenDescriptionTest, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                           std::string name = info.param.what;
                           for (char& c : name) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "invalid UTF-8" becomes invalid_UTF_8. The cast is needed
                             // because isalnum is undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Works with real files, because an include is looked up in the folder of the file that names it.
// Each test writes its files with Write and passes the returned path to Load.
class IncludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("cvx_unidrv_include_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; a folder that does
    // not exist is no error here.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test loads it. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(IncludeTest, IncludedFeaturesJoinInOrderAndConstraintsCrossFiles) {
  // The included file has no model attributes of its own; they come from the file that includes
  // it. Its constraint names Duplex, which is defined only in the main file.
  Write("colour.gpi", FEATURE_OK("ColorMode") "*Feature: Quality { *DefaultOption: N *Option: N *Option: D {\n"
                      " *Constraints: Duplex.A } }\n");
  const std::string main = Write("model.gpd", std::string(kHeader) + FEATURE_OK("Duplex") "*Include: \"COLOUR.GPI\"\n"
                                                                                          FEATURE_OK("Last"));
  const LoadResult r = PrinterDescription::Load(main);
  ASSERT_TRUE(r) << r.error.ToString();
  const PrinterDescription& d = *r.description;
  // The main file comes first and the included one after it.
  ASSERT_EQ(d.Files().size(), 2u);
  EXPECT_EQ(d.Files()[0], main);
  EXPECT_EQ(std::filesystem::path(d.Files()[1]).filename(), "colour.gpi");  // found without regard to case
  // The included features take the place of the *Include line: Duplex, ColorMode, Quality, Last.
  // Selections are indexed by these positions, so moving an *Include changes them.
  ASSERT_EQ(d.Features().size(), 4u);
  EXPECT_EQ(d.Features()[1].keyword, "ColorMode");
  EXPECT_EQ(d.Features()[3].keyword, "Last");
  // A feature remembers the file it was read from, not the one that included it.
  EXPECT_EQ(d.Features()[1].where.file.str(), d.Files()[1]);
  ASSERT_EQ(d.Constraints().size(), 1u);
  // Quality.D is the side that states the constraint; `other` is the position of the option it
  // excludes, which At turns back into Duplex.A.
  EXPECT_EQ(d.At(d.Constraints()[0].other).keyword, "A");
}

TEST_F(IncludeTest, ErrorInIncludedFileNamesThatFile) {
  const std::string inc = Write("bad.gpi", "\n\n*Feature: X { *DefaultOption: Q *Option: A }\n");
  const std::string main = Write("model.gpd", std::string(kHeader) + "*Include: \"bad.gpi\"\n");
  const LoadResult r = PrinterDescription::Load(main);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error.file, inc);
  EXPECT_EQ(r.error.line, 3);
  EXPECT_NE(r.error.reason.find("*DefaultOption \"Q\""), std::string::npos) << r.error.ToString();
}

TEST_F(IncludeTest, MissingAndCircularIncludesAreErrorsOfTheIncludingLine) {
  const std::string missing = Write("a.gpd", std::string(kHeader) + "\n*Include: \"nothere.gpi\"\n");
  LoadResult r = PrinterDescription::Load(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error.file, missing);
  EXPECT_EQ(r.error.line, 5);
  EXPECT_NE(r.error.reason.find("cannot open included file \"nothere.gpi\""), std::string::npos);

  // The circle runs from b.gpd to loop.gpi and back to b.gpd.
  Write("loop.gpi", "*Include: \"b.gpd\"\n");
  const std::string b = Write("b.gpd", std::string(kHeader) + "*Include: \"loop.gpi\"\n");
  r = PrinterDescription::Load(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(std::filesystem::path(r.error.file).filename(), "loop.gpi");
  EXPECT_EQ(r.error.line, 1);
  EXPECT_NE(r.error.reason.find("circular"), std::string::npos) << r.error.ToString();
}

TEST(DescriptionLoadTest, MissingFileIsAnErrorWithoutLine) {
  const LoadResult r = PrinterDescription::Load("/nonexistent/cvx/model.gpd");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error.file, "/nonexistent/cvx/model.gpd");
  EXPECT_EQ(r.error.line, 0);
  EXPECT_EQ(r.error.ToString(), "/nonexistent/cvx/model.gpd: " + r.error.reason);
  EXPECT_NE(r.error.reason.find("cannot open"), std::string::npos);

  // A folder exists but is not a description. The reason has to mention that it is a folder, so
  // that it can be told from a missing file.
  const LoadResult folder = PrinterDescription::Load(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error.line, 0);
  EXPECT_NE(folder.error.reason.find("folder"), std::string::npos);
}

}  // namespace
}  // namespace cvx::unidrv
