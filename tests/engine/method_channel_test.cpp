/*
 * Exercises method calls from invocation to reply, and the registry that hands out plugin
 * registrars. Each test builds its own ChannelRegistry, so handlers do not leak from one test to
 * the next. Calls are coroutines whose replies arrive through the event loop; await() runs one to
 * its end and returns the reply, while the ordering test spins the loop by hand to see the state
 * before anything is delivered.
 */
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QThread>
#include <QThreadPool>

using namespace vellora::engine;
using vellora::testing::await;

namespace {

// Echoes its argument back, from the UI thread or from a pool thread.
void echo(const MethodCall& call, const MethodResult& result) {
  // The method name picks the outcome: the argument itself, an error with details but no message,
  // an error with a message but no details, or no implementation.
  if (call.method == "echo") {
    result.success(call.arguments);
  } else if (call.method == "fail") {
    result.error("io", std::nullopt, QVariantMap{{"path", "/x"}});
  } else if (call.method == "failWithMessage") {
    result.error("create", QStringLiteral("could not create"));
  } else {
    result.notImplemented();
  }
}

TEST(MethodChannelTest, ValuesRoundTripUnchanged) {
  ChannelRegistry registry;
  MethodChannel host("test/echo", &registry);
  host.setMethodCallHandler(&echo);
  // A second object with the same name and registry; the handler set through `host` answers calls
  // made through `app`.
  MethodChannel app("test/echo", &registry);

  QByteArray big(8 * 1024 * 1024, '\0');
  // 31 is odd, so every run of 256 bytes contains each byte value once, zeros included.
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  // The explicit length of 3 keeps the leading zero byte, where a C string would already end.
  const QVariantMap nested{{"list", QVariantList{qint64(1), 2.5, QString("é"), QVariant()}},
                           {"map", QVariantMap{{"inner", QVariantList{QVariantMap{{"b", true}}}}}},
                           {"bytes", QByteArray("\x00\x01\xff", 3)}};
  // The negative integer is -(2^53 + 1), which a double cannot hold, so a detour through floating
  // point would change it.
  const QList<QVariant> cases{QVariant(),
                              true,
                              false,
                              qint64(-9'007'199'254'740'993LL),
                              std::numeric_limits<qint64>::max(),
                              3.25,
                              QString(),
                              QStringLiteral("text ✓"),
                              QByteArray(),
                              big,
                              QVariantList{},
                              QVariantMap{},
                              nested};
  for (const QVariant& value : cases) {
    const MethodReply reply = await(app.invokeMethod("echo", value));
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.value(), value) << value.typeName();
    // QVariant equality converts between number types, so an integer that came back as a double
    // could still compare equal; the type is checked separately.
    EXPECT_EQ(reply.value().metaType(), value.metaType()) << value.typeName();
  }
}

TEST(MethodChannelTest, IntegersAreSixtyFourBitAndForeignTypesAreRefused) {
  ChannelRegistry registry;
  MethodChannel channel("test/echo", &registry);
  channel.setMethodCallHandler(&echo);
  // An int and an unsigned int go in, and both come back as 64-bit signed integers.
  const MethodReply small = await(channel.invokeMethod("echo", QVariantList{1, 2u}));
  EXPECT_EQ(small.value(), (QVariantList{qint64(1), qint64(2)}));
  EXPECT_EQ(small.value().toList()[0].metaType().id(), QMetaType::LongLong);

  // The date sits inside a map, so the check has to reach nested values. The refusal arrives as an
  // ordinary error reply with the code "codec".
  const MethodReply foreign = await(channel.invokeMethod("echo", QVariantMap{{"d", QDate()}}));
  EXPECT_TRUE(foreign.isError());
  EXPECT_EQ(foreign.errorCode(), "codec");
}

TEST(MethodChannelTest, ErrorsAndNotImplemented) {
  ChannelRegistry registry;
  MethodChannel channel("test/echo", &registry);
  channel.setMethodCallHandler(&echo);

  const MethodReply failed = await(channel.invokeMethod("fail"));
  EXPECT_EQ(failed, MethodReply::error("io", std::nullopt, QVariantMap{{"path", "/x"}}));
  const MethodReply withMessage = await(channel.invokeMethod("failWithMessage"));
  EXPECT_EQ(withMessage.errorMessage(), std::optional<QString>("could not create"));
  EXPECT_TRUE(await(channel.invokeMethod("unknown")).isNotImplemented());

  // With no handler on the channel the caller sees the same reply as for an unknown method.
  MethodChannel nobody("test/nobody", &registry);
  EXPECT_TRUE(await(nobody.invokeMethod("echo", 1)).isNotImplemented());
}

TEST(MethodChannelTest, SynchronousRepliesStillArriveLater) {
  ChannelRegistry registry;
  MethodChannel channel("test/echo", &registry);
  int handled = 0;
  channel.setMethodCallHandler([&](const MethodCall& call, const MethodResult& result) {
    ++handled;
    result.success(call.arguments);
  });
  bool done = false;
  // The closure has a name because the coroutine uses its captures after suspending; a temporary
  // one would be destroyed before the reply came.
  auto call = [&]() -> QCoro::Task<> {
    co_await channel.invokeMethod("echo", 1);
    done = true;
  };
  // The task runs at once as far as its co_await, so the call has been made when the next checks
  // find that the handler has not run.
  auto task = call();
  // Nothing has run yet: the call and its reply both go through the event loop.
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(done);
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return done; }));
  EXPECT_EQ(handled, 1);
}

