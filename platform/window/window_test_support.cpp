/*
 * Stands in for the user and the display in window tests. The script objects queue steps, install
 * a hook that consumes one step per box or dialog, and on destruction put the earlier hook back
 * and check that the queue was used up. The remaining helpers drive dialog widgets, run shell
 * commands, wait on the event loop and read pixels back from a screenshot. The X server part forks
 * Xvfb, learns its display number through a pipe and points this process's environment at it, so
 * it has to run before the Qt application is created.
 */
#include "platform/window/window_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace ov::testing {

namespace win = ov::platform::window;

namespace {
int unscripted_answer(unsigned flags) {
  switch (flags & win::MB_TYPEMASK) {
    case win::MB_OK: return win::IDOK;
    case win::MB_YESNO: return win::IDNO;
    default: return win::IDCANCEL;
  }
}
int fail_box(const std::string& text, unsigned flags) {
  // ADD_FAILURE is not fatal, so the code under test carries on and needs the plausible answer
  // returned below.
  ADD_FAILURE() << "a message box nobody answered: \"" << text << "\" (flags 0x" << std::hex << flags << ")";
  return unscripted_answer(flags);
}
std::optional<std::string> fail_dialog(const win::FileDialogRequest& r) {
  ADD_FAILURE() << "a file dialog nobody answered (" << (r.open ? "open" : "save") << ", folder " << r.folder << ")";
  return std::nullopt;
}
}  // namespace

// ---- message boxes

MessageBoxScript::MessageBoxScript() : m_before(win::hooks::message_box()) {
  // The hook captures `this`, so the script must stay at one address while installed; the deleted
  // copy operations ensure that.
  win::hooks::set_message_box([this](const std::string& text, unsigned flags) {
    m_boxes.push_back({text, flags});
    if (m_next >= m_steps.size()) return fail_box(text, flags);
    // The step is copied and m_next advanced before acting, because `act` may open another box or
    // queue more steps: the nested box then takes the next step, and growth of the vector cannot
    // invalidate this one.
    const Step step = m_steps[m_next++];
    if (step.act) return win::show_message_box(text, flags, step.act);
    return step.answer;
  });
}

MessageBoxScript::~MessageBoxScript() {
  // Scripts that overlap must end in reverse order of creation, since each puts back the hook it
  // found.
  win::hooks::set_message_box(m_before);
  EXPECT_EQ(m_next, m_steps.size()) << "scripted message-box answers left unused";
}

MessageBoxScript& MessageBoxScript::answer(int id) {
  m_steps.push_back({id, {}});
  return *this;
}

MessageBoxScript& MessageBoxScript::show(std::function<void(QMessageBox&)> act) {
  m_steps.push_back({0, std::move(act)});
  return *this;
}

// ---- file dialogs

FileDialogScript::FileDialogScript() : m_before(win::hooks::file_dialog()) {
  win::hooks::set_file_dialog([this](const win::FileDialogRequest& r) -> std::optional<std::string> {
    m_requests.push_back(r);
    if (m_next >= m_steps.size()) return fail_dialog(r);
    const Step step = m_steps[m_next++];
    if (step.act) return win::show_file_dialog(r, step.act);
    // An empty `typed` is the cancelled dialog; text is what the user would have entered.
    return step.typed;
  });
}

FileDialogScript::~FileDialogScript() {
  win::hooks::set_file_dialog(m_before);
  EXPECT_EQ(m_next, m_steps.size()) << "scripted file-dialog answers left unused";
}

FileDialogScript& FileDialogScript::type(std::string text) {
  m_steps.push_back({std::move(text), {}});
  return *this;
}

FileDialogScript& FileDialogScript::cancel() {
  m_steps.push_back({std::nullopt, {}});
  return *this;
}

FileDialogScript& FileDialogScript::show(std::function<void(QFileDialog&)> act) {
  m_steps.push_back({std::nullopt, std::move(act)});
  return *this;
}

void type_file_name(QFileDialog& dialog, const std::string& text) {
  auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
  // ASSERT returns from this function alone, so the caller goes on after the failure is recorded.
  ASSERT_NE(edit, nullptr) << "the file dialog has no name field";
  edit->setText(QString::fromStdString(text));
}

void choose_file_filter(QFileDialog& dialog, int index) {
  auto* box = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(box, nullptr) << "the file dialog has no filter list";
  ASSERT_LT(index, box->count());
  // What the list does when the user picks an entry.
  box->setCurrentIndex(index);
  // Qt emits these two signals for user choices, not for setCurrentIndex, so slots connected to
  // them would otherwise not run.
  emit box->activated(index);
  emit box->textActivated(box->itemText(index));
}

void fail_unscripted_windows() {
  win::hooks::set_message_box(fail_box);
  win::hooks::set_file_dialog(fail_dialog);
}

// ---- the screen

namespace {
std::string make_temp_folder() {
  char tmpl[] = "/tmp/ovwinXXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards. An empty string
  // means failure, and the TempFolder destructor then removes nothing.
  return mkdtemp(tmpl) ? tmpl : "";
}
}  // namespace

TempFolder::TempFolder() : path(make_temp_folder()) { EXPECT_FALSE(path.empty()) << "no temporary folder"; }
TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

