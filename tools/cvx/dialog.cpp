// cvx dialog: a dialog template of a module drawn to a PNG picture, as the
// window manager shows it (its controls empty, as a dialog procedure that
// does nothing leaves them). A child template (a property page) is shown
// inside a plain window of its size.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/base/wintypes.h"
#include "tools/cvx/command.h"
#include "tools/cvx/drawing.h"

namespace cvx::tool {
namespace {

LPCWSTR TemplateName(const std::string& text, std::u16string* holder) {
  char* end = nullptr;
  errno = 0;
  unsigned long id = strtoul(text.c_str(), &end, 0);
  if (!text.empty() && end && !*end && errno == 0) {
    if (id == 0 || id > 0xFFFF) throw Error("the template id must be 1 to 65535");
    return MAKEINTRESOURCEW((WORD)id);
  }
  *holder = Wide(text);
  return holder->c_str();
}

int RunDialog(Args& args) {
  auto png = args.Option("--png");
  std::string module = args.Next("module");
  std::string id = args.Next("template id");
  args.Done();
  if (!png || png->empty()) throw Error("missing --png FILE");
  std::u16string nameHolder;
  LPCWSTR name = TemplateName(id, &nameHolder);
  auto* draw = Drawing<decltype(CvxToolDrawDialog)>("CvxToolDrawDialog");
  int width = 0, height = 0;
  DWORD err = ERROR_SUCCESS;
  switch (draw(Wide(module), name, *png, &width, &height, &err)) {
    case CvxToolDialogStep::kDone:
      break;
    case CvxToolDialogStep::kLoadModule:
      throw Error("cannot load \"" + module + "\": " + ErrorText(err));
    case CvxToolDialogStep::kBuildDialog:
      throw Error("cannot build dialog " + id + " of \"" + module + "\": " + ErrorText(err));
    case CvxToolDialogStep::kWritePicture:
      throw Error("cannot write \"" + *png + "\"");
  }
  printf("%s: %d x %d pixels\n", png->c_str(), width, height);
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(dialog, "dialog MODULE TEMPLATE-ID --png FILE", "draw a dialog template of a module to a PNG picture",
            cvx::tool::RunDialog);
