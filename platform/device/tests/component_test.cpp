// The device-communication component against the simulated printer: values
// read by identifier with their types and bytes, writes seen by the device,
// a device that does not answer, answers that are no SNMP, registration.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/error.h"
#include "platform/device/deviceoids.h"
#include "platform/device/tests/device_fixture.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"

namespace device_test {
namespace {

// Builds the string one byte at a time, so zero bytes are kept where a plain literal would be cut
// at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

struct Answer {
  HRESULT status;
  BYTE type;
  std::string bytes;
};

// Collects what the request holds for one entry. The starting E_FAIL keeps a status that was never
// written from passing for S_OK, and bytes stays empty when GetValue fails or gives no data.
Answer Read(ICVOidRequest* r, DWORD i) {
  Answer a{E_FAIL, 0xEE, {}};
  EXPECT_EQ(r->GetStatus(i, &a.status), S_OK);
  BYTE* data = nullptr;
  DWORD length = 0;
  if (r->GetValue(i, &a.type, &data, &length) == S_OK && data) {
    // The length, not a closing zero, bounds the value; the buffer belongs to the caller and is
    // freed once copied.
    a.bytes.assign(reinterpret_cast<char*>(data), length);
    CoTaskMemFree(data);
  }
  return a;
}

// Hands each test a session that is not yet open and a request of its own. Opening is left to the
// test, because several change the printer's state or its port first.
class ComponentTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    session_ = NewSession();
    request_ = NewRequest();
    ASSERT_TRUE(session_ && request_);
  }
  void TearDown() override {
    // Both objects must go before the base TearDown, which uninitializes COM.
    if (request_) request_->Release();
    if (session_) session_->Release();
    DeviceTest::TearDown();
  }
  ICVDeviceSession* session_ = nullptr;
  ICVOidRequest* request_ = nullptr;
};

TEST_F(ComponentTest, GetAnswersEachEntryWithItsTypeAndBytes) {
  struct Case {
    const char16_t* oid;
    HRESULT status;
    BYTE type;
    std::string bytes;
  } cases[] = {
      // the model name, given in the short form of the private subtree
      {u"1.1.3.2.0", S_OK, CVOID_TYPE_STRING, "CVX Office 5000"},
      // hrMemorySize 262144 KB = 0x00040000, little-endian
      {u"1.3.6.1.2.1.25.2.2.0", S_OK, CVOID_TYPE_INT, Bytes({0x00, 0x00, 0x04, 0x00})},
      // prtInputMaxCapacity.1.2 = 500 = 0x01F4
      {u"1.3.6.1.2.1.43.8.2.1.9.1.2", S_OK, CVOID_TYPE_INT, Bytes({0xF4, 0x01, 0x00, 0x00})},
      // sysObjectID: an identifier, as its text
      {u"1.3.6.1.2.1.1.2.0", S_OK, CVOID_TYPE_OID, "1.3.6.1.4.1.32473"},
      // an object the device does not have
      {u"1.3.6.1.2.1.43.8.2.1.9.1.9", CVDEV_E_NO_SUCH_OBJECT, CVOID_TYPE_NONE, ""},
      {u"1.1.3.99.0", CVDEV_E_NO_SUCH_OBJECT, CVOID_TYPE_NONE, ""},
  };
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  ASSERT_EQ(session_->SetOptions(0, 0, 1, -1, -1, -1, -1), S_OK);
  ASSERT_EQ(request_->Clear(), S_OK);
  for (DWORD i = 0; i < std::size(cases); ++i) ASSERT_EQ(request_->AddOid(i, cases[i].oid), S_OK);
  // All six entries travel in one Get. The two objects the device lacks are reported in their own
  // status, so the call still returns S_OK and the other four keep their values.
  ASSERT_EQ(session_->Get(request_), S_OK);
  for (DWORD i = 0; i < std::size(cases); ++i) {
    Answer a = Read(request_, i);
    EXPECT_EQ(a.status, cases[i].status) << i;
    EXPECT_EQ(a.type, cases[i].type) << i;
    EXPECT_EQ(a.bytes, cases[i].bytes) << i;
  }
  DWORD n = 0;
  // The same entry read as a number: bytes 00 00 04 00 are 4 * 65536 = 262144.
  EXPECT_EQ(request_->GetDwordValue(1, &n), S_OK);
  EXPECT_EQ(n, 262144u);
  EXPECT_EQ(session_->Close(), S_OK);
}

