// The printer description of the universal driver: the features a printer
// model offers, their options, defaults, constraints and model attributes,
// read from the model's description file (a text file in the style of the
// generic printer description files, see description_format.md).
//
// The UI core answers DrvGetDriverSetting, EnumFeatures/EnumOptions and the
// constraint queries from this model; the render core reads paper sizes,
// resolutions and model attributes from it; the spooler answers
// DeviceCapabilities and default DEVMODEs from it until a driver UI exists.
//
// Feature and option keywords are compared without regard to case (ASCII);
// attribute names are compared exactly. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvx::unidrv {

// The name of a file a description was read from, held once and shared by
// every location in that file.
class SourceFileName {
 public:
  SourceFileName() = default;
  SourceFileName(std::string name) : name_(std::make_shared<const std::string>(std::move(name))) {}
  const std::string& str() const { return name_ ? *name_ : Empty(); }
  bool operator==(const SourceFileName& other) const { return name_ == other.name_ || str() == other.str(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> name_;
};

// Where something was read: the file as named to the parser and a 1-based line.
struct SourceLocation {
  SourceFileName file;
  int line = 0;
  bool operator==(const SourceLocation&) const = default;
};

// Why a description could not be read. line is 0 when the error is not tied
// to a line (for example a file that cannot be opened).
struct DescriptionError {
  std::string file;
  int line = 0;
  std::string reason;

  // "file:line: reason", or "file: reason" without a line.
  std::string ToString() const;
};

// PAIR(x, y) of the description: sizes and offsets in master units, or a
// resolution in dots per inch.
struct UnitPair {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const UnitPair&) const = default;
};

// An attribute value as written.
struct Value {
  enum class Kind { kString, kWord, kPair, kList };
  Kind kind = Kind::kWord;
  std::string text;                 // kString: the text; kWord: the word
  UnitPair pair;                    // kPair
  std::vector<std::string> items;   // kList: the items as written
  bool operator==(const Value&) const = default;
};

struct Attribute {
  std::string name;  // without "*" and ":"
  Value value;
  SourceLocation where;
  bool operator==(const Attribute&) const = default;
};

enum class FeatureType { kDocument, kPrinter, kJob };

// The points of a job at which the render core sends the commands that have
// an *Order, in the order they come.
enum class CommandSection { kJobSetup, kDocSetup, kPageSetup, kPageFinish, kDocFinish, kJobFinish };

// A piece of a command's bytes: literal bytes, or the decimal value of a
// standard variable at the time the command is sent.
struct CommandPart {
  std::string bytes;   // when variable < 0
  int variable = -1;   // StandardVariableIndex of the value
  bool operator==(const CommandPart&) const = default;
};

// A printer command (*Command: Name { ... }): the bytes of *Cmd, or a
// callback into the render plug-in (*CallbackID with the standard variables
// of *Params as its parameters).
struct Command {
  std::string name;                        // CmdStartJob, CmdSelect, ...
  std::optional<CommandSection> section;   // *Order: SECTION.n; none: sent on demand
  int order = 0;
  std::vector<CommandPart> parts;          // *Cmd, empty for a callback
  std::optional<uint32_t> callback_id;     // *CallbackID
  std::vector<int> params;                 // variables: *Params of a callback, those of *Cmd in their order
  bool no_page_eject = false;              // *NoPageEject?: sending it does not eject the sheet
  // *UnlessSelected: options (feature and option keyword) of other features
  // while one of which is selected the command is not sent: a setting two
  // features make sends one command, that of the feature that decides.
  std::vector<std::pair<std::string, std::string>> unless_selected;
  SourceLocation where;

  bool operator==(const Command&) const = default;
  bool IsCallback() const { return callback_id.has_value(); }
  // The bytes of a command without variables (the literal parts joined).
  std::string Literal() const;
};

// The standard variables commands may name: the render core's helper
// indices (NumOfDataBytes 0 ... PageNumber 37), then the sizes the core
// keeps itself (PhysPaperLength, PhysPaperWidth). Names compare exactly.
std::optional<int> StandardVariableIndex(std::string_view name);
std::string_view StandardVariableName(int index);
enum class PrinterType { kPage, kSerial, kTty };

struct Option {
  std::string keyword;
  std::string name;   // *Name (may be empty: the driver names such options itself)
  int name_id = 0;    // *rcNameID, 0 when none
  SourceLocation where;

  // PaperSize: size of the sheet; printable area and its origin (when not
  // given, the whole sheet). A custom size has min_size/max_size instead.
  std::optional<UnitPair> page_dimensions;
  std::optional<UnitPair> printable_area;
  std::optional<UnitPair> printable_origin;
  std::optional<UnitPair> min_size;
  std::optional<UnitPair> max_size;
  std::optional<int64_t> max_printable_width;
  // Resolution: dots per inch (graphics and text).
  std::optional<UnitPair> dpi;
  std::optional<UnitPair> text_dpi;
  // DEVMODE ids: dmPaperSize (PaperSize), dmDefaultSource (InputBin),
  // dmMediaType (MediaType). Standard keywords (LETTER, A4, FORMSOURCE, ...)
  // have their standard id unless the description gives one.
  std::optional<int> paper_id;
  std::optional<int> bin_id;
  std::optional<int> media_type_id;

