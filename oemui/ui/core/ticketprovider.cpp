// The print-ticket provider's object: the class factory's fallback for the
// interfaces the plug-in object does not serve. The provider is not built
// yet, so no interface is served by it.
#include "oemui/ui/core/oemui.h"

HRESULT HCreatePrintTicketProvider(REFIID, void** ppv) {
  if (ppv != nullptr) *ppv = nullptr;
  return E_NOINTERFACE;
}
