// Files that sit beside the document: an old per-molecule file set (input,
// output, archive, property archive and graphics files of one base name),
// copied into a new document, and a scene list, a text file naming several
// documents each with its placement.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>

#include "benchtop/app/arbor_app.h"
#include "benchtop/app/main_frame.h"
#include "benchtop/document/vecmat.h"
#include "benchtop/io/old_files.h"
#include "benchtop/model/path_names.h"
#include "benchtop/view/viewer_wnd.h"
#include "graphics/common/graphic_tags.h"
#include "outside/davizo/prefs.h"
#include "outside/davizo/stream.h"
#include "platform/paths/paths.h"
#include "platform/storage/storage.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_box.h"

namespace ov::benchtop {

namespace st = ov::platform::storage;
namespace win = ov::platform::window;
using ov::davizo::miscPrefs;

namespace {

constexpr const char* kGraphicSuffix = ".ovgraphic";
constexpr unsigned kConvertFlags = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY | win::OFN_PATHMUSTEXIST |
                                   win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;

// The text files of an old set and the streams they become.
constexpr struct {
  const char* suffix;
  const char* stream;
} kTextFiles[] = {
    {".ovinput", "Input"}, {".txt", "Output"}, {".ovarchive", "Archive"}, {".ovproparc", "PropertyArchive"}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool read_whole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool put_stream(const st::Storage& parent, const std::string& name, const std::string& bytes) {
  const std::unique_ptr<st::Stream> s = parent.create_stream(name);
  return s && s->write(bytes.data(), bytes.size());
}

// The old set B's graphics files (B + "_" + tag + ".ovgraphic"), in the
// order of their numbers, as the file set converter orders them.
std::vector<std::string> graphics_files(const std::string& B) {
  const std::string folder = GetFolder(B), N = B.substr(B.rfind('/') == std::string::npos ? 0 : B.rfind('/') + 1);
  std::vector<std::string> names = ov::platform::find_files(folder, N + "_", kGraphicSuffix);
  const size_t prefix = N.size() + 1, suffix = std::strlen(kGraphicSuffix);
  const auto tag = [&](const std::string& name) { return name.substr(prefix, name.size() - prefix - suffix); };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return ov::graphics::graphic_tag_before(tag(a), tag(b));
  });
  for (std::string& n : names) n = ov::platform::join_path(folder.empty() ? "." : folder, n);
  return names;
}

// Writes the old set B as a new document at `temp`: false at the first
// storage failure.
bool write_old_set(const std::string& B, const std::string& temp) {
  st::Storage root = st::create_document(temp);
  if (!root) return false;
  const st::Storage molecules = root.create_storage("Molecules");
  const st::Storage molecule = molecules ? molecules.create_storage("Molecule1") : st::Storage();
  if (!molecule) return false;
  for (const auto& f : kTextFiles) {
    std::string bytes;
    if (!read_whole(B + f.suffix, bytes)) continue;  // a file the set does not have
    if (!put_stream(molecule, f.stream, bytes)) return false;
  }
  const st::Storage graphics = molecule.create_storage("Graphics");
  if (!graphics) return false;
  int count = 0;
  for (const std::string& file : graphics_files(B)) {
    std::string bytes;
    if (!read_whole(file, bytes)) continue;
    if (!put_stream(graphics, "Graphic" + std::to_string(++count), bytes)) return false;
  }
  return root.commit() == st::Status::Ok;
}

// A hidden, free name beside `target` for the document being made.
std::string temporary_beside(const std::string& target) {
  const std::string folder = GetFolder(target);
  std::string pattern = (folder.empty() ? std::string(".") : folder) + "/.orvane-convert-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  close(fd);
  return name.data();
}

// Whole numbers in the C locale, whatever the program's locale: exactly
// `count` of them from the start of `line` (more are ignored), else false.
bool read_numbers(const std::string& line, double* out, int count) {
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (int i = 0; i < count; ++i) {
    while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
    if (at < end && *at == '+') ++at;
    const auto [next, ec] = std::from_chars(at, end, out[i]);
    if (ec != std::errc()) return false;
    at = next;
  }
  return true;
}

}  // namespace

double FitSceneZoom(const double x[2], const double y[2], double left, double right, double bottom, double top) {
  double zoom = 1.0;
  if (x[0] < left) zoom = left / x[0];
  if (zoom * x[1] > right) zoom = right / x[1];
  if (zoom * y[0] < bottom) zoom = bottom / y[0];
  if (zoom * y[1] > top) zoom = top / y[1];
  return zoom * 0.9;
}

