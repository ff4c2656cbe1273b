#pragma once

#include "app/library/index_item_list.h"
#include "app/library/media_entry.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

// Made-up library items for the grid's tests, benchmark and gallery page: newest first, library
// ids as keys, spread over the days before `newest` with a random number on each day (some days
// empty), made the fast way a page of the index makes them.
namespace vellora::views::generated {

inline QString generatedKey(std::uint64_t n) {
  char text[35];
  std::snprintf(text, sizeof text, "f:%032llx", static_cast<unsigned long long>(n + 1));
  return QString::fromLatin1(text);
}

// `count` items over about `days` days ending at `newest` (local time), at most
// 2 * count / days (and at least 1) a day.
inline std::vector<library::MediaEntry> generatedItems(std::size_t count, int days,
                                                       QDateTime newest, unsigned seed = 7) {
  std::mt19937 random(seed);
  library::TextPacker packer;
  std::vector<library::MediaEntry> out;
  out.reserve(count);
  const double perDay = double(count) / std::max(days, 1);
  qint64 ms = newest.toMSecsSinceEpoch();
  const qint64 dayMs = 86'400'000;
  while (out.size() < count) {
    const auto most = std::max<std::size_t>(1, std::size_t(2 * perDay + 0.5));
    const std::size_t today = std::uniform_int_distribution<std::size_t>(0, most)(random);
    const qint64 step = today == 0 ? dayMs : dayMs / qint64(today + 1);
    for (std::size_t i = 0; i < today && out.size() < count; ++i) {
      ms -= step;
      char name[32];
      const int length = std::snprintf(name, sizeof name, "IMG_%zu.jpg", out.size());
      const QByteArray key = generatedKey(out.size()).toLatin1();
      library::MediaEntry::Parts parts;
      parts.key = std::string_view(key.constData(), std::size_t(key.size()));
      parts.name = std::string_view(name, std::size_t(length));
      parts.takenMs = ms;
      parts.width = 4000;
      parts.height = 3000;
      out.push_back(library::MediaEntry::fromParts(parts, packer));
    }
    if (today == 0) ms -= step;
  }
  return out;
}

inline library::IndexItemList generatedList(std::size_t count, int days, QDateTime newest,
                                            unsigned seed = 7) {
  return library::IndexItemList(generatedItems(count, days, std::move(newest), seed));
}

}  // namespace vellora::views::generated
