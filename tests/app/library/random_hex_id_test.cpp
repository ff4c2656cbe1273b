#include "app/library/random_hex_id.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <thread>
#include <vector>

using vellora::library::randomHexId;
using vellora::library::RandomHexIds;

namespace {

// Ids drawn by several scans' generators at once (each seeded on its own from the system)
// are all well formed and all different.
TEST(RandomHexId, IdsOfGeneratorsOnManyThreadsAreWellFormedAndUnique) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50'000;
  std::vector<QStringList> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      RandomHexIds ids;
      for (int i = 0; i < kPerThread; ++i) drawn[t] << ids.next();
    });
  }
  for (std::thread& thread : threads) thread.join();
  drawn.push_back({randomHexId(), randomHexId()});

  const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
  QSet<QString> seen;
  for (const QStringList& ids : drawn) {
    for (const QString& id : ids) {
      ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
      seen.insert(id);
    }
  }
  EXPECT_EQ(seen.size(), kThreads * kPerThread + 2);
}

// A generator handed in decides the id: its two 64-bit draws, high one first, digit for digit.
TEST(RandomHexId, AGivenGeneratorGivesItsOwnSequence) {
  QRandomGenerator given(42);
  QRandomGenerator expected(42);
  const quint64 high = expected.generate64();
  const quint64 low = expected.generate64();
  EXPECT_EQ(randomHexId(&given), QStringLiteral("%1%2")
                                     .arg(high, 16, 16, QLatin1Char('0'))
                                     .arg(low, 16, 16, QLatin1Char('0')));
}

}  // namespace
