// The one place through which tests and the cvx tool set what the system
// reports and read what it traced. Each area of the platform layer has its
// own block below, in its own `namespace cvx::testing { ... }`; a new area
// appends its block at the end of this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/base/wtime.h"

// ===================================================================== base
namespace cvx::testing {

// Restores every base setting below to its default (the system root is kept).
void ResetBase();

// ---- system folder (cvx --root, test fixtures)
void SetSystemRoot(const std::string& root);
std::string SystemRoot();

// ---- OS version (GetVersionExW, GetVersion, GetNativeSystemInfo)
struct OsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  std::u16string servicePack = u"Service Pack 1";
  WORD servicePackMajor = 1;
  WORD servicePackMinor = 0;
  BYTE productType = 1;  // VER_NT_WORKSTATION
  bool is64Bit = true;   // native processor AMD64 (else x86)
};
void SetOsVersion(const OsVersion& version);
// Shorthand keeping the other fields; the service pack is cleared.
void SetOsVersion(DWORD major, DWORD minor, DWORD build);
OsVersion GetOsVersion();

// ---- physical memory (GlobalMemoryStatus, GlobalMemoryStatusEx): the total
// reported; 0 reports the host's again. The free figure is scaled with it.
void SetPhysicalMemory(DWORDLONG bytes);

// ---- languages and locale (defaults 0x0409)
void SetUiLanguage(LANGID language);        // GetUserDefaultUILanguage
void SetSystemUiLanguage(LANGID language);  // GetSystemDefaultUILanguage
void SetUserLocale(LCID locale);            // GetUserDefaultLCID/LangID, LOCALE_USER_DEFAULT

// ---- names (defaults: the host's user name, and the host name in capitals)
void SetUserName(const std::u16string& name);
void SetComputerName(const std::u16string& name);

// ---- clock: a fixed time, or the host clock shifted by an offset
void SetFixedTime(const SYSTEMTIME& utc);
void SetTimeOffset(int64_t offset100ns);
void UseHostClock();
// ---- the clock of Sleep: manual, a Sleep of n milliseconds (other than 0
// and INFINITE) returns once AdvanceSleepClock has moved the clock on by n
// since the call began; back to the host's clock (the default, and at
// ResetBase), waits still running take the rest of their time for real.
void UseManualSleepClock(bool manual);
void AdvanceSleepClock(DWORD milliseconds);
// Threads in a Sleep that waits for the manual clock.
int ManualSleepClockSleepers();
// ---- time zone (default: the host's zone)
void SetTimeZone(const TIME_ZONE_INFORMATION& zone);
void UseHostTimeZone();
// A zone without daylight saving time, `biasMinutes` west of UTC (UTC = local + bias).
TIME_ZONE_INFORMATION FixedTimeZone(LONG biasMinutes, const std::u16string& name = u"Test Standard Time");

// ---- environment (the stand-in system's environment, not the host's)
void SetEnvironmentValue(const std::u16string& name, const std::optional<std::u16string>& value);
// Back to the default variables.
void ResetEnvironment();

// ---- traced output
// OutputDebugStringW/A calls so far, one entry per call.
std::vector<std::u16string> DebugOutput();
// Returns the captured output and clears it.
std::vector<std::u16string> TakeDebugOutput();
void ClearDebugOutput();

// ---- failure injection: the next `count` calls of `api` (for example
// "LocalAlloc", "HeapAlloc", "CreateFileW", "WriteFile"), after `skip` calls
// that succeed, fail with `error`. Other areas check their own APIs through
// cvx::base::InjectedFailure (platform/base/faults.h).
void InjectFailure(const std::string& api, DWORD error, int count = 1, int skip = 0);
void ClearInjectedFailures();

}  // namespace cvx::testing

// ===================================================== other areas append below

// ================================================================= registry
namespace cvx::testing {

// Standard-user mode: HKEY_LOCAL_MACHINE (with HKEY_CLASSES_ROOT and
// HKEY_CURRENT_CONFIG, which live in it) refuses write access and the
// creation of keys with ERROR_ACCESS_DENIED. Off by default. Saves can be made
// to fail with InjectFailure("RegistrySave", ...); every Reg* call can be made
// to fail by its name, e.g. InjectFailure("RegSetValueExW", ERROR_...).
void SetRegistryStandardUser(bool standardUser);
// Forgets the tree in memory as if the process started again: open keys answer
// ERROR_KEY_DELETED and the next call reads the file of the system folder.
void ReloadRegistry();
// Why the registry file of the current system folder was refused (empty when
// it loaded, or does not exist yet).
std::string RegistryLoadError();
// The file that holds the registry of the current system folder.
std::string RegistryFilePath();

}  // namespace cvx::testing

