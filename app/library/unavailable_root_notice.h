#pragma once

#include "app/core/value.h"
#include "app/library/library_root.h"

#include <QSet>
#include <QString>

#include <optional>
#include <tuple>
#include <vector>

namespace vellora::l10n {
class AppLocalizations;
}

namespace vellora::library {

// The keys of the notices the user closed in one library window; the window keeps it for its
// lifetime. A plain value.
class DismissedNoticeKeys {
 public:
  bool contains(const QString& key) const { return keys_.contains(key); }
  void add(const QString& key) { keys_.insert(key); }
  bool operator==(const DismissedNoticeKeys&) const = default;

 private:
  QSet<QString> keys_;
};

// The notice of one unavailable root: its key ("<root id>|RootUnavailableReason.<member>", so
// a root whose reason changes is shown again) and its localised text.
struct RootNotice {
  QString key;
  QString message;

  auto fields() const { return std::tie(key, message); }
  VELLORA_VALUE(RootNotice)
};

// The key of a root's notice; a root without a reason counts as missing.
QString unavailableRootNoticeKey(const LibraryRoot& root);

// The notice for the first root, in list order, that is not available and whose key was not
// dismissed; none when there is no such root.
std::optional<RootNotice> unavailableRootNotice(const l10n::AppLocalizations& texts,
                                                const std::vector<LibraryRoot>& roots,
                                                const DismissedNoticeKeys& dismissed);

}  // namespace vellora::library
