// cvx prefs: the printing-preferences sheet of a printer, shown headless.
// Without choices it lists the sheet's pages, its items and the settings of
// the DEVMODE it gives back; with --set FEATURE=OPTION (by keyword, any number)
// it picks each option on the sheet as a person would (a setting whose item
// the sheet does not show is set in the DEVMODE the sheet opens on, as a
// program would hand it over), presses OK and stores the result as the
// printer's default DEVMODE, or as the user's own (--user, or once the user
// has their own: the sheet opens on them, as a program's document
// properties do, and cvx print starts from them). --printer opens on the
// printer's defaults and keeps the result there whatever the user keeps;
// --forget-user drops the user's own defaults. A choice may bring up a message box (the
// sheet's rules asking the user): --answer ok|cancel answers the next one
// (any number, in order; a box without an answer gets its default button),
// and every box shown is listed. --quickset NAME picks that printing
// shortcut (a quick set) in the list of the sheet's Printing Shortcuts page
// before the other choices; the result is stored the same way. After the
// choices, --delete-shortcut NAME picks a custom shortcut there and deletes
// it, and --save-shortcut NAME saves the settings (changed by the choices)
// as a new custom shortcut. The page's shortcut list, the sheet's quick sets
// by name, is listed as it shows before OK (--shortcuts asks for nothing
// more). --set PaperSize=WIDTHxLENGTH (millimetres) is the user's own custom
// size, handed to the sheet in the DEVMODE it opens on, as a program hands
// over a custom size. --page TITLE shows that page of the sheet before OK;
// --png FILE writes a picture of the sheet as it then shows, --controls
// lists the page's visible controls, and --press CONTROL presses a control
// of the page (by caption or id) and pictures or lists the dialog it opens
// instead (the dialog is then closed unchanged). --choose CONTROL=VALUE sets
// a control of that page first as a person sets it (a summary item of the
// Printing Shortcuts page by its label: "Paper type=Premium Inkjet Paper",
// "Copies=3"); the sheet then keeps the settings with OK.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/selection.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"
#include "tools/cvx/printjob/corepart.h"
#include "tools/cvx/printjob/papers.h"
#include "tools/cvx/printjob/settings_rules.h"
#include "tools/cvx/printjob/storeddefaults.h"

