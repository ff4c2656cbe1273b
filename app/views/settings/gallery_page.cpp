/*
 * Builds two settings pages, one for the thumbnail grid and its cache, the other for the delay
 * before hidden items lock. Each constructor first listens to its controller's stream and then
 * calls rebuild, so that later changes go through the same route as the first display. The build
 * methods read the controller's current state and create the controls anew, keeping no copy of the
 * values in the page. Controls send changes back to the controller, and get an empty handler while
 * a save is running.
 */
#include "app/views/settings/gallery_page.h"
#include "app/l10n/number_format.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dropdown.h"
#include "app/kit/mg/platform_shortcut.h"
#include "app/kit/mg/shortcut_label.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/core/vellora_core_localizations.h"
#include "app/views/settings/gallery_section_controller.h"
#include "app/views/settings/privacy_section_controller.h"
#include "app/views/settings/settings_texts.h"

#include <QAccessible>
#include <QPointer>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;

namespace {

// Lets a task run on without anyone awaiting it. A QCoro task starts when it is called and
// continues after its Task object is destroyed, so dropping it here doesn't cancel the work.
// Nobody receives its result or an exception it ends with.
void startDetachedPageTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

// Makes the change handler for a dropdown that edits one field. During a save it returns an empty
// function, which leaves the dropdown inert. T appears only in the result type, so callers must
// name it, while Apply is deduced. The controller is held by reference and must outlive the
// handler.
template <typename T, typename Apply>
std::function<void(const T&)> galleryEdit(GallerySectionController& controller, bool saving,
                                          Apply apply) {
  if (saving) return {};
  return [&controller, apply](const T& value) {
    // The lambda gets a copy of the settings, changes one field and returns the whole value, so
    // picking zoom step 3 leaves order, limit and badges as they were.
    controller.edit([&](GallerySettings v) {
      apply(v, value);
      return v;
    });
  };
}

}  // namespace

