// Shared pieces of the fuzz harnesses.  Each harness defines the libFuzzer
// entry LLVMFuzzerTestOneInput: it writes the bytes where its reader expects
// its file, runs the reader with the exit routine turned into an exception
// (so a refusal is an ordinary return) and its output captured, and returns
// 0.  A crash, a sanitizer report or a hang is the finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ov::fuzz {

// The harness's own scratch folder (created once per process, removed at
// exit); the job command line names "<folder>/job" as the work base.
const std::string& folder();

// Writes the bytes to <folder>/name.
void write_file(const std::string& name, const uint8_t* data, size_t size);

// Runs fn with the exit routine trapped and the output captured; true when it
// returned, false when the job would have ended.
bool run_trapped(const std::function<void()>& fn);

// The first readers of a basis the readers returned, as the in-core driver
// runs them: the record check, the function counts, the atom table and the
// primitive tables (coords: 3 per atom, bohr).
void first_readers(int32_t natoms, const double* coords, int32_t nshell, const int32_t* shells, int32_t nprim,
                   const double* exx, const double* cxx, int32_t nbf);

// Water in bohr, the molecule every harness reads its files for.
inline constexpr int32_t kWaterZ[3] = {8, 1, 1};
inline constexpr double kWaterXyz[9] = {0.0, 0.0, -0.7395128, 0.0, 1.4305226, 0.3697564, 0.0, -1.4305226, 0.3697564};

}  // namespace ov::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
