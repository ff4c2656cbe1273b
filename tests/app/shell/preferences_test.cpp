/*
 * Checks how preferences are kept as text in one JSON file and how typed settings are read from
 * that text. PreferencesFile stands for the file at a path, PreferenceStore gets and sets strings
 * through it asynchronously, and DesktopPreferences turns the strings into steps, numbers and ids,
 * with a default when the text is absent or not accepted. A restart of the app is played by a new
 * PreferencesFile over the same path. Failures are produced by putting a folder where a file is
 * expected.
 */
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "tests/app/library/log_capture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace vellora::shell;
using vellora::testing::await;
using vellora::testing::LogCapture;

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one, and shows up readably
  // in a failed comparison.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content without going through a store. It returns void because ASSERT needs
// that; a failed ASSERT leaves this helper, not the test that called it.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class PreferencesTest : public ::testing::Test {
 protected:
  // A store over the file as a new start of the app sees it.
  PreferenceStore restart() { return PreferenceStore(std::make_shared<PreferencesFile>(path)); }

  // Declared before `path`, which is computed from it. The folder and its files are removed when
  // the fixture is destroyed.
  QTemporaryDir dir;
  QString path = dir.filePath("preferences.json");
};

TEST_F(PreferencesTest, ValuesSurviveARestart) {
  {
    PreferenceStore store = restart();
    await(store.setString("theme_mode", "dark"));
    await(store.setString("desktop_section", "album:7"));
    await(store.setString("gone", "x"));
    await(store.removePreference("gone"));
    EXPECT_EQ(await(store.getString("theme_mode")), "dark");
  }
  // The first store and its file object are gone by now, so these values can come from the disk
  // alone.
  PreferenceStore store = restart();
  EXPECT_EQ(await(store.getString("theme_mode")), "dark");
  EXPECT_EQ(await(store.getString("desktop_section")), "album:7");
  EXPECT_EQ(await(store.getString("gone")), std::nullopt);
  // The temporary file used for writing is gone after a successful write.
  EXPECT_FALSE(QFile::exists(path + ".tmp"));
  EXPECT_TRUE(QJsonDocument::fromJson(readAll(path)).isObject());
}

TEST(PreferenceStoreDefault, KeepsItsFileInTheAppDataFolder) {
  PreferenceStore store;
  await(store.setString("k", "v"));
  const QString file = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                       QStringLiteral("/preferences.json");
  EXPECT_EQ(QJsonDocument::fromJson(readAll(file)).object().value("k").toString(), "v");
  // Another default store, with a file object of its own, finds the same file.
  EXPECT_EQ(await(PreferenceStore().getString("k")), "v");
}

TEST_F(PreferencesTest, InstancesShareOnePlatformStore) {
  // One file object behind two stores, unlike restart(), which makes a new one per call. What one
  // store writes the other reads.
  auto file = std::make_shared<PreferencesFile>(path);
  PreferenceStore a(file), b(file);
  await(a.setString("k", "1"));
  EXPECT_EQ(await(b.getString("k")), "1");
}

TEST_F(PreferencesTest, StoredNumbersAndFlagsReadAsText) {
  // One key for each kind of JSON value. A whole number reads without decimals, while the string
  // "240.0" keeps them, so both spellings of a size can reach the readers; null counts as absent
  // and a list reads as compact JSON.
  writeAll(path, R"({"n": 240, "r": 240.5, "t": true, "s": "240.0", "z": null, "l": [1, "a"]})");
  PreferenceStore store = restart();
  EXPECT_EQ(await(store.getString("n")), "240");
  EXPECT_EQ(await(store.getString("r")), "240.5");
  EXPECT_EQ(await(store.getString("t")), "true");
  EXPECT_EQ(await(store.getString("s")), "240.0");
  EXPECT_EQ(await(store.getString("z")), std::nullopt);
  EXPECT_EQ(await(store.getString("l")), R"([1,"a"])");
}