TEST_F(ComponentTest, TwentyEntriesGoInOneRequestAndNoMore) {
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  // The last number of the identifier runs 1, 2, 3, 1 and so on, so entries 0 and 3 ask for the
  // same object; repeated identifiers must each get an answer.
  for (DWORD i = 0; i < 20; ++i)
    ASSERT_EQ(request_->AddOid(i, (u"1.3.6.1.2.1.43.8.2.1.9.1." + std::u16string(1, u'1' + (i % 3))).c_str()), S_OK);
  // Indexes run from 0 to 19. The twenty-first entry is refused when it is added, and the twenty
  // already there stay usable for the Get below.
  EXPECT_EQ(request_->AddOid(20, u"1.3.6.1.2.1.1.1.0"), E_INVALIDARG);
  ASSERT_EQ(session_->Get(request_), S_OK);
  for (DWORD i = 0; i < 20; ++i) EXPECT_EQ(Read(request_, i).status, S_OK) << i;
  // Entry 2 ends in 3, the third tray, whose capacity of 500 is 0x01F4.
  EXPECT_EQ(Read(request_, 2).bytes, Bytes({0xF4, 0x01, 0, 0}));
}

// A device that refuses a request of several entries as a whole (one of
// small buffers answers tooBig; an SNMPv1 device reports an object it has
// not got as an error of the request) is asked entry by entry: each entry
// gets the answer it gets alone.
TEST_F(ComponentTest, ARequestRefusedWholeIsAskedEntryByEntry) {
  struct Case {
    const char* name;
    const char* state;
    DWORD version;
  } cases[] = {
      {"the whole answer", "", 2},
      {"tooBig", "max_varbinds = 1\n", 2},
      {"SNMPv1", "", 1},
  };
  // The third identifier is one the device does not have, so the SNMPv1 round meets an error that
  // concerns just one of the four entries.
  const char16_t* oids[] = {u"1.1.3.2.0", u"1.3.6.1.2.1.25.2.2.0", u"1.1.3.99.0", u"1.3.6.1.2.1.43.8.2.1.9.1.2"};
  // One table serves all three rounds: however the device refuses the request, the caller must see
  // the same statuses, types and bytes.
  const Answer want[] = {{S_OK, CVOID_TYPE_STRING, "CVX Office 5000"},
                         {S_OK, CVOID_TYPE_INT, Bytes({0x00, 0x00, 0x04, 0x00})},
                         {CVDEV_E_NO_SUCH_OBJECT, CVOID_TYPE_NONE, ""},
                         {S_OK, CVOID_TYPE_INT, Bytes({0xF4, 0x01, 0x00, 0x00})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_.SetState(std::string(kOfficeDevice) + c.state);
    std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\";
    key += kNetPort;
    HKEY port = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &port, nullptr),
              ERROR_SUCCESS);
    // The version is written before this round's session is made and opened, so no session lives
    // through a change of it.
    RegSetValueExW(port, u"SNMP Version", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&c.version), sizeof c.version);
    RegCloseKey(port);
    ICVDeviceSession* session = NewSession();
    ASSERT_EQ(session->Open(kNetPrinter), S_OK);
    // The request is shared by the rounds; clearing it keeps answers of the last round from
    // passing for new ones.
    request_->Clear();
    for (DWORD i = 0; i < std::size(oids); ++i) ASSERT_EQ(request_->AddOid(i, oids[i]), S_OK);
    EXPECT_EQ(session->Get(request_), S_OK);
    for (DWORD i = 0; i < std::size(oids); ++i) {
      const Answer a = Read(request_, i);
      EXPECT_EQ(a.status, want[i].status) << i;
      EXPECT_EQ(a.type, want[i].type) << i;
      EXPECT_EQ(a.bytes, want[i].bytes) << i;
    }
    session->Release();
  }
}

