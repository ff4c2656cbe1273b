/*
 * Builds the items of the listing, reads their fields back, and compares, hashes and sorts them.
 * The constructor gives an item a text block of its own, while fromParts and withContent pack its
 * texts into blocks shared through a TextPacker. The key lives in id_ in one of two forms, told
 * apart by kKeyText: sixteen packed bytes, or the offset and length of a text in the block. Code
 * that reads id_ therefore checks that flag first. ItemKey::of packs and hashes a looked-up key by
 * the same rules, so that it can match a stored one.
 */
#include "app/library/media_entry.h"

#include "app/library/local_day.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vellora::library {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "f:" and 32 lower-case hexadecimal digits: the ids that the library gives its items. Only
// lower case, so that the text comes back the same.
template <typename Char>
bool packId(const Char* text, std::size_t size, std::array<std::uint8_t, 16>& out) {
  // The size is tested first, so that the two prefix characters are not read from an empty or
  // shorter key.
  if (size != 34 || text[0] != Char('f') || text[1] != Char(':')) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto hi = text[2 + 2 * i];
    const auto lo = text[3 + 2 * i];
    // Refuses wide characters before they are narrowed to char: U+0161 would otherwise become 0x61
    // and pass for the digit 'a'.
    if (hi > 0x7f || lo > 0x7f) return false;
    const int h = hexDigit(char(hi));
    const int l = hexDigit(char(lo));
    // A failure here may leave the first bytes of `out` already written, so callers go by the
    // result and not by the bytes.
    if (h < 0 || l < 0) return false;
    // The first digit of a pair is the high half: "a7" gives 10 << 4 | 7, which is 167.
    out[i] = std::uint8_t(h << 4 | l);
  }
  return true;
}

std::size_t hashBytes(const void* data, std::size_t size) {
  return std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), size));
}

// Spreads every bit of `k` over all 64 (the finaliser of MurmurHash3).
std::uint64_t mixIdBits(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  k ^= k >> 33;
  return k;
}

std::size_t hashId(const std::array<std::uint8_t, 16>& id) {
  // The tables take their slot from the low bits of the hash: ids that differ only in a few
  // bytes (counted rather than random ones) must still differ there, or every lookup walks
  // one long chain.
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.data(), 8);
  std::memcpy(&b, id.data() + 8, 8);
  // The second half is mixed before the XOR so that the halves cannot cancel out: a plain XOR
  // would give zero for every id whose two halves are equal.
  return std::size_t(mixIdBits(a ^ mixIdBits(b)));
}

QString idText(const std::array<std::uint8_t, 16>& id) {
  static constexpr char kDigits[] = "0123456789abcdef";
  QString out(34, Qt::Uninitialized);
  QChar* d = out.data();
  d[0] = u'f';
  d[1] = u':';
  for (std::size_t i = 0; i < 16; ++i) {
    d[2 + 2 * i] = QLatin1Char(kDigits[id[i] >> 4]);
    d[3 + 2 * i] = QLatin1Char(kDigits[id[i] & 15]);
  }
  return out;
}

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace

ItemKey ItemKey::of(QStringView key) {
  ItemKey k;
  // Must stay in step with keyHash: packed keys go through hashId and text keys through hashBytes
  // on both sides, or a lookup would miss an item that is there.
  k.packed = packId(key.utf16(), std::size_t(key.size()), k.id);
  if (k.packed) {
    k.hash = hashId(k.id);
  } else {
    k.text = key.toUtf8();
    k.hash = hashBytes(k.text.constData(), std::size_t(k.text.size()));
  }
  return k;
}

