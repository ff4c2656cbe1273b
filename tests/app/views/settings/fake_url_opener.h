/*
 * Fakes the system launcher for the link tests. The function that open() hands out holds the
 * opener by pointer and reads its answer at each call, so the opener must outlive it and a test
 * can change the answer between calls.
 */
#pragma once

#include "app/views/settings/external_links.h"

#include <QList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace vellora::views::testing {

class LauncherBroken : public std::runtime_error {
 public:
  LauncherBroken() : std::runtime_error("launcher broken") {}
};

// Answers `opens`, refuses or throws; records what it was given.
struct FakeOpener {
  enum class Answer { opens, refuses, throws } answer = Answer::opens;
  QList<QUrl> urls;
  ExternalUrlOpen open() {
    return [this](QUrl url) -> QCoro::Task<bool> {
      urls << url;
      if (answer == Answer::throws) throw LauncherBroken();
      co_return answer == Answer::opens;
    };
  }
};

}  // namespace vellora::views::testing
