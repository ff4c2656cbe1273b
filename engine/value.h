#pragma once

#include <QVariant>

#include <optional>

namespace vellora::engine {

// A value that crosses a channel: null, bool, 64-bit integer, double, text, byte buffer,
// list or map (text keys) of these. Held in a QVariant; implicitly shared containers give
// each side its own copy on write.
using Value = QVariant;

// Brings a QVariant into channel form: every integer type becomes qint64, float becomes
// double, QStringList a list of texts; nested lists and maps are normalised too.
// Answers nullopt when the value (or anything inside it) has no channel form.
std::optional<Value> toChannelValue(const QVariant& value);

// True when the value is already in channel form.
bool isChannelValue(const QVariant& value);

}  // namespace vellora::engine
