// The report of a window probe: a module preloaded (LD_PRELOAD) into an
// installed window program by its test, which looks at the windows from
// inside and writes what it saw, one entry a line, to the file named by
// ORVANE_PROBE_REPORT.  The program itself carries no test hook.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace ov::testing {

// A probe looks for a window every 50 ms and gives up after 30 s: a loaded
// machine starts a program slowly.
inline constexpr int kProbeLookMs = 50;
inline constexpr int kProbeGiveUpLooks = 600;

// Replaces the report whole (written aside, then renamed), so the test never
// reads half of it.
inline void write_probe_report(const QStringList& lines) {
  const QString path = qEnvironmentVariable("ORVANE_PROBE_REPORT"), aside = path + ".new";
  QFile out(aside);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write((lines.join('\n') + '\n').toUtf8());
  out.close();
  std::rename(aside.toLocal8Bit().constData(), path.toLocal8Bit().constData());
}

}  // namespace ov::testing
