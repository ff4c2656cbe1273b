/*
 * Builds the exception's text from a fixed name and its reason.
 */
#include "app/backup/transfer/transfer_values.h"

namespace vellora::backup {

QString TransferNetworkException::text() const {
  return QStringLiteral("TransferNetworkException(") + reason_ + u')';
}

}  // namespace vellora::backup
