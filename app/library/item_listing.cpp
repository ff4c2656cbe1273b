#include "app/library/item_listing.h"

#include <QStringList>

namespace vellora::library {

QDateTime libraryTakenTime(const QDateTime& takenAt, std::optional<qint64> tzOffsetMin) {
  if (!tzOffsetMin) return takenAt.toLocalTime();
  const QDateTime there = takenAt.toUTC().addSecs(*tzOffsetMin * 60);
  return QDateTime(there.date(), there.time(), Qt::LocalTime);
}

bool isScreenshotName(const QString& name) {
  static const QStringList prefixes = {
      QStringLiteral("screenshot"),          QStringLiteral("screen shot"),
      QStringLiteral("captura de tela"),     QStringLiteral("captura de ecrã"),
      QStringLiteral("bildschirmfoto"),      QStringLiteral("capture d'écran"),
      QStringLiteral("captura de pantalla"),
  };
  const QString lower = name.toLower();
  for (const QString& prefix : prefixes) {
    if (lower.startsWith(prefix)) return true;
  }
  return false;
}

}  // namespace vellora::library
