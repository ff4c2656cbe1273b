#include "host/media/helper/messages.h"
#include "host/media/helper/wire.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wire = vellora::host::media::wire;

namespace {

QByteArray le32(quint32 v) {
  const quint32 le = qToLittleEndian(v);
  return QByteArray(reinterpret_cast<const char*>(&le), 4);
}
QByteArray le64(quint64 v) {
  const quint64 le = qToLittleEndian(v);
  return QByteArray(reinterpret_cast<const char*>(&le), 8);
}

// Every kind of value survives the trip, with large byte buffers in shared memory beside the
// message rather than inside it, and across a real socket.
TEST(MediaWireTest, ValuesRoundTripWithLargeBytesInSharedMemory) {
  QByteArray picture(3 * wire::kSharedBytesThreshold + 5, Qt::Uninitialized);
  for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  const QVariant value = QVariantList{
      QVariant(),
      true,
      false,
      qint64{-1} << 40,
      2.5,
      QStringLiteral("Ãvila 東京"),
      QByteArray("small"),
      QVariantMap{{"width", qint64{4000}}, {"bytes", picture}, {"nested", QVariantList{1, 2}}},
      QVariantList{picture, QByteArray()}};

  const auto encoded = wire::encode(value, true);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->files.size(), 2);
  EXPECT_LT(encoded->body.size(), wire::kSharedBytesThreshold);

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_TRUE(wire::sendMessage(pair[0], encoded->body, encoded->files, QDeadlineTimer(5000)));
  const auto message = wire::receiveMessage(pair[1], QDeadlineTimer(5000));
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->files.size(), 2);
  const auto decoded = wire::decode(message->body, message->files);
  ASSERT_TRUE(decoded);
  // Integers travel as 64-bit ones, as on the channel.
  QVariantList expected = value.toList();
  QVariantMap map = expected[7].toMap();
  map["nested"] = QVariantList{qint64{1}, qint64{2}};
  expected[7] = map;
  EXPECT_EQ(*decoded, QVariant(expected));

  // Without sharing, everything is inside the message.
  const auto inline_ = wire::encode(value, false);
  ASSERT_TRUE(inline_);
  EXPECT_EQ(inline_->files.size(), 0);
  EXPECT_EQ(wire::decode(inline_->body, inline_->files), decoded);
}

// A helper may answer anything: each malformed message is refused without reading past its
// end, recursing without bound, or blocking on a file that is no shared memory.
TEST(MediaWireTest, MalformedMessagesAreRefused) {
  wire::Descriptors memory;
  const int shared = ::memfd_create("test", MFD_CLOEXEC);
  ASSERT_GE(shared, 0);
  ASSERT_EQ(::write(shared, "abcd", 4), 4);
  memory.add(shared);
  wire::Descriptors pipe;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  pipe.add(ends[0]);
  pipe.add(ends[1]);

  struct Case {
    const char* name;
    QByteArray body;
    const wire::Descriptors* files;
  };
  const wire::Descriptors none;
  const QByteArray deep = QByteArray(100, '\x07').replace('\x07', QByteArray("\x07") + le32(1));
  const std::vector<Case> cases{
      {"empty", QByteArray(), &none},
      {"unknown tag", QByteArray("\x2a", 1), &none},
      {"integer cut short", QByteArray("\x03\x01\x02", 3), &none},
      {"text longer than the message", QByteArray("\x05", 1) + le32(100) + "abc", &none},
      {"bytes longer than the message", QByteArray("\x06", 1) + le32(0xffffffffu), &none},
      {"list count beyond the message", QByteArray("\x07", 1) + le32(0x7fffffff) + "\0", &none},
      {"map key cut short", QByteArray("\x08", 1) + le32(1) + le32(9) + "ab", &none},
      {"nesting beyond the bound", deep, &none},
      {"bytes after the value", QByteArray("\x00\x00", 2), &none},
      {"shared file that was not sent", QByteArray("\x09", 1) + le32(0) + le64(4), &none},
      {"shared bytes beyond the file", QByteArray("\x09", 1) + le32(0) + le64(5), &memory},
      {"shared bytes beyond any picture", QByteArray("\x09", 1) + le32(0) + le64(quint64{1} << 40),
       &memory},
      {"shared file that is a pipe", QByteArray("\x09", 1) + le32(0) + le64(1), &pipe},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(wire::decode(c.body, *c.files)) << c.name;
  }
  // The same shared file with an honest length reads fine.
  EXPECT_EQ(wire::decode(QByteArray("\x09", 1) + le32(0) + le64(4), memory),
            QVariant(QByteArray("abcd")));
}

// A length above the bound, a sender that stops halfway and hangs up, and one that says
// nothing: each is refused, at the latest at the deadline.
TEST(MediaWireTest, OversizedCutOrMissingMessagesAreRefused) {
  struct Case {
    const char* name;
    QByteArray sent;
    bool hangUp;
  };
  const std::vector<Case> cases{
      {"length above the bound", le32(wire::kMaxMessageBytes + 1) + "xxxx", false},
      {"cut short", le32(10) + "abc", true},
      {"nothing", QByteArray(), false},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::write(pair[0], c.sent.constData(), c.sent.size()), c.sent.size());
    if (c.hangUp) ::close(pair[0]);
    EXPECT_FALSE(wire::receiveMessage(pair[1], QDeadlineTimer(300))) << c.name;
    if (!c.hangUp) ::close(pair[0]);
    ::close(pair[1]);
  }
}

}  // namespace
