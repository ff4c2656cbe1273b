// The fingerprint index: what a key finds, looked up by text and by the listing's items (whose
// library ids are packed), across growth, replacement and keys that do not pack.

#include "app/views/data/content_id_index.h"

#include <gtest/gtest.h>

#include <QString>

using namespace vellora;

namespace {

library::MediaEntry itemWithKey(const QString& key) {
  library::MediaEntry::Fields fields;
  fields.key = key;
  fields.name = QStringLiteral("a.jpg");
  return library::MediaEntry(fields);
}

QString libraryKey(int n) {
  return QStringLiteral("f:%1").arg(n, 32, 16, QChar(u'0'));
}

TEST(ContentIdIndexTest, FindsEachKeyByTextAndByItem) {
  struct Case {
    QString key;
    QString contentId;
  };
  const Case cases[] = {
      {libraryKey(0xfabc), QStringLiteral("lower")},
      // Upper-case digits do not pack: the key is kept as text and must not meet the packed one.
      {QStringLiteral("f:") + libraryKey(0xfabc).mid(2).toUpper(), QStringLiteral("upper")},
      {QStringLiteral("c:abc"), QStringLiteral("cloud")},
      {QStringLiteral("f:short"), QStringLiteral("short")},
      {QStringLiteral("f:é"), QStringLiteral("conteúdo")},
  };
  QHash<QString, QString> byKey;
  for (const Case& c : cases) byKey.insert(c.key, c.contentId);
  // Enough others that the table grows several times after the cases went in.
  for (int n = 100; n < 5100; ++n) byKey.insert(libraryKey(n), QString::number(n));
  const views::ContentIdIndex index(byKey);

  ASSERT_EQ(index.size(), std::size_t(byKey.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    EXPECT_EQ(index.value(c.key), c.contentId);
    const std::optional<std::string_view> found = index.find(itemWithKey(c.key));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(QString::fromUtf8(found->data(), qsizetype(found->size())), c.contentId);
  }
  for (int n = 100; n < 5100; n += 499) {
    EXPECT_EQ(index.find(itemWithKey(libraryKey(n))).value(), QString::number(n).toStdString());
  }
  EXPECT_FALSE(index.find(itemWithKey(libraryKey(8))).has_value());
  EXPECT_FALSE(index.find(itemWithKey(QStringLiteral("c:abd"))).has_value());
  EXPECT_TRUE(index.value(libraryKey(8)).isEmpty());
}

TEST(ContentIdIndexTest, ALaterInsertOfAKeyReplacesItsContentId) {
  views::ContentIdIndex index;
  EXPECT_TRUE(index.isEmpty());
  EXPECT_FALSE(index.find(itemWithKey(libraryKey(1))).has_value());
  index.insert(libraryKey(1), u"first");
  index.insert(QStringLiteral("x"), u"text");
  index.insert(libraryKey(1), u"second");
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.find(itemWithKey(libraryKey(1))).value(), "second");
  EXPECT_EQ(index.value(QStringLiteral("x")), QStringLiteral("text"));
}

}  // namespace
