// fuzz_seeds DIR: writes a seed corpus for each fuzz target into DIR/<target>,
// made by our own writers (the metafile recorder, the registry file writer,
// the DEVMODE packer, the CVA2 encoder, the resource compiler, the printer
// lists' builder, the font tests' PFM builder), the sample model's files and
// the sample documents, and, for the formats nothing of ours writes (SNMP
// answers, page bitmaps), small encoders below written from the formats.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/previewparams.h"
#include "commonrenderextn/imaging/cva2codec.h"
#include "commonrenderextn/imaging/pixelformat.h"
#include "common/uibase.h"
#include "oemui/ui/core/tests/pfm_builder.h"
#include "platform/gdi/wingdi.h"
#include "platform/registry/fuzz/registry_seed.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

std::vector<uint8_t> Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A helper document whose macros call each other in cycles, through
// features and pop-ups, with switches nested in cases.
std::vector<uint8_t> CyclicHelper() {
  std::string t =
      "<?xml version=\"1.0\"?><device><software><component><name>Tobrin</name><helper><macros>"
      "<macro><name>macro_POP_UP_A</name><message_type>MSG_BOX</message_type><string_id>7402:N</string_id>"
      "<showpopup>MB_OK</showpopup><call>macro_POP_UP_B</call><call>macro_MediaType_x</call></macro>"
      "<macro><name>macro_POP_UP_B</name><call>macro_POP_UP_A</call></macro>"
      "<macro><name>macro_HideMaxDpi</name><call>macro_HideMaxDpi</call>"
      "<switch><name>MediaType</name><case><name>PLAIN</name><switch><name>MediaType</name>"
      "<case_default><call>macro_PrintQualityGroup_PQGroup_1</call></case_default></switch></case></switch></macro>"
      "<macro><name>macro_PrintQualityGroup_PQGroup_1</name><call>macro_HideMaxDpi</call>"
      "<select_option>PrintQualityGroup.PQGroup_1</select_option></macro>"
      "</macros><features><feature><name>MediaType</name><macro_name>macro_POP_UP_A</macro_name>"
      "<macro_name>macro_HideMaxDpi</macro_name></feature></features>"
      "<events><event><name>PCFInstallTime</name><macro_name>macro_HideMaxDpi</macro_name></event></events>"
      "</helper></component></software></device>";
  return std::vector<uint8_t>(t.begin(), t.end());
}

std::vector<uint8_t> Metafile() {
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SelectObject(dc, CreateSolidBrush(RGB(0, 0, 200)));
  Rectangle(dc, 10, 10, 60, 50);
  Ellipse(dc, 20, 20, 90, 70);
  IntersectClipRect(dc, 0, 0, 80, 80);
  TextOutW(dc, 5, 5, u"Fuzz", 4);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t px[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);
  SetDIBitsToDevice(dc, 10, 10, 2, 2, 0, 0, 0, 2, px, &bi, DIB_RGB_COLORS);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, (UINT)bytes.size(), bytes.data());
  DeleteEnhMetaFile(emf);
  return bytes;
}

std::vector<uint8_t> Cva2() {
  std::vector<DWORD> seed(16, 0x00FFFFFF), row(16);
  for (DWORD i = 0; i < 16; ++i) row[i] = i < 8 ? 0x00FF0000 : 0x000000FF * i;
  std::vector<uint8_t> out(2 + 16 * 4 * 2 + 64);
  DWORD cache = 0;
  out[0] = 0;   // BGRX
  out[1] = 15;  // 16 pixels
  DWORD n = EncodeCva2Row(g_fmtBGRX, row.data(), seed.data(), 16, &cache, out.data() + 2);
  out.resize(2 + n);
  return out;
}