MediaEntry::MediaEntry(const Fields& f) {
  // Lengths of the name and the content id are stored in 16 bits, so both are cut to 65,535 bytes
  // of UTF-8. The key is not cut, as its length has 32 bits.
  const QByteArray name = f.name.toUtf8().left(0xFFFF);
  const QByteArray contentId = f.contentId ? f.contentId->toUtf8().left(0xFFFF) : QByteArray();
  QByteArray keyText;
  if (!packId(f.key.utf16(), std::size_t(f.key.size()), id_)) {
    keyText = f.key.toUtf8();
    flags_ |= kKeyText;
  }
  const std::size_t total = std::size_t(name.size() + contentId.size() + keyText.size());
  // Without any text there is no block, and blockText answers empty. An empty key still reads back
  // as empty then, because id_ is all zero: offset 0, length 0.
  if (total > 0) {
    TextBlock* block = TextBlock::make(std::uint32_t(total));
    texts_ = TextBlockRef(block);
    nameOffset_ = block->append({name.constData(), std::size_t(name.size())});
    nameLength_ = std::uint16_t(name.size());
    contentIdOffset_ = block->append({contentId.constData(), std::size_t(contentId.size())});
    contentIdLength_ = std::uint16_t(contentId.size());
    if (flags_ & kKeyText) {
      const std::uint32_t offset =
          block->append({keyText.constData(), std::size_t(keyText.size())});
      const auto length = std::uint32_t(keyText.size());
      // Bytes 0 to 3 of id_ take the key's offset and bytes 4 to 7 its length, as keyText reads
      // them. After a name of 5 bytes and a content id of 3, a key of 10 bytes is stored as 8 and
      // 10.
      std::memcpy(id_.data(), &offset, 4);
      std::memcpy(id_.data() + 4, &length, 4);
    }
  }
  // Presence has its own flag, so that an empty content id stays distinct from none.
  if (f.contentId) flags_ |= kHasContentId;
  flags_ |= std::uint16_t(f.kind == MediaKind::video ? 1 : 0);
  // The origin sits in bits 1 and 2, above the kind in bit 0: an origin of value 2 adds 4 to the
  // flags.
  flags_ |= std::uint16_t(int(f.origin) << kOriginShift);
  if (f.isScreenshot) flags_ |= kScreenshot;
  if (f.isFloatingTime) flags_ |= kFloating;
  if (f.tzOffsetMin) {
    flags_ |= kHasTz;
    tzOffsetMin_ = *f.tzOffsetMin;
  }
  if (f.takenAtMs) {
    flags_ |= kHasTakenAtMs;
    takenAtMs_ = *f.takenAtMs;
  }
  if (f.isMissing) flags_ |= kMissing;
  takenMs_ = f.takenTime.isValid() ? f.takenTime.toMSecsSinceEpoch() : kNoTime;
  // Reads takenMs_, so it has to follow the assignment above.
  keepDay();
  width_ = f.width;
  height_ = f.height;
  durationMs_ = f.duration.count();
  if (f.mime) {
    const QByteArray mime = f.mime->toUtf8();
    mime_ = internText(InternedKind::mime, {mime.constData(), std::size_t(mime.size())});
  }
  if (f.rootId) {
    const QByteArray root = f.rootId->toUtf8();
    root_ = internText(InternedKind::root, {root.constData(), std::size_t(root.size())});
  }
}

// Parts carry neither content id nor origin: the origin bits stay 0 and contentId() gives none
// until withContent sets both.
MediaEntry MediaEntry::fromParts(const Parts& p, TextPacker& packer) {
  MediaEntry e;
  const std::string_view name = p.name.substr(0, 0xFFFF);
  if (packId(p.key.data(), p.key.size(), e.id_)) {
    TextPacker::Placed placed = packer.place({name});
    e.texts_ = std::move(placed.block);
    e.nameOffset_ = placed.offsets[0];
  } else {
    TextPacker::Placed placed = packer.place({name, p.key});
    e.texts_ = std::move(placed.block);
    e.nameOffset_ = placed.offsets[0];
    const auto length = std::uint32_t(p.key.size());
    std::memcpy(e.id_.data(), &placed.offsets[1], 4);
    std::memcpy(e.id_.data() + 4, &length, 4);
    e.flags_ |= kKeyText;
  }
  e.nameLength_ = std::uint16_t(name.size());
  e.flags_ |= std::uint16_t(p.kind == MediaKind::video ? 1 : 0);
  if (p.isScreenshot) e.flags_ |= kScreenshot;
  if (p.isFloatingTime) e.flags_ |= kFloating;
  if (p.tzOffsetMin) {
    e.flags_ |= kHasTz;
    e.tzOffsetMin_ = *p.tzOffsetMin;
  }
  if (p.takenAtMs) {
    e.flags_ |= kHasTakenAtMs;
    e.takenAtMs_ = *p.takenAtMs;
  }
  if (p.isMissing) e.flags_ |= kMissing;
  e.takenMs_ = p.takenMs;
  e.keepDay();
  e.width_ = p.width;
  e.height_ = p.height;
  e.durationMs_ = p.durationMs;
  e.mime_ = p.mime;
  e.root_ = p.root;
  return e;
}

