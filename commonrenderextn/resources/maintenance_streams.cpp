// The maintenance command streams, resources of type 275 by number: each is
// a complete printer job that the services page sends as it is. A job is
// the printer reset and universal exit, PJL naming the job and entering
// PCL3GUI, then either PML set requests (the printer carries out a service
// routine) or a short raster page of test patterns, then the reset, the
// universal exit and "@PJL EOJ".
//
// A PML set request is ESC "&b<n>W" followed by "PML " and the request:
// 04 00 (set), the object identifier's length and bytes, the data type (04
// enumeration, 08 signed integer), the value's length and its bytes, most
// significant first.
//
//   id  job
//    2  clean the printheads (one level)
//    4  prime the printheads
//   12  alignment page (the four sets of patterns)
//   13  alignment check page
//   14  automatic calibration
//   17  configuration page (printed by the printer itself)
//  420  cleaning test page, printed after every cleaning level
//  421  cleaning level 1, 422 level 2, 423 level 3
#include <string>
#include <vector>

#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

const std::string kEsc = "\x1b";
const std::string kUel = "\x1b%-12345X";

std::string Header() {
  return kEsc + "E" + kUel + "@PJL JOB NAME=\"unnamed\"\n@PJL ENTER LANGUAGE=PCL3GUI\n";
}

std::string Trailer() { return kEsc + "E" + kUel + "@PJL EOJ\n"; }

// A PML frame around a request given byte by byte.
std::string Pml(std::initializer_list<int> request) {
  std::string frame = kEsc + "&b" + std::to_string(request.size() + 4) + "WPML ";
  for (int b : request) frame.push_back(static_cast<char>(b));
  return frame;
}

// A 600-dpi raster page of `bands` bands of vertical bars, rows unpacked.
std::string Page(int bands, int seed) {
  std::string page = kEsc + "&l2A" + kEsc + "&l1H" + kEsc + "&l0M" + kEsc + "*o1M" + kEsc + "&u600D" + kEsc +
                     "*r1A" + kEsc + "*b0M";
  const int bytesPerRow = 150;  // a quarter inch at 600 dpi
  for (int band = 0; band < bands; ++band) {
    for (int row = 0; row < 24; ++row) {
      std::string data(bytesPerRow, '\0');
      for (int i = 0; i < bytesPerRow; ++i)
        data[i] = static_cast<char>(((i + band + seed) % 3 == 0) ? 0xF0 : (row % 8 == 0 ? 0xFF : 0x00));
      page += kEsc + "*b" + std::to_string(bytesPerRow) + "W" + data;
    }
  }
  page += kEsc + "*rC" + "\f";
  return page;
}

std::vector<BYTE> Bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// Object 1.4.1.5.1.1 (the service routine) set to an enumeration value.
std::string Routine(int value) {
  if (value > 0xFF) return Pml({0x04, 0x00, 0x06, 1, 4, 1, 5, 1, 1, 0x04, 0x02, value >> 8, value & 0xFF});
  return Pml({0x04, 0x00, 0x06, 1, 4, 1, 5, 1, 1, 0x04, 0x01, value});
}

}  // namespace

CVX_RESOURCE_TABLE(MaintenanceStreams, rc) {
  const LANGID n = LANG_NEUTRAL;
  rc.Data(275, 421, n, Bytes(Header() + Routine(300) + Trailer()));
  rc.Data(275, 422, n, Bytes(Header() + Routine(100) + Trailer()));
  rc.Data(275, 423, n, Bytes(Header() + Routine(200) + Trailer()));
  rc.Data(275, 2, n, Bytes(Header() + Routine(300) + Trailer()));
  rc.Data(275, 4, n, Bytes(Header() + Routine(200) + Trailer()));
  rc.Data(275, 420, n, Bytes(std::string(200, '\0') + Header() + Page(4, 0) + Trailer()));
  rc.Data(275, 12, n, Bytes(std::string(600, '\0') + Header() + Page(8, 1) + Trailer()));
  rc.Data(275, 13, n, Bytes(std::string(600, '\0') + Header() + Page(3, 2) + Trailer()));
  // 1.1.2.11 = 1, then 1.1.5.2 = 1100 (the calibration page)
  rc.Data(275, 14, n, Bytes(Header() + Pml({0x04, 0x00, 0x04, 1, 1, 2, 11, 0x08, 0x01, 1}) +
                                 Pml({0x04, 0x00, 0x04, 1, 1, 5, 2, 0x08, 0x02, 0x04, 0x4C}) + Trailer()));
  // 1.1.5.2 = 1000 (the configuration page)
  rc.Data(275, 17, n, Bytes(Header() + Pml({0x04, 0x00, 0x04, 1, 1, 5, 2, 0x08, 0x02, 0x03, 0xE8}) + Trailer()));
}
