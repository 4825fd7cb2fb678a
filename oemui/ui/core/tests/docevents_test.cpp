// Document events of the plug-in: the filter of the events it wants, and a
// job started on a printer DC of the installed sample printer, whose render
// plug-in answers escape 3900 and asks for the job-storage prompt, which
// reaches the document-event dialog DLL (a recording stand-in) as a
// 2712-byte record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "platform/base/paths.h"
#include "platform/spooler/driverui.h"
#include "platform/spooler/jobs.h"
#include "platform/testing.h"
#include "platform/unidrv/coredevmode.h"
#include "platform/windows.h"

namespace {

namespace fs = std::filesystem;

// The events asked for, as the system numbers them.
constexpr DWORD kStartDocPost = 13, kStartDoc = 5, kCreateDcPre = 1, kCreateDcPost = 2, kResetDcPre = 3,
                kResetDcPost = 4, kStartPage = 6, kEndPage = 7;

// The filter answer within what the caller allocated and what its buffer
// holds; the eight events needed are always reported, and a list that does
// not fit whole is not claimed.
TEST(DocumentEventFilter, AnswersWithinTheCallersElements) {
  const std::vector<DWORD> all = {kStartDocPost, kStartDoc, kCreateDcPre, kCreateDcPost,
                                  kResetDcPre,   kResetDcPost, kStartPage, kEndPage};
  const struct {
    UINT allocated;
    size_t room;  // elements the buffer holds
    DWORD returned;
    INT result;
  } cases[] = {{8, 8, 8, DOCUMENTEVENT_SUCCESS}, {16, 16, 8, DOCUMENTEVENT_SUCCESS}, {3, 16, 3, -7}, {8, 2, 2, -7}};
  CCVOemUI ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.allocated) + " " + std::to_string(c.room));
    const size_t cb = offsetof(DOCEVENT_FILTER, aDocEventCall) + c.room * sizeof(DWORD);
    std::vector<BYTE> buf(cb + 8, 0xEE);
    auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buf.data());
    filter->cbSize = (UINT)cb;
    filter->cElementsAllocated = c.allocated;
    filter->cElementsNeeded = 0;
    filter->cElementsReturned = 0;
    INT result = -7;
    EXPECT_TRUE(ui.BHandleDocumentEvent(nullptr, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, (ULONG)cb, filter,
                                        &result));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(filter->cElementsNeeded, 8u);
    ASSERT_EQ(filter->cElementsReturned, c.returned);
    EXPECT_EQ(std::vector<DWORD>(filter->aDocEventCall, filter->aDocEventCall + c.returned),
              std::vector<DWORD>(all.begin(), all.begin() + c.returned));
    // nothing written past the buffer the caller gave
    EXPECT_EQ(buf[cb], 0xEE);
  }
  INT result = -7;
  EXPECT_TRUE(ui.BHandleDocumentEvent(nullptr, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, 0, nullptr, &result));
  EXPECT_EQ(result, -7);
}