MediaEntry::Fields MediaEntry::fields() const {
  Fields f;
  f.key = key();
  f.kind = kind();
  f.takenTime = takenTime();
  f.width = width_;
  f.height = height_;
  f.duration = duration();
  f.name = name();
  f.mime = mime();
  f.origin = origin();
  f.contentId = contentId();
  f.isScreenshot = isScreenshot();
  f.takenAtMs = takenAtMs();
  f.tzOffsetMin = tzOffsetMin();
  f.isFloatingTime = isFloatingTime();
  f.rootId = rootId();
  f.isMissing = isMissing();
  return f;
}

// Meaningful only with kKeyText set; on a packed key it would take id bytes for an offset and a
// length. The view points into the block, so it must not outlive the last reference to it.
std::string_view MediaEntry::keyText() const {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::memcpy(&offset, id_.data(), 4);
  std::memcpy(&length, id_.data() + 4, 4);
  return blockText(offset, length);
}

QString MediaEntry::key() const {
  return (flags_ & kKeyText) ? fromUtf8(keyText()) : idText(id_);
}

QDateTime MediaEntry::takenTime() const {
  return takenMs_ == kNoTime ? QDateTime() : QDateTime::fromMSecsSinceEpoch(takenMs_);
}

// With 8-byte pointers the fields fill this exactly: 8 for the block reference, 16 for the id, 24
// for three 64-bit numbers, 20 for five 32-bit ones and 12 for six 16-bit ones. One more field
// would make every item larger.
static_assert(sizeof(MediaEntry) == 80, "an item stays 80 bytes");

void MediaEntry::keepDay() {
  day_ = kDayNotKept;
  if (takenMs_ == kNoTime) return;
  const qint64 day = localDayNumber(takenMs_);
  // The lowest 16-bit value is the mark for "not kept", so it is excluded as a day. A day out of
  // range leaves the mark in place, and dayNumber works it out on each call.
  if (day > kDayNotKept && day <= std::numeric_limits<std::int16_t>::max()) {
    day_ = std::int16_t(day);
  }
}

std::optional<qint64> MediaEntry::dayNumber() const {
  if (day_ != kDayNotKept) return day_;
  if (takenMs_ == kNoTime) return std::nullopt;
  return localDayNumber(takenMs_);
}

