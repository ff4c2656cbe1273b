/*
 * Builds small Apple maker notes in memory and checks which of them yield a content identifier.
 * Damaged cases come from overwriting or cutting a valid big-endian note at the offsets listed
 * below, so a failure points at one field. A note that breaks a rule must give no value at all.
 */
#include "host/media/probe/apple_maker_note.h"
#include "tests/host/probe/probe_fixtures.h"

#include <gtest/gtest.h>

#include <optional>

using vellora::host::media::appleContentIdentifier;
using vellora::testing::probe::appleMakerNote;

namespace {

std::optional<QString> read(const QByteArray& note) {
  return appleContentIdentifier(reinterpret_cast<const std::uint8_t*>(note.constData()),
                                static_cast<std::size_t>(note.size()));
}

// Removes as many bytes as it inserts, so the later offsets stay valid. The note is taken by
// value, which leaves the shared one intact.
QByteArray patched(QByteArray note, int at, QByteArray bytes) {
  note.replace(at, bytes.size(), bytes);
  return note;
}

// Offsets in a one-entry big-endian note: count at 14, entry at 16 (tag 16, type 18,
// count 20, value or offset 24), next-IFD link at 28, value at 32.
TEST(AppleMakerNoteTest, ReadsEntry17OnlyWhenItIsTextInsideTheNote) {
  const std::string id = "1F3C2A7E-0D3B-4E5C-9A71-2B6C7D8E9F00";
  const QByteArray note = appleMakerNote(id);
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> expected;
  };
  // The full note is 69 bytes: 32 before the value, then 36 characters and a NUL. Offset 0xff00
  // (65280) and length 0x10000 (65536) both lie beyond that.
  const std::vector<Case> cases{
      {"big-endian", note, QString::fromStdString(id)},
      {"little-endian", appleMakerNote(id, false), QString::fromStdString(id)},
      {"short text inside the entry", appleMakerNote("abc"), QString("abc")},
      {"text ends at the first NUL", patched(note, 40, QByteArray("\0", 1)), QString("1F3C2A7E")},
      {"another maker's note", patched(note, 0, "Nikon"), std::nullopt},
      {"unknown byte order", patched(note, 12, "XX"), std::nullopt},
      {"entry 17 is not text", patched(note, 18, QByteArray("\0\x07", 2)), std::nullopt},
      {"no entry 17", patched(note, 16, QByteArray("\0\x10", 2)), std::nullopt},
      {"value past the end", patched(note, 24, QByteArray("\0\0\xff\x00", 4)), std::nullopt},
      {"length past the end", patched(note, 20, QByteArray("\0\x01\0\0", 4)), std::nullopt},
      {"entry count past the end", patched(note.left(20), 14, QByteArray("\xff\xff", 2)),
       std::nullopt},
      {"header only", note.left(14), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.bytes), c.expected) << c.name;
  }
}

}  // namespace