void CArborApp::FitViewToScene(const double x[2], const double y[2]) {
  CViewerWnd* viewer = m_pMainFrame ? m_pMainFrame->m_pViewer : nullptr;
  if (!viewer || viewer->ClientWidth() <= 0 || viewer->ClientHeight() <= 0) return;
  double box[4];
  CViewerWnd::OrthoBox(viewer->ClientWidth(), viewer->ClientHeight(), box);
  viewer->SetZoom(FitSceneZoom(x, y, box[0], box[1], box[2], box[3]));
}

int CArborApp::ConvertOldFileSet(const std::string& path, std::string& converted) {
  const std::string B = StripExtension(path);
  if (win::MessageBox(path + " is an old style orvane molecule.\nThis data will be copied into a " +
                          miscPrefs.m_productName + " document.\nThe original molecule files will be unchanged.",
                      win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDOK)
    return win::IDCANCEL;
  const std::string proposal =
      GetFolder(path) + "/" + MakeUniqueDocumentName(GetFullPathNoExtension(path)) + kDocumentExtension;
  const std::optional<std::string> chosen = win::FileDialog(false, "orvane", proposal, kConvertFlags,
                                                            miscPrefs.m_productName + " Doc's (*.orvane)|*.orvane|",
                                                            miscPrefs.m_defaultFolder);
  if (!chosen) return win::IDCANCEL;
  std::string target = *chosen;
  if (lower(target).size() >= 4 && lower(target).compare(target.size() - 4, 4, ".orv") == 0) target += "ane";
  // The document is made beside the target and takes its name only when it
  // is whole: a failure leaves no file, and an old target as it was.
  const std::string temp = temporary_beside(target);
  if (temp.empty() || !write_old_set(B, temp) || rename(temp.c_str(), target.c_str()) != 0) {
    if (!temp.empty()) unlink(temp.c_str());
    win::MessageBox("Cannot open the document to save.", win::MB_ICONERROR);
    return win::IDCANCEL;
  }
  converted = target;
  return win::IDOK;
}

CArborDoc* CArborApp::OpenSceneList(const std::string& path) {
  // Whole lines (a CR before the LF dropped); only a file that begins
  // "Ruva" is read on.
  ov::davizo::CStream in;
  std::string line;
  if (!in.fopen(path, "rb") || !in.ReadLine(line) || lower(line.substr(0, 4)) != "ruva") return nullptr;
  std::vector<std::string> lines{line};
  while (in.ReadLine(line)) lines.push_back(line);

  const std::string folder = GetFolder(path);
  std::vector<CArborDoc*> opened;
  CArborDoc* last = nullptr;
  for (size_t i = 1; i + 2 < lines.size(); i += 3) {
    double translation[3], matrix[16];
    // An entry without its numbers ends the list.
    if (!read_numbers(lines[i + 1], translation, 3) || !read_numbers(lines[i + 2], matrix, 16)) break;
    std::string entry = lines[i];
    std::replace(entry.begin(), entry.end(), ':', '/');
    double* orientation = m_exchangeOrientation.data();
    MatIdentity(orientation);
    MatTranslate(orientation, translation[0], translation[1], translation[2]);
    MatPreMultiply(orientation, matrix);
    // An exchange file read now takes this orientation.
    if (CArborDoc* doc = OpenDocumentFile(folder + entry)) {
      last = doc;
      if (std::find(opened.begin(), opened.end(), doc) == opened.end()) opened.push_back(doc);
    }
  }
  m_exchangeOrientation = kDefaultExchangeOrientation;
  if (opened.empty()) return last;

  // The scene centred in x and y on its documents' centroids, one each.
  double average[2] = {0, 0};
  for (const CArborDoc* doc : opened) {
    double c[3];
    doc->GetCentroid(c);
    average[0] += c[0] / static_cast<double>(opened.size());
    average[1] += c[1] / static_cast<double>(opened.size());
  }
  for (CArborDoc* doc : opened) doc->TranslateAll(-average[0], -average[1]);

  // The view fitted to the scene's bounds.
  double range[3][2] = {{DBL_MAX, -DBL_MAX}, {DBL_MAX, -DBL_MAX}, {DBL_MAX, -DBL_MAX}};
  for (const CArborDoc* doc : opened) {
    double b[3][2];
    doc->GetBounds(b[0], b[1], b[2]);
    for (int k = 0; k < 3; ++k) {
      range[k][0] = std::min(range[k][0], b[k][0]);
      range[k][1] = std::max(range[k][1], b[k][1]);
    }
  }
  if (range[0][0] <= range[0][1]) {
    for (int k = 0; k < 2; ++k) {
      range[k][0] -= 2;
      range[k][1] += 2;
    }
    FitViewToScene(range[0], range[1]);
  }
  if (m_pMainFrame) m_pMainFrame->Invalidate(false);
  return last;
}

}  // namespace ov::benchtop
