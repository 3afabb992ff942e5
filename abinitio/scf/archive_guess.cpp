// Guess from the previous archive: the reader of its job line and of its
// basis and orbital sections, and readguess_, which turns what it read into
// orbitals of the current basis.
#include "abinitio/scf/archive_guess.h"

#include <algorithm>
#include <cmath>

#include "abinitio/basis/basis.h"
#include "abinitio/basis/sto6g.h"
#include "abinitio/frame/exit.h"
#include "abinitio/frame/seexp.h"
#include "abinitio/scf/bookkeeping.h"
#include "abinitio/scf/projection.h"
#include "utils/alloc.h"
#include "utils/cmdline.h"
#include "utils/format.h"
#include "utils/output.h"

namespace {

using ov::scf::PrevArchive;
using ov::scf::archive_damaged;

using ov::archive::kRealWidth;  // D19.10
using ov::archive::need_columns;
using ov::archive::next_or_damaged;
using ov::archive::num;
using ov::archive::quoted;
// The writer breaks lists into records of this many D19.10 fields, so read_reals must use the same
// number to stay in step with the file.
constexpr int kRealsPerLine = 4;
constexpr double kSameExponent = 1e-8;  // relative, gradient calls

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Columns [from, from + width) of a record, shorter when the record is.
std::string_view field(const std::string& line, size_t from, size_t width) {
  // std::string_view::substr throws when the start lies past the end, so a record too short for
  // the field gives an empty view, which blank() also counts as blank.
  if (from >= line.size()) return {};
  return std::string_view(line).substr(from, width);
}

// The record's first width characters, blank-padded, against label.
bool is_label(const std::string& line, std::string_view label) {
  // substr clamps to the record's length and resize pads the rest, so a record with its trailing
  // blanks cut still matches. The number of columns compared is the label's own: eight for "BASIS
  // ", six for "ENERGY".
  std::string head = line.substr(0, label.size());
  head.resize(label.size(), ' ');
  return head == label;
}

// Reads records until one carries the label; false at the end of the file.
bool find_label(PrevArchive& arc, std::string_view label) {
  std::string line;
  // The reader only moves forward, so a failed search uses up the rest of the archive. Sections
  // therefore have to be looked for in file order: BASIS, ENERGY, WAVEFUNC.
  while (arc.next(line))
    if (is_label(line, label)) return true;
  return false;
}

// count reals, four to a record, into out.
void read_reals(PrevArchive& arc, int64_t count, double* out, const std::string& what) {
  std::string line;
  // Ten reals are read as records of 4, 4 and 2. Every call starts on a new record, and a count of
  // 0 reads none.
  for (int64_t done = 0; done < count;) {
    const int64_t here = std::min<int64_t>(kRealsPerLine, count - done);
    const std::string expected = num(here) + (here == 1 ? " number" : " numbers") + " of " + what;
    next_or_damaged(arc, line, expected);
    ov::archive::read_real_record(arc, line, static_cast<int>(here), out + done, expected);
    done += here;
  }
}

// The counts of the job line that the guess uses.
struct JobLine {
  int32_t natoms = 0, nbf = 0, nshell = 0, nprim = 0, nmo = 0;
  std::string model;  // 15 characters
};

JobLine read_job_line(PrevArchive& arc) {
  std::string line;
  // The titles are read just to step over them. They make the job line record 3, the number that
  // later consistency checks report once the reader has moved on.
  next_or_damaged(arc, line, "the first title line");
  next_or_damaged(arc, line, "the second title line");
  const std::string expected = "the job line: eight integers of 4 columns, method and model";
  next_or_damaged(arc, line, expected);
  need_columns(arc, line, ov::archive::kJobLineColumns, expected);
  int32_t v[8] = {};
  for (int k = 0; k < 8; ++k) {
    const std::string_view f = field(line, static_cast<size_t>(4 * k), 4);
    // Atoms, functions and stored orbitals must be written; a blank field
    // elsewhere reads as 0, as the fixed-column rules have it.
    const bool needed = k == 0 || k == 1 || k == 6;
    if ((needed && blank(f)) || ov::fmt::read_I(f, v[k]) != ov::fmt::ReadStatus::ok)
      archive_damaged(arc.line_number(), expected, quoted(line));
  }
  // Fields 4, 5 and 7 (charge, multiplicity, status) had to be readable above but are not kept.
  JobLine job{v[0], v[1], v[2], v[3], v[6], ""};
  // These counts later size work regions and bound loops, so a negative one has to stop the job
  // here.
  for (int32_t c : {job.natoms, job.nbf, job.nshell, job.nprim, job.nmo})
    if (c < 0) archive_damaged(arc.line_number(), "counts of 0 or more", quoted(line));
  // Eight integers of 4 columns, a blank, the 8-column method and another blank come first: 32 + 1
  // + 8 + 1 = 42, counted from 0.
  job.model = std::string(field(line, 42, 15));
  job.model.resize(15, ' ');
  return job;
}

void no_archive() {
  ov::out::write_line("");
  ov::out::write_line("  Trying to read from nonexistent archive");
  ov::out::write_line("");
}

void no_basis() {
  ov::out::write_line("");
  ov::out::write_line("  ***ERROR***  Basis set not found in Archive");
  ov::out::write_line("");
}

void projection_failed() {
  ov::out::write_line(ov::fmt::FreeLine().text("Error projecting wavefunction").str());
}

// Work is counted in 8-byte words and two int32 values share one. Five integers take 5 / 2 + 1 = 3
// words; an even count gets one word to spare, and 0 still gets one.
int64_t int_words(int64_t n) { return n / 2 + 1; }

// The regions readguess_ carves from the caller's work, in words.
struct Layout {
  int64_t first = 0, counts = 0, shells = 0, exx = 0, cxx = 0, ablk = 0, bblk = 0, va = 0, vb = 0;
  int64_t gS = 0, geig = 0, gX = 0, gmask = 0, s12a = 0, s12b = 0, fwork = 0, total = 0;
};

// Single source of the work offsets: guess_work_words reports its total and readguess_ carves by
// it, so a region added here changes both together.
Layout layout(const ov::scf::GuessWorkSizes& s) {
  Layout L;
  int64_t at = 0;
  // Hands out the next offset and moves the end forward, so regions lie back to back in the order
  // of the calls.
  auto take = [&](int64_t words) {
    const int64_t here = at;
    at += words;
    return here;
  };
  // Widened to 64 bits before the products below: n = 50000 gives n * n = 2.5e9, beyond int32_t.
  const int64_t n = s.n, v = s.valence;
  L.first = take(int_words(s.nshell));
  L.counts = take(int_words(s.nshell));
  L.shells = take(int_words(5 * int64_t{s.nshell}));
  L.exx = take(s.nprim);
  L.cxx = take(4 * int64_t{s.nprim});
  L.ablk = take(n * n);
  L.bblk = take(n * n);
  // Just the semi-empirical path has a valence count, and it alone needs the valence orbitals and
  // the scratch of getmos_.
  if (v > 0) {
    L.va = take(v * v);
    L.vb = take(s.uhf ? v * v : 0);
    L.gS = take(n * n);
    L.geig = take(n);
    L.gX = take(n * n);
    L.gmask = take(int_words(n));
  }
  // A gradient call copies the orbitals and returns before any overlap or projection, so these
  // regions are left out.
  if (!s.gradient) {
    L.s12a = take(n * s.nbf);
    L.s12b = take(s.uhf ? n * s.nbf : 0);
    // One scratch region serves the alpha and then the beta projection, so it is sized for the
    // larger occupied count.
    const int32_t m = std::max(s.nalpha, s.uhf ? s.nbeta : 0);
    L.fwork = take(ov::scf::formmo_work_words(s.nbf, std::max(m, 0)));
  }
  L.total = at;
  return L;
}

// The shells of the archive are those of the current basis, exponents to
// 1e-8 relative.
bool same_basis(int32_t nshell, const int32_t* shells, const double* exx, int32_t nsh2, const int32_t* sh2,
                const double* exx2) {
  // Tested first because the loops below index both sets of records by nshell.
  if (nshell != nsh2) return false;
  for (int64_t w = 0; w < 5 * int64_t{nshell}; ++w)
    if (shells[w] != sh2[w]) return false;
  for (int32_t s = 0; s < nshell; ++s) {
    // Word 1 of a shell record is its number of primitives and word 2 its first primitive, counted
    // from 1. With p0 = 4 and np = 3 the loop compares exx[3] to exx[5]. The records already
    // matched, so the same range holds for both bases. Coefficients are not compared.
    const int32_t p0 = shells[5 * s + 2], np = shells[5 * s + 1];
    for (int32_t p = p0; p < p0 + np; ++p) {
      const double a = exx[p - 1], b = exx2[p - 1];
      // Written as a negated <= so that a NaN exponent counts as different. For exponents near 100
      // the allowed gap is about 1e-6.
      if (!(std::fabs(a - b) <= kSameExponent * std::max(std::fabs(a), std::fabs(b)))) return false;
    }
  }
  return true;
}

}  // namespace

