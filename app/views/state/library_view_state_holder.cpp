/*
 * Turns events into published states for one section, and feed values into further events. A
 * handler builds the next state and publishes it; where other data is needed it calls subscribe()
 * afterwards, since that picks the feed, day and filter from state(). Feed callbacks never change
 * the state themselves: they add events carrying their subscription's number, and the handlers
 * drop those that do not match generation_. held_ keeps the list newest first beside the state, so
 * that a change of order can be worked out from it.
 */
#include "app/views/state/library_view_state_holder.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/views/data/item_keys.h"
#include "app/views/data/latest_pass.h"
#include "app/views/data/release_later.h"
#include "app/views/state/section_sources_set.h"

#include <utility>

namespace vellora::views {

using library::IndexItemList;

// Defined here so that the header needs no stream type; the constructor and destructor must stay
// in this file, where the type is complete. Only the calendar fills dayCounts.
struct LibraryViewStateHolder::Subscriptions {
  core::Subscription items;
  core::Subscription dayCounts;
};

namespace {

// The day in the form dayItems() is asked with: 5 March 2024 gives "2024-03-05". An invalid date
// would give an empty key, which the fallbacks in subscribe() prevent.
QString dayKeyOf(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The feed with a filter applied to its items on a pool thread (the favourite keys it carries
// are the include set); the feed itself when there is nothing to apply.
template <typename T>
Feed<T> filtered(Feed<T> feed, const TimelineFilter& filter, QThreadPool* pool) {
  if (filter.isDefault()) return feed;
  // The filter is captured by value, because the pass runs on another thread while the state it
  // came from may be replaced.
  return passOnWorker<T, T>(std::move(feed), pool, [filter](const T& in) {
    // Starts from a copy so that the other fields, such as the loaded flag or the album, pass
    // through unchanged.
    T out = in;
    out.items =
        filterItems(in.items, std::nullopt, filter, ItemKeySet{}, ItemKeySet(in.favoriteKeys));
    return out;
  });
}

// The form for a bare list, which carries no favourite keys, so both key sets are empty. Overload
// resolution prefers it to the template, whose body needs an items member.
Feed<IndexItemList> filtered(Feed<IndexItemList> feed, const TimelineFilter& filter,
                             QThreadPool* pool) {
  if (filter.isDefault()) return feed;
  return passOnWorker<IndexItemList, IndexItemList>(
      std::move(feed), pool, [filter](const IndexItemList& in) {
        return filterItems(in, std::nullopt, filter, ItemKeySet{}, ItemKeySet{});
      });
}

}  // namespace

LibraryViewStateHolder::LibraryViewStateHolder(const SectionSources& sources, QThreadPool* pool)
    : EventStateHolder(LibraryViewState{}),
      sources_(sources),
      pool_(pool),
      subscriptions_(std::make_unique<Subscriptions>()) {}

LibraryViewStateHolder::~LibraryViewStateHolder() {
  cancelSubscriptions();
}

void LibraryViewStateHolder::close() {
  cancelSubscriptions();
  closed_ = true;
}

QCoro::Task<> LibraryViewStateHolder::onEvent(LibraryViewEvent event) {
  // Picks the handle() overload for the event's type, so a new event type does not compile until
  // it has one. The handler runs to its end without suspending.
  std::visit([this](const auto& e) { handle(e); }, event);
  co_return;
}

void LibraryViewStateHolder::cancelSubscriptions() {
  subscriptions_->items.cancel();
  subscriptions_->dayCounts.cancel();
}

void LibraryViewStateHolder::subscribe() {
  cancelSubscriptions();
  if (closed_) return;
  // Raised before any feed is listened to, because a feed may give its first value during listen()
  // and that value must already carry the current number. It also rises for the locked Hidden
  // section, so what an earlier feed sent no longer counts.
  const quint64 generation = ++generation_;
  const LibraryViewState& s = state();
  std::weak_ptr<int> alive = alive_;

  const auto onError = [this, alive, generation](std::exception_ptr error) {
    // Checked before this is used: a callback can come after the holder is gone, and the weak
    // pointer has then expired.
    if (alive.expired()) return;
    core::logLine(u"seção", QStringLiteral("falha ao ler os itens: ") + core::errorTypeName(error));
    if (!closed_) add(LoadFailed{generation});
  };
  const auto arrived = [this, alive, generation](IndexItemList items, QSet<QString> favorites,
                                                 bool complete) {
    if (alive.expired()) return;
    add(ItemsArrived{std::move(items), std::move(favorites), complete, std::nullopt, false,
                     generation});
  };
  const auto contents = [this, arrived, onError](Feed<SectionContents> feed) {
    subscriptions_->items = feed.listen(
        [arrived](const SectionContents& c) { arrived(c.items, c.favoriteKeys, c.loaded); },
        onError);
  };

  switch (s.section.kind()) {
    case SectionKind::timeline:
      // The timeline's source takes the filter itself, so its feed does not go through filtered().
      contents(sources_.timeline(s.filter));
      break;
    case SectionKind::calendar: {
      // An invalid selected day falls back to the opening day, and without that to 1 January 2000,
      // so the key is always a real day.
      const QDate day = s.selectedDay.isValid() ? s.selectedDay
                        : s.openedOn.isValid()  ? s.openedOn
                                                : QDate(2000, 1, 1);
      contents(sources_.dayItems(dayKeyOf(day)));
      auto counts = sources_.dayCounts();
      // Shares the generation and the error handler with the day's items, so a failure of either
      // feed marks the section failed.
      subscriptions_->dayCounts = counts.listen(
          [this, alive, generation](const KeyedItemsView& view) {
            if (alive.expired()) return;
            add(DayCountsArrived{view.dayCounts, generation});
          },
          onError);
      break;
    }
    case SectionKind::favourites:
      contents(filtered(sources_.collection(GalleryCollection::favorites), s.filter, pool_));
      break;
    case SectionKind::videos:
      contents(filtered(sources_.collection(GalleryCollection::videos), s.filter, pool_));
      break;
    case SectionKind::hidden:
      if (!s.locked) contents(filtered(sources_.hidden(), s.filter, pool_));
      break;
    case SectionKind::folder:
      contents(filtered(sources_.folder(s.section.folderKey()), s.filter, pool_));
      break;
    case SectionKind::album: {
      auto feed = filtered(sources_.album(s.section.albumId()), s.filter, pool_);
      subscriptions_->items = feed.listen(
          [this, alive, generation](const AlbumContents& c) {
            if (alive.expired()) return;
            // Album contents are reported as complete whenever they arrive; a value without an
            // album means that the album is missing.
            add(ItemsArrived{c.items, c.favoriteKeys, true, c.album, !c.album.has_value(),
                             generation});
          },
          onError);
      break;
    }
    case SectionKind::cloudTrash: {
      auto feed = filtered(sources_.cloudTrash(), s.filter, pool_);
      subscriptions_->items =
          feed.listen([arrived](const IndexItemList& items) { arrived(items, {}, true); }, onError);
      break;
    }
  }
}

void LibraryViewStateHolder::setHeld(IndexItemList items) {
  SectionItems old = std::exchange(held_, SectionItems(std::move(items)));
  releaseLater(pool_, std::move(old));
}

void LibraryViewStateHolder::publish(LibraryViewState next) {
  emitState(std::move(next));
}

void LibraryViewStateHolder::handle(const SectionOpened& e) {
  LibraryViewState next;
  next.section = e.section;
  next.locked = e.section.kind() == SectionKind::hidden && e.locked;
  // A locked section counts as loaded, since no feed is opened and no items will come to end the
  // loading.
  next.loaded = next.locked;
  next.order = e.order;
  const QDate today = e.now.date();
  next.selectedDay = today;
  next.visibleMonth = today;
  next.openedOn = today;
  setHeld({});
  publish(std::move(next));
  subscribe();
}

void LibraryViewStateHolder::handle(const SectionLockChanged& e) {
  const LibraryViewState& s = state();
  // Only Hidden has a lock, and a repeated value must not drop the items and read them again.
  if (s.section.kind() != SectionKind::hidden || e.locked == s.locked) return;
  setHeld({});
  LibraryViewState next = s;
  next.locked = e.locked;
  next.items = {};
  next.favoriteKeys = {};
  next.loaded = e.locked;
  next.complete = false;
  next.failed = false;
  publish(std::move(next));
  subscribe();
}

void LibraryViewStateHolder::handle(const FilterChanged& e) {
  if (e.filter == state().filter) return;
  LibraryViewState next = state();
  next.filter = e.filter;
  publish(std::move(next));
  // The calendar keeps the new filter in its state but reads nothing again, because its feeds do
  // not use it. Elsewhere the old items stay until the new subscription delivers.
  if (state().section.kind() != SectionKind::calendar) subscribe();
}

void LibraryViewStateHolder::handle(const OrderChanged& e) {
  if (e.order == state().order) return;
  LibraryViewState next = state();
  next.order = e.order;
  // Built from held_ and not from the state's items, which may already be the reversed view.
  next.items = orderItems(held_, e.order, next.section);
  publish(std::move(next));
}

void LibraryViewStateHolder::handle(const DaySelected& e) {
  const QDate day = e.date.date();
  if (day == state().selectedDay) return;
  setHeld({});
  LibraryViewState next = state();
  next.selectedDay = day;
  next.visibleMonth = day;
  next.items = {};
  next.loaded = false;
  publish(std::move(next));
  if (state().section.kind() == SectionKind::calendar) subscribe();
}

void LibraryViewStateHolder::handle(const MonthShown& e) {
  LibraryViewState next = state();
  // Only the month on screen moves; the selected day and its items stay, so no new subscription is
  // needed.
  next.visibleMonth = e.date.date();
  publish(std::move(next));
}

void LibraryViewStateHolder::handle(const RetryRequested&) {
  LibraryViewState next = state();
  next.failed = false;
  next.loaded = false;
  publish(std::move(next));
  subscribe();
}

void LibraryViewStateHolder::handle(const ItemsArrived& e) {
  // Drops values of a replaced subscription, and any items that would show while Hidden is locked.
  if (e.subscription != generation_ || state().locked) return;
  SectionItems old = std::exchange(held_, SectionItems(e.items));
  LibraryViewState next = state();
  next.items = orderItems(held_, next.order, next.section);
  next.favoriteKeys = e.favoriteKeys;
  next.loaded = true;
  next.complete = e.complete;
  next.failed = false;
  next.album = e.album;
  next.albumMissing = e.albumMissing;
  publish(std::move(next));
  // Handed over after publish(), when the holder's own state no longer refers to the old list;
  // earlier, the state could still keep it alive and free it on this thread.
  releaseLater(pool_, std::move(old));
}

void LibraryViewStateHolder::handle(const DayCountsArrived& e) {
  if (e.subscription != generation_) return;
  LibraryViewState next = state();
  next.dayCounts = e.dayCounts;
  publish(std::move(next));
}

void LibraryViewStateHolder::handle(const LoadFailed& e) {
  if (e.subscription != generation_) return;
  LibraryViewState next = state();
  // The items already shown are kept. Setting loaded as well ends the waiting, and the next
  // ItemsArrived clears failed, while a day-counts value does not.
  next.failed = true;
  next.loaded = true;
  publish(std::move(next));
}

}  // namespace vellora::views
