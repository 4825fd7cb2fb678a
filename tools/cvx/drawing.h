// The calls of cvx that draw. They live in the module cvxtool_drawing.so
// beside the platform libraries, which cvx loads on first use, so that the
// commands that only read or change the system's state start without the
// drawing libraries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"
#include "tools/cvx/print.h"

// A choice for the printing-preferences sheet: the item's name as the sheet
// shows it and the option's index in the item's list. Where two features
// share the name (a value and the push button that opens its slider), the
// option's name tells their items apart: an item of that name whose option
// at the index is named otherwise is another feature's.
struct CvxToolPrefsChoice {
  std::u16string item;
  LONG option = 0;
  std::u16string optionName;  // empty: the item's name alone finds it
  // The option's own text: where the item lists it, it is chosen by that
  // text (an item of the plug-in's own may list its options in another
  // order, the watermarks as the Effects page lists them), else by its
  // position.
  std::u16string optionText = {};
};

// A step of a wizard the services page runs: the step is known by a
// control only it has, and answered with a click on `button`.
struct CvxToolServicesStep {
  int marker = 0;
  int button = 0;
};

// What to look at on a preferences sheet, and what was seen there
// (CvxToolViewSheet).
struct CvxToolSheetView {
  std::u16string page;
  std::u16string press;
  std::string png;
  bool controls = false;
  // Controls of the page set first, as a person sets them: {control, value}
  // with the control by caption or id; a label stands for the control it
  // labels (the next one in the tab order).
  std::vector<std::pair<std::u16string, std::u16string>> choose;
};
struct CvxToolSheetSeen {
  std::vector<std::string> controls;
  std::string shown;
  // what was shown is a message box: no controls, no picture
  bool messageBox = false;
};

// How far CvxToolDrawDialog came.
enum class CvxToolDialogStep { kDone, kLoadModule, kNoTemplate, kBuildDialog, kWritePicture };