namespace ov::scf {

int64_t guess_work_words(const GuessWorkSizes& s) { return layout(s).total; }

int32_t se_model_code(std::string_view model) {
  // The longer names must be tested first, since a "MNDOD" field also starts with "MNDO" and
  // "PM3D" with "PM3".
  if (model.starts_with("MNDOD")) return 3;
  if (model.starts_with("MNDO")) return 0;
  if (model.starts_with("PM3D")) return 4;
  if (model.starts_with("PM3")) return 1;
  if (model.starts_with("AM1")) return 2;
  return -1;
}

}  // namespace ov::scf

void readbas_(PrevArchive& arc, int32_t natoms, int32_t nshell, int32_t nbf, int32_t nprim, int32_t* shells,
              double* cxx, double* exx, int32_t& status) {
  status = 0;
  if (!find_label(arc, "BASIS   ")) {
    no_basis();
    status = 1;
    return;
  }
  std::string line;
  // Carried from record to record so that check_shell_record can refuse an atom that comes before
  // the previous shell's. Starting at 1 lets the first shell sit on any valid atom.
  int32_t last_atom = 1;
  for (int32_t s = 1; s <= nshell; ++s) {
    const std::string expected = "shell record " + num(s) + " of " + num(nshell) + ": five integers of 4 columns";
    next_or_damaged(arc, line, expected);
    need_columns(arc, line, ov::archive::kShellColumns, expected);
    int32_t* rec = shells + 5 * int64_t{s - 1};
    // Unlike some fields of the job line, a blank field here is damage and is not read as 0.
    for (int k = 0; k < 5; ++k) {
      const std::string_view f = field(line, static_cast<size_t>(4 * k), 4);
      if (blank(f) || ov::fmt::read_I(f, rec[k]) != ov::fmt::ReadStatus::ok)
        archive_damaged(arc.line_number(), expected, quoted(line));
    }
    ov::archive::check_shell_record(arc, line, rec, nprim, natoms, last_atom);
  }
  const int32_t counted = ov::basis::count_functions(nshell, shells);
  if (counted != nbf)
    archive_damaged(3, "shells of " + num(nbf) + " functions, as the job line says",
                    num(counted) + " functions in the shell records");
  // Exponent and coefficients are separate lists, so each primitive takes two records.
  for (int32_t p = 1; p <= nprim; ++p) {
    read_reals(arc, 1, exx + (p - 1), "primitive " + num(p) + " (its exponent)");
    read_reals(arc, 4, cxx + 4 * int64_t{p - 1}, "primitive " + num(p) + " (its coefficients)");
  }
}

