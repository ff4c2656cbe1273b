#pragma once

// What every end-to-end case shares: the private X session, a home of its own, the app runs it
// made, and the evidence a failed case leaves behind.

#include "tests/e2e/vellora_app.h"
#include "tests/e2e/x_session.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::e2e {

inline QString artifactsDir() {
  const QString dir = qEnvironmentVariable("VELLORA_TEST_ARTIFACTS", QDir::tempPath());
  QDir().mkpath(dir);
  return dir;
}

inline QString caseName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return QString::fromUtf8(info->test_suite_name()) + u'.' +
         QString::fromUtf8(info->name()).replace(u'/', u'_');
}

// The stored window bounds, as the app wrote them, or nothing.
inline std::optional<QRect> storedBounds(const AppHome& home) {
  QFile file(home.preferencesFile());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
  const QString text = all.value(QStringLiteral("desktop_window_bounds")).toString();
  if (text.isEmpty()) return std::nullopt;
  const QJsonObject b = QJsonDocument::fromJson(text.toUtf8()).object();
  if (b.value(QStringLiteral("maximized")).toBool(true)) return std::nullopt;
  return QRect(b.value("x").toInt(), b.value("y").toInt(), b.value("width").toInt(),
               b.value("height").toInt());
}

inline void storeBounds(const AppHome& home, const QRect& r) {
  home.create();
  QDir().mkpath(QFileInfo(home.preferencesFile()).path());
  const QJsonObject bounds{{"x", r.x()},
                           {"y", r.y()},
                           {"width", r.width()},
                           {"height", r.height()},
                           {"maximized", false}};
  const QJsonObject all{{"desktop_window_bounds",
                         QString::fromUtf8(QJsonDocument(bounds).toJson(QJsonDocument::Compact))}};
  QFile file(home.preferencesFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QJsonDocument(all).toJson());
}

// Polls `condition` every 100 ms for at most `timeoutMs`.
template <typename F>
bool eventually(F condition, int timeoutMs = 60'000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  return true;
}

inline const QRect kCentred{(XSession::kScreen.width() - 1280) / 2,
                            (XSession::kScreen.height() - 820) / 2, 1280, 820};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<XSession>();
    // Xvfb, xdotool and ffmpeg are among the project's packages: their absence is a failure.
    ASSERT_TRUE(session->failure().isEmpty()) << session->failure().toStdString();
    home.root = dir.path();
  }

  void TearDown() override {
    if (HasFailure()) keepEvidence();
  }

  // Starts the app and waits for its window's first frame.
  VelloraApp& launch() {
    apps.push_back(std::make_unique<VelloraApp>(*session, home));
    VelloraApp& app = *apps.back();
    EXPECT_TRUE(app.start());
    EXPECT_TRUE(app.waitForTrace(QStringLiteral("first frame"))) << app.stderrText().toStdString();
    EXPECT_TRUE(app.window()) << "no window mapped";
    return app;
  }

  void keepEvidence() {
    const QString base = artifactsDir() + u'/' + caseName();
    session->screenshot(base + QStringLiteral("-failure.png"),
                        QRect(QPoint(0, 0), XSession::kScreen));
    for (std::size_t i = 0; i < apps.size(); ++i) {
      QFile log(base + QStringLiteral("-run%1-stderr.txt").arg(i + 1));
      if (log.open(QIODevice::WriteOnly)) log.write(apps[i]->stderrText().toUtf8());
    }
  }

  QTemporaryDir dir;
  AppHome home;
  std::unique_ptr<XSession> session;
  std::vector<std::unique_ptr<VelloraApp>> apps;
};

}  // namespace vellora::e2e
