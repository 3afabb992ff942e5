// Test support of the grid-property tests: psi4's committed figures at the
// six points, and isosurf run over a job folder as the job driver starts it.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/isosurf/test_job.h"
#include "platform/process/process.h"

namespace ov::graphics::testing {

// psi4's values at the six points by "<molecule> <kind>".
inline const std::vector<double>& psi4_values(const std::string& key) {
  static const std::map<std::string, std::vector<double>> table =
      read_psi4_figures(std::string(GRID_TESTDATA) + "/psi4_points.txt");
  return table.at(key);
}

// The six points of points.txt in bohr, as the graphics program stores
// them (single precision), with cleared values.
inline graphical_object six_points() {
  graphical_object o;
  o.geometry_kind = kGeometryPoints;
  o.value_layout = kValuesPerPoint;
  std::ifstream in(std::string(GRID_TESTDATA) + "/points.txt");
  int count = 0;
  in >> count;  // a point list's count line
  for (double x, y, z; count-- > 0 && in >> x >> y >> z;) {
    o.x.push_back(static_cast<float>(x * kBohrPerAngstrom));
    o.y.push_back(static_cast<float>(y * kBohrPerAngstrom));
    o.z.push_back(static_cast<float>(z * kBohrPerAngstrom));
  }
  o.point_count = o.point_capacity = static_cast<int32_t>(o.x.size());
  o.values.assign(o.x.size(), 0.0f);
  return o;
}

// isosurf (the built one unless told) in the job's folder; the exit status
// and the status record (0 when none was written).
inline std::pair<int, uint32_t> run_isosurf_in(const TestJob& job, const std::string& program = ISOSURF_PATH) {
  const std::string status = job.dir() + "/status";
  std::remove(status.c_str());
  const std::string command = "cd '" + job.dir() + "' && ORVANE_STATUS_FILE='" + status +
                              "' OPENBLAS_NUM_THREADS=1 '" + program + "' '*PATH*" + job.base() + "' > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ov::platform::read_status_file(status).value_or(0)};
}

// A request file of the job: the kind signature, then the title.
inline void write_request(const TestJob& job, int tag, const std::string& text) {
  std::string bytes = "Quorvel PC" + std::string(20, '\0') + text;
  bytes.resize(150, '\0');
  write_file(job.base() + "_" + std::to_string(tag) + ".ovgraphic", bytes);
}

}  // namespace ov::graphics::testing
