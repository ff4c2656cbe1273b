#pragma once

#include "app/core/state_holder.h"
#include "app/views/state/library_view_state.h"

#include <QThreadPool>

#include <memory>

namespace vellora::views {

class SectionSources;

// The state of one opening of a section: created for it, sent SectionOpened first, closed
// when another section opens. It subscribes to the one feed that lists the section (and, for
// the calendar, the day counts), filters and sorts what comes, and publishes a new state for
// every change. A new subscription replaces the old one on opening, on a lock change, on a
// filter change outside the calendar, on a new calendar day and on retry; the locked Hidden
// section has none. An order change reads the held items the other way, with no copy and no
// new read. A failing feed is logged once per error and turns the state to failed; its later
// values still come and clear it.
//
// A non-default filter outside the timeline and the calendar is applied to what the feed
// gives on a pool thread, the newest value winning, so that a list of a million items is
// never walked on this thread. The last reference to a replaced list goes on the pool too.
//
// Holds the sources, which must outlive it. UI thread only.
class LibraryViewStateHolder : public core::EventStateHolder<LibraryViewEvent, LibraryViewState> {
 public:
  explicit LibraryViewStateHolder(const SectionSources& sources,
                                  QThreadPool* pool = QThreadPool::globalInstance());
  ~LibraryViewStateHolder() override;

  // Ends both subscriptions; errors that still come are only logged.
  void close();
  bool isClosed() const { return closed_; }

 protected:
  QCoro::Task<> onEvent(LibraryViewEvent event) override;

 private:
  struct Subscriptions;

  void handle(const SectionOpened& e);
  void handle(const SectionLockChanged& e);
  void handle(const FilterChanged& e);
  void handle(const OrderChanged& e);
  void handle(const DaySelected& e);
  void handle(const MonthShown& e);
  void handle(const RetryRequested& e);
  void handle(const ItemsArrived& e);
  void handle(const DayCountsArrived& e);
  void handle(const LoadFailed& e);

  void subscribe();
  void cancelSubscriptions();
  void setHeld(library::IndexItemList items);
  void publish(LibraryViewState next);

  const SectionSources& sources_;
  QThreadPool* pool_;
  SectionItems held_;  // the filtered items, newest first
  std::unique_ptr<Subscriptions> subscriptions_;
  quint64 generation_ = 0;
  bool closed_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::views