  // Every attribute of the option as written, *Constraints included.
  std::vector<Attribute> attributes;
  // The commands that select this option (CmdSelect).
  std::vector<Command> commands;

  bool operator==(const Option&) const = default;
  bool IsCustomSize() const { return min_size.has_value(); }
  // *Name, or the keyword when the option has no name text.
  const std::string& DisplayText() const { return name.empty() ? keyword : name; }
  const Attribute* FindAttribute(std::string_view attribute_name) const;
};

struct Feature {
  std::string keyword;
  std::string name;   // *Name (may be empty)
  int name_id = 0;    // *rcNameID, 0 when none
  FeatureType type = FeatureType::kDocument;
  bool installable = false;         // *Installable?: TRUE
  bool conceal_from_ui = false;     // *ConcealFromUI?: TRUE
  size_t default_index = 0;         // *DefaultOption
  std::vector<Option> options;      // in the order written; never empty
  std::vector<Attribute> attributes;
  SourceLocation where;

  bool operator==(const Feature&) const = default;
  const Option* FindOption(std::string_view option_keyword) const;
  std::optional<size_t> OptionIndex(std::string_view option_keyword) const;
  const Option& Default() const { return options[default_index]; }
  // The option list ends with the help entry "HelpIndex" (exact spelling):
  // the last option is not a real choice.
  bool HasHelpIndexOption() const;
  size_t RealOptionCount() const { return options.size() - (HasHelpIndexOption() ? 1 : 0); }
  const std::string& DisplayText() const { return name.empty() ? keyword : name; }
};

// An option by position: feature index and option index within the feature.
struct OptionIndex {
  size_t feature = 0;
  size_t option = 0;
  bool operator==(const OptionIndex&) const = default;
};

// *Constraints in option `owner`: owner and `other` cannot both be selected.
struct Constraint {
  OptionIndex owner;
  OptionIndex other;
  SourceLocation where;
  bool operator==(const Constraint&) const = default;
};

// *InvalidCombination: these options cannot all be selected at once.
struct InvalidCombination {
  std::vector<OptionIndex> members;
  SourceLocation where;
  bool operator==(const InvalidCombination&) const = default;
};

// One selected option index per feature, in feature order.
using Selection = std::vector<size_t>;

class PrinterDescription;

struct LoadResult {
  std::unique_ptr<PrinterDescription> description;  // null on failure
  DescriptionError error;                           // set on failure
  explicit operator bool() const { return description != nullptr; }
};

class PrinterDescription {
 public:
  // Reads the description file at `path` (a native path) and the files it
  // includes (plain file names in the same folder). A description kept in
  // the system folder is read from its parsed form beside it (<name>.bud)
  // while that form is sound and every source file is unchanged; otherwise
  // the text is parsed and the parsed form written anew (description_format.md).
  static LoadResult Load(const std::string& path);
  // The same description, read once per process and shared by every caller
  // while each of its source files keeps its bytes (a changed or moved file
  // reads it anew). NULL, with *error set when given, when it cannot be read.
  static std::shared_ptr<const PrinterDescription> LoadShared(const std::string& path,
                                                              DescriptionError* error = nullptr);
  // The file that holds the parsed form of the description at `path`; empty
  // for a description outside the system folder (never cached).
  static std::string CachePath(const std::string& path);
  // Reads a description from text; `path` names it in errors and gives the
  // folder for *Include.
  static LoadResult Parse(std::string_view text, const std::string& path);

  // ---- model attributes
  const std::string& ModelName() const { return model_name_; }
  PrinterType GetPrinterType() const { return printer_type_; }
  // Master units per inch, x and y.
  UnitPair MasterUnits() const { return master_units_; }
  // *ResourceDLL, empty when none.
  const std::string& ResourceDll() const { return resource_dll_; }
  // *MaxCopies, 1 when not given.
  int MaxCopies() const { return max_copies_; }
  // *LandscapeGrxRotation in degrees: 90 (LANDSCAPE_CC90, also when not
  // given), 270 (LANDSCAPE_CC270) or 0 (NONE).
  int LandscapeRotation() const { return landscape_rotation_; }
  // Every root attribute as written (*Include and *InvalidCombination too).
  const std::vector<Attribute>& Attributes() const { return attributes_; }
  const Attribute* FindAttribute(std::string_view name) const;
  // The files read: the description first, then the included ones.
  const std::vector<std::string>& Files() const { return files_; }

