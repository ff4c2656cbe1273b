#include "tests/app/library/scanner_fixture.h"

#include <QDir>

#include <functional>

using namespace vellora::library;

namespace {

using namespace vellora::library::testing;

// Renames a file or folder of the tree; a path starting with "../" lies beside the root.
void rename(const Tree& tree, const QString& from, const QString& to) {
  const QString target = tree.abs(to);
  QDir().mkpath(QFileInfo(target).path());
  ASSERT_TRUE(QDir().rename(tree.abs(from), target)) << from.toStdString();
}

// Files and folders that change place between scans keep their rows, even when many of them
// share size, modification second and extension (a burst of copies of one camera file).
TEST_F(LibraryScannerTest, MovedFilesKeepTheirIdsWhenTheyShareSizeAndSecond) {
  struct Step {
    std::vector<std::pair<QString, QString>> renames;
    std::optional<QStringList> subpaths;  // none: a whole-root scan
  };
  struct Case {
    const char* name;
    QStringList files;  // all of one size, second and extension
    std::vector<Step> steps;
    QMap<QString, QString> placeOf;  // file's first path to its last
  };
  QStringList burst;
  QMap<QString, QString> burstMoved;
  QMap<QString, QString> burstBack;
  for (int i = 0; i < 200; ++i) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
    burst << "trip/" + name;
    burstMoved.insert("trip/" + name, "2024/trip/" + name);
    burstBack.insert("trip/" + name, "back/" + name);
  }
  const Case cases[] = {
      {"folder moved deeper", burst, {{{{"trip", "2024/trip"}}, std::nullopt}}, burstMoved},
      {"folder renamed, one file renamed in it",
       {"a/x.jpg", "a/y.jpg", "a/z.jpg"},
       {{{{"a", "b"}, {"b/z.jpg", "b/renamed.jpg"}}, std::nullopt}},
       {{"a/x.jpg", "b/x.jpg"}, {"a/y.jpg", "b/y.jpg"}, {"a/z.jpg", "b/renamed.jpg"}}},
      {"same names in two folders moved under one parent",
       {"x/1/IMG.jpg", "x/2/IMG.jpg", "x/2/sub/IMG.jpg"},
       {{{{"x", "y/x"}}, std::nullopt}},
       {{"x/1/IMG.jpg", "y/x/1/IMG.jpg"},
        {"x/2/IMG.jpg", "y/x/2/IMG.jpg"},
        {"x/2/sub/IMG.jpg", "y/x/2/sub/IMG.jpg"}}},
      {"moved out, back elsewhere, found by a whole scan",
       burst,
       {{{{"trip", "../away"}}, std::nullopt}, {{{"../away", "back"}}, std::nullopt}},
       burstBack},
      {"moved out, back elsewhere, found by a scan of its new folder",
       burst,
       {{{{"trip", "../away"}}, std::nullopt}, {{{"../away", "back"}}, QStringList{"back"}}},
       burstBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(tree.root()).removeRecursively();
    QDir(tree.abs("../away")).removeRecursively();
    await(current->run([](Session& s) { s.execute("DELETE FROM library_item_model"); }));
    for (const QString& file : c.files) tree.write(file, jpegBytes(), 1'600'000'000);
    image("stays.png");  // the root never looks empty
    scan();
    const auto before = rows();
    ASSERT_EQ(before.size(), c.files.size() + 1);

    int moved = 0;
    for (const Step& step : c.steps) {
      for (const auto& [from, to] : step.renames) rename(tree, from, to);
      const ScanResult r = scan(step.subpaths);
      moved += r.moved;
      EXPECT_EQ(r.added, 0);
    }

    const auto after = rows();
    EXPECT_EQ(after.size(), c.files.size() + 1);  // no duplicates, nothing left behind missing
    EXPECT_EQ(moved, c.placeOf.size());
    for (auto it = c.placeOf.cbegin(); it != c.placeOf.cend(); ++it) {
      ASSERT_TRUE(after.contains(it.value())) << it.value().toStdString();
      EXPECT_EQ(after.value(it.value()).id, before.value(it.key()).id) << it.key().toStdString();
      EXPECT_EQ(after.value(it.value()).missingSince, std::nullopt);
    }
  }
}

// Where names do not tell the files apart, no row is handed to the wrong file: the rows go
// missing and the files come in new.
TEST_F(LibraryScannerTest, AmbiguousMovesAreNotGuessed) {
  for (const char* file : {"a/1.jpg", "b/1.jpg"}) tree.write(file, jpegBytes(), 1'600'000'000);
  scan();
  rename(tree, "a/1.jpg", "c/1.jpg");
  rename(tree, "b/1.jpg", "d/1.jpg");

  const ScanResult r = scan();

  EXPECT_EQ(r.moved, 0);
  EXPECT_EQ(r.missing, 2);
  EXPECT_EQ(r.added, 2);
}

}  // namespace
