// molprobe: reads and converts molecule files through the core molecule
// library, as the main window's open and export do.
//   molprobe read FILE [--model N]   what the library read (below)
//   molprobe convert IN OUT          IN read, OUT written by its extension
// "read" prints "models n", "atoms n", one line per atom (index from 1,
// symbol, atomic number, x y z in Angstrom with four decimals, its charge
// from the file or "none"), "bonds n", one line per bond (the two atom
// indices from 1 and the order), "charges file" or "charges none", then
// "title", "charge", "multiplicity" and one "keywords" line per line of the
// keyword block.  A PDB file (.pdb, .ent) is read by models, model 1 unless
// --model says otherwise; another file is one model.  "convert" writes the
// file charges (electrostatic, else Mulliken, else natural) into a mol2
// file.  A file that cannot be read or written: "molprobe: cannot read
// FILE: reason" (or "cannot write"), exit 1.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abinitio/matrix/elements.h"
#include "outside/davizo/molecule.h"
#include "outside/davizo/prefs.h"

namespace dz = ov::davizo;

namespace {

int usage() {
  std::fprintf(stderr, "usage: molprobe read FILE [--model N] | molprobe convert IN OUT\n");
  return 1;
}

bool is_pdb(const std::string& path) {
  std::string e = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e == ".pdb" || e == ".ent";
}

// The first charge kind every atom of the molecule has, 0 when none.
int file_charge_kind(const dz::CMolecule& m) {
  if (m.NumberOfAtoms() == 0) return dz::CMiscPrefs::kChargeNone;
  const int kinds[] = {dz::CMiscPrefs::kChargeElectrostatic, dz::CMiscPrefs::kChargeMulliken,
                       dz::CMiscPrefs::kChargeNatural};
  for (int kind : kinds) {
    bool all = true;
    for (int i = 0; i < m.NumberOfAtoms() && all; ++i) {
      const double q = kind == 1 ? m.GetAtomElectrostatic(i) : kind == 2 ? m.GetAtomMulliken(i) : m.GetAtomNPA(i);
      all = q != dz::kNoCharge;
    }
    if (all) return kind;
  }
  return dz::CMiscPrefs::kChargeNone;
}

double file_charge(const dz::CMolecule& m, int kind, int i) {
  return kind == 1 ? m.GetAtomElectrostatic(i) : kind == 2 ? m.GetAtomMulliken(i) : m.GetAtomNPA(i);
}

// Reads path into m; the number of models, or 0 after a message.
int read_molecule(dz::CMolecule& m, const std::string& path, int model) {
  int models = 0;
  std::string reason;
  if (is_pdb(path)) {
    models = m.GetFromPDB(path, model);
    if (m.NumberOfAtoms() == 0) reason = m.GetError();
  } else if (m.ImportFromFile(path) != dz::kOk) {
    reason = m.GetError();
  } else {
    models = 1;
    if (model != 1) reason = "model " + std::to_string(model) + " of 1";
  }
  if (reason.empty()) return models;
  std::fprintf(stderr, "molprobe: cannot read %s: %s\n", path.c_str(), reason.c_str());
  return 0;
}

void print(const dz::CMolecule& m, int models) {
  std::printf("models %d\n", models);
  std::printf("atoms %d\n", m.NumberOfAtoms());
  const int kind = file_charge_kind(m);
  for (int i = 0; i < m.NumberOfAtoms(); ++i) {
    const dz::CAtom& a = m.GetAtom(i);
    const char* symbol = ov::matrix::element_symbol(a.z);
    std::printf("%d %s %d %.4f %.4f %.4f ", i + 1, symbol != nullptr ? symbol : "X", a.z, a.xyz[0], a.xyz[1],
                a.xyz[2]);
    if (kind != 0) std::printf("%.4f\n", file_charge(m, kind, i));
    else std::printf("none\n");
  }
  std::printf("bonds %d\n", m.NumberOfBonds());
  for (int i = 0; i < m.NumberOfBonds(); ++i)
    std::printf("%d %d %d\n", m.GetBond(i).a + 1, m.GetBond(i).b + 1, m.GetBond(i).order);
  std::printf("charges %s\n", kind != 0 ? "file" : "none");
  std::printf("title%s%s\n", m.GetTitle().empty() ? "" : " ", m.GetTitle().c_str());
  std::printf("charge %d\n", m.GetCharge());
  std::printf("multiplicity %d\n", m.GetMultiplicity());
  const std::string& k = m.GetKeywords();
  for (size_t start = 0; !k.empty() && start <= k.size();) {
    const size_t end = std::min(k.find('\n', start), k.size());
    std::printf("keywords %s\n", k.substr(start, end - start).c_str());
    start = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if ((a.size() == 2 || a.size() == 4) && a[0] == "read") {
    int model = 1;
    if (a.size() == 4) {
      char* end = nullptr;
      const long n = std::strtol(a[3].c_str(), &end, 10);
      if (a[2] != "--model" || end == a[3].c_str() || *end != '\0' || n < 1 || n > 1000000) return usage();
      model = static_cast<int>(n);
    }
    dz::CMolecule m("molprobe");
    const int models = read_molecule(m, a[1], model);
    if (models == 0) return 1;
    print(m, models);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (a.size() == 3 && a[0] == "convert") {
    dz::CMolecule m("molprobe");
    if (read_molecule(m, a[1], 1) == 0) return 1;
    dz::miscPrefs.m_chargeChoice = file_charge_kind(m);
    if (m.ExportToFile(a[2]) != dz::kOk) {
      std::fprintf(stderr, "molprobe: cannot write %s: %s\n", a[2].c_str(), m.GetError().c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}
