/*
 * Runs the program from start-up to its exit code. Stdout is sent to the end of the job's text
 * file, the archive's molecule is loaded, the requests are read and parsed into a table, and the
 * usable ones are then computed in order. Slot i of the request list and entry i of the table
 * belong to the same request, so both loops share one index. A request that cannot be created or
 * computed is marked failed and the run goes on, while a failed set-up step ends the process.
 */
#include "graphics/isosurf/isosurf.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "graphics/common/exit.h"
#include "graphics/common/objects.h"
#include "graphics/common/text.h"
#include "graphics/grid/boys.h"
#include "graphics/grid/phase.h"
#include "graphics/isosurf/processor.h"
#include "graphics/isosurf/archive.h"
#include "graphics/isosurf/requestfiles.h"
#include "graphics/isosurf/requests.h"
#include "platform/process/process.h"
#include "utils/cmdline.h"
#include "utils/output.h"
#include "utils/timing.h"

namespace ov::graphics {

namespace {
// Texts longer than 80 characters show their first 80 only.
void echo_request(const std::string& text) { output_printf("   %s\n", text.substr(0, 80).c_str()); }

// A tag over 80 characters takes two lines, so 100 characters print as 80 and 20. The second line
// is not cut, however long it gets.
void print_tag(const std::string& tag) {
  if (tag.size() <= 80)
    output_printf("%s\n", tag.c_str());
  else
    output_printf("%s\n%s\n", tag.substr(0, 80).c_str(), tag.substr(80).c_str());
}
}  // namespace

void graphics_main(int argc, char** argv) {
  ov::platform::set_program_tag(kGraphicsTag);
  ov::cmdline::set_args(argc, argv);
  install_stop_handlers();
  OVSetExitCB(graphics_exit_callback);
  OVSetOutputCB(graphics_output);

  char base[1024];
  int length = 0;
  getfilename2_("BASE", base, &length, -1, sizeof base);
  const std::string base_path = base;
  const std::string text_path = base_path + ".txt";
  // Append mode keeps the text that earlier programs of the job wrote. Without the file there is
  // nowhere to report, so this failure goes to stderr.
  if (!std::freopen(text_path.c_str(), "a+", stdout)) {
    std::fprintf(stderr, "isosurf: unable to open the output file %s\n", text_path.c_str());
    pc_exit(1, kGraphicsTag);
  }

  char banner[90];
  int banner_length = 0;
  versionstring_release(kIsosurfProduct, banner, &banner_length, 78, sizeof banner);
  output_printf("%.*s", banner_length, banner);
  output_printf("\n\nGraphics requests:\n");

  std::unique_ptr<molecule_record> archive_molecule;
  if (const int r = read_archive(base_path, archive_molecule))
    graphics_exit(r, "Unable to load structural information (1)", -1);
  molecule_record* molecule = add_molecule(std::move(archive_molecule));
  if (!molecule) graphics_exit(2, "Unable to allocate molecule list", -1);

  for (int i = 0; i < molecule_count(); ++i) {
    molecule_record* m = molecule_at(i);
    fix_mo_phase(m, &m->shell_count, &m->orbital_count, &m->basis_count, m->atomic_numbers.data(),
                 m->shells.data(), m->alpha_orbitals.data());
    if (m->open_shell)
      fix_mo_phase(m, &m->shell_count, &m->orbital_count, &m->basis_count, m->atomic_numbers.data(),
                   m->shells.data(), m->beta_orbitals.data());
  }

  int count = 0;
  if (read_graphics_requests(base_path, &count) != 0) graphics_exit(17, "Error reading commands", -1);
  std::vector<graphics_request*> table;
  try {
    table.assign(static_cast<size_t>(count), nullptr);
  } catch (const std::bad_alloc&) {
    output_printf("\nUnable to allocate request list\n");
    const int code = 2;
    graphics_exit_f(&code);
  }
  init_exp_table();
  RYSINIT();

  const std::vector<request_slot>& slots = request_slots();
  int creation_failures = 0;
  for (int i = 0; i < count; ++i) {
    echo_request(slots[static_cast<size_t>(i)].text);
    if (parse_request(i, table, base_path) != 0) {
      output_printf("Unable to create Request # %d\n\n", i + 1);
      // Parsing can fail after the entry was made; the mark keeps the loop below from computing
      // it.
      if (table[static_cast<size_t>(i)]) table[static_cast<size_t>(i)]->failed = 1;
      ++creation_failures;
    }
  }

  std::fflush(stdout);
  const int level = settings().print_level;
  float previous = cputime_();
  if (previous > 0.01f && level > 1) output_printf("   graphics setup time %2.2f \n", static_cast<double>(previous));

  for (int i = 0; i < count; ++i) {
    graphics_request* r = table[static_cast<size_t>(i)];
    if (r && !r->failed && (r->flags & (kRequestList | kRequestGridBased))) {
      if (const int code = process_request(r, base_path)) {
        output_printf("Unable to process Request # %d, err=%d\n", i + 1, code);
        r->failed = 1;
        // Skips the release, the stop check and the timing row. As previous is not moved on, the
        // time spent here counts in the next time printed.
        continue;
      }
      if ((r->flags & kRequestGridBased) && level > 1) {
        print_tag(slots[static_cast<size_t>(i)].tag);
        output_printf("\n");
        std::fflush(stdout);
      }
    }
    if (const int code = release_request_objects(r)) graphics_exit_f(&code);
    // Checked after the release, so the request's objects are gone before the loop ends; its row
    // is not printed.
    if (stop_requested()) break;
    const float now = cputime_();
    print_request_row(table, i, now - previous);
    previous = now;
  }

  const int end_code = stop_requested() ? 14 : 0;
  const float now = cputime_();
  if (level > 1) output_printf("   graphics cleanup time %2.2f \n", static_cast<double>(now - previous));
  // Creation failures win over a stop: with both, the code is 5 and not 14. Processing failures
  // are not counted, so they alone leave it at 0.
  if (creation_failures > 0) graphics_exit(5, "Unable to complete all graphics, see output.\n", -1);
  graphics_exit_f(&end_code);
}

}  // namespace ov::graphics