std::u16string WideAt(const std::vector<BYTE>& b, size_t offset, size_t cch) {
  std::u16string s;
  for (size_t i = 0; i < cch && offset + 2 * i + 1 < b.size(); i++) {
    char16_t c = (char16_t)(b[offset + 2 * i] | (b[offset + 2 * i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
DWORD DwordAt(const std::vector<BYTE>& b, size_t offset) {
  return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) | ((DWORD)b[offset + 3] << 24);
}

class DocumentEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "docevents" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxrender", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    // the document-event dialog DLL of the driver: the recording stand-in
    DWORD need = 0;
    GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &need);
    std::vector<BYTE> b(need);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, b.data(), need, &need));
    std::u16string path = reinterpret_cast<DRIVER_INFO_2W*>(b.data())->pDriverPath;
    std::string dir = cvx::base::NativePath(path.substr(0, path.find_last_of(u'\\')));
    fs::copy_file(cvtest::BuildLibDir() + "/cvxtest_docevents.so", dir + "/cvxevents.so",
                  fs::copy_options::overwrite_existing);
    log_ = installed.root + "/events";
    fs::create_directories(log_);
    setenv("CVX_EVENTS_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    // the job printed on the processor's thread ends within its own test
    cvx::spooler::WaitForJobThreads();
    unsetenv("CVX_EVENTS_LOG");
    cvx::testing::SetUserName(u"");
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  // The printer's default DEVMODE with the job-storage settings of the
  // private part changed by `change`.
  template <class F>
  std::vector<BYTE> Devmode(F change) {
    LONG cb = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    std::vector<BYTE> dm((size_t)std::max<LONG>(cb, 1));
    EXPECT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              0);
    size_t offset = 0, size = 0;
    EXPECT_TRUE(cvx::unidrv::FindPluginDevmodePart(dm.data(), dm.size(), &offset, &size));
    PRIVATEDEVMODE* pdm = cvxui::UnpackPrivate(dm.data() + offset);
    EXPECT_NE(pdm, nullptr);
    if (pdm != nullptr) {
      change(pdm);
      EXPECT_TRUE(cvxui::PackPrivate(pdm, dm.data() + offset));
      LocalFree(pdm);
    }
    return dm;
  }

  // Starts and ends a one-page document on a printer DC with the DEVMODE.
  void PrintOnePage(std::vector<BYTE>& dm) {
    HDC hdc = CreateDCW(nullptr, name_.c_str(), nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), u"Quarterly report", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(hdc, &di), 0);
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
    EXPECT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
  }

  std::vector<std::string> Calls() {
    std::ifstream in(log_ + "/calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  std::string log_;
};

// Job storage on: the render plug-in asks for the prompt at the start of the
// document, and the dialog DLL gets the 2712-byte record: the logon name cut
// to 16 characters in capitals (the record does not fix it), a job name, the
// printer and its port, the user's settings GUID, the offered range, the
// string-resource DLL of the driver.
TEST_F(DocumentEventTest, JobStoragePromptGetsItsRecordAtTheStartOfTheDocument) {
  std::u16string guid;
  {
    WCHAR sz[64] = {};
    DWORD type = 0, cb = 0;
    ASSERT_EQ(GetPrinterDataExW(printer_, CV_PRESET_ROOT_KEY, CV_USER_GUID_VALUE, &type, reinterpret_cast<LPBYTE>(sz),
                                sizeof sz - 2, &cb),
              (DWORD)ERROR_SUCCESS);
    guid = sz;
  }
  BYTE show = 1;
  ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, nullptr, u"ShowJobStorageDlg", &show, 1, REG_BINARY));
  cvx::testing::SetUserName(u"annemarie.vandenberg");
  std::vector<BYTE> dm = Devmode([](PRIVATEDEVMODE* p) {
    p->dwHasJobRetention = 1;
    p->dwJobRetentionMode = 2;
    p->dwUserNameChosen = 0;
    p->dwJobStorageWord3032 = 0;
    p->dwHasDuplicateJobNameOverride = 1;
    p->dwJobStorageWord3048 = 1;
  });
  PrintOnePage(dm);
  ASSERT_EQ(Calls(), std::vector<std::string>{"VJobStorageDialog"});
  std::ifstream in(log_ + "/VJobStorageDialog.bin", std::ios::binary);
  std::vector<BYTE> record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(record.size(), 2712u);
  EXPECT_EQ(WideAt(record, 0, 17), u"ANNEMARIE.VANDEN");
  std::u16string job = WideAt(record, 34, 17);
  EXPECT_FALSE(job.empty());
  EXPECT_LE(job.size(), 16u);
  EXPECT_EQ(WideAt(record, 68, 256), name_);
  EXPECT_FALSE(WideAt(record, 580, 256).empty());
  EXPECT_EQ(WideAt(record, 1092, 256), u"");
  EXPECT_EQ(WideAt(record, 1604, 38), guid);
  EXPECT_EQ(DwordAt(record, 1680), 1u);
  EXPECT_EQ(DwordAt(record, 1684), 1u);
  std::u16string strings = WideAt(record, 1688, 256);
  CharLowerW(strings.data());
  ASSERT_GE(strings.size(), 15u);
  EXPECT_EQ(strings.substr(strings.size() - 15), u"\\cvxstrings.dll");
}

// Job storage off and no manual duplex: nothing asked, no dialog DLL call.
TEST_F(DocumentEventTest, NothingAskedLoadsNoDialog) {
  std::vector<BYTE> dm = Devmode([](PRIVATEDEVMODE* p) { p->dwJobRetentionMode = 0; });
  PrintOnePage(dm);
  EXPECT_TRUE(Calls().empty());
}

// Before installation finished, and while the installation defaults are
// captured, no document event is handled: the caller is told so, whatever
// its result word held (here the event filter, which a finished installation
// answers).
TEST_F(DocumentEventTest, NoEventsOutsideAFinishedInstallation) {
  CCVOemUI* ui = new CCVOemUI();
  const struct {
    const char* what;
    bool present;
    DWORD value;
    INT result;
  } cases[] = {{"missing", false, 0, DOCUMENTEVENT_UNSUPPORTED},
               {"capturing", true, 1, DOCUMENTEVENT_UNSUPPORTED},
               {"finished", true, 0, DOCUMENTEVENT_SUCCESS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.present)
      ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                                reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&c.value)), sizeof(DWORD)),
                (DWORD)ERROR_SUCCESS);
    else
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"InstallationComplete"));
    const size_t cb = offsetof(DOCEVENT_FILTER, aDocEventCall) + 8 * sizeof(DWORD);
    std::vector<BYTE> buf(cb, 0);
    auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buf.data());
    filter->cbSize = (UINT)cb;
    filter->cElementsAllocated = 8;
    INT result = -7;
    EXPECT_EQ(ui->DocumentEvent(printer_, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, (ULONG)cb, filter, &result),
              S_OK);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(filter->cElementsReturned, c.result == DOCUMENTEVENT_SUCCESS ? 8u : 0u);
  }
  ui->Release();
}

}  // namespace