// A short identifier is completed with the private prefix: 1.1.6.5.28.32 is stored behind
// 1.3.6.1.4.1.32473.2.3.9.4.2. Each number must fit 32 bits, so 4294967295 is accepted and
// 4294967296 is not. Empty text, an empty part and a letter are refused.
TEST_F(ComponentTest, IdentifierTextsAreCheckedAndCompleted) {
  struct Case {
    const char16_t* text;
    HRESULT hr;
    const char16_t* stored;
  } cases[] = {
      {u"1.3.6.1.2.1.1.1.0", S_OK, u"1.3.6.1.2.1.1.1.0"},
      {u"1.1.6.5.28.32", S_OK, u"1.3.6.1.4.1.32473.2.3.9.4.2.1.1.6.5.28.32"},
      {u"", E_INVALIDARG, nullptr},
      {u"1..3", E_INVALIDARG, nullptr},
      {u"1.3.6.x", E_INVALIDARG, nullptr},
      {u"1.3.6.1.4294967296", E_INVALIDARG, nullptr},
      {u"1.3.6.1.4294967295", S_OK, u"1.3.6.1.4294967295"},
  };
  for (const Case& c : cases) {
    // Every text goes to entry 0, so an accepted one must replace what an earlier case left there.
    EXPECT_EQ(request_->AddOid(0, c.text), c.hr) << (const char*)nullptr;
    if (!c.stored) continue;
    LPWSTR text = nullptr;
    ASSERT_EQ(request_->GetOid(0, &text), S_OK);
    EXPECT_EQ(std::u16string(text), c.stored);
    CoTaskMemFree(text);
  }
}

TEST_F(ComponentTest, SetWritesTheDeviceAndTheNextGetSeesIt) {
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  const char16_t* console = u"1.3.6.1.2.1.43.5.1.1.10.1";
  ASSERT_EQ(request_->AddOid(0, console), S_OK);
  DWORD one = 1;
  ASSERT_EQ(request_->SetValue(0, CVOID_TYPE_INT, &one, 4), S_OK);
  // The return value covers the exchange as a whole; whether the object was written is told by the
  // entry's status, checked next.
  ASSERT_EQ(session_->Set(request_), S_OK);
  HRESULT status = E_FAIL;
  EXPECT_EQ(request_->GetStatus(0, &status), S_OK);
  EXPECT_EQ(status, S_OK);
  // The log is compared whole, so a write sent twice would fail here too.
  EXPECT_EQ(printer_.SetLog(), "SET 1.3.6.1.2.1.43.5.1.1.10.1 int 1\n");

  // Clearing drops the value set above, so the 1 read back has to come from the device.
  request_->Clear();
  request_->AddOid(0, console);
  ASSERT_EQ(session_->Get(request_), S_OK);
  EXPECT_EQ(Read(request_, 0).bytes, Bytes({1, 0, 0, 0}));

  // An object the device has not got cannot be written; a value of the
  // wrong type is refused.
  request_->Clear();
  request_->AddOid(0, u"1.3.6.1.2.1.43.5.1.1.10.9");
  request_->SetDwordValue(0, 1);
  request_->AddOid(1, console);
  // The call succeeds although entry 0 names a missing object; the refusal shows in that entry's
  // status alone.
  ASSERT_EQ(session_->Set(request_), S_OK);
  EXPECT_NE(Read(request_, 0).status, S_OK);
  // An integer value must be given with four bytes, so a length of 2 is refused before anything is
  // sent.
  EXPECT_EQ(request_->SetValue(0, CVOID_TYPE_INT, &one, 2), E_INVALIDARG);
}

