// Option selections of a job from the printer description and the DEVMODE.
#include "platform/ddi/joboptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/selection.h"

namespace cvx::ddi {

using unidrv::Feature;
using unidrv::Option;
using unidrv::PrinterDescription;

// Keeps an option index for each feature of a printer description, at the feature's own position.
// Construction fills the indices from the DEVMODE and then applies the named printer's settings on
// top, so that order matters. Selected and Select find a feature by keyword through the
// description; without one both fail, and EncodePart encodes an empty description.
// DescriptionOfPrinter gets a description by asking the spooler for the driver's data file and
// loading that.
JobOptions::JobOptions(std::shared_ptr<const PrinterDescription> description, const DEVMODEW* dm, size_t dmBytes,
                       const std::u16string& printer)
    : d_(std::move(description)) {
  if (!d_) return;
  sel_ = unidrv::SelectionFromDevmode(*d_, dm, dmBytes);
  if (!printer.empty()) printerError_ = unidrv::ApplyPrinterSettings(*d_, printer, &sel_);
}

const Option* JobOptions::Selected(std::string_view feature) const {
  if (!d_) return nullptr;
  auto fi = d_->FeatureIndex(feature);
  if (!fi || *fi >= sel_.size()) return nullptr;
  const Feature& f = d_->Features()[*fi];
  // An index past the feature's options falls back to the default: with 3 options, a stored 7
  // gives default_index.
  size_t oi = sel_[*fi] < f.options.size() ? sel_[*fi] : f.default_index;
  return &f.options[oi];
}

bool JobOptions::Select(std::string_view feature, std::string_view option) {
  if (!d_) return false;
  auto fi = d_->FeatureIndex(feature);
  if (!fi) return false;
  auto oi = d_->Features()[*fi].OptionIndex(option);
  // An option at or past RealOptionCount is refused even though its keyword was found, and the
  // earlier choice stays.
  if (!oi || *oi >= d_->Features()[*fi].RealOptionCount()) return false;
  sel_[*fi] = *oi;
  return true;
}

std::vector<uint8_t> JobOptions::EncodePart() const {
  if (!d_) return unidrv::EncodeCorePart(PrinterDescription(), {});
  return unidrv::EncodeCorePart(*d_, sel_, unidrv::FeatureScope::kDocument);
}

std::shared_ptr<const PrinterDescription> DescriptionOfPrinter(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE hp = nullptr;
  if (!OpenPrinterW(name.data(), &hp, nullptr)) return nullptr;
  DWORD need = 0;
  // Called without a buffer just to learn the size; a need still at 0 afterwards makes ok false
  // below.
  GetPrinterDriverW(hp, nullptr, 3, nullptr, 0, &need);
  std::vector<BYTE> buf(need ? need : 1);
  bool ok = need && GetPrinterDriverW(hp, nullptr, 3, buf.data(), need, &need);
  ClosePrinter(hp);
  if (!ok) return nullptr;
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  if (!info->pDataFile) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::string path = cvx::base::NativePath(info->pDataFile);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto description = PrinterDescription::LoadShared(path);
  if (!description) SetLastError(ERROR_INVALID_DATA);
  return description;
}

}  // namespace cvx::ddi
