#pragma once

#include <QString>

namespace vellora::library {

// One item of the library as the views list it.
struct MediaEntry {
  QString key;
  bool operator==(const MediaEntry&) const = default;
};

}  // namespace vellora::library