namespace cvx::tool {
namespace {

using cvx::unidrv::Feature;
using cvx::unidrv::PrinterDescription;


// Tenths of a millimetre as millimetres ("200", "215.9").
std::string TenthsAsMillimetres(long tenths) {
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

// A custom size of the user's own: the PaperSize option that takes it, and
// its width and length in tenths of a millimetre.
struct CustomSize {
  cvx::unidrv::OptionIndex choice;
  SHORT width = 0, length = 0;
  std::string given;  // as the command line gave it
};

// The defaults the sheet opens on (PrinterDefaults): the user's own when
// they stored some, else the printer's; with `printersOwn` the printer's
// always.
std::vector<uint8_t> SheetDefaults(const Printer& p, bool printersOwn) {
  std::vector<uint8_t> dm = PrinterDefaults(p.get(), printersOwn);
  if (dm.empty()) throw Error("the printer has no default settings");
  return dm;
}

// The defaults (or `base`, a DEVMODE made from them) with the
// given choices made in the public fields and the core's part (and the
// custom size, when one is given, as the paper); the driver's own part is
// kept as it is.
std::vector<uint8_t> StartingDevmode(const Printer& p, const PrinterDescription& d,
                                     const std::vector<cvx::unidrv::OptionIndex>& preset, std::vector<uint8_t> base,
                                     const std::optional<CustomSize>& custom, bool printersOwn) {
  if (base.empty()) base = SheetDefaults(p, printersOwn);
  const auto* in = reinterpret_cast<const DEVMODEW*>(base.data());
  const uint8_t* bytes = base.data();
  const size_t size = base.size();
  cvx::unidrv::Selection sel = cvx::unidrv::SelectionFromDevmode(d, in, size);
  std::map<std::string, std::string> presetOptions;
  for (const cvx::unidrv::OptionIndex& c : preset) {
    sel[c.feature] = c.option;
    presetOptions[d.Features()[c.feature].keyword] = d.Features()[c.feature].options[c.option].keyword;
  }
  // A grey option handed over brings the printer's other grey options with
  // it, as the settings' grey word goes with them all.
  if (const std::optional<bool> gray = GrayAsked(presetOptions)) {
    SelectionColorOptions colours(d, &sel);
    CVSetPrintInGray(nullptr, &colours, *gray);
  }
  if (custom) sel[custom->choice.feature] = custom->choice.option;
  std::vector<uint8_t> dm(bytes, bytes + in->dmSize);
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  if (custom) {
    const cvx::unidrv::Option& o = d.Features()[custom->choice.feature].options[custom->choice.option];
    pub->dmPaperSize = static_cast<SHORT>(o.paper_id.value_or(DMPAPER_USER));
    pub->dmPaperWidth = custom->width;
    pub->dmPaperLength = custom->length;
    memset(pub->dmFormName, 0, sizeof pub->dmFormName);
    pub->dmFields = (pub->dmFields | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH) & ~DWORD(DM_FORMNAME);
  }
  cvx::unidrv::PublicFieldsFromSelection(d, sel, pub);
  std::vector<uint8_t> core = cvx::unidrv::EncodeCorePart(d, sel, cvx::unidrv::FeatureScope::kDocument);
  // the core's own entries (page order, booklet) that the selection does not hold
  size_t at = 0, cb = 0;
  if (cvx::unidrv::FindCoreDevmodePart(bytes, size, &at, &cb)) core = MergedCorePart(d, core, bytes + at, cb, {});
  dm.insert(dm.end(), core.begin(), core.end());
  if (cvx::unidrv::FindPluginDevmodePart(bytes, size, &at, &cb)) dm.insert(dm.end(), bytes + at, bytes + at + cb);
  reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = static_cast<WORD>(dm.size() - in->dmSize);
  return dm;
}

std::string OptionList(const Feature& f) {
  std::string list;
  for (size_t i = 0; i < f.RealOptionCount(); ++i) list += (i ? ", " : "") + f.options[i].keyword;
  return list;
}

// IDOK and IDCANCEL of the message boxes.
int BoxAnswer(const std::string& text) {
  if (text == "ok") return 1;
  if (text == "cancel") return 2;
  throw Error("--answer wants ok or cancel, not \"" + text + "\"");
}

int RunPrefs(Args& args) {
  std::vector<std::string> sets;
  std::vector<int> answers;
  std::string quickSet, png, saveShortcut, deleteShortcut, page, press;
  std::vector<std::pair<std::u16string, std::u16string>> choose;
  auto take = [&] {
    for (;;) {
      if (auto set = args.Option("--set")) sets.push_back(*set);
      else if (auto qs = args.Option("--quickset")) {
        if (qs->empty()) throw Error("--quickset wants the name of a quick set");
        quickSet = *qs;
      } else if (auto save = args.Option("--save-shortcut")) {
        if (save->empty()) throw Error("--save-shortcut wants the name of the new shortcut");
        saveShortcut = *save;
      } else if (auto remove = args.Option("--delete-shortcut")) {
        if (remove->empty()) throw Error("--delete-shortcut wants the name of a custom shortcut");
        deleteShortcut = *remove;
      } else if (auto file = args.Option("--png")) {
        if (file->empty()) throw Error("--png wants the name of a PNG file");
        png = *file;
      } else if (auto title = args.Option("--page")) {
        if (title->empty()) throw Error("--page wants the title of a page");
        page = *title;
      } else if (auto choice = args.Option("--choose")) {
        const size_t eq = choice->find('=');
        if (eq == std::string::npos || eq == 0)
          throw Error("--choose wants CONTROL=VALUE (a control of the page by its caption or id), not \"" + *choice +
                      "\"");
        choose.emplace_back(Wide(choice->substr(0, eq)), Wide(choice->substr(eq + 1)));
      } else if (auto control = args.Option("--press")) {
        if (control->empty()) throw Error("--press wants the caption or the id of a control");
        press = *control;
      }
      else if (auto answer = args.Option("--answer")) answers.push_back(BoxAnswer(*answer));
      else break;
    }
  };
  take();
  bool options = args.Flag("--options");
  bool controls = args.Flag("--controls");
  bool user = args.Flag("--user");
  bool printersOwn = args.Flag("--printer");
  bool forgetUser = args.Flag("--forget-user");
  args.Flag("--shortcuts");  // the shortcut list is always listed
  std::string name = args.NextPrinter();
  take();
  options |= args.Flag("--options");
  controls |= args.Flag("--controls");
  user |= args.Flag("--user");
  printersOwn |= args.Flag("--printer");
  forgetUser |= args.Flag("--forget-user");
  args.Flag("--shortcuts");
  args.Done();
  if (!press.empty() && png.empty() && !controls)
    throw Error("--press shows a dialog: give --png FILE, --controls or both");
  if (user && printersOwn) throw Error("--user and --printer name two different defaults: give one");
  const bool choosing = !sets.empty() || !quickSet.empty() || !saveShortcut.empty() || !deleteShortcut.empty() ||
                        !choose.empty() || !answers.empty();
  if (forgetUser && (user || printersOwn || choosing))
    throw Error("--forget-user only drops your own defaults (the sheet then shows the printer's): make choices in "
                "another run");

  Printer printer(name);
  // Dropped before the sheet opens, which then opens on the printer's.
  bool forgotten = false;
  if (forgetUser && !StoredDefaults(printer.get(), 9).empty()) {
    PRINTER_INFO_9W none{nullptr};
    if (!SetPrinterW(printer.get(), 9, reinterpret_cast<LPBYTE>(&none), 0))
      throw Error("cannot drop your own defaults: " + ErrorText(GetLastError()));
    forgotten = true;
  }
  auto defaults = [&] { return SheetDefaults(printer, printersOwn); };
  auto d = DescriptionOf(printer);
  std::vector<CvxToolPrefsChoice> choices;
  std::vector<cvx::unidrv::OptionIndex> chosen;
  // The added forms the printer takes, as the sheet lists them.
  const std::vector<cvx::spooler::CustomSizeForm> forms = cvx::spooler::CustomSizeForms(*d);
  std::vector<std::u16string> chosenForms;
  std::optional<CustomSize> custom;
  // The settings cvx sets are the options of cvx print's list (the same for
  // both commands). Those the sheet's items offer are picked on it, as a
  // person picks them, so that its rules see the change; the others (the
  // application's fields, the driver's own settings, and the features the
  // driver derives its settings from) go into the job's DEVMODE the sheet
  // opens on, made as cvx print makes it.
  std::vector<PrintOptionInfo> list;
  if (!sets.empty()) {
    std::string listError;
    Drawing<decltype(CvxToolPrintOptions)>("CvxToolPrintOptions")(name, &list, &listError);
    if (list.empty()) throw Error(listError);
  }
  const std::vector<std::string> locks = AdministratorLocks(printer.get());
  // The printer's settings with what is installed in it, which decide the
  // options that do nothing on it.
  cvx::unidrv::Selection current;
  if (!sets.empty()) {
    const std::vector<uint8_t> start = defaults();
    current = cvx::unidrv::SelectionFromDevmode(*d, reinterpret_cast<const DEVMODEW*>(start.data()), start.size());
    if (DWORD e = cvx::unidrv::ApplyPrinterSettings(*d, Wide(printer.name()), &current))
      throw Error("the printer's saved properties cannot be read (error " + std::to_string(e) + ")");
  }
  std::vector<PrintOption> jobOptions;
  // per choice on the sheet, the option of the list it is (empty: none)
  std::vector<PrintOption> choiceOption;
  std::map<std::string, std::string> given;  // by feature, as given
  for (const std::string& set : sets) {
    size_t eq = set.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == set.size())
      throw Error("--set wants FEATURE=OPTION, not \"" + set + "\"");
    std::string feature = set.substr(0, eq), option = set.substr(eq + 1);
    auto info = std::find_if(list.begin(), list.end(), [&](const PrintOptionInfo& o) {
      return cvx::base::EqualsNoCase(Wide(o.feature), Wide(feature));
    });
    if (info != list.end()) feature = info->feature;
    else if (const Feature* named = d->FindFeature(feature)) feature = named->keyword;
    // (refused as cvx print refuses it)
    if (std::string why = NotActingRefusal(*d, current, feature, option, printer.name()); !why.empty())
      throw Error(why + "; nothing was stored");
    if (std::string lock = LockOn(locks, feature); !lock.empty())
      throw Error(LockRefusal(feature, lock, printer.name()) + "; nothing was stored");
    given[feature] = option;
    const Feature* f = d->FindFeature(feature);
    // (the print quality is made as cvx print makes it: with the quality
    // group and the slider's position the pages take it from)
    static const char* const kThroughTheJob[] = {"CVOutputOrderReverse",
                                                 "CVScaleToPaper",  "CVPosterPrintingOptionSUI",
                                                 "CVPrintOnBothSidesManually", "PrintQuality"};
    if (info != list.end() && (!f || std::any_of(std::begin(kThroughTheJob), std::end(kThroughTheJob),
                                                 [&](const char* k) { return feature == k; }))) {
      jobOptions.emplace_back(feature, option);
      continue;
    }
    if (!f) throw Error("the printer has no setting \"" + feature + "\" (cvx print \"" + printer.name() + "\" --help lists them)");
    // (a feature the description conceals from the sheet is handed over in
    // the DEVMODE it opens on, as a program hands over its settings)
    if (cvx::unidrv::IsPrinterFeature(*f))
      throw Error("\"" + f->keyword + "\" is not a setting of the printing preferences");
    auto oi = f->OptionIndex(option);
    if ((!oi || *oi >= f->RealOptionCount()) && f->keyword == "PaperSize") {
      // a form added to the spooler, listed on the sheet after the papers
      std::string refusal;
      auto slot = AddedForm(printer.get(), *d, forms, option, printer.name(), &refusal);
      if (!refusal.empty()) throw Error(refusal);
      if (slot) {
        choices.push_back({cvx::unidrv::Widen(f->DisplayText()), (LONG)(f->RealOptionCount() + *slot), {}});
        chosen.push_back({*d->FeatureIndex(f->keyword), forms[*slot].option});
        chosenForms.push_back(forms[*slot].name);
        choiceOption.emplace_back();  // (an added form is the sheet's to set)
        continue;
      }
      // a custom size of the user's own, WIDTHxLENGTH in millimetres
      LONG width = 0, length = 0;
      if (ParseSize(option, &width, &length)) {
        const long w = (width + 50) / 100, l = (length + 50) / 100;  // tenths of a millimetre
        auto takes = w <= 0x7FFF && l <= 0x7FFF ? cvx::unidrv::CustomSizeOption(*d, w, l) : std::nullopt;
        if (!takes) throw Error(FormRefusal(*d, *f, "", w, l, printer.name(), option));
        custom = CustomSize{{*d->FeatureIndex(f->keyword), *takes}, (SHORT)w, (SHORT)l, option};
        continue;
      }
    }
    if (!oi || *oi >= f->RealOptionCount())
      throw Error("\"" + f->keyword + "\" has no option \"" + option + "\" (" + OptionList(*f) +
                  (f->keyword == "PaperSize" ? ", a form added with cvx forms add, or WIDTHxLENGTH in millimetres" : "") +
                  ")");
    if (f->keyword == "PaperSize" && !PaperTaken(*f, f->options[*oi]))
      throw Error(PaperRefusal(*d, *f, f->options[*oi], printer.name()));
    // (a name another feature shows too goes with its option's name)
    const bool shared = std::count_if(d->Features().begin(), d->Features().end(), [&](const Feature& other) {
                          return other.DisplayText() == f->DisplayText();
                        }) > 1;
    choices.push_back({cvx::unidrv::Widen(f->DisplayText()), (LONG)*oi,
                       shared ? cvx::unidrv::Widen(f->options[*oi].DisplayText()) : std::u16string(),
                       cvx::unidrv::Widen(f->options[*oi].DisplayText())});
    chosen.push_back({*d->FeatureIndex(f->keyword), *oi});
    if (info != list.end()) choiceOption.emplace_back(feature, option);
    else choiceOption.emplace_back();
  }

  // The job's DEVMODE for the settings that are not picked on the sheet;
  // it holds those picked on it too, which the job's settings depend on
  // (both sides by hand goes with two-sided printing).
  // Once some go through the job, so do all of the list's: the job's
  // settings depend on each other (both sides by hand on two-sided
  // printing), and the sheet then keeps what it opens on.
  if (!jobOptions.empty()) {
    std::vector<CvxToolPrefsChoice> sheetChoices;
    std::vector<cvx::unidrv::OptionIndex> sheetChosen;
    std::vector<PrintOption> sheetOptions;
    for (size_t i = 0; i < choices.size(); ++i) {
      if (!choiceOption[i].first.empty()) {
        jobOptions.push_back(choiceOption[i]);
        continue;
      }
      sheetChoices.push_back(choices[i]);
      sheetChosen.push_back(chosen[i]);
      sheetOptions.push_back(choiceOption[i]);
    }
    choices = std::move(sheetChoices);
    chosen = std::move(sheetChosen);
    choiceOption = std::move(sheetOptions);
  }
  auto jobDevmode = [&] {
    std::vector<uint8_t> out;
    if (jobOptions.empty()) return out;
    std::string why;
    Drawing<decltype(CvxToolJobDevmode)>("CvxToolJobDevmode")(name, jobOptions, printersOwn, &out, &why);
    if (out.empty()) throw Error(why + "; nothing was stored");
    return out;
  };
  std::vector<uint8_t> jobStart = jobDevmode();
  // A custom size is handed over in the DEVMODE the sheet opens on.
  if (custom) jobStart = StartingDevmode(printer, *d, {}, jobStart, custom, printersOwn);
  // (the printer's defaults, where the sheet would open on the user's)
  if (jobStart.empty() && printersOwn) jobStart = defaults();

  auto* show = Drawing<decltype(CvxToolPreferences)>("CvxToolPreferences");
  Drawing<decltype(CvxToolAnswerMessageBoxes)>("CvxToolAnswerMessageBoxes")(answers);
  Drawing<decltype(CvxToolPickQuickSet)>("CvxToolPickQuickSet")(Wide(quickSet));
  Drawing<decltype(CvxToolShortcutActions)>("CvxToolShortcutActions")(Wide(saveShortcut), Wide(deleteShortcut));
  const CvxToolSheetView view{Wide(page), Wide(press), png, controls, choose};
  CvxToolSheetSeen seen;
  Drawing<decltype(CvxToolViewSheet)>("CvxToolViewSheet")(view, &seen);
  std::vector<std::string> items, pages, boxes, shortcuts;
  std::vector<uint8_t> dm;
  std::string why, caption;
  std::vector<size_t> unshown;
  DWORD error = show(Wide(printer.name()), jobStart, choices, &items, &pages, &caption, &dm, &unshown, &why);
  if (error == ERROR_NOT_FOUND && !unshown.empty()) {
    // Settings the sheet's items do not show (its pages present them), or
    // show greyed by its rules as the other settings stand, are set in the
    // DEVMODE the sheet opens on, as a program hands it its settings; the
    // others are then picked on the sheet.
    // An option of the list is made as cvx print makes it (the driver's
    // own settings that go with it included).
    std::vector<cvx::unidrv::OptionIndex> preset;
    std::vector<CvxToolPrefsChoice> onSheet;
    const size_t before = jobOptions.size();
    for (size_t i = 0; i < choices.size(); ++i) {
      if (std::find(unshown.begin(), unshown.end(), i) == unshown.end()) onSheet.push_back(choices[i]);
      else if (!choiceOption[i].first.empty()) jobOptions.push_back(choiceOption[i]);
      else preset.push_back(chosen[i]);
    }
    if (jobOptions.size() != before) jobStart = jobDevmode();
    std::vector<uint8_t> start = StartingDevmode(printer, *d, preset, jobStart, custom, printersOwn);
    items.clear();
    pages.clear();
    unshown.clear();
    why.clear();
    Drawing<decltype(CvxToolPickQuickSet)>("CvxToolPickQuickSet")(Wide(quickSet));
    Drawing<decltype(CvxToolShortcutActions)>("CvxToolShortcutActions")(Wide(saveShortcut), Wide(deleteShortcut));
    seen = CvxToolSheetSeen{};
    Drawing<decltype(CvxToolViewSheet)>("CvxToolViewSheet")(view, &seen);
    error = show(Wide(printer.name()), start, onSheet, &items, &pages, &caption, &dm, &unshown, &why);
  }
  Drawing<decltype(CvxToolTakeMessageBoxes)>("CvxToolTakeMessageBoxes")(&boxes);
  Drawing<decltype(CvxToolTakeShortcutList)>("CvxToolTakeShortcutList")(&shortcuts);
  for (const std::string& box : boxes) printf("message box %s\n", box.c_str());
  fflush(stdout);
  if (error)
    throw Error("the printing preferences of \"" + printer.name() + "\": " + why + " (" + ErrorText(error) + ")");

  // A choice the sheet did not keep, or one that the description does not
  // allow with another setting, is refused: nothing is stored.
  auto sel = cvx::unidrv::SelectionFromDevmode(*d, reinterpret_cast<const DEVMODEW*>(dm.data()), dm.size());
  auto setting = [&](cvx::unidrv::OptionIndex o) {
    const Feature& f = d->Features()[o.feature];
    return f.keyword + "=" + f.options[o.option].keyword;
  };
  // The form the DEVMODE chooses, when it chooses one.
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  const cvx::spooler::CustomSizeForm* form =
      (pub->dmFields & DM_PAPERWIDTH) && (pub->dmFields & DM_PAPERLENGTH)
          ? cvx::spooler::ChosenForm(*d, forms, *pub, std::min<size_t>(dm.size(), pub->dmSize))
          : nullptr;
  // the custom size: its paper, width and length as given
  if (custom && !(pub->dmPaperSize == DMPAPER_USER && (pub->dmFields & DM_PAPERWIDTH) &&
                  (pub->dmFields & DM_PAPERLENGTH) && pub->dmPaperWidth == custom->width &&
                  pub->dmPaperLength == custom->length))
    throw Error("PaperSize=" + custom->given + " was not kept by the printing preferences (they chose paper " +
                std::to_string(pub->dmPaperSize) + ", " + TenthsAsMillimetres(pub->dmPaperWidth) + " x " +
                TenthsAsMillimetres(pub->dmPaperLength) + " mm); nothing was stored");
  if (custom) chosen.push_back(custom->choice);
  for (const std::u16string& wanted : chosenForms)
    if (!form || form->name != wanted)
      throw Error("PaperSize=" + cvx::base::WideToUtf8(wanted) +
                  " was not kept by the printing preferences; nothing was stored");
  // (a quality made through the job is kept as the pages keep it)
  if (auto q = given.find("PrintQuality"); q != given.end())
    if (auto c = d->Find("PrintQuality", q->second); c && sel[c->feature] != c->option)
      throw Error("PrintQuality=" + q->second + " was not kept by the printing preferences (they chose " +
                  setting({c->feature, sel[c->feature]}) + "); nothing was stored");
  for (const cvx::unidrv::OptionIndex& c : chosen) {
    std::vector<cvx::unidrv::OptionIndex> why = d->WhyConstrained(sel, c);
    if (!why.empty())
      throw Error(setting(c) + " cannot be kept with " + setting(why.front()) +
                  ": the printer does not allow the two together; nothing was stored");
    // (two-sided printing on paper the duplex unit does not take is kept
    // as both sides by hand: one-sided sheets, the stack turned over)
    const bool byHand = d->Features()[c.feature].keyword == "Duplex" &&
                        !OptionIs(&d->Features()[c.feature].options[c.option], u"NONE") &&
                        OptionIs(SelectedOption(*d, sel, "CVPrintOnBothSidesManually"), u"TRUE");
    if (sel[c.feature] != c.option && !byHand)
      throw Error(setting(c) + " was not kept by the printing preferences (they chose " +
                  setting({c.feature, sel[c.feature]}) + "); nothing was stored");
  }

  // Paper the duplex unit does not take, kept with two-sided printing on a
  // printer that allows no printing by hand. The
  // settings this run changed (with --set, a shortcut or on a page) are the
  // user's choices; only those the printer's defaults already held are
  // named as its defaults.
  std::map<std::string, std::string> chosenNow = given;
  {
    const std::vector<uint8_t> before = defaults();
    const cvx::unidrv::Selection was =
        cvx::unidrv::SelectionFromDevmode(*d, reinterpret_cast<const DEVMODEW*>(before.data()), before.size());
    for (size_t f = 0; f < sel.size() && f < was.size(); ++f)
      if (sel[f] != was[f]) chosenNow.emplace(d->Features()[f].keyword, d->Features()[f].options[sel[f]].keyword);
  }
  // (with what is installed in the printer: printing by hand allowed or not)
  cvx::unidrv::Selection installed = sel;
  if (DWORD e = cvx::unidrv::ApplyPrinterSettings(*d, Wide(printer.name()), &installed))
    throw Error("the printer's saved properties cannot be read (error " + std::to_string(e) + ")");
  if (std::string why = MediaDuplexRefusal(*d, installed, chosenNow, MediaNeedingManualDuplex(printer.get()));
      !why.empty())
    throw Error(why + "; nothing was stored");

  // Controls set on a page are choices like the others: what the sheet
  // gave back with OK is kept.
  const bool store = user || !choices.empty() || !jobOptions.empty() || !quickSet.empty() || custom.has_value() ||
                     !saveShortcut.empty() || !deleteShortcut.empty() || !choose.empty();
  // A user who keeps defaults of their own (the sheet opened on them) keeps
  // the result there, unless they change the printer's (--printer); the
  // printer's defaults are the others'.
  const bool own = store && !printersOwn && (user || !StoredDefaults(printer.get(), 9).empty());
  if (own) {
    PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(dm.data())};
    if (!SetPrinterW(printer.get(), 9, reinterpret_cast<LPBYTE>(&info), 0))
      throw Error("cannot store your own defaults: " + ErrorText(GetLastError()));
  } else if (store) {
    // the printer's defaults: needs the right to administer the printer
    Printer admin(name, PRINTER_ALL_ACCESS);
    PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
    if (!SetPrinterW(admin.get(), 8, reinterpret_cast<LPBYTE>(&info), 0))
      throw Error("cannot store the printer's defaults: " + ErrorText(GetLastError()));
  }

