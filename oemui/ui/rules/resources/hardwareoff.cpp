// The two RAW jobs that switch the printer's automatic power-off: 397 turns
// it off ("FALSE"), 403 on ("TRUE"). Each is sent as it stands: zeros that
// end any half-read command, then a PCL reset, the PJL universal exit, the
// language switch and two PML commands.
#include <string>
#include <vector>

#include "platform/base/resource_table.h"
using namespace cvx::rc;

namespace {

std::vector<BYTE> HardwareOffJob(const std::vector<BYTE>& secondPayload) {
  std::vector<BYTE> job(3592, 0);
  auto text = [&](const std::string& s) { job.insert(job.end(), s.begin(), s.end()); };
  auto pml = [&](const std::vector<BYTE>& payload) {
    text("\x1b&b" + std::to_string(4 + payload.size()) + "WPML ");
    job.insert(job.end(), payload.begin(), payload.end());
  };
  text("\x1b" "E");
  text("\x1b%-12345X");
  text("@PJL ENTER LANGUAGE=PCL3GUI\r\n");
  pml({0x04, 0x00, 0x04, 0x01, 0x01, 0x02, 0x0b, 0x04, 0x01, 0x01});
  pml(secondPayload);
  text("\x1b" "E");
  text("\x1b%-12345X");
  return job;
}

}  // namespace

CVX_RESOURCE_TABLE(HardwareOffJobs, rc) {
  rc.Data(275, 397, LANG_NEUTRAL, HardwareOffJob({0x04, 0x00, 0x04, 0x01, 0x01, 0x01, 0x01, 0x08, 0x00}));
  rc.Data(275, 403, LANG_NEUTRAL, HardwareOffJob({0x04, 0x00, 0x04, 0x01, 0x01, 0x01, 0x01, 0x08, 0x02, 0x07, 0x08}));
}
