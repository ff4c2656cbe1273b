#pragma once

#include "app/library/media_entry_texts.h"
#include "app/library/media_enums.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vellora::library {

// An item key made ready for lookups: a library id ("f:" and 32 lower-case hexadecimal
// digits) as its 16 bytes, any other key as its UTF-8 text.
struct ItemKey {
  bool packed = false;
  std::array<std::uint8_t, 16> id{};
  QByteArray text;
  std::size_t hash = 0;

  static ItemKey of(QStringView key);
};

// One item of the library as the views list it: a library row, a cloud record, or both.
// An immutable value with ==, 80 bytes whatever its texts: a library id is kept as its 16
// bytes, the name (and any other key or content id) in a text block that the items read
// together share, the mime type and the root id as numbers of values kept once.
class MediaEntry {
 public:
  // Every field as a plain value: to make an item, or to change one (fields(), then make).
  struct Fields {
    QString key;  // "f:…" for a library item, "c:<content id>" for a cloud-only one
    MediaKind kind = MediaKind::image;
    // Local date-time; for an item with a zone offset, the wall-clock time where it was
    // taken. Kept as its instant, to the millisecond.
    QDateTime takenTime;
    int width = 0;  // below 1: unknown
    int height = 0;
    std::chrono::milliseconds duration{0};  // videos only
    QString name;                           // the file name
    std::optional<QString> mime;
    MediaOrigin origin = MediaOrigin::device;
    std::optional<QString> contentId;
    bool isScreenshot = false;
    std::optional<qint64> takenAtMs;  // the capture instant, when its zone is known
    std::optional<int> tzOffsetMin;
    // The capture time came from the file without a zone: shown as written.
    bool isFloatingTime = false;
    // Library items: the root that holds the file, and whether the last scan missed it.
    std::optional<QString> rootId;
    bool isMissing = false;
  };

  // What a stored row gives, already worked out: UTF-8 texts, interned values, the instant
  // of the taken time. The fast way to make the items of a page.
  struct Parts {
    std::string_view key;
    std::string_view name;
    std::uint16_t mime = 0;  // internText(InternedKind::mime, …); 0: none
    std::uint16_t root = 0;  // internText(InternedKind::root, …); 0: none
    MediaKind kind = MediaKind::image;
    qint64 takenMs = 0;  // the instant of the taken time
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
    bool isScreenshot = false;
    std::optional<qint64> takenAtMs;
    std::optional<int> tzOffsetMin;
    bool isFloatingTime = false;
    bool isMissing = false;
  };

  MediaEntry() = default;
  explicit MediaEntry(const Fields& fields);
  static MediaEntry fromParts(const Parts& parts, TextPacker& packer);
  Fields fields() const;

  QString key() const;
  MediaKind kind() const { return MediaKind(flags_ & kKindMask); }
  QDateTime takenTime() const;
  // The instant of takenTime() in milliseconds since the epoch (for ordering and grouping
  // without making a date-time); none for an item without a time.
  std::optional<qint64> takenMs() const {
    return takenMs_ == kNoTime ? std::nullopt : std::optional<qint64>(takenMs_);
  }
  int width() const { return width_; }
  int height() const { return height_; }
  std::chrono::milliseconds duration() const { return std::chrono::milliseconds(durationMs_); }
  QString name() const;
  std::optional<QString> mime() const;
  MediaOrigin origin() const { return MediaOrigin((flags_ >> kOriginShift) & 3); }
  std::optional<QString> contentId() const;
  bool isScreenshot() const { return flags_ & kScreenshot; }
  std::optional<qint64> takenAtMs() const {
    return (flags_ & kHasTakenAtMs) ? std::optional<qint64>(takenAtMs_) : std::nullopt;
  }
  std::optional<int> tzOffsetMin() const {
    return (flags_ & kHasTz) ? std::optional<int>(tzOffsetMin_) : std::nullopt;
  }
  bool isFloatingTime() const { return flags_ & kFloating; }
  std::optional<QString> rootId() const;
  bool isMissing() const { return flags_ & kMissing; }
  // The local calendar day of takenTime() as days since 1970-01-01 (localDayNumber), worked
  // out when the item is made so that grouping by day reads a number; none without a time.
  std::optional<qint64> dayNumber() const;
  // That day as "yyyy-MM-dd", the year zero-padded to 4 digits; empty without a time.
  QString dayKey() const;

  // This item with its content id (UTF-8) and origin replaced. Its texts go into `packer`'s
  // blocks, so that a pass over many items makes few blocks and no per-item strings.
  MediaEntry withContent(std::string_view contentId, MediaOrigin origin, TextPacker& packer) const;
  // Whether the item carries exactly this content id (UTF-8) and this origin.
  bool hasContent(std::string_view contentId, MediaOrigin origin) const;

  bool hasKey(const ItemKey& key) const;
  bool sameKey(const MediaEntry& other) const;
  std::size_t keyHash() const;

  bool operator==(const MediaEntry& other) const;

  // The listing order, newest first: negative when `a` comes before `b`. Taken time
  // descending; equal times by key descending (compareNumberAware).
  static int compareNewestFirst(const MediaEntry& a, const MediaEntry& b);

 private:
  static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();
  // day_ when the day is not kept (no time, or a day outside 1880 to 2059): worked out again.
  static constexpr std::int16_t kDayNotKept = std::numeric_limits<std::int16_t>::min();
  enum Flag : std::uint16_t {
    kKindMask = 1,
    kOriginShift = 1,  // two bits
    kScreenshot = 1 << 3,
    kFloating = 1 << 4,
    kHasTz = 1 << 5,
    kHasTakenAtMs = 1 << 6,
    kMissing = 1 << 7,
    kKeyText = 1 << 8,  // the key is text in the block (offset, length in id_)
    kHasContentId = 1 << 9,
  };

  std::string_view blockText(std::uint32_t offset, std::uint32_t length) const {
    return texts_ ? texts_.get()->text(offset, length) : std::string_view();
  }
  std::string_view keyText() const;

  TextBlockRef texts_;
  std::array<std::uint8_t, 16> id_{};
  qint64 takenMs_ = kNoTime;
  qint64 takenAtMs_ = 0;
  qint64 durationMs_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::uint32_t nameOffset_ = 0;
  std::uint32_t contentIdOffset_ = 0;
  std::int32_t tzOffsetMin_ = 0;
  std::uint16_t nameLength_ = 0;
  std::uint16_t contentIdLength_ = 0;
  std::uint16_t mime_ = 0;
  std::uint16_t root_ = 0;
  std::uint16_t flags_ = 0;
  std::int16_t day_ = kDayNotKept;  // dayNumber(), derived from takenMs_

  void keepDay();
};

// Compares two texts as integers when both are integers, else by UTF-16 code units.
// Negative, 0 or positive.
int compareNumberAware(const QString& a, const QString& b);

}  // namespace vellora::library
