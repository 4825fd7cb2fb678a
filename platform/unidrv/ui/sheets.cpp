// DrvDocumentPropertySheets and DrvDevicePropertySheets: the DEVMODE calls
// without a sheet, and the sheets through the common property-sheet UI: the
// core's tree of items and the plug-in's pages in one sheet.
#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/module.h"
#include "platform/spooler/driverui.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {

namespace {

// One shown sheet: the session and what the caller asked for.
struct Sheet {
  std::unique_ptr<Session> session;
  int mode = OEMCUIP_DOCPROP;
  DOCUMENTPROPERTYHEADER* doc = nullptr;
  bool applied = false;
  std::u16string title;
  std::u16string itemsName = u"Advanced";
  COMPROPSHEETUI items{};  // the common UI keeps it while the sheet lives
  bool mayChange = true;
};

HINSTANCE ThisModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &m);
  return reinterpret_cast<HINSTANCE>(m);
}

// The DEVMODE of a document sheet or call into the caller's buffer.
void WriteOut(Session& s, DOCUMENTPROPERTYHEADER* h) {
  if (!h || !h->pdmOut || !(h->fMode & DM_OUT_BUFFER)) return;
  // cbOut is the caller's buffer: never more than that
  std::vector<uint8_t> dm = s.Devmode();
  memcpy(h->pdmOut, dm.data(), std::min<size_t>(h->cbOut, dm.size()));
}

// Loads the DEVMODE a document call or sheet works on: the caller's, else
// the printer's current settings (its stored defaults), else the driver's
// defaults. A stored DEVMODE of an earlier driver is converted on the way
// like any other (Session::LoadDevmode).
bool LoadDocumentDevmode(Session& s, const DOCUMENTPROPERTYHEADER* h) {
  const DEVMODEW* in = h && (h->fMode & DM_IN_BUFFER) ? h->pdmIn : nullptr;
  std::vector<BYTE> current;
  if (!in && h && h->fMode != 0) {
    current = spooler::CurrentDevmode(s.PrinterName());
    if (!current.empty()) in = reinterpret_cast<const DEVMODEW*>(current.data());
  }
  size_t inBytes = in ? (size_t)in->dmSize + in->dmDriverExtra : 0;
  return s.LoadDevmode(in, inBytes);
}

// What the sheet's apply does: the document's DEVMODE, or the printer's settings.
void Apply(Sheet& sheet) {
  sheet.applied = true;
  Session& s = *sheet.session;
  if (sheet.mode == OEMCUIP_DOCPROP) {
    WriteOut(s, sheet.doc);
    return;
  }
  if (!sheet.mayChange) return;
  DWORD rc = s.SavePrinterSettings();
  if (rc != ERROR_SUCCESS) Trace("the printer's settings could not be stored (error " + std::to_string(rc) + ")");
}

// The tree page's item callback: the core commits its items, then the
// plug-in hears of every change and of the page's reasons.
LONG CALLBACK ItemCallback(PCPSUICBPARAM p) {
  if (!p) return CPSUICB_ACTION_NONE;
  auto* sheet = reinterpret_cast<Sheet*>(p->UserData);
  if (!sheet || !sheet->session) return CPSUICB_ACTION_NONE;
  Session& s = *sheet->session;
  ItemSet& set = s.Items();
  LONG action = CPSUICB_ACTION_NONE;
  bool coreItem = p->pCurItem && p->pCurItem >= set.items.data() && p->pCurItem < set.items.data() + set.coreCount;
  if (p->Reason == CPSUICB_REASON_SEL_CHANGED && coreItem) {
    if (s.Commit(p->pCurItem, (DWORD)p->OldSel, (DWORD)sheet->mode)) action = CPSUICB_ACTION_OPTIF_CHANGED;
  }
  OEMCUIPPARAM& cuip = s.CuiParam();
  if (cuip.OEMCUIPCallback) {
    LONG answer = cuip.OEMCUIPCallback(p, &cuip);
    if (answer != CPSUICB_ACTION_NONE) action = answer;
  }
  if (p->Reason == CPSUICB_REASON_APPLYNOW) {
    Apply(*sheet);
    if (action == CPSUICB_ACTION_NONE) action = CPSUICB_ACTION_ITEMS_APPLIED;
  }
  return action;
}

