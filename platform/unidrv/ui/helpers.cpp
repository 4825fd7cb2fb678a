// The interfaces the UI core publishes to its plug-in: IPrintOemDriverUI
// (the committed option of a feature, committing an item) and
// IPrintCoreHelper (options of a DEVMODE, enumeration, constraints).
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/base/error.h"
#include "platform/com/object.h"
#include "platform/spooler/printerprops.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/unidrv/ui/uicore.h"
#include "platform/xml/xmldom.h"

namespace cvx::unidrv::ui {

// Answers a plug-in's questions about the printer's features and options and carries its changes
// back into the UI session. Calls that pass a pci object find their session through it, while the
// two COM objects also hold a borrowed session pointer that Detach clears when the session lets go
// of them. In the core helper, a call about a DEVMODE first turns it into a selection, one option
// index per feature, then queries the description with it, and SetOptions finally stores the
// changed selection. Strings and lists handed out belong to the description or to the helper, so
// callers must neither free them nor use them after releasing the helper.
HRESULT GetDriverSetting(PVOID pci, PCSTR feature, PVOID output, DWORD cbSize, PDWORD needed, PDWORD count) {
  Session* s = Session::FromObject(pci);
  if (!s || !feature) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  const std::string* option = s->CurrentOption(feature);
  // An unknown feature answers an empty text.
  std::string answer = option ? *option : std::string();
  // The size includes the terminator, so the option "A4" needs 3 bytes. Size and count are filled
  // in before the buffer is checked, which lets a caller pass a null output first to learn the
  // size.
  DWORD need = (DWORD)answer.size() + 1;
  if (needed) *needed = need;
  if (count) *count = option ? 1 : 0;
  if (!output || cbSize < need) {
    // A buffer that is too small but not empty still receives a terminated empty string, so its
    // old contents are not mistaken for an answer.
    if (output && cbSize > 0) static_cast<char*>(output)[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(output, answer.c_str(), need);
  // The size check comes first, so an unknown feature with at least one byte of room gets both an
  // empty string and E_INVALIDARG, and without room it gets the insufficient buffer error.
  if (!option) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT UpdateUISetting(PVOID pci, PVOID item, DWORD previous, DWORD mode) {
  Session* s = Session::FromObject(pci);
  if (!s || !item) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  if (!s->Commit(static_cast<const OPTITEM*>(item), previous, mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return E_INVALIDARG;
  }
  return S_OK;
}

// ------------------------------------------------------------ IPrintOemDriverUI
class DriverUI final : public cvx::com::Object<IPrintOemDriverUI, IID_IPrintOemDriverUI> {
 public:
  explicit DriverUI(Session* s) : s_(s) {}
  // The plug-in may keep its reference after the session is gone. From then on
  // DrvUpgradeRegistrySetting refuses its calls, while the methods that take a pci do not consult
  // this pointer.
  void Detach() { s_ = nullptr; }

  STDMETHODIMP DrvGetDriverSetting(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                   PDWORD pdwOptionsReturned) override {
    return GetDriverSetting(pci, Feature, pOutput, cbSize, pcbNeeded, pdwOptionsReturned);
  }
  STDMETHODIMP DrvUpgradeRegistrySetting(HANDLE hPrinter, PCSTR pFeature, PCSTR pOption) override {
    if (!s_ || !hPrinter || !pFeature || !pOption) return E_INVALIDARG;
    const PrinterDescription& d = s_->Description();
    auto at = d.Find(pFeature, pOption);
    // Document features are refused here because the value is saved for the printer. An option
    // index at or past RealOptionCount is refused too, even though Find resolved it.
    if (!at || !IsPrinterFeature(d.Features()[at->feature]) ||
        at->option >= d.Features()[at->feature].RealOptionCount())
      return E_INVALIDARG;
    // The keywords come from the description rather than from the caller's strings, so the saved
    // spelling is the description's own.
    DWORD rc = spooler::SetPrinterProperties(hPrinter, {{d.Features()[at->feature].keyword, d.At(*at).keyword}});
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
    // The session follows only after the save has succeeded; otherwise it would show an option
    // that the printer does not have.
    s_->Choose(at->feature, at->option);
    return S_OK;
  }
  STDMETHODIMP DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection, DWORD dwMode) override {
    return UpdateUISetting(pci, pOptItem, dwPreviousSelection, dwMode);
  }

 private:
  Session* s_;
};

// ------------------------------------------------------------ IPrintCoreHelper
class CoreHelper final : public cvx::com::Object<IPrintCoreHelper, IID_IPrintCoreHelper> {
 public:
  // Sharing the description and copying the printer name lets calls about a caller's DEVMODE, and
  // the enumerations, go on working after Detach.
  explicit CoreHelper(Session* s) : s_(s), d_(s->DescriptionPtr()), printer_(s->PrinterName()) {}
  void Detach() { s_ = nullptr; }

  STDMETHODIMP GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                         PCSTR* ppszOption) override {
    if (!pszFeatureRequested || !ppszOption) return E_INVALIDARG;
    *ppszOption = nullptr;
    Selection sel;
    HRESULT hr = SelectionOf(pDevmode, cbSize, &sel);
    if (FAILED(hr)) return hr;
    auto fi = d_->FeatureIndex(pszFeatureRequested);
    if (!fi) return E_INVALIDARG;
    // A selected index outside the option list falls back to the default: with 3 options, index 5
    // yields default_index. The returned keyword points into the description.
    const Feature& f = d_->Features()[*fi];
    *ppszOption = f.options[sel[*fi] < f.options.size() ? sel[*fi] : f.default_index].keyword.c_str();
    return S_OK;
  }

  STDMETHODIMP SetOptions(PDEVMODEW pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                          const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs, PDWORD pcPairsWritten,
                          PDWORD pdwResult) override {
    if (pcPairsWritten) *pcPairsWritten = 0;
    if (!pFOPairs || cPairs == 0 || cPairs > 4096) return E_INVALIDARG;
    Selection sel;
    HRESULT hr = SelectionOf(pDevmode, cbSize, &sel);
    if (FAILED(hr)) return hr;
    // Every pair is checked before anything changes.
    std::vector<OptionIndex> chosen;
    for (DWORD i = 0; i < cPairs; ++i) {
      if (!pFOPairs[i].pszFeature || !pFOPairs[i].pszOption) return E_INVALIDARG;
      auto at = d_->Find(pFOPairs[i].pszFeature, pFOPairs[i].pszOption);
      if (!at || at->option >= d_->Features()[at->feature].RealOptionCount()) return E_INVALIDARG;
      // the printer's own features are saved for the printer, not carried
      // by a caller's DEVMODE
      if (IsCallers(pDevmode) && IsPrinterFeature(d_->Features()[at->feature])) return E_INVALIDARG;
      chosen.push_back(*at);
    }
    // When a feature appears twice among the pairs, the later pair wins, as the assignments run in
    // the caller's order.
    for (const OptionIndex& o : chosen) sel[o.feature] = o.option;
    DWORD result = 0;  // no conflict
    std::vector<OptionIndex> conflicts = d_->Conflicts(sel);
    if (!conflicts.empty()) {
      result = 2;  // conflicts remain
      // Without this flag the conflicting selection is still stored, and the result 2 is the
      // caller's sign of it.
      if (bResolveConflicts) {
        ResolveConflicts(chosen, IsCallers(pDevmode), &sel);
        // ResolveConflicts may give up, so the conflicts are computed again: 1 means they were all
        // resolved, 2 that some remain.
        result = d_->Conflicts(sel).empty() ? 1 : 2;
      }
    }
    // The pair count and the result are reported only after the store succeeds; on failure the
    // count stays 0 and pdwResult is left untouched.
    hr = Store(pDevmode, cbSize, sel);
    if (FAILED(hr)) return hr;
    if (pcPairsWritten) *pcPairsWritten = cPairs;
    if (pdwResult) *pdwResult = result;
    return S_OK;
  }

  STDMETHODIMP EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                      PCSTR** pConstrainedOptionList, DWORD* pdwNumOptions) override {
    if (!pszFeatureKeyword || !pConstrainedOptionList || !pdwNumOptions) return E_INVALIDARG;
    *pConstrainedOptionList = nullptr;
    *pdwNumOptions = 0;
    Selection sel;
    HRESULT hr = SelectionOf(pDevmode, cbSize, &sel);
    if (FAILED(hr)) return hr;
    auto fi = d_->FeatureIndex(pszFeatureKeyword);
    if (!fi) return E_INVALIDARG;
    std::vector<PCSTR>& list = lists_.emplace_back();
    for (size_t oi : d_->ConstrainedOptions(sel, *fi))
      if (oi < d_->Features()[*fi].RealOptionCount()) list.push_back(d_->Features()[*fi].options[oi].keyword.c_str());
    // The outputs are still null and 0 here. WhyConstrained differs: with no reasons to give it
    // returns S_OK and an empty list.
    if (list.empty()) return E_FAIL;  // nothing constrained
    *pConstrainedOptionList = list.data();
    *pdwNumOptions = (DWORD)list.size();
    return S_OK;
  }

  STDMETHODIMP WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword, PCSTR pszOptionKeyword,
                              const PRINT_FEATURE_OPTION** ppFOConstraints, DWORD* pdwNumOptions) override {
    if (!pszFeatureKeyword || !pszOptionKeyword || !ppFOConstraints || !pdwNumOptions) return E_INVALIDARG;
    *ppFOConstraints = nullptr;
    *pdwNumOptions = 0;
    Selection sel;
    HRESULT hr = SelectionOf(pDevmode, cbSize, &sel);
    if (FAILED(hr)) return hr;
    auto at = d_->Find(pszFeatureKeyword, pszOptionKeyword);
    if (!at) return E_INVALIDARG;
    std::vector<PRINT_FEATURE_OPTION>& list = reasons_.emplace_back();
    for (const OptionIndex& o : d_->WhyConstrained(sel, *at))
      list.push_back({d_->Features()[o.feature].keyword.c_str(), d_->At(o).keyword.c_str()});
    *ppFOConstraints = list.empty() ? nullptr : list.data();
    *pdwNumOptions = (DWORD)list.size();
    return S_OK;
  }

  STDMETHODIMP EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) override {
    if (!pFeatureList || !pdwNumFeatures) return E_INVALIDARG;
    std::vector<PCSTR>& list = lists_.emplace_back();
    // Features hidden from the sheet and the printer's own features are listed as well; nothing is
    // filtered.
    for (const Feature& f : d_->Features()) list.push_back(f.keyword.c_str());
    *pFeatureList = list.data();
    *pdwNumFeatures = (DWORD)list.size();
    return S_OK;
  }

