/*
 * Calls a UI core's DrvDocumentPropertySheets directly and plays the part of the property sheet
 * host. The same PROPSHEETUI_INFO goes through the reasons INIT, SET_RESULT and DESTROY, in that
 * order. The test's body is hung on the state's onCommonUIProp before the first call and taken off
 * after the last.
 */
#include "testsupport/document_sheet.h"

#include <gtest/gtest.h>

#include "platform/base/module.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/winspool.h"

namespace cvxtest {
namespace {

// Plays the host's callback: CPSFUNC_SET_RESULT gets 1, and any other request gets a new non-zero
// number, starting at 101 and counting on across sheets.
LONG_PTR CALLBACK SheetFunction(HANDLE, UINT function, LPARAM, LPARAM) {
  static LONG_PTR next = 100;
  return function == CPSFUNC_SET_RESULT ? 1 : ++next;
}

}  // namespace

void InDocumentSheet(HMODULE core, HANDLE printer, const std::u16string& name, TestUiState* state,
                     const std::function<void(OEMCUIPPARAM*)>& body, std::vector<uint8_t>* devmode) {
  std::u16string printerName = name;
  // Without an output buffer this call only returns the size needed for the DEVMODE; the second
  // call fills it.
  LONG size = DocumentPropertiesW(nullptr, printer, printerName.data(), nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> dm(static_cast<size_t>(size), 0);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, printerName.data(), (PDEVMODEW)dm.data(), nullptr, DM_OUT_BUFFER),
            IDOK);
  state->onCommonUIProp = [&](TestUiState&, POEMCUIPPARAM p) { body(p); };
  DOCUMENTPROPERTYHEADER h{sizeof h, 0, printer, printerName.data(), nullptr, (PDEVMODEW)dm.data(), (DWORD)dm.size(),
                           DM_OUT_BUFFER | DM_IN_PROMPT};
  auto sheets =
      reinterpret_cast<LONG(WINAPI*)(PPROPSHEETUI_INFO, LPARAM)>(GetProcAddress(core, "DrvDocumentPropertySheets"));
  ASSERT_NE(sheets, nullptr);
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = PROPSHEETUI_INFO_VERSION;
  info.Reason = PROPSHEETUI_REASON_INIT;
  info.hComPropSheet = reinterpret_cast<HANDLE>(1);
  info.pfnComPropSheet = SheetFunction;
  info.lParamInit = reinterpret_cast<LPARAM>(&h);
  ASSERT_EQ(sheets(&info, info.lParamInit), 1);
  SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_CANCEL};
  info.Reason = PROPSHEETUI_REASON_SET_RESULT;
  sheets(&info, reinterpret_cast<LPARAM>(&result));
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  sheets(&info, 0);
  state->onCommonUIProp = nullptr;
  if (devmode != nullptr) *devmode = dm;
}

}  // namespace cvxtest