GalleryPage::GalleryPage(GallerySectionController& controller, ThumbnailCacheSettings& cache,
                         MgToastController& toasts, QWidget* parent)
    : SettingsPage(parent), controller_(controller), cache_(cache, [this, &toasts](bool cleared) {
        // The texts are looked up when the clear ends, not when the page is constructed.
        const auto texts = l10n::AppLocalizations::of(this);
        toasts.show(this, cleared ? texts->thumbnailCacheClearedToast() : texts->cacheClearFailed(),
                    cleared ? MgToastKind::success : MgToastKind::error);
      }) {
  // The handlers capture this, so their subscriptions are kept in the page. They are declared
  // after cache_ and therefore destroyed before it.
  subscriptions_.push_back(controller_.states().listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(cache_.usage().changes().listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(cache_.clearing().changes().listen([this](const auto&) { rebuild(); }));
  // Must be called from this constructor: while the base constructor runs, a virtual call can't
  // reach this class's build.
  rebuild();
  // Started after the listeners are in place, so the measured size arrives as a change and
  // triggers a rebuild.
  startDetachedPageTask(cache_.readUsage());
}

void GalleryPage::build(QVBoxLayout& column) {
  const auto& state = controller_.state();
  // Before the settings have loaded there is nothing to edit, and the column stays empty.
  if (!state.edited) return;
  const GallerySettings& value = *state.edited;
  const bool saving = state.saving();
  const auto texts = l10n::AppLocalizations::of(this);
  const auto core = l10n::VelloraCoreLocalizations::of(this);
  const l10n::LocaleId locale = localeOf(this);
  GallerySectionController& c = controller_;

  const MgTargetPlatform platform = targetPlatformOf(this);
  auto* tiles = new MgDropdown<int>(
      {value.zoomStep,
       {{0, texts->thumbnailSizeExtraSmall()},
        {1, texts->thumbnailSizeSmall()},
        {2, texts->thumbnailSizeMedium()},
        {3, texts->thumbnailSizeLarge()},
        {4, texts->thumbnailSizeExtraLarge()}},
       galleryEdit<int>(c, saving, [](GallerySettings& v, int step) { v.zoomStep = step; }),
       texts->thumbnailSize()});
  const QString hint =
      texts->thumbnailSizeShortcutsHint(shortcutLabel(PlatformShortcut(Qt::Key_Equal), platform),
                                        shortcutLabel(PlatformShortcut(Qt::Key_Minus), platform));
  column.addWidget(settingsRow(texts->thumbnailSize(),
                               texts->thumbnailSizeDescription() + u' ' + hint, tiles,
                               QStringLiteral("settings-tile-size")));
  column.addSpacing(16);

  auto* order = new MgDropdown<shell::TimelineOrder>(
      {value.timelineOrder,
       {{shell::TimelineOrder::newestFirst, texts->sortNewestOnTop()},
        {shell::TimelineOrder::oldestFirst, texts->dayOrderOldestOnTop()}},
       galleryEdit<shell::TimelineOrder>(
           c, saving, [](GallerySettings& v, shell::TimelineOrder o) { v.timelineOrder = o; }),
       texts->dayOrder()});
  column.addWidget(
      settingsRow(texts->dayOrder(), std::nullopt, order, QStringLiteral("settings-day-order")));
  column.addSpacing(16);

  // Stays empty during a save, like the result of galleryEdit. Capturing c by reference is valid
  // after build returns, since c refers to the controller and not to a local object.
  std::function<void(bool)> onBadges;
  if (!saving) {
    onBadges = [&c](bool on) {
      c.edit([on](GallerySettings v) {
        v.cloudBadges = on;
        return v;
      });
    };
  }
  auto* badges = new QfSwitch(value.cloudBadges, onBadges, texts->markCloudItems());
  column.addWidget(settingsRow(texts->markCloudItems(), texts->cloudBadgesDescription(), badges,
                               QStringLiteral("settings-cloud-badges")));
  column.addSpacing(24);

  column.addWidget(settingsHeading(texts->thumbnailCacheTitle()));
  const std::optional<qint64> usage = cache_.usage().value();
  // A size is shown only when it is known and no clear is running; otherwise an outdated figure
  // could stand there while files are being removed.
  const QString usageTitle =
      usage && !cache_.clearing().value()
          ? texts->thumbnailCacheInUse(l10n::formatByteSize(*usage, &*core, core->localeName()))
          : texts->calculating();
  auto* clear = new MgButton(texts->cacheClear(), {});
  clear->setObjectName(QStringLiteral("settings-cache-clear"));
  // The button has no handler while a clear runs, so a second press can't start another. It
  // doesn't depend on saving, because clearing isn't part of the edited settings.
  if (!cache_.clearing().value()) {
    clear->setOnPress([this] { startDetachedPageTask(cache_.clearThumbnailCache()); });
  }
  QWidget* usageRow = settingsRow(usageTitle, texts->thumbnailCacheDescription(), clear);
  usageRow->setObjectName(QStringLiteral("settings-cache-usage"));
  column.addWidget(usageRow);
  column.addSpacing(16);

  std::vector<MgDropdownOption<int>> limits;
  for (int mb : {500, 1000, 2000, 5000, 10000})
    limits.push_back({mb, cacheLimitLabel(mb, *core, locale)});
  auto* limit = new MgDropdown<int>(
      {value.cacheLimitMb, std::move(limits),
       galleryEdit<int>(c, saving, [](GallerySettings& v, int mb) { v.cacheLimitMb = mb; }),
       texts->thumbnailCacheLimit()});
  column.addWidget(settingsRow(texts->thumbnailCacheLimit(), texts->thumbnailCacheLimitHint(),
                               limit, QStringLiteral("settings-cache-limit")));
}

// Decided at compile time; build uses it to choose the text and to withhold the dropdown's
// handler.
bool PrivacyPage::lockAvailable() {
#if defined(Q_OS_LINUX)
  return false;
#else
  return true;
#endif
}

PrivacyPage::PrivacyPage(PrivacySectionController& controller, QWidget* parent)
    : SettingsPage(parent), controller_(controller) {
  states_ = controller_.states().listen([this](const auto&) { rebuild(); });
  rebuild();
}

void PrivacyPage::build(QVBoxLayout& column) {
  const auto& state = controller_.state();
  if (!state.edited) return;
  const auto texts = l10n::AppLocalizations::of(this);
  const bool available = lockAvailable();
  if (available) {
    // Every platform other than Windows that gets here shows the Mac text; Linux takes the other
    // branch.
    column.addWidget(secondaryText(targetPlatformOf(this) == MgTargetPlatform::windows
                                       ? texts->hiddenLockHintWindows()
                                       : texts->hiddenLockHintMac()));
  } else {
    auto* unavailable = new MgStyledLabel(texts->lockUnavailable(), [](const QWidget* place) {
      return QfTypography::title14(place);
    });
    unavailable->setObjectName(QStringLiteral("settings-privacy-unavailable"));
    unavailable->setWordWrap(true);
    // Read out when it appears, as a live region.
    unavailable->setAccessibleDescription(QStringLiteral("live"));
    column.addWidget(unavailable);
  }
  column.addSpacing(12);
  // Empty when the lock is unavailable or a save is running. The section's value is a single int,
  // so the new minutes replace it whole, with no copy to modify as on the gallery page.
  std::function<void(const int&)> onMinutes;
  if (available && !state.saving()) {
    onMinutes = [this](const int& minutes) { controller_.setEdited(minutes); };
  }
  std::vector<MgDropdownOption<int>> delays;
  for (int minutes : {1, 5, 15, 30})
    delays.push_back({minutes, texts->hiddenLockIdleMinutes(minutes)});
  auto* delay =
      new MgDropdown<int>({*state.edited, std::move(delays), onMinutes, texts->lockHiddenAfter()});
  column.addWidget(settingsRow(
      texts->lockHiddenAfter(),
      available ? std::optional<QString>(texts->hiddenLockIdleDescription()) : std::nullopt, delay,
      QStringLiteral("settings-privacy-lock-after")));
}

}  // namespace vellora::views