void readmos_(PrevArchive& arc, int32_t uhf, int32_t n, int32_t nstored, double* ca, double* cb, double* ea,
              double* eb) {
  if (!find_label(arc, "WAVEFUNC")) {
    ov::out::write_line("");
    ov::out::write_line("  Wavefunction not found on archive");
    ov::out::write_line("");
    ovexit_(1);
  }
  const int64_t nn = int64_t{n} * n;
  auto read_set = [&](double* c, double* e, const char* spin) {
    // All n energies are read even when fewer orbitals are stored, then nstored columns of n
    // coefficients. With n = 7 every list takes two records. Columns past nstored are not touched;
    // in readguess_ they keep the zeros set by carve.
    read_reals(arc, n, e, std::string(spin) + " orbital energies");
    for (int32_t k = 1; k <= nstored; ++k)
      read_reals(arc, n, c + int64_t{k - 1} * n, std::string(spin) + " orbital " + num(k));
  };
  read_set(ca, ea, "the alpha");
  if (!(uhf & 1)) return;
  std::string line;
  // The BETA label must be the very next record after the last alpha coefficient; there is no
  // search for it. The record read for this test is not put back.
  if (!arc.next(line) || !is_label(line, "BETA    ")) {
    ov::out::write_line("  No Beta MOs found on archive - using Alpha MOs instead");
    std::copy(ca, ca + nn, cb);
    return;
  }
  read_set(cb, eb, "the beta");
}

