// cvx forms: the spooler's forms with their sizes.
#include <cstdio>

#include "tools/cvx/command.h"

namespace cvx::tool {
namespace {

std::string Millimetres(LONG microns) {
  char text[32];
  snprintf(text, sizeof text, "%.2f", microns / 1000.0);
  return text;
}

int RunForms(Args& args) {
  args.Done();
  HANDLE server = nullptr;
  if (!OpenPrinterW(nullptr, &server, nullptr)) throw Error("cannot open the print server: " + ErrorText(GetLastError()));
  std::vector<BYTE> buffer;
  DWORD needed = 0, count = 0;
  try {
    buffer = Fetch("cannot list the forms", [&](BYTE* b, DWORD cb, DWORD* n) {
      return EnumFormsW(server, 1, b, cb, n, &count);
    });
  } catch (...) {
    ClosePrinter(server);
    throw;
  }
  if (!EnumFormsW(server, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) count = 0;
  ClosePrinter(server);
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const FORM_INFO_1W& f = forms[i];
    const char* kind = f.Flags == FORM_BUILTIN ? "built-in" : f.Flags == FORM_PRINTER ? "printer" : "user";
    std::string size = Millimetres(f.Size.cx) + " x " + Millimetres(f.Size.cy) + " mm";
    printf("%-32s %-22s %s", Utf8(f.pName).c_str(), size.c_str(), kind);
    const RECTL& a = f.ImageableArea;
    if (a.left != 0 || a.top != 0 || a.right != f.Size.cx || a.bottom != f.Size.cy)
      printf(", printable %s,%s to %s,%s mm", Millimetres(a.left).c_str(), Millimetres(a.top).c_str(),
             Millimetres(a.right).c_str(), Millimetres(a.bottom).c_str());
    printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(forms, "forms", "list the forms (paper sizes)", cvx::tool::RunForms);