  printf("%s: printing preferences\n", printer.name().c_str());
  printf("caption\n  %s\n", caption.c_str());
  printf("pages\n");
  for (const std::string& title : pages) printf("  %s\n", title.c_str());
  printf("items\n");
  for (const std::string& line : items) printf("  %s\n", line.c_str());
  if (!shortcuts.empty()) {
    printf("printing shortcuts\n");
    for (const std::string& line : shortcuts) printf("  %s\n", line.c_str());
  }
  printf("settings\n");
  for (size_t i = 0; i < d->Features().size(); ++i) {
    const Feature& f = d->Features()[i];
    if (cvx::unidrv::IsPrinterFeature(f)) continue;
    if (form && f.keyword == "PaperSize" && sel[i] == form->option)
      printf("  %s=%s", f.keyword.c_str(), cvx::base::WideToUtf8(form->name).c_str());
    else if (f.keyword == "PaperSize" && pub->dmPaperSize == DMPAPER_USER && (pub->dmFields & DM_PAPERWIDTH) &&
             (pub->dmFields & DM_PAPERLENGTH) && pub->dmPaperWidth > 0 && pub->dmPaperLength > 0)
      printf("  %s=%sx%s", f.keyword.c_str(), TenthsAsMillimetres(pub->dmPaperWidth).c_str(),
             TenthsAsMillimetres(pub->dmPaperLength).c_str());
    else
      printf("  %s=%s", f.keyword.c_str(), f.options[sel[i] < f.options.size() ? sel[i] : f.default_index].keyword.c_str());
    if (options) printf("  (%s)", OptionList(f).c_str());
    printf("\n");
  }
  printf("  copies=%d\n", pub->dmCopies);
  // Settings the administrator's configuration locks: the sheets grey them.
  std::vector<std::string> locked = AdministratorLocks(printer.get());
  if (!locked.empty()) {
    printf("locked by the administrator\n");
    for (const std::string& l : locked) printf("  %s\n", l.c_str());
  }
  if (!quickSet.empty()) printf("quick set \"%s\" applied\n", quickSet.c_str());
  if (!deleteShortcut.empty()) printf("printing shortcut \"%s\" deleted\n", deleteShortcut.c_str());
  if (!saveShortcut.empty()) printf("printing shortcut \"%s\" saved\n", saveShortcut.c_str());
  if (!page.empty() || !press.empty() || controls || !png.empty()) printf("shown: %s\n", seen.shown.c_str());
  for (const auto& [control, value] : choose)
    printf("set: %s = %s\n", Utf8(control).c_str(), Utf8(value).c_str());
  if (controls && !seen.messageBox) {
    printf("controls (id class left top right bottom \"text\")\n");
    for (const std::string& line : seen.controls) printf("  %s\n", line.c_str());
  }
  if (!png.empty() && !seen.messageBox) printf("picture: %s\n", png.c_str());
  else if (!png.empty()) printf("picture: none, a message box is shown as its text (above)\n");
  if (own) printf("stored as your own defaults (your jobs start from them, not from the printer's)\n");
  else if (store && !StoredDefaults(printer.get(), 9).empty())
    printf("stored as the printer's defaults (your own, which your jobs start from, stay as they were)\n");
  else if (store) printf("stored as the printer's defaults\n");
  if (forgotten) printf("your own defaults dropped: your jobs start from the printer's defaults\n");
  else if (forgetUser) printf("you keep no defaults of your own: your jobs start from the printer's defaults\n");
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND_WITH_HELP(
    prefs,
    "prefs PRINTER [--set FEATURE=OPTION ...] [--quickset NAME] [--save-shortcut NAME] [--delete-shortcut NAME] "
    "[--answer ok|cancel ...] [--options] [--page TITLE] [--choose CONTROL=VALUE ...] [--press CONTROL] [--png FILE] "
    "[--controls] [--user | --printer | --forget-user]",
    "show the printing preferences, or set options through the sheet and keep them as the defaults",
    "Lists the sheet's caption, its pages, its items, its printing shortcuts (the quick sets by name) and the\n"
    "settings it gives back.\n"
    "  --set FEATURE=OPTION     pick an option (by keyword) on the sheet; the result becomes the printer's defaults\n"
    "  --quickset NAME          pick that printing shortcut first (Printing Shortcuts page); kept the same way\n"
    "  --save-shortcut NAME     save the settings, after the other choices, as a custom printing shortcut\n"
    "  --delete-shortcut NAME   delete a custom printing shortcut\n"
    "  --answer ok|cancel       answer the next message box the sheet shows (in order)\n"
    "  --options                list every setting's options\n"
    "  --page TITLE             show that page of the sheet (its tab) before OK\n"
    "  --choose CONTROL=VALUE   set a control of that page first, by its caption, its label or its id (a\n"
    "                           drop-down's entry, an edit's text, a check box 1 or 0, a radio button 1\n"
    "                           or nothing, a slider's position); kept with OK\n"
    "  --png FILE               write a PNG picture of the sheet as it then shows\n"
    "  --controls               list the page's visible controls: id, class, left top right bottom\n"
    "                           (pixels of the page), text (a slider's: its position and range)\n"
    "  --press CONTROL          press a control of the page (its caption or id; an enabled one first) and\n"
    "                           picture (--png) or list (--controls) the dialog it opens, which is then\n"
    "                           closed unchanged; a message box it shows is listed with its text\n"
    "  --user                   keep the result as your own defaults, which your jobs start from instead of\n"
    "                           the printer's (once you have them, the sheet opens on them and keeps its\n"
    "                           result there)\n"
    "  --printer                open on the printer's defaults and keep the result there, even where you keep\n"
    "                           your own (needs the right to administer the printer)\n"
    "  --forget-user            drop your own defaults: your jobs and the sheet start from the printer's again\n",
    cvx::tool::RunPrefs);
