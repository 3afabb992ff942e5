// The conformer archive writer and reader.
#include "conformers/torsifind/archive.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "conformers/torsifind/lines.h"
#include "conformers/torsifind/services.h"

namespace ov::torsifind {

namespace {

// The three bits of 0x700000 are compared as one value, not tested singly: 0x200000 and 0x600000
// give MMFF94, 0x300000 gives CHARMM, and the other five values, 0 and 0x700000 among them, fall
// through to SYBYL.
const char* forceFieldText(int flags) {
  const int field = flags & 0x700000;
  if (field == 0x200000 || field == 0x600000) return "MMFF94  ";
  if (field == 0x300000) return "CHARMM  ";
  return "SYBYL   ";
}

const char* jobText(int flags) {
  // Without kArchiveOpt the answer is NOOPT, whatever kArchiveXopt says.
  if ((flags & kArchiveOpt) == 0) return "NOOPT   ";
  return (flags & kArchiveXopt) != 0 ? "XOPT    " : "OPT     ";
}

// Keeps at most three characters, the first as it stands and the others in upper case: "C2v"
// becomes "C2V". A null or empty group gives three blanks.
std::string pointGroupText(const char* group) {
  if (group == nullptr || !std::isprint(static_cast<unsigned char>(group[0]))) return "   ";
  std::string text(1, group[0]);
  for (int i = 1; i < 3 && group[i] != '\0'; ++i)
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(group[i])));
  return text;
}

// The archive named for the job: beside its input when the record knows it,
// else the "ARCHIVE" file of the command line.
std::string jobArchiveName(const BRMolecule* mol) {
  if (mol->jobPath != nullptr && mol->jobPath[0] != '\0') return derivedFileName(mol->jobPath, "ARCHIVE");
  std::string path;
  fileNameFor("ARCHIVE", path);
  return path;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Atoms with number 0 are left out of the output, yet `xyz` and `matrix` are indexed over all n
// atoms. The titles must hold no line break, because readArchive reaches the header by counting
// three lines.
void writeArchive(FILE* file, int n, const int* atomicNumbers, const double* xyz, int flags,
                  double energy, int charge, const double* matrix, const char* title1,
                  const char* title2, const char* pointGroup) {
  CLocaleScope cLocale;
  std::vector<int> real;
  for (int a = 0; a < n; ++a)
    if (atomicNumbers[a] != 0) real.push_back(a);
  const bool frequency = (flags & 0x6000000) != 0 && matrix != nullptr;

  std::fprintf(file, "%.72s\n", title1 != nullptr ? title1 : "");
  std::fprintf(file, "%s\n", title2 != nullptr ? title2 : "");
  // Eight four-column numbers fill 32 characters, which is why readArchive looks for the method
  // from offset 32. Finding MECH there, it takes the energy without converting units.
  std::fprintf(file, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s %8s %4s %3s\n", static_cast<int>(real.size()),
               0, 0, 0, charge, 1, 0, 0, "MECH", forceFieldText(flags), jobText(flags),
               frequency ? "FREQ" : "", pointGroupText(pointGroup).c_str());
  std::fprintf(file, "GEOMETRY\n");
  for (int a : real)
    std::fprintf(file, "%3d%14.7f%14.7f%14.7f\n", atomicNumbers[a], xyz[3 * a] * kAngstromToBohr,
                 xyz[3 * a + 1] * kAngstromToBohr, xyz[3 * a + 2] * kAngstromToBohr);
  std::fprintf(file, "ENERGY  \n");
  std::fprintf(file, "%19.10f           0.0\n", energy);
  if (!frequency) return;

  std::fprintf(file, "HESSIAN  %s\n", forceFieldText(flags));
  std::fprintf(file, "%4d\n", static_cast<int>(3 * real.size()));
  const size_t dim = 3 * static_cast<size_t>(n);
  // Rows and columns of the full matrix that belong to the atoms kept: for atomic numbers 6, 0, 1
  // they are 0, 1, 2, 6, 7, 8, while `dim` stays 9.
  std::vector<size_t> coords;
  for (int a : real)
    for (int k = 0; k < 3; ++k) coords.push_back(3 * static_cast<size_t>(a) + k);
  for (size_t ii = 0; ii < coords.size(); ++ii) {
    const size_t i = coords[ii];
    size_t written = 0;
    // Lower triangle with its diagonal, four values a line, each row starting on a new line: the
    // fifth row makes a line of four and a line of one.
    for (size_t jj = 0; jj <= ii; ++jj) {
      const size_t j = coords[jj];
      std::fprintf(file, "%19.10E", matrix[j + i * dim] * kHessianToAtomic);
      if (++written % 4 == 0) std::fputc('\n', file);
    }
    // A row whose length is a multiple of four got its line break in the loop; another would leave
    // an empty line.
    if (written % 4 != 0) std::fputc('\n', file);
  }
}

// Returns 0, or -10 when the archive cannot be opened. A null `geometry` means the molecule's own
// coordinates. A `file` passed in stays open for the caller to close.
int writeMechanicsArchive(BRMolecule* mol, const double* geometry, FILE* file, int frequency) {
  const int n = mol->atomCount;
  std::vector<int> numbers(static_cast<size_t>(n));
  std::vector<double> xyz(3 * static_cast<size_t>(n));
  for (int a = 0; a < n; ++a) {
    numbers[a] = mol->atoms[a].atomicNumber;
    for (int k = 0; k < 3; ++k)
      xyz[3 * a + k] = geometry != nullptr ? geometry[3 * a + k]
                                           : (k == 0 ? mol->atoms[a].x : k == 1 ? mol->atoms[a].y : mol->atoms[a].z);
  }
  FILE* out = file;
  std::string name;
  if (out == nullptr) {
    name = jobArchiveName(mol);
    out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) {
      printError("Unable to write archive %s", name.c_str());
      return -10;
    }
  }
  // A frequency request without second derivatives still writes an archive, just without the
  // matrix.
  const bool withMatrix = frequency != 0 && mol->secondDerivatives != nullptr;
  writeArchive(out, n, numbers.data(), xyz.data(), withMatrix ? kArchiveFrequency : 0, mol->bestEnergy, 0,
               withMatrix ? mol->secondDerivatives : nullptr, "Conformer archive", "", nullptr);
  if (file == nullptr) std::fclose(out);
  return 0;
}