  STDMETHODIMP EnumOptions(PCSTR pszFeatureKeyword, PCSTR** pOptionList, DWORD* pdwNumOptions) override {
    if (!pszFeatureKeyword || !pOptionList || !pdwNumOptions) return E_INVALIDARG;
    *pOptionList = nullptr;
    *pdwNumOptions = 0;
    const Feature* f = d_->FindFeature(pszFeatureKeyword);
    if (!f) return E_INVALIDARG;
    std::vector<PCSTR>& list = lists_.emplace_back();
    for (size_t i = 0; i < f->RealOptionCount(); ++i) list.push_back(f->options[i].keyword.c_str());
    *pOptionList = list.data();
    *pdwNumOptions = (DWORD)list.size();
    return S_OK;
  }

  // The model has no device fonts, so no substitution table either.
  STDMETHODIMP GetFontSubstitution(PCWSTR, PCWSTR* ppszDevFontName) override {
    if (ppszDevFontName) *ppszDevFontName = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }

  STDMETHODIMP CreateInstanceOfMSXMLObject(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                           LPVOID* ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsXmlLibraryClass(rclsid)) return CLASS_E_CLASSNOTAVAILABLE;
    // The XML objects live in-process: no class context given means that one.
    if (dwClsContext == 0) dwClsContext = CLSCTX_INPROC_SERVER;
    // The plug-in's thread need not have entered COM: the core does it for
    // the call when it has not.
    HRESULT hr = CoCreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
    // Only a thread without COM leads to a second attempt; success and every other error go back
    // unchanged.
    if (hr != CO_E_NOTINITIALIZED) return hr;
    HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The caller then sees the first error, CO_E_NOTINITIALIZED, not the one from the
    // initialization.
    if (FAILED(init)) return hr;
    hr = CoCreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
    CoUninitialize();
    return hr;
  }

 private:
  // Whether a call is about a caller's DEVMODE rather than the session's.
  bool IsCallers(const DEVMODEW* dm) const { return dm && !(s_ && dm == s_->PublicDevmode()); }

  // The selection a call is about: the session's committed one for a null
  // DEVMODE or the session's own public DEVMODE, else the DEVMODE's; the
  // printer's own features are always what is saved for the printer, as
  // DrvGetDriverSetting answers them.
  HRESULT SelectionOf(const DEVMODEW* dm, DWORD cbSize, Selection* sel) const {
    if (!dm || (s_ && dm == s_->PublicDevmode())) {
      // After Detach a null DEVMODE has no session selection left to stand for.
      if (!s_) return E_FAIL;
      *sel = s_->Selected();
      return S_OK;
    }
    // The first test guarantees that dmSize and dmDriverExtra, which lie before dmFields, can be
    // read by the later ones. The last keeps the declared size within the buffer: dmSize 220 with
    // dmDriverExtra 100 needs a cbSize of at least 320.
    if (cbSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || dm->dmSize < offsetof(DEVMODEW, dmFields) + 4 ||
        (size_t)dm->dmSize + dm->dmDriverExtra > cbSize)
      return E_INVALIDARG;
    *sel = SelectionFromDevmode(*d_, dm, cbSize);
    // This must follow the decoding of the DEVMODE, so that the printer's saved settings replace
    // whatever it gave for those features.
    if (DWORD error = ApplyPrinterSettings(*d_, printer_, sel)) return HRESULT_FROM_WIN32(error);
    return S_OK;
  }

  // Writes a selection back: into the session for its own DEVMODE, else
  // into the DEVMODE's public fields and the core's part (which must hold it).
  HRESULT Store(PDEVMODEW dm, DWORD cbSize, const Selection& sel) {
    if (!dm || (s_ && dm == s_->PublicDevmode())) {
      if (!s_) return E_FAIL;
      // The choices go in first because RefreshMarks copies the session's selection into the
      // sheet's items and marks the options it excludes.
      for (size_t i = 0; i < sel.size(); ++i) s_->Choose(i, sel[i]);
      s_->SyncPublic();
      s_->RefreshMarks();
      return S_OK;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(dm);
    size_t off = 0, size = 0;
    std::vector<uint8_t> part = EncodeCorePart(*d_, sel, FeatureScope::kDocument);
    bool hasPart = FindCoreDevmodePart(bytes, cbSize, &off, &size);
    // A part no longer than its header carries no options, so a DEVMODE without room for a core
    // part is then still accepted and just its public fields change.
    bool needsPart = part.size() > sizeof(CORE_DMPART_HEADER);
    // This check precedes the first write, so a DEVMODE that cannot hold the options is returned
    // unchanged.
    if (needsPart && (!hasPart || part.size() > size)) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    PublicFieldsFromSelection(*d_, sel, dm);
    if (hasPart) {
      // Clearing the whole slot keeps the tail of a longer earlier option list from surviving
      // behind a shorter new one.
      memset(bytes + off, 0, size);
      CORE_DMPART_HEADER h;
      memcpy(&h, part.data(), sizeof h);
      // The part keeps the room it already had: 120 encoded bytes in a 512-byte slot are stored
      // with dwSize 512, and what follows the slot stays where it is.
      h.dwSize = (DWORD)size;
      memcpy(bytes + off, &h, sizeof h);
      memcpy(bytes + off + sizeof h, part.data() + sizeof h, h.cbOptions);
    }
    return S_OK;
  }

  // Moves options that the result excludes to the first option the rest
  // allows; the caller's own choices are kept where possible.
  void ResolveConflicts(const std::vector<OptionIndex>& chosen, bool documentOnly, Selection* sel) const {
    // Each round moves at most one option and then recomputes the conflicts, since a move can
    // settle others or cause new ones. The limit of 8 ends a selection that keeps shifting.
    for (int round = 0; round < 8; ++round) {
      std::vector<OptionIndex> conflicts = d_->Conflicts(*sel);
      if (conflicts.empty()) return;
      bool moved = false;
      for (const OptionIndex& c : conflicts) {
        bool callers = std::any_of(chosen.begin(), chosen.end(), [&](const OptionIndex& o) { return o == c; });
        // A caller's choice is passed over while other conflicts are listed and is moved only when
        // it is the sole one. If several conflicts are all the caller's, nothing moves and they
        // remain.
        if (callers && conflicts.size() > 1) continue;
        const Feature& f = d_->Features()[c.feature];
        if (documentOnly && IsPrinterFeature(f)) continue;  // the printer's, not the DEVMODE's to change
        // Options are tried in the description's order: if 0 and 1 are constrained and 2 is not, 2
        // is taken.
        for (size_t oi = 0; oi < f.RealOptionCount(); ++oi) {
          if (!d_->IsConstrained(*sel, {c.feature, oi})) {
            (*sel)[c.feature] = oi;
            moved = true;
            break;
          }
        }
        if (moved) break;
      }
      // Another round would start from the same selection and fail in the same way.
      if (!moved) return;
    }
  }

  Session* s_;
  // Shared ownership keeps alive the keyword strings whose addresses are handed to callers.
  std::shared_ptr<const PrinterDescription> d_;
  std::u16string printer_;
  // Each enumeration adds its own list, kept until the helper is destroyed. Appending to a deque
  // does not move its existing elements, so arrays returned earlier stay valid; a vector of
  // vectors would not promise the same for references held to its elements.
  std::deque<std::vector<PCSTR>> lists_;
  std::deque<std::vector<PRINT_FEATURE_OPTION>> reasons_;
};

DriverUI* NewDriverUI(Session* session) { return new DriverUI(session); }
CoreHelper* NewCoreHelper(Session* session) { return new CoreHelper(session); }
void Detach(DriverUI* object) {
  // The pointer is cleared before the reference is given up, because Release may destroy the
  // object, and if the plug-in still holds it, it must no longer reach the session.
  object->Detach();
  object->Release();
}
void Detach(CoreHelper* object) {
  object->Detach();
  object->Release();
}
IUnknown* AsUnknown(DriverUI* object) { return object; }
IUnknown* AsUnknown(CoreHelper* object) { return object; }

}  // namespace cvx::unidrv::ui
