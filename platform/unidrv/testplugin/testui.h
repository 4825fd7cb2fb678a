// A UI plug-in that records what the UI core does with it, for the core's
// tests. Installed as "cvxui.dll" beside a test printer's driver, it is
// loaded, published and called like the package's own UI plug-in. Its state
// is reached through the module's export TestUi_State.
//
// What it does:
// - GetInfo answers its signature and version, and for
//   OEMGI_GETREQUESTEDHELPERINTERFACES OEMPUBLISH_IPRINTCOREHELPER when
//   `wantCoreHelper` is set; PublishDriverInterface keeps the core's
//   IPrintOemDriverUI and IPrintCoreHelper.
// - DevMode keeps a small part (TestUiDevmode) whose `value` starts at
//   `defaultValue`; MERGE takes the caller's value.
// - CommonUIProp asks for `itemCount` items of its own (check boxes named
//   "Test item N") and fills them, then runs `onCommonUIProp`.
// - DocumentPropertySheets/DevicePropertySheets add `pageCount` pages
//   (templates 101 + n of the module) at INIT; each page records its
//   creation and notifications, answers PSN_KILLACTIVE with
//   `keepPage[n]`, and reports CPSUI_OK through CPSFUNC_SET_RESULT on
//   PSN_APPLY; `onPageApply` runs on each PSN_APPLY.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/unidrv/printoemui.h"

struct TestUiDevmode {
  OEM_DMEXTRAHEADER h;
  DWORD value;
  DWORD pad[3];
};

struct TestUiState {
  // ---- configuration
  bool wantCoreHelper = true;
  DWORD itemCount = 2;
  int pageCount = 2;
  bool keepPage[4] = {false, false, false, false};
  DWORD defaultValue = 7;
  std::function<void(TestUiState&, POEMCUIPPARAM)> onCommonUIProp;  // after the fill call
  std::function<void(TestUiState&, int page, HWND dlg)> onPageApply;
  // Runs first in PrinterEvent, DriverEvent, UpgradePrinter and
  // DocumentEvent with what `events` records; a value other than S_OK is
  // the method's answer (it may also block or throw).
  std::function<HRESULT(TestUiState&, const std::string& event)> onEvent;
  // DocumentEvent(DOCUMENTEVENT_QUERYFILTER): the events asked for, or, when
  // empty, DOCUMENTEVENT_UNSUPPORTED (every event wanted).
  std::vector<DWORD> filter;
  // ---- what happened, in order
  std::vector<std::string> methods;     // "GetInfo 5", "DevMode 2", "CommonUIProp 1 count", ...
  std::vector<std::string> pageEvents;  // "create 0", "setactive 0", "killactive 0", "apply 0", "reset 0"
  std::vector<std::string> callbacks;   // OEMCUIPCALLBACK reasons: "sel 12", "apply", ...
  // The events with what came with them, in order:
  //   "PrinterEvent <code> <printer> exists=<0|1>" (whether the plug-in could open the printer)
  //   "DriverEvent <code> <level> <driver name>"
  //   "UpgradePrinter <level> <printer> <new driver, level 2> published=<DsSpooler\driverName>"
  //   "DocumentEvent <code>" and, at DOCUMENTEVENT_STARTDOCPOST, " job=<id>"
  std::vector<std::string> events;
  IPrintOemDriverUI* driverUi = nullptr;
  IPrintCoreHelper* coreHelper = nullptr;
  OEMCUIPPARAM fill{};                  // the second CommonUIProp's parameters, as received
  OEMUIPSPARAM sheet{};                 // the sheet INIT's parameters
  DWORD mergedValue = 0;                // the value MERGE found in the caller's part
  LONG_PTR pageHandles[4] = {0, 0, 0, 0};
  int created = 0, destroyed = 0;
  void Reset() { *this = TestUiState{}; }
};

typedef TestUiState*(STDAPICALLTYPE* PFN_TestUi_State)();

inline constexpr DWORD kTestUiSignature = 0x55545354;  // "TSTU"
inline constexpr DWORD kTestUiVersion = 0x00010003;
