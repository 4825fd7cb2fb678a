// The constraint engine on a hostile "constraints" section: the rules are
// read, the fourteen feature controls are registered on a sheet whose core
// answers the same option for every feature and takes every selection, and
// every feature the rules name is evaluated with every option they list, in
// both answers of the confirmation box. Huge texts, missing parts and odd
// nesting must end without a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/core/constraints/constraints.h"
#include "oemui/ui/core/constraints/featurecontrols.h"
#include "oemui/ui/xml/xmlnodes.h"
#include "platform/base/codepage.h"
#include "platform/testing.h"
#include "platform/unidrv/printoemui.h"

namespace {

// Answers in the usual two-step way: the size is written first, so a caller with no buffer or a
// small one gets FALSE and can retry. The value takes 8 bytes with its terminator, so cb = 7 fails
// and cb = 8 succeeds.
BOOL APIENTRY FuzzSetting(PVOID, PCSTR, PVOID out, DWORD cb, PDWORD needed, PDWORD count) {
  static const char kValue[] = "Enabled";
  *needed = sizeof kValue;
  if (count) *count = 1;
  if (out == nullptr || cb < sizeof kValue) return FALSE;
  std::memcpy(out, kValue, sizeof kValue);
  return TRUE;
}
BOOL APIENTRY FuzzUpdate(PVOID, PVOID, DWORD, DWORD) { return TRUE; }

// Read by the message box handler at the moment a box opens, so it has to be set before each
// evaluation.
int g_iFuzzAnswer = IDOK;

std::vector<std::u16string> FuzzTexts(IXMLDOMDocument* doc, const char16_t* query) {
  std::vector<std::u16string> out;
  cvxml::ListRef list = cvxml::SelectAll(doc, query);
  // The cap bounds the work for one input: 16 features by 16 options by 2 answers is at most 512
  // evaluations. Nodes without text still count towards the 16.
  for (LONG i = 0, n = cvxml::Length(list.Get()); i < n && i < 16; ++i) {
    std::u16string t;
    cvxml::NodeRef node = cvxml::Item(list.Get(), i);
    if (cvxml::NodeText(node.Get(), &t)) out.push_back(t);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Initialised on the first input and kept for the life of the process; later inputs only test
  // the stored result.
  static bool fCom = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (!fCom) return 0;
  // The comma expression lets a static initialiser install the handler exactly once.
  static bool fHandler = (cvx::testing::SetMessageBoxHandler([](const cvx::testing::MessageBoxRecord&) {
                            return g_iFuzzAnswer;
                          }),
                          true);
  (void)fHandler;
  cvxml::Ref<IXMLDOMDocument> doc;
  if (CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                       reinterpret_cast<void**>(doc.Out())) != S_OK)
    return 0;
  std::u16string text = cvx::base::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  // The copy stops at the first null character, so whatever follows one in the input does not
  // reach the parser.
  BSTR b = SysAllocString(text.c_str());
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->loadXML(b, &ok);
  SysFreeString(b);
  // Only well-formed XML gets as far as the engine; the rest ends here.
  if (ok != VARIANT_TRUE) return 0;

  // A sheet of one item per feature the controls handle.
  static OEMUIPROCS procs{};
  static OEMUIOBJ obj{};
  procs.DrvGetDriverSetting = FuzzSetting;
  procs.DrvUpdateUISetting = FuzzUpdate;
  obj.cbSize = sizeof obj;
  obj.pOemUIProcs = &procs;
  OEMCUIPPARAM param{};
  param.cbSize = sizeof param;
  param.poemuiobj = &obj;
  CCVUIContext context;
  context.m_pOEMUIParam = &param;

  HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  {
    CCVConstraintManager manager;
    manager.BLoad(doc.Get());
    // Just a non-null value for the two handle arguments of BSetFeature; it is a window handle,
    // not a module.
    HANDLE h = reinterpret_cast<HANDLE>(dialog);
    // Nothing here deletes these objects: they are handed to the manager through BAddControl, and
    // the leak check covers that handover.
    CCVFeatureControl* controls[] = {
        new CCVPrintWithMarginsControl, new CCVPrintInGrayScaleControl,  new CCVMorePassesControl,
        new CCVGlossEnhancerControl,    new CCVEnableCropLinesControl,   new CCVPageSizeControl,
        new CCVLayoutTypeControl,       new CCVMaximumDetailControl,     new CCVEconomodeControl,
        new CCVDisableAutoCutterControl, new CCVSaveRollPaperControl,    new CCVRemoveMarginsBetweenPagesControl,
        new CCVAutorotateControl,       new CCVMediaTypeControl};
    // Matched to the controls by position, so a control added or moved above needs the same change
    // here. The loop takes its bound from the controls alone.
    const char16_t* names[] = {u"CVPrintWithMargins", u"CVPrintInGrayScale", u"CVMorePasses", u"CVQKDGlossEnhancer",
                               u"CVEnableCropLines", u"PageSize", u"CVLayoutType", u"CVMaximumDetail", u"CVEconomode",
                               u"CVDisableAutoCutter", u"CVSaveRollPaper", u"CVRemoveMarginsBetweenPages",
                               u"CVAutorotate", u"MediaType"};
    for (size_t i = 0; i < std::size(controls); i++) {
      controls[i]->BSetFeature(names[i], h, h);
      controls[i]->BSetContext(&context);
      manager.BAddControl(controls[i]);
    }
    std::vector<std::u16string> features = FuzzTexts(doc.Get(), u"//feature_name");
    std::vector<std::u16string> options = FuzzTexts(doc.Get(), u"//opt_listitem");
    for (int answer : {IDOK, IDCANCEL}) {
      for (const auto& f : features) {
        for (const auto& o : options) {
          g_iFuzzAnswer = answer;
          INT cancelled = 0;
          manager.BApplyConstraints(f.c_str(), o.c_str(), dialog, &cancelled);
          // Empties the record of boxes, which would otherwise grow with each evaluation.
          cvx::testing::TakeMessageBoxes();
        }
      }
    }
  }
  // The inner block has ended, so the manager and its controls are gone before the window they
  // were given.
  DestroyWindow(dialog);
  return 0;
}
