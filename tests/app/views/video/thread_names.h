#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

namespace vellora::testing {

// The names of this process's threads, as the system lists them.
inline QStringList threadNames() {
  QStringList names;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
  }
  return names;
}

// Threads of libmpv's players and of their render contexts (named `renderThread`).
inline QStringList videoThreads(const QString& renderThread) {
  QStringList found;
  for (const QString& name : threadNames()) {
    if (name == renderThread || name.startsWith(QStringLiteral("mpv/"))) found << name;
  }
  return found;
}

}  // namespace vellora::testing
