// Compound documents written by the layer are read back by the layer, by
// orvdoc and by olefile (Debian's python3-olefile, an independent reader).
#include "platform/storage/storage.h"
#include "platform/storage/storage_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace st = ov::platform::storage;
namespace fs = std::filesystem;

namespace {

using ov::testing::read_file;
using ov::testing::write_file;
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g() & 0xFF);
  return s;
}

struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult run(const std::string& cmd) {
  CommandResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}
// olefile's listing of a document ("clsid ..." first), streams copied to out.
CommandResult olefile(const std::string& doc, const std::string& out = "") {
  return run("/usr/bin/python3 " STORAGE_TESTDATA "/olefile_dump.py '" + doc + "' " + (out.empty() ? "" : "'" + out + "'"));
}

// A stream's whole content through the layer; nothing when it cannot be read.
std::optional<std::string> stream_bytes(const st::Storage& s, const std::string& name) {
  auto in = s.open_stream(name, st::Access::Read);
  if (!in) return std::nullopt;
  std::string bytes;
  char buf[7000];
  for (std::ptrdiff_t n; (n = in->read(buf, sizeof buf)) != 0;) {
    if (n < 0) return std::nullopt;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}
bool put_stream(const st::Storage& s, const std::string& name, const std::string& bytes) {
  auto out = s.create_stream(name);
  return out && out->write(bytes.data(), bytes.size());
}
std::vector<std::string> names(const st::Storage& s) {
  std::vector<std::string> v;
  const auto entries = s.list();
  for (const st::Entry& e : *entries) v.push_back(e.name);
  return v;
}

// The GUID text olefile gives a class id: the first three fields little-endian.
std::string guid_text(const st::ClassId& id) {
  char t[33];
  std::snprintf(t, sizeof t, "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", id[3], id[2], id[1],
                id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
  return t;
}

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovstgXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    T = tmpl;
  }
  void TearDown() override {
    st::hooks::set_write_open(nullptr);
    st::hooks::set_save(nullptr);
    fs::remove_all(T);
  }
  // A document with Molecules/A/Output (and B/Input).
  std::string small_document() {
    const std::string doc = T + "/small.orvane";
    st::Storage root = st::create_document(doc);
    EXPECT_TRUE(root);
    st::Storage a = root.create_storage("Molecules").create_storage("A");
    EXPECT_TRUE(put_stream(a, "Output", "old output\r\n"));
    EXPECT_TRUE(put_stream(root.open_storage("Molecules", st::Access::ReadWrite).create_storage("B"), "Input", "in"));
    EXPECT_EQ(root.commit(), st::Status::Ok);
    return doc;
  }
  std::string T;
};

}  // namespace

