// The release notes reader: parsing, order, the locale's choice and a failing read.

#include "app/views/settings/release_notes.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vellora;
using namespace vellora::views;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

// Parsing and sorting are separate steps; running both lets the table check the order along with
// what is kept.
QList<ReleaseNoteVersion> sorted(const char* json) {
  return sortReleaseNotes(parseReleaseNotes(QByteArray(json)));
}

QStringList versionsOf(const QList<ReleaseNoteVersion>& list) {
  QStringList names;
  for (const ReleaseNoteVersion& v : list) names << v.version;
  return names;
}

TEST(ReleaseNotesTest, ParsingKeepsWellFormedVersionsNewestFirst) {
  struct Case {
    const char* name;
    const char* json;
    QStringList versions;
  };
  // A bad entry is dropped alone and its neighbours stay: in the second case "soon" and the
  // missing date cost versions 1 and 2, and 3 remains. A date may be a plain day or a full
  // date-time, and the two kinds sort together. A wrong top level gives an empty list, not an
  // exception.
  const Case cases[] = {
      {"file order oldest first comes out June first",
       R"({"versions":[{"version":"0.1.0","date":"2024-05-01","notes":{"en":{"items":["a"]}}},
                       {"version":"0.1.1","date":"2024-06-01T09:30:00Z","notes":{"en":{"items":["b"]}}}]})",
       {"0.1.1", "0.1.0"}},
      {"a date that is no date-time, or none",
       R"({"versions":[{"version":"1","date":"soon","notes":{"en":{"items":["a"]}}},
                       {"version":"2","notes":{"en":{"items":["a"]}}},
                       {"version":"3","date":"2024-01-02","notes":{"en":{"items":["a"]}}}]})",
       {"3"}},
      {"blank items only, notes no object, version no text",
       R"({"versions":[{"version":"1","date":"2024-01-01","notes":{"en":{"items":[" ",""]}}},
                       {"version":"2","date":"2024-01-01","notes":["en"]},
                       {"version":3,"date":"2024-01-01","notes":{"en":{"items":["a"]}}},
                       "text", {"version":"4","date":"2024-01-01","notes":{"en":{"items":"a"}}}]})",
       {}},
      {"top level without a versions array", R"({"versions":{}})", {}},
      {"top level no object", R"([1,2])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versionsOf(sorted(c.json)), c.versions);
  }
}

TEST(ReleaseNotesTest, ItemsAreKeptUntrimmedAndNonTextItemsAreSkipped) {
  const auto versions = parseReleaseNotes(
      R"({"versions":[{"version":"1","date":"2024-01-01",
          "notes":{"en":{"items":["  Faster grid", 7, "   ", null]},"pt":{"items":[]}}}]})");
  // Trimming only decides whether an item is blank: "  Faster grid" keeps its leading spaces,
  // while "   ", 7 and null are left out. "pt" has no items left and loses its entry, so it can't
  // be chosen with nothing to show.
  ASSERT_EQ(versions.size(), 1);
  EXPECT_EQ(versions[0].notes.keys(), QStringList{"en"});
  EXPECT_EQ(versions[0].notes["en"].items, QStringList{"  Faster grid"});
}

TEST(ReleaseNotesTest, TheLocaleChoosesItsEntryAfterCurrentCodes) {
  // Each entry holds its own key as its only item, so the item that is shown tells which entry was
  // chosen.
  ReleaseNoteVersion version{"1", QDateTime(), {}};
  version.notes["pt"] = {{"pt"}};
  version.notes["en"] = {{"en"}};
  version.notes["he"] = {{"he"}};
  version.notes["sr_CD"] = {{"sr_CD"}};
  struct Case {
    l10n::LocaleId locale;
    std::optional<QString> shown;
  };
  // "pt_BR" has no entry of its own and takes "pt"; "de" has none at all and falls back to "en".
  // "iw" is the old code for "he" and region "ZR" the old one for "CD", so both must be mapped
  // before the lookup.
  const Case cases[] = {
      {{"pt", {}, "BR"}, "pt"},
      {{"de", {}, {}}, "en"},
      {{"iw", {}, "IL"}, "he"},
      {{"sr", {}, "ZR"}, "sr_CD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.toString().toStdString());
    const auto items = releaseNotesFor(version, c.locale);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(items->items, QStringList{*c.shown});
  }
  ReleaseNoteVersion french{"2", QDateTime(), {{"fr", {{"fr"}}}}};
  // With neither "de" nor "en" there is nothing to fall back to, and the answer is empty instead
  // of some other language.
  EXPECT_EQ(releaseNotesFor(french, {"de", {}, {}}), std::nullopt);
  EXPECT_EQ(releaseNotesFor(french, {"fr", {}, "FX"})->items, QStringList{"fr"});
}

TEST(ReleaseNotesTest, AFileThatIsNoJsonReadsAsNoneWithOneLogLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath("release_notes.json");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The JSON breaks off inside the array, so the parser fails as a whole; the loader turns that
  // into an empty list and one log line.
  file.write("{\"versions\": [");
  file.close();

  LogCapture log;
  EXPECT_TRUE(await(loadReleaseNotesForDialog(ReleaseNotesSource(path))).isEmpty());
  EXPECT_EQ(log.lines, QStringList{"notas de versão: falha ao ler: ReleaseNotesJsonError"});

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(
      R"({"versions":[{"version":"0.1.1","date":"2024-06-01","notes":{"en":{"items":["x"]}}}]})");
  file.close();
  EXPECT_EQ(versionsOf(await(loadReleaseNotesForDialog(ReleaseNotesSource(path)))),
            QStringList{"0.1.1"});
  // Still the line from the first read: a good read logs nothing.
  EXPECT_EQ(log.lines.size(), 1);
}

}  // namespace
