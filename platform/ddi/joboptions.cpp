// Option selections of a job from the printer description and the DEVMODE.
#include "platform/ddi/joboptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"

namespace cvx::ddi {

using unidrv::Feature;
using unidrv::KeywordEquals;
using unidrv::Option;
using unidrv::PrinterDescription;

namespace {

bool Contains(const std::string& text, std::string_view what) {
  std::string lower = text;
  for (char& c : lower) c = (char)tolower((unsigned char)c);
  return lower.find(what) != std::string::npos;
}

int PaperId(const Feature& f, size_t i) {
  const Option& o = f.options[i];
  return o.paper_id ? *o.paper_id : DMPAPER_USER + (int)i;
}

// The option of a feature satisfying `pred`, among its real options.
template <class Pred>
std::optional<size_t> Find(const Feature& f, Pred pred) {
  for (size_t i = 0; i < f.RealOptionCount(); ++i)
    if (pred(f.options[i], i)) return i;
  return std::nullopt;
}

}  // namespace

JobOptions::JobOptions(std::shared_ptr<const PrinterDescription> description, const DEVMODEW* dm, size_t dmBytes)
    : d_(std::move(description)) {
  if (!d_) return;
  sel_ = d_->DefaultSelection();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(dm);
  // the universal driver's part
  size_t off = 0, size = 0;
  if (dm && unidrv::FindCoreDevmodePart(bytes, dmBytes, &off, &size)) {
    CORE_DMPART_HEADER h;
    memcpy(&h, bytes + off, sizeof h);
    std::string text(reinterpret_cast<const char*>(bytes + off + sizeof h), h.cbOptions);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string entry = text.substr(at, end - at);
      size_t eq = entry.find('=');
      if (eq != std::string::npos) Select(entry.substr(0, eq), entry.substr(eq + 1));
      at = end + 1;
    }
  }
  if (!dm || dmBytes < offsetof(DEVMODEW, dmFields) + 4) return;
  DEVMODEW pub{};
  size_t pubSize = std::min<size_t>({dmBytes, (size_t)dm->dmSize, sizeof pub});
  memcpy(&pub, dm, pubSize);
  auto has = [&](DWORD field, size_t end) { return (pub.dmFields & field) && pubSize >= end; };
  auto choose = [&](const char* feature, std::optional<size_t> option) {
    auto fi = d_->FeatureIndex(feature);
    if (fi && option) sel_[*fi] = *option;
  };
  if (const Feature* f = d_->FindFeature("PaperSize"); f && has(DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperLength)))
    choose("PaperSize", Find(*f, [&](const Option&, size_t i) { return PaperId(*f, i) == pub.dmPaperSize; }));
  if (const Feature* f = d_->FindFeature("InputBin"); f && has(DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmPrintQuality)))
    choose("InputBin", Find(*f, [&](const Option& o, size_t) { return o.bin_id && *o.bin_id == pub.dmDefaultSource; }));
  if (const Feature* f = d_->FindFeature("Resolution"); f && has(DM_PRINTQUALITY, offsetof(DEVMODEW, dmColor)) &&
                                                        pub.dmPrintQuality > 0) {
    int y = has(DM_YRESOLUTION, offsetof(DEVMODEW, dmTTOption)) && pub.dmYResolution > 0 ? pub.dmYResolution
                                                                                          : pub.dmPrintQuality;
    choose("Resolution", Find(*f, [&](const Option& o, size_t) {
             return o.dpi && o.dpi->x == pub.dmPrintQuality && o.dpi->y == y;
           }));
  }
  if (const Feature* f = d_->FindFeature("MediaType"); f && has(DM_MEDIATYPE, offsetof(DEVMODEW, dmDitherType)))
    choose("MediaType",
           Find(*f, [&](const Option& o, size_t) { return o.media_type_id && (DWORD)*o.media_type_id == pub.dmMediaType; }));
  if (const Feature* f = d_->FindFeature("Orientation"); f && has(DM_ORIENTATION, offsetof(DEVMODEW, dmPaperSize))) {
    bool portrait = pub.dmOrientation != DMORIENT_LANDSCAPE;
    choose("Orientation", Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, "PORTRAIT") == portrait; }));
  }
  if (const Feature* f = d_->FindFeature("Duplex"); f && has(DM_DUPLEX, offsetof(DEVMODEW, dmYResolution))) {
    const char* want = pub.dmDuplex == DMDUP_VERTICAL ? "VERTICAL" : pub.dmDuplex == DMDUP_HORIZONTAL ? "HORIZONTAL" : "NONE";
    choose("Duplex", Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, want); }));
  }
  if (const Feature* f = d_->FindFeature("ColorMode"); f && has(DM_COLOR, offsetof(DEVMODEW, dmDuplex))) {
    bool mono = pub.dmColor == DMCOLOR_MONOCHROME;
    auto isMono = [](const Option& o) {
      return Contains(o.keyword, "mono") || Contains(o.keyword, "gray") || Contains(o.keyword, "grey");
    };
    auto current = sel_[*d_->FeatureIndex("ColorMode")];
    if (current >= f->options.size() || isMono(f->options[current]) != mono)
      choose("ColorMode", Find(*f, [&](const Option& o, size_t) { return isMono(o) == mono; }));
  }
  if (const Feature* f = d_->FindFeature("Collate"); f && has(DM_COLLATE, offsetof(DEVMODEW, dmFormName))) {
    bool on = pub.dmCollate == DMCOLLATE_TRUE;
    choose("Collate", Find(*f, [&](const Option& o, size_t) { return KeywordEquals(o.keyword, on ? "ON" : "OFF"); }));
  }
}

