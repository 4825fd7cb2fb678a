// cvx dialog: a dialog template of a module drawn to a PNG picture with its
// texts, as the package shows it on the installed printers' printing
// preferences (a page, or the dialog a button of a page opens). A template
// shown nowhere there is drawn as the window manager builds it, its controls
// empty, and the command says so.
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
  std::string shownOn;
  switch (draw(Wide(module), name, *png, &width, &height, &shownOn, &err)) {
    case CvxToolDialogStep::kDone:
      break;
    case CvxToolDialogStep::kLoadModule:
      throw Error("cannot load the module \"" + module + "\": " + ErrorText(err));
    case CvxToolDialogStep::kNoTemplate:
      throw Error("the module \"" + module + "\" has no dialog template " + id);
    case CvxToolDialogStep::kBuildDialog:
      throw Error("dialog template " + id + " of \"" + module + "\" cannot be built: " + ErrorText(err));
    case CvxToolDialogStep::kWritePicture:
      throw Error("cannot write the picture \"" + *png + "\"");
  }
  printf("%s: %d x %d pixels\n", png->c_str(), width, height);
  if (!shownOn.empty())
    printf("as %s shows it\n", shownOn.c_str());
  else
    printf("no page or dialog of the printers' printing preferences is built from it: drawn without the texts its "
           "code sets\n");
  return 0;
}

}  // namespace
}  // namespace cvx::tool

CVX_COMMAND(dialog, "dialog MODULE TEMPLATE-ID --png FILE",
            "draw a dialog template of a module to a PNG picture, with its texts where the printers' preferences show it",
            cvx::tool::RunDialog);
