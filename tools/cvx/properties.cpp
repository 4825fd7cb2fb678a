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
  // what the choices changed, row by row ("Name: Before -> After")
  std::vector<std::string> changed;
  for (const std::string& row : after) {
    const std::string label = row.substr(0, row.find(": "));
    auto old = std::find_if(before.begin(), before.end(),
                            [&](const std::string& b) { return b.substr(0, b.find(": ")) == label; });
    if (old != before.end() && *old != row && row.find(": ") != std::string::npos)
      changed.push_back(label.substr(label.find_first_not_of(' ')) + ": " + old->substr(old->find(": ") + 2) +
                        " -> " + row.substr(row.find(": ") + 2));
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