const Option* JobOptions::Selected(std::string_view feature) const {
  if (!d_) return nullptr;
  auto fi = d_->FeatureIndex(feature);
  if (!fi || *fi >= sel_.size()) return nullptr;
  const Feature& f = d_->Features()[*fi];
  size_t oi = sel_[*fi] < f.options.size() ? sel_[*fi] : f.default_index;
  return &f.options[oi];
}

bool JobOptions::Select(std::string_view feature, std::string_view option) {
  if (!d_) return false;
  auto fi = d_->FeatureIndex(feature);
  if (!fi) return false;
  auto oi = d_->Features()[*fi].OptionIndex(option);
  if (!oi || *oi >= d_->Features()[*fi].RealOptionCount()) return false;
  sel_[*fi] = *oi;
  return true;
}

std::vector<uint8_t> JobOptions::EncodePart() const {
  std::string text;
  if (d_) {
    unidrv::Selection def = d_->DefaultSelection();
    for (size_t i = 0; i < sel_.size() && i < d_->Features().size(); ++i) {
      if (sel_[i] == def[i]) continue;
      const Feature& f = d_->Features()[i];
      if (!text.empty()) text += '\n';
      text += f.keyword + "=" + f.options[sel_[i]].keyword;
    }
  }
  size_t size = (sizeof(CORE_DMPART_HEADER) + text.size() + 3) & ~(size_t)3;
  std::vector<uint8_t> out(size, 0);
  CORE_DMPART_HEADER h{(DWORD)size, CORE_DMPART_SIGNATURE, CORE_DMPART_VERSION, (DWORD)text.size()};
  memcpy(out.data(), &h, sizeof h);
  memcpy(out.data() + sizeof h, text.data(), text.size());
  return out;
}

std::shared_ptr<const PrinterDescription> DescriptionOfPrinter(const std::u16string& printer) {
  std::u16string name = printer;
  HANDLE hp = nullptr;
  if (!OpenPrinterW(name.data(), &hp, nullptr)) return nullptr;
  DWORD need = 0;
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
  struct Cached {
    int64_t mtime = 0, size = 0;
    std::shared_ptr<const PrinterDescription> d;
  };
  static std::mutex* mu = new std::mutex;
  static auto* cache = new std::map<std::string, Cached>;
  std::lock_guard<std::mutex> lock(*mu);
  Cached& c = (*cache)[path];
  int64_t mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  if (!c.d || c.mtime != mtime || c.size != st.st_size) {
    auto loaded = PrinterDescription::Load(path);
    if (!loaded) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    c.d = std::shared_ptr<const PrinterDescription>(std::move(loaded.description));
    c.mtime = mtime;
    c.size = st.st_size;
  }
  return c.d;
}

}  // namespace cvx::ddi
