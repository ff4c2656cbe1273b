/*
 * Stores type-erased factories and runs them on lookup. A factory receives the container and may
 * look up its own dependencies, so lookup is re-entrant, and the building flag on each entry
 * catches cycles. Long-lived results are cached in their entry and recorded in build order, which
 * tearDown walks backwards.
 */
#include "app/core/container.h"

#include <QStringList>

#include <algorithm>

namespace vellora::core {

struct Container::Entry {
  QString type;
  QString name;
  ServiceLifetime lifetime;
  Tag tag;
  Factory factory;  // empty: not built yet
  std::shared_ptr<void> instance;
  bool building = false;
};

namespace {

QString keyText(const QString& type, const QString& name) {
  return name.isEmpty() ? type : QStringLiteral("%1 \"%2\"").arg(type, name);
}

}  // namespace

Container::Container() = default;

Container::~Container() {
  tearDown();
}

void Container::add(const char* type, const QString& name, ServiceLifetime lifetime, Tag tag,
                    Factory factory) {
  const QString typeText = QString::fromLatin1(type);
  if (isRegistered(typeText, name)) {
    // Registrations are never replaced: a second one is a fault of the module tables.
    throw std::logic_error("service registered twice: " + keyText(typeText, name).toStdString());
  }
  // Each entry has its own allocation, so the pointers in builtOrder_ and the reference held
  // during a lookup survive growth of the vector.
  entries_.push_back(std::make_unique<Entry>(
      Entry{typeText, name, lifetime, tag, std::move(factory), nullptr, false}));
}

bool Container::isRegistered(const QString& type, const QString& name) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const auto& e) { return e->type == type && e->name == name; });
}

std::vector<Container::Registration> Container::registrations() const {
  std::vector<Registration> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) {
    out.push_back({e->type, e->name, e->lifetime, static_cast<bool>(e->factory)});
  }
  return out;
}

std::shared_ptr<void> Container::lookup(const char* type, const QString& name, Tag tag) {
  const QString typeText = QString::fromLatin1(type);
  const QString key = keyText(typeText, name);
  if (tornDown_) throw ServiceNotRegistered("the container is torn down: " + key.toStdString());
  // A lookup without a name matches only a registration without one.
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) {
    return e->type == typeText && e->name == name;
  });
  if (found == entries_.end()) {
    throw ServiceNotRegistered("no service registered for " + key.toStdString());
  }
  Entry& entry = **found;
  // The tag is an address unique to each T. Without this check, a key declared with another T
  // would make get() cast the stored pointer to the wrong type.
  if (entry.tag != tag) {
    throw std::logic_error("service looked up as another type: " + key.toStdString());
  }
  if (!entry.factory) throw ServiceNotBuiltYet(key.toStdString() + " is not built yet");
  if (entry.instance) return entry.instance;
  if (entry.building) {
    throw std::logic_error("service depends on itself: " + key.toStdString());
  }
  // If A's factory looks up B and B's looks up A, the second lookup of A finds this flag set and
  // throws instead of recursing without end.
  entry.building = true;
  std::shared_ptr<void> built;
  try {
    built = entry.factory(*this);
  } catch (...) {
    // Cleared on failure too, so a later lookup runs the factory again rather than reporting a
    // false cycle.
    entry.building = false;
    throw;
  }
  entry.building = false;
  // Logged after the factory returns, so dependencies built inside it are already listed.
  buildLog_.append(key);
  if (entry.lifetime == ServiceLifetime::longLived) {
    entry.instance = built;
    builtOrder_.push_back(&entry);
  }
  return built;
}

void Container::tearDown() {
  // Set before anything is released, so a destructor that looks up a service gets an exception
  // instead of building a new one.
  tornDown_ = true;
  while (!builtOrder_.empty()) {
    Entry* last = builtOrder_.back();
    builtOrder_.pop_back();
    last->instance.reset();
  }
}

}  // namespace vellora::core
