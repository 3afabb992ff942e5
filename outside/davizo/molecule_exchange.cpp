// Modes, the view, the exchange file, reaction databases and the refresh
// after a job.
#include <cmath>
#include <cstring>

#include "outside/davizo/inputfile.h"
#include "outside/davizo/molecule.h"

namespace ov::davizo {

namespace {
// Writes the molecule's state, vibrations and atoms as records of an exchange file, reads a
// molecule record back, and reloads contents from a reaction database or job storage. Each writer
// opens one record, chains its writes through a flag so that the first failure stops the rest, and
// closes the record in either case. The record reader and the refresh fill a separate Contents and
// hand it over with take() only once everything has been read. PutToExchange and GetFromExchange
// must keep the same field order, as fields are read back by position.
constexpr int32_t kMaxElement = 118;
// Display bits of the state record.
constexpr uint64_t kStyleBits[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
constexpr uint64_t kFlagA = 64, kFlagB = 128;
// This is the index of 0x8 in kStyleBits, the style DrawScene also falls back to when no style bit
// is set.
constexpr int32_t kNoStyleCode = 3;
// An atom of the molecule record: its number and three doubles.
constexpr size_t kExchangeAtomBytes = 4 + 3 * 8;
}  // namespace

void CMolecule::AddMode(CMode mode) {
  m_contents.modes.push_back(std::move(mode));
  SetModified(1);
}

void CMolecule::ClearModes() {
  m_contents.modes.clear();
  SetModified(1);
}

void CMolecule::GetViewMatrix(double out[16]) const { std::memcpy(out, m_viewMatrix, sizeof m_viewMatrix); }
void CMolecule::SetViewMatrix(const double matrix[16]) { std::memcpy(m_viewMatrix, matrix, sizeof m_viewMatrix); }
void CMolecule::GetViewOffset(double out[3]) const { std::memcpy(out, m_viewOffset, sizeof m_viewOffset); }
void CMolecule::SetViewOffset(const double offset[3]) { std::memcpy(m_viewOffset, offset, sizeof m_viewOffset); }

// ---- The exchange file

int CMolecule::WriteMolState(CExchange& exchange) const {
  int32_t code = kNoStyleCode;
  // The lowest set bit wins. With m_show at 0x84 the loop stops at i = 2, flag A is written as 0
  // and flag B as 1.
  for (int32_t i = 0; i < 5; ++i)
    if (m_show & kStyleBits[i]) {
      code = i;
      break;
    }
  exchange.BeginRecord(kExchangeStateRecord);
  bool ok = exchange.WriteInteger(code) && exchange.WriteInteger((m_show & kFlagA) ? 1 : 0) &&
            exchange.WriteInteger((m_show & kFlagB) ? 1 : 0);
  for (double v : m_viewMatrix) ok = ok && exchange.WriteFloat(static_cast<float>(v));
  ok = ok && exchange.WriteCharString(m_contents.title);
  return exchange.EndRecord() && ok ? kOk : kFailed;
}

int CMolecule::WriteVibrationRec(CExchange& exchange) const {
  exchange.BeginRecord(kExchangeVibrationRecord);
  bool ok = exchange.WriteInteger(NumberOfModes());
  for (const CMode& mode : m_contents.modes)
    ok = ok && exchange.WriteCharString(mode.GetLabel().empty() ? mode.GetFrequency()
                                                                : mode.GetFrequency() + " " + mode.GetLabel());
  // Every mode gives as many vectors as the first, so that each takes m / n
  // on reading: the atom count.
  const size_t per = m_contents.atoms.size();
  ok = ok && exchange.WriteInteger(static_cast<int32_t>(per * m_contents.modes.size()));
  for (const CMode& mode : m_contents.modes)
    for (size_t k = 0; k < per; ++k) {
      // A mode with too few vectors is filled up with CVector{}, and surplus vectors are left out.
      // Three atoms and two modes give a count of 6 and 18 floats.
      const CVector v = k < mode.GetVectors().size() ? mode.GetVectors()[k] : CVector{};
      ok = ok && exchange.WriteFloat(static_cast<float>(v.x)) && exchange.WriteFloat(static_cast<float>(v.y)) &&
           exchange.WriteFloat(static_cast<float>(v.z));
    }
  return exchange.EndRecord() && ok ? kOk : kFailed;
}

int CMolecule::PutToExchange(CExchange& exchange, int number, const double centre[3], const double view[19]) const {
  const double* o = kDefaultExchangeOrientation;
  exchange.BeginRecord(kExchangeMoleculeRecord);
  bool ok = exchange.WriteInteger(number) && exchange.WriteCharString(m_name) &&
            exchange.WriteCharString(m_contents.title) && exchange.WriteInteger(m_contents.charge) &&
            exchange.WriteInteger(m_contents.multiplicity) && exchange.WriteInteger(NumberOfAtoms());
  for (const CAtom& a : m_contents.atoms) {
    const double p[3] = {a.xyz[0] - centre[0], a.xyz[1] - centre[1], a.xyz[2] - centre[2]};
    // The orientation is a rotation: its inverse is its transpose, so q = p O^T.
    double q[3];
    // Output c is the dot product of p with row c of O. DeltaRotate uses the columns, so turning q
    // by the same matrix gives p again.
    for (int c = 0; c < 3; ++c) q[c] = p[0] * o[4 * c] + p[1] * o[4 * c + 1] + p[2] * o[4 * c + 2];
    ok = ok && exchange.WriteInteger(a.z) && exchange.WriteDouble(q[0]) && exchange.WriteDouble(q[1]) &&
         exchange.WriteDouble(q[2]);
  }
  for (int i = 0; i < 19; ++i) ok = ok && exchange.WriteDouble(view[i]);
  return exchange.EndRecord() && ok ? kOk : kFailed;
}

int CMolecule::GetFromExchange(CExchange& exchange) {
  int32_t number = 0, n = 0;
  std::string name;
  Contents c;
  std::string reason;
  if (!exchange.ReadInteger(number) || !exchange.ReadCharString(name) || !exchange.ReadCharString(c.title) ||
      !exchange.ReadInteger(c.charge) || !exchange.ReadInteger(c.multiplicity) || !exchange.ReadInteger(n)) {
    reason = "the molecule record ends inside its header";
  } else if (n < 0 || static_cast<size_t>(n) > exchange.Remaining() / kExchangeAtomBytes) {
    reason = "the atom count " + std::to_string(n) + " does not fit in the file";
  } else {
    // The count was checked against the bytes left before this allocation. At 28 bytes an atom,
    // 100 bytes left admit at most 3 atoms.
    c.atoms.resize(static_cast<size_t>(n));
    for (CAtom& a : c.atoms) {
      if (!exchange.ReadInteger(a.z) || !exchange.ReadDouble(a.xyz[0]) || !exchange.ReadDouble(a.xyz[1]) ||
          !exchange.ReadDouble(a.xyz[2])) {
        reason = "the molecule record ends inside an atom";
        break;
      }
      if (a.z < 0 || a.z > kMaxElement) {
        reason = "an atomic number of " + std::to_string(a.z);
        break;
      }
      if (!std::isfinite(a.xyz[0]) || !std::isfinite(a.xyz[1]) || !std::isfinite(a.xyz[2])) {
        reason = "an atom without a finite position";
        break;
      }
    }
    // Reading the 19 view values moves past them and shows that the record is complete; they are
    // then dropped. Once a reason is set nothing more is read, so the first reason is the one
    // reported.
    double view[19];
    for (double& v : view)
      if (reason.empty() && !exchange.ReadDouble(v)) reason = "the molecule record ends inside its view";
  }
  if (!reason.empty()) {
    DeleteContents();
    return fail("damaged exchange record: " + reason);
  }
  m_name = name;
  take(std::move(c));
  m_error.clear();
  return kOk;
}

void CMolecule::SetupFromExchange(const double centre[3], const double block[19], const double orientation[16]) {
  (void)centre;
  (void)block;
  DeltaRotateGlobal(orientation);
  rebuild_entities();
}

// ---- Reaction databases

int CMolecule::GetFromReactionDB(CStream& stream) {
  // The name is saved across GetFromStream and put back on success and failure alike. The result
  // is 1 or 0, not kOk or kFailed.
  const std::string name = m_name;
  const int result = GetFromStream(stream);
  m_name = name;
  return result == kOk ? 1 : 0;
}

// ---- The refresh after a job

int CMolecule::RefreshFromStorage(const StoragePtr& storage) {
  if (storage) m_storage = storage;
  if (!m_storage) return fail("no storage to refresh from");
  CStream in;
  // Everything is read into c first, so a failed read leaves the present contents alone, although
  // m_storage may already be the new storage.
  Contents c;
  if (in.fopen(m_storage, "Input", "rb")) {
    const std::string reason = read_input_file(in, c);
    if (!reason.empty()) return fail("its Input does not read: " + reason);
    // take() replaces the contents as a whole, so the present modes are copied into c to outlast a
    // refresh from Input.
    c.modes = m_contents.modes;
  } else if (in.fopen(m_storage, "Molecule", "rb")) {
    // A scratch molecule does the reading, so a failure does not disturb this one. Molecule is
    // tried only when Input cannot be opened, not when Input fails to read.
    CMolecule scratch(m_name);
    if (scratch.GetFromStream(in) != kOk) return fail("its Molecule does not read");
    c = scratch.m_contents;
  } else {
    return fail("its storage holds neither Molecule nor Input");
  }
  take(std::move(c));
  m_error.clear();
  return kOk;
}

}  // namespace ov::davizo