TEST(MethodChannelTest, RepliesFromWorkerThreadsResumeOnTheCallingThread) {
  ChannelRegistry registry;
  MethodChannel channel("test/pool", &registry);
  // Declared after the channel and so destroyed before it; the pool's destructor waits for tasks
  // still running.
  QThreadPool pool;
  QThread* handlerThread = nullptr;
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    handlerThread = QThread::currentThread();
    // The task copies the call and the result, which lets it reply after the handler has returned.
    pool.start([call, result] { result.success(call.arguments.toLongLong() * 2); });
  });
  QThread* resumedOn = nullptr;
  // This closure may be a temporary, since await() finishes the coroutine within the same full
  // expression.
  const MethodReply reply = await([&]() -> QCoro::Task<MethodReply> {
    MethodReply r = co_await channel.invokeMethod("double", 21);
    resumedOn = QThread::currentThread();
    co_return r;
  }());
  EXPECT_EQ(reply.value(), QVariant(qint64(42)));
  EXPECT_EQ(handlerThread, QThread::currentThread());
  EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(MethodChannelTest, FirstReplyWinsAndADroppedResultStillAnswers) {
  ChannelRegistry registry;
  MethodChannel channel("test/odd", &registry);
  channel.setMethodCallHandler([](const MethodCall& call, const MethodResult& result) {
    if (call.method == "twice") {
      result.success(1);
      result.success(2);
    }
    // "drop": never replies.
  });
  EXPECT_EQ(await(channel.invokeMethod("twice")).value(), QVariant(qint64(1)));
  // The handler keeps no copy of the result, so nobody is left to answer; the caller gets an error
  // instead of waiting forever.
  const MethodReply dropped = await(channel.invokeMethod("drop"));
  EXPECT_TRUE(dropped.isError());
  EXPECT_EQ(dropped.errorCode(), "no_reply");
}

TEST(PluginRegistryTest, KeepsOrderAndPublishedValues) {
  ChannelRegistry messenger;
  PluginRegistry registry(&messenger);
  auto* first = registry.registrarForPlugin("b");
  registry.registrarForPlugin("a");
  // Asking again for a known name returns the same registrar and adds no second entry to the
  // order, which follows first registration, not the alphabet.
  EXPECT_EQ(registry.registrarForPlugin("b"), first);
  EXPECT_EQ(registry.registrationOrder(), (QStringList{"b", "a"}));
  auto published = std::make_shared<QObject>();
  first->publish(published);
  EXPECT_EQ(registry.lookup<QObject>("b"), published);
  EXPECT_EQ(registry.valuePublishedByPlugin("a"), nullptr);
  EXPECT_EQ(first->messenger(), &messenger);
}

}  // namespace
