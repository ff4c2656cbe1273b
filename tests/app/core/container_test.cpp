/*
 * Tests a container that keeps factories under typed, named keys and builds a service only when it
 * is looked up. The sample services write to a journal as they are built and destroyed, so order
 * can be checked as well as results. The fixture's store asks the container for its clock and
 * holds on to it, which links the build order to the order of teardown. Failed lookups, throwing
 * factories, cycles and repeated keys are tried as well.
 */
#include "app/core/container.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace vellora::core {
namespace {

// Small services that record when they are built and destroyed.
struct Journal {
  QStringList events;
};

struct Clockish {
  explicit Clockish(Journal& j) : journal(j) { journal.events << "+Clockish"; }
  ~Clockish() { journal.events << "-Clockish"; }
  Journal& journal;
};

// Holds the clock by plain reference and so does not keep it alive. That is left to the pointer
// returned by holding.
struct Store {
  Store(Journal& j, Clockish& c) : journal(j), clock(c) { journal.events << "+Store"; }
  ~Store() { journal.events << "-Store"; }
  Journal& journal;
  Clockish& clock;
};

struct Action {};
struct Provider {};

// A key is a type together with a name. Several keys here share a type, such as Store and
// StoreReader, and are told apart by name alone.
constexpr ServiceKey<Clockish> kClock{"Clockish"};
constexpr ServiceKey<Store> kStore{"Store"};
constexpr ServiceKey<Store> kStoreReader{"StoreReader"};
constexpr ServiceKey<Action> kAction{"Action"};
constexpr ServiceKey<Provider> kProvider{"Provider"};
constexpr ServiceKey<Action> kNotYet{"NotYet"};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c.registerLongLived(kClock, [this](Container&) { return std::make_shared<Clockish>(journal); });
    c.registerLongLived(kStore, [this](Container& c) {
      auto clock = c.get(kClock);
      // The braces list what must live as long as the store; the remaining arguments go to its
      // constructor. With a plain make_shared, a store kept after teardown would refer to a
      // destroyed clock.
      return holding<Store>({clock}, journal, *clock);
    });
    // Hands on the existing store under a second key and builds no object of its own.
    c.registerLongLived(kStoreReader, [](Container& c) { return c.get(kStore); });
    c.registerPerLookup(kAction, [](Container&) { return std::make_shared<Action>(); });
    // Registered with an extra name, so a lookup of the bare key does not find it.
    c.registerLongLived(kProvider, QStringLiteral("google"),
                        [](Container&) { return std::make_shared<Provider>(); });
    c.registerNotBuilt(kNotYet, ServiceLifetime::longLived);
  }

  // Must stay above the container. Members are destroyed in reverse order, and the services still
  // write to the journal from their destructors.
  Journal journal;
  Container c;
};

TEST_F(ContainerTest, RegisteringBuildsNothingAndKeepsTheOrder) {
  EXPECT_TRUE(journal.events.isEmpty());
  EXPECT_TRUE(c.buildLog().isEmpty());
  QStringList keys;
  for (const auto& r : c.registrations())
    keys << (r.name.isEmpty() ? r.type : r.type + "/" + r.name);
  EXPECT_EQ(keys, (QStringList{"Clockish", "Store", "StoreReader", "Action", "Provider/google",
                               "NotYet"}));
  EXPECT_FALSE(c.registrations().back().built);
}

TEST_F(ContainerTest, LongLivedIsBuiltOnceWithItsDependenciesFirstAndPerLookupEveryTime) {
  // Looking up the reader first sets off the whole chain. The build log gets a key when its
  // factory has finished, which gives Clockish, Store, StoreReader, while the journal shows only
  // the two objects really made.
  auto reader = c.get(kStoreReader);
  auto store = c.get(kStore);
  EXPECT_EQ(reader, store);
  EXPECT_EQ(&store->clock, c.get(kClock).get());
  EXPECT_EQ(c.buildLog(), (QStringList{"Clockish", "Store", "StoreReader"}));
  EXPECT_EQ(journal.events, (QStringList{"+Clockish", "+Store"}));

  auto a = c.get(kAction);
  auto b = c.get(kAction);
  // Both pointers are still held here, so different addresses do mean two objects.
  EXPECT_NE(a, b);
  EXPECT_EQ(c.buildLog().count("Action"), 2);
}