TEST_F(Storage, PackedFolderReadsBackInOlefileOrvdocAndTheLayer) {
  const std::vector<size_t> sizes = {0, 1, 4095, 4096, 4097, 10000, 10001, 1000000};
  std::map<std::string, std::string> streams;  // path -> bytes
  fs::create_directories(T + "/in/Molecules/A/Graphics");
  fs::create_directories(T + "/in/Molecules/B/Empty");
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string path = (i % 2 ? "Molecules/A/s" : "Molecules/A/Graphics/g") + std::to_string(sizes[i]);
    streams[path] = random_bytes(sizes[i], static_cast<unsigned>(i + 1));
  }
  streams["Molecules/B/Output"] = "line\r\n";
  streams["Top"] = "t";
  for (const auto& [path, bytes] : streams) write_file(T + "/in/" + path, bytes);
  const std::string doc = T + "/round.orvane";
  ASSERT_EQ(run(ORVDOC_PATH " pack '" + T + "/in' '" + doc + "'").status, 0);
  ASSERT_TRUE(st::is_compound_file(doc));

  // olefile: exactly these storages and streams, with their sizes and bytes.
  const auto check_olefile = [&](const std::string& clsid) {
    const std::string out = T + "/ole" + clsid;
    const CommandResult r = olefile(doc, out);
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "clsid " + clsid);
    std::set<std::string> storages, listed;
    for (; std::getline(in, line);) {
      std::istringstream l(line);
      std::string kind, path;
      uint64_t size = 0;
      l >> kind >> path >> size;
      if (kind == "D") {
        storages.insert(path);
        continue;
      }
      listed.insert(path);
      ASSERT_TRUE(streams.count(path)) << path;
      EXPECT_EQ(size, streams[path].size()) << path;
      EXPECT_TRUE(read_file(out + "/" + path) == streams[path]) << path;
    }
    EXPECT_EQ(listed.size(), streams.size());
    EXPECT_EQ(storages, (std::set<std::string>{"Molecules", "Molecules/A", "Molecules/A/Graphics", "Molecules/B",
                                               "Molecules/B/Empty"}));
  };
  check_olefile(std::string(32, '0'));
  for (const auto& [path, bytes] : streams) {
    const CommandResult r = run(ORVDOC_PATH " cat '" + doc + "' " + path);
    EXPECT_EQ(r.status, 0) << path;
    EXPECT_TRUE(r.out == bytes) << path;
  }

  // Opened, given a class id and committed with nothing else changed.
  const st::ClassId id = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8};
  {
    st::Status s;
    st::Storage root = st::open_document(doc, st::Access::ReadWrite, false, &s);
    ASSERT_EQ(s, st::Status::Ok);
    ASSERT_TRUE(root.set_class_id(id));
    ASSERT_EQ(root.commit(), st::Status::Ok);
    // The open document reads its streams from the new file.
    EXPECT_EQ(stream_bytes(root.open_storage("molecules", st::Access::Read).open_storage("a", st::Access::Read),
                           "s1000000"),
              streams["Molecules/A/s1000000"]);
  }
  check_olefile(guid_text(id));
  st::Storage again = st::open_document(doc, st::Access::Read, false);
  EXPECT_EQ(again.class_id(), id);
  // No hidden file is left beside the document.
  for (const auto& e : fs::directory_iterator(T)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(Storage, NamesAreCheckedAndMatchedAsTheFormatDoes) {
  st::Storage root = st::create_document(T + "/names.orvane");
  ASSERT_TRUE(root);
  st::Status s;
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  std::string e31, e32;
  for (int i = 0; i < 15; ++i) e31 += emoji;
  e32 = e31 + emoji;
  e31 += "x";
  struct Case {
    std::string name;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{{std::string(31, 'a'), true},
                                         {std::string(32, 'a'), false},
                                         {e31, true},
                                         {e32, false},
                                         {"a:b", false},
                                         {"a/b", false},
                                         {"a\\b", false},
                                         {"a!b", false},
                                         {"", false},
                                         {"\xFF\xFE", false},
                                         {"\xC3\xA9t\xC3\xA9", true}}) {
    EXPECT_EQ(st::valid_name(c.name), c.valid) << c.name;
    EXPECT_EQ(static_cast<bool>(root.create_stream(c.name, &s)), c.valid) << c.name;
    EXPECT_EQ(s, c.valid ? st::Status::Ok : st::Status::BadName) << c.name;
    EXPECT_EQ(static_cast<bool>(root.create_storage(c.name + "s", &s)), st::valid_name(c.name + "s")) << c.name;
  }
  st::Storage a = root.create_storage("Molecules").create_storage("A");
  for (const char* n : {"B", "aa", "A1"}) ASSERT_TRUE(put_stream(a, n, n));
  ASSERT_EQ(root.commit(), st::Status::Ok);
  root.release();
  a.release();  // the last handle closes the document

  root = st::open_document(T + "/names.orvane", st::Access::ReadWrite, false);
  st::Storage found = root.open_storage("molecules", st::Access::ReadWrite).open_storage("a", st::Access::ReadWrite);
  ASSERT_TRUE(found);
  EXPECT_EQ(names(found), (std::vector<std::string>{"B", "A1", "aa"}));
  EXPECT_EQ(stream_bytes(found, "AA"), "aa");
  // A stream created under another case replaces the old one and takes its name.
  ASSERT_TRUE(put_stream(found, "b", "new"));
  EXPECT_EQ(names(found), (std::vector<std::string>{"b", "A1", "aa"}));
  EXPECT_EQ(stream_bytes(found, "B"), "new");
  EXPECT_FALSE(found.open_stream("A1x", st::Access::Read, &s));
  EXPECT_EQ(s, st::Status::NotFound);
  EXPECT_FALSE(found.open_storage("aa", st::Access::Read, &s));  // a stream is not a storage
  EXPECT_EQ(s, st::Status::NotFound);
}

TEST_F(Storage, StreamsReadWhatWasWrittenAndReplaceWhatWasThere) {
  const std::string doc = small_document();
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
  st::Storage a = root.open_storage("Molecules", st::Access::ReadWrite).open_storage("A", st::Access::ReadWrite);
  // Read and write in place: the old bytes, then the change.
  auto rw = a.open_stream("Output", st::Access::ReadWrite);
  ASSERT_TRUE(rw);
  char head[3] = {};
  EXPECT_EQ(rw->read(head, 3), 3);
  EXPECT_EQ(std::string(head, 3), "old");
  ASSERT_TRUE(rw->write("!", 1));
  EXPECT_EQ(rw->size(), 12u);
  rw.reset();
  EXPECT_EQ(stream_bytes(a, "Output"), "old!output\r\n");
  // A stream replaces a storage of the same name.
  ASSERT_TRUE(put_stream(root, "molecules", "flat"));
  EXPECT_FALSE(root.open_storage("Molecules", st::Access::Read));
  // The open storage handle still reads, but is no longer in the document.
  EXPECT_EQ(stream_bytes(a, "Output"), "old!output\r\n");
  ASSERT_EQ(root.commit(), st::Status::Ok);
  root.release();
  a.release();
  const CommandResult r = olefile(doc);
  EXPECT_EQ(r.out, "clsid " + std::string(32, '0') + "\nS molecules 4\n");
}

TEST_F(Storage, ASaveThroughASymlinkReplacesTheFileItNames) {
  const std::string doc = small_document();
  ASSERT_EQ(symlink(doc.c_str(), (T + "/link.orvane").c_str()), 0);
  st::Storage root = st::open_document(T + "/link.orvane", st::Access::ReadWrite, false);
  ASSERT_TRUE(put_stream(root, "New", "n"));
  ASSERT_EQ(root.commit(), st::Status::Ok);
  root.release();
  EXPECT_TRUE(fs::is_symlink(T + "/link.orvane"));
  EXPECT_NE(olefile(doc).out.find("S New 1\n"), std::string::npos);
}

TEST_F(Storage, AnOpenDocumentIsExclusive) {
  const std::string doc = small_document();
  st::Status s;
  st::Storage held = st::open_document(doc, st::Access::ReadWrite, false, &s);
  ASSERT_TRUE(held);
  for (const st::Access access : {st::Access::ReadWrite, st::Access::Read}) {
    EXPECT_FALSE(st::open_document(doc, access, true, &s));
    EXPECT_EQ(s, st::Status::Locked);
  }
  EXPECT_FALSE(st::create_document(doc, &s));
  EXPECT_EQ(s, st::Status::Locked);
  // Still locked after a save renamed a new file over the document.
  ASSERT_EQ(held.commit(), st::Status::Ok);
  EXPECT_FALSE(st::open_document(doc, st::Access::ReadWrite, true, &s));
  EXPECT_EQ(s, st::Status::Locked);
  // A handle of a storage keeps the document open.
  st::Storage molecules = held.open_storage("Molecules", st::Access::ReadWrite);
  held.release();
  EXPECT_FALSE(st::open_document(doc, st::Access::Read, true, &s));
  molecules.release();
  EXPECT_TRUE(st::open_document(doc, st::Access::ReadWrite, false, &s));
}

TEST_F(Storage, ReadOnlyDocumentsCannotChange) {
  const std::string doc = small_document();
  const std::string before = read_file(doc);
  st::hooks::set_write_open([](const std::string&) { return false; });
  st::Status s;
  EXPECT_FALSE(st::open_document(doc, st::Access::ReadWrite, false, &s));
  EXPECT_EQ(s, st::Status::AccessDenied);
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, true, &s);
  ASSERT_TRUE(root);
  EXPECT_FALSE(root.writable());
  EXPECT_FALSE(root.open_storage("Molecules", st::Access::ReadWrite, &s));
  EXPECT_EQ(s, st::Status::AccessDenied);
  st::Storage m = root.open_storage("Molecules", st::Access::Read);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m.create_storage("C", &s));
  EXPECT_EQ(s, st::Status::AccessDenied);
  st::Storage a = m.open_storage("A", st::Access::Read);
  EXPECT_FALSE(a.create_stream("Output", &s));
  EXPECT_FALSE(a.open_stream("Output", st::Access::ReadWrite, &s));
  EXPECT_EQ(s, st::Status::AccessDenied);
  auto in = a.open_stream("Output", st::Access::Read);
  ASSERT_TRUE(in);
  EXPECT_FALSE(in->write("x", 1));
  EXPECT_FALSE(root.set_class_id(st::ClassId{1}));
  EXPECT_EQ(root.commit(), st::Status::AccessDenied);
  EXPECT_EQ(stream_bytes(a, "Output"), "old output\r\n");
  EXPECT_EQ(read_file(doc), before);
}

