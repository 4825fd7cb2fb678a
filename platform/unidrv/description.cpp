// The printer description model: lookups, defaults, constraint queries and
// unit conversions. Reading the file is in description_parser.cpp.
#include "platform/unidrv/description.h"
#include "platform/unidrv/description_internal.h"

#include <algorithm>

namespace cvx::unidrv {

namespace {

// Answers questions about a description already held in memory: keyword lookups, rule checks
// between options, unit conversions and the commands to send for a selection. Features and options
// are addressed by position, and a Selection holds one option position per feature. Feature
// lookups go through a lower-cased map and constraint checks through rule lists kept per option.
// Both are derived from the feature and rule vectors, so they must be rebuilt after those change,
// as RemoveFeature does.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// a * b / c rounded half away from zero; c > 0.
int64_t ScaleRounded(int64_t a, int64_t b, int64_t c) {
  const int64_t n = a * b;
  // Integer division truncates towards zero, so a negative value is negated, rounded and negated
  // back. 5/2 gives (5+1)/2 = 3 and -5/2 gives -3.
  return n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c);
}

// A selection shorter than the feature list is allowed: a feature beyond its end counts as having
// nothing selected.
bool Selected(const Selection& selection, OptionIndex option) {
  return option.feature < selection.size() && selection[option.feature] == option.option;
}

}  // namespace

std::string LowerKeyword(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = LowerAscii(c);
  return key;
}

// Folds byte by byte without building lower-case copies. Bytes outside A to Z, UTF-8 sequences
// included, must match exactly.
bool KeywordEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsMonochromeKeyword(std::string_view keyword) {
  const std::string lower = LowerKeyword(keyword);
  for (std::string_view part : {"mono", "gray", "grey"})
    if (lower.find(part) != std::string::npos) return true;
  return false;
}

std::u16string Widen(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      // A byte that cannot start a sequence costs one replacement character, and decoding resumes
      // at the next byte.
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text becomes a single replacement character. Stopping
    // here keeps the loop below from reading past the end.
    if (i + len > utf8.size()) {
      out.push_back(u'\xFFFD');
      break;
    }
    // Each continuation byte adds its low six bits; the upper two are dropped unchecked, so the
    // caller must pass valid UTF-8.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // Code points above the 16-bit range become a surrogate pair. U+1F600 leaves 0xF600, whose
      // upper part 0x3D gives 0xD83D and lower part 0x200 gives 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string DescriptionError::ToString() const {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  text += ": " + reason;
  return text;
}

// The first match wins when a name is repeated. The pointer refers into `attributes` and lasts
// only while that vector is unchanged.
const Attribute* Option::FindAttribute(std::string_view attribute_name) const {
  for (const Attribute& a : attributes) {
    if (a.name == attribute_name) return &a;
  }
  return nullptr;
}

const Option* Feature::FindOption(std::string_view option_keyword) const {
  const std::optional<size_t> index = OptionIndex(option_keyword);
  return index ? &options[*index] : nullptr;
}

std::optional<size_t> Feature::OptionIndex(std::string_view option_keyword) const {
  for (size_t i = 0; i < options.size(); ++i) {
    if (KeywordEquals(options[i].keyword, option_keyword)) return i;
  }
  return std::nullopt;
}

bool Feature::HasHelpIndexOption() const {
  // A lone option counts as a real choice whatever its keyword, so RealOptionCount does not drop
  // to zero for a non-empty list.
  return options.size() > 1 && options.back().keyword == "HelpIndex";
}