// ================================================================== modules
namespace cvx::testing {

// The running program as GetModuleFileNameW(NULL) reports it, in Windows form
// (for example u"C:\\Windows\\System32\\spoolsv.exe"); its folder is then
// the first folder searched for bare module names. Empty: the real program.
void SetProgramPath(const std::u16string& path);

}  // namespace cvx::testing

// ====================================================================== gdi
#include "platform/gdi/printdevice.h"
namespace cvx::testing {

// What printer DCs that reach the device sent to it while no render core is
// installed (cvx::gdi::SetPrinterDeviceFactory): document calls, escapes and
// each page as a metafile.
using cvx::gdi::ClearRecordedDocuments;
using cvx::gdi::RecordedDocuments;
// Spooled pages recorded again by the print processor's DC instead of
// handed to the device whole (the streams are the same either way).
using cvx::gdi::RecordSpooledPagesAgain;

// GDI objects alive in the process (DCs, bitmaps, pens, brushes, fonts,
// regions, palettes, metafiles; stock objects not counted): a drawing routine
// that frees all it made leaves the count where it found it.
int LiveGdiObjects();

}  // namespace cvx::testing

// ====================================================================== xml
namespace cvx::testing {

// DOM objects alive in the process (documents, nodes, lists, attribute maps,
// parse errors, namespace managers and their prefix lists): a test that
// releases all it got sees the count it started with.
int LiveXmlObjects();

}  // namespace cvx::testing

// ===================================================================== user
#include <functional>
#include "platform/user/winuser.h"
namespace cvx::testing {

// Clears the answers, scripts and records below.
void ResetUser();

// ---- input, fed in the way a person's would arrive: through hit testing,
// WM_SETCURSOR and the queue of the thread that owns the target. Keys go to
// the focus of the foreground window's thread (taken when the message is
// read); the messages are handled when that thread next reads its queue.
inline constexpr UINT kShift = 1;
inline constexpr UINT kControl = 2;
inline constexpr UINT kAlt = 4;
HWND WindowAt(POINT screen);  // the window mouse input at this point goes to
bool MoveMouse(POINT screen);
bool MouseButton(POINT screen, int button, bool down);  // button 0 left, 1 right, 2 middle
bool Click(POINT screen, int button = 0);
bool ClickWindow(HWND hwnd, int button = 0);  // at the window's centre
bool PressKey(UINT vk, UINT modifiers = 0);
bool TypeText(const std::u16string& text);
void CloseFromCaption(HWND hwnd);  // the caption's close box
// The caption's "?" button, then a click at `screen`: WM_HELP for the
// first control in z-order under the point (hidden ones passed over,
// disabled ones not), which passes it on to its parent unless it answers
// itself.
bool ContextHelpClick(POINT screen);
// Handles what the calling thread's queue holds (dialog keys included);
// returns the number of messages handled.
int PumpMessages();

// ---- message boxes: each box is recorded; its answer is the next pushed
// answer, else the handler's, else the box's default button. An answer that
// is not one of the box's buttons makes MessageBoxW fail (0).
struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;
  int answer = 0;
};
std::vector<MessageBoxRecord> MessageBoxes();
std::vector<MessageBoxRecord> TakeMessageBoxes();
void PushMessageBoxAnswer(int answer);
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);

// ---- modal dialogs: a script runs on the dialog's thread when a modal
// dialog has become active, before its loop waits; it may send the dialog
// messages, feed input and end it. Each dialog takes the next pushed script,
// else the standing one. With neither, nobody is there: the loop, once idle,
// gets Esc, then the caption's close box.
using ModalScript = std::function<void(HWND dialog)>;
void PushModalScript(ModalScript script);
void SetModalScript(ModalScript script);
void ClearModalScripts();

// ---- pop-up menus: the command picked from the next TrackPopupMenu (none
// pushed: the menu is dismissed).
void PushMenuAnswer(UINT command);
void ClearMenuAnswers();

