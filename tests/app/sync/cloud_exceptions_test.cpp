/*
 * Checks how server answers and local failures become typed exceptions. An answer's status, JSON
 * body and headers turn into one API exception, and two predicates then decide whether a 401 means
 * an expired token or a lost session. The other exceptions carry a short reason or none, and their
 * texts must not reveal the underlying cause. Those without a reason exist as one shared object
 * each, which is raised again and again.
 */
#include "app/sync/cloud_exceptions.h"
#include "app/core/error_name.h"
#include "app/database/json_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vellora;
using namespace vellora::sync;
using namespace std::chrono_literals;

namespace {

// An empty text or JSON that is not an object gives an empty object, the form in which an answer
// without a usable body is passed on. The result is a copy, because the pointer refers into the
// local value.
kit::JsonObject objectOf(const QString& text) {
  if (text.isEmpty()) return {};
  const kit::JsonValue value = database::parseJson(text);
  const auto* object = std::get_if<kit::JsonObject>(&value.data());
  return object ? *object : kit::JsonObject{};
}

struct ErrorCase {
  const char* name;
  int status;
  SyncApiException::Headers headers;
  QString body;
  QString error;
  QString message;
  // Details are compared as encoded JSON, so the order of the members counts as well.
  QString details;
  std::optional<std::chrono::seconds> retryAfter;
  QString text;
  bool tokenExpired;
  bool sessionLost;
};

TEST(SyncApiExceptionTest, AnswersBecomeTypedErrors) {
  // A missing error becomes "internal", and a message that is missing or not a string becomes
  // "bad_response"; the other members of the body go into the details. The predicates look at the
  // status and the message: a 401 with the message token_expired is an expired token, and any
  // other 401 is a lost session. The same message with 403 is neither, and token_expired in the
  // error member does not count.
  const std::vector<ErrorCase> cases = {
      {"404 without a body",
       404,
       {},
       "",
       "internal",
       "bad_response",
       "{}",
       {},
       "SyncApiException(404 internal: bad_response)",
       false,
       false},
      {"401 without a body",
       401,
       {},
       "",
       "internal",
       "bad_response",
       "{}",
       {},
       "SyncApiException(401 internal: bad_response)",
       false,
       true},
      {"reason code with one more member",
       409,
       {},
       R"({"error":"conflict","message":"batch_closed","batch_id":"b-7"})",
       "conflict",
       "batch_closed",
       R"({"batch_id":"b-7"})",
       {},
       "SyncApiException(409 conflict: batch_closed)",
       false,
       false},
      {"numeric message",
       400,
       {},
       R"({"message":5,"index":2,"error":"bad_request"})",
       "bad_request",
       "bad_response",
       R"({"index":2})",
       {},
       "SyncApiException(400 bad_request: bad_response)",
       false,
       false},
      {"retry-after in seconds",
       429,
       {{"Retry-After", "120"}},
       R"({"error":"rate_limited"})",
       "rate_limited",
       "bad_response",
       "{}",
       120s,
       "SyncApiException(429 rate_limited: bad_response)",
       false,
       false},
      {"retry-after that is no integer",
       503,
       {{"retry-after", "abc"}},
       "",
       "internal",
       "bad_response",
       "{}",
       {},
       "SyncApiException(503 internal: bad_response)",
       false,
       false},
      {"401 token_expired",
       401,
       {},
       R"({"error":"unauthorized","message":"token_expired"})",
       "unauthorized",
       "token_expired",
       "{}",
       {},
       "SyncApiException(401 unauthorized: token_expired)",
       true,
       false},
      {"401 other reason",
       401,
       {},
       R"({"error":"unauthorized","message":"session_revoked"})",
       "unauthorized",
       "session_revoked",
       "{}",
       {},
       "SyncApiException(401 unauthorized: session_revoked)",
       false,
       true},
      {"403 token_expired",
       403,
       {},
       R"({"error":"forbidden","message":"token_expired"})",
       "forbidden",
       "token_expired",
       "{}",
       {},
       "SyncApiException(403 forbidden: token_expired)",
       false,
       false},
      {"reason in error, not message",
       401,
       {},
       R"({"error":"token_expired","message":"invalid_token"})",
       "token_expired",
       "invalid_token",
       "{}",
       {},
       "SyncApiException(401 token_expired: invalid_token)",
       false,
       true},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncApiException error =
        SyncApiException::fromResponse(c.status, objectOf(c.body), c.headers);
    EXPECT_EQ(error.status(), c.status);
    EXPECT_EQ(error.error(), c.error);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(kit::encodeJson(error.details()), c.details);
    // A header that is no integer, such as "abc", leaves this empty instead of failing the
    // conversion.
    EXPECT_EQ(error.retryAfter(), c.retryAfter);
    EXPECT_EQ(error.text(), c.text);
    // what() must give the same text as text(), so that a handler for std::exception logs the same
    // line.
    EXPECT_STREQ(error.what(), c.text.toUtf8().constData());
    EXPECT_EQ(isTokenExpired(error), c.tokenExpired);
    EXPECT_EQ(isSessionLost(error), c.sessionLost);
  }
}

// The keys are deliberately not in alphabetical order, and error and message sit between the
// others. Removing those two must leave z, a and m in their places.
TEST(SyncApiExceptionTest, DetailsKeepTheBodysOrder) {
  const SyncApiException error = SyncApiException::fromResponse(
      400, objectOf(R"({"z":1,"message":"quota_exceeded","a":[true],"error":"x","m":{"k":null}})"),
      {});
  EXPECT_EQ(kit::encodeJson(error.details()), R"({"z":1,"a":[true],"m":{"k":null}})");
}

TEST(CloudExceptionTest, TextFormsAndTypeNamesHoldNoCause) {
  // The cause's message holds an address with a token in its query. The exception keeps the cause
  // for its callers, but neither text() nor what() may repeat it, since such texts can end up in
  // logs.
  const auto cause = std::make_exception_ptr(
      std::runtime_error("Error transferring https://api.example/v1/me?token=secret"));
  const SyncNetworkException network(QStringLiteral("timeout"), cause);
  EXPECT_EQ(network.text(), "SyncNetworkException(timeout)");
  EXPECT_STREQ(network.what(), "SyncNetworkException(timeout)");
  // Equal exception pointers refer to the same exception object, so the cause was kept as it was
  // passed in.
  EXPECT_EQ(network.cause(), cause);
  EXPECT_EQ(core::errorTypeName(network), "SyncNetworkException");

  const SyncSessionLostException lost(QStringLiteral("session_revoked"));
  EXPECT_EQ(lost.text(), "SyncSessionLostException(session_revoked)");
  EXPECT_EQ(core::errorTypeName(lost), "SyncSessionLostException");
  EXPECT_FALSE(isTokenExpired(network));
  // The predicate judges API answers. The exception that reports a lost session is not itself such
  // an answer, so the result is false despite the similar names.
  EXPECT_FALSE(isSessionLost(lost));

  const std::vector<std::pair<std::exception_ptr, QString>> shared = {
      {SyncSignedOutException::instance(), "SyncSignedOutException"},
      {SyncSchemaException::instance(), "SyncSchemaException"},
      {MediaCanceledException::instance(), "MediaCanceledException"},
  };
  for (const auto& [instance, text] : shared) {
    SCOPED_TRACE(text.toStdString());
    // The type name is found from the exception pointer alone, without the caller having to catch
    // it first.
    EXPECT_EQ(core::errorTypeName(instance), text);
    const CloudException* first = nullptr;
    const CloudException* second = nullptr;
    try {
      std::rethrow_exception(instance);
    } catch (const CloudException& e) {
      // The address stays valid after the handler ends, because the pointer in the list keeps the
      // exception alive.
      first = &e;
      EXPECT_EQ(e.text(), text);
    }
    try {
      std::rethrow_exception(instance);
    } catch (const CloudException& e) {
      second = &e;
    }
    // Without this check two raises that were not caught as CloudException would leave two null
    // pointers, which compare equal.
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // one shared object, not a copy per raise
  }
}

}  // namespace