CommandOutput shell_output(const std::string& command) {
  CommandOutput r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int w = pclose(p);
  // pclose gives a wait status, not an exit code: a shell ending with exit 3 yields 3 here, one
  // killed by a signal yields -1.
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

bool compile_german_locale(const std::string& folder, std::string* why) {
  const CommandOutput made =
      shell_output("localedef -i de_DE -f UTF-8 '" + folder + "/" + kGermanLocale + "' 2>&1");
  const bool ok = made.status == 0 && std::filesystem::exists(folder + "/" + kGermanLocale + "/LC_NUMERIC");
  if (!ok && why) *why = made.out;
  return ok;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  // A condition that already holds returns without processing any events.
  if (done()) return true;
  // A loop that waits for events, as the programs' loops do (idle time
  // comes only to such a loop), looking at `done` every 5 ms.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  // With the loop as context object, a timeout still pending when the loop is destroyed is
  // dropped.
  QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
  poll.start(5);
  loop.exec();
  // Asked once more so that a condition met just as time ran out counts; `done` must therefore
  // bear repeated calls.
  return done();
}

bool grab_screen_png(const std::string& path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  const QPixmap shot = screen->grabWindow(0);
  return !shot.isNull() && shot.save(QString::fromStdString(path), "PNG");
}

std::optional<Rgb> pixel(const std::string& png, int x, int y) {
  const QImage image(QString::fromStdString(png));
  if (image.isNull() || !image.valid(x, y)) return std::nullopt;
  const QColor c = image.pixelColor(x, y);
  return Rgb{c.red(), c.green(), c.blue()};
}

// ---- Xvfb

namespace {
// High byte first: the 18 characters of MIT-MAGIC-COOKIE-1 get the length bytes 00 12 (hex).
void put16(std::string& out, size_t n) {
  out += static_cast<char>((n >> 8) & 0xFF);
  out += static_cast<char>(n & 0xFF);
}
void put_field(std::string& out, const std::string& field) {
  put16(out, field.size());
  out += field;
}
// One authority entry for any address (FamilyWild) and the given display
// number.  The server takes every cookie of its file whatever its display,
// so one file serves both.
bool write_authority(const std::string& path, const std::string& cookie, const std::string& display) {
  std::string entry;
  put16(entry, 0xFFFF);
  put_field(entry, "");
  put_field(entry, display);
  put_field(entry, "MIT-MAGIC-COOKIE-1");
  put_field(entry, cookie);
  // Written beside the target and renamed over it, so a reader finds either the old or the new
  // file, not half of one. The inner block closes the stream before the rename.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << entry;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}
std::string tail_of(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // Of a 5000-byte log this keeps bytes 3000 to the end; a file that cannot be opened gives an
  // empty string.
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}
}  // namespace

std::unique_ptr<Xvfb> Xvfb::start(std::string* why) {
  const auto fail = [why](const std::string& reason) -> std::unique_ptr<Xvfb> {
    if (why) *why = reason;
    return nullptr;
  };
  char folder[] = "/tmp/ovxvfbXXXXXX";
  if (!mkdtemp(folder)) return fail(std::string("mkdtemp: ") + std::strerror(errno));
  std::unique_ptr<Xvfb> server(new Xvfb);
  // From here each early return destroys `server`, which removes the folder; m_pid is still -1, so
  // no process is signalled.
  server->m_folder = folder;
  const std::string authority = server->m_folder + "/Xauthority", log = server->m_folder + "/Xvfb.log";
  std::string cookie(16, '\0');
  if (getrandom(cookie.data(), cookie.size(), 0) != static_cast<ssize_t>(cookie.size()))
    return fail("no random bytes for the cookie");
  // The server needs the file at startup, before its display number is known, so "0" holds the
  // place until the rewrite below.
  if (!write_authority(authority, cookie, "0")) return fail("cannot write " + authority);

  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  // Taken before the fork so the child can tell whether its parent has already died; a death
  // before prctl would bring no signal.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // The server goes with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int fd = dup(ready[1]);  // without close-on-exec: the server writes to it
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (fd < 0 || out < 0 || null < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    const std::string fd_text = std::to_string(fd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           "-noreset", "-auth", authority.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  server->m_pid = pid;
  // With the parent's write end closed, a server that dies leaves no writer, and read returns 0
  // instead of waiting out the deadline.
  close(ready[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The number may arrive in pieces: "1" and then "00\n" make 100. The newline marks it complete.
  while (number.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ready[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[32];
    const ssize_t n = read(ready[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server ended
    number.append(buf, static_cast<size_t>(n));
  }
  close(ready[0]);
  // The log tail is read while building the message, before the returning `server` deletes the
  // folder.
  if (number.find('\n') == std::string::npos) return fail("Xvfb did not become ready: " + tail_of(log));
  number.resize(number.find('\n'));
  server->m_display = std::stoi(number);
  // Same cookie, now under the real display number, which clients use to look up their entry.
  if (!write_authority(authority, cookie, number)) return fail("cannot write " + authority);
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("XAUTHORITY", authority.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus goes with the private display: without one named, libdbus
  // would try to start one through the display, and leaks doing so.
  if (!getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
  return server;
}

Xvfb::~Xvfb() {
  // kill with pid -1 would signal every process this user may signal, hence the guard.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    bool ended = false;
    // Up to 500 polls 10 ms apart allow about five seconds for a clean exit before SIGKILL.
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(m_pid, SIGKILL);
      // This blocking wait reaps the killed child, so no zombie remains and the folder is removed
      // after the server has gone.
      waitpid(m_pid, &status, 0);
    }
  }
  std::error_code ec;
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
}

}  // namespace ov::testing
