// The vector model's stream read back for the tests: its sheet sides as
// commands, and a plotter that draws them, written from the public
// definitions of CV-GL/2 and PCL (not from our writers).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commonrenderextn/render/tests/pagecompare.h"
#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "commonrenderextn/render/tests/streamdecoder.h"

namespace streamtest {

// The vector job read as commands (the bytes behind the language entry of
// the PJL header): the job's padding of NUL bytes, which opens the first
// page's data, then the plot of each sheet side, with the structure every
// side must keep: PCL islands (ESC%1A to ESC%1B) alternate with CV-GL/2 and
// every page ends in CV-GL/2 with one "PG;", every encoded polyline is
// closed, and pens 0 and 1 are never selected (the device keeps them for
// itself). NUL bytes anywhere else are a fault.
struct VectorJob {
  size_t padding = 0;                           // NUL bytes the job begins with
  std::vector<std::vector<std::string>> sides;  // the commands of each sheet side, "PG;" last
  long replots = 0;                             // further copies of a side asked for by "RPn;" behind its "PG;"
  std::string error;
};

// The sheet a side's plot size (its last "PSlength,width", 1016 units an
// inch) gives, in pixels at `dpi`: across, then down; `before` (the size a
// side before gave) when the side gives none.
inline std::pair<int, int> PlottedSheet(const std::vector<std::string>& side, int dpi, std::pair<int, int> before) {
  for (const std::string& c : side) {
    long length = 0, width = 0;
    if (c.rfind("PS", 0) == 0 && std::sscanf(c.c_str(), "PS%ld,%ld", &length, &width) == 2 && length > 0 && width > 0)
      before = {int((width * dpi + 1015) / 1016), int((length * dpi + 1015) / 1016)};
  }
  return before;
}

inline VectorJob ReadVectorJob(const std::string& body) {
  VectorJob job;
  while (job.padding < body.size() && body[job.padding] == '\0') ++job.padding;
  std::vector<std::string> t;
  try {
    t = Decode(body.substr(job.padding), Mode::GL);
  } catch (const std::exception& e) {
    return job.error = std::string("the vector job does not read: ") + e.what(), job;
  }
  if (t.empty()) return job.error = "the vector job holds no plot", job;
  bool gl = true;
  std::vector<std::string> side;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& c = t[i];
    const std::string at = " at command " + std::to_string(i) + " (" + c + ")";
    if (c.rfind("NUL*", 0) == 0) return job.error = "NUL bytes within the plot" + at, job;
    if (c == "ESC%1A" || c == "ESC%1B") {
      if (gl != (c == "ESC%1A")) return job.error = "PCL and CV-GL/2 do not alternate" + at, job;
      gl = !gl;
    }
    if (gl && c.rfind("PE[", 0) == 0) {
      if (c.back() != ';') return job.error = "an encoded polyline is not closed" + at, job;
      for (size_t k = 3; (k = c.find(':', k)) != std::string::npos; ++k) {
        const long pen = std::strtol(c.c_str() + k + 1, nullptr, 10);
        if (pen == 0 || pen == 1) return job.error = "pen " + std::to_string(pen) + " selected" + at, job;
      }
    }
    if (gl && c.rfind("SP", 0) == 0) {
      const long pen = std::strtol(c.c_str() + 2, nullptr, 10);
      if (pen == 0 || pen == 1) return job.error = "pen " + std::to_string(pen) + " selected" + at, job;
    }
    if (gl && c.rfind("RP", 0) == 0 && side.empty() && !job.sides.empty()) {
      job.replots += c.size() > 3 ? std::strtol(c.c_str() + 2, nullptr, 10) : 1;
      continue;
    }
    side.push_back(c);
    if (c == "PG;") {
      if (!gl) return job.error = "a page ends in PCL" + at, job;
      job.sides.push_back(side);
      side.clear();
    }
  }
  if (!side.empty()) return job.error = "commands after the last page: " + Join(side), job;
  return job;
}

