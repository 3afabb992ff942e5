// The exchange file (".oxf"): a document's molecules, the display state of
// its active molecule and the modes of a single molecule, written for other
// programs and read back.  Every count read is checked against the bytes
// the file has left (CExchange) before anything is made from it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "benchtop/app/arbor_app.h"
#include "benchtop/document/arbor_doc.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/exchange.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace win = ov::platform::window;

namespace {

constexpr char kMagic[4] = {'S', 'a', 'n', 'i'};
constexpr int32_t kVersion = 1;
constexpr int32_t kMaxModes = 1000;
// Indexed by the code of a state record, so code 2 gives bit 0x4; the reader checks that the code
// is 0 to 4 before it looks here.
constexpr uint64_t kStyleBits[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
constexpr uint64_t kOtherStyleBit = 0x8;
constexpr uint64_t kFlagABit = 64, kFlagBBit = 128;
// A vector is three 4-byte floats; dividing the bytes left by this bounds a vector count before
// the loop trusts it.
constexpr size_t kVectorBytes = 12;

void damaged(const char* text = "The oxf file is damaged.") { win::MessageBox(text, win::MB_ICONERROR); }

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  // Without this test, blank text would pass npos to substr, which throws.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A mode's description: frequency, label, and "(imaginary)" after them for
// a negative frequency.
dz::CMode mode_of(const std::string& description) {
  const std::string text = trim(description);
  const size_t first = text.find(' ');
  if (first == std::string::npos) return dz::CMode(text, "");
  std::string frequency = text.substr(0, first);
  const std::string rest = text.substr(first + 1);
  const size_t second = rest.find(' ');
  if (second == std::string::npos) return dz::CMode(frequency, rest);
  // The sign is kept in words in the file and put back here: "345.6 B2 (imaginary)" splits into
  // "345.6" and "B2 (imaginary)", and the mode becomes "-345.6" with label "B2".
  if (rest.find("(imaginary)", second) != std::string::npos) frequency = "-" + frequency;
  return dz::CMode(frequency, rest.substr(0, second));
}

bool has_digit(const std::string& s) {
  // The bytes are taken as unsigned because isdigit is undefined for a negative char, as in a name
  // with non-ASCII letters.
  for (unsigned char c : s)
    if (std::isdigit(c)) return true;
  return false;
}

}  // namespace

// Each molecule's centroid is weighted by the count it returns, so the sum divided by the total is
// the centroid over all atoms. With no atoms, out is set to zeros and 0 is returned.
int CArborDoc::GetAlignedCentroid(double out[3]) const {
  double sum[3] = {0, 0, 0};
  int total = 0;
  for (const auto& m : m_molecules) {
    double c[3];
    const int n = m->GetAlignedCentroid(c);
    for (int k = 0; k < 3; ++k) sum[k] += c[k] * n;
    total += n;
  }
  for (int k = 0; k < 3; ++k) out[k] = total > 0 ? sum[k] / total : 0.0;
  return total;
}

int CArborDoc::WriteExchangeFile(const std::string& basePath, const double view[19]) {
  // Tested before the file is opened, so a document without an active molecule touches nothing on
  // disk.
  if (!m_pActiveMolecule) return kFailed;
  const std::string path = basePath + ".oxf";
  dz::CExchange out;
  if (!out.Open(path, "wb")) {
    win::MessageBox("Cannot open file \"" + path + "\" to write.", win::MB_ICONERROR);
    return kFailed;
  }
  bool ok = out.WriteBytes(kMagic, 4) && out.WriteInteger(kVersion);
  ok = ok && m_pActiveMolecule->WriteMolState(out) == dz::kOk;
  // Modes are written only for a lone molecule with at least two of them, and before that
  // molecule, because the reader holds modes for the next molecule record. A single mode is left
  // out.
  if (ok && m_molecules.size() == 1 && m_molecules.front()->NumberOfModes() > 1)
    ok = m_molecules.front()->WriteVibrationRec(out) == dz::kOk;
  double c[3];
  GetAlignedCentroid(c);
  // Molecules are numbered from 1 and share the one centroid c, which keeps their positions
  // relative to each other. The first failure ends the loop through ok.
  for (size_t i = 0; ok && i < m_molecules.size(); ++i)
    ok = m_molecules[i]->PutToExchange(out, static_cast<int>(i) + 1, c, view) == dz::kOk;
  if (!ok) {
    out.Abandon();  // the old file stays as it was
    return kFailed;
  }
  // Success depends on Close as well as on the writes before it.
  return out.Close() ? kDone : kFailed;
}

int CArborDoc::ReadExchangeFile(const std::string& basePath) {
  m_name = UniqueDocumentName(GetFullPathNoExtension(basePath + ".oxf"));
  m_bCoupled = 1;
  if (!m_exchange.Open(basePath + ".oxf", "rb")) {
    win::MessageBox("Cannot open the Document.", win::MB_ICONERROR);
    return kFailed;
  }
  // Closes m_exchange on every return below; it is a member, so it would otherwise stay open after
  // this call.
  struct Closer {
    dz::CExchange& x;
    ~Closer() { x.Close(); }
  } closer{m_exchange};
  dz::CExchange& in = m_exchange;
  char magic[4];
  if (!in.ReadBytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) {
    win::MessageBox("The oxf file is not a valid exchange file.", win::MB_ICONERROR);
    return kFailed;
  }
  int32_t version = 0;
  if (!in.ReadInteger(version)) {
    damaged();
    return kFailed;
  }
  if (version != kVersion) {
    char text[80];
    std::snprintf(text, sizeof text, "Unable to open a version %d exchange file.", version);
    win::MessageBox(text, win::MB_ICONERROR);
    return kFailed;
  }
  // The reader state: the last state record's model bit and flags, and the
  // modes of the last vibration record waiting for their molecule.
  uint64_t modelBit = 0;
  bool flagA = false, flagB = false;
  // Modes come before their molecule in the file, so they wait here until the next molecule record
  // takes them.
  std::vector<dz::CMode> pending;
  int counter = 1;
  int32_t kind = 0;
  uint32_t bytes = 0;
  if (!in.ReadRecordHeader(kind, bytes)) {
    damaged();
    return kFailed;
  }
  // Each pass handles one record, whose header has already been read. The size in the header is
  // not used to skip, so each branch must read its record to the end or the next header is taken
  // from the wrong place. Only the end record leads to kDone.
  for (;;) {
    if (kind == dz::kExchangeStateRecord) {
      int32_t code = 0, a = 0, b = 0;
      float matrix[16];
      std::string title;
      bool ok = in.ReadInteger(code) && in.ReadInteger(a) && in.ReadInteger(b);
      // The matrix and title are read to move past them; the code and the two flags are what later
      // molecules take from this record.
      for (float& v : matrix) ok = ok && in.ReadFloat(v);
      if (!ok || !in.ReadCharString(title)) {
        damaged();
        return kFailed;
      }
      // Code 2 gives 0x4, while -1 or 7 falls back to 0x8 instead of indexing outside the table.
      modelBit = code >= 0 && code < 5 ? kStyleBits[code] : kOtherStyleBit;
      flagA = a != 0;
      flagB = b != 0;
    } else if (kind == dz::kExchangeTextRecord) {
      std::string text;
      if (!in.ReadCharString(text)) {
        damaged();
        return kFailed;
      }
    } else if (kind == dz::kExchangeVibrationRecord) {
      int32_t n = 0;
      if (!in.ReadInteger(n)) {
        damaged();
        return kFailed;
      }
      // Exactly 1000 modes pass. This comes before the check against the bytes left, so 1001 gets
      // its own message even in a file that ends right after the count.
      if (n > kMaxModes) {
        damaged("The oxf file is damaged.\nMore than 1000 vibrations detected.");
        return kFailed;
      }
      // Each description takes four bytes at the least.
      if (n < 0 || static_cast<size_t>(n) > in.Remaining() / 4) {
        damaged();
        return kFailed;
      }
      // A second vibration record before any molecule replaces the modes of the first.
      pending.clear();
      for (int32_t i = 0; i < n; ++i) {
        std::string description;
        if (!in.ReadCharString(description)) {
          damaged();
          return kFailed;
        }
        pending.push_back(mode_of(description));
      }
      int32_t m = 0;
      // The sign is tested before the cast, since a negative count would turn into a huge size_t.
      if (!in.ReadInteger(m) || m < 0 || static_cast<size_t>(m) > in.Remaining() / kVectorBytes) {
        damaged();
        return kFailed;
      }
      // Every vector is read, so that the next header stays in step; each
      // mode takes m / n of them.
      const int32_t per = n > 0 ? m / n : 0;
      for (int32_t k = 0; k < m; ++k) {
        float x = 0, y = 0, z = 0;
        if (!in.ReadFloat(x) || !in.ReadFloat(y) || !in.ReadFloat(z)) {
          damaged();
          return kFailed;
        }
        // With n = 3 and m = 7, per is 2: vectors 0 and 1 go to mode 0, 2 and 3 to mode 1, 4 and 5
        // to mode 2, and vector 6 gives index 3 and is dropped. When m is less than n, per is 0
        // and the first test prevents a division by zero.
        if (per > 0 && k / per < n) pending[static_cast<size_t>(k / per)].AddVector({x, y, z});
      }
    } else if (kind == dz::kExchangeMoleculeRecord) {
      char name[32];
      std::snprintf(name, sizeof name, "Molecule%03d", counter++);
      auto molecule = std::make_unique<CMolecule>(name);
      // The style bits are cleared first so that the molecule ends up with only the one from the
      // last state record.
      molecule->ClearShow(kModelStyleMask);
      molecule->SetShow(modelBit);
      flagA ? molecule->SetShow(kFlagABit) : molecule->ClearShow(kFlagABit);
      flagB ? molecule->SetShow(kFlagBBit) : molecule->ClearShow(kFlagBBit);
      // Taken before the move below, which leaves the unique_ptr empty.
      CMolecule* added = molecule.get();
      m_molecules.push_back(std::move(molecule));
      SetActiveMolecule(added);
      // On failure the molecule is already in m_molecules, so the caller must discard the document
      // rather than use it half read.
      if (added->GetFromExchange(in) != dz::kOk) {
        damaged();
        return kFailed;
      }
      for (dz::CMode& mode : pending) added->AddMode(std::move(mode));
      pending.clear();
    } else if (kind == dz::kExchangeEndRecord) {
      double c[3];
      // Computed once, after the last molecule is in, so that every molecule is set up about the
      // same centre.
      GetAlignedCentroid(c);
      const double block[19] = {};
      const CArborApp* app = GetArborApp();
      const double* orientation =
          app ? app->m_exchangeOrientation.data() : CArborApp::kDefaultExchangeOrientation.data();
      for (const auto& m : m_molecules) m->SetupFromExchange(c, block, orientation);
      // The frames of a trajectory are named by their numbers.
      const bool frames = !m_molecules.empty() && std::all_of(m_molecules.begin(), m_molecules.end(),
                                                              [](const auto& m) { return has_digit(m->GetName()); });
      // Every name must hold a digit: Molecule001 to Molecule003 become "Frame: 1" to "Frame: 3",
      // but one "Water" among them leaves all names alone.
      if (frames)
        for (size_t i = 0; i < m_molecules.size(); ++i)
          m_molecules[i]->SetName("Frame: " + std::to_string(i + 1));
      // Each molecule became active as it was read; this goes back to the first.
      if (!m_molecules.empty()) SetActiveMolecule(m_molecules.front().get());
      return kDone;
    } else {
      damaged();
      return kFailed;
    }
    // A file that stops without an end record fails here, even if every record before it was
    // whole.
    if (!in.ReadRecordHeader(kind, bytes)) {
      damaged();
      return kFailed;
    }
  }
}

}  // namespace ov::benchtop
