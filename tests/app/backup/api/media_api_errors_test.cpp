/*
 * Feeds server answers through mapMediaApiError and checks which typed error comes out, then pins
 * the time rules of the media budget. A table supplies status, reason code, details and retry
 * time; the mapped error is rethrown, caught by its base type and compared by text, with a closer
 * look at typed fields where a row asks for one. The remaining tests cover shared error instances,
 * the next UTC midnight and the random delay after a budget resumes. Clock and random seed are set
 * here, so the results do not depend on when the tests run.
 */
#include "app/backup/api/media_api_errors.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>

using namespace vellora;
using namespace vellora::backup;
using sync::SyncApiException;

namespace {

// One row of the table. The fields up to retryAfter build the incoming SyncApiException, the last
// two describe the mapped error. The reason code travels in message; the exception's other text is
// the same "some_error" for the whole table, so it cannot decide the type.
struct MappedCase {
  const char* name;
  int status;
  const char* message;
  kit::JsonObject details;
  std::optional<std::chrono::seconds> retryAfter;
  // Type name, then status and reason code of the mapped error. The status may differ from the
  // row's: batch_kind arrives with 400 and reads 409, while app_unknown arrives with 404 and keeps
  // it.
  const char* expectedText;
  // May be null when the text alone proves the mapping; the loop tests it before calling.
  std::function<void(const MediaApiError&)> check;
};

TEST(MediaApiErrorTest, MapsByReasonCodeInTableOrder) {
  // 23:59 UTC: a budget without resume_at comes back at the next midnight, one minute later.
  core::ManualClock clock(QDateTime(QDate(2026, 12, 17), QTime(23, 59), QTimeZone::utc()));
  const std::vector<MappedCase> cases = {
      {"fixed status wins over the answer's",
       500,
       "media_not_allowed",
       {},
       {},
       "MediaNotAllowedError(403 media_not_allowed)",
       [](const MediaApiError& e) {
         EXPECT_NE(dynamic_cast<const MediaNotAllowedError*>(&e), nullptr);
       }},
      {"media not allowed on 403",
       403,
       "media_not_allowed",
       {},
       {},
       "MediaNotAllowedError(403 media_not_allowed)",
       nullptr},
      {"quota details: text and absent read 0",
       413,
       "quota_exceeded",
       kit::JsonObject{{"used_bytes", 10}, {"quota_bytes", "x"}},
       {},
       "QuotaExceededError(413 quota_exceeded)",
       [](const MediaApiError& e) {
         // A reference cast throws std::bad_cast on the wrong type. That throw starts inside a
         // catch handler, so the catch (...) beside it does not take it: it leaves the test and
         // the rows after it do not run.
         const auto& quota = dynamic_cast<const QuotaExceededError&>(e);
         EXPECT_EQ(quota.usedBytes(), 10);
         EXPECT_EQ(quota.reservedBytes(), 0);
         // The details hold "x" here. A member of the wrong type reads as 0, like the absent one
         // above, and does not fail the mapping.
         EXPECT_EQ(quota.quotaBytes(), 0);
       }},
      {"budget with resume_at",
       429,
       "media_budget_exhausted",
       kit::JsonObject{{"resume_at", qint64{1'700'000'000'000}}},
       {},
       "MediaBudgetExhaustedError(429 media_budget_exhausted)",
       [](const MediaApiError& e) {
         const auto& budget = dynamic_cast<const MediaBudgetExhaustedError&>(e);
         EXPECT_EQ(budget.resumeAt().toMSecsSinceEpoch(), 1'700'000'000'000);
         // QDateTime equality compares instants and ignores the zone, so UTC needs a check of its
         // own.
         EXPECT_EQ(budget.resumeAt().offsetFromUtc(), 0);
       }},
      {"budget without resume_at at 23:59",
       429,
       "media_budget_exhausted",
       kit::JsonObject{{"resume_at", 1.7e12}},
       {},
       "MediaBudgetExhaustedError(429 media_budget_exhausted)",
       [](const MediaApiError& e) {
         // The row does carry resume_at, but as the double 1.7e12. It is not taken as an integer,
         // so the clock decides: 23:59 on the 17th gives 00:00 on the 18th.
         EXPECT_EQ(dynamic_cast<const MediaBudgetExhaustedError&>(e).resumeAt(),
                   QDateTime(QDate(2026, 12, 18), QTime(0, 0), QTimeZone::utc()));
       }},
      {"rate limit with retry-after 5",
       429,
       "too_many_requests",
       {},
       std::chrono::seconds(5),
       "RateLimitedError(429 too_many_requests)",
       [](const MediaApiError& e) {
         EXPECT_EQ(dynamic_cast<const RateLimitedError&>(e).retryAfter(), std::chrono::seconds(5));
       }},
      {"rate limit without retry-after",
       429,
       "too_many_requests",
       {},
       {},
       "RateLimitedError(429 too_many_requests)",
       [](const MediaApiError& e) {
         // Without a retry time the error falls back to 60 seconds.
         EXPECT_EQ(dynamic_cast<const RateLimitedError&>(e).retryAfter(), std::chrono::seconds(60));
       }},
      {"index 3",
       413,
       "object_too_large",
       kit::JsonObject{{"index", 3}},
       {},
       "ObjectTooLargeError(413 object_too_large)",
       [](const MediaApiError& e) {
         EXPECT_EQ(dynamic_cast<const ObjectTooLargeError&>(e).index(), 3);
       }},
      {"index as text",
       413,
       "object_too_large",
       kit::JsonObject{{"index", "3"}},
       {},
       "ObjectTooLargeError(413 object_too_large)",
       [](const MediaApiError& e) {
         // The text "3" is not converted to a number; the index stays empty and the error type is
         // unaffected.
         EXPECT_EQ(dynamic_cast<const ObjectTooLargeError&>(e).index(), std::nullopt);
       }},
      {"base changed", 409, "base_changed", {}, {}, "BaseChangedError(409 base_changed)", nullptr},
      {"batch not found",
       404,
       "batch_not_found",
       {},
       {},
       "BatchNotFoundError(404 batch_not_found)",
       nullptr},
      {"batch closed",
       409,
       "batch_closed",
       {},
       {},
       "BatchConflictError(409 batch_closed)",
       nullptr},
      {"batch kind on 400",
       400,
       "batch_kind",
       {},
       {},
       "BatchConflictError(409 batch_kind)",
       nullptr},
      {"delta required",
       409,
       "delta_required",
       {},
       {},
       "BatchConflictError(409 delta_required)",
       nullptr},
      {"delta missing",
       400,
       "delta_missing",
       {},
       {},
       "DeltaRejectedError(400 delta_missing)",
       nullptr},
      {"delta size",
       400,
       "delta_size_mismatch",
       {},
       {},
       "DeltaRejectedError(400 delta_size_mismatch)",
       nullptr},
      {"base missing", 400, "base_missing", {}, {}, "BaseMissingError(400 base_missing)", nullptr},
      {"media unavailable",
       500,
       "media_unavailable",
       {},
       {},
       "MediaUnavailableError(503 media_unavailable)",
       nullptr},
      {"credential unavailable",
       503,
       "credential_unavailable",
       {},
       {},
       "MediaUnavailableError(503 credential_unavailable)",
       nullptr},
      {"app unknown keeps its 404",
       404,
       "app_unknown",
       {},
       {},
       "MediaRequestRejectedError(404 app_unknown)",
       nullptr},
      {"app mismatch",
       400,
       "app_mismatch",
       {},
       {},
       "MediaRequestRejectedError(400 app_mismatch)",
       nullptr},
      {"device required",
       403,
       "device_required",
       {},
       {},
       "MediaRequestRejectedError(403 device_required)",
       nullptr},
      {"media unsupported",
       415,
       "media_unsupported",
       {},
       {},
       "MediaRequestRejectedError(415 media_unsupported)",
       nullptr},
      {"unknown code on 502", 502, "strange", {}, {}, "MediaServerError(502 strange)", nullptr},
      {"unknown code on 422", 422, "strange", {}, {}, "MediaClientError(422 strange)", nullptr},
      {"body not JSON on 503",
       503,
       "bad_response",
       {},
       {},
       "MediaServerError(503 bad_response)",
       nullptr},
      {"body not JSON on 404",
       404,
       "bad_response",
       {},
       {},
       "MediaClientError(404 bad_response)",
       nullptr},
  };
  for (const MappedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SyncApiException answer(c.status, "some_error", c.message, c.details, c.retryAfter);
    try {
      // The mapper returns an exception pointer, so rethrowing is the way to reach the concrete
      // type.
      std::rethrow_exception(mapMediaApiError(answer, clock));
    } catch (const MediaApiError& error) {
      EXPECT_EQ(error.text(), c.expectedText);
      // Compares characters, not pointers, and keeps what() in step with text().
      EXPECT_STREQ(error.what(), c.expectedText);
      if (c.check) c.check(error);
    } catch (...) {
      ADD_FAILURE() << "not a MediaApiError";
    }
  }
}

TEST(MediaApiErrorTest, ConstantMembersExistOnce) {
  core::ManualClock clock;
  // Comparing exception pointers compares identity, so an equal but newly made error would fail.
  // These two types are checked without any fields that vary by answer.
  EXPECT_EQ(mapMediaApiError(SyncApiException(403, "forbidden", "media_not_allowed", {}), clock),
            MediaNotAllowedError::instance());
  EXPECT_EQ(mapMediaApiError(SyncApiException(404, "not_found", "batch_not_found", {}), clock),
            BatchNotFoundError::instance());
}

TEST(MediaApiErrorTest, NextUtcMidnightIsTheStartOfTheNextUtcDay) {
  const QDateTime midnight(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc());
  // Midnight itself already belongs to the new day, so the result is a full day later; one
  // millisecond earlier it is that same midnight.
  EXPECT_EQ(nextUtcMidnight(midnight), midnight.addDays(1));
  EXPECT_EQ(nextUtcMidnight(midnight.addMSecs(-1)), midnight);
  // A local time east of UTC that is already the next local day.
  const QDateTime east(QDate(2026, 3, 1), QTime(1, 30), QTimeZone(3 * 3600));
  // 01:30 at UTC+3 is 22:30 UTC on 28 February, so the next UTC midnight is 1 March 00:00. Using
  // the local date would give 2 March.
  EXPECT_EQ(nextUtcMidnight(east), midnight);
}

TEST(MediaApiErrorTest, BudgetResumeTimeFallsWithinHalfAnHourAfterResumeAt) {
  const QDateTime resumeAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
  const MediaBudgetExhaustedError budget(resumeAt);
  // A fixed seed gives the same draws on each run, so the spread checks below cannot fail by
  // chance.
  QRandomGenerator random(7);
  qint64 smallest = 1'800'000;
  qint64 largest = 0;
  for (int i = 0; i < 2000; ++i) {
    const qint64 delay = resumeAt.msecsTo(budgetResumeTime(budget, random));
    ASSERT_GE(delay, 0);
    ASSERT_LE(delay, 1'800'000);
    smallest = std::min(smallest, delay);
    largest = std::max(largest, delay);
  }
  // Spread over the half hour, not a constant.
  EXPECT_LT(smallest, 100'000);
  // With 2000 even draws, missing the lowest or highest 100'000 of 1'800'000 ms is practically
  // impossible, so a failure means the delay is clustered.
  EXPECT_GT(largest, 1'700'000);
}

}  // namespace