TEST_F(ComponentTest, AnswersOfTheDeviceReachTheCallerUnchanged) {
  // Byte strings exactly as the device sends them (a symbol-set prefix, a
  // zero byte, an empty string), other number types, a long string.
  std::string longText(1000, 'x');
  // These lines are added to the usual state, and the first three use the full identifiers of the
  // short forms asked for below.
  printer_.SetState(std::string(kOfficeDevice) +
                    "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.2.0 = hex:01154142\n"
                    "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.1.3.3.0 = hex:410042\n"
                    "oid.1.3.6.1.4.1.32473.2.3.9.4.2.1.4.1.8.1.1.0 = str:\n"
                    "oid.1.3.6.1.2.1.25.2.2.0 = gauge:4294967295\n"
                    "oid.1.3.6.1.2.1.1.3.0 = ticks:100\n"
                    "oid.1.3.6.1.2.1.1.5.0 = str:" + longText + "\n");
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  const char16_t* oids[] = {u"1.1.3.2.0", u"1.1.3.3.0", u"1.4.1.8.1.1.0", u"1.3.6.1.2.1.25.2.2.0",
                            u"1.3.6.1.2.1.1.3.0", u"1.3.6.1.2.1.1.5.0"};
  for (DWORD i = 0; i < std::size(oids); ++i) request_->AddOid(i, oids[i]);
  ASSERT_EQ(session_->Get(request_), S_OK);
  EXPECT_EQ(Read(request_, 0).bytes, Bytes({0x01, 0x15, 0x41, 0x42}));
  // The zero in the middle must not end the value: all three bytes arrive.
  EXPECT_EQ(Read(request_, 1).bytes, Bytes({0x41, 0x00, 0x42}));
  Answer empty = Read(request_, 2);
  // An empty string is still an answer, with S_OK and the string type, unlike a missing object,
  // which has CVOID_TYPE_NONE.
  EXPECT_EQ(empty.status, S_OK);
  EXPECT_EQ(empty.type, CVOID_TYPE_STRING);
  EXPECT_EQ(empty.bytes, "");
  Answer gauge = Read(request_, 3);
  EXPECT_EQ(gauge.type, CVOID_TYPE_INT);
  // The largest 32-bit gauge fills all four bytes, so a caller has to read it as unsigned to get
  // 4294967295.
  EXPECT_EQ(gauge.bytes, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Read(request_, 4).bytes, Bytes({100, 0, 0, 0}));
  EXPECT_EQ(Read(request_, 5).bytes, longText);
}

TEST_F(ComponentTest, GetNextWalksToTheFollowingObject) {
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  request_->AddOid(0, u"1.3.6.1.2.1.43.8.2.1.9.1");
  ASSERT_EQ(session_->GetNext(request_), S_OK);
  LPWSTR text = nullptr;
  ASSERT_EQ(request_->GetOid(0, &text), S_OK);
  // GetNext writes the identifier it found back into the entry: asked for the column ending in
  // 9.1, it stops at 9.1.1, the first tray with its capacity of 100.
  EXPECT_EQ(std::u16string(text), u"1.3.6.1.2.1.43.8.2.1.9.1.1");
  CoTaskMemFree(text);
  EXPECT_EQ(Read(request_, 0).bytes, Bytes({100, 0, 0, 0}));
}

// ---- a device that does not answer

TEST_F(ComponentTest, ASilentDeviceCostsOneTimeOutPerSession) {
  printer_.SetState(std::string(kOfficeDevice) + "silent = 1\n");
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  auto start = std::chrono::steady_clock::now();
  // The first call that needs the device waits out the time-out; the session then remembers the
  // failure, and the ten Gets fail without waiting again.
  EXPECT_EQ(session_->SetOptions(0, 0, 1, -1, -1, -1, -1), CVDEV_E_NO_DEVICE);
  request_->AddOid(0, u"1.1.3.2.0");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(session_->Get(request_), CVDEV_E_NO_DEVICE);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // One time-out of 300 ms, not eleven: a generous bound against a hang.
  EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
  // The entry is marked too, although the Gets had no answer to put into it.
  Answer a = Read(request_, 0);
  EXPECT_EQ(a.status, CVDEV_E_NO_DEVICE);
  EXPECT_EQ(a.type, CVOID_TYPE_NONE);
}