// ---- open/save file dialogs: the path picked (nullopt: Cancel); each
// showing is recorded.
struct FileDialogRecord {
  bool save = false;
  HWND owner = nullptr;
  std::u16string title;
  std::vector<std::u16string> filter;  // description, pattern, description, ...
  std::u16string initialDir;
  std::u16string initialFile;
  DWORD flags = 0;
  std::optional<std::u16string> answer;
};
void PushFileDialogAnswer(std::optional<std::u16string> path);
std::vector<FileDialogRecord> FileDialogs();

// ---- timers: the calling thread's timers become due as if `milliseconds`
// had passed (PumpMessages then delivers the WM_TIMERs that are due).
void AdvanceTimers(DWORD milliseconds);

// ---- a PNG picture of a window with its frame and its visible children,
// as drawn into their surfaces (pending paints of the caller's windows are
// carried out first).
bool SaveWindowPicture(HWND hwnd, const std::string& pngPath);

}  // namespace cvx::testing

// ==================================================================== shell
namespace cvx::testing {

// Every launch, help call, connection check, folder pick, cabinet walk and
// activation context made, in order. `args` per function:
//   CreateProcessW: application, command line, folder (number: creation flags)
//   ShellExecuteW: verb, file, parameters, folder (number: show command)
//   HtmlHelpW: file ("x.chm::/topic.htm"), topic of HH_DISPLAY_TOPIC
//              (number: command << 32 | the number it carried)
//   WinHelpW: file (number: command << 32 | data)
//   InternetAttemptConnect: none (number 0 connected, 1 not)
//   SHBrowseForFolderW: title, folder picked (number 1 picked, 0 cancelled)
//   SetupIterateCabinetW: cabinet
//   CreateActCtxW: source, resource name (number: flags)
struct ShellCall {
  std::string function;
  std::vector<std::u16string> args;
  uint64_t number = 0;
};
std::vector<ShellCall> ShellCalls();
std::vector<ShellCall> TakeShellCalls();
void RecordShellCall(const char* function, std::vector<std::u16string> args, uint64_t number);
// Back to recording only, connected, exit code 0, no folder answers.
void ResetShell();
// cvx: start programs (CreateProcessW) and open documents (ShellExecuteW)
// for real. Off: a launch is only recorded, and its process has ended with
// the exit code set here.
void SetShellCarryOut(bool carryOut);
void SetRecordedProcessExitCode(DWORD code);
void SetInternetConnected(bool connected);
// The folder the next SHBrowseForFolderW picks (nullopt: Cancel; none
// pushed: Cancel).
void PushFolderDialogAnswer(std::optional<std::u16string> folder);
// Files dropped on a window at a point of its client area, as the shell
// would: posts WM_DROPFILES when the window accepts files (false otherwise).
bool DropFiles(HWND hwnd, const std::vector<std::u16string>& files, POINT client = POINT{0, 0});
// Drop handles not yet given back with DragFinish.
int LiveDropHandles();

}  // namespace cvx::testing

// ================================================================= accounts
namespace cvx::testing {

// The machine's account database (platform/base/accounts.h), kept in the system
// folder. An account: its SID in text form, its kind (a SID_NAME_USE value:
// 1 user, 2 group, 4 alias, 5 well-known group), domain and name.
struct AccountEntry {
  std::u16string sid;
  int use = 1;
  std::u16string domain;
  std::u16string name;
};
// Adds an account, or replaces the one with the same SID. False for a bad
// SID or name, or a database file that was refused.
bool AddAccount(const AccountEntry& entry);
// The user and the groups the process token carries (SIDs of accounts of the
// database). False when one is not an account.
bool SetProcessAccount(const std::u16string& userSid, const std::vector<std::u16string>& groupSids);
// Back to the default accounts (the database file is removed).
void ResetAccounts();
std::string AccountsFilePath();
// Why the database file was refused, empty when it loaded or does not exist.
std::string AccountsLoadError();

}  // namespace cvx::testing