// The plug-in's sheet function: the common UI calls it with the
// OEMUIPSPARAM as its lParam at INIT.
LONG SheetThunk(PPROPSHEETUI_INFO info, LPARAM lParam, bool document) {
  if (!info) return -1;
  auto* psp = reinterpret_cast<OEMUIPSPARAM*>(info->lParamInit);
  Session* s = psp ? Session::FromObject(psp->poemuiobj) : nullptr;
  Plugin* plugin = s ? s->LoadedPlugin() : nullptr;
  if (!plugin) return -1;
  if (info->Reason == PROPSHEETUI_REASON_INIT) lParam = reinterpret_cast<LPARAM>(psp);
  HRESULT hr = document ? plugin->ui->DocumentPropertySheets(info, lParam)
                        : plugin->ui->DevicePropertySheets(info, lParam);
  if (FAILED(hr)) return -1;
  // The plug-in keeps its answer in Result: what INIT and GET_ICON return;
  // the other reasons were taken.
  if (info->Reason == PROPSHEETUI_REASON_INIT || info->Reason == PROPSHEETUI_REASON_GET_ICON)
    return (LONG)info->Result;
  return 1;
}
LONG CALLBACK DocumentThunk(PPROPSHEETUI_INFO info, LPARAM lParam) { return SheetThunk(info, lParam, true); }
LONG CALLBACK DeviceThunk(PPROPSHEETUI_INFO info, LPARAM lParam) { return SheetThunk(info, lParam, false); }

// INIT of either sheet: the session, the items, the core's tree page and
// the plug-in's pages.
// Whether the sheet may change what it shows: always for a document's
// settings; for the printer's, when the printer may be changed.
bool MayChange(int mode, const std::u16string& printer, bool refused) {
  if (mode == OEMCUIP_DOCPROP) return true;
  if (refused) return false;
  std::u16string name = printer;
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  DWORD saved = GetLastError();
  bool ok = OpenPrinterW(name.data(), &admin, &all);
  if (ok) ClosePrinter(admin);
  SetLastError(saved);
  return ok;
}