// Reads the job line, sizes and carves work from its counts, and brings the archive's orbitals
// into ablk and bblk over a basis of n functions (ashells, aexx, acxx). The semi-empirical and ab
// initio branches both end in that state, so the tail is shared: check the occupied count, then
// copy for a gradient call or project through the overlap of the two bases.
void readguess_(const ov::scf::ArchiveGuessRequest& r, ov::scf::ArchiveGuess& out) {
  using namespace ov::scf;
  const int32_t uhf = r.uhf, nalpha = r.nalpha, nbeta = r.nbeta;
  const int32_t natoms = r.atoms.natoms;
  const int32_t* ian = r.atoms.ian;
  const double* coords = r.atoms.coords;
  const int32_t nshell = r.basis.nshell, nbf = r.basis.n;
  const int32_t *first = r.basis.first, *shells = r.basis.shells;
  const double *exx = r.basis.exx, *cxx = r.basis.cxx, *S = r.S;
  const int64_t lwork = r.lwork;
  double* work = r.work;
  const int32_t iprint = r.iprint, igrad = r.igrad;
  int32_t* counts = out.counts;
  double *ca = out.ca, *cb = out.cb, *ea = out.ea, *eb = out.eb;
  double& energy = out.energy;
  int32_t& flag = out.flag;
  const bool unres = (uhf & 1) != 0;
  const bool grad = (igrad & 1) != 0;
  if (iprint > 1) {
    ov::out::write_line("");
    ov::out::write_line("  Guess from Archive");
  }
  flag = 0;
  energy = 0.0;
  // Filled before the archive is opened, so the counts are valid even when no guess is made.
  for (int32_t k = 0; k < nshell; ++k)
    counts[k] = ov::basis::functions_per_shell(shells[5 * k], shells[5 * k + 4]);
  // A gradient call cannot fall back on another guess: the job ends.
  auto give_up = [&] {
    // Outside a gradient call this comes back, so each use is followed by a return.
    flag = 1;
    if (grad) ovexit_(1);
  };

  PrevArchive arc(ov::cmdline::file_for("PREVARC"));
  if (!arc.is_open()) {
    no_archive();
    give_up();
    return;
  }
  const JobLine job = read_job_line(arc);
  if (job.natoms != natoms) {
    ov::out::write_line("");
    ov::out::write_line("  Call from READGUESS");
    ov::out::write_line("    System on archive file has " + ov::fmt::I(job.natoms, 3) + " atoms");
    ov::out::write_line("    Current System has " + ov::fmt::I(natoms, 3) + " atoms");
    ov::out::write_line("    Archive entry incompatible with current system");
    ovexit_(1);
  }
  if (job.nbf > nbf) {
    ov::out::write_line(ov::fmt::FreeLine().text("Cannot project a large basis set onto a small basis set").str());
    give_up();
    return;
  }

  const int32_t model = se_model_code(job.model);
  GuessWorkSizes sz;
  sz.nbf = nbf;
  sz.nalpha = nalpha;
  sz.nbeta = nbeta;
  sz.uhf = unres;
  sz.gradient = grad;
  Layout L;
  int32_t* afirst = nullptr;
  int32_t* acount = nullptr;
  int32_t* ashells = nullptr;
  double *aexx = nullptr, *acxx = nullptr, *ablk = nullptr, *bblk = nullptr;
  int32_t nsh = 0, n = 0, stored = 0;
  // Runs once sz is complete, as the sizes depend on the kind of archive. Pointers into work are
  // null before it.
  auto carve = [&] {
    L = layout(sz);
    // The size check must come before the clearing, which would otherwise write past a work array
    // that is too short. The clearing also leaves zeros in the orbital columns the archive does
    // not store.
    memchk_(L.total, lwork);
    do_bzero_(L.total * 8, work);
    afirst = reinterpret_cast<int32_t*>(work + L.first);
    acount = reinterpret_cast<int32_t*>(work + L.counts);
    ashells = reinterpret_cast<int32_t*>(work + L.shells);
    aexx = work + L.exx;
    acxx = work + L.cxx;
    ablk = work + L.ablk;
    bblk = work + L.bblk;
  };

  if (model >= 0) {
    // Semi-empirical valence orbitals, expanded over a minimal Slater basis.
    double zs[kSeMaxZ] = {}, zp[kSeMaxZ] = {}, zd[kSeMaxZ] = {};
    int32_t status = 0;
    get_se_exp_(model, zs, zp, zd, status);
    if (status != 0) {
      ov::out::write_line(ov::fmt::FreeLine().text("Error Reading Semi-Empirical parameter file[").str());
      ovexit_(1);
    }
    // 1 for the MNDOD and PM3D codes of se_model_code.
    const int32_t dflag = model == 3 || model == 4;
    MinimalBasisSize mb;
    if (!minimal_basis_size(natoms, ian, dflag, mb)) {
      ov::out::write_line("");
      ov::out::write_line("  Use of SE MOs from archive not possible for this system");
      ov::out::write_line("");
      ovexit_(1);
    }
    if (mb.functions > nbf) {
      ov::out::write_line("");
      ov::out::write_line("  Problem in READGUESS");
      ov::out::write_line("    Current basis has " + ov::fmt::I(nbf, 3) + " functions");
      ov::out::write_line("    minimal basis has " + ov::fmt::I(mb.functions, 3) + " functions");
      ov::out::write_line("    Basis \"expansion\" not possible");
      ovexit_(1);
    }
    // The valence block holds valence x valence words, so this bound must hold before readmos_
    // fills it: with 6 valence functions a seventh orbital would land outside it.
    if (job.nmo > mb.valence)
      archive_damaged(3, "at most " + num(mb.valence) + " stored orbitals over the valence functions",
                      num(job.nmo));
    sz.nshell = mb.shells;
    sz.nprim = mb.primitives;
    sz.n = n = mb.functions;
    sz.valence = mb.valence;
    carve();
    double* va = work + L.va;
    // A restricted job has an empty vb region, so beta is pointed at the alpha block.
    double* vb = unres ? work + L.vb : va;
    // No BASIS or ENERGY section is looked for on this path, so the energy stays 0 and the search
    // for WAVEFUNC starts right after the job line.
    readmos_(arc, uhf, mb.valence, job.nmo, va, vb, ea, eb);
    setup3_();
    int32_t nprim = 0, eflag = 0;
    expndbas_(natoms, ian, 3, zs, zp, zd, &sto6g.C[0][0][0], &sto6g.E[0][0][0], ashells, aexx, acxx, dflag, nsh,
              nprim, eflag);
    if (eflag) {
      give_up();
      return;
    }
    int32_t maxtype = 0;
    // Needs the shell records and the nsh that expndbas_ has just set; getmos_ and ovrlap12_ then
    // use the afirst it fills.
    setdim_(nsh, ashells, maxtype, afirst, acount);
    int32_t gflag = 0;
    // Takes the orbitals over the valence functions in va and vb to orbitals over all n minimal
    // basis functions in ablk and bblk.
    getmos_({natoms, ian, coords}, {nsh, ashells, afirst, aexx, acxx, n}, mb.valence, {uhf, 1, va, vb, ablk, bblk},
            {work + L.gS, work + L.geig, work + L.gX, reinterpret_cast<int32_t*>(work + L.gmask)}, dflag, gflag);
    if (gflag) {
      projection_failed();
      give_up();
      return;
    }
    // With n = 7, 6 valence functions and 6 archive orbitals this gives 1 + 6 = 7.
    stored = (n - mb.valence) + job.nmo;  // the core orbitals, then the archive's
  } else {
    // Ab initio orbitals over the archive's own basis.
    if (job.nmo > job.nbf)
      archive_damaged(3, "at most " + num(job.nbf) + " stored orbitals for " + num(job.nbf) + " functions",
                      num(job.nmo));
    // Has to come before carve, since nshell sizes three of the regions.
    if (job.nshell > job.nbf)
      archive_damaged(3, "at most " + num(job.nbf) + " shells for " + num(job.nbf) + " functions",
                      num(job.nshell) + " shells", 86);
    sz.nshell = nsh = job.nshell;
    sz.nprim = job.nprim;
    sz.n = n = job.nbf;
    carve();
    int32_t status = 0;
    readbas_(arc, natoms, nsh, n, job.nprim, ashells, acxx, aexx, status);
    if (status == 1) {
      // readbas_ has already printed that the basis set is missing; this adds the general message.
      no_archive();
      give_up();
      return;
    }
    if (!find_label(arc, "ENERGY")) {
      no_basis();
      no_archive();
      give_up();
      return;
    }
    // Goes straight into the result, so a later failure leaves the energy set together with flag
    // 1.
    read_reals(arc, 1, &energy, "the archive energy");
    readmos_(arc, uhf, n, job.nmo, ablk, bblk, ea, eb);
    int32_t maxtype = 0;
    setdim_(nsh, ashells, maxtype, afirst, acount);
    stored = job.nmo;
  }
  arc.close();

  // Each occupied orbital needs a stored column, since the columns after the stored ones hold no
  // orbital. Beta is tested just for an unrestricted job.
  if (stored < nalpha || (unres && stored < nbeta)) {
    projection_failed();
    give_up();
    return;
  }
  // Orbitals the archive did not store get energies above its last ones.
  if (model < 0 && stored >= 1 && stored < n) {
    auto extend = [&](double* e) {
      // With a single stored orbital there is no gap to repeat, so the rise is 0.1 alone.
      const double step = stored >= 2 ? e[stored - 1] - e[stored - 2] : 0.0;
      // Replaces the energies read for these positions. If the last two stored are 0.2 and 0.5,
      // the step is 0.3 and the next ones become 0.9 and 1.3.
      for (int32_t k = stored + 1; k <= n; ++k) e[k - 1] = e[k - 2] + step + 0.1;
    };
    extend(ea);
    if (unres) extend(eb);
  }

  const int64_t nn = int64_t{n} * n;
  if (grad) {
    // Equal function counts are required first, because the copy below moves n x n words into
    // arrays laid out as nbf x nbf.
    if (n != nbf || !same_basis(nshell, shells, exx, nsh, ashells, aexx)) {
      static const char kText[] = "Basis sets not identical in GRADIENT call";
      // The length passed leaves out the terminating null.
      ovexits_(1, kText, static_cast<int>(sizeof kText - 1));
    }
    std::copy(ablk, ablk + nn, ca);
    if (unres) std::copy(bblk, bblk + nn, cb);
    return;
  }

  double* s12a = work + L.s12a;
  // Overlap between the current basis (nbf functions) and the archive's (n functions), the link
  // formmo_ uses to carry orbitals from one to the other.
  ovrlap12_({natoms, ian, coords}, {nshell, shells, first, exx, cxx, nbf}, {nsh, ashells, afirst, aexx, acxx, n}, s12a);
  double* s12b = nullptr;
  if (unres) {
    s12b = work + L.s12b;
    std::copy(s12a, s12a + int64_t{n} * nbf, s12b);  // formmo_ overwrites its copy
  }
  // fwork is the last region of the layout, so everything from its offset to the total belongs to
  // it. A region added after it would break this.
  const int64_t fwords = L.total - L.fwork;
  int32_t pflag = 0;
  formmo_(nalpha, nbf, n, ablk, s12a, S, work + L.fwork, fwords, ca, pflag);
  // Beta is projected just when alpha succeeded, so pflag still holds the first failure. The
  // scratch is reused, as the alpha result is already in ca.
  if (!pflag && unres) formmo_(nbeta, nbf, n, bblk, s12b, S, work + L.fwork, fwords, cb, pflag);
  if (pflag) {
    projection_failed();
    // Set directly, without give_up, because gradient calls have returned above.
    flag = 1;
  }
}
