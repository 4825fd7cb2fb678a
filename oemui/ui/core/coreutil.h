// Small helpers of the plug-in core shared by its parts.
#pragma once

#include <string>
#include <vector>

#include "common/devmode.h"
#include "common/graysetting.h"
#include "common/uibase.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

class CCVUIContext;

namespace cvxui {

// The current option keyword of a feature; empty when it has none (or
// cannot be read).
std::u16string CurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature);
bool HasCurrentOption(OEMCUIPPARAM* p, LPCWSTR pszFeature);
// Turns the pages by 180 degrees or straightens them: the settings' rotate
// flag and, where the printer has it, the "CVOrientRotate180" option, which
// every setter of the turn writes together through here (p null: the flag
// of settings kept apart from the sheet's items). The flag takes dwOn as it
// is (a shortcut's word is copied), the option "True" for any but 0.
void SetRotate180(OEMCUIPPARAM* p, PRIVATEDEVMODE* pdm, DWORD dwOn);
// Prints in grey or in colour: the settings' grey word and, through the
// sheet's items (p null: none), the options that go with it, which every
// setter of the colour writes together through here.
void SetPrintInGray(OEMCUIPPARAM* p, PRIVATEDEVMODE* pdm, bool fGray);
// The sheet's items as the grey setting reads and chooses them.
class SheetColorOptions final : public CVColorOptionAccess {
 public:
  explicit SheetColorOptions(OEMCUIPPARAM* p) : m_p(p) {}
  std::u16string Current(LPCWSTR pszFeature) override;
  void SelectIndex(LPCWSTR pszFeature, int index) override;
  void Select(LPCWSTR pszFeature, LPCWSTR pszOption) override;

 private:
  OEMCUIPPARAM* m_p;
};
// Printer data "InstallationComplete" as a DWORD; false when it cannot be read.
bool ReadInstallationComplete(HANDLE hPrinter, DWORD* pdwValue);
// The packed private part unpacked into a LocalAlloc'd working image; null
// when the block is not a packed block of this build or cannot be unpacked.
PRIVATEDEVMODE* UnpackPrivate(const void* pPacked);
// Packs the working image over a 6012-byte packed part; false (the part
// untouched) when it does not pack.
bool PackPrivate(const PRIVATEDEVMODE* pdm, void* pPacked);
// A default working image made through the DevMode handler from the public
// DEVMODE and the printer (LocalAlloc'd), null when it cannot be made.
PRIVATEDEVMODE* DefaultPrivate(const DEVMODEW* pPublic, HANDLE hPrinter);
// The fields of a text between the separators, empty fields dropped.
std::vector<std::u16string> SplitFields(const std::u16string& text, char16_t separator);
// The string of an id in the user's UI language, else the English fallback.
std::u16string LoadText(CCVUIBase& base, UINT uId, LPCWSTR pszFallback);
// The same where the context may be missing (null): the English fallback then.
std::u16string LoadText(CCVUIBase* base, UINT uId, LPCWSTR pszFallback);
// Writes printer data through the handle, or, when that handle may not
// change the printer, through one opened by name with full access for the
// write. ERROR_SUCCESS or the spooler's error.
DWORD SetPrinterValue(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dwType, const void* pData,
                      DWORD cbData);
DWORD SetPrinterDword(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, DWORD dw);
DWORD SetPrinterText(HANDLE hPrinter, LPCWSTR pszPrinter, LPCWSTR pszValue, const std::u16string& text);
// The device part: whether a device answers on the printer's connection,
// and bringing the device's settings into the printer's data through the
// bidi auto-configuration with the helper document of that name (in the
// driver folder). FALSE when the device cannot be asked.
BOOL BTestDeviceConnection(HANDLE hPrinter);
BOOL BUpdateFromDevice(HANDLE hPrinter, const std::u16string& rulesFile);
// The printer utility's colour-calibration link for the printer:
// "RunPU" of the utility's key (the native view, else the 32-bit view),
// "?name=", the printer's name and "&tabid=chromadesk_tab", at most 255
// characters in all. False without the utility, its command or the name.
bool PrinterUtilityLink(HANDLE hPrinter, std::u16string* pLink);
// ASCII case-insensitive equality.
bool SameText(const std::u16string& a, LPCWSTR b);
// A paper source that leaves the input to the printer or to the form
// ("FORMSOURCE", "PrinterAutoSelect", "*UseFormTrayTable"): a job sent
// there is fed from the input the device reports loaded.
bool IsAutomaticSource(const std::u16string& source);

// ---- the device's answers, kept per user under "CVBIDIInfo"
// The device answers a value it does not have with a one-blank text: its
// first 32-bit word is then 32.
inline constexpr DWORD kNoDeviceValue = 32;
// The first 32-bit word of an answer; false when it is missing or shorter.
bool ReadDeviceWord(HANDLE hPrinter, const std::u16string& name, DWORD* pdw);
// A text answer up to its terminator; false when it is missing.
bool ReadDeviceText(HANDLE hPrinter, const std::u16string& name, std::u16string* pText);
// A per-tray value name ("TRAY%d-...") for tray n.
std::u16string TrayValueName(LPCWSTR pszFormat, int n);
// The slot names of the installed rolls ("InstalledRolls" split at '_');
// empty without the feature.
std::vector<std::u16string> InstalledSlots(CCVUIContext& ctx);
// The Paper/Quality page's status texts of a roll: none loaded, and not
// known.
bool IsUnloadedText(CCVUIBase& base, const std::u16string& text);
bool IsUnknownText(CCVUIBase& base, const std::u16string& text);
// The user's locale as language and country ("en-US").
std::u16string UserLocaleTag();

}  // namespace cvxui