TEST_F(ComponentTest, ADeviceThatStopsAnsweringLeavesLaterEntriesUnanswered) {
  // The device answers one request and is silent from then on.
  printer_.SetState(std::string(kOfficeDevice) + "silent_after = 1\n");
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  request_->AddOid(0, u"1.1.3.2.0");
  ASSERT_EQ(session_->Get(request_), S_OK);
  EXPECT_EQ(Read(request_, 0).bytes, "CVX Office 5000");
  // Entry 0 is used again, so the model name read before must be gone once the second Get fails.
  request_->AddOid(0, u"1.1.3.3.0");
  EXPECT_EQ(session_->Get(request_), CVDEV_E_NO_DEVICE);
  EXPECT_EQ(Read(request_, 0).status, CVDEV_E_NO_DEVICE);
  EXPECT_EQ(Read(request_, 0).bytes, "");
}

TEST_F(ComponentTest, AnotherCommunityIsNotAnswered) {
  // The port now asks with a community the device does not accept; such requests get no reply, so
  // the caller sees the same code as for a silent device.
  cvxtest::PointPortAt(kNetPort, printer_.port(), u"private");
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  EXPECT_EQ(session_->SetOptions(0, 0, 1, -1, -1, -1, -1), CVDEV_E_NO_DEVICE);
  printer_.SetState(std::string(kOfficeDevice) + "community = private\n");
  // A new session is needed, since the first one has already recorded the device as missing and
  // would not ask again.
  ICVDeviceSession* again = NewSession();
  ASSERT_EQ(again->Open(kNetPrinter), S_OK);
  EXPECT_EQ(again->SetOptions(0, 0, 1, -1, -1, -1, -1), S_OK);
  again->Release();
}

TEST_F(ComponentTest, QueuesWithoutADeviceAnswerAsUnreachableAtOnce) {
  cvxtest::SamplePrinterSetup setup;
  // Just the name is set, so this queue keeps the default port of SamplePrinterSetup and is not
  // pointed at the simulated printer.
  setup.printerName = u"CVX File";
  std::u16string driver;
  ASSERT_EQ(cvxtest::InstallSamplePrinter(setup, scratch_, &driver), "");
  // Open checks the queue, not the device: it succeeds here, and the missing device shows from the
  // next call on.
  ASSERT_EQ(session_->Open(u"CVX File"), S_OK);
  EXPECT_EQ(session_->SetOptions(0, 0, 1, -1, -1, -1, -1), CVDEV_E_NO_DEVICE);
  request_->AddOid(0, u"1.1.3.2.0");
  EXPECT_EQ(session_->Get(request_), CVDEV_E_NO_DEVICE);
  EXPECT_EQ(Read(request_, 0).status, CVDEV_E_NO_DEVICE);
  // A printer that does not exist does not open.
  ICVDeviceSession* none = NewSession();
  EXPECT_TRUE(FAILED(none->Open(u"No Such Printer")));
  // Using a session that never opened is an error of the caller, kept apart from
  // CVDEV_E_NO_DEVICE.
  EXPECT_EQ(none->Get(request_), E_UNEXPECTED);
  none->Release();
}

