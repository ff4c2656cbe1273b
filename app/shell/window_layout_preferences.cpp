/*
 * Translates the window layout to and from the text values of the preference store. load() reads
 * the keys one after another and hands each text to a parser that also copes with missing or
 * unusable input; saveBounds() encodes the bounds and goes through write(). Both load() and
 * write() catch what the store throws and log it, so an awaiting caller sees a normal completion
 * either way.
 */
#include "app/shell/window_layout_preferences.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/kit/base/json_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vellora::shell {
namespace {

void logFailure(const std::exception_ptr& error) {
  core::logLine(u"janela", u"falha nas preferências do leiaute: "_s + core::errorTypeName(error));
}

std::optional<MgWindowBounds> parseBounds(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  for (const char* member : {"x", "y", "width", "height"}) {
    // A missing member reads as undefined and a quoted number as a string, so neither passes; one
    // bad member rejects the bounds as a whole.
    if (!object.value(QLatin1String(member)).isDouble()) return std::nullopt;
  }
  const double x = object.value("x"_L1).toDouble();
  const double y = object.value("y"_L1).toDouble();
  const double width = object.value("width"_L1).toDouble();
  const double height = object.value("height"_L1).toDouble();
  if (width <= 0 || height <= 0) return std::nullopt;
  const QJsonValue maximized = object.value("maximized"_L1);
  // An x of 100 with a width of 1200 gives left 100 and right 1300. A maximized value of another
  // type, such as 1 or "true", counts as false.
  return MgWindowBounds{x, y, x + width, y + height, maximized.isBool() && maximized.toBool()};
}

double parseWidth(const std::optional<QString>& text, double fallback, double min, double max) {
  if (!text) return fallback;
  bool ok = false;
  const double value = text->trimmed().toDouble(&ok);
  // The text "nan" converts successfully and would pass through the clamp unchanged, hence the
  // finite check. With the sidebar's range, "900" gives 480 and "abc" the fallback.
  if (!ok || !std::isfinite(value)) return fallback;
  return std::clamp(value, min, max);
}

bool parseFlag(const std::optional<QString>& text) {
  // A missing text differs from "false" too, so it shows the panel; so does "False", as the
  // comparison is case-sensitive.
  return text != u"false"_s;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<MgWindowLayout> WindowLayoutPreferences::load() {
  std::exception_ptr error;
  MgWindowLayout layout;
  try {
    auto readBounds = store_.getString(kBounds);
    const std::optional<QString> bounds = co_await std::move(readBounds);
    auto readSidebar = store_.getString(kSidebarWidth);
    const std::optional<QString> sidebarWidth = co_await std::move(readSidebar);
    auto readInspector = store_.getString(kInspectorWidth);
    const std::optional<QString> inspectorWidth = co_await std::move(readInspector);
    auto readSidebarVisible = store_.getString(kSidebarVisible);
    const std::optional<QString> sidebarVisible = co_await std::move(readSidebarVisible);
    auto readInspectorVisible = store_.getString(kInspectorVisible);
    const std::optional<QString> inspectorVisible = co_await std::move(readInspectorVisible);

    const MgWindowLayout defaults;
    layout.bounds = parseBounds(bounds);
    layout.sidebarWidth = parseWidth(sidebarWidth, defaults.sidebarWidth, kSidebarMin, kSidebarMax);
    layout.inspectorWidth =
        parseWidth(inspectorWidth, defaults.inspectorWidth, kInspectorMin, kInspectorMax);
    layout.sidebarVisible = parseFlag(sidebarVisible);
    layout.inspectorVisible = parseFlag(inspectorVisible);
  } catch (...) {
    error = std::current_exception();
  }
  // One failed read discards the values read before it, so the result is the defaults as a whole
  // and not a mix.
  if (error) {
    logFailure(error);
    co_return MgWindowLayout{};
  }
  const MgWindowLayout loaded = layout;
  co_return loaded;
}

QCoro::Task<> WindowLayoutPreferences::write(QString key, QString text) {
  std::exception_ptr error;
  try {
    auto written = store_.setString(key, text);
    co_await std::move(written);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) logFailure(error);
}

QCoro::Task<> WindowLayoutPreferences::saveBounds(MgWindowBounds bounds) {
  auto written = write(kBounds, boundsJson(bounds));
  co_await std::move(written);
}

QString WindowLayoutPreferences::boundsJson(const MgWindowBounds& bounds) {
  kit::JsonObject object;
  object.insert(u"x"_s, bounds.left);
  object.insert(u"y"_s, bounds.top);
  // Sizes are stored in place of the right and bottom edges; parseBounds() adds them back to x and
  // y.
  object.insert(u"width"_s, bounds.right - bounds.left);
  object.insert(u"height"_s, bounds.bottom - bounds.top);
  object.insert(u"maximized"_s, bounds.maximized);
  return kit::encodeJson(object);
}

}  // namespace vellora::shell