QString MediaEntry::dayKey() const {
  const std::optional<qint64> day = dayNumber();
  if (!day) return {};
  const QDate date = dateOfDayNumber(*day);
  // Zero padding keeps the width fixed, so the year 987 gives "0987" and the keys sort as text in
  // date order.
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString MediaEntry::name() const {
  return fromUtf8(blockText(nameOffset_, nameLength_));
}

std::optional<QString> MediaEntry::mime() const {
  if (mime_ == 0) return std::nullopt;
  return internedText(InternedKind::mime, mime_);
}

std::optional<QString> MediaEntry::contentId() const {
  if (!(flags_ & kHasContentId)) return std::nullopt;
  return fromUtf8(blockText(contentIdOffset_, contentIdLength_));
}

std::optional<QString> MediaEntry::rootId() const {
  if (root_ == 0) return std::nullopt;
  return internedText(InternedKind::root, root_);
}

MediaEntry MediaEntry::withContent(std::string_view contentId, MediaOrigin origin,
                                   TextPacker& packer) const {
  // The copy brings along the flags, the numbers and a packed id. The views taken below point into
  // this item's block, which stays alive because this item still holds it after the copy moves to
  // another one.
  MediaEntry e = *this;
  const std::string_view idText = contentId.substr(0, 0xFFFF);
  const std::string_view name = blockText(nameOffset_, nameLength_);
  if (flags_ & kKeyText) {
    // The new block holds none of the old offsets, so a text key has to be copied too and its
    // place in id_ written again.
    const std::string_view key = keyText();
    TextPacker::Placed placed = packer.place({name, idText, key});
    e.texts_ = std::move(placed.block);
    e.nameOffset_ = placed.offsets[0];
    e.contentIdOffset_ = placed.offsets[1];
    const auto length = std::uint32_t(key.size());
    std::memcpy(e.id_.data(), &placed.offsets[2], 4);
    std::memcpy(e.id_.data() + 4, &length, 4);
  } else {
    TextPacker::Placed placed = packer.place({name, idText});
    e.texts_ = std::move(placed.block);
    e.nameOffset_ = placed.offsets[0];
    e.contentIdOffset_ = placed.offsets[1];
  }
  e.contentIdLength_ = std::uint16_t(idText.size());
  // Clears both origin bits before setting the new ones; a plain OR would blend the old origin
  // with the new, 1 and 2 becoming 3.
  e.flags_ = std::uint16_t((e.flags_ & ~(3u << kOriginShift)) | kHasContentId |
                           (unsigned(origin) << kOriginShift));
  return e;
}

bool MediaEntry::hasContent(std::string_view contentId, MediaOrigin origin) const {
  if (this->origin() != origin || !(flags_ & kHasContentId)) return false;
  return blockText(contentIdOffset_, contentIdLength_) == contentId;
}

bool MediaEntry::hasKey(const ItemKey& key) const {
  // The form is compared before the bytes, since id_ of a text key holds an offset and a length
  // that say nothing about the key itself.
  if (key.packed) return !(flags_ & kKeyText) && id_ == key.id;
  if (!(flags_ & kKeyText)) return false;
  return keyText() == std::string_view(key.text.constData(), std::size_t(key.text.size()));
}

bool MediaEntry::sameKey(const MediaEntry& other) const {
  if ((flags_ & kKeyText) != (other.flags_ & kKeyText)) return false;
  return (flags_ & kKeyText) ? keyText() == other.keyText() : id_ == other.id_;
}

std::size_t MediaEntry::keyHash() const {
  if (!(flags_ & kKeyText)) return hashId(id_);
  const std::string_view text = keyText();
  return hashBytes(text.data(), text.size());
}

bool MediaEntry::operator==(const MediaEntry& o) const {
  // Equal flags mean that both items have the same optional fields and the same form of key, so
  // the checks below need to look at one side's flags only. Offsets are not compared: equal texts
  // may lie at different places in different blocks.
  if (flags_ != o.flags_ || takenMs_ != o.takenMs_ || width_ != o.width_ || height_ != o.height_ ||
      durationMs_ != o.durationMs_ || mime_ != o.mime_ || root_ != o.root_) {
    return false;
  }
  if ((flags_ & kHasTz) && tzOffsetMin_ != o.tzOffsetMin_) return false;
  if ((flags_ & kHasTakenAtMs) && takenAtMs_ != o.takenAtMs_) return false;
  if (flags_ & kKeyText) {
    if (keyText() != o.keyText()) return false;
  } else if (id_ != o.id_) {
    return false;
  }
  if (blockText(nameOffset_, nameLength_) != o.blockText(o.nameOffset_, o.nameLength_)) {
    return false;
  }
  return !(flags_ & kHasContentId) || blockText(contentIdOffset_, contentIdLength_) ==
                                          o.blockText(o.contentIdOffset_, o.contentIdLength_);
}

int compareNumberAware(const QString& a, const QString& b) {
  bool aIsNumber = false;
  bool bIsNumber = false;
  const qlonglong x = a.toLongLong(&aIsNumber);
  const qlonglong y = b.toLongLong(&bIsNumber);
  // As numbers "10" comes after "9", while as text it would come before. A text too large for 64
  // bits does not count as a number, so such a pair is compared as text.
  if (aIsNumber && bIsNumber) return x < y ? -1 : (x > y ? 1 : 0);
  return QString::compare(a, b, Qt::CaseSensitive);
}

int MediaEntry::compareNewestFirst(const MediaEntry& a, const MediaEntry& b) {
  // An item without a time holds the lowest 64-bit value, so it sorts after every dated one
  // without a case of its own.
  if (a.takenMs_ != b.takenMs_) return a.takenMs_ > b.takenMs_ ? -1 : 1;
  if (!(a.flags_ & kKeyText) && !(b.flags_ & kKeyText)) {
    // Two library ids: their bytes order as their hexadecimal texts do, and neither is a
    // number.
    const int c = std::memcmp(a.id_.data(), b.id_.data(), 16);
    return c > 0 ? -1 : (c < 0 ? 1 : 0);
  }
  // Reached when at least one key is text. The sign is turned for descending order: at equal times
  // "c:10" comes after "c:9", since neither is a number as a whole.
  return -compareNumberAware(a.key(), b.key());
}

}  // namespace vellora::library
