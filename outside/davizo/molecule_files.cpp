// Import and export of molecule files: the job input file by the library's
// own reader and writer, the other formats through Open Babel.
#include <algorithm>
#include <cctype>
#include <utility>

#include "outside/davizo/molecule.h"
#include "outside/davizo/openbabel_io.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/stream.h"

namespace ov::davizo {

namespace {

constexpr const char* kInputFormat = "ovinput";
constexpr size_t kSniffBytes = 1 << 20;  // what is looked at to tell a file by its contents

// The extension from the last '.' of the file name, lower-cased; empty
// without one.
std::string extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string first_word(const std::string& line) {
  const size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return upper(line.substr(b, line.find_first_of(" \t", b) - b));
}

// The reader of a file whose extension names none: a job input file (a
// keyword line, two more lines, then an ENDCART line), SYBYL mol2 (a line
// beginning "@<TRIPOS>"), or PDB (an ATOM or HETATM record).  Empty when
// none fits.
std::string format_by_contents(const std::string& path) {
  CStream file;
  if (!file.fopen(path, "rb")) return {};
  std::string head(kSniffBytes, '\0');
  head.resize(file.Read(head.data(), head.size()));
  CStream in;
  in.fopen(head.data(), "r", head.size());
  std::string line;
  enum { Header, Skip1, Skip2, Body, NotInput } state = Header;
  bool input = false, mol2 = false, pdb = false;
  while (in.ReadLine(line)) {
    const std::string w = first_word(line);
    if (state == Header) {
      if (!w.empty() && w != "C") state = Skip1;
    } else if (state == Skip1) {
      state = Skip2;
    } else if (state == Skip2) {
      state = Body;
    } else if (state == Body && w == "ENDCART") {
      input = true;
    } else if (state == Body && (w == "ENDPAR" || w == "ENDZMA")) {
      state = NotInput;  // a Z-matrix or parameter block, which no reader here takes
    }
    if (line.compare(0, 9, "@<TRIPOS>") == 0) mol2 = true;
    const std::string record = upper(line.substr(0, 6));
    if (record == "ATOM  " || record == "HETATM") pdb = true;
    if (input) break;
  }
  if (input) return kInputFormat;
  if (mol2) return "mol2";
  if (pdb) return "pdb";
  return {};
}

std::string import_format(const std::string& path) {
  const std::string e = extension(path);
  if (e == ".ovinput") return kInputFormat;
  if (e == ".mol2" || e == ".mo2" || e == ".ml2" || e == ".sy2") return "mol2";
  if (e == ".pdb" || e == ".ent") return "pdb";
  if (e == ".sdf" || e == ".sd") return "sdf";
  if (e == ".xyz") return "xyz";
  return format_by_contents(path);
}

}  // namespace

// The first molecule of a document file; the name stays and no storage is
// kept.
int CMolecule::ImportFromDocument(const std::string& path) {
  const StoragePtr root = OpenStorage(path);
  const StoragePtr molecules = root ? OpenStorage("Molecules", root) : nullptr;
  const auto entries = molecules ? molecules->storage().list() : std::nullopt;
  if (!entries) {
    DeleteContents();
    return fail("the document file has no list of molecules");
  }
  for (const ov::platform::storage::Entry& e : *entries) {
    if (e.kind != ov::platform::storage::Kind::Storage) continue;
    const std::string name = m_name;
    const int result = GetFromStorage(OpenStorage(e.name, molecules));
    m_name = name;
    Release();
    return result;
  }
  DeleteContents();
  return fail("the document file holds no molecule");
}

int CMolecule::ImportFromFile(const std::string& path) {
  if (IsStorageFile(path) == 0) return ImportFromDocument(path);
  CStream in;
  if (!in.fopen(path, "rb")) {
    DeleteContents();
    return fail("cannot open the file");
  }
  const std::string format = import_format(path);
  if (format.empty()) {
    DeleteContents();
    return fail("not a molecule file of a format this program reads");
  }
  if (format == kInputFormat) return ReadInput(in) != 0 ? kOk : kFailed;
  Contents c;
  const std::string reason = openbabel_read(path, format, 1, c, nullptr);
  if (!reason.empty()) {
    DeleteContents();
    return fail(reason);
  }
  take(std::move(c));
  m_error.clear();
  return kOk;
}

int CMolecule::GetFromPDB(const std::string& path, int model) {
  Contents c;
  int models = 0;
  const std::string reason = openbabel_read(path, "pdb", model, c, &models);
  if (!reason.empty()) {
    DeleteContents();
    fail(reason);
    return models;
  }
  take(std::move(c));
  m_error.clear();
  return models;
}

int CMolecule::ExportToFile(const std::string& path) const {
  const std::string e = extension(path);
  if (e == ".ovinput") return PutToFile(path.substr(0, path.size() - e.size()));
  // The job's texts: the molecule's stream, byte for byte.
  for (const auto& [ending, stream] : {std::pair{".txt", "Output"}, std::pair{".ovarchive", "Archive"},
                                       std::pair{".ovproparc", "PropertyArchive"}}) {
    if (e != ending) continue;
    CStream in;
    if (!m_storage || !in.fopen(m_storage, stream, "rb")) return fail(std::string("the molecule has no ") + stream);
    std::string bytes;
    char block[4096];
    for (size_t n; (n = in.Read(block, sizeof block)) > 0;) bytes.append(block, n);
    if (!write_whole_file(path, bytes)) return fail("cannot write " + path);
    m_error.clear();
    return kOk;
  }
  std::string format;
  if (e == ".mo2" || e == ".mol2") format = "mol2";
  else if (e == ".pdb") format = "pdb";
  else if (e == ".sdf") format = "sdf";
  else if (e == ".xyz") format = "xyz";
  else if (e == ".mac") format = "mmod";
  else return fail("no writer for files of the type \"" + e + "\"");
  const std::string reason = openbabel_write(path, format, m_contents, miscPrefs.m_chargeChoice);
  if (!reason.empty()) return fail(reason);
  m_error.clear();
  return kOk;
}

}  // namespace ov::davizo