TEST_F(PreferencesTest, ACorruptFileIsKeptAsideNeverOverwritten) {
  // Created before the first read, which is when the message about the file is logged.
  LogCapture log;
  // Cut off in the middle of a key, so it does not parse.
  const QByteArray corrupt = R"({"theme_mode": "dark", "desktop_tile)";
  writeAll(path, corrupt);
  PreferenceStore store = restart();
  // An unparsable file reads as if it held nothing, even for the key that can be made out in it.
  EXPECT_EQ(await(store.getString("theme_mode")), std::nullopt);
  EXPECT_EQ(readAll(path + ".unreadable"), corrupt);
  EXPECT_EQ(log.lines, QStringList({"preferências: o arquivo de preferências não era legível; "
                                    "foi guardado como preferences.json.unreadable"}));

  await(store.setString("theme_mode", "light"));
  EXPECT_EQ(readAll(path + ".unreadable"), corrupt);
  EXPECT_EQ(await(restart().getString("theme_mode")), "light");

  // A second bad file does not replace the first one kept aside.
  writeAll(path, "[1, 2]");
  // "[1, 2]" is valid JSON but not an object, so it is put aside too. The name ".unreadable" is
  // taken by now and this one gets the suffix "-1".
  EXPECT_EQ(await(restart().getString("theme_mode")), std::nullopt);
  EXPECT_EQ(readAll(path + ".unreadable"), corrupt);
  EXPECT_EQ(readAll(path + ".unreadable-1"), "[1, 2]");
}

TEST_F(PreferencesTest, AFileThatCannotBeReadFailsAndIsTriedAgain) {
  // A folder in place of the file cannot be read, by anybody.
  ASSERT_TRUE(QDir().mkpath(path));
  PreferenceStore store = restart();
  // Failing to read is not the same as reading nonsense: the corrupt file gave an absent value,
  // this one throws, for reads and writes alike.
  EXPECT_THROW(await(store.getString("theme_mode")), PreferencesFileException);
  EXPECT_THROW(await(store.setString("theme_mode", "light")), PreferencesFileException);
  EXPECT_TRUE(QFileInfo(path).isDir());  // left as it was

  ASSERT_TRUE(QDir(path).removeRecursively());
  writeAll(path, R"({"theme_mode": "dark"})");
  // The same store as before, not a restart, so the earlier failure was not remembered.
  EXPECT_EQ(await(store.getString("theme_mode")), "dark");
}

TEST_F(PreferencesTest, AFailedWriteLeavesTheOldFile) {
  PreferenceStore store = restart();
  await(store.setString("theme_mode", "dark"));
  const QByteArray before = readAll(path);
  ASSERT_TRUE(QDir().mkpath(path + ".tmp"));  // the temporary name is taken
  // New content goes to the ".tmp" name first. With a folder there the write fails before
  // preferences.json is touched.
  EXPECT_THROW(await(store.setString("theme_mode", "light")), PreferencesFileException);
  EXPECT_EQ(readAll(path), before);
}

// --- Device-local preferences.

class DesktopPreferencesTest : public PreferencesTest {
 protected:
  // Puts raw text under a key without DesktopPreferences, so a test can store text that its
  // setters would not write.
  void store(const QString& key, const QString& text) { await(preferences.setString(key, text)); }
  // The base class is constructed first, so `path` is already set when restart() uses it.
  PreferenceStore preferences = restart();
  DesktopPreferences desktop{preferences};
};