// Draws a sheet side's CV-GL/2 commands back as a plotter would: after the
// plot set-up (IP and IR put P1 at the top left corner of the rotated
// coordinate system, P2 an inch right of and below it) y grows downwards
// and an inch has as many user units as the scale ("SC0,r,0,r") says. The
// page is the sheet as it leaves the printer: across the roll to the right,
// along its feed downwards, the size the plot size (PS length, width in
// 1/1016 inch) gives. The device's own coordinate system has its X axis
// along the plot's longer side: along the feed (from the leading edge) with
// Y across, or, for a plot wider than long, across (from the right edge)
// with Y along the feed. RO turns the coordinate system counterclockwise
// by its angle (0 after IN), its origin moved to the lower left corner of
// the turned plot, so a portrait plot turned by 90 and a plot wider than
// long turned by 180 read upright on the sheet; other turns put the
// picture on its side or upside down. Without a plot size the picture is
// drawn as it reads. Pens (PC
// colour, PW width in millimetres), encoded polylines (pen-up moves, lines,
// rectangle groups), polygon mode (PM, FP even-odd or non-zero, EP) and
// Bezier curves (BZ absolute, BR relative) are drawn; dashed lines and
// pattern fills are left out. Raster pictures in PCL are placed at the PCL
// cursor, a pixel per unit or scaled to their destination, in 24-bit colour
// (rows in method 10 or unencoded) or 1-bit indexed colour (rows in
// PackBits or unencoded). An unencoded row shorter than the picture is
// filled up with zero bytes, as raster transfer defines it: index 0, or
// black in 24-bit RGB.
// Downloaded bitmap characters are kept per soft font and printed at the
// PCL cursor in the foreground colour.
class Plotter {
 public:
  Plotter(int width, int height, int dpi) : page_(width, height), dpi_(dpi) {}

