/*
 * Gives scanner tests one fixture whose scan builds a new scanner on every call, so what one scan
 * leaves for the next has to be in the database or the folder tree. A test writes files, sets the
 * probe's answers, scans, and reads the stored rows back by relative path. The clock, the walk
 * function and the database handle are members that a test can change between scans.
 */
#pragma once

#include "app/core/clock.h"
#include "app/database/library_index_database.h"
#include "app/library/library_scanner.h"
#include "tests/app/database/db_test_support.h"
#include "tests/app/library/tree_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>

#include <stdexcept>

// A scanner over a real database and a real folder tree, with a probe that answers from what
// the test says about each file name.

namespace vellora::library::testing {

using vellora::core::ManualClock;
using vellora::database::LibraryIndexDatabase;
using vellora::database::LibraryItemRow;
using vellora::database::Session;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;

inline const QString kRoot = QStringLiteral("0123456789abcdef0123456789abcdef");

inline QByteArray jpegBytes() {
  static const QByteArray bytes = [] {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return out;
  }();
  return bytes;
}

// Stands in for the host's probe: answers from what the test says about each file name.
class FakeProbe {
 public:
  QMap<QString, MediaProbe> byName;  // file name to its probe; others get a plain still
  std::vector<QStringList> calls;
  bool fail = false;
  bool shortAnswer = false;

  LibraryScanner::ProbeFunction function() {
    return [this](QStringList paths) -> QCoro::Task<std::vector<std::optional<MediaProbe>>> {
      // The lambda is no coroutine itself: it hands over to a member coroutine, whose frame keeps
      // its own copy of the paths. This object must outlive the tasks it starts.
      return answer(std::move(paths));
    };
  }

 private:
  QCoro::Task<std::vector<std::optional<MediaProbe>>> answer(QStringList paths) {
    calls.push_back(paths);
    // Thrown inside a coroutine, so the error reaches whoever awaits the task, after the call has
    // been recorded.
    if (fail) throw std::runtime_error("host gone");
    std::vector<std::optional<MediaProbe>> out;
    for (const QString& path : paths) {
      const QString name = path.mid(path.lastIndexOf(u'/') + 1);
      MediaProbe probe;
      probe.width = 8;
      probe.height = 6;
      // Only the part after the last slash counts, so "a/x.mp4" and "b/x.mp4" get the same answer.
      out.push_back(byName.value(name, probe));
    }
    if (shortAnswer) out.pop_back();
    co_return out;
  }
};

inline MediaProbe clip(qint64 ms, std::optional<QString> contentId = std::nullopt) {
  MediaProbe p;
  p.durationMs = ms;
  p.contentId = std::move(contentId);
  return p;
}

inline MediaProbe still(std::optional<QString> contentId) {
  MediaProbe p;
  p.width = 4032;
  p.height = 3024;
  p.contentId = std::move(contentId);
  return p;
}

class LibraryScannerTest : public ::testing::Test {
 protected:
  TempDataHome home;
  LibraryIndexDatabase db;
  LibraryIndexDatabase* current = &db;  // another handle on the same file after a "restart"
  ManualClock clock{QDateTime::fromSecsSinceEpoch(1'700'000'000)};
  FakeProbe probe;
  Tree tree;
  WalkFunction walk = walkRootInBackground;
  int onChangedCalls = 0;
  // Stays -1 until a scan reports a count, which keeps a report of 0 apart from no report. Neither
  // this nor onChangedCalls is reset between scans.
  int filesFound = -1;

  ScanResult scan(std::optional<QStringList> subpaths = std::nullopt, bool guard = true) {
    LibraryScanner scanner(*current, probe.function(), clock, walk);
    // Puts a minute between scans: the first runs at 1'700'000'060 seconds, the second at
    // 1'700'000'120.
    clock.advanceMs(60'000);
    return await(scanner.scan(
        kRoot, tree.root(), subpaths, guard, [this] { ++onChangedCalls; },
        [this](int n) { filesFound = n; }));
  }

  // Names ending in .jpg share one picture; any other file holds its own relative path as content,
  // so two of those differ.
  void image(const QString& rel, qint64 mtime = 1'600'000'000) {
    tree.write(rel,
               rel.endsWith(".jpg", Qt::CaseInsensitive) ? jpegBytes() : QByteArray(rel.toUtf8()),
               mtime);
  }

  QMap<QString, LibraryItemRow> rows() {
    const auto all = await(current->run([](Session& s) {
      return s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model");
    }));
    QMap<QString, LibraryItemRow> out;
    for (const LibraryItemRow& row : all) out.insert(row.relPath, row);
    return out;
  }
};

}  // namespace vellora::library::testing