TEST_F(Storage, AFailedSaveLeavesTheDocumentAsItWas) {
  const std::string doc = small_document();
  const std::string before = read_file(doc);
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
  st::Storage a = root.open_storage("Molecules", st::Access::ReadWrite).open_storage("A", st::Access::ReadWrite);
  ASSERT_TRUE(put_stream(a, "Output", random_bytes(300000, 7)));
  for (const st::hooks::SaveStage failing : {st::hooks::SaveStage::Writing, st::hooks::SaveStage::BeforeRename}) {
    st::hooks::set_save([&](st::hooks::SaveStage stage, uint64_t) { return stage != failing; });
    EXPECT_EQ(root.commit(), st::Status::Io);
    EXPECT_EQ(read_file(doc), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(T), fs::directory_iterator()), 1);  // no hidden file left
  }
  // The changes are still held, the document still locked, and the next save works.
  EXPECT_FALSE(st::open_document(doc, st::Access::Read, false));
  st::hooks::set_save(nullptr);
  ASSERT_EQ(root.commit(), st::Status::Ok);
  root.release();
  a.release();
  st::Storage again = st::open_document(doc, st::Access::Read, false);
  EXPECT_EQ(stream_bytes(again.open_storage("Molecules", st::Access::Read).open_storage("A", st::Access::Read),
                         "Output"),
            random_bytes(300000, 7));
}