  void Draw(const std::vector<std::string>& commands) {
    for (const std::string& c : commands) {
      if (c.rfind("ESC", 0) == 0 || c.rfind("TXT[", 0) == 0) Pcl(c);
      // entering with ESC%1B puts the pen where the PCL cursor is, and
      // returning with ESC%1A the cursor where the pen is
      if (c == "ESC%1B") at_ = cursor_;
      if (c == "ESC%1A") cursor_ = at_;
      if (c.size() < 2 || c.rfind("ESC", 0) == 0 || c.rfind("TXT[", 0) == 0) continue;
      const std::string mn = c.substr(0, 2);
      const std::vector<double> v = Numbers(c.substr(2));
      if (mn == "PE") Encoded(c);
      else if (mn == "PC" && v.size() >= 4) pens_[int(v[0])].colour = {uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
      else if (mn == "PW" && v.size() >= 2) pens_[int(v[1])].width = v[0] / 25.4 * dpi_ / scale_;
      else if (mn == "SP") pen_ = v.empty() ? 0 : int(v[0]);
      else if (mn == "PM") Polygon(v.empty() ? 0 : int(v[0]));
      else if (mn == "FP" && solid_) Fill(polygon_, !v.empty() && v[0] == 1);
      else if (mn == "FT") solid_ = v.empty() || v[0] <= 2;
      else if (mn == "EP") for (const auto& path : polygon_) Stroke(path);
      else if (mn == "BZ" || mn == "BR") Bezier(v, mn == "BR");
      else if (mn == "LT") dashed_ = !v.empty();
      else if (mn == "SC" && v.size() == 4 && v[1] > 0) scale_ = dpi_ / v[1];
      else if (mn == "IN") rotation_ = 0;
      else if (mn == "PS" && v.size() >= 2 && v[0] > 0 && v[1] > 0) plotLength_ = v[0], plotWidth_ = v[1];
      else if (mn == "RO") {
        const int angle = v.empty() ? 0 : int(v[0]);
        if (angle % 90 == 0) rotation_ = (angle % 360 + 360) % 360;
      }
    }
  }
  const pagetest::Image& Page() const { return page_; }
  const pcltest::SoftFontReader& Fonts() const { return fonts_; }

 private:
  struct Pen {
    pagetest::Pixel colour = {0, 0, 0};
    double width = 1;
  };
  using Path = std::vector<std::pair<double, double>>;

  static std::vector<double> Numbers(const std::string& s) {
    std::vector<double> out;
    const char* p = s.c_str();
    while (*p) {
      char* end = nullptr;
      const double d = std::strtod(p, &end);
      if (end == p) ++p;
      else out.push_back(d), p = end;
    }
    return out;
  }
  const Pen& Current() { return pens_[pen_]; }

  void Pcl(const std::string& c) {
    for (const pcltest::SoftFontReader::Printed& p : fonts_.Feed(c)) Character(p);
    const pcltest::EscapeToken e = pcltest::ParseEscapeToken(c);
    for (const auto& [number, v, letter] : e.fields) {
      const bool relative = !number.empty() && (number[0] == '+' || number[0] == '-');
      if (e.prefix == "&u" && letter == 'D' && v > 0) pclUnits_ = v;
      // the cursor, in the plot's units
      if (e.prefix == "*p" && (letter == 'X' || letter == 'Y')) {
        double& axis = letter == 'X' ? cursor_.first : cursor_.second;
        const double u = pclUnits_ > 0 ? v * (dpi_ / scale_) / pclUnits_ : v;
        axis = relative ? axis + u : u;
      }
      if (e.prefix == "*v" && letter == 'W') cid_ = e.data;
      if (e.prefix == "*v") {  // palette entries: a, b, c the colour, I its index
        if (letter == 'A') entry_[0] = uint8_t(v);
        if (letter == 'B') entry_[1] = uint8_t(v);
        if (letter == 'C') entry_[2] = uint8_t(v);
        if (letter == 'I') palette_[int(v)] = entry_;
        if (letter == 'S') foreground_ = palette_[int(v)];
      }
      // the palette pushed and popped around a change of the foreground
      if (e.prefix == "*p" && letter == 'P') {
        if (v == 0) saved_.push_back(palette_);
        else if (v == 1 && !saved_.empty()) palette_ = saved_.back(), saved_.pop_back();
      }
      if (e.prefix == "*r" && letter == 'S') source_.first = int(v);
      if (e.prefix == "*r" && letter == 'T') source_.second = int(v);
      if (e.prefix == "*t" && letter == 'H') destination_.first = v;
      if (e.prefix == "*t" && letter == 'V') destination_.second = v;
      if (e.prefix == "*r" && letter == 'A') {
        // 3: scaled to the destination size (decipoints), else a unit a pixel
        const double unitsPerInch = dpi_ / scale_;
        stretch_ = {1, 1};
        if (v == 3 && source_.first > 0 && source_.second > 0)
          stretch_ = {destination_.first * unitsPerInch / 720 / source_.first,
                      destination_.second * unitsPerInch / 720 / source_.second};
        image_ = cursor_, row_ = 0;
        seed24_.assign(size_t(std::max(0, source_.first)), 0);
      }
      // The end of a picture sets the compression method back to unencoded;
      // the source width and height stay until they are set again, so the
      // next picture of the same size need not repeat them.
      if (e.prefix == "*r" && letter == 'C') method_ = 0;
      if (e.prefix == "*b" && letter == 'M') method_ = int(v);
      if (e.prefix == "*b" && letter == 'Y') row_ += int(v);
      if (e.prefix == "*b" && letter == 'W') Row(e.data);
    }
  }
  // One raster row of the picture in progress.
  void Row(const pcltest::Bytes& data) {
    const int w = source_.first;
    if (w <= 0 || cid_.size() < 6) return;
    std::vector<pagetest::Pixel> row(size_t(w), pagetest::kWhite);
    if (cid_[1] == 3 && (method_ == 10 || method_ == 0)) {  // direct by pixel, 24-bit
      if (method_ == 10) {
        seed24_ = pcltest::DecodeMethod10(data, seed24_);
      } else {  // three bytes a pixel; a short row is filled with zero bytes (black in RGB)
        pcltest::Bytes bytes = data;
        bytes.resize(3 * seed24_.size(), 0);
        for (size_t x = 0; x < seed24_.size(); ++x)
          seed24_[x] = DWORD(bytes[3 * x]) << 16 | DWORD(bytes[3 * x + 1]) << 8 | bytes[3 * x + 2];
      }
      for (int x = 0; x < w; ++x) {
        const DWORD p = seed24_[size_t(x)];
        row[size_t(x)] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      }
    } else if (cid_[1] == 1 && cid_[2] == 1 && (method_ == 2 || method_ == 0)) {  // indexed by pixel, 1 bit
      // (an unencoded row shorter than the picture is zeros past its end)
      pcltest::Bytes bits = method_ == 2 ? pcltest::DecodePackBits(data, size_t(w + 7) / 8) : data;
      bits.resize(size_t(w + 7) / 8, 0);
      for (int x = 0; x < w; ++x) row[size_t(x)] = palette_[bits[size_t(x / 8)] >> (7 - x % 8) & 1];
    } else {
      ++row_;
      return;
    }
    // each picture pixel covers its share of the destination
    const double y0 = image_.second + row_ * stretch_.second, y1 = y0 + stretch_.second;
    for (int x = 0; x < w; ++x) {
      const double x0 = image_.first + x * stretch_.first, x1 = x0 + stretch_.first;
      for (int v = int(std::ceil(y0)); v < y1; ++v)
        for (int u = int(std::ceil(x0)); u < x1; ++u) Plot(u, v, row[size_t(x)]);
    }
    ++row_;
  }

  // A downloaded character printed at the PCL cursor: its reference point
  // there, its dots (at the font's resolution) in the foreground colour;
  // the cursor then moves on by its delta X (in quarter dots).
  void Character(const pcltest::SoftFontReader::Printed& p) {
    if (p.pGlyph == nullptr || p.pFont == nullptr || p.pFont->xRes <= 0 || p.pFont->yRes <= 0) return;
    const pcltest::SoftGlyph& g = *p.pGlyph;
    const double kx = double(dpi_) / p.pFont->xRes, ky = double(dpi_) / p.pFont->yRes;
    const double ox = cursor_.first * scale_, oy = cursor_.second * scale_;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        if (!g.Ink(x, y)) continue;
        const double x0 = ox + (g.left + x) * kx, y0 = oy + (y - g.top) * ky;
        for (int v = int(std::ceil(y0)); v < y0 + ky; ++v)
          for (int u = int(std::ceil(x0)); u < x0 + kx; ++u) PlotDot(u, v, foreground_);
      }
    cursor_.first += g.deltaX / 4.0 * kx / scale_;
  }

