/*
 * Matches a method and path against the routes in the order they were added, and the first fit
 * wins. A match points into the route list, so it must not be kept across a later add().
 */
#include "tools/fakecloud/router.h"

#include <QUrl>

namespace fakecloud {

void Router::add(Route route) {
  routes_.push_back(std::move(route));
}

std::optional<RouteMatch> Router::match(const QByteArray& method, const QByteArray& rawPath) const {
  QStringList segments;
  // Splitting comes before decoding, so an escaped slash stays inside its segment: "/photos/a%2Fb"
  // yields "", "photos" and "a/b".
  for (const QByteArray& raw : rawPath.split('/')) segments.append(QUrl::fromPercentEncoding(raw));
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    const QStringList wanted = route.pattern.split(QLatin1Char('/'));
    if (wanted.size() != segments.size()) continue;
    RouteMatch found{&route, {}};
    bool ok = true;
    for (qsizetype i = 0; i < wanted.size() && ok; ++i) {
      const QString& part = wanted[i];
      if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'))) {
        if (segments[i].isEmpty()) ok = false;
        found.params.insert(part.mid(1, part.size() - 2), segments[i]);
      } else if (part != segments[i]) {
        ok = false;
      }
    }
    if (ok) return found;
  }
  return std::nullopt;
}

}  // namespace fakecloud