TEST_F(Storage, AKilledSaveLeavesTheOldOrTheNewDocumentWhole) {
  const std::string doc = small_document();
  {
    st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
    ASSERT_TRUE(put_stream(root.open_storage("Molecules", st::Access::ReadWrite).open_storage("A", st::Access::ReadWrite),
                           "Big", random_bytes(5000000, 1)));
    ASSERT_EQ(root.commit(), st::Status::Ok);
  }
  const std::string before = read_file(doc);
  const std::string replacement = random_bytes(5000000, 2);
  // A child replaces the 5 MB stream and is killed at the given stage.
  const auto killed_save = [&](st::hooks::SaveStage at) {
    const pid_t pid = fork();
    if (pid == 0) {
      st::hooks::set_save([at](st::hooks::SaveStage stage, uint64_t bytes) {
        if (stage == at && (stage != st::hooks::SaveStage::Writing || bytes >= 2500000)) raise(SIGKILL);
        return true;
      });
      st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
      st::Storage a = root.open_storage("Molecules", st::Access::ReadWrite).open_storage("A", st::Access::ReadWrite);
      if (!put_stream(a, "Big", replacement)) _exit(3);
      root.commit();
      _exit(4);
    }
    int w = 0;
    EXPECT_EQ(waitpid(pid, &w, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(w) && WTERMSIG(w) == SIGKILL);
  };
  const auto big = [&]() -> std::optional<std::string> {
    st::Status s;
    st::Storage root = st::open_document(doc, st::Access::ReadWrite, false, &s);
    EXPECT_EQ(s, st::Status::Ok);
    return stream_bytes(root.open_storage("Molecules", st::Access::Read).open_storage("A", st::Access::Read), "Big");
  };

  killed_save(st::hooks::SaveStage::Writing);
  EXPECT_TRUE(read_file(doc) == before);
  EXPECT_EQ(olefile(doc).status, 0);
  EXPECT_TRUE(big() == random_bytes(5000000, 1));

  killed_save(st::hooks::SaveStage::AfterRename);
  EXPECT_TRUE(big() == replacement);
  const CommandResult r = olefile(doc);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("S Molecules/A/Big 5000000\n"), std::string::npos) << r.out;
}

