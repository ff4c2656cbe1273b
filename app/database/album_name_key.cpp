#include "app/database/album_name_key.h"

namespace vellora::database {
namespace {

// Lower-case Latin letters whose accent is part of the letter (no decomposition), and
// their base letter.
QChar foldLetter(QChar c) {
  switch (c.unicode()) {
    case 0x00F8:  // ø
    case 0x01FF:  // ǿ (already decomposed to ø + acute)
      return u'o';
    case 0x0111:  // đ
      return u'd';
    case 0x0127:  // ħ
      return u'h';
    case 0x0131:  // ı
    case 0x0268:  // ɨ
      return u'i';
    case 0x0142:  // ł
    case 0x019A:  // ƚ
      return u'l';
    case 0x0167:  // ŧ
      return u't';
    case 0x0180:  // ƀ
      return u'b';
    case 0x01B6:  // ƶ
      return u'z';
    case 0x024D:  // ɍ
      return u'r';
    case 0x0249:  // ɉ
      return u'j';
    case 0x01E5:  // ǥ
      return u'g';
    default:
      return c;
  }
}

}  // namespace

QString albumNameKey(const QString& name) {
  const QString decomposed = name.trimmed().toLower().normalized(QString::NormalizationForm_D);
  QString key;
  key.reserve(decomposed.size());
  for (QChar c : decomposed) {
    if (c.unicode() >= 0x0300 && c.unicode() <= 0x036F) continue;
    key += foldLetter(c);
  }
  return key;
}

}  // namespace vellora::database
