/*
 * Tests the helper that gives a record equality, hashes and a text form from the list its fields
 * method returns. Small sample records are put into a table of pairs, each with the expected
 * answer, and one test runs through that table. The others use records as keys of Qt and standard
 * hash containers and print them to both kinds of stream.
 */
#include "app/core/value.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>

namespace vellora::core {
namespace {

// Small records shaped like the app's own, each showing one rule of the helper.

// A folder root keeps its bookmark as bytes but compares it as Base64 text; absent stays absent.
struct RootRecord {
  QString id;
  QString path;
  std::optional<QByteArray> bookmark;
  bool available = true;

  // The Base64 text is a local, so it must go into the tuple by value; std::tie would leave a
  // reference to a destroyed object. The id and path are members and can be passed by reference.
  // Empty bytes give a text that is set but empty, which stays different from an absent bookmark.
  auto fields() const {
    std::optional<QString> bookmarkText;
    if (bookmark) bookmarkText = QString::fromLatin1(bookmark->toBase64());
    return std::make_tuple(std::cref(id), std::cref(path), bookmarkText, available);
  }
  VELLORA_VALUE(RootRecord)
};

struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool maximized = false;
  auto fields() const { return std::tie(x, y, width, height, maximized); }
  VELLORA_VALUE(Bounds)
};

// The optional bounds are compared and hashed through the helper's own operators for Bounds, so
// the nested type has to be a value record as well.
struct LayoutRecord {
  std::optional<Bounds> savedBounds;
  double sidebarWidth = 240;
  bool sidebarVisible = true;
  auto fields() const { return std::tie(savedBounds, sidebarWidth, sidebarVisible); }
  VELLORA_VALUE(LayoutRecord)
};

struct Activator {
  int key = 0;
  bool control = false, shift = false;
  auto fields() const { return std::tie(key, control, shift); }
  VELLORA_VALUE(Activator)
};

// Both members have the same type, so only their place in the list tells them apart. Swapping them
// gives a different shortcut.
struct Shortcut {
  Activator apple;
  Activator other;
  auto fields() const { return std::tie(apple, other); }
  VELLORA_VALUE(Shortcut)
};

// The file name is derived from the path on first use and takes no part in equality.
struct DroppedFile {
  QString path;
  bool isDirectory = false;
  // Mutable because the const name method fills it. It is left out of the field list, or merely
  // asking for the name would make two equal records differ.
  mutable std::optional<QString> cachedName;
  QString name() const {
    if (!cachedName) cachedName = path.section(QLatin1Char('/'), -1);
    return *cachedName;
  }
  auto fields() const { return std::tie(path, isDirectory); }
  VELLORA_VALUE(DroppedFile)
};

struct Section {
  QString kind;
  std::optional<qint64> albumId;
  auto fields() const { return std::tie(kind, albumId); }
  VELLORA_VALUE(Section)
};

struct Entry {
  QString key;
  QDateTime takenAt;
  double durationSeconds = 0;
  QList<QString> tags;
  QSet<QString> flags;
  QMap<QString, int> counts;
  mutable std::optional<QDate> dayKeyCache;
  QDate dayKey() const {
    if (!dayKeyCache) dayKeyCache = takenAt.date();
    return *dayKeyCache;
  }
  // The cached day is left out since it follows from takenAt. The list counts its order, while the
  // set does not.
  auto fields() const { return std::tie(key, takenAt, durationSeconds, tags, flags, counts); }
  VELLORA_VALUE(Entry)
};

struct Anything {
  int n = 0;
};

// A record compared by the identity of the object it refers to.
struct PageInfo {
  bool current = false;
  // A plain pointer compares by address, so the object behind it needs no equality of its own.
  const Anything* value = nullptr;
  auto fields() const { return std::tie(current, value); }
  VELLORA_VALUE(PageInfo)
};

struct Named {
  QString text;
  auto fields() const { return std::tie(text); }
  QString toString() const { return QStringLiteral("Named(%1)").arg(text); }
  VELLORA_VALUE(Named)
};

// The comparisons are stored as functions, which lets records of different types share one table.
struct Case {
  const char* name;
  bool expectEqual;
  std::function<bool()> equal;
  std::function<bool()> hashesEqual;
};

// The records are captured by value because the functions run after the locals they came from are
// gone. The copies include any filled cache. The hash check covers both qHash and std::hash.
template <typename T>
Case pair(const char* name, bool expectEqual, T a, T b) {
  return Case{name, expectEqual, [a, b] { return a == b; },
              [a, b] { return qHash(a) == qHash(b) && std::hash<T>{}(a) == std::hash<T>{}(b); }};
}

QByteArray bytes(const char* text) {
  return QByteArray(text);
}

Entry entryAt(QDateTime taken) {
  Entry e;
  e.key = QStringLiteral("f:1");
  e.takenAt = std::move(taken);
  e.durationSeconds = 1.5;
  e.tags = {QStringLiteral("a"), QStringLiteral("b")};
  // Twelve flags give the set enough elements for its order of iteration to matter in the case
  // that builds it differently.
  for (int i = 0; i < 12; ++i) e.flags.insert(QStringLiteral("flag%1").arg(i));
  e.counts = {{QStringLiteral("k"), 1}};
  return e;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  const QDateTime noon(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC);

  // Bytes by content, absent against empty.
  QByteArray one = bytes("bookmark");
  // A separate buffer with the same content, so comparing addresses would wrongly tell the two
  // apart.
  QByteArray other = bytes("bookmark");
  other.detach();
  out.push_back(pair("equal bookmark bytes in different buffers", true,
                     RootRecord{"r1", "/p", one, true}, RootRecord{"r1", "/p", other, true}));
  out.push_back(pair("absent bookmark against an empty one", false,
                     RootRecord{"r1", "/p", std::nullopt, true},
                     RootRecord{"r1", "/p", QByteArray(""), true}));
  out.push_back(pair("different bookmarks", false, RootRecord{"r1", "/p", bytes("a"), true},
                     RootRecord{"r1", "/p", bytes("b"), true}));
  out.push_back(pair("a later field differs", false, RootRecord{"r1", "/p", std::nullopt, true},
                     RootRecord{"r1", "/p", std::nullopt, false}));

  // Nested records and absent nested values.
  out.push_back(pair("both saved bounds absent", true, LayoutRecord{std::nullopt, 240, true},
                     LayoutRecord{std::nullopt, 240, true}));
  // The bounds on the right are all zero, so this fails if an absent value is treated like a
  // default one.
  out.push_back(pair("saved bounds absent against present", false,
                     LayoutRecord{std::nullopt, 240, true},
                     LayoutRecord{Bounds{0, 0, 0, 0, false}, 240, true}));
  out.push_back(pair("saved bounds equal by value", true,
                     LayoutRecord{Bounds{10, 20, 900, 600, false}, 240, true},
                     LayoutRecord{Bounds{10, 20, 900, 600, false}, 240, true}));
  out.push_back(pair("same first activator, other second one", false,
                     Shortcut{{'K', true, false}, {'K', true, false}},
                     Shortcut{{'K', true, false}, {'K', true, true}}));
  out.push_back(pair("activators swapped", false, Shortcut{{'K', true, false}, {'K', false, false}},
                     Shortcut{{'K', false, false}, {'K', true, false}}));

  // Flags and a field left out of equality.
  out.push_back(pair("same path, directory against file", false, DroppedFile{"/a/b", true, {}},
                     DroppedFile{"/a/b", false, {}}));
  DroppedFile named{"/a/b", false, {}};
  // Fills the cache on this side only; the pair below must still be equal and hash the same.
  named.name();
  out.push_back(
      pair("derived name computed on one side only", true, named, DroppedFile{"/a/b", false, {}}));

  // Sections: constant lists and lists holding one value.
  out.push_back(pair("album 3 against album 4", false, Section{"album", 3}, Section{"album", 4}));
  out.push_back(
      pair("two timeline sections", true, Section{"timeline", {}}, Section{"timeline", {}}));
  out.push_back(pair("album section against a folder one with the same id", false,
                     Section{"album", 3}, Section{"folder", 3}));

  // Cached day key, instants, numbers and containers.
  Entry computed = entryAt(noon);
  computed.dayKey();
  out.push_back(pair("day key computed on one side only", true, computed, entryAt(noon)));
  // Noon UTC on this day is 14:00 in Berlin. The two times look different but name the same
  // instant, so the hash may not depend on the local clock time.
  out.push_back(pair("same instant in another time zone", true, entryAt(noon),
                     entryAt(noon.toTimeZone(QTimeZone("Europe/Berlin")))));
  Entry negativeZero = entryAt(noon);
  // The two zeros are equal under == but have different bits, so a hash over the raw bytes would
  // break the rule for equal values.
  negativeZero.durationSeconds = -0.0;
  Entry zero = entryAt(noon);
  zero.durationSeconds = 0.0;
  out.push_back(pair("0.0 against -0.0", true, zero, negativeZero));
  Entry nan = entryAt(noon);
  // NaN is unequal even to itself, so a record holding one does not equal its own copy. There is
  // no shortcut for identical records.
  nan.durationSeconds = std::numeric_limits<double>::quiet_NaN();
  out.push_back(pair("NaN against itself", false, nan, nan));
  Entry reordered = entryAt(noon);
  reordered.tags = {QStringLiteral("b"), QStringLiteral("a")};
  out.push_back(pair("list order matters", false, entryAt(noon), reordered));
  Entry setBuiltAnotherWay = entryAt(noon);
  // A larger table iterates its elements in another order.
  setBuiltAnotherWay.flags = QSet<QString>();
  // The large reserve and the reversed inserts change how the elements are laid out. The set's
  // hash must therefore combine them without regard to order.
  setBuiltAnotherWay.flags.reserve(4096);
  for (int i = 11; i >= 0; --i) setBuiltAnotherWay.flags.insert(QStringLiteral("flag%1").arg(i));
  out.push_back(pair("set order does not matter", true, entryAt(noon), setBuiltAnotherWay));
  Entry otherCount = entryAt(noon);
  otherCount.counts[QStringLiteral("k")] = 2;
  out.push_back(pair("map value differs", false, entryAt(noon), otherCount));

  // Identity-compared references.
  static const Anything first{1};
  static const Anything twin{1};
  out.push_back(
      pair("same referenced object", true, PageInfo{true, &first}, PageInfo{true, &first}));
  out.push_back(pair("equal but distinct referenced objects", false, PageInfo{true, &first},
                     PageInfo{true, &twin}));
  return out;
}

TEST(ValueRecordTest, EqualityAndHashFollowTheFieldList) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.equal(), c.expectEqual);
    // Hashes are compared for equal pairs only, as different values may collide by chance.
    if (c.expectEqual) {
      EXPECT_TRUE(c.hashesEqual()) << "equal values must hash equal";
    }
  }
}