const Attribute* PrinterDescription::FindAttribute(std::string_view name) const {
  for (const Attribute& a : attributes_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

const Feature* PrinterDescription::FindFeature(std::string_view keyword) const {
  const std::optional<size_t> index = FeatureIndex(keyword);
  return index ? &features_[*index] : nullptr;
}

std::optional<size_t> PrinterDescription::FeatureIndex(std::string_view keyword) const {
  // The map's keys are lower-cased by RebuildIndex, so the query must be folded the same way to
  // match.
  const auto it = feature_index_.find(LowerKeyword(keyword));
  if (it == feature_index_.end()) return std::nullopt;
  return it->second;
}

const Option* PrinterDescription::FindOption(std::string_view feature, std::string_view option) const {
  const Feature* f = FindFeature(feature);
  return f ? f->FindOption(option) : nullptr;
}

std::optional<OptionIndex> PrinterDescription::Find(std::string_view feature, std::string_view option) const {
  const std::optional<size_t> f = FeatureIndex(feature);
  if (!f) return std::nullopt;
  const std::optional<size_t> o = features_[*f].OptionIndex(option);
  if (!o) return std::nullopt;
  return OptionIndex{*f, *o};
}

const Option* PrinterDescription::DefaultOption(std::string_view feature) const {
  const Feature* f = FindFeature(feature);
  return f ? &f->Default() : nullptr;
}

std::vector<OptionIndex> PrinterDescription::ConstraintsOf(OptionIndex option) const {
  std::vector<OptionIndex> out;
  for (const Constraint& c : constraints_) {
    const OptionIndex* partner = nullptr;
    if (c.owner == option) partner = &c.other;
    else if (c.other == option) partner = &c.owner;
    // The same pair may be written in both options or more than once; the partner is still listed
    // once, at its first rule.
    if (partner && std::find(out.begin(), out.end(), *partner) == out.end()) out.push_back(*partner);
  }
  return out;
}

Selection PrinterDescription::DefaultSelection() const {
  Selection selection;
  selection.reserve(features_.size());
  for (const Feature& f : features_) selection.push_back(f.default_index);
  return selection;
}

namespace {

// Calls add(o) for each selected option that makes `option` constrained, in
// the order of the rules; stops when add returns true.
template <class Add>
void ForEachReason(const Selection& selection, OptionIndex option, const std::vector<Constraint>& constraints,
                   const std::vector<uint32_t>& constraintRefs, const std::vector<InvalidCombination>& combinations,
                   const std::vector<uint32_t>& combinationRefs, Add add) {
  // `option` itself need not be in the selection: it is treated as chosen and only its partners
  // are tested. That lets callers ask about an option before selecting it.
  for (uint32_t i : constraintRefs) {
    const Constraint& c = constraints[i];
    if (c.owner == option && Selected(selection, c.other) && add(c.other)) return;
    if (c.other == option && Selected(selection, c.owner) && add(c.owner)) return;
  }
  for (uint32_t i : combinationRefs) {
    const InvalidCombination& combination = combinations[i];
    // A combination applies when every member other than `option` is selected. For members A, B
    // and C, asking about A with B and C selected reports both; with only B selected it reports
    // nothing.
    bool complete = true;
    for (const OptionIndex& m : combination.members) {
      if (!(m == option) && !Selected(selection, m)) {
        complete = false;
        break;
      }
    }
    if (!complete) continue;
    for (const OptionIndex& m : combination.members) {
      if (!(m == option) && add(m)) return;
    }
  }
}

}  // namespace

std::vector<OptionIndex> PrinterDescription::WhyConstrained(const Selection& selection, OptionIndex option) const {
  std::vector<OptionIndex> out;
  if (!Indexed(option)) return out;  // no rule names an option the description lacks
  const size_t flat = FlatOption(option);
  ForEachReason(selection, option, constraints_, constraints_of_option_[flat], invalid_combinations_,
                combinations_of_option_[flat], [&out](OptionIndex o) {
                  // One selected option can be the reason in several rules, so repeats are
                  // dropped. Returning false keeps the walk going through the remaining rules.
                  if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
                  return false;
                });
  return out;
}

bool PrinterDescription::IsConstrained(const Selection& selection, OptionIndex option) const {
  if (!Indexed(option)) return false;
  const size_t flat = FlatOption(option);
  bool constrained = false;
  // The lambda's assignment also yields true, which ends the walk at the first reason found.
  ForEachReason(selection, option, constraints_, constraints_of_option_[flat], invalid_combinations_,
                combinations_of_option_[flat], [&constrained](OptionIndex) { return constrained = true; });
  return constrained;
}

std::vector<size_t> PrinterDescription::ConstrainedOptions(const Selection& selection, size_t feature) const {
  std::vector<size_t> out;
  if (feature >= features_.size()) return out;
  for (size_t o = 0; o < features_[feature].options.size(); ++o) {
    if (IsConstrained(selection, {feature, o})) out.push_back(o);
  }
  return out;
}

std::vector<OptionIndex> PrinterDescription::Conflicts(const Selection& selection) const {
  std::vector<OptionIndex> out;
  for (size_t f = 0; f < features_.size() && f < selection.size(); ++f) {
    // An out-of-range entry means no selection for that feature, so there is nothing to test.
    if (selection[f] >= features_[f].options.size()) continue;
    const OptionIndex selected{f, selection[f]};
    // Rules are indexed under both of their options, so when two selected options exclude each
    // other, both are reported.
    if (IsConstrained(selection, selected)) out.push_back(selected);
  }
  return out;
}

// An inch is 25400 microns. At 600 master units per inch, one unit is 42.33 microns and comes back
// as 42.
int64_t PrinterDescription::ToMicronsX(int64_t units) const { return ScaleRounded(units, 25400, master_units_.x); }

int64_t PrinterDescription::ToMicronsY(int64_t units) const { return ScaleRounded(units, 25400, master_units_.y); }

UnitPair PrinterDescription::ToTenthsOfMillimetre(UnitPair units) const {
  // An inch is 254 tenths of a millimetre: 10200 units at 1200 per inch give 2159.
  return {ScaleRounded(units.x, 254, master_units_.x), ScaleRounded(units.y, 254, master_units_.y)};
}

bool PrinterDescription::RemoveFeature(std::string_view keyword) {
  const std::optional<size_t> index = FeatureIndex(keyword);
  if (!index) return false;
  const size_t removed = *index;
  auto names_removed = [removed](const OptionIndex& o) { return o.feature == removed; };
  auto renumber = [removed](OptionIndex& o) {
    if (o.feature > removed) --o.feature;
  };
  // Rules naming the feature must go before renumbering; once the features shift down, its old
  // index would mean the next feature.
  std::erase_if(constraints_, [&](const Constraint& c) { return names_removed(c.owner) || names_removed(c.other); });
  std::erase_if(invalid_combinations_, [&](const InvalidCombination& c) {
    return std::any_of(c.members.begin(), c.members.end(), names_removed);
  });
  // Later features move down by one. After removing feature 2, a rule on feature 4 names feature
  // 3, while one on feature 1 is unchanged. Selections made before the removal no longer line up
  // with the features.
  for (Constraint& c : constraints_) {
    renumber(c.owner);
    renumber(c.other);
  }
  for (InvalidCombination& c : invalid_combinations_) {
    for (OptionIndex& m : c.members) renumber(m);
  }
  features_.erase(features_.begin() + static_cast<std::ptrdiff_t>(removed));
  // Must follow the erase, since both the keyword map and the rule lists are built from the new
  // positions.
  RebuildIndex();
  return true;
}

void PrinterDescription::RebuildIndex() {
  feature_index_.clear();
  // emplace keeps an existing entry, so of two features whose keywords differ only in case, the
  // first is the one found.
  for (size_t i = 0; i < features_.size(); ++i) feature_index_.emplace(LowerKeyword(features_[i].keyword), i);
  RebuildConstraintIndex();
}

void PrinterDescription::RebuildConstraintIndex() {
  option_base_.assign(features_.size() + 1, 0);
  constraints_of_option_.clear();
  combinations_of_option_.clear();
  // Running totals give each option one flat number. Features with 3, 2 and 4 options get bases 0,
  // 3, 5 and a final 9, so option 1 of feature 1 is number 4. The extra last entry is the total
  // and lets Indexed measure the last feature.
  for (size_t f = 0; f < features_.size(); ++f) option_base_[f + 1] = option_base_[f] + features_[f].options.size();
  constraints_of_option_.assign(option_base_.back(), {});
  combinations_of_option_.assign(option_base_.back(), {});
  for (size_t i = 0; i < constraints_.size(); ++i) {
    const Constraint& c = constraints_[i];
    if (Indexed(c.owner)) constraints_of_option_[FlatOption(c.owner)].push_back(uint32_t(i));
    // A rule pairing an option with itself is listed once. Positions outside the feature list are
    // skipped, as they have no list to go into.
    if (Indexed(c.other) && !(c.other == c.owner)) constraints_of_option_[FlatOption(c.other)].push_back(uint32_t(i));
  }
  for (size_t i = 0; i < invalid_combinations_.size(); ++i) {
    for (const OptionIndex& m : invalid_combinations_[i].members) {
      if (!Indexed(m)) continue;
      std::vector<uint32_t>& list = combinations_of_option_[FlatOption(m)];
      // Combinations are visited in rising order, so a repeated member can only have left `i` at
      // the end of the list; checking the last entry is enough.
      if (list.empty() || list.back() != uint32_t(i)) list.push_back(uint32_t(i));
    }
  }
}

// ---- printer commands

namespace {
// A name's position is the number stored in CommandPart::variable and Command::params. Inserting
// or reordering names would change what existing numbers mean.
constexpr const char* kStandardVariables[] = {
    "NumOfDataBytes", "RasterDataWidthInBytes", "RasterDataHeightInPixels", "NumOfCopies", "PrintDirInCCDegrees",
    "DestX", "DestY", "DestXRel", "DestYRel", "LinefeedSpacing", "RectXSize", "RectYSize", "GrayPercentage",
    "NextGlyph", "GlyphID", "FontHeight", "FontWidth", "FontBold", "FontItalic", "FontUnderline", "FontStrikeThru",
    "CurrentFontID", "TextYRes", "TextXRes", "GraphicsYRes", "GraphicsXRes", "Rop3", "RedValue", "GreenValue",
    "BlueValue", "PaletteIndexToProgram", "CurrentPaletteIndex", "PatternBrushType", "PatternBrushID",
    "PatternBrushSize", "CursorOriginX", "CursorOriginY", "PageNumber", "PhysPaperLength", "PhysPaperWidth",
};
}  // namespace

std::optional<int> StandardVariableIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kStandardVariables); ++i)
    if (name == kStandardVariables[i]) return static_cast<int>(i);
  return std::nullopt;
}

