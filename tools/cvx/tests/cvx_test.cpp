// The cvx program, run as a user runs it: first use of a system folder,
// the listing commands, and the errors it reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commonrenderextn/render/tests/pcl_decoders.h"
#include "platform/base/paths.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

namespace fs = std::filesystem;

using Result = cvxtest::ProgramRun;
using cvxtest::ReadAll;

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class CvxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(cvx_)) << cvx_;
    ASSERT_FALSE(dir_.empty());
  }

  Result Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), cvx_);
    return cvxtest::RunProgram(args, dir_);
  }

  cvxtest::TempFolder scratch_{"cvx-tool"};
  std::string cvx_ = cvxtest::BuildProgram("cvx");
  std::string dir_ = scratch_.path();
  std::string root_ = dir_ + "/system";
};

TEST_F(CvxTest, FirstUseInstallsTheSamplePrinterOnce) {
  Result first = Cvx({"--root", root_, "printers"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("CVX Office (default)"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("driver     Corvane CVX Office 7000 Series"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("installed the sample printer \"CVX Office\""), std::string::npos) << first.err;

  Result second = Cvx({"--root=" + root_, "printers"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, "") << "nothing is installed the second time";

  // The driver directory holds the model's files; the port is a file
  // inside the system folder.
  cvx::testing::SetSystemRoot(root_);
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  std::string native = cvx::base::NativePath(std::u16string(dir) + u"\\3");
  EXPECT_EQ(native.rfind(root_, 0), 0u);
  for (const char* f : {"cvxoffice.gpd", "CVXOFFICE.INI"}) EXPECT_TRUE(fs::exists(native + "/" + f)) << f;
  HANDLE h = nullptr;
  std::u16string name = u"CVX Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  std::u16string port = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName;
  EXPECT_EQ(cvx::base::NativePath(port).rfind(root_, 0), 0u);
  ClosePrinter(h);
}

// Two programs started at once on a new system folder: one installs the
// sample printers, the other waits for it and finds them there; both jobs
// print (the second used to fail: "the printer already exists").
TEST_F(CvxTest, TwoProgramsStartedAtOnceOnANewSystemFolderBothPrint) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string root = dir_ + "/at-once-" + std::to_string(round);
    std::ofstream(dir_ + "/page.txt") << "Hello\n";
    Result runs[2];
    std::thread other([&] {
      runs[1] = Cvx({"--root", root, "print", "CVX Raster", "--text", dir_ + "/page.txt", "-o", dir_ + "/b.prn"});
    });
    runs[0] = Cvx({"--root", root, "print", "CVX Office", "--text", dir_ + "/page.txt", "-o", dir_ + "/a.prn"});
    other.join();
    for (const Result& r : runs) EXPECT_EQ(r.status, 0) << r.err;
    for (const char* out : {"/a.prn", "/b.prn"})
      EXPECT_NE(ReadAll(dir_ + out).find("\x1b%-12345X@PJL"), std::string::npos) << out;
    Result listed = Cvx({"--root", root, "printers"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "") << "nothing is installed again";
  }
}

// Puts another build's copy of a driver file in place the way an install
// does, by a new file renamed over the old: this process may have the old
// one mapped (the spooler loads the driver's modules for printer events),
// and writing into a mapped module would pull its pages away.
void ReplaceWithOtherBuild(const std::string& path, size_t size) {
  const std::string other = path + ".other";
  std::ofstream(other, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
  fs::rename(other, path);
}

TEST_F(CvxTest, ARebuildUpdatesTheSamplePrintersDriverFiles) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  cvx::testing::SetSystemRoot(root_);
  WCHAR dir[MAX_PATH];
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
  const std::string installed = cvx::base::NativePath(std::u16string(dir) + u"\\3") + "/unidrvui.so";
  const std::string built = ReadAll(fs::path(cvx_).parent_path().parent_path() / "lib" / "unidrvui.so");
  ASSERT_FALSE(built.empty());
  ASSERT_EQ(ReadAll(installed), built);

  // Another build's copy (here: other bytes of the same size, an hour
  // older) cannot be loaded beside this build's libraries: it is replaced.
  ReplaceWithOtherBuild(installed, built.size());
  fs::last_write_time(installed, fs::last_write_time(installed) - std::chrono::hours(1));
  std::u16string office = u"CVX Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(office.data(), &h, nullptr));
  ClosePrinter(h);
  Result run = Cvx({"--root", root_, "printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("updated the driver files of the sample printer \"CVX Office\""), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("CVX Raster"), std::string::npos) << run.out;
  EXPECT_EQ(ReadAll(installed), built);
  run = Cvx({"--root", root_, "printers"});
  EXPECT_EQ(run.err, "") << "nothing to update the second time";

  // A model file is brought up to the build for the printers of that model:
  // the raster model's own description for CVX Raster alone, the component
  // INI every model carries once, by the first printer's update.
  const std::string driverDir = fs::path(installed).parent_path();
  for (const auto& [file, printer] : {std::pair<const char*, const char*>{"cvxraster.gpd", "CVX Raster"},
                                      {"CVXOFFICE.INI", "CVX Office"}}) {
    const std::string copy = driverDir + "/" + file;
    const std::string before = ReadAll(copy);
    ASSERT_FALSE(before.empty()) << file;
    ReplaceWithOtherBuild(copy, before.size());
    fs::last_write_time(copy, fs::last_write_time(copy) - std::chrono::hours(1));
    run = Cvx({"--root", root_, "printers"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, std::string("cvx: updated the driver files of the sample printer \"") + printer + "\" in " +
                           root_ + "\n")
        << file;
    EXPECT_EQ(ReadAll(copy), before) << file;
  }

  // A sample printer the user deleted is not brought back by an update.
  std::u16string raster = u"CVX Raster";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(raster.data(), &h, &all));
  ASSERT_TRUE(DeletePrinter(h)) << GetLastError();
  ClosePrinter(h);
  ReplaceWithOtherBuild(installed, built.size());
  run = Cvx({"--root", root_, "printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("CVX Raster"), std::string::npos) << run.out;
  EXPECT_EQ(ReadAll(installed), built);

  // A system folder from before the raster sample existed (no list of the
  // samples it was given, and no "CVX Raster") gets it on its next use.
  ASSERT_TRUE(fs::remove(root_ + "/C/CVX/sample-printers"));
  run = Cvx({"--root", root_, "printers"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "cvx: installed the sample printer \"CVX Raster\" in " + root_ + "\n");
  EXPECT_NE(run.out.find("CVX Raster"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("CVX Office (default)"), std::string::npos) << run.out;
}

// Listing printers and the help need neither the drawing nor the XML part of
// the platform, nor the libraries below them: they map none of them, and a
// command that reads XML loads the XML document when it asks for its first
// one (the ticket command, whose output is the ticket's XML). A print maps
// cairo only for what it draws with it.
TEST_F(CvxTest, CommandsMapOnlyTheLibrariesTheyUse) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);  // the first use installs
  auto mapped = [&](std::vector<std::string> args) {
    const std::string log = dir_ + "/loader";
    args.insert(args.begin(), {"/usr/bin/env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log, cvx_});
    Result run = cvxtest::RunProgram(args, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string files;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("loader.", 0) == 0) {
        files += ReadAll(e.path().string());
        fs::remove(e.path());
      }
    EXPECT_NE(files.find("file=libcvxplatform_core.so"), std::string::npos) << "the loader wrote no log";
    return files;
  };
  for (const auto& args : {std::vector<std::string>{"--root", root_, "printers"}, {"help"}}) {
    const std::string files = mapped(args);
    for (const char* library : {"libcvxplatform_draw", "libcvxplatform_xml", "libpugixml", "libz.", "libcairo", "cvxui"})
      EXPECT_EQ(files.find(std::string("file=") + library), std::string::npos) << args.back() << " maps " << library;
  }
  const std::string files = mapped({"--root", root_, "ticket", "CVX Office"});
  EXPECT_NE(files.find("file=" + fs::path(cvx_).parent_path().parent_path().string() + "/lib/libcvxplatform_xml.so"),
            std::string::npos);
  // The text sample printed as raster pictures draws its text and a wide
  // level rule, neither of which needs cairo.
  const std::string text = std::string(CVX_SOURCE_DIR) + "/models/documents/text.emf";
  EXPECT_EQ(mapped({"--root", root_, "print", "CVX Raster", text}).find("file=libcairo"), std::string::npos);
}

// Without the XML library beside the platform's (here: a folder of the
// libraries but that one, found first by the loader), the command that needs
// it fails in one line naming the file and the loader's reason.
TEST_F(CvxTest, AMissingXmlLibraryIsNamedWithTheLoadersReason) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  const std::string lib = dir_ + "/lib";
  fs::create_directory(lib);
  for (const auto& e : fs::directory_iterator(fs::path(cvx_).parent_path().parent_path() / "lib"))
    if (e.path().extension() == ".so" && e.path().filename() != "libcvxplatform_xml.so")
      fs::create_symlink(e.path(), lib / e.path().filename());
  Result run = cvxtest::RunProgram(
      {"/usr/bin/env", "LD_LIBRARY_PATH=" + lib, cvx_, "--root", root_, "ticket", "CVX Office"}, dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "cvx: cannot make an XML document: " + lib +
                         "/libcvxplatform_xml.so: cannot open shared object file: No such file or directory\n");
}

TEST_F(CvxTest, UnwritableOrDamagedSystemFolderIsOneClearError) {
  // A folder below a plain file can be neither made nor written, whoever runs the test.
  std::string file = dir_ + "/plain";
  std::ofstream(file) << "x";
  Result run = Cvx({"--root", file + "/system", "printers"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_EQ(run.err.rfind("cvx: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(file + "/system"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");

  if (geteuid() != 0) {
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
    run = Cvx({"--root", root_, "forms"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("cannot be written"), std::string::npos) << run.err;
    fs::permissions(root_, fs::perms::owner_all);
  }

  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  // A registry damaged after it was found sound (a byte changed, the file's
  // size and times as they were) is found by a command that does not use it.
  // The note that it was found sound is left once the file has settled for
  // two seconds, so the listing that leaves it runs after that.
  {
    const std::string registry = root_ + "/registry.dat";
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
    ASSERT_TRUE(fs::exists(root_ + "/registry.checked"));
    struct stat st {};
    ASSERT_EQ(stat(registry.c_str(), &st), 0);
    std::string bytes;
    {
      std::ifstream in(registry, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 64u);
    const std::string good = bytes;
    bytes[bytes.size() / 2] ^= 0x10;
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << bytes;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, registry.c_str(), times, 0), 0);
    run = Cvx({"--root", root_, "printers"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("damaged: its registry cannot be read"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << good;
    ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  }
  cvx::testing::SetSystemRoot(root_);
  std::string printer = cvx::base::NativePath(u"C:\\Windows\\System32\\spool") + "/config/printers/cvx office.printer";
  ASSERT_TRUE(fs::exists(printer));
  std::ofstream(printer, std::ios::trunc) << "cvx-printer 1\nname CVX%20Office\nbogus field\n";
  run = Cvx({"--root", root_, "printers"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 3"), std::string::npos) << run.err;
}

TEST_F(CvxTest, BadArgumentsAndUnknownPrintersAreOneClearError) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    const char* text;
  } cases[] = {
      {{"--root", root_, "printer-data", "Nobody"}, "unknown printer \"Nobody\""},
      {{"--root", root_, "jobs", "Nobody"}, "unknown printer \"Nobody\""},
      {{"--root", root_, "printer-data"}, "missing printer name"},
      {{"--root", root_, "printer-data", "CVX Office", "--key", "NoKey"}, "has no printer-data key \"NoKey\""},
      {{"--root", root_, "printers", "extra"}, "unexpected argument \"extra\""},
      {{"--root", root_, "frobnicate"}, "unknown command \"frobnicate\""},
      {{"--root", root_}, "no command given"},
      {{"--root"}, "option --root needs a folder"},
  };
  for (const auto& c : cases) {
    Result run = Cvx(c.args);
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
  }
}

// An empty printer name ("" opens the print server, which has no driver)
// is named as such by every command that takes a printer, before anything
// is read or changed.
TEST_F(CvxTest, AnEmptyPrinterNameIsRefusedByEveryCommand) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  const std::string document = std::string(CVX_SOURCE_DIR) + "/models/documents/text.emf";
  const std::vector<std::vector<std::string>> commands = {
      {"print", "", document},
      {"print", "", "--help"},
      {"print", "", document, "--raw"},
      {"submit", "", document},
      {"jobs", ""},
      {"printer-data", ""},
      {"prefs", "", "--set", "Duplex=VERTICAL"},
      {"preconfig", "", document},
      {"ticket", ""},
      {"services", ""},
      {"device", ""},
  };
  for (const auto& command : commands) {
    std::vector<std::string> args = {"--root", root_};
    args.insert(args.end(), command.begin(), command.end());
    Result run = Cvx(args);
    SCOPED_TRACE(command[0]);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.err, "cvx: the printer name is empty\n");
  }
}

TEST_F(CvxTest, PrinterDataAndFormsAreListedReadably) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  cvx::testing::SetSystemRoot(root_);
  HANDLE h = nullptr;
  std::u16string name = u"CVX Office";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
  // What the spooler published and the driver stored when the printer was
  // made is listed too; the listing is looked at with the test's own values.
  DWORD type = 0, need = 0;
  EXPECT_EQ(GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, nullptr, 0, &need), (DWORD)ERROR_MORE_DATA);
  ASSERT_EQ(DeletePrinterKeyW(h, u""), 0u);
  DWORD dword = 300;
  const char16_t multi[] = u"600\0" u"300\0";
  const char16_t text[] = u"Tray \"1\"";
  BYTE blob[3] = {0xde, 0xad, 0x01};
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"CVResolutionsCount"), REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), 0u);
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"CVResolutions"), REG_MULTI_SZ,
                            reinterpret_cast<BYTE*>(const_cast<char16_t*>(multi)), sizeof multi), 0u);
  ASSERT_EQ(SetPrinterDataExW(h, u"CVPresetRoot", u"Name", REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(text)),
                              sizeof text), 0u);
  ASSERT_EQ(SetPrinterDataExW(h, u"CVPresetRoot\\PresetPoolData", u"PresetPool:1", REG_BINARY, blob, 3), 0u);
  std::u16string doc = u"Maintenance page", raw = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
  ASSERT_NE(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, blob, 3, &written));
  ASSERT_TRUE(EndDocPrinter(h));
  ClosePrinter(h);

  Result run = Cvx({"--root", root_, "printer-data", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "[PrinterDriverData]\n"
            "  \"CVResolutionsCount\" = REG_DWORD 0x0000012c (300)\n"
            "  \"CVResolutions\" = REG_MULTI_SZ [\"600\", \"300\"]\n"
            "[CVPresetRoot]\n"
            "  \"Name\" = REG_SZ \"Tray \\\"1\\\"\"\n"
            "[CVPresetRoot\\PresetPoolData]\n"
            "  \"PresetPool:1\" = REG_BINARY (3 bytes)\n"
            "      de ad 01\n");
  run = Cvx({"--root", root_, "printer-data", "CVX Office", "--key", "CVPresetRoot\\PresetPoolData"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("[CVPresetRoot\\PresetPoolData]\n", 0), 0u) << run.out;

  run = Cvx({"--root", root_, "jobs", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), 2) << run.out;
  EXPECT_NE(run.out.find("RAW            Maintenance page / printed\n"), std::string::npos) << run.out;

  run = Cvx({"--root", root_, "forms"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out), 118);
  EXPECT_NE(run.out.find("A4                               210.00 x 297.00 mm     built-in\n"), std::string::npos)
      << run.out.substr(0, 400);
}

}  // namespace

namespace {

// A form of the user's own: added with its size in millimetres, listed as
// the user's, refused with a reason when it cannot be, deleted.
// A fresh system folder: the sample printer's creation has captured its
// installation defaults, stamped its date and published its tray and media
// lists; the listing shows them, and a second run finds them unchanged.
TEST_F(CvxTest, AFreshPrinterListsWhatItsInitialisationStored) {
  Result first = Cvx({"--root", root_, "printer-data", "CVX Office"});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const char* line : {"  \"InstallationComplete\" = REG_DWORD 0x00000000 (0)\n",
                           "  \"DefaultPaper\" = REG_DWORD 0x00000001 (1)\n"})
    EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
  // month/day/year:hour:minute:second
  std::smatch date;
  EXPECT_TRUE(std::regex_search(first.out, date,
                                std::regex("\n  \"InstallDate\" = REG_SZ \"(\\d{2})/(\\d{2})/(\\d{4}):\\d{2}:\\d{2}:\\d{2}\"\n")))
      << first.out;
  if (!date.empty()) {
    EXPECT_LE(std::stoi(date[1]), 12);
    EXPECT_LE(std::stoi(date[2]), 31);
  }
  for (const char* value : {"\"CVTrayCount\" = REG_DWORD", "\"CVTRAYINFOREGDATA\" = REG_BINARY",
                            "\"CVMediaCount\" = REG_DWORD", "\"CVMEDIAINFOREGDATA\" = REG_BINARY"})
    EXPECT_NE(first.out.find(value), std::string::npos) << value;
  Result second = Cvx({"--root", root_, "printer-data", "CVX Office"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
}

// A command line cvx refuses changes nothing: run without --root (the
// default system folder under the user's data folder), or with --root put
// after the command, where it is no option of cvx's, no sample printer is
// installed anywhere. A command that is taken sets the folder up.
TEST_F(CvxTest, ARefusedCommandLineLeavesTheDefaultSystemFolderAlone) {
  const std::string data = dir_ + "/data";
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "-u", "CVX_ROOT", "XDG_DATA_HOME=" + data, cvx_});
    return cvxtest::RunProgram(args, dir_);
  };
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {{"printers", "--root", root_}, "unknown option --root"},
      {{"print", "CVX Office"}, "missing document"},
      {{"prefs"}, "missing printer"},
      {{"forms", "add", "Postcard"}, "missing form size"},
      {{"device", "CVX Office", "--snmp-port", "16161"}, "go with --port"},
  };
  for (const auto& r : refusals) {
    Result bad = run(r.args);
    EXPECT_EQ(bad.status, 1) << r.says;
    EXPECT_EQ(Lines(bad.err), 1) << bad.err;
    EXPECT_NE(bad.err.find(r.says), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(data + "/cvx")) << "after: " << r.says;
    EXPECT_FALSE(fs::exists(root_)) << "after: " << r.says;
  }
  Result taken = run({"printers"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_NE(taken.err.find("installed the sample printer \"CVX Office\" in " + data + "/cvx"), std::string::npos)
      << taken.err;
}

TEST_F(CvxTest, FormsOfTheUsersOwnAreAddedAndDeleted) {
  ASSERT_EQ(Cvx({"--root", root_, "printers"}).status, 0);
  Result run = Cvx({"--root", root_, "forms", "add", "Postcard 150", "150x100"});
  ASSERT_EQ(run.status, 0) << run.err;
  // name in 32 columns, size in 22, then its kind
  const std::string line = "Postcard 150" + std::string(21, ' ') + "150.00 x 100.00 mm" + std::string(5, ' ') + "user\n";
  run = Cvx({"--root", root_, "forms"});
  EXPECT_NE(run.out.find(line), std::string::npos) << run.out.substr(run.out.size() - 300);
  EXPECT_EQ(Lines(run.out), 119);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {{"add", "Postcard 150", "120x90"}, "a form named \"Postcard 150\" exists already"},
      {{"add", "a4", "100x100"}, "exists already"},
      {{"add", "Flat", "0x100"}, "WIDTHxLENGTH in millimetres"},
      {{"add", "Flat", "150"}, "WIDTHxLENGTH in millimetres"},
      {{"add", "Flat", "150x-1"}, "WIDTHxLENGTH in millimetres"},
      {{"add", std::string(64, 'n'), "150x100"}, "cannot name a form"},
      {{"add", "Comma,Name", "150x100"}, "\"Comma,Name\" cannot name a form: a paper's name holds no ','"},
      {{"add", "Hash#1", "150x100"}, "cannot name a form"},
      {{"delete", "A4"}, "is a built-in form"},
      {{"delete", "Postcard 100"}, "there is no form named \"Postcard 100\""},
      {{"resize", "A4"}, "list, add NAME WIDTHxLENGTH or delete NAME"},
  };
  for (const auto& r : refusals) {
    std::vector<std::string> args = {"--root", root_, "forms"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run = Cvx(args);
    EXPECT_EQ(run.status, 1) << r.says;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
  run = Cvx({"--root", root_, "forms", "delete", "postcard 150"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Cvx({"--root", root_, "forms"});
  EXPECT_EQ(run.out.find("Postcard 150"), std::string::npos);
  EXPECT_EQ(Lines(run.out), 118);
}

TEST_F(CvxTest, DialogTemplateOfAModuleDrawsToAPicture) {
  std::string module = cvxtest::BuildLibDir() + "/cvxtest_controls.so";
  ASSERT_TRUE(fs::exists(module)) << module;
  std::string png = dir_ + "/dialog.png";
  Result run = Cvx({"--root", root_, "dialog", module, "200", "--png", png});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string data = ReadAll(png);
  ASSERT_GT(data.size(), 24u);
  EXPECT_EQ(data.substr(1, 3), "PNG");
  // the picture is the dialog's window: 548 x 252 dialog units and a frame
  auto be32 = [&](size_t at) {
    return (unsigned)(unsigned char)data[at] << 24 | (unsigned)(unsigned char)data[at + 1] << 16 |
           (unsigned)(unsigned char)data[at + 2] << 8 | (unsigned)(unsigned char)data[at + 3];
  };
  unsigned width = be32(16), height = be32(20);
  EXPECT_GT(width, 548u);
  EXPECT_GT(height, 252u);
  EXPECT_NE(run.out.find(std::to_string(width) + " x " + std::to_string(height)), std::string::npos) << run.out;
  // a template no printer's sheet shows: drawn bare, and said so
  EXPECT_NE(run.out.find("drawn without the texts its code sets"), std::string::npos) << run.out;
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      // failures in words, the system's error number after them
      {{"--root", root_, "dialog", module, "999", "--png", png},
       "the module \"" + module + "\" has no dialog template 999"},
      {{"--root", root_, "dialog", module, "200"}, "missing --png FILE"},
      {{"--root", root_, "dialog", dir_ + "/none.so", "200", "--png", png},
       "cannot load the module \"" + dir_ + "/none.so\": the module, or one it needs, is not there (error 126)"},
      {{"--root", root_, "dialog", module, "70000", "--png", png}, "1 to 65535"},
  };
  for (const auto& c : cases) {
    Result bad = Cvx(c.args);
    EXPECT_EQ(bad.status, 1) << c.text;
    EXPECT_NE(bad.err.find(c.text), std::string::npos) << bad.err;
  }
}

TEST_F(CvxTest, PrefsListsTheSheetAndKeepsChoicesForTheNextRun) {
  Result shown = Cvx({"--root=" + root_, "prefs", "CVX Office", "--options"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\n  Paper Size: Letter\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\n  Duplex=NONE  (NONE, VERTICAL, HORIZONTAL)\n"), std::string::npos) << shown.out;
  // the UI plug-in's pages after the tree of items (the simplified sheet's
  // three: Printing Shortcuts, Features, Color); the items it replaces and
  // those its pages present are hidden (the simplified UI presents the
  // copies, and the plug-in's own layout items under them go with them)
  EXPECT_NE(shown.out.find("pages\n  Advanced\n  Printing Shortcuts\n  Features\n  Color\nitems\n"), std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("\n  Copy Count: "), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("\n  Orientation: "), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("\n  Print on Both Sides: "), std::string::npos) << shown.out;

  Result set = Cvx({"--root=" + root_, "prefs", "CVX Office", "--set", "PaperSize=A4", "--set=Resolution=1200dpi"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_NE(set.out.find("\n  Paper Size: A4\n"), std::string::npos) << set.out;
  EXPECT_NE(set.out.find("stored as the printer's defaults"), std::string::npos) << set.out;

  Result again = Cvx({"--root=" + root_, "prefs", "CVX Office"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("\n  PaperSize=A4\n"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\n  Resolution=1200dpi\n"), std::string::npos) << again.out;
}

TEST_F(CvxTest, PrefsRefusesUnknownChoicesAndKeepsTheDefaults) {
  const struct {
    const char* set;
    const char* message;
  } cases[] = {
      {"Duplex=SIDEWAYS", "\"Duplex\" has no option \"SIDEWAYS\" (NONE, VERTICAL, HORIZONTAL)"},
      {"NoSuchFeature=ON", "the printer has no setting \"NoSuchFeature\""},
      {"Duplex", "--set wants FEATURE=OPTION"},
      {"DuplexUnit=NOTINSTALLED", "\"DuplexUnit\" is not a setting of the printing preferences"},
  };
  for (const auto& c : cases) {
    Result r = Cvx({"--root=" + root_, "prefs", "CVX Office", "--set", c.set});
    EXPECT_EQ(r.status, 1) << c.set;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.set << ": " << r.err;
  }
  Result after = Cvx({"--root=" + root_, "prefs", "CVX Office"});
  EXPECT_NE(after.out.find("\n  Duplex=NONE\n"), std::string::npos) << after.out;
}

TEST_F(CvxTest, PrefsListsTheCoresStandardItemsBeforeTheDescriptionsFeatures) {
  Result shown = Cvx({"--root=" + root_, "prefs", "CVX Office"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  size_t items = shown.out.find("\nitems\n");
  ASSERT_NE(items, std::string::npos) << shown.out;
  std::string list = shown.out.substr(items + 7);
  // the UI plug-in hides the core's page-order item behind its own
  const std::string order = "  Page Order: Front to Back\n";
  if (list.rfind(order, 0) == 0) list = list.substr(order.size());
  // (pages per sheet, ICM and quality settings are the plug-in pages' own:
  // the filter hides them; so is the core's TrueType item, which the
  // printer's own "TrueType Font" further down stands for)
  EXPECT_EQ(list.rfind("  Scaling: 100 %\n  Minimize Margins: ", 0), 0u) << shown.out;
  EXPECT_EQ(list.find("Download as Soft Font"), std::string::npos) << shown.out;
}

// Whether `text` (UTF-8) is a name without a colon as XML namespaces define
// it (NCName): a letter or '_' first, then letters, digits, '.', '-', '_',
// combining characters and extenders, by the code point ranges of the XML
// name rules.
bool IsNCName(const std::string& text) {
  std::vector<char32_t> cps;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = (unsigned char)text[i];
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | ((unsigned char)text[i + k] & 0x3F);
    cps.push_back(cp);
    i += size_t(n);
  }
  auto start = [](char32_t c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
  };
  auto later = [&](char32_t c) {
    return start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
  };
  if (cps.empty() || !start(cps[0])) return false;
  for (size_t i = 1; i < cps.size(); ++i)
    if (!later(cps[i])) return false;
  return true;
}

// A ticket's names are XML qualified names (prefix ':' local part, or a
// local part alone), whatever the printer's keywords hold: every sample
// printer's ticket resolves. The office printer's two mirror features,
// one named with a blank, are set through a ticket and come back in the
// ticket of the DEVMODE it gave.
TEST_F(CvxTest, TicketNamesAreQualifiedNamesAndTheMirrorSurvivesTheRoundTrip) {
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    SCOPED_TRACE(printer);
    const std::string ticket = dir_ + "/names.xml";
    Result made = Cvx({"--root=" + root_, "ticket", printer, "--out", ticket});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string text = ReadAll(ticket);
    int names = 0;
    const std::regex attribute("\\bname=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it) {
      const std::string name = (*it)[1];
      const size_t colon = name.find(':');
      const bool valid = colon == std::string::npos
                             ? IsNCName(name)
                             : IsNCName(name.substr(0, colon)) && IsNCName(name.substr(colon + 1));
      EXPECT_TRUE(valid) << name;
      ++names;
    }
    EXPECT_GT(names, 50);
  }

  // ticket -> DEVMODE -> ticket: each option set comes back under its own
  // name. Drying times of -5 and 5 s, whose keywords differ only in a sign,
  // have names of their own ("-5", the earlier option, "_5"; "5" "_5_4").
  struct Setting {
    const char* feature;
    const char* from;
    const char* to;
  };
  const std::vector<std::vector<Setting>> settings = {
      {{"PageMirrored_Output", "False", "True"}, {"PageCVMirrorPrint", "FALSE", "TRUE"}},
      {{"PageCVDryTime", "_0", "_5"}},
      {{"PageCVDryTime", "_0", "_5_4"}},
  };
  const std::string ticket = dir_ + "/roundtrip.xml", dm = dir_ + "/roundtrip.devmode";
  ASSERT_EQ(Cvx({"--root=" + root_, "ticket", "CVX Raster", "--out", ticket}).status, 0);
  const std::string defaults = ReadAll(ticket);
  auto option = [](const char* feature, const char* name) {
    return std::string("<psf:Feature name=\"ns0000:") + feature + "\"><psf:Option name=\"ns0000:" + name + "\"";
  };
  for (const auto& set : settings) {
    SCOPED_TRACE(set[0].to);
    std::string text = defaults;
    for (const Setting& s : set) {
      const size_t at = text.find(option(s.feature, s.from));
      ASSERT_NE(at, std::string::npos) << option(s.feature, s.from) << "\n" << text;
      text.replace(at, option(s.feature, s.from).size(), option(s.feature, s.to));
    }
    cvxtest::WriteAll(ticket, text);
    Result back = Cvx({"--root=" + root_, "ticket", "CVX Raster", "--from", ticket, "--devmode-out", dm});
    ASSERT_EQ(back.status, 0) << back.err;
    Result again = Cvx({"--root=" + root_, "ticket", "CVX Raster", "--devmode", dm});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const Setting& s : set) EXPECT_NE(again.out.find(option(s.feature, s.to)), std::string::npos) << again.out;
  }
}

// A print ticket merged into a job's settings (cvx print --ticket) that
// sets one of the raster printer's two mirror items apart from the other:
// the driver's "CVMirrorPrint", by which the pages are mirrored, or the
// core's own "Mirrored Output", named alone, or changed in a copy of the
// whole ticket. Both items come out on in the DEVMODE the driver makes
// (the sheet shows them), and the job's sheet is the plain one swapped
// left and right; the core's item set alone used to leave the driver's off,
// and the sheet printed unmirrored while the settings said mirrored.
TEST_F(CvxTest, ATicketSettingOneMirrorItemMirrorsThePrintedSheet) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const std::string ticket = dir_ + "/mirror.xml", dm = dir_ + "/mirror.devmode";
  auto sheet = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"--root=" + root_, "print", "CVX Raster", doc, "Resolution=300dpi"};
    args.insert(args.end(), extra.begin(), extra.end());
    Result job = Cvx(args);
    EXPECT_EQ(job.status, 0) << job.err;
    const size_t to = job.out.rfind(" printed to "), open = job.out.rfind(" (");
    std::vector<pcltest::RasterSide> sides;
    if (to != std::string::npos && open != std::string::npos && open > to)
      sides = pcltest::RasterSidesOf(ReadAll(job.out.substr(to + 12, open - to - 12)));
    EXPECT_EQ(sides.size(), 1u);
    return sides.empty() ? pcltest::RasterSide{} : sides[0];
  };
  const pcltest::RasterSide plain = sheet({});
  ASSERT_EQ(Cvx({"--root=" + root_, "ticket", "CVX Raster", "--out", ticket}).status, 0);
  // the printer's settings as a ticket, without its resolutions: the jobs
  // keep the one they are printed at
  std::string defaults = ReadAll(ticket);
  for (const char* resolution : {"psk:PageResolution", "ns0000:PageDeviceResolution"}) {
    const size_t from = defaults.find(std::string("<psf:Feature name=\"") + resolution + "\">");
    ASSERT_NE(from, std::string::npos) << resolution;
    const size_t end = defaults.find("</psf:Feature>", from);
    ASSERT_NE(end, std::string::npos);
    defaults.erase(from, end + std::string("</psf:Feature>").size() - from);
  }
  auto feature = [](const std::string& name) { return "<psf:Feature name=\"ns0000:" + name + "\">"; };
  auto option = [&](const std::string& name, const std::string& value) {
    return feature(name) + "<psf:Option name=\"ns0000:" + value + "\"/></psf:Feature>";
  };
  struct Case {
    const char* name;
    const char* set;  // the feature set on, and its option
    const char* on;
    const char* off;  // its twin, at its option off
    const char* offOption;
    bool dropTwin;  // the ticket names the set item alone
  };
  const Case cases[] = {
      {"core's item alone", "PageMirrored_Output", "True", "PageCVMirrorPrint", "FALSE", true},
      {"driver's item alone", "PageCVMirrorPrint", "TRUE", "PageMirrored_Output", "False", true},
      {"core's item changed in the whole ticket", "PageMirrored_Output", "True", "PageCVMirrorPrint", "FALSE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = defaults;
    const std::string before = option(c.set, c.set == std::string("PageCVMirrorPrint") ? "FALSE" : "False");
    const size_t at = text.find(before);
    ASSERT_NE(at, std::string::npos) << before;
    text.replace(at, before.size(), option(c.set, c.on));
    if (c.dropTwin) {
      const size_t twin = text.find(option(c.off, c.offOption));
      ASSERT_NE(twin, std::string::npos);
      text.erase(twin, option(c.off, c.offOption).size());
    }
    cvxtest::WriteAll(ticket, text);
    ASSERT_EQ(Cvx({"--root=" + root_, "ticket", "CVX Raster", "--from", ticket, "--devmode-out", dm}).status, 0);
    Result back = Cvx({"--root=" + root_, "ticket", "CVX Raster", "--devmode", dm});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find(option("PageCVMirrorPrint", "TRUE")), std::string::npos);
    EXPECT_NE(back.out.find(option("PageMirrored_Output", "True")), std::string::npos);

    const pcltest::RasterSide mirrored = sheet({"--ticket", ticket});
    pcltest::ExpectMirroredSheet(plain, mirrored);
  }
  // a ticket that is no file stops the job with one line
  Result missing = Cvx({"--root=" + root_, "print", "CVX Raster", doc, "--ticket", dir_ + "/none.xml"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("cannot read the ticket"), std::string::npos) << missing.err;
}

// A print ticket's scale is taken up to the printer's own largest
// percentage: the large-format printer's 600 percent comes back in the
// ticket of the DEVMODE the ticket gave, and a job merged with the ticket
// prints at it (the job header declares the paper the page is made for, six
// times the plain job's each way); the office printer, which scales up to
// 400 percent, takes 600 as 400. (The core's reader used to stop at 400
// for every printer, and dropped the large-format printer's 600.)
TEST_F(CvxTest, ATicketsScaleReachesThePrinterWithinItsOwnRange) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const std::string ticket = dir_ + "/scale.xml", dm = dir_ + "/scale.devmode";
  const std::string none = "<psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"psk:None\"/></psf:Feature>";
  auto scaled = [](int percent) {
    return "<psf:Feature name=\"psk:PageScaling\"><psf:Option name=\"psk:CustomSquare\"/></psf:Feature>"
           "<psf:ParameterInit name=\"psk:PageScalingScale\"><psf:Value xsi:type=\"xsd:integer\">" +
           std::to_string(percent) + "</psf:Value></psf:ParameterInit>";
  };
  auto paperLength = [&](const std::string& printer, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--root=" + root_, "print", printer, doc};
    args.insert(args.end(), extra.begin(), extra.end());
    Result job = Cvx(args);
    EXPECT_EQ(job.status, 0) << job.err;
    const size_t to = job.out.rfind(" printed to "), open = job.out.rfind(" (");
    if (to == std::string::npos || open == std::string::npos || open < to) return 0L;
    return cvxtest::PjlNumber(ReadAll(job.out.substr(to + 12, open - to - 12)), "PAPERLENGTH");
  };
  const struct {
    const char* printer;
    int taken;
  } cases[] = {{"CVX Wide Format", 600}, {"CVX Office", 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    ASSERT_EQ(Cvx({"--root=" + root_, "ticket", c.printer, "--out", ticket}).status, 0);
    std::string text = ReadAll(ticket);
    const size_t at = text.find(none);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, none.size(), scaled(600));
    cvxtest::WriteAll(ticket, text);
    Result made = Cvx({"--root=" + root_, "ticket", c.printer, "--from", ticket, "--devmode-out", dm});
    ASSERT_EQ(made.status, 0) << made.err;
    Result back = Cvx({"--root=" + root_, "ticket", c.printer, "--devmode", dm});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find(scaled(c.taken)), std::string::npos);

    const long plain = paperLength(c.printer, {});
    ASSERT_GT(plain, 0);
    EXPECT_EQ(paperLength(c.printer, {"--ticket", ticket}), plain * c.taken / 100);
  }
}

// The settings' own print ticket merged into a job prints the colour space
// the settings print, sRGB (the printer's default) and Adobe RGB alike, on
// every sample printer: the ticket names the printer as the manager of the
// colours. (It used to say "None", which merged back handed the colours to
// the application and sent the printer "COLORSPACE=NONE".)
TEST_F(CvxTest, TheSettingsTicketKeepsTheirColourSpace) {
  const std::string doc = std::string(CVX_SOURCE_DIR) + "/models/documents/shapes.emf";
  const std::string ticket = dir_ + "/colour.xml", plain = dir_ + "/plain.prn", merged = dir_ + "/merged.prn";
  auto colourSpace = [](const std::string& stream) { return cvxtest::PjlSettings(stream)["COLORSPACE"]; };
  for (const char* printer : {"CVX Office", "CVX Raster", "CVX Workgroup", "CVX Wide Format"}) {
    for (const char* space : {"SRGB", "ADOBERGB"}) {
      SCOPED_TRACE(std::string(printer) + " " + space);
      Result set = Cvx({"--root=" + root_, "prefs", printer, "--set", std::string("CVInputColorSpace=") + space});
      ASSERT_EQ(set.status, 0) << set.err;
      ASSERT_EQ(Cvx({"--root=" + root_, "ticket", printer, "--out", ticket}).status, 0);
      Result a = Cvx({"--root=" + root_, "print", printer, doc, "-o", plain});
      Result b = Cvx({"--root=" + root_, "print", printer, doc, "-o", merged, "--ticket", ticket});
      ASSERT_EQ(a.status, 0) << a.err;
      ASSERT_EQ(b.status, 0) << b.err;
      EXPECT_EQ(colourSpace(ReadAll(plain)), space);
      EXPECT_EQ(colourSpace(ReadAll(merged)), space);
    }
  }
}

TEST_F(CvxTest, TicketsCarryTheSettingsBothWays) {
  std::string ticket = dir_ + "/ticket.xml", a4 = dir_ + "/a4.xml", dm = dir_ + "/a4.devmode";
  Result made = Cvx({"--root=" + root_, "ticket", "CVX Office", "--out", ticket});
  ASSERT_EQ(made.status, 0) << made.err;
  std::string text = ReadAll(ticket);
  size_t at = text.find("<psf:Option name=\"psk:NorthAmericaLetter\">");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("<psf:Feature name=\"psk:PageMediaSize\">"), std::string::npos);
  EXPECT_NE(text.find("<psf:Feature name=\"psk:PageColorManagement\">"), std::string::npos);
  text.replace(at, std::string("<psf:Option name=\"psk:NorthAmericaLetter\">").size(),
               "<psf:Option name=\"psk:ISOA4\">");
  cvxtest::WriteAll(a4, text);
  Result back = Cvx({"--root=" + root_, "ticket", "CVX Office", "--from", a4, "--devmode-out", dm});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("paper=9 "), std::string::npos) << back.out;
  std::string bytes = ReadAll(dm);
  ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
  DEVMODEW pub;
  memcpy(&pub, bytes.data(), sizeof pub);
  EXPECT_EQ(pub.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(bytes.size(), (size_t)pub.dmSize + pub.dmDriverExtra);
  // and the DEVMODE file as a ticket again
  Result again = Cvx({"--root=" + root_, "ticket", "CVX Office", "--devmode", dm});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("<psf:Option name=\"psk:ISOA4\">"), std::string::npos) << again.out;

  // bad files: one clear error
  cvxtest::WriteAll(dir_ + "/short.devmode", "tiny");
  cvxtest::WriteAll(dir_ + "/broken.xml", "<psf:PrintTicket");
  cvxtest::WriteAll(dir_ + "/other.xml", "<?xml version=\"1.0\"?><catalog><book>Ferns</book></catalog>");
  // the ticket's own element in a namespace of its own is no ticket either
  std::string foreign = text;
  const size_t xmlns = foreign.find("xmlns:psf=\"");
  ASSERT_NE(xmlns, std::string::npos);
  foreign.insert(xmlns + 11, "urn:example:");
  cvxtest::WriteAll(dir_ + "/foreign.xml", foreign);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--devmode", dir_ + "/short.devmode"}, "is no DEVMODE"},
      {{"--devmode", dir_ + "/missing.devmode"}, "cannot read the DEVMODE file"},
      {{"--from", dir_ + "/broken.xml"}, "is no XML document"},
      {{"--from", dir_ + "/other.xml"}, "other.xml\" is no print ticket"},
      {{"--from", dir_ + "/foreign.xml"}, "foreign.xml\" is no print ticket"},
      {{"--devmode-out", dm}, "--devmode-out wants --from TICKET"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--root=" + root_, "ticket", "CVX Office"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Cvx(args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
