#include "app/library/random_hex_id.h"

#include <QRandomGenerator>

namespace vellora::library {

QString randomHexId(QRandomGenerator* generator) {
  QRandomGenerator* source = generator ? generator : QRandomGenerator::system();
  QString out;
  out.reserve(32);
  for (int i = 0; i < 16; ++i) {
    out += QStringLiteral("%1").arg(source->bounded(256), 2, 16, QLatin1Char('0'));
  }
  return out;
}

}  // namespace vellora::library
