// Stand-in of the link to the job monitor's shared memory, a member of the
// main frame: it reports no finished job until the Submit issue builds the
// link here.
#pragma once

#include <string>

namespace ov::benchtop {

class CMonitorLink {
 public:
  virtual ~CMonitorLink() = default;
  // The finished-job word of the monitor header; 0 when nothing is mapped.
  virtual int HasFinishedJob() const { return 0; }
  // Takes the first finished job, shows its notice and returns its document
  // path (empty when there is none).
  virtual std::string ReportFinishedJob() { return {}; }
};

}  // namespace ov::benchtop
