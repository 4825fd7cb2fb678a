// The spooler's calls of a driver's event entry points (driverevents.cpp).
// Layer: internal to platform/spooler
#pragma once

#include <functional>
#include <string>

#include "platform/base/module.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/store.h"

namespace cvx::spooler {

struct DriverCallResult {
  enum Outcome {
    kNotCalled,  // no module named
    kNoModule,   // the module does not load
    kNoExport,   // the module has no such entry point: nothing to do
    kSucceeded,
    kFailed,     // FALSE, or an exception left the driver
    kTimedOut,   // still running when the bound passed
  } outcome = kNotCalled;
  DWORD error = ERROR_SUCCESS;
  // Only a driver that ran and refused has failed; one whose module is not
  // there (the spooler then answers from the printer description) has not.
  bool Failed() const { return outcome == kFailed; }
};

// Loads `modulePath`, finds `exportName` and runs `call` with it on a thread
// of its own, waiting up to the bound (cvx::testing::SetDriverEventBound;
// 120 s by default). `what` names the call in the reports on the debug
// output. Called without the lock.
DriverCallResult CallDriverExport(const std::u16string& modulePath, const char* exportName,
                                  const std::function<BOOL(FARPROC)>& call, const std::string& what);

// DrvPrinterEvent(printer, event, flags, 0) of a driver's UI module.
DriverCallResult RaisePrinterEvent(const std::u16string& configFile, const std::u16string& printer, INT event,
                                   DWORD flags);
// DrvDriverEvent(event, 3, the driver as DRIVER_INFO_3).
DriverCallResult RaiseDriverEvent(const DriverRecord& driver, DWORD event);
// DrvUpgradePrinter of `driver` (the printer's new driver) at level 2, and
// at level 1 when the driver refuses the level (ERROR_INVALID_LEVEL).
DriverCallResult RaiseUpgradePrinter(const DriverRecord& driver, const std::u16string& printer,
                                     const std::u16string& oldDriverDirectory);

// The values the spooler publishes of a printer in its printer data key
// "DsSpooler": "printerName", "driverName", "portName". Called without the
// lock.
void PublishSpoolerValues(const std::u16string& printer);

// The driver's key, HKLM "SYSTEM\CurrentControlSet\Control\Print" +
// "\Environments\<environment>\Drivers\Version-<n>\<driver>", with the
// driver's files as values; made when the driver is added and removed with
// it (with whatever others stored under it).
std::u16string DriverKeyPath(const DriverRecord& driver);
void WriteDriverKey(const DriverRecord& driver);
void DeleteDriverKey(const DriverRecord& driver);

}  // namespace cvx::spooler