// A preview info file as the print processor writes it: the parameter block
// followed by one page record per sheet, for a layout kind (0 pages in
// order, 1 N-up, 2 poster, 3 booklet), with duplex and copies.
std::vector<uint8_t> PreviewInfo(int kind, int sheets, int nup, int duplex, int copies, int posterCells) {
  CCVPreviewParams block{};
  const char16_t printer[] = u"CVX Office";
  const char16_t document[] = u"seed.emf";
  const char16_t paper[] = u"Letter";
  std::memcpy(block.szPrinterName, printer, sizeof printer);
  std::memcpy(block.szDocumentName, document, sizeof document);
  std::memcpy(block.szPaperName, paper, sizeof paper);
  block.dwJobId = 7;
  block.iScalePercent = 100;
  block.dwSheetCount = static_cast<DWORD>(sheets);
  block.iReserved2784 = kind;
  block.iCopies = copies;
  block.iCollate = copies > 1;
  block.iDuplex = duplex;
  block.bSideFlag2 = duplex == 2;
  block.bSideFlag3 = duplex == 3;
  block.iPagesPerSide = nup;
  block.bBooklet = kind == 3;
  block.iPosterCells = posterCells;
  block.iPosterGrid = posterCells == 4 ? 2 : posterCells == 9 ? 3 : 0;
  block.iConstant100 = 100;
  block.iPrinterDpiX = block.iPrinterDpiY = 600;
  block.iPreviewDpi = 96;
  for (int i = 0; i < sheets && i < static_cast<int>(CV_PREVIEW_TRIM_SHEETS); ++i) {
    block.aiLastRow[i] = 1056;
    block.aiContentWidth[i] = 816;
    block.aiContentHeight[i] = 1056;
  }
  std::vector<uint8_t> file(sizeof block + sheets * sizeof(CCVPreviewPageRecord));
  std::memcpy(file.data(), &block, sizeof block);
  for (int i = 0; i < sheets; ++i) {
    CCVPreviewPageRecord r{};
    r.iPaperSize = DMPAPER_LETTER;
    r.fSheetWidth = 816;
    r.fSheetHeight = 1056;
    r.fBitmapWidth = 768;
    r.fBitmapHeight = 1008;
    r.fLeft = r.fRight = r.fTop = r.fBottom = 24;
    r.iOrientation = i % 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    std::memcpy(file.data() + sizeof block + i * sizeof r, &r, sizeof r);
  }
  return file;
}

// ---- SNMP answers: BER (type, length, contents) as the protocol defines them.
using Ber = std::vector<uint8_t>;
Ber Tlv(uint8_t type, const Ber& contents) {
  Ber out{type};
  const size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}
