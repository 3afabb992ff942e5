// The document file: reading it on open, writing it on save
// (save_export.cpp decides when).
#include <unistd.h>

#include <filesystem>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/model/path_names.h"
#include "outside/davizo/card.h"
#include "outside/davizo/stream.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace dz = ov::davizo;
namespace st = ov::platform::storage;
namespace win = ov::platform::window;

namespace {

constexpr uint32_t kSettingsTag = 0xBD000140;
constexpr const char* kDocumentStream = "Document";
constexpr const char* kMoleculesStorage = "Molecules";
constexpr const char* kChartsStorage = "Charts";
constexpr const char* kPlotsStream = "Plots";
// {70480610-9E83-11D1-811F-00A0244A1BC8}, in the file's byte order.
constexpr st::ClassId kDocumentClass = {0x10, 0x06, 0x48, 0x70, 0x83, 0x9E, 0xD1, 0x11,
                                        0x81, 0x1F, 0x00, 0xA0, 0x24, 0x4A, 0x1B, 0xC8};

bool write_end_card(dz::CStream& stream) {
  dz::CCard end;
  end.Start(dz::CCard::kEndTag);
  return end.Write(stream);
}

}  // namespace

// ---- reading

bool CArborDoc::OpenMoleculesStorage(const std::string& basePath) {
  if (!m_pRootStorage) m_pRootStorage = dz::OpenStorage(basePath + kDocumentExtension);
  if (m_pRootStorage && !m_pMoleculesStorage) m_pMoleculesStorage = dz::OpenStorage(kMoleculesStorage, m_pRootStorage);
  if (!m_pMoleculesStorage) CloseStorage();
  return m_pMoleculesStorage != nullptr;
}

bool CArborDoc::ForEachMoleculeStorage(const std::function<void(const dz::StoragePtr&)>& call) {
  const auto entries = m_pMoleculesStorage->storage().list();
  if (!entries) return false;
  for (const st::Entry& e : *entries) {
    if (e.kind != st::Kind::Storage) continue;
    if (const dz::StoragePtr storage = dz::OpenStorage(e.name, m_pMoleculesStorage)) call(storage);
  }
  return true;
}

int CArborDoc::ReadDocumentFile(const std::string& basePath) {
  if (!OpenMoleculesStorage(basePath)) return kFailed;
  ReadDocumentSettings();
  m_sheet.GetFromStorage(m_pRootStorage);  // a file without "Sheet" has no sheet definition
  ReadCharts();
  const int result = ReadMolecules();
  if (result == kFailed) CloseStorage();
  return result;
}

int CArborDoc::ReadDocumentSettings() {
  dz::CStream in;
  if (!in.fopen(m_pRootStorage, kDocumentStream, "rb")) return kDone;  // older files: the defaults
  dz::CCard card;
  while (card.Read(in) == dz::CCard::ReadResult::Card && card.GetTag() != dz::CCard::kEndTag) {
    if (card.GetTag() != kSettingsTag) continue;
    int16_t v = 0;
    if (card.GetShort(v)) break;
    m_bCoupled = v;
    bool whole = false;
    if (!card.GetShort(v)) {
      m_bGlobalSurfaces = v;
      if (!card.GetShort(v)) {
        m_bGlobalCalculations = v;
        if (!card.GetShort(v)) {
          m_bGlobalModel = v;
          whole = true;
        }
      }
    }
    if (!whole) {
      // Cards older than Global Model: it followed Coupled then.
      m_bGlobalModel = m_bCoupled;
      break;
    }
  }
  return kDone;
}

int CArborDoc::ReadMolecules() {
  const bool listed = ForEachMoleculeStorage([this](const dz::StoragePtr& storage) {
    auto molecule = std::make_unique<CMolecule>(dz::GetStorageName(storage));
    // A storage that does not read leaves an empty molecule of its name,
    // and the reason in the error log.
    molecule->GetFromStorage(storage);
    m_molecules.push_back(std::move(molecule));
  });
  if (!listed) return kFailed;
  if (!m_molecules.empty()) SetActiveMolecule(m_molecules.front().get());
  return kDone;
}

int CArborDoc::ReadCharts() {
  const dz::StoragePtr charts = dz::OpenStorage(kChartsStorage, m_pRootStorage);
  dz::CStream in;
  if (!charts || !in.fopen(charts, kPlotsStream, "rb")) return kFailed;  // a document without plots
  // Plot cards name their curves by number among the curves of this stream.
  std::vector<CCurve*> curves;
  dz::CCard card;
  for (;;) {
    const dz::CCard::ReadResult r = card.Read(in);
    // A stream that ends between cards is whole, with or without the end
    // card (an empty one too).
    if (r == dz::CCard::ReadResult::StreamEnd) return kDone;
    if (r != dz::CCard::ReadResult::Card) break;
    const uint32_t tag = card.GetTag();
    if (tag == dz::CCard::kEndTag) return kDone;
    if (tag == CCurve::kCardTag) {
      auto curve = std::make_unique<CCurve>("");
      if (!curve->GetFromCard(card)) break;
      curves.push_back(curve.get());
      m_curves.push_back(std::move(curve));
    } else if (tag == CPlot::kCardXY || tag == CPlot::kCardXYZ) {
      auto plot = std::make_unique<CPlot>("", CPlot::kXY);
      if (!(tag == CPlot::kCardXY ? plot->GetFromCardXY(card, curves) : plot->GetFromCardXYZ(card, curves))) break;
      m_plots.push_back(std::move(plot));
    } else if (tag == CRegression::kCardTag) {
      auto fit = std::make_unique<CRegression>("");
      if (!fit->GetFromCard(card)) break;
      m_regressions.push_back(std::move(fit));
    }
    // Cards of any other tag are skipped.
  }
  win::MessageBox("Chart storage is corrupted.", win::MB_ICONERROR);
  return kFailed;
}