TEST_F(ContainerTest, FailedLookupsNameTheKey) {
  struct Case {
    std::function<void()> lookup;
    const char* message;
    bool notBuilt;
  };
  // In turn: an unknown key, a named service asked for without its name, the same one with a wrong
  // name, and a key registered as not built. The last has its own exception type, so it can be
  // told from a missing registration.
  const std::vector<Case> cases{
      {[&] { c.get(ServiceKey<Action>{"Unknown"}); }, "no service registered for Unknown", false},
      {[&] { c.get(kProvider); }, "no service registered for Provider", false},
      {[&] { c.get(kProvider, "apple"); }, "no service registered for Provider \"apple\"", false},
      {[&] { c.get(kNotYet); }, "NotYet is not built yet", true},
  };
  for (const Case& one : cases) {
    try {
      one.lookup();
      ADD_FAILURE() << one.message;
    } catch (const ServiceNotBuiltYet& e) {
      EXPECT_TRUE(one.notBuilt) << e.what();
      EXPECT_STREQ(e.what(), one.message);
    } catch (const ServiceNotRegistered& e) {
      EXPECT_FALSE(one.notBuilt) << e.what();
      EXPECT_STREQ(e.what(), one.message);
    }
  }
  EXPECT_NE(c.get(kProvider, "google"), nullptr);
}

TEST_F(ContainerTest, AFailingFactoryKeepsNothingAndTheNextLookupBuildsAgain) {
  // A separate container is needed because the fixture has already registered this key, and
  // registering it again throws.
  Container failing;
  int attempts = 0;
  failing.registerLongLived(kAction, [&](Container&) -> std::shared_ptr<Action> {
    if (++attempts == 1) throw std::runtime_error("first try fails");
    return std::make_shared<Action>();
  });
  EXPECT_THROW(failing.get(kAction), std::runtime_error);
  // The second attempt succeeds and is kept: the lookup below returns the same object and the
  // count stays at 2.
  auto built = failing.get(kAction);
  EXPECT_EQ(built, failing.get(kAction));
  EXPECT_EQ(attempts, 2);
}

TEST_F(ContainerTest, ACycleFailsInsteadOfRecursingForever) {
  Container cyclic;
  constexpr ServiceKey<Action> first{"First"};
  constexpr ServiceKey<Action> second{"Second"};
  // Building First asks for Second, which asks for First while that is still under way. The
  // container has to notice this and throw before the stack runs out.
  cyclic.registerLongLived(first, [&](Container& c) { return c.get(second); });
  cyclic.registerLongLived(second, [&](Container& c) { return c.get(first); });
  EXPECT_THROW(cyclic.get(first), std::logic_error);
}

TEST_F(ContainerTest, RegisteringAKeyTwiceFails) {
  EXPECT_THROW(c.registerPerLookup(kAction, [](Container&) { return std::make_shared<Action>(); }),
               std::logic_error);
}

TEST_F(ContainerTest, TearDownLetsGoLastBuiltFirstAndHeldServicesKeepTheirDependencies) {
  {
    Journal order;
    Container owner;
    owner.registerLongLived(kClock, [&](Container&) { return std::make_shared<Clockish>(order); });
    owner.registerLongLived(kStore, [&](Container& c) {
      auto clock = c.get(kClock);
      return holding<Store>({clock}, order, *clock);
    });
    // The result is dropped, so the container is the only owner and teardown really destroys both
    // services.
    owner.get(kStore);
    owner.tearDown();
    EXPECT_EQ(order.events, (QStringList{"+Clockish", "+Store", "-Store", "-Clockish"}));
    // Teardown forgets the registrations too, so a later lookup fails and does not build the store
    // anew.
    EXPECT_THROW(owner.get(kStore), ServiceNotRegistered);
  }
  // This pointer outlives the teardown, so no destructor may run until it is reset. The store then
  // goes first and its clock after it.
  std::shared_ptr<Store> kept = c.get(kStore);
  c.tearDown();
  EXPECT_EQ(journal.events, (QStringList{"+Clockish", "+Store"}));
  EXPECT_EQ(kept->clock.journal.events.size(), 2);  // the clock lives as long as the store
  kept.reset();
  EXPECT_EQ(journal.events, (QStringList{"+Clockish", "+Store", "-Store", "-Clockish"}));
}

}  // namespace
}  // namespace vellora::core
