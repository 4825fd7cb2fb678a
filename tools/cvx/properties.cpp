// cvx properties PRINTER [--set FEATURE=OPTION ...] [--configure] [--png FILE]
//
// The printer's properties (its device settings: the installable options
// and the automatic configuration), shown headless as the printer-properties
// sheet shows them. With --set each option is chosen on the sheet's page of
// items by its keywords, as a person chooses it there; with --configure
// "Automatic Configuration" is chosen "Installed", which asks the printer's
// device what it has (memory, duplex unit, trays, output accessories and
// finishers, the media it knows) and sets the installable options from its
// answers. OK then keeps the settings as the printer's. The rows the sheet
// showed before OK are listed, those the choices changed with what they
// showed before, and the message boxes it showed. A message shown while
// the device is asked tells that it did not answer: the sheet is then
// cancelled, and nothing of the command is kept.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/com/com.h"
#include "platform/unidrv/description.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace cvx::tool {
namespace {

// The item and option texts the sheet shows for FEATURE=OPTION (keywords,
// compared without regard to case).
std::pair<std::u16string, std::u16string> ShownChoice(const cvx::unidrv::PrinterDescription& d,
                                                      const std::string& setting) {
  const size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == setting.size())
    throw Error("--set wants FEATURE=OPTION, not \"" + setting + "\"");
  const std::string feature = setting.substr(0, eq), option = setting.substr(eq + 1);
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  for (const cvx::unidrv::Feature& f : d.Features()) {
    if (!same(f.keyword, feature)) continue;
    std::string list;
    for (size_t i = 0; i < f.RealOptionCount(); ++i) {
      if (same(f.options[i].keyword, option)) return {Wide(f.name), Wide(f.options[i].name)};
      list += (list.empty() ? "" : ", ") + f.options[i].keyword;
    }
    throw Error(f.keyword + " has no option \"" + option + "\" (its options: " + list + ")");
  }
  throw Error("the printer's description has no feature \"" + feature + "\"");
}

int RunProperties(Args& args) {
  std::vector<std::string> sets;
  bool configure = false;
  std::string png;
  auto take = [&] {
    for (;;) {
      if (auto set = args.Option("--set")) sets.push_back(*set);
      else if (auto file = args.Option("--png")) png = *file;
      else if (args.Flag("--configure")) configure = true;
      else break;
    }
  };
  take();
  std::string name = args.NextPrinter();
  take();
  args.Done();

  Printer printer(name);
  const auto d = DescriptionOf(printer);
  std::vector<std::pair<std::u16string, std::u16string>> choices;
  for (const std::string& set : sets) choices.push_back(ShownChoice(*d, set));
  std::u16string command;
  if (configure) {
    choices.push_back(ShownChoice(*d, "AutoConfiguration=INSTALLED"));
    command = choices.back().first;
  }
  if (configure) {
    // The update asks the device through the component; the sheet sets up
    // COM on its own thread as it needs it.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) throw Error("cannot set up COM");
    EnsureDeviceComponent();
    CoUninitialize();
  }

  auto* show = Drawing<decltype(CvxToolPrinterProperties)>("CvxToolPrinterProperties");
  Drawing<decltype(CvxToolAnswerMessageBoxes)>("CvxToolAnswerMessageBoxes")({});
  std::vector<std::string> before, after, boxes;
  std::string why;
  const DWORD error = show(Wide(printer.name()), choices, command, configure, png, &before, &after, &why);
  Drawing<decltype(CvxToolTakeMessageBoxes)>("CvxToolTakeMessageBoxes")(&boxes);
  for (const std::string& box : boxes) printf("message box %s\n", box.c_str());
  fflush(stdout);
  if (error) throw Error("the properties of \"" + printer.name() + "\": " + why + " (" + ErrorText(error) + ")");
  printf("%s: printer properties\n", printer.name().c_str());
  for (const std::string& row : after) printf("  %s\n", row.c_str());
  // what the choices changed, row by row ("Name: Before -> After"); a row
  // is the same row before and after by its name and the names of the
  // groups above it (the rolls' items share their names), and is told with
  // its group where its name alone does not tell it
  struct Row {
    std::string path, parent, label, value;
    bool hasValue;
  };
  auto rows = [](const std::vector<std::string>& shown) {
    std::vector<Row> out;
    std::vector<std::string> groups;
    for (const std::string& text : shown) {
      const size_t indent = text.find_first_not_of(' ');
      const size_t level = indent == std::string::npos ? 0 : indent / 2;
      const size_t colon = text.find(": ");
      const std::string label = text.substr(indent == std::string::npos ? 0 : indent,
                                            colon == std::string::npos ? std::string::npos : colon - indent);
      groups.resize(std::min(groups.size(), level));
      std::string path;
      for (const std::string& g : groups) path += g + " / ";
      out.push_back({path + label, groups.empty() ? "" : groups.back(), label,
                     colon == std::string::npos ? "" : text.substr(colon + 2), colon != std::string::npos});
      groups.resize(level);
      groups.push_back(label);
    }
    return out;
  };
  const std::vector<Row> rowsBefore = rows(before), rowsAfter = rows(after);
  std::vector<std::string> changed;
  for (const Row& row : rowsAfter) {
    auto old = std::find_if(rowsBefore.begin(), rowsBefore.end(), [&](const Row& b) { return b.path == row.path; });
    if (old == rowsBefore.end() || !row.hasValue || (old->hasValue && old->value == row.value)) continue;
    const bool shared = std::count_if(rowsAfter.begin(), rowsAfter.end(),
                                      [&](const Row& r) { return r.label == row.label; }) > 1;
    const std::string name = shared && !row.parent.empty() ? row.parent + " / " + row.label : row.label;
    changed.push_back(name + ": " + old->value + " -> " + row.value);
  }
  if (!changed.empty()) printf("changed\n");
  for (const std::string& line : changed) printf("  %s\n", line.c_str());
  if (!png.empty()) printf("the sheet written to %s\n", png.c_str());
  printf("kept as the printer's properties\n");
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(properties, "properties PRINTER [--set FEATURE=OPTION ...] [--configure] [--png FILE]",
            "show the printer's properties (its installable options); choose options there, or let the printer's "
            "device configure them",
            cvx::tool::RunProperties);
