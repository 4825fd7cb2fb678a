// The three facts asked through the spooler's bidirectional interface, from
// the simulated printer, and the values without an answer.
#include <string>

#include "oemui/ui/device/bidisplquery.h"
#include "platform/testing.h"
#include "testsupport/sample_printer.h"
#include "testsupport/simulated_printer.h"

namespace device_bidispl_query_test {
namespace {

// Binds query objects to a printer whose port leads to a simulated device, and checks that the
// getters ask the device afresh instead of keeping earlier answers. Without a binding or an answer
// they give 0 for the pen and -1 for the other two. A failed bind leaves an HRESULT in
// GetLastError, and every bind is paired with an unbind because COM state belongs to the thread.
constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kPort = u"127.0.0.1:9100";

class BidiSplQueryTest : public cvxtest::SystemFolderTest {
 protected:
  void SetUp() override {
    SystemFolderTest::SetUp();
    MakeDirs("scratch");
    cvxtest::SamplePrinterSetup setup;
    setup.printerName = kPrinter;
    setup.port = kPort;
    std::u16string driver;
    ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, Native("scratch"), &driver), "");
    ASSERT_TRUE(device_.Start("duplex = 1\ntray1 = 100, MP\ntray2 = 500, CASSETTE\npen_status = 5\n"));
    cvxtest::PointPortAt(kPort, device_.port());
    cvx::testing::SetDeviceTimeout(300, 0);
  }
  void TearDown() override {
    cvx::testing::SetDeviceTimeout(0);
    device_.Stop();
    SystemFolderTest::TearDown();
  }
  cvxtest::SimulatedPrinter device_;
};

TEST_F(BidiSplQueryTest, AnswersComeFromTheDeviceOrStayAtTheirStart) {
  CCVBidiSplQuery unbound;
  EXPECT_EQ(unbound.IGetPenStatus(), 0);
  EXPECT_EQ(unbound.IGetDuplexUnit(), -1);
  EXPECT_EQ(unbound.IGetInputBin(), -1);

  CCVBidiSplQuery query;
  ASSERT_TRUE(query.BBind(kPrinter));
  EXPECT_EQ(query.IGetPenStatus(), 5);
  EXPECT_EQ(query.IGetDuplexUnit(), 1);
  EXPECT_EQ(query.IGetInputBin(), 1);  // tray 2 is installed
  device_.SetState("silent = 1\n");
  EXPECT_EQ(query.IGetPenStatus(), 0);
  EXPECT_EQ(query.IGetDuplexUnit(), -1);
  EXPECT_EQ(query.IGetInputBin(), -1);
  query.VUnbind();

  CCVBidiSplQuery none;
  EXPECT_FALSE(none.BBind(u"No Such Printer"));
  EXPECT_EQ(GetLastError(), DWORD(HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME)));
  // Unbinding is needed even after a failed bind: the S_OK expected next from CoInitializeEx means
  // this thread holds no apartment, while S_FALSE or RPC_E_CHANGED_MODE would show that an earlier
  // bind still kept one.
  none.VUnbind();
  // A thread in the other apartment cannot bind.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CCVBidiSplQuery other;
  EXPECT_FALSE(other.BBind(kPrinter));
  EXPECT_EQ(GetLastError(), DWORD(RPC_E_CHANGED_MODE));
  other.VUnbind();
  CoUninitialize();
}

}  // namespace
}  // namespace device_bidispl_query_test
