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
#include <functional>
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

namespace {
// The damage script of testdata: a copy of doc with one directory field of
// the element at path set to value.
std::string damaged_copy(const std::string& doc, const std::string& out, const std::string& path,
                         const std::string& field, const std::string& value) {
  const CommandResult r = run("/usr/bin/python3 " STORAGE_TESTDATA "/damage_document.py '" + doc + "' '" + out +
                              "' '" + path + "' " + field + " '" + value + "'");
  EXPECT_EQ(r.status, 0) << path << " " << field;
  return out;
}

uint32_t le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                               static_cast<uint8_t>(bytes[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}
}  // namespace

// Every field of a directory entry that libgsf would pass over without a
// word (and a save would then drop the element) makes the open fail.
TEST_F(Storage, ADirectoryEntryAtOddsWithTheFileIsRefused) {
  const std::string doc = T + "/two.orvane";
  {
    st::Storage root = st::create_document(doc);
    st::Storage water = root.create_storage("Molecules").create_storage("Water");
    ASSERT_TRUE(put_stream(water, "Input", random_bytes(70, 1)));
    ASSERT_TRUE(put_stream(water, "Commands", random_bytes(34, 2)));
    ASSERT_TRUE(put_stream(water, "Output", random_bytes(10000, 3)));
    ASSERT_TRUE(put_stream(root.open_storage("Molecules", st::Access::ReadWrite).create_storage("Methane"), "Input",
                           random_bytes(300, 4)));
    ASSERT_EQ(root.commit(), st::Status::Ok);
  }
  const std::string good = read_file(doc);
  const std::string dir_sector = std::to_string(le32(good, 0x30));
  struct Case {
    const char* path;
    const char* field;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"Molecules/Water/Commands", "size", "0x86000000"},  // far beyond the file
      {"Molecules/Water/Commands", "size", "5000"},        // a mini stream read as a big one
      {"Molecules/Water/Commands", "size", "200"},         // beyond its mini chain
      {"Molecules/Water/Output", "size", "5000"},          // a chain longer than the size
      {"Molecules/Water/Output", "size", "3000"},          // a big stream read as a mini one
      {"Molecules/Water/Output", "size", "0x7FFFFFFF"},
      {"Molecules/Water/Output", "start", "0x7FFFFFF0"},   // beyond the file
      {"Molecules/Water/Output", "start", dir_sector},     // the directory's own sector
      {"Molecules/Water/Output", "start", "0xFFFFFFFE"},   // no chain at all
      {"Molecules/Water/Input", "start", "0x00FFFFFF"},    // beyond the mini stream
      {"Molecules/Water/Input", "start", "0xFFFFFFFE"},
      {"Molecules/Water/Input", "right", "0x7FFF"},        // a link beyond the directory
      {"Molecules/Water/Input", "right", "0xFFFFFFFF"},    // its siblings cut off
      {"Molecules/Water/Input", "left", "0"},              // back to the root
      {"Molecules/Water", "child", "0xFFFFFFFF"},          // its streams cut off
      {"Molecules", "child", "0x40"},
      {"Molecules/Water/Commands", "child", "1"},          // a stream with children
      {"Molecules/Water/Commands", "namelen", "0"},
      {"Molecules/Water/Commands", "namelen", "66"},
      {"Molecules/Water/Commands", "namelen", "17"},
      {"Molecules/Water/Commands", "unit", "0"},           // a NUL inside the name
      {"Molecules/Water/Commands", "unit", "0x2F"},        // '/'
      {"Molecules/Water/Commands", "unit", "0xD800"},      // half a surrogate pair
      {"Molecules/Water/Commands", "name", "input"},       // two of one name
      {"Molecules/Water/Commands", "type", "0"},           // unused, yet linked
      {"Molecules/Water/Commands", "type", "1"},           // a storage with a size
      {"Molecules/Water/Commands", "type", "5"},           // a second root
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.field + " " + c.value);
    const std::string bad = damaged_copy(doc, T + "/bad.orvane", c.path, c.field, c.value);
    const std::string before = read_file(bad);
    ASSERT_NE(before, good);
    for (const st::Access access : {st::Access::ReadWrite, st::Access::Read}) {
      st::Status s = st::Status::Ok;
      EXPECT_FALSE(st::open_document(bad, access, true, &s));
      EXPECT_EQ(s, st::Status::Damaged);
    }
    EXPECT_TRUE(read_file(bad) == before);
  }
  // The high word of a size, which old writers left unset, is not used in a
  // file of 512-byte sectors (olefile and libgsf agree).
  const std::string high = damaged_copy(doc, T + "/high.orvane", "Molecules/Water/Input", "size", "70");
  std::string bytes = read_file(high);
  const size_t at = bytes.find(std::string("I\0n\0p\0u\0t\0", 10));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 124] = 1;
  write_file(high, bytes);
  st::Storage root = st::open_document(high, st::Access::Read, false);
  ASSERT_TRUE(root);
  EXPECT_EQ(stream_bytes(root.open_storage("Molecules", st::Access::Read).open_storage("Water", st::Access::Read),
                         "Input"),
            random_bytes(70, 1));
}

