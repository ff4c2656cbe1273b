/*
 * Checks the folding that makes album names comparable, the rules a typed name must pass, and the
 * English messages for the refusals. Folding comes first because validation builds on it: a name
 * is compared with the taken ones by its trimmed, folded key, not by its spelling. Only the
 * message test needs a window, to find the texts through it.
 */
#include "app/views/albums/album_names.h"
#include "app/database/album_name_key.h"
#include "tests/app/views/albums/album_test_window.h"

#include <gtest/gtest.h>

using vellora::database::albumNameKey;
using vellora::database::foldNameKey;
using namespace vellora::views;

namespace {

TEST(AlbumNamesTest, FoldNameKeyFollowsItsTableCodePointByCodePoint) {
  const std::pair<QString, QString> cases[] = {
      {QString::fromUtf8("Été 2024"), "ete 2024"},
      {"ETE 2024", "ete 2024"},
      {QString::fromUtf8("Straße"), "strasse"},
      {QString::fromUtf8("Æsop Œuvre"), "aesop oeuvre"},
      {QString::fromUtf8("e\u0301"), "e"},               // a combining acute is dropped
      {QString::fromUtf8("ǎ"), QString::fromUtf8("ǎ")},  // not in the table: kept
      {QString::fromUtf8("ŁÓDŹ"), "lodz"},
      {QString::fromUtf8("東京 😀"), QString::fromUtf8("東京 😀")},
      {"  padded  ", "  padded  "},  // only the album key trims
  };
  for (const auto& [text, folded] : cases)
    EXPECT_EQ(foldNameKey(text), folded) << text.toStdString();
  // Trims the spaces and the tab, then folds: F becomes f and é becomes e.
  EXPECT_EQ(albumNameKey(QString::fromUtf8("  Férias \t")), "ferias");
}

TEST(AlbumNamesTest, ValidationTable) {
  const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units, one code point
  // These are folded keys, as albumNameKey returns them, so "Férias" collides through "ferias".
  const QSet<QString> existing{"ferias", "trip"};
  const struct {
    QString name;
    // The key the album already has when it is renamed; a match with it is no duplicate, but a
    // match with another key still is.
    std::optional<QString> currentKey;
    std::optional<AlbumNameError> error;
  } cases[] = {
      {"   \t ", {}, AlbumNameError::empty},
      {"", {}, AlbumNameError::empty},
      {QString(60, u'a'), {}, std::nullopt},
      {QString(61, u'a'), {}, AlbumNameError::tooLong},
      {"  " + QString(60, u'a') + "  ", {}, std::nullopt},  // surrounding space does not count
      {emoji.repeated(60), {}, std::nullopt},
      {emoji.repeated(61), {}, AlbumNameError::tooLong},
      {QString::fromUtf8("Férias"), {}, AlbumNameError::duplicate},
      {QString::fromUtf8("FÉRIAS"), QString("ferias"), std::nullopt},  // its own key
      {"Trip", QString("ferias"), AlbumNameError::duplicate},
      {"New", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validateAlbumName(c.name, existing, c.currentKey), c.error) << c.name.toStdString();
  }
}

TEST(AlbumNamesTest, ErrorMessages) {
  vellora::views::testing::EnglishWindow w;
  const auto texts = w.texts();
  EXPECT_EQ(albumNameErrorMessage(*texts, AlbumNameError::empty), "Type a name.");
  EXPECT_EQ(albumNameErrorMessage(*texts, AlbumNameError::tooLong), "Use up to 60 characters.");
  EXPECT_EQ(albumNameErrorMessage(*texts, AlbumNameError::duplicate),
            "There is already an album with that name.");
}

}  // namespace
