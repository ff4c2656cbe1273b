#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellora::core {

// A service key: the name the app gives the service ("LibraryService") and the C++ type a
// lookup answers. Several keys may answer the same type (LibraryReader and LibraryController
// answer the LibraryService). Keys are constants declared once, next to the registrations.
template <typename T>
struct ServiceKey {
  const char* type;
};

// Built by the first lookup and kept (long-lived), or built anew by every lookup, the caller
// owning the result (per lookup).
enum class ServiceLifetime { longLived, perLookup };

// A lookup of a key that has no registration: a programming error, never caught.
class ServiceNotRegistered : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A lookup of a key registered in its place whose service is not built yet.
class ServiceNotBuiltYet : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The app's dependency container: for each key (type plus an optional name) how to build the
// service and whether to keep it. Registration builds nothing; a factory runs at lookup time,
// looks up its own dependencies (depth first) and must do no I/O, start no timer and
// subscribe to nothing.
//
// A factory's result should hold the dependencies it was built from (holding(), below), so a
// service never outlives what it refers to. tearDown() lets go of the long-lived services in
// the reverse of the order they were built; a service still held elsewhere lives on until its
// last holder lets go.
//
// UI thread only; building is synchronous, so a long-lived service is never built twice.
class Container {
 public:
  struct Registration {
    QString type;
    QString name;
    ServiceLifetime lifetime;
    bool built;  // false: registered in place of a service that is not built yet
  };

  Container();
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  template <typename T>
  using Make = std::type_identity_t<std::function<std::shared_ptr<T>(Container&)>>;

  template <typename T>
  void registerLongLived(ServiceKey<T> key, Make<T> factory) {
    add(key.type, {}, ServiceLifetime::longLived, tagOf<T>(), erase<T>(std::move(factory)));
  }
  // The same type under a name ("google", "device"); a lookup must then give that name.
  template <typename T>
  void registerLongLived(ServiceKey<T> key, const QString& name, Make<T> factory) {
    add(key.type, name, ServiceLifetime::longLived, tagOf<T>(), erase<T>(std::move(factory)));
  }
  template <typename T>
  void registerPerLookup(ServiceKey<T> key, Make<T> factory) {
    add(key.type, {}, ServiceLifetime::perLookup, tagOf<T>(), erase<T>(std::move(factory)));
  }
  // Holds the key's place (and its lifetime) for a service that is not built yet; looking it
  // up fails with ServiceNotBuiltYet.
  template <typename T>
  void registerNotBuilt(ServiceKey<T> key, ServiceLifetime lifetime, const QString& name = {}) {
    add(key.type, name, lifetime, tagOf<T>(), nullptr);
  }

  // The service of the key (and name). Throws ServiceNotRegistered naming the type and name,
  // or ServiceNotBuiltYet. A factory's own failure reaches the caller; nothing is kept then.
  template <typename T>
  std::shared_ptr<T> get(ServiceKey<T> key, const QString& name = {}) {
    return std::static_pointer_cast<T>(lookup(key.type, name, tagOf<T>()));
  }

  bool isRegistered(const QString& type, const QString& name = {}) const;
  // Every registration, in registration order.
  std::vector<Registration> registrations() const;
  // The "type" or "type name" of every service built so far, in the order their factories
  // returned (a dependency before its dependant); per-lookup services once per build.
  const QStringList& buildLog() const { return buildLog_; }

  // Lets go of the long-lived services, the last built first. Later lookups fail.
  void tearDown();

 private:
  using Tag = const void*;
  using Factory = std::function<std::shared_ptr<void>(Container&)>;
  struct Entry;

  template <typename T>
  static Tag tagOf() {
    static const char tag = 0;
    return &tag;
  }
  template <typename T>
  static Factory erase(std::function<std::shared_ptr<T>(Container&)> factory) {
    return [f = std::move(factory)](Container& c) -> std::shared_ptr<void> { return f(c); };
  }

  void add(const char* type, const QString& name, ServiceLifetime lifetime, Tag tag,
           Factory factory);
  std::shared_ptr<void> lookup(const char* type, const QString& name, Tag tag);

  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> builtOrder_;
  QStringList buildLog_;
  bool tornDown_ = false;
};

namespace detail {
template <typename T>
struct Holding {
  template <typename... Args>
  explicit Holding(std::vector<std::shared_ptr<void>> deps, Args&&... args)
      : held(std::move(deps)), value(std::forward<Args>(args)...) {}
  std::vector<std::shared_ptr<void>> held;  // declared first: outlives the value
  T value;
};
}  // namespace detail

// Builds a T from `args` and keeps `deps` alive for as long as the T lives.
template <typename T, typename... Args>
std::shared_ptr<T> holding(std::vector<std::shared_ptr<void>> deps, Args&&... args) {
  auto box = std::make_shared<detail::Holding<T>>(std::move(deps), std::forward<Args>(args)...);
  return std::shared_ptr<T>(box, &box->value);
}

}  // namespace vellora::core