// ========================================== property sheets and item pages
namespace cvx::testing {

// A modal script (PushModalScript) receives the sheet of PropertySheetW or
// CommonPropertySheetUIW as its dialog; these drive it as a person would.

// The sheet's pages in order: title and dialog (null until first shown).
struct SheetPageRecord {
  std::u16string title;
  HWND dialog = nullptr;
};
std::vector<SheetPageRecord> SheetPages(HWND sheet);  // empty when not a sheet
int SheetCurrentPage(HWND sheet);                     // -1 when not a sheet
// Shows a page as a click on its tab does (false when the current page keeps
// the activation, the page refuses it, or there is no such page). The
// current page's dialog is PSM_GETCURRENTPAGEHWND.
bool SelectSheetPage(HWND sheet, int index);
bool SelectSheetPage(HWND sheet, const std::u16string& title);
// PSBTN_OK, PSBTN_CANCEL, PSBTN_APPLYNOW, PSBTN_HELP: false when the button
// is not there or disabled. OK and Cancel end the sheet when its pages let
// them.
bool PressSheetButton(HWND sheet, int button);

// Sets a dialog control and tells its dialog as the control would: a combo
// or list box row by its text, an edit's text, a check box "1"/"0" (or
// "on"/"off"), a radio button chosen ("1", "on" or empty; "0" or "off" is
// refused: a radio button is cleared by choosing another), a push button
// clicked (value ignored), a trackbar, scroll bar or up-down position given
// as a number, a tree view's item by its text (the first of that text,
// depth first). False when the control is missing or disabled, or the value
// fits it not. Controls are found by their caption without regard to case,
// to its "&" or to blanks at its ends.
bool SetDialogControl(HWND dialog, int id, const std::u16string& value);

// The controls a dialog (or page) shows: its visible child windows, front
// of the z-order first, each with its id, class, rectangle in the dialog's
// client pixels (left, top, right, bottom) and text (a combo box's: its
// selected row; a list box's: its selected row, else its first).
struct ControlRecord {
  HWND hwnd = nullptr;
  int id = 0;
  std::u16string className;
  RECT rect{};
  std::u16string text;
  DWORD style = 0;
};
std::vector<ControlRecord> VisibleControls(HWND dialog);
// A control of `dialog` by its id (a number) or its caption (without regard
// to case or to its "&"); visible controls only, an enabled one before a
// disabled one of the same caption. Null when none.
HWND FindDialogControl(HWND dialog, const std::u16string& idOrCaption);
// Which dialog template a dialog (or property page) was built from: a key
// of the template (its size, reading direction and controls), the same for
// the window and for the template as a module holds it; 0 for a window
// that is no dialog, or a module without that template.
uint64_t DialogTemplateKey(HWND dialog);
uint64_t DialogTemplateKey(HMODULE module, LPCWSTR templateName);

// ---- pages of OPTITEMs (the common property-sheet UI's tree page and the
// pages it makes from DLGPAGEs): the items a page shows, in order, hidden
// ones left out.
struct OptItemRow {
  int index = 0;                     // in the group's OPTITEM array
  std::u16string name;
  std::u16string value;              // the selected option's text, the number or the text
  int level = 0;
  bool warning = false;              // warning overlay (item, or its selected option)
  bool stop = false;
  bool disabled = false;
  std::vector<std::u16string> options;  // list kinds: the option texts shown
};
std::vector<OptItemRow> OptItemRows(HWND page);  // empty when not an item page
// Selects the item (by name, without regard to case) in the tree and sets
// its control to `value`: an option's text for the list kinds, the text or
// number otherwise, "On"/"Off" (or "1"/"0") for a check box. True when the
// item then holds the value (the caller's callback may have refused it).
bool ChooseOptItem(HWND page, const std::u16string& item, const std::u16string& value);
// Clicks the item's push button (TVOT_PUSHBUTTON) or extended push button.
bool PushOptItemButton(HWND page, const std::u16string& item);

}  // namespace cvx::testing

// ====================================================================== ddi
#include "platform/ddi/winddi.h"
namespace cvx::testing {

// An engine device for tests that set a driver's PDEV up by hand (without
// the render core): surfaces associated with it (EngAssociateSurface) take
// its PDEV and its palette, PAL_RGB (red in the first byte of a 24-bit
// pixel) or PAL_BGR; the engine hands its drawing on the device's own
// surfaces to `bitBlt` (none: it cannot). Free it with FreeEngineDevice.
HDEV MakeEngineDevice(DHPDEV dhpdev, ULONG iPaletteMode, PFN_DrvBitBlt bitBlt = nullptr);
void FreeEngineDevice(HDEV hdev);

}  // namespace cvx::testing

