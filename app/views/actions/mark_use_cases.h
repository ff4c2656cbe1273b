#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

namespace vellora::core {
class Clock;
}
namespace vellora::shell {
class SettingsRepository;
}

// The use cases behind hiding, favourites and the introduction to hiding. Each holds its
// collaborators, which must outlive it; `call` may be replaced (tests put failing ones in).
// UI thread only.

namespace vellora::views {

class CatalogWriter;
class CloudTrashMarks;
class HiddenKeysSource;

// Hides or shows items: local keys in hidden_model, cloud-only keys ("c:" and the content id)
// as cloud hidden marks. Answers how many items changed.
class HideItems {
 public:
  HideItems(HiddenKeysSource& hidden, CloudTrashMarks& cloud, const core::Clock& clock)
      : hidden_(hidden), cloud_(cloud), clock_(clock) {}
  virtual ~HideItems() = default;
  virtual QCoro::Task<qint64> call(QStringList keys);

 protected:
  QCoro::Task<qint64> setHidden(QStringList keys, bool hidden);

 private:
  HiddenKeysSource& hidden_;
  CloudTrashMarks& cloud_;
  const core::Clock& clock_;
};

class UnhideItems : public HideItems {
 public:
  using HideItems::HideItems;
  QCoro::Task<qint64> call(QStringList keys) override;
};

// Marks or unmarks favourites through the catalog writer (which routes to the cloud while
// bound); answers how many items changed.
class SetFavorites {
 public:
  SetFavorites(CatalogWriter& writer, const core::Clock& clock) : writer_(writer), clock_(clock) {}
  virtual ~SetFavorites() = default;
  virtual QCoro::Task<qint64> call(QStringList keys, bool favourite);

 private:
  CatalogWriter& writer_;
  const core::Clock& clock_;
};

// "hidden_intro_seen": whether the introduction to hiding was answered on this computer.
inline constexpr const char* kHiddenIntroSeenKey = "hidden_intro_seen";

// True when the stored text is "true", and when it cannot be read.
class IsHiddenIntroSeen {
 public:
  explicit IsHiddenIntroSeen(shell::SettingsRepository& settings) : settings_(settings) {}
  QCoro::Task<bool> call();

 private:
  shell::SettingsRepository& settings_;
};

// Stores "true"; a failure is logged and swallowed.
class MarkHiddenIntroSeen {
 public:
  explicit MarkHiddenIntroSeen(shell::SettingsRepository& settings) : settings_(settings) {}
  QCoro::Task<> call();

 private:
  shell::SettingsRepository& settings_;
};

}  // namespace vellora::views