TEST_F(Storage, DamagedOrForeignFilesAreRefused) {
  const std::string doc = small_document();
  const std::string good = read_file(doc);
  struct Case {
    std::string name;
    std::string bytes;
    st::Status status;
  };
  // The first directory sector: its number is at 0x30; 512-byte sectors follow the header.
  const uint32_t dir_sector = static_cast<uint8_t>(good[0x30]) | static_cast<uint8_t>(good[0x31]) << 8;
  std::string bad_dir = good;
  for (size_t i = 0; i < 512; ++i) bad_dir[(dir_sector + 1) * 512 + i] = static_cast<char>(0xA5 ^ (i * 37));
  std::string bad_fat = good;
  for (size_t i = 0x4C; i < 0x200; ++i) bad_fat[i] = static_cast<char>(0x7F);
  for (const Case& c : std::vector<Case>{{"truncated", good.substr(0, 700), st::Status::Damaged},
                                         {"header only", good.substr(0, 512), st::Status::Damaged},
                                         {"directory", bad_dir, st::Status::Damaged},
                                         {"fat", bad_fat, st::Status::Damaged},
                                         {"text", "not a document\n", st::Status::NotCompound},
                                         {"empty", "", st::Status::NotCompound}}) {
    const std::string path = T + "/" + c.name;
    write_file(path, c.bytes);
    st::Status s = st::Status::Ok;
    EXPECT_FALSE(st::open_document(path, st::Access::ReadWrite, true, &s)) << c.name;
    EXPECT_EQ(s, c.status) << c.name;
    EXPECT_EQ(st::is_compound_file(path), c.status != st::Status::NotCompound) << c.name;
  }
  st::Status s;
  EXPECT_FALSE(st::open_document(T + "/none", st::Access::Read, false, &s));
  EXPECT_EQ(s, st::Status::NotFound);
  EXPECT_FALSE(st::open_document(T, st::Access::Read, false, &s));  // a folder
  EXPECT_FALSE(st::is_compound_file(T + "/none"));
}

TEST_F(Storage, RemovedElementsGoWithTheNextCommit) {
  const std::string doc = small_document();
  const std::string before = read_file(doc);
  st::Status s;
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, false, &s);
  ASSERT_EQ(s, st::Status::Ok);
  st::Storage molecules = root.open_storage("Molecules", st::Access::ReadWrite);
  st::Storage b = molecules.open_storage("B", st::Access::ReadWrite);
  // A storage with all it holds, named in another case.
  EXPECT_EQ(molecules.remove("b"), st::Status::Ok);
  EXPECT_EQ(names(molecules), std::vector<std::string>{"A"});
  EXPECT_FALSE(molecules.open_storage("B", st::Access::Read, &s));
  EXPECT_EQ(s, st::Status::NotFound);
  EXPECT_EQ(stream_bytes(b, "Input"), "in");  // a handle still reads what it held
  // A stream; then what cannot be removed.
  st::Storage a = molecules.open_storage("A", st::Access::ReadWrite);
  ASSERT_TRUE(put_stream(a, "Extra", "e"));
  EXPECT_EQ(a.remove("Extra"), st::Status::Ok);
  EXPECT_EQ(names(a), std::vector<std::string>{"Output"});
  EXPECT_EQ(molecules.remove("B"), st::Status::NotFound);
  EXPECT_EQ(molecules.remove("a/b"), st::Status::BadName);
  EXPECT_EQ(st::Storage().remove("A"), st::Status::NotFound);
  // Nothing reaches the file before the commit.
  EXPECT_EQ(read_file(doc), before);
  ASSERT_EQ(root.commit(), st::Status::Ok);
  EXPECT_EQ(olefile(doc).out, "clsid " + std::string(32, '0') +
                                  "\nD Molecules\nD Molecules/A\nS Molecules/A/Output 12\n");
  root.release();
  molecules.release();
  a.release();
  b.release();
  // A read-only document removes nothing.
  st::hooks::set_write_open([](const std::string&) { return false; });
  root = st::open_document(doc, st::Access::ReadWrite, true, &s);
  ASSERT_TRUE(root);
  EXPECT_EQ(root.open_storage("Molecules", st::Access::Read).remove("A"), st::Status::AccessDenied);
}