// ========================================================= ddi text objects
namespace cvx::testing {

// A font the engine realises for a LOGFONT, `emPixels` high at `dpi` dots
// per inch, and a string of it with one glyph per character at the given
// positions, as a driver's DrvTextOut receives them (pgp filled, the glyph
// definitions in `glyphMode`: FO_GLYPHBITS or FO_PATHOBJ). Both null when
// the face cannot be realised or a character has no glyph data. Free with
// FreeEngineText.
struct EngineText {
  FONTOBJ* pfo = nullptr;
  STROBJ* pstro = nullptr;
};
EngineText MakeEngineText(const LOGFONTW& lf, LONG emPixels, LONG dpi, const std::u16string& text,
                          const std::vector<POINTL>& positions, ULONG glyphMode);
void FreeEngineText(EngineText text);

}  // namespace cvx::testing

// ====================================================================== com
namespace cvx::testing {

// CoCreateGuid answers `*first`, then the same with Data1 one higher at each
// call, and so on; null: random GUIDs again (the default).
void SetGuidSequence(const GUID* first);

}  // namespace cvx::testing

// ========================================================= driver events
namespace cvx::testing {

// How long the spooler waits for a driver's event (DrvPrinterEvent,
// DrvDriverEvent, DrvUpgradePrinter) before it goes on without the answer
// (default 120000 ms); the event then finishes on its own thread.
void SetDriverEventBound(DWORD milliseconds);

}  // namespace cvx::testing

// ============================================================ async print UI
#include <functional>
namespace cvx::testing {

// A request the print-UI host received (platform/spooler/asyncnotify.h).
struct AsyncUIRequest {
  std::u16string printer;
  std::u16string text;                // the request document, without its NUL
  std::u16string dll, entryPoint;     // of a customData element
  std::vector<BYTE> record;           // the bytes after the document's NUL
  bool bidirectional = true;
};
// How the host answers a request.
struct AsyncUIAnswer {
  enum Kind {
    kRunModule,     // as without a handler: call the named entry point
    kReply,         // answer with `text` as the entry point's answer
                    // ("OK", "Cancel") or a message box's button id ("1")
    kCloseChannel,  // close the channel without data
    kNoAnswer,      // never answer
  } kind = kRunModule;
  std::u16string text;
};
// Decides the host's answers (called on the host's thread); null: the host
// runs the named module.
void SetAsyncUIHostHandler(std::function<AsyncUIAnswer(const AsyncUIRequest&)> handler);
// The requests received so far, cleared.
std::vector<AsyncUIRequest> TakeAsyncUIRequests();
// Until every host thread has ended.
void WaitForAsyncUIHost();
// Waits for the host, drops the handler and the recorded requests.
void ResetAsyncUI();

}  // namespace cvx::testing

// ============================================================ font faces
namespace cvx::testing {

// The face file `file` ("DejaVuSansMono-Bold.ttf") is looked for at `path`
// instead (a path without a file: the system has no such face, and fonts
// asking for it are served by another face, simulating what it lacks); an
// empty path finds it where the system keeps it again.
void SetFontFaceFile(const std::string& file, const std::string& path);

}  // namespace cvx::testing

// ================================================================== spooler
namespace cvx::testing {

// A job's record written to the job store can be made to fail with
// InjectFailure("SaveJob", ...).

// Holds the next job a print processor despools once its driver has ended
// the job's first sheet side, until ReleaseDespool(): a fixed point at which
// a test cancels or pauses a job half printed. WaitForDespoolHeld() returns
// the held job's id once it is held (0 when no job got there within
// `seconds`, a safety net for a job that never prints).
void HoldDespool();
DWORD WaitForDespoolHeld(unsigned seconds);
void ReleaseDespool();

}  // namespace cvx::testing

// =================================================================== device
namespace cvx::testing {

// Every device's time-out per request (milliseconds) and the number of
// repeats after the first send, in place of the ports' settings; a time-out
// of 0 goes back to the ports' settings.
void SetDeviceTimeout(DWORD timeoutMs, int retries = 0);

}  // namespace cvx::testing