extern "C" {
// Dialog template `templateName` of the module at `modulePath` written to
// the PNG file `png`, with its texts: a template carries none, the code
// that shows it sets them, so it is pictured where the package shows it, as
// a page of an installed printer's printing preferences or as the dialog a
// push button of such a page opens (*shownOn says where, in words). A
// template shown nowhere there is drawn as the window manager builds it with
// a dialog procedure that does nothing (its controls empty; *shownOn
// empty). The picture's size in *width and *height. On failure the step
// that failed, with the system error of the load or build in *error.
CvxToolDialogStep CvxToolDrawDialog(const std::u16string& modulePath, LPCWSTR templateName, const std::string& png,
                                    int* width, int* height, std::string* shownOn, DWORD* error);
// The printing-preferences sheet of `printer`, opened on `start` (the
// printer's defaults when empty): each choice picked on its page of items,
// then OK. *items gets the items as the sheet shows them when it closes
// ("Name: Option", two blanks per level), *pages the titles of the sheet's
// pages in order, *caption the sheet's caption as it closes, *devmode the
// DEVMODE it gives back. ERROR_SUCCESS, or an
// error with *why. When the sheet shows no item for some choices, or shows
// it greyed, their indexes go to *unshown, the sheet is cancelled and the
// answer is ERROR_NOT_FOUND.
DWORD CvxToolPreferences(const std::u16string& printer, const std::vector<uint8_t>& start,
                         const std::vector<CvxToolPrefsChoice>& choices, std::vector<std::string>* items,
                         std::vector<std::string>* pages, std::string* caption, std::vector<uint8_t>* devmode,
                         std::vector<size_t>* unshown, std::string* why);
// The services page of `printer`'s printing preferences, shown as a click
// on its tab shows it. *services gets its service rows, *links its link
// rows as they show ("Label", with "  (unavailable)" when disabled). With
// `button` not 0 that service's button is clicked and its wizard's steps
// are answered in order from `steps` (*answered counts them); a step that
// is not the one expected, or one more than `steps` holds, is cancelled and
// reported in *why. `png` (when not empty) gets the sheet as it shows on
// the page before the click. The sheet is then cancelled: the page changes
// no setting. ERROR_SUCCESS, ERROR_NOT_FOUND when the sheet has no services
// page, or another error with *why.
DWORD CvxToolServices(const std::u16string& printer, int button, const std::vector<CvxToolServicesStep>& steps,
                      const std::string& png, std::vector<std::string>* services, std::vector<std::string>* links,
                      int* answered, std::string* why);
// The alerts of `printer`'s device as its printing preferences show them
// in their alert strip, one text each (*alerts), and the DEVMODE the sheet
// gives back with OK (*devmode: the settings the driver took from the
// device; nothing is stored). `png` (when not empty) gets the sheet on the
// page of the strip. ERROR_SUCCESS, ERROR_NOT_FOUND when no page of the
// sheet has an alert strip (the driver's alerts are off, or the printer has
// no device), or another error with *why.
DWORD CvxToolDeviceAlerts(const std::u16string& printer, const std::string& png, std::vector<std::string>* alerts,
                          std::vector<uint8_t>* devmode, std::string* why);
// The printer-properties sheet of `printer` (its device settings) on its
// page of items: *before gets the rows as it opens ("Name: Value", two
// blanks per level), then each choice {item, option text} is made there
// as a person makes it (the item named `command`, such as automatic
// configuration, acts as a command: it runs and goes back to what it
// showed; any other item that does not take its choice refuses it),
// *after gets the rows then, `png` (when not empty) the sheet's picture,
// and OK keeps the settings. ERROR_SUCCESS, or an
// error with *why, and nothing is kept: an item or option the sheet does
// not offer, a picture that cannot be written, or (with
// `messageMeansFailure`) a message box shown while choosing, which is then
// ERROR_CANCELLED (the device did not answer the automatic configuration).
DWORD CvxToolPrinterProperties(const std::u16string& printer,
                               const std::vector<std::pair<std::u16string, std::u16string>>& choices,
                               const std::u16string& command, bool messageMeansFailure, const std::string& png,
                               std::vector<std::string>* before, std::vector<std::string>* after, std::string* why);
// The quick set the next preferences sheet applies, picked by name on its
// Printing Shortcuts page before any other choice (empty: none).
void CvxToolPickQuickSet(const std::u16string& name);
// What the next preferences sheet does with its custom printing shortcuts,
// on its Printing Shortcuts page after the other choices: the shortcut
// named `remove` is picked and deleted, then the settings are saved as a
// new shortcut named `saveAs` (empty: neither).
void CvxToolShortcutActions(const std::u16string& saveAs, const std::u16string& remove);
// The shortcut list of the last preferences sheet, the sheet's quick sets
// by name (its Printing Shortcuts page, shown to take it: that changes no
// setting), as it showed just before OK, one entry a line; the selected
// entry is marked "  (selected)". Empty when the sheet has no such list.
void CvxToolTakeShortcutList(std::vector<std::string>* entries);
// How the next preferences sheet is looked at, just before OK: the page
// `page` (a title, any case; empty: the Printing Shortcuts page when a
// shortcut was picked, saved or deleted, else the page of items) is shown;
// with `press` (a control's caption or id) that control of the page is
// pressed and the dialog it opens is looked at instead, then closed
// unchanged. `png` (when not empty) gets the picture; with `controls`,
// seen->controls gets one line per visible control: id, class, left top
// right bottom (the window's client pixels) and "text"; seen->shown names
// what was looked at ("page \"Output\"", "dialog \"Custom Paper Size\"").
void CvxToolViewSheet(const CvxToolSheetView& view, CvxToolSheetSeen* seen);
// Message boxes of a command: the answers the next boxes get (IDOK,
// IDCANCEL ...; a box without one gets its default button), and the boxes
// shown since the last call ("caption: text", one line each).
void CvxToolAnswerMessageBoxes(const std::vector<int>& answers);
void CvxToolTakeMessageBoxes(std::vector<std::string>* boxes);
// cvx::gdi::SubmitEmfFiles.
DWORD CvxToolSubmitEmfFiles(const std::u16string& printer, const std::vector<std::string>& files,
                            const std::u16string& docName, std::string* why);
// cvx::tool::PrintDocument and cvx::tool::PrintOptionList (print.h).
void CvxToolPrint(const cvx::tool::PrintRequest& request, cvx::tool::PrintResult* result);
void CvxToolPrintOptions(const std::string& printer, std::vector<cvx::tool::PrintOptionInfo>* options,
                         std::string* error);
// cvx::tool::JobDevmode (print.h), a kept job passing through the printing
// preferences confirmed as they open.
void CvxToolJobDevmode(const std::string& printer, const std::vector<cvx::tool::PrintOption>& options,
                       bool printersOwn, std::vector<uint8_t>* devmode, std::string* error);
}

namespace cvx::tool {

// The function `name` of the drawing module, loaded on the first call;
// throws Error when the module or the function cannot be loaded.
void* DrawingFunction(const char* name);

// Drawing<decltype(CvxToolX)>("CvxToolX"): the function with its type. The
// declarations above are only named in unevaluated contexts, so cvx itself
// never links against the module.
template <class F>
F* Drawing(const char* name) {
  return reinterpret_cast<F*>(DrawingFunction(name));
}

}  // namespace cvx::tool