  // ---- features and options
  const std::vector<Feature>& Features() const { return features_; }
  const Feature* FindFeature(std::string_view keyword) const;
  std::optional<size_t> FeatureIndex(std::string_view keyword) const;
  const Option* FindOption(std::string_view feature, std::string_view option) const;
  std::optional<OptionIndex> Find(std::string_view feature, std::string_view option) const;
  const Option* DefaultOption(std::string_view feature) const;
  const Option& At(OptionIndex index) const { return features_[index.feature].options[index.option]; }

  // ---- printer commands
  // The model's own commands (CmdStartJob, CmdEndPage, CmdCopies, ...), in the order written.
  const std::vector<Command>& Commands() const { return commands_; }
  const Command* FindCommand(std::string_view name) const;
  // What the core sends at a point of the job for a selection: the model's
  // commands of that section and the CmdSelect of every selected option in
  // it, by their order numbers (the model's commands first among equals, then
  // the features in their order).
  std::vector<const Command*> SectionCommands(const Selection& selection, CommandSection section) const;

  // ---- constraints
  const std::vector<Constraint>& Constraints() const { return constraints_; }
  const std::vector<InvalidCombination>& InvalidCombinations() const { return invalid_combinations_; }
  // The options that a *Constraints pairs with `option`, in either direction.
  std::vector<OptionIndex> ConstraintsOf(OptionIndex option) const;

  // The defaults of every feature.
  Selection DefaultSelection() const;
  // Whether `option` cannot be selected together with the rest of
  // `selection` (the option's own feature is left out of the comparison).
  // Entries of a selection that are out of range count as no selection.
  bool IsConstrained(const Selection& selection, OptionIndex option) const;
  // The selected options that make `option` constrained: the partners of
  // its *Constraints and the other members of a complete invalid combination.
  std::vector<OptionIndex> WhyConstrained(const Selection& selection, OptionIndex option) const;
  // The options of `feature` that are constrained under `selection`.
  std::vector<size_t> ConstrainedOptions(const Selection& selection, size_t feature) const;
  // The selected options that are constrained by the rest of the selection.
  std::vector<OptionIndex> Conflicts(const Selection& selection) const;

  // ---- units (results rounded to the nearest whole unit)
  int64_t ToMicronsX(int64_t units) const;
  int64_t ToMicronsY(int64_t units) const;
  UnitPair ToMicrons(UnitPair units) const { return {ToMicronsX(units.x), ToMicronsY(units.y)}; }
  // Tenths of a millimetre, as DEVMODE and DC_PAPERSIZE carry sizes.
  UnitPair ToTenthsOfMillimetre(UnitPair units) const;

  // Drops a feature together with every constraint that names it. For
  // tests that need a model without a feature; FALSE when there is none.
  bool RemoveFeature(std::string_view keyword);

  // Two descriptions are equal when everything read, source places included, is.
  bool operator==(const PrinterDescription&) const = default;

 private:
  friend class DescriptionParser;
  friend class DescriptionCacheReader;
  void RebuildIndex();
  // The constraints and invalid combinations naming each option, so that a
  // question about one option looks at its own rules only.
  void RebuildConstraintIndex();
  size_t FlatOption(OptionIndex option) const { return option_base_[option.feature] + option.option; }
  bool Indexed(OptionIndex option) const {
    return option.feature + 1 < option_base_.size() &&
           option.option < option_base_[option.feature + 1] - option_base_[option.feature];
  }

  std::string model_name_;
  PrinterType printer_type_ = PrinterType::kPage;
  UnitPair master_units_;
  std::string resource_dll_;
  int max_copies_ = 1;
  int landscape_rotation_ = 90;
  std::vector<Attribute> attributes_;
  std::vector<std::string> files_;
  std::vector<Feature> features_;
  std::vector<Command> commands_;
  std::map<std::string, size_t> feature_index_;  // lower-case keyword -> index
  std::vector<Constraint> constraints_;
  std::vector<InvalidCombination> invalid_combinations_;
  // Made from the above by RebuildConstraintIndex: each feature's first
  // place in the flat option numbering, and by flat option the constraints
  // and the invalid combinations that name it, in their order.
  std::vector<size_t> option_base_;
  std::vector<std::vector<uint32_t>> constraints_of_option_;
  std::vector<std::vector<uint32_t>> combinations_of_option_;
};

// ASCII case-insensitive comparison, as keywords are compared.
bool KeywordEquals(std::string_view a, std::string_view b);
// Whether an option keyword of a colour feature ("ColorMode" and its kin)
// names a monochrome choice: it holds "mono", "gray" or "grey" in any case
// ("Mono", "GRAYSCALE", "Grey_8bpp").
bool IsMonochromeKeyword(std::string_view keyword);
// UTF-16 form of a UTF-8 text (the parser only accepts valid UTF-8).
std::u16string Widen(std::string_view utf8);

}  // namespace cvx::unidrv
