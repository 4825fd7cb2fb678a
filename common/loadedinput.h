// The input a job goes to is named twice in its settings: the paper source
// ("InputBin", the job header's MEDIASOURCE) and the input the printer is
// told it feeds ("CVBidiInputBin", LOADEDINPUT). While the source leaves the
// choice to the printer, the second follows what the device reports
// loaded; a source that names an input names it in both, so that the
// printer is not told it feeds one input while the job asks for another.
// Every writer of the source (the sheet's apply, a job's options) makes
// them agree through CVFollowChosenInput, with the option access of its
// own road.
#pragma once

#include <string>

#include "common/graysetting.h"
#include "platform/base/wstring.h"

// Whether a paper-source keyword leaves the input to the printer or the form.
inline bool CVIsAutomaticSource(const std::u16string& source) {
  for (const char16_t* automatic : {u"FORMSOURCE", u"PrinterAutoSelect", u"*UseFormTrayTable"})
    if (cvx::base::EqualsNoCase(source, automatic)) return true;
  return false;
}

// Names the chosen input as the one fed: nothing while the source is
// automatic, or where the printer does not name that input as fed (a source
// that lets the printer pick among its rolls).
inline void CVFollowChosenInput(CVColorOptionAccess* pOptions) {
  if (pOptions == nullptr) return;
  const std::u16string fed = pOptions->Current(u"CVBidiInputBin");
  const std::u16string source = pOptions->Current(u"InputBin");
  if (fed.empty() || source.empty() || CVIsAutomaticSource(source) || cvx::base::EqualsNoCase(fed, source)) return;
  pOptions->Select(u"CVBidiInputBin", source.c_str());
}