TEST(ValueRecordTest, WorksAsKeyOfQtAndStandardHashes) {
  QSet<Section> qt{Section{"album", 3}, Section{"timeline", {}}};
  // This set needs std::hash and the Qt one needs qHash, so both sides of the helper are used.
  std::unordered_set<Section> standard{Section{"album", 3}, Section{"timeline", {}}};
  EXPECT_TRUE(qt.contains(Section{"album", 3}));
  EXPECT_TRUE(standard.contains(Section{"album", 3}));
  EXPECT_FALSE(qt.contains(Section{"album", 4}));
  EXPECT_FALSE(standard.contains(Section{"album", 4}));

  QHash<RootRecord, int> roots;
  QByteArray bookmark("abc");
  roots.insert(RootRecord{"r", "/p", bookmark, true}, 7);
  // A lookup with a bookmark in another buffer must find the entry, which needs hash and equality
  // to go by content.
  QByteArray copy("abc");
  EXPECT_EQ(roots.value(RootRecord{"r", "/p", copy, true}), 7);
}

TEST(ValueRecordTest, TextFormIsTheTypeNameUnlessTheRecordHasItsOwn) {
  EXPECT_EQ(textForm(Section{"album", 3}), QStringLiteral("Section"));
  EXPECT_EQ(textForm(Named{"x"}), QStringLiteral("Named(x)"));
  std::ostringstream os;
  // Named writes its own text, while Bounds has no toString and falls back to its type name.
  os << Named{"y"} << ' ' << Bounds{};
  EXPECT_EQ(os.str(), "Named(y) Bounds");
  QString debugText;
  // The temporary QDebug writes into the string by the time it is destroyed, at the end of this
  // statement. It also adds a trailing space, hence the trim below.
  QDebug(&debugText) << Section{"timeline", {}};
  EXPECT_EQ(debugText.trimmed(), QStringLiteral("Section"));
}

}  // namespace
}  // namespace vellora::core
