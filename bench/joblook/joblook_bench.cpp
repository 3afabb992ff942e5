// Joblook's output pane showing a job output of one megabyte: one line
// without a blank, one line of words, and ordinary 80-column lines.  Each
// iteration is what a user waits for after selecting the job: the file is
// read into the pane (COutputView::ShowJobOutput, starting from a blank
// pane) and the visible part laid out and painted; the pane is then asked
// for its end (Ctrl+End), as a user scrolling there would.  Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another.
//
//   build/bench/joblook/joblook_bench [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "jobs/joblook/windows.h"

namespace {

std::string g_dir;

std::string output(int kind) {
  std::string text;
  if (kind == 0) return std::string(ov::joblook::kOutputBytes - 1, 'x') + "\n";
  const std::string line = kind == 1 ? "  E(HF)  =     -74.9630631 a.u.  " : "  Cycle  12   E = -74.9630631   dE = 1.0D-09\n";
  while (text.size() + line.size() < static_cast<size_t>(ov::joblook::kOutputBytes)) text += line;
  return text + "\n";
}

void ShowOutput(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string key = g_dir + "/job" + std::to_string(kind);
  std::ofstream(key + ".txt") << output(kind);
  ov::joblook::COutputView view;
  view.resize(850, 250);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    view.ShowJobOutput("");
    view.ShowJobOutput(key);
    view.repaint();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&view, &end);
    view.repaint();
    QApplication::processEvents();
  }
  state.SetLabel(kind == 0 ? "one line, no blank" : kind == 1 ? "one line of words" : "80-column lines");
}
BENCHMARK(ShowOutput)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  char tmpl[] = "/tmp/joblook_bench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(g_dir);
  return 0;
}
