// ovinput_: the front part of the job input in file order, with the reads of
// the previous archive that the keywords ask for.
#include <string>
#include <vector>

#include "abinitio/frame/exit.h"
#include "abinitio/frame/input.h"
#include "abinitio/frame/prevarc.h"
#include "utils/format.h"
#include "utils/output.h"

// Turns the keyword block, title, charge and multiplicity, and geometry into the option record and
// the caller's arrays, moving the 1-based line number q forward as it goes. The keywords come
// first because they decide whether the previous archive is consulted. If it yields a geometry,
// the input block is still read and must have the same number of centres; otherwise the block
// alone supplies the atoms. z and xyz need room for maxat centres, and bad input ends the run.
void ovinput_(const char (*lines)[kInputLineWidth], int32_t nlines, int32_t& q, std::string& title,
              OptionRecord& opt, int32_t& charge, int32_t& mult, int32_t maxat, int32_t& natoms,
              int32_t* z, double* xyz, std::string& group, int32_t& prevflag, int32_t* map) {
  int32_t* io = opt.iopt;
  prevflag = 0;
  group = "NO ";
  natoms = 0;

  int32_t nkeys = 0;
  std::vector<std::string> keys, values;
  getkey_(lines, nlines, q, nkeys, keys, values);
  relkey_(nkeys, keys, values, opt);

  // Guesses and Hessians from the previous archive, and its geometry.
  if (io[kOptPrevArchive] == 1 || io[kOptGuess] == kGuessArchive || io[kOptHessian] == 7) {
    prevflag = 1;
    io[kOptPrevArchive] = 1;
    get_arc_group_(group);
  }
  // An optimisation starts from the previous step's Hessian when there is one.
  if (opt.runtype == kRunOptimise && io[kOptHessian] == 0 && io[kOptTsopt] != 1) {
    // A label starting with NO means that no archive could be read, and the options then stay as
    // they were.
    get_arc_group_(group);
    if (group.compare(0, 2, "NO") != 0) {
      prevflag = 1;
      io[kOptHessian] = 7;
      io[kOptPrevArchive] = 1;
    }
  }

  if (q > nlines) input_fail("Charge and spin multiplicity are not on the line following the title");
  title.assign(lines[q - 1], kInputLineWidth);
  ov::out::write_line("");
  ov::out::write_line("  " + title.substr(0, 75));
  ++q;

  {
    // A missing line becomes a null pointer, so both lengths stay 0 and the check below reports
    // it.
    const char* line = q <= nlines ? lines[q - 1] : nullptr;
    int32_t pos = 1, len1 = 0, len2 = 0, eol = 0;
    std::string w1, w2;
    if (line) getstr_(line, pos, len1, w1, eol);
    if (line && len1 > 0 && eol == 0) getstr_(line, pos, len2, w2, eol);
    if (len1 == 0 || len2 == 0)
      input_fail("Charge and spin multiplicity are not on the line following the title");
    charge = icnvt_(w1);
    mult = icnvt_(w2);
  }
  // This has to wait until mult is known, as relkey_ sees only the keywords.
  if (io[kOptMp2] != 0 && mult > 1) io[kOptNumerical] = 1;

  // When this read returns false, control drops to the block below and the units stay as the
  // keywords set them.
  if (io[kOptPrevArchive] == 1 && read_arc_geometry(maxat, io[kOptEchoArchive], natoms, z, xyz)) {
    io[kOptUnits] = 1;  // archive coordinates are in bohr
    ++q;
    int32_t nblock = 0;
    getcart_(lines, nlines, q, maxat, nblock, z, xyz, map, 0);
    if (nblock == 0 || nblock != natoms) {
      ov::out::write_line(ov::fmt::FreeLine()
                              .text(" input and prev. archive are inconsistent")
                              .integer(natoms)
                              .integer(nblock)
                              .str());
      ovexit_(1);
    }
    return;
  }

  ++q;
  getcart_(lines, nlines, q, maxat, natoms, z, xyz, map, -1);
  if (natoms == 0) input_fail("Unable to find Z-matrix or Cartesian input");
  io[kOptCartesianRead] = 0;
}