LONG InitSheet(PPROPSHEETUI_INFO info, HANDLE printer, LPWSTR printerName, int mode, DOCUMENTPROPERTYHEADER* doc,
               bool refused = false) {
  auto sheet = std::make_unique<Sheet>();
  sheet->mode = mode;
  sheet->doc = doc;
  sheet->session = Session::Open(printer, printerName ? std::u16string(printerName) : std::u16string());
  if (!sheet->session) return -1;
  Session& s = *sheet->session;
  if (!s.LoadPlugin()) return -1;
  if (!LoadDocumentDevmode(s, doc)) return -1;
  bool mayChange = sheet->mayChange = MayChange(mode, s.PrinterName(), refused);
  if (!s.BuildItems(mode, mayChange)) return -1;
  sheet->title = s.PrinterName() + (mode == OEMCUIP_DOCPROP ? u" Printing Preferences" : u" Properties");

  ItemSet& set = s.Items();
  COMPROPSHEETUI& cps = sheet->items;
  cps.cbSize = sizeof cps;
  cps.Flags = mayChange ? CPSUIF_UPDATE_PERMISSION : 0;
  cps.hInstCaller = ThisModule();
  cps.pCallerName = s.MutableName().data();
  cps.UserData = reinterpret_cast<ULONG_PTR>(sheet.get());
  cps.pfnCallBack = ItemCallback;
  cps.pOptItem = set.items.data();
  cps.pDlgPage = CPSUI_PDLGPAGE_TREEVIEWONLY;
  cps.cOptItem = (WORD)set.items.size();
  cps.pOptItemName = sheet->itemsName.data();
  cps.CallerVersion = 0x0100;
  cps.OptItemVersion = 0x0100;
  LONG_PTR added =
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW, reinterpret_cast<LPARAM>(&cps), 0);
  if (added <= 0) {
    Trace("the common UI refused the core's items (" + std::to_string(added) + ")");
    return -1;
  }
  if (Plugin* plugin = s.LoadedPlugin()) {
    OEMUIPSPARAM& psp = s.SheetParam();
    psp = OEMUIPSPARAM{};
    psp.cbSize = sizeof psp;
    psp.poemuiobj = s.UiObject();
    psp.hPrinter = s.Printer();
    psp.pPrinterName = s.MutableName().data();
    psp.hModule = plugin->module;
    psp.hOEMHeap = s.Heap();
    psp.pPublicDM = s.PublicDevmode();
    psp.pOEMDM = s.PluginPart().empty() ? nullptr : s.PluginPart().data();
    psp.dwFlags = mayChange ? OEMCUIP_UPDATE_PERMISSION : 0;
    PFNPROPSHEETUI thunk = mode == OEMCUIP_DOCPROP ? DocumentThunk : DeviceThunk;
    if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PFNPROPSHEETUIW, reinterpret_cast<LPARAM>(thunk),
                              reinterpret_cast<LPARAM>(&psp)) <= 0)
      Trace("the UI plug-in added no pages");
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(sheet.release());
  // the sheet's result until something is applied
  info->Result = CPSUI_CANCEL;
  return 1;
}

LONG SheetReason(PPROPSHEETUI_INFO info, LPARAM lParam, int mode) {
  auto* sheet = reinterpret_cast<Sheet*>(info->UserData);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      if (mode == OEMCUIP_DOCPROP) {
        auto* h = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
        if (!h || h->cbSize < sizeof(DOCUMENTPROPERTYHEADER)) return -1;
        return InitSheet(info, h->hPrinter, h->pszPrinterName, mode, h);
      }
      auto* h = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
      if (!h || h->cbSize < sizeof(DEVICEPROPERTYHEADER)) return -1;
      return InitSheet(info, h->hPrinter, h->pszPrinterName, mode, nullptr, (h->Flags & DPS_NOPERMISSION) != 0);
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!sheet || !header) return -1;
      header->pTitle = sheet->title.data();
      header->Flags |= PSUIHDRF_EXACT_PTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
      if (!sheet || !result) return -1;
      // The plug-in's pages applied: what they committed goes out too.
      if (result->Result == CPSUI_OK) Apply(*sheet);
      // What goes up to the sheet's caller.
      info->Result = sheet->applied ? CPSUI_OK : result->Result;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      delete sheet;
      info->UserData = 0;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

LONG DocumentSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info) return SheetReason(info, lParam, OEMCUIP_DOCPROP);
  // No sheet: the DEVMODE's size, or the DEVMODE itself.
  auto* h = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (!h || h->cbSize < sizeof(DOCUMENTPROPERTYHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto s = Session::Open(h->hPrinter, h->pszPrinterName ? std::u16string(h->pszPrinterName) : std::u16string());
  if (!s || !s->LoadPlugin()) return -1;
  if (h->fMode == 0) {
    // The size alone: no DEVMODE needs loading for it.
    h->cbOut = (DWORD)s->DevmodeSizeUnloaded();
    return (LONG)h->cbOut;
  }
  if (!LoadDocumentDevmode(*s, h)) return -1;
  if ((h->fMode & DM_OUT_BUFFER) && h->pdmOut) {
    if (h->cbOut < s->DevmodeSize()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return -1;
    }
    WriteOut(*s, h);
  }
  return 1;
}

LONG DeviceSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return SheetReason(info, lParam, OEMCUIP_PRNPROP);
}

}  // namespace cvx::unidrv::ui
