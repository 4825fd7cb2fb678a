// A quick set captured from the DEVMODE that `cvx print` builds for its job
// options: its settings block holds that DEVMODE's fields at their places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/quicksets/tests/block_fields.h"
#include "platform/unidrv/description.h"
#include "platform/windows.h"
#include "tools/cvx/printjob/joboptions.h"

namespace {

TEST(QuickSetFromPrintJob, BlockHoldsTheJobDevmodesFieldsAtTheirPlaces) {
  cvtest::SamplePrinter setup;
  static int run = 0;
  setup.folder = "quickset-toolroad" + std::to_string(++run);
  setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires"};
  auto installed = cvtest::InstallSamplePrinter(setup);
  ASSERT_EQ(installed.error, "");
  std::u16string name = u"CVX Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  auto loaded = cvx::unidrv::PrinterDescription::Load(cvtest::SourceDir() + "/models/office/cvxoffice.gpd");
  ASSERT_TRUE(loaded);
  std::string error;
  std::vector<uint8_t> dm = cvx::tool::BuildJobDevmode(
      h, name, *loaded.description, {{"PaperSize", "A4"}, {"Duplex", "VERTICAL"}, {"PagesPerSheet", "2"}}, &error);
  ClosePrinter(h);
  ASSERT_FALSE(dm.empty()) << error;

  // the private part: the packed record at the end of the driver's area
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  ASSERT_EQ(pub->dmPaperSize, 9);  // DMPAPER_A4
  ASSERT_GE(pub->dmDriverExtra, CV_PACKED_DEVMODE_SIZE);
  const BYTE* packed = dm.data() + pub->dmSize + pub->dmDriverExtra - CV_PACKED_DEVMODE_SIZE;
  std::vector<BYTE> image(sizeof(PRIVATEDEVMODE));
  DWORD cb = DWORD(image.size());
  ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(packed, image.data(), &cb));
  EXPECT_EQ(cvtest::Sh(image.data(), 50), 2);    // two-sided, long edge
  EXPECT_EQ(cvtest::Dw(image.data(), 1872), 2u);  // two pages per sheet

  CCVQuickSetManager manager;
  CVQUICKSETSETTINGS block{};
  manager.VCopyDevmodeFields(reinterpret_cast<PRIVATEDEVMODE*>(image.data()), &block, 0);
  const auto* b = reinterpret_cast<const unsigned char*>(&block);
  for (const qstest::BlockField& f : qstest::BlockFields())
    EXPECT_EQ(qstest::SlotBytes(b, f), qstest::SlotValue(image.data(), f)) << "DEVMODE offset " << f.dm;
  EXPECT_EQ(cvtest::Sh(b, 0), 2);
  EXPECT_EQ(cvtest::Dw(b, 68), 2u);
  EXPECT_EQ(cvtest::Str(b, 88, 256), cvtest::Str(image.data(), 236, 256));
  EXPECT_EQ(cvtest::Str(b, 636, 257), cvtest::Str(image.data(), 1920, 257));
  EXPECT_EQ(cvtest::Str(b, 1150, 257), cvtest::Str(image.data(), 2434, 257));
  EXPECT_EQ(cvtest::Str(b, 1880, 32), cvtest::Str(image.data(), 5916, 32));
  // two pages per sheet without a booklet print unscaled
  EXPECT_EQ(cvtest::Dw(b, 608), 0u);
  EXPECT_EQ(cvtest::Dw(image.data(), 1820), 0u);
}

}  // namespace
