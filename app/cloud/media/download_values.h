#pragma once

// What a download of cloud originals answers: the outcome of one item and the summary of a
// batch. Plain values; any thread.

#include "app/library/media_entry.h"

#include <QString>

#include <functional>
#include <vector>

namespace vellora::cloud {

struct DownloadOutcome {
  enum class Kind { downloaded, alreadyOnDevice, failed };
  Kind kind = Kind::failed;
  // For a failure: "not_in_cloud", "download", "network" or "save".
  QString reason;

  static DownloadOutcome downloaded() { return {Kind::downloaded, {}}; }
  static DownloadOutcome alreadyOnDevice() { return {Kind::alreadyOnDevice, {}}; }
  static DownloadOutcome failed(QString reason) { return {Kind::failed, std::move(reason)}; }

  friend bool operator==(const DownloadOutcome&, const DownloadOutcome&) = default;
};

struct DownloadSummary {
  int downloaded = 0;
  int alreadyOnDevice = 0;
  int failed = 0;
  // Some failure was a transfer failure.
  bool networkFailed = false;

  friend bool operator==(const DownloadSummary&, const DownloadSummary&) = default;
};

// (items finished, items in total, fraction of the current item).
using DownloadProgressCallback = std::function<void(int finished, int total, double fraction)>;

struct DownloadRequest {
  std::vector<library::MediaEntry> entries;
  DownloadProgressCallback progress;
};

}  // namespace vellora::cloud
