/*
 * Checks how CatalogDatabase clients share or replace the one worker registered under the catalog
 * service name. Clients meet through the process-wide WorkerRegistry: a port whose worker is
 * running is shared, even while that worker is busy, and a port that stays silent past the
 * timeouts is replaced. The tests tell these outcomes apart by comparing the registered port with
 * the one seen or planted earlier.
 */
#include "app/database/catalog_database.h"
#include "app/database/sql_worker.h"
#include "tests/app/database/db_test_support.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

using namespace vellora::database;
using vellora::database::testing::TempDataHome;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// A registration left behind by a worker that no longer runs: messages go nowhere.
class DeadPort final : public WorkerPort {
 public:
  void send(std::function<void()>) override {}
};

qint64 favoriteCount(CatalogDatabase& db) {
  return await(db.run([](Session& s) {
    return s.selectValue("SELECT count(*) FROM favorite_model")->toInteger();
  }));
}

// The job holds its own copy of key, because it runs on the worker after this function has
// returned its task.
QCoro::Task<> addFavorite(CatalogDatabase& db, QString key) {
  return db.run([key](Session& s) {
    FavoriteModelCompanion c;
    c.mediaId = key;
    c.createdAt = QDateTime::fromSecsSinceEpoch(1);
    s.insert(c);
  });
}

class CatalogWorkerTest : public ::testing::Test {
 protected:
  TempDataHome home;
  WorkerRegistry& registry = WorkerRegistry::instance();
  const QString service = catalogWorkerServiceName();

  // The registry outlives a single test, so databases must be locals of the test body; as fixture
  // members they would still be alive here.
  void TearDown() override {
    // Every worker that shut down removed both of its names.
    EXPECT_EQ(registry.lookup(service), nullptr);
    EXPECT_EQ(registry.lookup(service + "/control"), nullptr);
  }
};

TEST_F(CatalogWorkerTest, ClientsShareOneWorkerAndHearEachOthersWrites) {
  {
    CatalogDatabase first;
    EXPECT_EQ(favoriteCount(first), 0);
    const auto port = registry.lookup(service);
    ASSERT_NE(sqlWorkerBehind(port), nullptr);

    auto watched = first.watch({"favorite_model"}, [](Session& s) {
      return s.selectValue("SELECT count(*) FROM favorite_model")->toInteger();
    });
    CatalogDatabase second;
    await(addFavorite(second, "f:1"));
    EXPECT_EQ(registry.lookup(service), port);
    // The row was written through second, so the watch on first reaches 1 only if the change is
    // announced across clients.
    ASSERT_TRUE(spinUntil([&] { return watched.latest() == 1; }));
  }
}

TEST_F(CatalogWorkerTest, DeadRegisteredWorkerIsReplacedAfterTheTimeouts) {
  auto dead = std::make_shared<DeadPort>();
  auto deadControl = std::make_shared<DeadPort>();
  ASSERT_TRUE(registry.registerPort(service, dead));
  ASSERT_TRUE(registry.registerPort(service + "/control", deadControl));
  {
    CatalogDatabase db;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(favoriteCount(db), 0);
    // 1 s for the connection, then 0.5 s for the liveness probe.
    EXPECT_GE(timer.elapsed(), 1400);
    const auto port = registry.lookup(service);
    EXPECT_NE(port, dead);
    EXPECT_NE(sqlWorkerBehind(port), nullptr);
    EXPECT_NE(registry.lookup(service + "/control"), deadControl);
  }
}

TEST_F(CatalogWorkerTest, LongTransactionIsNotTakenForADeadWorker) {
  {
    CatalogDatabase first;
    EXPECT_EQ(favoriteCount(first), 0);
    const auto port = registry.lookup(service);

    // Holds the worker for longer than the connect and probe timeouts together.
    auto slow = first.transaction([](Session& s) {
      FavoriteModelCompanion c;
      c.mediaId = QString("f:slow");
      c.createdAt = QDateTime::fromSecsSinceEpoch(1);
      s.insert(c);
      QThread::msleep(1800);
    });
    CatalogDatabase second;
    // Reading 1 means second waited for the transaction and saw its insert; the unchanged port
    // below shows that no new worker took over.
    EXPECT_EQ(favoriteCount(second), 1);
    await(std::move(slow));
    EXPECT_EQ(registry.lookup(service), port);
  }
}

}  // namespace
