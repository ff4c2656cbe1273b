#pragma once

#include "app/shell/settings_repository.h"
#include "app/shell/synced_settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace vellora::testing {

// A store error, as the preferences file throws them.
class StoreFailure : public std::runtime_error {
 public:
  StoreFailure() : std::runtime_error("store failed") {}
};

// The settings store over a real file whose reads or writes fail for chosen keys.
class FlakySettingsRepository : public shell::SettingsRepository {
 public:
  using SettingsRepository::SettingsRepository;

  QSet<QString> failingReads;
  QSet<QString> failingWrites;

  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (failingReads.contains(key)) throw StoreFailure();
    auto read = SettingsRepository::read(key);
    std::optional<QString> text = co_await std::move(read);
    co_return text;
  }
  QCoro::Task<> write(QString key, QString text) override {
    if (failingWrites.contains(key)) throw StoreFailure();
    auto written = SettingsRepository::write(key, text);
    co_await std::move(written);
  }
};

// Records the keys it is told of, in order.
class RecordingSyncAdapter final : public shell::SettingsSyncAdapter {
 public:
  QCoro::Task<> onLocalKeyChanged(QString key) override {
    announced << key;
    co_return;
  }
  core::Stream<QString> keyChanges() const override { return publisher_.stream(); }

  QStringList announced;

 private:
  core::Publisher<QString> publisher_;
};

// A preferences file with the given contents, and settings stores over it.
class SettingsRig {
 public:
  explicit SettingsRig(const QJsonObject& stored = {}) {
    QFile file(path());
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(stored).toJson());
  }

  QString path() const { return dir_.filePath("preferences.json"); }

  // A store as a fresh start of the app sees the file.
  std::unique_ptr<FlakySettingsRepository> repository() {
    return std::make_unique<FlakySettingsRepository>(
        shell::PreferenceStore(std::make_shared<shell::PreferencesFile>(path())), hook);
  }

  QJsonObject fileContents() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  RecordingSyncAdapter adapter;
  shell::SyncedSettingsHook hook{adapter};

 private:
  QTemporaryDir dir_;
};

}  // namespace vellora::testing
