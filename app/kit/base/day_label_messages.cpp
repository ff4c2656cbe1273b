/*
 * Supplies the words for relative dates by joining two localization families behind one interface.
 * The scope-based functions look both families up around an object and pass them to
 * dayLabelMessages, which checks them; the formatter adds locale, hour format and reference
 * moment.
 */
#include "app/kit/base/day_label_messages.h"

#include <stdexcept>

namespace vellora::kit {

namespace {

class InterfaceDayLabels final : public DayLabelMessages {
 public:
  InterfaceDayLabels(std::shared_ptr<const l10n::AppLocalizations> app,
                     std::shared_ptr<const l10n::QuenfieldLocalizations> kit)
      : app_(std::move(app)), kit_(std::move(kit)) {}

  QString today() const override { return kit_->today(); }
  QString yesterday() const override { return app_->yesterday(); }
  QString dayWithTime(const QString& day, const QString& time) const override {
    return app_->dayWithTime(day, time);
  }

 private:
  // Shared ownership keeps both text objects alive as long as the labels, even after the scope
  // they came from has moved on.
  std::shared_ptr<const l10n::AppLocalizations> app_;
  std::shared_ptr<const l10n::QuenfieldLocalizations> kit_;
};

}  // namespace

std::shared_ptr<const DayLabelMessages> dayLabelMessages(
    std::shared_ptr<const l10n::AppLocalizations> app,
    std::shared_ptr<const l10n::QuenfieldLocalizations> kit) {
  // Checked once here because the methods of InterfaceDayLabels dereference both pointers without
  // a test.
  if (!app || !kit) throw std::invalid_argument("day labels need the app's and the kit's texts");
  return std::make_shared<InterfaceDayLabels>(std::move(app), std::move(kit));
}

std::shared_ptr<const DayLabelMessages> dayLabelMessagesOf(const QObject* position) {
  return dayLabelMessages(l10n::AppLocalizations::of(position),
                          l10n::quenfieldLocalizationsOrEnglish(position));
}

RelativeDateFormatter relativeDateFormatterOf(const QObject* position, l10n::TimeFormat hourFormat,
                                              QDateTime reference) {
  auto app = l10n::AppLocalizations::of(position);
  // Read before the call below, since `app` is moved from there and arguments have no fixed order
  // of evaluation.
  const QString localeName = app->localeName();
  return RelativeDateFormatter(
      dayLabelMessages(std::move(app), l10n::quenfieldLocalizationsOrEnglish(position)), localeName,
      hourFormat, std::move(reference));
}

}  // namespace vellora::kit