  // The encoded polyline's items as the stream reader gives them.
  void Encoded(const std::string& c) {
    const std::string items = c.substr(3, c.find(']') - 3);
    bool group = false;
    size_t i = 0;
    while (i < items.size()) {
      size_t e = items.find(' ', i);
      if (e == std::string::npos) e = items.size();
      std::string it = items.substr(i, e - i);
      i = e + 1;
      if (it == "9") {
        group = true;
        continue;
      }
      if (it[0] == ':') {
        pen_ = std::atoi(it.c_str() + 1);
        continue;
      }
      const bool up = it[0] == '<';
      if (up) it.erase(0, 1), group = false;
      const bool abs = it[0] == '=';
      if (abs) it.erase(0, 1);
      const std::vector<double> v = Numbers(it);
      if (group && v.size() == 4) {
        const double x = abs ? v[0] : at_.first + v[0], y = abs ? v[1] : at_.second + v[1];
        FillRect(x, y, x + v[2], y + v[3]);
        at_ = {x, y};
        continue;
      }
      if (v.size() != 2) continue;
      const std::pair<double, double> to = abs ? std::make_pair(v[0], v[1]) : std::make_pair(at_.first + v[0], at_.second + v[1]);
      if (up) {
        if (inPolygon_) polygon_.push_back({to});
      } else if (inPolygon_) {
        if (polygon_.empty()) polygon_.push_back({at_});
        polygon_.back().push_back(to);
      } else {
        Stroke({at_, to});
      }
      at_ = to;
    }
  }
  void Polygon(int mode) {
    if (mode == 0) inPolygon_ = true, polygon_ = {{at_}};
    else if (mode == 1 && !polygon_.empty()) polygon_.push_back({at_});
    else if (mode == 2) inPolygon_ = false;
  }
  void Bezier(const std::vector<double>& v, bool relative) {
    for (size_t k = 0; k + 5 < v.size(); k += 6) {
      const double ox = relative ? at_.first : 0, oy = relative ? at_.second : 0;
      const double x0 = at_.first, y0 = at_.second;
      const double x1 = ox + v[k], y1 = oy + v[k + 1], x2 = ox + v[k + 2], y2 = oy + v[k + 3], x3 = ox + v[k + 4],
                   y3 = oy + v[k + 5];
      Path path;
      for (int s = 0; s <= 32; ++s) {
        const double t = s / 32.0, u = 1 - t;
        path.push_back({u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                        u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3});
      }
      if (inPolygon_) {
        if (polygon_.empty()) polygon_.push_back({at_});
        polygon_.back().insert(polygon_.back().end(), path.begin() + 1, path.end());
      } else {
        Stroke(path);
      }
      at_ = {x3, y3};
    }
  }
  // Whether the plot's coordinate system lies turned on the sheet: not for
  // a portrait plot turned by 90 or a plot wider than long by 180, nor
  // without a plot size.
  bool Turned() const {
    return plotLength_ > 0 && plotWidth_ > 0 && rotation_ != (plotLength_ < plotWidth_ ? 180 : 90);
  }
  // A point of the plot (user units) on the sheet (user units from its top
  // left corner).
  std::pair<double, double> OnSheet(double ux, double uy) const {
    const double perInch = dpi_ / scale_;
    const double length = plotLength_ / 1016.0 * perInch, width = plotWidth_ / 1016.0 * perInch;
    const bool wide = plotLength_ < plotWidth_;
    // the device's X axis along the longer side
    const double xMax = wide ? width : length, yMax = wide ? length : width;
    // P1 at the top left corner of the turned plot: (0, its height)
    const bool quarter = rotation_ == 90 || rotation_ == 270;
    const double xr = ux, yr = (quarter ? xMax : yMax) - uy;
    double x = xr, y = yr;
    if (rotation_ == 90) x = xMax - yr, y = xr;
    else if (rotation_ == 180) x = xMax - xr, y = yMax - yr;
    else if (rotation_ == 270) x = yr, y = yMax - xr;
    // X along the feed from the leading edge, Y across; or X across from
    // the right edge, Y along the feed
    return wide ? std::make_pair(width - x, y) : std::make_pair(y, x);
  }
  void Plot(int ux, int uy, const pagetest::Pixel& c) {
    if (!Turned()) return Dot(int(std::floor(ux * scale_)), int(std::floor(uy * scale_)), c);
    const auto [x, y] = OnSheet(ux + 0.5, uy + 0.5);
    Dot(int(std::floor(x * scale_)), int(std::floor(y * scale_)), c);
  }
  // A dot placed in the plot's page pixels, put where it lies on the sheet.
  void PlotDot(int px, int py, const pagetest::Pixel& c) {
    if (!Turned()) return Dot(px, py, c);
    const auto [x, y] = OnSheet((px + 0.5) / scale_, (py + 0.5) / scale_);
    Dot(int(std::floor(x * scale_)), int(std::floor(y * scale_)), c);
  }
  void Dot(int x, int y, const pagetest::Pixel& c) {
    if (x < 0 || y < 0 || x >= page_.width || y >= page_.height) return;
    page_.at(x, y) = c;
  }
  void FillRect(double l, double t, double r, double b) {
    for (int y = int(std::lround(std::min(t, b))); y <= int(std::lround(std::max(t, b))); ++y)
      for (int x = int(std::lround(std::min(l, r))); x <= int(std::lround(std::max(l, r))); ++x)
        Plot(x, y, Current().colour);
  }
  // Lines of the pen's width: a disc of that size (round ends and joins)
  // stamped along each segment.
  void Stroke(const Path& path) {
    if (dashed_) return;
    const double w = std::max(1.0, Current().width), h = (w - 1) / 2;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
      const auto [x0, y0] = path[k];
      const auto [x1, y1] = path[k + 1];
      const int steps = std::max(1, int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
      for (int s = 0; s <= steps; ++s) {
        const double x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
        for (int v = int(std::lround(y - h)); v <= int(std::lround(y + h)); ++v)
          for (int u = int(std::lround(x - h)); u <= int(std::lround(x + h)); ++u)
            if ((u - x) * (u - x) + (v - y) * (v - y) <= h * h + 0.5) Plot(u, v, Current().colour);
      }
    }
  }
  // Pixel centres inside the closed paths, by crossings along each row.
  void Fill(const std::vector<Path>& paths, bool nonZero) {
    // (the plot's rows, which a quarter turn lays across the sheet)
    for (int y = 0; y < int(std::ceil(std::max(page_.width, page_.height) / scale_)); ++y) {
      const double cy = y + 0.5;
      std::vector<std::pair<double, int>> cross;
      for (const Path& p : paths)
        for (size_t k = 0; k < p.size(); ++k) {
          const auto [x0, y0] = p[k];
          const auto [x1, y1] = p[(k + 1) % p.size()];
          if ((y0 <= cy) == (y1 <= cy)) continue;
          cross.push_back({x0 + (cy - y0) * (x1 - x0) / (y1 - y0), y1 > y0 ? 1 : -1});
        }
      std::sort(cross.begin(), cross.end());
      int winding = 0;
      for (size_t k = 0; k + 1 < cross.size(); ++k) {
        winding = nonZero ? winding + cross[k].second : winding ^ 1;
        if (winding == 0) continue;
        for (int x = int(std::ceil(cross[k].first - 0.5)); x + 0.5 < cross[k + 1].first; ++x)
          Plot(x, y, Current().colour);
      }
    }
  }

  pagetest::Image page_;
  int dpi_;
  double scale_ = 1;  // page pixels per user unit
  double plotLength_ = 0, plotWidth_ = 0;  // PS, 1/1016 inch; 0 before one
  int rotation_ = 0;                       // RO, degrees counterclockwise
  std::map<int, Pen> pens_;
  int pen_ = 0;
  std::pair<double, double> at_{0, 0}, cursor_{0, 0}, image_{0, 0};
  double pclUnits_ = 0;  // PCL units per inch; 0: the plot's
  pcltest::Bytes cid_;
  pagetest::Pixel entry_{};
  std::map<int, pagetest::Pixel> palette_;
  std::vector<std::map<int, pagetest::Pixel>> saved_;
  pagetest::Pixel foreground_{0, 0, 0};
  pcltest::SoftFontReader fonts_;
  std::pair<int, int> source_{0, 0};
  std::pair<double, double> destination_{0, 0}, stretch_{1, 1};
  int method_ = 0, row_ = 0;
  std::vector<DWORD> seed24_;
  bool inPolygon_ = false, dashed_ = false, solid_ = true;
  std::vector<Path> polygon_;
};

}  // namespace streamtest