// Byte damage to the header, the allocation tables and the directory: the
// layer either refuses the file, or reads exactly the elements and bytes
// olefile reads, and as many streams as the file was written with.
TEST_F(Storage, ByteDamageIsRefusedOrReadAsOlefileReadsIt) {
  const std::string doc = T + "/two.orvane";
  {
    st::Storage root = st::create_document(doc);
    st::Storage molecules = root.create_storage("Molecules");
    st::Storage water = molecules.create_storage("Water");
    ASSERT_TRUE(put_stream(water, "Input", random_bytes(70, 1)));
    ASSERT_TRUE(put_stream(water, "Commands", random_bytes(34, 2)));
    ASSERT_TRUE(put_stream(water, "Output", random_bytes(4200, 3)));
    ASSERT_TRUE(put_stream(molecules.create_storage("Methane"), "Input", random_bytes(130, 4)));
    ASSERT_EQ(root.commit(), st::Status::Ok);
  }
  const std::string good = read_file(doc);
  // Offsets of the header fields, the used allocation-table entries, the
  // directory sectors and the mini table.
  const auto sector_at = [](uint32_t s) { return (static_cast<size_t>(s) + 1) * 512; };
  const size_t fat = sector_at(le32(good, 0x4C));
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 0x50; ++i) offsets.push_back(i);
  for (size_t i = 0; i < 4 * 24; ++i) offsets.push_back(fat + i);
  for (uint32_t s = le32(good, 0x30); s < 0xFFFFFFFA; s = le32(good, fat + 4 * s))
    for (size_t i = 0; i < 512; ++i) offsets.push_back(sector_at(s) + i);
  for (size_t i = 0; i < 4 * 16; ++i) offsets.push_back(sector_at(le32(good, 0x3C)) + i);

  const std::string dir = T + "/damaged";
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (const size_t at : offsets)
    for (const int flip : {0x01, 0x80}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      char name[32];
      std::snprintf(name, sizeof name, "%06zx-%02x", at, flip);
      write_file(dir + "/" + name, bytes);
      files.push_back(name);
    }
  // olefile's reading of every file, one block per file.
  const CommandResult ole = run("/usr/bin/python3 " STORAGE_TESTDATA "/olefile_sweep.py '" + dir + "'");
  ASSERT_EQ(ole.status, 0);
  std::map<std::string, std::vector<std::string>> by_file;
  {
    std::istringstream in(ole.out);
    std::string line, current;
    while (std::getline(in, line)) {
      if (line.rfind("= ", 0) == 0)
        current = line.substr(2);
      else
        by_file[current].push_back(line);
    }
  }
  // The layer's reading in olefile's form (compared sorted: olefile lists by
  // name, the layer in the format's order).
  std::function<void(const st::Storage&, const std::string&, std::vector<std::string>&, int&)> walk =
      [&](const st::Storage& s, const std::string& prefix, std::vector<std::string>& out, int& streams) {
        const auto entries = s.list();
        for (const st::Entry& e : *entries) {
          const std::string path = prefix + e.name;
          if (e.kind == st::Kind::Storage) {
            out.push_back("D " + path);
            walk(s.open_storage(e.name, st::Access::Read), path + "/", out, streams);
            continue;
          }
          const auto bytes = stream_bytes(s, e.name);
          ASSERT_TRUE(bytes.has_value()) << path;
          static const char* hex = "0123456789abcdef";
          std::string h;
          for (const char c : *bytes) h += {hex[static_cast<uint8_t>(c) >> 4], hex[static_cast<uint8_t>(c) & 15]};
          out.push_back("S " + path + " " + std::to_string(bytes->size()) + " " + h);
          ++streams;
        }
      };
  int refused = 0, read = 0;
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    st::Status s = st::Status::Ok;
    const st::Storage root = st::open_document(dir + "/" + name, st::Access::Read, false, &s);
    if (!root) {
      EXPECT_TRUE(s == st::Status::Damaged || s == st::Status::NotCompound) << st::status_text(s);
      ++refused;
      continue;
    }
    ++read;
    std::vector<std::string> ours;
    int streams = 0;
    try {
      walk(root, "", ours, streams);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(streams, 4);
    // The listings hold every stream's bytes: only the first difference is shown.
    std::vector<std::string> theirs = by_file[name];
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    const auto cut = [](const std::string& l) { return l.substr(0, 120); };
    for (size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i)
      if (i >= ours.size() || i >= theirs.size() || ours[i] != theirs[i]) {
        ADD_FAILURE() << "line " << i << ": ours " << (i < ours.size() ? cut(ours[i]) : "(none)") << ", olefile's "
                      << (i < theirs.size() ? cut(theirs[i]) : "(none)");
        break;
      }
  }
  // Both outcomes occur: names, colours, times and class ids may change
  // without losing anything.
  EXPECT_GT(refused, 100);
  EXPECT_GT(read, 100);
}