Ber Cat(std::initializer_list<Ber> parts) {
  Ber out;
  for (const Ber& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Ber Int(int64_t v, uint8_t type = 0x02) {
  Ber c;
  for (int shift = 56; shift >= 0; shift -= 8) c.push_back(static_cast<uint8_t>(v >> shift));
  // the shortest two's complement form
  while (c.size() > 1 && ((c[0] == 0x00 && !(c[1] & 0x80)) || (c[0] == 0xFF && (c[1] & 0x80)))) c.erase(c.begin());
  return Tlv(type, c);
}
Ber Text(const std::string& s) { return Tlv(0x04, Ber(s.begin(), s.end())); }
Ber Oid(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  for (size_t at = 0; at < dotted.size();) {
    size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    arcs.push_back(static_cast<uint32_t>(std::stoul(dotted.substr(at, dot - at))));
    at = dot + 1;
  }
  Ber c{static_cast<uint8_t>(arcs[0] * 40 + arcs[1])};
  for (size_t i = 2; i < arcs.size(); ++i) {
    uint8_t groups[5];
    int n = 0;
    for (uint32_t v = arcs[i]; n == 0 || v != 0; v >>= 7) groups[n++] = v & 0x7F;
    while (n-- > 0) c.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
  }
  return Tlv(0x06, c);
}
// The fuzz target's first byte: bit 7 GetNext, bits 0-2 the identifiers
// asked (1 + n), then a response message of `version` (0 v1, 1 v2c).
std::vector<uint8_t> SnmpAnswer(uint8_t selector, int version, int errorStatus, int errorIndex,
                                const std::vector<std::pair<std::string, Ber>>& bindings) {
  Ber list;
  for (const auto& [oid, value] : bindings) list = Cat({list, Tlv(0x30, Cat({Oid(oid), value}))});
  const Ber pdu = Tlv(0xA2, Cat({Int(0x1234), Int(errorStatus), Int(errorIndex), Tlv(0x30, list)}));
  Ber message = Tlv(0x30, Cat({Int(version), Text("public"), pdu}));
  message.insert(message.begin(), selector);
  return message;
}

// ---- page bitmaps: a 24-bit BMP as the render plug-in writes a preview
// page, bottom row first, with `fill` bytes between the headers and the pixels.
std::vector<uint8_t> PageBitmap(int width, int height, DWORD fill, bool topDown) {
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD offset = 14 + 40 + fill;
  std::vector<uint8_t> file(offset + stride * height, 0);
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(file.size());
  fh.bfOffBits = offset;
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = width;
  ih.biHeight = topDown ? -height : height;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biCompression = BI_RGB;
  ih.biSizeImage = stride * height;
  uint8_t head[14];
  memcpy(head, &fh.bfType, 2);
  memcpy(head + 2, &fh.bfSize, 4);
  memset(head + 6, 0, 4);
  memcpy(head + 10, &fh.bfOffBits, 4);
  memcpy(file.data(), head, 14);
  memcpy(file.data() + 14, &ih, 40);
  // white paper with a dark block and a near-white margin band
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = file.data() + offset + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
      const bool block = x > width / 4 && x < width / 2 && y > height / 3 && y < height * 2 / 3;
      const uint8_t v = block ? 0x20 : x < 2 ? 0xF8 : 0xFF;
      px[0] = v;
      px[1] = block ? 0x40 : v;
      px[2] = v;
    }
  return file;
}

// ---- tray and media lists: the tray-to-form table the universal driver
// keeps (tray name, form name, both UTF-16 with their terminator, and four
// zero bytes a record), and the trays list the plug-in stores, behind the
// entry count the fuzz target takes from the first byte.
std::vector<uint8_t> TrayFormTable(const std::vector<std::pair<std::u16string, std::u16string>>& trays) {
  std::vector<uint8_t> out;
  auto wide = [&](const std::u16string& s) {
    for (char16_t c : s) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.insert(out.end(), {0, 0});
  };
  for (const auto& [tray, form] : trays) {
    wide(tray);
    wide(form);
    out.insert(out.end(), {0, 0, 0, 0});
  }
  return out;
}
std::vector<uint8_t> InfoList(const std::vector<std::u16string>& names, DWORD field, DWORD record, DWORD maxChars) {
  std::vector<WCHAR> packed(names.size() * field, 0);
  std::vector<DWORD> ids;
  for (size_t i = 0; i < names.size(); ++i) {
    std::memcpy(packed.data() + i * field, names[i].data(), names[i].size() * sizeof(WCHAR));
    ids.push_back(static_cast<DWORD>(i + 1));
  }
  BYTE* list = nullptr;
  DWORD cb = 0;
  std::vector<uint8_t> out{static_cast<uint8_t>(names.size())};
  if (BBuildInfoList(packed.data(), field, ids.data(), static_cast<DWORD>(names.size()), record, maxChars, &list, &cb)) {
    out.insert(out.end(), list, list + cb);
    LocalFree(list);
  }
  return out;
}

// ---- font metrics: a cartridge file (PCM) of PFM records: its magic word,
// its size, the offsets of its title and of its first record, then these.
std::vector<uint8_t> Cartridge(const std::string& title, const std::vector<std::vector<BYTE>>& fonts) {
  std::vector<uint8_t> out(16, 0);
  pfmtest::Put16(out, 0, 0x0CAC);
  pfmtest::Put32(out, 8, 16);
  out.insert(out.end(), title.begin(), title.end());
  out.push_back(0);
  pfmtest::Put32(out, 12, static_cast<unsigned>(out.size()));
  for (const auto& f : fonts) out.insert(out.end(), f.begin(), f.end());
  pfmtest::Put32(out, 4, static_cast<unsigned>(out.size()));
  return out;
}

// The "constraints" section of a helper document, alone in a document.
std::vector<uint8_t> ConstraintsOnly(const std::vector<uint8_t>& helper) {
  const std::string text(helper.begin(), helper.end());
  const size_t from = text.find("<constraints>"), to = text.find("</constraints>");
  if (from == std::string::npos || to == std::string::npos) return {};
  const std::string doc = "<?xml version=\"1.0\"?><device>" + text.substr(from, to + 14 - from) + "</device>";
  return std::vector<uint8_t>(doc.begin(), doc.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  fs::path dir = argv[1];
  fs::path src = CVX_SOURCE_DIR;
  Put(dir / "metafile", "recorded.emf", Metafile());
  Put(dir / "registry", "hives.reg", cvx::registry::SampleRegistryFile());
  Put(dir / "cva2", "row.bin", Cva2());
  Put(dir / "description", "model.gpd", Slurp(src / "models/office/cvxoffice.gpd"));
  Put(dir / "xmlrules", "cvxoffice.xml", Slurp(src / "models/office/cvxoffice.xml"));
  Put(dir / "xmlrules", "cycles.xml", CyclicHelper());
  Put(dir / "xml", "doc.xml",
      std::vector<uint8_t>{'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n', '=', '"', '1', '.', '0',
                           '"', '?', '>', '<', 'a', ' ', 'x', '=', '"', '1', '"', '>', '<', 'b', '>', 't', '<', '/',
                           'b', '>', '<', '/', 'a', '>'});
  PRIVATEDEVMODE pdm{};
  std::vector<uint8_t> packed(8192);
  if (CCVCommon::BCompressPrivateBlock(&pdm, packed.data())) Put(dir / "devmode", "default.bin", packed);
  // a spool file: the metafile as its one page is written by the spooler;
  // the metafile itself starts the corpus
  Put(dir / "spoolfile", "page.emf", Metafile());
  // the converters take a public DEVMODE followed by the packed private part
  std::vector<uint8_t> convert(sizeof(DEVMODEW));
  DEVMODEW pub{};
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX;
  pub.dmOrientation = DMORIENT_PORTRAIT;
  pub.dmPaperSize = DMPAPER_A4;
  pub.dmCopies = 1;
  pub.dmDuplex = DMDUP_SIMPLEX;
  std::memcpy(convert.data(), &pub, sizeof pub);
  convert.insert(convert.end(), packed.begin(), packed.end());
  Put(dir / "devmodeconvert", "default.bin", convert);
  Put(dir / "colortable", "cvxcolor.cis", Slurp(src / "models/colortables/cvxcolor.cis"));
  Put(dir / "resource", "cvxstrings.so", Slurp(CVX_RESOURCE_MODULE));
  Put(dir / "previewinfo", "pages.bin", PreviewInfo(0, 3, 1, 1, 1, 0));
  Put(dir / "previewinfo", "duplex-copies.bin", PreviewInfo(0, 4, 1, 2, 2, 0));
  Put(dir / "previewinfo", "nup.bin", PreviewInfo(1, 2, 4, 3, 1, 0));
  Put(dir / "previewinfo", "poster.bin", PreviewInfo(2, 1, 1, 1, 1, 4));
  Put(dir / "previewinfo", "booklet.bin", PreviewInfo(3, 4, 2, 3, 1, 0));
  Put(dir / "alertrules", "cvxoffice.xml", Slurp(src / "models/office/cvxoffice.xml"));
  // Status texts of each layout version, terminated as the spooler keeps them.
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); };
  Put(dir / "statusstring", "v1.txt", text("SN:CN1234;VSTATUS:0123456X789ABC0020100000002000000;"));
  Put(dir / "statusstring", "v2.txt", text("S:0223456X789ABC002F2FF0001"));
  Put(dir / "statusstring", "v3.txt",
      text("S:0323456X789ABC00000800000000100000000000000002000000030000000C0000000"));
  Put(dir / "statusstring", "v4.txt", text("VSTATUS:0423456X789ABC000000110000000000200000;SN:X"));
  // The printer's SNMP answers: the six values a status refresh asks, a
  // GetNext step, a version 1 error and version 2c exceptions.
  Put(dir / "snmpanswer", "six-values.bin",
      SnmpAnswer(5, 1, 0, 0,
                 {{"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0", Int(2)},
                  {"1.3.6.1.2.1.25.2.2.0", Int(65536)},
                  {"1.3.6.1.2.1.43.8.2.1.9.1.1", Int(250)},
                  {"1.3.6.1.2.1.43.13.4.1.9.1.2", Text("Duplex unit")},
                  {"1.3.6.1.2.1.1.2.0", Oid("1.3.6.1.4.1.32473.1.7")},
                  {"1.3.6.1.2.1.43.5.1.1.10.1", Int(0x7FFFFFFF, 0x41)}}));
  Put(dir / "snmpanswer", "getnext.bin",
      SnmpAnswer(0x80, 1, 0, 0, {{"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.1", Text("CN1234")}}));
  Put(dir / "snmpanswer", "v1-nosuchname.bin",
      SnmpAnswer(1, 0, 2, 2,
                 {{"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0", Tlv(0x05, {})}, {"1.3.6.1.2.1.25.2.2.0", Tlv(0x05, {})}}));
  Put(dir / "snmpanswer", "v2c-exceptions.bin",
      SnmpAnswer(2, 1, 0, 0,
                 {{"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0", Tlv(0x80, {})},
                  {"1.3.6.1.2.1.25.2.2.0", Tlv(0x81, {})},
                  {"1.3.6.1.2.1.43.8.2.1.9.1.1", Tlv(0x82, {})}}));
  // Preview pages as the render plug-in writes them: object mode (four fill
  // bytes after the headers) and bands, bottom row first and top row first.
  Put(dir / "pagebitmap", "object.bmp", PageBitmap(64, 48, 4, false));
  Put(dir / "pagebitmap", "band.bmp", PageBitmap(37, 21, 0, false));
  Put(dir / "pagebitmap", "top-down.bmp", PageBitmap(16, 30, 0, true));
  // The tray-to-form table and the stored tray list.
  Put(dir / "trayformtable", "table.bin",
      TrayFormTable({{u"Tray 1", u"Letter"}, {u"Tray 2", u"A4"}, {u"Manual Feed", u"Legal"}}));
  Put(dir / "trayformtable", "trays.bin",
      InfoList({u"Automatically Select", u"Tray 1", u"Tray 2", u"Manual Feed"}, 24, CV_TRAYINFO_RECORD_CB, CV_TRAYNAME_MAX_CCH));
  Put(dir / "trayformtable", "media.bin", InfoList({u"Plain Paper", u"Photo Paper", u" "}, 64, CV_MEDIAINFO_RECORD_CB, CV_MEDIANAME_MAX_CCH));
  // Font metrics: a proportional and a fixed-pitch PFM, one for the second
  // printer language, and a cartridge of them.
  const std::vector<BYTE> proportional = pfmtest::MakePfm({});
  pfmtest::PfmShape fixed;
  fixed.pitch = 0;
  fixed.kerning = false;
  fixed.face = "Corvane Mono";
  pfmtest::PfmShape xl;
  xl.etm = false;
  xl.selection = "~XL~!Corvane Sans";
  Put(dir / "fontmetrics", "proportional.pfm", proportional);
  Put(dir / "fontmetrics", "fixed.pfm", pfmtest::MakePfm(fixed));
  Put(dir / "fontmetrics", "xl.pfm", pfmtest::MakePfm(xl));
  Put(dir / "fontmetrics", "cartridge.pcm", Cartridge("Corvane Cartridge", {proportional, pfmtest::MakePfm(fixed)}));
  // The constraint engine: the sample helper document, and its constraints alone.
  const std::vector<uint8_t> helper = Slurp(src / "models/office/cvxoffice.xml");
  Put(dir / "constraints", "cvxoffice.xml", helper);
  Put(dir / "constraints", "constraints.xml", ConstraintsOnly(helper));
  // The whole print road: the sample documents and the recorded metafile.
  for (const char* doc : {"text.emf", "shapes.emf", "photo.emf"})
    Put(dir / "printroad", doc, Slurp(src / "models/documents" / doc));
  Put(dir / "printroad", "recorded.emf", Metafile());
  return 0;
}
