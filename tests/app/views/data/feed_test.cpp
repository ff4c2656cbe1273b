// The stream helpers of the views' data: combining feeds, and the item-key rules.

#include "app/views/data/combine_latest.h"
#include "app/views/data/item_keys.h"
#include "tests/app/views/data/timeline_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vellora;
using namespace vellora::testing;

namespace {

// Drives the stream helpers by hand and checks the item-key rules. An Input wraps two publishers,
// one for values and one for errors, into a feed that counts its listeners, so a test decides when
// each input speaks and can see whether cancelling reached it. The key tests build small key sets
// and listings and ask the helpers about them directly.
template <typename T>
struct Input {
  core::Publisher<T> values;
  core::Publisher<std::exception_ptr> errors;
  int listeners = 0;
  views::Feed<T> feed() {
    return views::Feed<T>([this](typename views::Feed<T>::Sink sink) {
      ++listeners;
      auto v = std::make_shared<core::Subscription>(
          values.stream().listen([sink](const T& x) { sink->value(x); }));
      auto e = std::make_shared<core::Subscription>(
          errors.stream().listen([sink](const std::exception_ptr& x) { sink->error(x); }));
      return core::Subscription([this, v, e] {
        --listeners;
        v->cancel();
        e->cancel();
      });
    });
  }
};

// Values before the last input speaks are not queued: a gives 1 then 2 and b gives "x", and the
// first result is "2x." once c gives false. The 1 is never seen.
TEST(CombineLatestTest, SilentUntilEveryInputGaveAValueThenOnePerInputValue) {
  Input<int> a;
  Input<QString> b;
  Input<bool> c;
  QStringList seen;
  int errors = 0;
  auto combined = views::combineLatest(
      [](int x, const QString& y, bool z) {
        if (x < 0) throw std::runtime_error("negative");
        return QString::number(x) + y + (z ? "!" : ".");
      },
      a.feed(), b.feed(), c.feed());
  auto sub =
      combined.listen([&](const QString& v) { seen << v; }, [&](std::exception_ptr) { ++errors; });
  a.values.publish(1);
  b.values.publish("x");
  a.values.publish(2);
  EXPECT_TRUE(seen.isEmpty());
  c.values.publish(false);
  b.values.publish("y");
  EXPECT_EQ(seen, QStringList({"2x.", "2y."}));

  // One error comes from an input and one from the combining function throwing on -1. Neither ends
  // the feed: 3 then joins the kept "y" and false into "3y.".
  b.errors.publish(std::make_exception_ptr(std::runtime_error("input")));
  a.values.publish(-1);
  EXPECT_EQ(errors, 2);
  a.values.publish(3);
  EXPECT_EQ(seen.last(), "3y.");

  EXPECT_EQ(a.listeners + b.listeners + c.listeners, 3);
  sub.cancel();
  EXPECT_EQ(a.listeners + b.listeners + c.listeners, 0);
  a.values.publish(4);
  EXPECT_EQ(seen.size(), 3);
}

// A bare "c:" is still a cloud key, with an empty id, while a key without the prefix gives no id
// at all. The prefix is case-sensitive.
TEST(ItemKeysTest, CloudKeysAndTheirContentIds) {
  const struct {
    QString key;
    bool cloud;
    std::optional<QString> id;
  } cases[] = {
      {"c:abc", true, QString("abc")}, {"c:", true, QString()},
      {"f:0123", false, std::nullopt}, {"C:abc", false, std::nullopt},
      {"abc", false, std::nullopt},    {"", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(views::isCloudKey(c.key), c.cloud) << c.key.toStdString();
    EXPECT_EQ(views::cloudIdOfKey(c.key), c.id) << c.key.toStdString();
  }
}

TEST(ItemKeysTest, KeySetFindsLibraryAndCloudKeysWithoutTexts) {
  // The last key has the library prefix but no hex digits after it, and must still be found.
  const QSet<QString> keys{localKey(1), localKey(300), views::cloudKeyOf(contentIdOf(7)),
                           QStringLiteral("f:NOT-HEX")};
  const views::ItemKeySet set(keys);
  EXPECT_TRUE(set.contains(localItem(1)));
  EXPECT_TRUE(set.contains(localItem(300)));
  EXPECT_FALSE(set.contains(localItem(2)));
  EXPECT_TRUE(set.contains(entry(views::cloudKeyOf(contentIdOf(7)), 7)));
  EXPECT_FALSE(set.contains(entry(views::cloudKeyOf(contentIdOf(8)), 8)));
  EXPECT_TRUE(set.contains(entry(QStringLiteral("f:NOT-HEX"), 9)));
  EXPECT_FALSE(views::ItemKeySet().contains(localItem(1)));
}

TEST(ItemKeysTest, PositionLookupsBuiltOnceKeepLaterKeysAndEarlierContentIds) {
  // Item 1 listed twice; content id 9 carried by two items.
  const auto timeline =
      listing({localItem(0, library::MediaKind::image, contentIdOf(9)), localItem(1), localItem(1),
               localItem(3, library::MediaKind::image, contentIdOf(9))});
  // Item 1 stands at positions 1 and 2 and the later wins; content id 9 stands at 0 and 3 and the
  // earlier wins.
  EXPECT_EQ(views::indexByKey(timeline).value(localKey(1)), 2);
  EXPECT_EQ(views::indexByContentId(timeline).value(contentIdOf(9)), 0);
  // Equal addresses show that the second call returns the lookup already built.
  EXPECT_EQ(&views::indexByContentId(timeline), &views::indexByContentId(timeline));
}

}  // namespace
