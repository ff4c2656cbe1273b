/*
 * Builds each id from two 64-bit draws written as hexadecimal, taken either from a generator
 * chosen per call or from an engine that an object seeds once and then advances.
 */
#include "app/library/random_hex_id.h"

#include <QRandomGenerator>

#include <array>

namespace vellora::library {
namespace {

QString hexOf(quint64 high, quint64 low) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  // The text starts uninitialized, so the two loops must write all 32 places: 16 digits each,
  // highest first, leading zeros kept.
  QString out(32, Qt::Uninitialized);
  QChar* at = out.data();
  for (int i = 15; i >= 0; --i) *at++ = QChar(kDigits[(high >> (i * 4)) & 0xf]);
  for (int i = 15; i >= 0; --i) *at++ = QChar(kDigits[(low >> (i * 4)) & 0xf]);
  return out;
}

}  // namespace

QString randomHexId(QRandomGenerator* generator) {
  QRandomGenerator* source = generator ? generator : QRandomGenerator::system();
  // Separate statements fix which draw is the high half; C++ leaves the order of draws inside call
  // arguments open.
  const quint64 high = source->generate64();
  const quint64 low = source->generate64();
  return hexOf(high, low);
}

RandomHexIds::RandomHexIds() {
  std::array<quint32, 16> seed{};
  QRandomGenerator::system()->fillRange(seed.data(), seed.size());
  std::seed_seq sequence(seed.begin(), seed.end());
  engine_.seed(sequence);
}

QString RandomHexIds::next() {
  const quint64 high = engine_();
  const quint64 low = engine_();
  return hexOf(high, low);
}

}  // namespace vellora::library