// Returns 1 only when both geometry and energy were read, else 0. Once the file is open,
// bestEnergy stays 1e38 until the last step replaces it, so a failed read leaves that value
// behind.
int readArchive(BRMolecule* mol, const char* name) {
  CLocaleScope cLocale;
  const std::string path = name != nullptr ? std::string(name) : jobArchiveName(mol);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  mol->bestEnergy = 1e38;
  // Closes the file on every return below; it is set up after the null test because fclose needs
  // an open stream.
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{file};

  std::string line;
  if (!readLine(line, file) || !readLine(line, file) || !readLine(line, file)) return 0;
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Method and basis are the two words from the 33rd character on.
  std::string method, basis;
  if (line.size() > 32) {
    const char* p = line.c_str() + 32;
    auto word = [&p]() {
      while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
      std::string w;
      while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) w += *p++;
      return w;
    };
    method = word();
    basis = word();
  }
  // A method word that runs into the next one is cut at eight characters: "ABCDEFGHAM1" gives
  // "ABCDEFGH" and basis "AM1". The tail must be copied before resize drops it.
  if (method.size() > 8) {
    basis = method.substr(8);
    method.resize(8);
  }
  const bool convert = !(startsWith(method, "MECH") || startsWith(basis, "AM1") ||
                         startsWith(basis, "PM3") || startsWith(basis, "MNDO"));

  if (findSection(file, line, "GEOMETRY") == 0) {
    printWarning("No geometry in archive file");
    return 0;
  }
  // Coordinates collect here and reach the molecule only after every atom has passed, so a bad
  // line leaves the old geometry whole.
  std::vector<double> xyz(3 * static_cast<size_t>(mol->atomCount));
  bool first = true;
  for (int a = 0; a < mol->atomCount; ++a) {
    BRAtom& atom = mol->atoms[a];
    xyz[3 * a] = atom.x;
    xyz[3 * a + 1] = atom.y;
    xyz[3 * a + 2] = atom.z;
    // Such atoms have no line in the archive: they keep their position and must not use up input.
    if (atom.atomicNumber == 0) continue;
    int number = 0;
    double v[3] = {0, 0, 0};
    const char* p = line.c_str();
    bool ended = false;
    // `p` is taken only after readLine has succeeded, since refilling `line` may move its buffer.
    const bool read = readLine(line, file, &ended) && (p = line.c_str(), scanInt(p, number)) &&
                      scanDouble(p, v[0]) && scanDouble(p, v[1]) && scanDouble(p, v[2]);
    // A line the end of the file cuts off may have lost digits: "-0.0" of
    // "-0.0123456".
    if (!read || !ended) {
      // Stays silent when the first atom's line cannot be read at all.
      if (!first || (read && !ended)) printWarning("Incomplete archive file");
      return 0;
    }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
      printWarning("Invalid coordinate in archive file");
      return 0;
    }
    if (number != atom.atomicNumber) {
      printWarning("Atom type in archive: %4d does not match\t\t\t         type in input file: %4d", number,
                   atom.atomicNumber);
      return 0;
    }
    for (int k = 0; k < 3; ++k) xyz[3 * a + k] = v[k] * kBohrToAngstrom;
    first = false;
  }
  // From here the new coordinates remain, even if the energy below fails and the result is 0.
  for (int a = 0; a < mol->atomCount; ++a) {
    mol->atoms[a].x = xyz[3 * a];
    mol->atoms[a].y = xyz[3 * a + 1];
    mol->atoms[a].z = xyz[3 * a + 2];
  }

  bool ended = false;
  if (findSection(file, line, "ENERGY") == 0 || !readLine(line, file, &ended)) {
    printWarning("Energy not found in archive");
    return 0;
  }
  for (char& c : line) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Fortran writes double precision exponents with D: "-1.5D+02" becomes "-1.5E+02".
    if (c == 'D') c = 'E';
  }
  const char* p = line.c_str();
  double e1 = 0.0, e2 = 0.0;
  if (!scanDouble(p, e1)) {
    printWarning("Energy not found in archive");
    return 0;
  }
  if (!ended) {
    printWarning("Incomplete archive file");
    return 0;
  }
  // The second number is optional, so a failed scan is no error.
  scanDouble(p, e2);
  if (convert) {
    e1 *= kHartreeToKcal;
    e2 *= kHartreeToKcal;
  }
  // Tested after the conversion, because the multiplication can overflow a number that was finite
  // in the file.
  if (!std::isfinite(e1) || !std::isfinite(e2)) {
    printWarning("Invalid energy in archive file");
    return 0;
  }
  // An e2 strictly between -1e8 and 1e8 selects e1. The energy line of writeArchive ends in 0.0,
  // so its first number is the one taken.
  mol->bestEnergy = (e2 > -1e8 && e2 < 1e8) ? e1 : e2;
  return 1;
}

}  // namespace ov::torsifind
