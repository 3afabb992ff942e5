#include "outside/davizo/openbabel_io.h"

#include <openbabel/atom.h>
#include <openbabel/bond.h>
#include <openbabel/generic.h>
#include <openbabel/mol.h>
#include <openbabel/obfunctions.h>
#include <openbabel/obconversion.h>
#include <openbabel/oberror.h>
#include <openbabel/obiter.h>
#include <strings.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace ov::davizo {

namespace {

// Sends what Open Babel reports while it lives (its log and anything it
// writes to standard error) to the error log, one line each.
class OpenBabelLog {
 public:
  OpenBabelLog() : m_previous(OpenBabel::obErrorLog.GetOutputStream()) {
    OpenBabel::obErrorLog.SetOutputStream(&m_text);
    OpenBabel::obErrorLog.SetOutputLevel(OpenBabel::obWarning);
    OpenBabel::obErrorLog.StartErrorWrap();
  }
  ~OpenBabelLog() {
    OpenBabel::obErrorLog.StopErrorWrap();
    OpenBabel::obErrorLog.SetOutputStream(m_previous);
    OpenBabel::obErrorLog.ClearLog();
    std::istringstream lines(m_text.str());
    for (std::string line; std::getline(lines, line);)
      if (line.find_first_not_of(" =*") != std::string::npos) LogError("Open Babel: " + line);
  }
  OpenBabelLog(const OpenBabelLog&) = delete;
  OpenBabelLog& operator=(const OpenBabelLog&) = delete;

 private:
  std::ostringstream m_text;
  std::ostream* m_previous;
};

// An odd electron count gives a doublet, an even one a singlet: the files
// read here say nothing about spin.
int lowest_multiplicity(const CMolecule::Contents& c) {
  long electrons = -c.charge;
  for (const CAtom& a : c.atoms) electrons += a.z;
  return electrons % 2 != 0 ? 2 : 1;
}

void from_openbabel(OpenBabel::OBMol& mol, CMolecule::Contents& out) {
  out = CMolecule::Contents{};
  out.title = mol.GetTitle();
  // Asking Open Babel for a charge it was not given makes it compute its
  // own (Gasteiger): only charges the file marked present are taken.
  const bool charged = mol.HasPartialChargesPerceived();
  bool mulliken = false;
  if (charged)
    if (auto* kind = dynamic_cast<OpenBabel::OBPairData*>(mol.GetData("PartialCharges")))
      mulliken = strncasecmp(kind->GetValue().c_str(), "MULLIKEN", 8) == 0;
  FOR_ATOMS_OF_MOL(a, mol) {
    CAtom atom;
    atom.z = static_cast<int32_t>(a->GetAtomicNum());
    atom.xyz[0] = a->GetX();
    atom.xyz[1] = a->GetY();
    atom.xyz[2] = a->GetZ();
    if (charged) (mulliken ? atom.mulliken : atom.electrostatic) = a->GetPartialCharge();
    out.atoms.push_back(atom);
  }
  FOR_BONDS_OF_MOL(b, mol) {
    out.bonds.push_back(CBond{static_cast<int32_t>(b->GetBeginAtomIdx()) - 1,
                              static_cast<int32_t>(b->GetEndAtomIdx()) - 1, static_cast<int32_t>(b->GetBondOrder())});
  }
  out.charge = mol.GetTotalCharge();
  out.multiplicity = lowest_multiplicity(out);
}

double chosen_charge(const CAtom& a, int kind) {
  const double q = kind == 1 ? a.electrostatic : kind == 2 ? a.mulliken : kind == 3 ? a.npa : 0.0;
  return q == kNoCharge ? 0.0 : q;
}

void to_openbabel(const CMolecule::Contents& in, int charge_kind, OpenBabel::OBMol& mol) {
  mol.BeginModify();
  for (const CAtom& a : in.atoms) {
    OpenBabel::OBAtom* atom = mol.NewAtom();
    atom->SetAtomicNum(a.z);
    atom->SetVector(a.xyz[0], a.xyz[1], a.xyz[2]);
  }
  for (const CBond& b : in.bonds) mol.AddBond(b.a + 1, b.b + 1, b.order);
  mol.EndModify();
  std::string title = in.title;  // SetTitle takes a reference to change
  mol.SetTitle(title);
  mol.SetTotalCharge(in.charge);
  mol.SetTotalSpinMultiplicity(static_cast<unsigned>(in.multiplicity > 0 ? in.multiplicity : 1));
  // No residues of Open Babel's guessing, and only the charges asked for:
  // both would otherwise be perceived while writing.
  mol.SetChainsPerceived();
  for (size_t i = 0; i < in.atoms.size(); ++i)
    mol.GetAtom(static_cast<int>(i) + 1)->SetPartialCharge(chosen_charge(in.atoms[i], charge_kind));
  mol.SetPartialChargesPerceived();
  auto* kind = new OpenBabel::OBPairData;
  kind->SetAttribute("PartialCharges");
  kind->SetValue(charge_kind == 2 ? "Mulliken" : "ESP");
  mol.SetData(kind);
}

// The charge-type line of a mol2 molecule record (its fourth line after
// "@<TRIPOS>MOLECULE") becomes NO_CHARGES: Open Babel has no way to say it.
void mark_no_charges(std::string& text) {
  size_t pos = text.find("@<TRIPOS>MOLECULE");
  for (int line = 0; pos != std::string::npos && line < 4; ++line) {
    pos = text.find('\n', pos);
    if (pos != std::string::npos) ++pos;
  }
  if (pos == std::string::npos) return;
  const size_t end = text.find('\n', pos);
  if (end != std::string::npos) text.replace(pos, end - pos, "NO_CHARGES");
}

}  // namespace

