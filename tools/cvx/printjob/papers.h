// Which of a description's paper sizes and of the added forms the printer
// takes. Used by both the print command and the printing preferences of cvx.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/description.h"

namespace cvx::tool {

// A length in millimetres ("210", "215.9") in thousandths of a millimetre;
// false for anything else or outside 1 mm .. 10 m.
inline bool ParseMillimetres(const std::string& text, LONG* microns) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double mm = strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(mm >= 1.0 && mm <= 10000.0)) return false;
  *microns = static_cast<LONG>(std::lround(mm * 1000.0));
  return true;
}

// A size given as WIDTHxLENGTH in millimetres ("150x100"), in thousandths
// of a millimetre; false for anything else.
inline bool ParseSize(const std::string& text, LONG* width, LONG* length) {
  const size_t x = text.find_first_of("xX");
  return x != std::string::npos && ParseMillimetres(text.substr(0, x), width) &&
         ParseMillimetres(text.substr(x + 1), length);
}

// The largest sheet the printer feeds: the largest of its custom sizes
// (width across the paper path, length along it, in master units); none
// when the description gives no custom size, and then every size is taken.
inline std::optional<cvx::unidrv::UnitPair> LargestSheet(const cvx::unidrv::Feature& paper) {
  std::optional<cvx::unidrv::UnitPair> largest;
  for (const cvx::unidrv::Option& o : paper.options)
    if (o.max_size)
      largest = cvx::unidrv::UnitPair{std::max(largest ? largest->x : 0, o.max_size->x),
                                      std::max(largest ? largest->y : 0, o.max_size->y)};
  return largest;
}

// Whether the printer takes the paper of option `o` of the PaperSize
// feature: a fixed size no wider and no longer than its largest sheet.
inline bool PaperTaken(const cvx::unidrv::Feature& paper, const cvx::unidrv::Option& o) {
  auto largest = LargestSheet(paper);
  if (!largest || !o.page_dimensions) return true;
  return o.page_dimensions->x <= largest->x && o.page_dimensions->y <= largest->y;
}

// The message for paper the printer does not take.
inline std::string PaperRefusal(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Feature& paper,
                                const cvx::unidrv::Option& o, const std::string& printer) {
  auto largest = LargestSheet(paper);
  auto inches = [&](int64_t units, int64_t perInch) {
    char text[32];
    snprintf(text, sizeof text, "%g", std::round(double(units) * 100 / double(perInch)) / 100);
    return std::string(text);
  };
  const auto master = d.MasterUnits();
  return "PaperSize=" + o.keyword + ": the printer \"" + printer + "\" does not take " + o.DisplayText() +
         " paper (it takes sheets up to " + inches(largest->x, master.x) + " x " + inches(largest->y, master.y) +
         " inches)";
}

// The message for a paper `width` by `length` tenths of a millimetre that
// no custom size of the printer takes: a form added to the spooler, or
// (`form` empty) a custom size given as `given`.
inline std::string FormRefusal(const cvx::unidrv::PrinterDescription& d, const cvx::unidrv::Feature& paper,
                               const std::string& form, long width, long length, const std::string& printer,
                               const std::string& given = "") {
  std::optional<cvx::unidrv::UnitPair> smallest;
  for (const cvx::unidrv::Option& o : paper.options)
    if (o.min_size)
      smallest = cvx::unidrv::UnitPair{std::min(smallest ? smallest->x : o.min_size->x, o.min_size->x),
                                       std::min(smallest ? smallest->y : o.min_size->y, o.min_size->y)};
  auto largest = LargestSheet(paper);
  auto number = [](double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", std::round(v * 100) / 100);
    return std::string(text);
  };
  const auto master = d.MasterUnits();
  auto inches = [&](const cvx::unidrv::UnitPair& p) {
    return number(double(p.x) / double(master.x)) + " x " + number(double(p.y) / double(master.y));
  };
  std::string text = "PaperSize=" + (form.empty() ? given : form) + ": the printer \"" + printer +
                     "\" does not take " + (form.empty() ? "the custom size" : "the form \"" + form + "\"") + " (" +
                     number(width / 10.0) + " x " + number(length / 10.0) + " mm; ";
  if (!smallest || !largest) return text + "it takes no custom size)";
  return text + "it takes custom sizes from " + inches(*smallest) + " up to " + inches(*largest) + " inches)";
}

// The place among `forms` (the added forms the printer takes) of the form
// named `name`, without regard to case; none when no added form has that
// name, and then `refusal` says why when an added form of that name is one
// the printer does not take.
inline std::optional<size_t> AddedForm(HANDLE h, const cvx::unidrv::PrinterDescription& d,
                                       const std::vector<cvx::spooler::CustomSizeForm>& forms,
                                       const std::string& name, const std::string& printer, std::string* refusal) {
  std::u16string wanted = cvx::base::Utf8ToWide(name);
  for (size_t i = 0; i < forms.size(); ++i)
    if (cvx::base::EqualsNoCase(forms[i].name, wanted)) return i;
  DWORD need = 0;
  GetFormW(h, wanted.data(), 1, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  const cvx::unidrv::Feature* paper = d.FindFeature("PaperSize");
  if (!paper || !need || !GetFormW(h, wanted.data(), 1, buf.data(), need, &need)) return std::nullopt;
  const auto* form = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  if (form->Flags != FORM_BUILTIN)
    *refusal = FormRefusal(d, *paper, name, (form->Size.cx + 50) / 100, (form->Size.cy + 50) / 100, printer);
  return std::nullopt;
}

}  // namespace cvx::tool
