#pragma once

#include "app/core/enum_text.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/state_holder.h"
#include "app/core/value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <tuple>

namespace vellora::views {

VELLORA_ENUM(SettingsSaveStatus, ready, saving, saved, failed)

// The seven sections of the settings dialog, in the order of its list.
VELLORA_ENUM(SettingsSectionId, appearance, gallery, folders, privacy, account, backup, more)

// One section's value as stored (saved) and as the user edits it (edited).
template <typename V>
struct SettingsSectionState {
  std::optional<V> saved;
  std::optional<V> edited;
  SettingsSaveStatus status = SettingsSaveStatus::ready;
  int revision = 0;

  // Edited differs from saved.
  bool isEdited() const { return edited.has_value() && edited != saved; }
  bool saving() const { return status == SettingsSaveStatus::saving; }

  auto fields() const { return std::tie(saved, edited, status, revision); }
  VELLORA_VALUE(SettingsSectionState)
};

// What the dialog's discard question needs of any section controller.
class SettingsSectionControl {
 public:
  virtual ~SettingsSectionControl() = default;
  virtual bool isEdited() const = 0;
  virtual bool isSaving() const = 0;
  // Edited becomes saved and the status ready, when saved is set and no save runs.
  virtual void discard() = 0;
};

// Keeps a section's saved and edited values and saves the edits on request. A load never
// replaces edits nor runs over a save; a failed save keeps the edits so that Update retries.
// Subclasses read and write the value. close() ends every pending step without publishing;
// a controller destroyed while a step awaits is never touched again. UI thread only.
template <typename V>
class SettingsSectionController : public core::StateHolder<SettingsSectionState<V>>,
                                  public SettingsSectionControl {
 public:
  using State = SettingsSectionState<V>;

  SettingsSectionController() : core::StateHolder<State>(State{}) {}

  QCoro::Task<> load() {
    if (this->state().saving() || this->state().isEdited()) co_return;
    std::weak_ptr<bool> alive = alive_;
    std::optional<V> value;
    try {
      auto reading = readValue();
      value = co_await std::move(reading);
    } catch (const std::exception& e) {
      if (!alive.expired()) logFailure(u"falha ao ler uma seção: ", e);
      co_return;
    } catch (...) {
      co_return;
    }
    if (alive.expired() || closed_) co_return;
    if (this->state().saving() || this->state().isEdited()) co_return;
    State next = this->state();
    next.saved = value;
    next.edited = value;
    next.status = SettingsSaveStatus::ready;
    this->emitState(std::move(next));
  }

  // Replaces the edited value by change(edited); nothing before the first load or while saving.
  template <typename F>
  void edit(F change) {
    const State& current = this->state();
    if (!current.edited || current.saving()) return;
    State next = current;
    next.edited = change(*current.edited);
    next.status = SettingsSaveStatus::ready;
    this->emitState(std::move(next));
  }
  void setEdited(V value) {
    edit([&](const V&) { return value; });
  }

  virtual QCoro::Task<> save() {
    const State start = this->state();
    if (!start.saved || !start.edited || start.saving() || !start.isEdited()) co_return;
    State saving = start;
    saving.status = SettingsSaveStatus::saving;
    this->emitState(saving);
    std::weak_ptr<bool> alive = alive_;
    SettingsSaveStatus outcome = SettingsSaveStatus::saved;
    try {
      auto writing = writeValue(*start.saved, *start.edited);
      co_await std::move(writing);
    } catch (const std::exception& e) {
      outcome = SettingsSaveStatus::failed;
      if (!alive.expired()) logFailure(u"falha ao gravar uma seção: ", e);
    } catch (...) {
      outcome = SettingsSaveStatus::failed;
    }
    if (alive.expired() || closed_) co_return;
    State next = this->state();
    if (outcome == SettingsSaveStatus::saved) next.saved = next.edited;
    next.status = outcome;
    next.revision = start.revision + 1;
    this->emitState(std::move(next));
  }

  void discard() override {
    const State& current = this->state();
    if (!current.saved || current.saving()) return;
    State next = current;
    next.edited = current.saved;
    next.status = SettingsSaveStatus::ready;
    this->emitState(std::move(next));
  }

  bool isEdited() const override { return this->state().isEdited(); }
  bool isSaving() const override { return this->state().saving(); }

  void close() { closed_ = true; }
  bool closed() const { return closed_; }

 protected:
  virtual QCoro::Task<V> readValue() = 0;
  virtual QCoro::Task<> writeValue(V saved, V edited) = 0;

  // Publishes a state computed by a subclass (the backup controller's own save).
  bool publish(State next) { return this->emitState(std::move(next)); }
  static void logFailure(QStringView what, const std::exception& e) {
    core::logLine(u"configurações", what.toString() + core::errorTypeName(e));
  }
  std::weak_ptr<bool> aliveToken() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool closed_ = false;
};

}  // namespace vellora::views