std::string_view StandardVariableName(int index) {
  // An unknown number, including the -1 of a literal part, gives an empty name.
  if (index < 0 || static_cast<size_t>(index) >= std::size(kStandardVariables)) return {};
  return kStandardVariables[index];
}

std::string Command::Literal() const {
  std::string out;
  for (const CommandPart& p : parts)
    if (p.variable < 0) out += p.bytes;
  return out;
}

// Searches the model's own commands only; those that select an option are kept in the options.
const Command* PrinterDescription::FindCommand(std::string_view name) const {
  for (const Command& c : commands_)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<const Command*> PrinterDescription::SectionCommands(const Selection& selection,
                                                                CommandSection section) const {
  std::vector<const Command*> out;
  // A command without a section compares unequal to every section and so is left out here.
  for (const Command& c : commands_)
    if (c.section == section) out.push_back(&c);
  // A missing or out-of-range entry falls back to the feature's default, unlike the constraint
  // checks, where it counts as nothing selected.
  const auto selected = [&](size_t f) {
    return f < selection.size() && selection[f] < features_[f].options.size() ? selection[f]
                                                                               : features_[f].default_index;
  };
  const auto held_back = [&](const Command& c) {
    for (const auto& [feature, option] : c.unless_selected) {
      const std::optional<size_t> f = FeatureIndex(feature);
      // A named feature the model lacks cannot hold the command back. The comparison uses the
      // effective option, so a default standing in for a missing entry counts too.
      if (f && KeywordEquals(features_[*f].options[selected(*f)].keyword, option)) return true;
    }
    return false;
  };
  for (size_t f = 0; f < features_.size(); ++f)
    for (const Command& c : features_[f].options[selected(f)].commands)
      if (c.section == section && !held_back(c)) out.push_back(&c);
  // Stability settles ties by the order of collection. A model command of order 10 followed by
  // option commands of orders 10 and 5 comes out as option 5, model 10, option 10. The pointers
  // refer into the description, so it must outlive the list unchanged.
  std::stable_sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->order < b->order; });
  return out;
}

}  // namespace cvx::unidrv
