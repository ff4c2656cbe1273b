/*
 * Pins the exact texts and numbers that the inspector's helpers return, mostly as tables of inputs
 * and expected results. The helpers are plain functions that get the localized texts and the
 * locale name as arguments, so the tests need no window and no event loop. English is picked by an
 * explicit locale id, which keeps the expectations independent of the computer's language.
 */
#include "app/views/inspector/inspector_texts.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/l10n/locale_id.h"
#include "app/l10n/number_format.h"
#include "app/views/inspector/inspector_cloud.h"

#include <gtest/gtest.h>

using namespace vellora;
using namespace vellora::views;

namespace {

std::shared_ptr<const l10n::AppLocalizations> english() {
  return l10n::lookupAppLocalizations(l10n::LocaleId{u"en"_qs, {}, {}});
}

TEST(InspectorTexts, UtcOffsets) {
  // The minus sign is U+2212, not a hyphen, and zero takes a plus. Minutes appear only when the
  // offset isn't a full hour, padded to two digits: -330 is 5 hours and 30 minutes, -5 becomes
  // 0:05.
  const std::pair<int, QString> cases[] = {
      {120, u"+2"_qs},    {-330, u"\u22125:30"_qs}, {0, u"+0"_qs},
      {345, u"+5:45"_qs}, {-60, u"\u22121"_qs},     {-5, u"\u22120:05"_qs},
  };
  for (const auto& [minutes, text] : cases) EXPECT_EQ(formatUtcOffset(minutes), text) << minutes;
}

TEST(InspectorTexts, FileTypeLabels) {
  struct Case {
    QString name;
    std::optional<QString> mime;
    std::optional<QString> label;
  };
  // Names without a usable extension fall back to the part of the MIME type after the slash,
  // mapped to a common label. With nothing after the slash, or no slash, there is no label.
  const Case cases[] = {
      {u"a.JPG"_qs, {}, u"JPEG"_qs},
      {u"a.jpe"_qs, {}, u"JPEG"_qs},
      {u"scan.tif"_qs, {}, u"TIFF"_qs},
      {u"IMG_1.CR3"_qs, {}, u"CR3"_qs},  // the raw format's own name, not "RAW"
      {u"b.heic"_qs, u"image/heic"_qs, u"HEIC"_qs},
      {u"clip.mov"_qs, {}, u"MOV"_qs},
      {u""_qs, u"video/quicktime"_qs, u"MOV"_qs},
      {u""_qs, u"video/x-m4v"_qs, u"M4V"_qs},
      {u".hidden"_qs, u"video/x-msvideo"_qs, u"AVI"_qs},  // a leading dot is no extension
      {u"name."_qs, u"video/x-matroska"_qs, u"MKV"_qs},   // nor is a trailing one
      {u"call.3gp"_qs, {}, u"3GP"_qs},
      {u"noext"_qs, u"image/"_qs, std::nullopt},
      {u"noext"_qs, u"png"_qs, std::nullopt},  // no "/"
      {u""_qs, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileTypeLabel(c.name, c.mime), c.label) << c.name.toStdString();
  }
}

TEST(InspectorTexts, ClockTextsReadTheirFirstThirteenCharacters) {
  const QString stamp = u"1700000000123-0001-"_qs + QString(32, u'a');
  EXPECT_EQ(dateTimeOfHlc(stamp), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123));
  EXPECT_EQ(dateTimeOfHlc(u"1700000000123"_qs), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123));
  EXPECT_EQ(dateTimeOfHlc(u"170000000012"_qs), std::nullopt);  // 12 characters
  // The letter stands at the ninth place, inside the thirteen that are read, so the whole text is
  // refused instead of being cut at the letter.
  EXPECT_EQ(dateTimeOfHlc(u"17000000x0123-0001"_qs), std::nullopt);
  EXPECT_EQ(dateTimeOfHlc(QString()), std::nullopt);
}

