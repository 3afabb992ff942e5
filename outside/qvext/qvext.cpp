// The generic import plug-in.  It takes MDL SD files, XYZ files, CML files
// and MDL mol files (a "V2000" or "V3000" counts line), reads them with Open
// Babel, and writes each molecule as the text of a job input file: the
// keyword line "RHF STO-3G", the title, charge and multiplicity, one line
// "Z x y z" per atom (Angstrom, six decimals, whatever the locale), then
// "ENDCART".  The molecule's name is its title.
#include <openbabel/atom.h>
#include <openbabel/mol.h>
#include <openbabel/obconversion.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string lower_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e;
}

// The Open Babel format of a file this plug-in takes; empty for the others.
std::string format_of(const std::string& path) {
  const std::string e = lower_extension(path);
  if (e == "sdf" || e == "sd") return "sdf";
  if (e == "xyz") return "xyz";
  if (e == "cml") return "cml";
  if (e == "mol") {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int i = 0; i < 4 && std::getline(in, line); ++i) {
    }
    if (in && (line.find("V2000") != std::string::npos || line.find("V3000") != std::string::npos)) return "mol";
  }
  return {};
}

std::string fixed6(double v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
  return std::string(buffer, r.ptr);
}

std::string input_text(OpenBabel::OBMol& mol) {
  std::string title = mol.GetTitle();
  std::replace(title.begin(), title.end(), '\n', ' ');
  std::replace(title.begin(), title.end(), '\r', ' ');
  std::string text = "RHF STO-3G\n" + title + "\n" + std::to_string(mol.GetTotalCharge()) + " " +
                     std::to_string(mol.GetTotalSpinMultiplicity()) + "\n";
  for (OpenBabel::OBAtomIterator it = mol.BeginAtoms(); it != mol.EndAtoms(); ++it) {
    OpenBabel::OBAtom* a = *it;
    text += std::to_string(a->GetAtomicNum()) + " " + fixed6(a->GetX()) + " " + fixed6(a->GetY()) + " " +
            fixed6(a->GetZ()) + "\n";
  }
  return text + "ENDCART\n";
}

// The file being read: one at a time, from the first read to the close.
struct Reading {
  std::string path;
  std::ifstream in;
  OpenBabel::OBConversion conversion;
  bool ended = false;
};
std::unique_ptr<Reading> reading;

bool start(const std::string& path) {
  const std::string format = format_of(path);
  if (format.empty()) return false;
  auto r = std::make_unique<Reading>();
  r->path = path;
  r->in.open(path, std::ios::binary);
  if (!r->in || !r->conversion.SetInFormat(format.c_str())) return false;
  // Open Babel 3.1.1's XYZ reader loses the coordinates it made to find
  // bonds; the input text needs none.
  if (format == "xyz") r->conversion.AddOption("b", OpenBabel::OBConversion::INOPTIONS);
  r->conversion.SetInStream(&r->in, false);
  reading = std::move(r);
  return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int GenericType(const char* path) {
  return path && !format_of(path).empty() ? 1 : 0;
}

__attribute__((visibility("default"))) int GenericRead(const char* path, char* buffer, int size, char* name,
                                                       int nameSize) {
  if (!path || !buffer || !name || size <= 0 || nameSize <= 0) return 0;
  if ((!reading || reading->path != path) && !start(path)) return 0;
  OpenBabel::obErrorLog.StopLogging();  // the reader's warnings are no business of the program's user
  while (!reading->ended) {
    OpenBabel::OBMol mol;
    if (!reading->conversion.Read(&mol)) {
      reading->ended = true;
      break;
    }
    if (mol.NumAtoms() == 0) continue;
    const std::string text = input_text(mol);
    const std::string title = mol.GetTitle();
    // A molecule that does not fit is skipped whole.
    if (text.size() >= static_cast<size_t>(size) || title.size() >= static_cast<size_t>(nameSize)) continue;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    std::memcpy(name, title.c_str(), title.size() + 1);
    return 1;
  }
  return 0;
}

__attribute__((visibility("default"))) void GenericClose() { reading.reset(); }

}  // extern "C"