namespace {
// Where each molecule of the last file counted starts: the PDB loading reads
// a file model by model, and each call then parses one model instead of the
// whole file again.  The file must be unchanged (same inode, size and time).
struct FileIndex {
  std::string path, format;
  struct stat sb{};
  std::vector<std::streamoff> starts;
};
FileIndex g_index;

bool indexed(const std::string& path, const std::string& format, const struct stat& sb) {
  const struct stat& a = g_index.sb;
  return g_index.path == path && g_index.format == format && a.st_dev == sb.st_dev && a.st_ino == sb.st_ino &&
         a.st_size == sb.st_size && a.st_mtim.tv_sec == sb.st_mtim.tv_sec && a.st_mtim.tv_nsec == sb.st_mtim.tv_nsec;
}
}  // namespace

std::string openbabel_read(const std::string& path, const std::string& format, int index,
                           CMolecule::Contents& out, int* count) {
  out = CMolecule::Contents{};
  struct stat sb{};
  if (stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return "cannot open the file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open the file";
  OpenBabelLog log;
  OpenBabel::OBConversion conv;
  if (!conv.SetInFormat(format.c_str())) return "Open Babel has no " + format + " reader";
  // Open Babel's XYZ reader finds bonds while the molecule is still being
  // built, and then loses the coordinate block it made for that (a leak in
  // 3.1.1): it reads without bonds, and they are found afterwards.
  const bool xyz = format == "xyz";
  if (xyz) conv.AddOption("b", OpenBabel::OBConversion::INOPTIONS);
  const auto read = [&](OpenBabel::OBMol& m) {
    if (!conv.Read(&m)) return false;
    if (xyz) {
      m.ConnectTheDots();
      m.PerceiveBondOrders();
    }
    return true;
  };
  conv.SetInStream(&in);
  OpenBabel::OBMol mol;
  const int known = static_cast<int>(g_index.starts.size());
  if (count != nullptr && indexed(path, format, sb) && index >= 1 && index <= known) {
    in.seekg(g_index.starts[static_cast<size_t>(index - 1)]);
    if (read(mol) && mol.NumAtoms() > 0) {
      from_openbabel(mol, out);
      *count = known;
      return {};
    }
    in.clear();
    in.seekg(0);
    conv.SetInStream(&in);
  }
  std::vector<std::streamoff> starts;
  for (std::streamoff at = in.tellg(); read(mol); at = in.tellg()) {
    if (mol.NumAtoms() == 0) continue;
    starts.push_back(at);
    if (static_cast<int>(starts.size()) == index) from_openbabel(mol, out);
    if (count == nullptr && static_cast<int>(starts.size()) == index) break;
  }
  const int found = static_cast<int>(starts.size());
  if (count != nullptr) {
    *count = found;
    g_index = FileIndex{path, format, sb, std::move(starts)};
  }
  if (found == 0) return "no atoms in the file";
  if (index < 1 || index > found)
    return count != nullptr ? "model " + std::to_string(index) + " of " + std::to_string(found) : "no such molecule";
  return {};
}

std::string openbabel_write(const std::string& path, const std::string& format, const CMolecule::Contents& in,
                            int charge_kind) {
  if (in.atoms.empty()) return "the molecule has no atoms";
  std::string text;
  {
    OpenBabelLog log;
    OpenBabel::OBMol mol;
    const bool mol2 = format == "mol2";
    to_openbabel(in, mol2 ? charge_kind : 0, mol);
    // A converter of its own for every file: one that wrote before goes on
    // numbering (a PDB file would begin with "MODEL 2").
    OpenBabel::OBConversion conv;
    if (!conv.SetOutFormat(format.c_str())) return "Open Babel has no " + format + " writer";
    std::ostringstream os;
    if (!conv.Write(&mol, &os)) return "Open Babel could not write the molecule";
    text = os.str();
    if (mol2 && charge_kind == 0) mark_no_charges(text);
  }
  if (!write_whole_file(path, text)) return "cannot write the file";
  return {};
}

int openbabel_grow_hydrogens(CMolecule::Contents& c) {
  OpenBabelLog log;
  OpenBabel::OBMol mol;
  to_openbabel(c, 0, mol);
  FOR_ATOMS_OF_MOL(a, mol) OpenBabel::OBAtomAssignTypicalImplicitHydrogens(&*a);
  const unsigned before = mol.NumAtoms();
  if (!mol.AddHydrogens()) return 0;
  for (unsigned i = before + 1; i <= mol.NumAtoms(); ++i) {
    const OpenBabel::OBAtom* h = mol.GetAtom(static_cast<int>(i));
    CAtom atom;
    atom.z = static_cast<int32_t>(h->GetAtomicNum());
    atom.xyz[0] = h->GetX();
    atom.xyz[1] = h->GetY();
    atom.xyz[2] = h->GetZ();
    c.atoms.push_back(atom);
  }
  FOR_BONDS_OF_MOL(b, mol) {
    if (b->GetBeginAtomIdx() <= before && b->GetEndAtomIdx() <= before) continue;  // one of the bonds there were
    c.bonds.push_back(CBond{static_cast<int32_t>(b->GetBeginAtomIdx()) - 1,
                            static_cast<int32_t>(b->GetEndAtomIdx()) - 1, static_cast<int32_t>(b->GetBondOrder())});
  }
  return static_cast<int>(mol.NumAtoms() - before);
}

}  // namespace ov::davizo