TEST_F(Storage, PendingChangesShowAndHandlesOutliveACommit) {
  const std::string doc = small_document();
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
  ASSERT_TRUE(root.writable());
  st::Storage a = root.open_storage("Molecules", st::Access::ReadWrite).open_storage("A", st::Access::ReadWrite);
  EXPECT_TRUE(a.writable());
  // Written, then read before the commit: the listing and the bytes are new.
  ASSERT_TRUE(put_stream(a, "Archive", "archive bytes"));
  const auto listed = a.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "Output");
  EXPECT_EQ((*listed)[1].name, "Archive");
  EXPECT_EQ((*listed)[1].size, 13u);
  EXPECT_EQ(stream_bytes(a, "Archive"), "archive bytes");
  const st::ClassId id = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87, 8, 7, 6, 5, 4, 3, 2, 1};
  ASSERT_TRUE(root.set_class_id(id));
  ASSERT_EQ(root.commit(), st::Status::Ok);
  // The molecule's handle, taken before the commit, reads and writes after it.
  EXPECT_EQ(stream_bytes(a, "Output"), "old output\r\n");
  EXPECT_EQ(stream_bytes(a, "Archive"), "archive bytes");
  ASSERT_TRUE(put_stream(a, "After", "after"));
  ASSERT_EQ(a.commit(), st::Status::Ok);
  root.release();
  a.release();
  const CommandResult r = olefile(doc);
  EXPECT_EQ(r.out, "clsid " + guid_text(id) +
                       "\nD Molecules\nD Molecules/A\nS Molecules/A/After 5\nS Molecules/A/Archive 13\n"
                       "S Molecules/A/Output 12\nD Molecules/B\nS Molecules/B/Input 2\n");
  // The class id as the layer reads it is olefile's.
  st::Storage again = st::open_document(doc, st::Access::Read, false);
  EXPECT_FALSE(again.writable());
  EXPECT_EQ("clsid " + guid_text(again.class_id()), r.out.substr(0, r.out.find('\n')));
}

TEST_F(Storage, ChangesWithoutACommitGoWithTheLastHandle) {
  const std::string doc = small_document();
  const auto sha256 = [&] { return run("sha256sum '" + doc + "'").out.substr(0, 64); };
  const std::string before = sha256();
  ASSERT_EQ(before.size(), 64u);
  {
    st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
    st::Storage molecules = root.open_storage("Molecules", st::Access::ReadWrite);
    ASSERT_TRUE(put_stream(molecules.open_storage("A", st::Access::ReadWrite), "Output", "changed"));
    ASSERT_TRUE(put_stream(root, "New", "n"));
    ASSERT_EQ(molecules.remove("B"), st::Status::Ok);
    ASSERT_TRUE(root.set_class_id(st::ClassId{9}));
    root.release();
    EXPECT_EQ(sha256(), before);
    molecules.release();  // the last handle
  }
  EXPECT_EQ(sha256(), before);
  st::Storage root = st::open_document(doc, st::Access::ReadWrite, false);
  ASSERT_TRUE(root);
  EXPECT_EQ(names(root), std::vector<std::string>{"Molecules"});
  EXPECT_EQ(names(root.open_storage("Molecules", st::Access::Read)), (std::vector<std::string>{"A", "B"}));
}