TEST(InspectorTexts, ByteSizesInDecimalUnits) {
  // The rounded number picks the unit. 999,499 rounds to 999 KB, but 999,500 would round to 1000
  // KB and so moves on to 1.0 MB; 999,950,000 does the same from MB to GB. Negative sizes show as
  // zero.
  const std::pair<qint64, QString> cases[] = {
      {-5, u"0 B"_qs},
      {999, u"999 B"_qs},
      {1000, u"1 KB"_qs},
      {999'499, u"999 KB"_qs},
      {999'500, u"1.0 MB"_qs},
      {12'345'678, u"12.3 MB"_qs},
      {999'949'999, u"999.9 MB"_qs},
      {999'950'000, u"1.0 GB"_qs},
      {1'234'500'000'000, u"1,234.5 GB"_qs},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(l10n::formatByteSize(bytes, nullptr, u"en"), text) << bytes;
  }
  const auto german = l10n::lookupVelloraCoreLocalizations(l10n::LocaleId{u"de"_qs, {}, {}});
  EXPECT_EQ(l10n::formatByteSize(12'345'678, german.get(), u"de"),
            german->sizeMegabytes(u"12,3"_qs));
}

TEST(InspectorTexts, DimensionsWithMegapixelsFromATenth) {
  const auto texts = english();
  // 4032 × 3024 is 12,192,768 pixels, rounded to 12.2.
  EXPECT_EQ(dimensionsText(4032, 3024, *texts, u"en"), u"4,032 × 3,024 · 12.2 MP"_qs);
  EXPECT_EQ(dimensionsText(300, 300, *texts, u"en"), u"300 × 300"_qs);  // 0.09 MP
  EXPECT_EQ(dimensionsText(1000, 1000, *texts, u"en"), u"1,000 × 1,000 · 1 MP"_qs);
  // The locale name alone changes the separators; the texts are still the English ones.
  EXPECT_EQ(dimensionsText(4032, 3024, *texts, u"de"), u"4.032 × 3.024 · 12,2 MP"_qs);
  EXPECT_EQ(dimensionsText(0, 3024, *texts, u"en"), std::nullopt);
}

TEST(InspectorTexts, TheCaptureOffsetShowsOnlyWhereItDiffersFromThisComputers) {
  const auto texts = english();
  const QString date = u"Today, 14:00"_qs;
  EXPECT_EQ(dateWithOffset(date, 120, 120, *texts), date);
  // The second argument is the offset at capture, the third this computer's, both in minutes. The
  // text names the capture offset: 120 gives UTC+2.
  EXPECT_EQ(dateWithOffset(date, 120, -180, *texts), u"Today, 14:00 (UTC+2)"_qs);
  EXPECT_EQ(dateWithOffset(date, -330, 0, *texts), u"Today, 14:00 (UTC\u22125:30)"_qs);
  EXPECT_EQ(dateWithOffset(date, std::nullopt, 60, *texts), date);
}

TEST(InspectorTexts, WhereItIs) {
  const auto texts = english();
  LibraryItemInfo here;
  here.rootId = u"r1"_qs;
  here.rootName = u"Photos"_qs;
  here.available = true;
  LibraryItemInfo gone = here;
  // For an unavailable item the set of unreachable roots picks the reason: with r1 in it the
  // folder is named, without it the file is said to be gone.
  gone.available = false;
  const QSet<QString> unreachable{u"r1"_qs};
  const QSet<QString> none;
  MediaCloudState both{.location = library::MediaOrigin::both};
  MediaCloudState bothSince = both;
  bothSince.since = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
  MediaCloudState local{.location = library::MediaOrigin::device};
  MediaCloudState fromPhone{.location = library::MediaOrigin::cloud, .deviceName = u"Phone"_qs};
  using library::MediaOrigin;
  struct Case {
    MediaOrigin origin;
    const LibraryItemInfo* info;
    const MediaCloudState* presence;
    const QSet<QString>* unavailable;
    std::optional<QString> text;
  };
  // A device item is called "only" here just when a cloud state says so; with no cloud state the
  // text stays neutral. A device item with no library info gets no text.
  const Case cases[] = {
      {MediaOrigin::cloud, nullptr, nullptr, &none, u"Only in the cloud"_qs},
      {MediaOrigin::cloud, nullptr, &fromPhone, &none, u"Only in the cloud · from Phone"_qs},
      {MediaOrigin::device, &gone, nullptr, &unreachable,
       u"Unavailable: the folder Photos can't be reached."_qs},
      {MediaOrigin::device, &gone, nullptr, &none,
       u"Unavailable: the file is no longer in the folder."_qs},
      {MediaOrigin::both, &here, &both, &none, u"On this computer and in the cloud"_qs},
      {MediaOrigin::both, &here, &bothSince, &none,
       u"On this computer and in the cloud since 3/5/2024"_qs},
      {MediaOrigin::device, &here, nullptr, &none, u"On this computer"_qs},
      {MediaOrigin::device, &here, &local, &none, u"Only on this computer"_qs},
      {MediaOrigin::device, nullptr, nullptr, &none, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(whereItIs({c.origin, c.info, c.presence, c.unavailable, u"en"_qs}, *texts), c.text)
        << c.text.value_or(u"(none)"_qs).toStdString();
  }
}

// Cloud records made of a plain map.
class MapRecords final : public CloudMediaRecords {
 public:
  QHash<QString, database::CatalogMedia> media;
  std::optional<database::CatalogMedia> mediaByContentId(const QString& id) const override {
    const auto found = media.constFind(id);
    if (found == media.constEnd()) return std::nullopt;
    return *found;
  }
};

TEST(InspectorTexts, CloudSizesAddThePairedVideo) {
  MapRecords records;
  database::CatalogMedia still;
  still.size = 1000;
  database::CatalogMedia live = still;
  live.pairSize = 250;
  records.media.insert(u"c1"_qs, still);
  records.media.insert(u"c2"_qs, live);
  EXPECT_EQ(cloudSizeOfKey(records, u"c:c1"_qs), 1000);
  EXPECT_EQ(cloudSizeOfKey(records, u"c:c2"_qs), 1250);
  EXPECT_EQ(cloudSizeOfKey(records, u"c:c3"_qs), std::nullopt);
  // The prefix decides: c1 has a record, but an f: key isn't looked up as cloud content.
  EXPECT_EQ(cloudSizeOfKey(records, u"f:c1"_qs), std::nullopt);

  // The reason is read both as a bare name and with the type's name in front. It no longer counts
  // once the state is failed.
  BackupQueueRecord record{database::BackupItemState::excluded, u"deletedElsewhere"_qs, {}};
  EXPECT_EQ(excludedReasonOf(record), database::BackupExclusion::deletedElsewhere);
  record.reason = u"BackupExclusion.quotaFull"_qs;
  EXPECT_EQ(excludedReasonOf(record), database::BackupExclusion::quotaFull);
  record.state = database::BackupItemState::failed;
  EXPECT_EQ(excludedReasonOf(record), std::nullopt);
}

}  // namespace