TEST_F(ComponentTest, GarbageDatagramsAreNoAnswer) {
  // A "device" answering every request with bytes that are no SNMP
  // message, or a message for another request.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port is left at 0, so the system picks a free one, which getsockname then reads back for
  // PointPortAt.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::atomic<bool> stop{false};
  // The thread uses fd and stop by reference, so it must be joined before either goes away.
  std::thread liar([&] {
    const std::string replies[] = {
        Bytes({0x30, 0x82, 0xFF, 0xFF, 0x02, 0x01}),
        Bytes({0x30, 0x0C, 0x02, 0x01, 0x01, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA2}),
        std::string(1400, '\xA2'),
    };
    int k = 0;
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The wait is limited to 50 ms so that the loop sees stop soon, even when no request
      // arrives.
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[2048];
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      if (recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl) < 0) continue;
      const std::string& r = replies[k++ % 3];
      sendto(fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  });
  cvxtest::PointPortAt(kNetPort, ntohs(a.sin_port));
  ASSERT_EQ(session_->Open(kNetPrinter), S_OK);
  request_->AddOid(0, u"1.1.3.2.0");
  EXPECT_EQ(session_->Get(request_), CVDEV_E_NO_DEVICE);
  EXPECT_EQ(Read(request_, 0).status, CVDEV_E_NO_DEVICE);
  // The order matters: the thread may use the socket until join returns, so closing comes last.
  stop = true;
  liar.join();
  close(fd);
}

// ---- probe and registration

TEST_F(ComponentTest, TheProbeTellsWhetherTheDeviceAnswers) {
  ICVBidiProbe* probe = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CVBidiProbe, nullptr, CLSCTX_ALL, IID_ICVBidiProbe,
                             reinterpret_cast<void**>(&probe)),
            S_OK);
  // Both start at 9, a value not expected below, so an output the probe leaves unwritten is
  // noticed.
  DWORD reachable = 9, version = 9;
  EXPECT_EQ(probe->ProbeDevice(kNetPrinter, kNetPort, &reachable, &version), S_OK);
  EXPECT_EQ(reachable, 1u);
  EXPECT_EQ(version, 2u);
  printer_.SetState("silent = 1\n");
  // An unreachable device is a result, not a failure: the call returns S_OK and reachable becomes
  // 0. A port that is a file path is treated the same way.
  EXPECT_EQ(probe->ProbeDevice(kNetPrinter, kNetPort, &reachable, &version), S_OK);
  EXPECT_EQ(reachable, 0u);
  EXPECT_EQ(probe->ProbeDevice(u"x", u"C:\\Out\\x.prn", &reachable, &version), S_OK);
  EXPECT_EQ(reachable, 0u);
  probe->Release();
}

TEST_F(ComponentTest, ModulesRegisterAndRemoveExactlyTheirClasses) {
  // Returns the code of the creation and releases the object at once, so no instance is held while
  // modules are unregistered.
  auto creatable = [](REFCLSID clsid, REFIID iid) {
    IUnknown* u = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&u));
    if (u) u->Release();
    return hr;
  };
  EXPECT_EQ(creatable(CLSID_CVBidiComponent, IID_ICVBidiComponent), S_OK);
  // Unregistering this module must remove the session and request classes and leave the probe and
  // the component, which other modules provide.
  ASSERT_EQ(RegisterModule("cvxbmiapi", true), S_OK);
  EXPECT_EQ(creatable(CLSID_CVDeviceSession, IID_ICVDeviceSession), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(creatable(CLSID_CVOidRequest, IID_ICVOidRequest), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(creatable(CLSID_CVBidiProbe, IID_ICVBidiProbe), S_OK);
  EXPECT_EQ(creatable(CLSID_CVBidiComponent, IID_ICVBidiComponent), S_OK);
  // The proxy modules register the interfaces' entries and take them away.
  ASSERT_EQ(RegisterModule("cvxbproPS"), S_OK);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Interface\\{454CB2AB-0024-4434-A5C0-0DF0FB3C3E74}", 0, KEY_READ, &h),
            ERROR_SUCCESS);
  if (h) RegCloseKey(h);
  // The key found above must be gone after this, which shows that the proxy module removes what it
  // registered.
  ASSERT_EQ(RegisterModule("cvxbproPS", true), S_OK);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Interface\\{454CB2AB-0024-4434-A5C0-0DF0FB3C3E74}", 0, KEY_READ, &h),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace device_test