TEST_F(DesktopPreferencesTest, ZoomSteps) {
  struct Case {
    std::optional<QString> stored;
    int step;
  };
  // The text is read as a number and must equal the size of a step: "240" and "240.0" both give
  // step 3, "96.0" step 0 and "320.0" step 4. "250.0" is a number but no step's size, so it gives
  // the default 2, just as "big" does.
  const Case cases[] = {{"240.0", 3}, {"240", 3}, {"96.0", 0},       {"320.0", 4},
                        {"250.0", 2}, {"big", 2}, {std::nullopt, 2}, {"", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<absent>").toStdString());
    if (c.stored) {
      store(DesktopPreferences::kTileSize, *c.stored);
    } else {
      // The cases share one store, so the value of the case before has to be removed to get an
      // absent key.
      await(preferences.removePreference(DesktopPreferences::kTileSize));
    }
    EXPECT_EQ(await(desktop.readZoomStep()), c.step);
  }
  // Takes a step, not a size, and limits it to 0 to 4: 7 is stored as "320.0", the size of step 4,
  // and -1 as "96.0", the size of step 0.
  await(desktop.setTileSize(7));
  EXPECT_EQ(await(preferences.getString(DesktopPreferences::kTileSize)), "320.0");
  await(desktop.setTileSize(-1));
  EXPECT_EQ(await(preferences.getString(DesktopPreferences::kTileSize)), "96.0");
}

TEST_F(DesktopPreferencesTest, IntegerSettingsTakeOnlyTheirValues) {
  struct Case {
    const char* stored;
    int cacheLimit;
    int lockMinutes;
  };
  // The same text goes under both keys and each reader judges it by its own list. "500" is a cache
  // limit but not a lock time, giving 500 and 5; "15" is the reverse, giving 2000 and 15.
  const Case cases[] = {{"3000", 2000, 5}, {"10000", 10000, 5}, {"500", 500, 5},
                        {"0", 2000, 5},    {"60", 2000, 5},     {"", 2000, 5},
                        {"15", 2000, 15},  {"1", 2000, 1},      {"2000.0", 2000, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    store(DesktopPreferences::kThumbsCacheLimitMb, c.stored);
    store(DesktopPreferences::kHiddenLockMinutes, c.stored);
    EXPECT_EQ(await(desktop.thumbnailCacheLimitMb()), c.cacheLimit);
    EXPECT_EQ(await(desktop.hiddenLockMinutes()), c.lockMinutes);
  }
  await(desktop.setThumbnailCacheLimitMb(5000));
  await(desktop.setHiddenLockMinutes(30));
  // Stored as a plain integer, without the ".0" that the tile size carries.
  EXPECT_EQ(await(preferences.getString(DesktopPreferences::kThumbsCacheLimitMb)), "5000");
  EXPECT_EQ(await(preferences.getString(DesktopPreferences::kHiddenLockMinutes)), "30");
}

TEST_F(DesktopPreferencesTest, TextSettings) {
  EXPECT_EQ(await(desktop.section()), std::nullopt);
  await(desktop.write(DesktopPreferences::kSection, "folder:abc"));
  EXPECT_EQ(await(desktop.section()), "folder:abc");
  EXPECT_EQ(await(desktop.downloadFolderId()), std::nullopt);
  store(DesktopPreferences::kDownloadFolder, "");
  EXPECT_EQ(await(desktop.downloadFolderId()), std::nullopt);
  store(DesktopPreferences::kDownloadFolder, "root1");
  EXPECT_EQ(await(desktop.downloadFolderId()), "root1");
}

TEST(DesktopPreferencesFailures, ReadersDefaultAndWritesAreSwallowedWithOneLine) {
  LogCapture log;
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("preferences.json")));  // cannot be read or written
  PreferenceStore broken(std::make_shared<PreferencesFile>(dir.filePath("preferences.json")));
  DesktopPreferences desktop(broken);
  // The readers give the same defaults for a file that cannot be read as for a missing key, and
  // log one line each.
  EXPECT_EQ(await(desktop.readZoomStep()), 2);
  EXPECT_EQ(await(desktop.section()), std::nullopt);
  EXPECT_EQ(await(desktop.downloadFolderId()), std::nullopt);
  EXPECT_EQ(await(desktop.thumbnailCacheLimitMb()), 2000);
  EXPECT_EQ(await(desktop.hiddenLockMinutes()), 5);
  // write() logs the failure and finishes normally, whereas setHiddenLockMinutes() on the next
  // line passes the exception on and adds no line of its own.
  await(desktop.write(DesktopPreferences::kSection, "timeline"));
  EXPECT_THROW(await(desktop.setHiddenLockMinutes(15)), PreferencesFileException);
  const QString type = "PreferencesFileException";
  // Five reads and one write make six lines, in the order of the calls above. Each names the
  // exception type alone, without its message or the path.
  EXPECT_EQ(log.lines,
            QStringList({"preferências: falha ao ler o tamanho das miniaturas: " + type,
                         "preferências: falha ao ler a seção: " + type,
                         "preferências: falha ao ler a pasta do Baixar: " + type,
                         "preferências: falha ao ler o limite do cache: " + type,
                         "preferências: falha ao ler o prazo dos Ocultos: " + type,
                         "preferências: falha ao gravar uma preferência do computador: " + type}));
}

TEST(DesktopPreferencesFailures, AFailedFileWriteIsLoggedOnce) {
  LogCapture log;
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.json");
  PreferenceStore store(std::make_shared<PreferencesFile>(path));
  DesktopPreferences desktop(store);
  // Only the write is blocked here, through the temporary name; nothing stands in the way of
  // preferences.json itself.
  ASSERT_TRUE(QDir().mkpath(path + ".tmp"));
  await(desktop.write(DesktopPreferences::kSection, "timeline"));
  // The failure passes through the file, the store and the settings, and still leaves a single
  // line.
  EXPECT_EQ(log.lines, QStringList({"preferências: falha ao gravar uma preferência do computador: "
                                    "PreferencesFileException"}));
}

}  // namespace
