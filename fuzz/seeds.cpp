// fuzz_seeds DIR: writes a seed corpus for each fuzz target into DIR/<target>,
// made by our own writers (the metafile recorder, the registry file writer,
// the DEVMODE packer, the CVA2 encoder, the resource compiler) and the sample
// model's files.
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
  return 0;
}