// ---- writing

int CArborDoc::WriteDocumentFile(const std::string& basePath) {
  const std::string path = basePath + kDocumentExtension;
  std::error_code ec;
  const bool created = !m_pRootStorage && !std::filesystem::exists(path, ec);
  // Writing a molecule clears its modified flags; a save that fails gives
  // them back, so that closing still asks to save.
  std::vector<uint32_t> modified;
  for (const auto& m : m_molecules) modified.push_back(m->GetModified());
  const auto failed = [&] {
    // Nothing was committed: the file is as it was, and a file this save
    // made goes again (removed while it is still locked).
    if (created && m_pRootStorage) unlink(dz::GetStorageName(m_pRootStorage).c_str());
    CloseStorage();
    for (size_t i = 0; i < m_molecules.size(); ++i) m_molecules[i]->SetModified(modified[i]);
    return kFailed;
  };
  if (!m_pRootStorage) m_pRootStorage = dz::OpenCreateStorage(path);
  if (!m_pRootStorage) return failed();
  // An open file must be open for writing: one read through the read-only
  // fallback is not.
  if (!m_pRootStorage->storage().writable()) return failed();
  if (!m_pMoleculesStorage) m_pMoleculesStorage = dz::OpenCreateStorage(kMoleculesStorage, m_pRootStorage);
  if (!m_pMoleculesStorage) return failed();
  st::Storage root = m_pRootStorage->storage();
  if (!root.set_class_id(kDocumentClass)) return failed();
  if (WriteDocumentSettings() != kDone) return failed();
  if (m_sheet.PutToStorage(m_pRootStorage) != kDone) return failed();
  if (WriteCharts() != kDone) return failed();
  const int result = WriteMolecules();
  if (result == kFailed) return failed();
  if (root.commit() != st::Status::Ok) return failed();
  m_updateFlags = 0;
  RefreshFrame();
  return result;
}

int CArborDoc::WriteDocumentSettings() {
  dz::CStream out;
  if (!out.fopen(m_pRootStorage, kDocumentStream, "wb")) return kFailed;
  dz::CCard card;
  card.Start(kSettingsTag);
  for (int32_t v : {m_bCoupled, m_bGlobalSurfaces, m_bGlobalCalculations, m_bGlobalModel})
    card.PutShort(static_cast<int16_t>(v));
  const bool ok = card.Write(out) && write_end_card(out);
  return out.fclose() && ok ? kDone : kFailed;
}

int CArborDoc::WriteCharts() {
  const dz::StoragePtr charts = dz::OpenCreateStorage(kChartsStorage, m_pRootStorage);
  dz::CStream out;
  if (!charts || !out.fopen(charts, kPlotsStream, "wb")) return kFailed;
  bool ok = true;
  // Curves first, numbered as they go, so that the plots after them can
  // name their curves by number.
  for (size_t i = 0; i < m_curves.size(); ++i) {
    m_curves[i]->SetSerial(static_cast<int32_t>(i));
    ok = ok && m_curves[i]->PutToCard(out);
  }
  for (const auto& plot : m_plots) ok = ok && plot->PutToCard(out);
  for (const auto& fit : m_regressions) ok = ok && fit->PutToCard(out);
  ok = ok && write_end_card(out);
  return out.fclose() && ok ? kDone : kFailed;
}

int CArborDoc::WriteMolecules() {
  const auto entries = m_pMoleculesStorage->storage().list();
  if (!entries) return kFailed;
  // Storages of molecules that left the document go with them.
  for (const st::Entry& e : *entries) {
    if (e.kind != st::Kind::Storage) continue;
    const bool kept = std::any_of(m_molecules.begin(), m_molecules.end(), [&](const auto& m) {
      return st::compare_names(m->GetStorageName(), e.name) == 0;
    });
    if (!kept && !dz::DeleteStorage(m_pMoleculesStorage, e.name)) return kFailed;
  }
  int result = kDone;
  for (auto& m : m_molecules) {
    dz::StoragePtr storage = m->GetStorage();
    if (!storage) storage = dz::OpenCreateStorage(m->GetStorageName(), m_pMoleculesStorage);
    if (!storage) return kFailed;
    const int r = m->PutToStorage(storage);
    if (r == kFailed) {
      m->Release();
      return kFailed;
    }
    if (r == kSavedUnsupported) result = kSavedUnsupported;
  }
  return result;
}

}  // namespace ov::benchtop
