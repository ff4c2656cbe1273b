// A user's first day with the app: an empty home, a folder added through the window's own key
// and the file dialog, the folder, the timeline, the calendar and the settings shown, a photo
// opened in the viewer and left, the account card's settings opened, their sign-in dialog opened
// and closed, then a quit and a second start that finds the library as it was left.

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/library_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

namespace vellora::e2e {
namespace {

// The thumbnail sizes the cache keeps for every item.
int cachedThumbnails(const AppHome& home, int size) {
  QDirIterator it(home.cache(), {QStringLiteral("index.json")}, QDir::Files,
                  QDirIterator::Subdirectories);
  if (!it.hasNext()) return 0;
  QFile file(it.next());
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QJsonObject index = QJsonDocument::fromJson(file.readAll()).object();
  const QString tail = QStringLiteral("_%1.").arg(size);
  int count = 0;
  for (auto i = index.begin(); i != index.end(); ++i) count += i.key().contains(tail) ? 1 : 0;
  return count;
}

// True when `path` is a PNG of `size` holding more than one colour.
bool isRealScreenshot(const QString& path, QSize size) {
  const QImage image(path);
  if (image.isNull() || image.size() != size) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

// The second start's steps with their times since the process started, for the artifacts.
void writeStartFigures(const VelloraApp& app, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  const QStringList trace = app.trace();
  const QList<qint64> times = app.traceTimes();
  for (qsizetype i = 0; i < trace.size() && i < times.size(); ++i) {
    file.write(QStringLiteral("%1 ms  %2\n").arg(times[i], 6).arg(trace[i]).toUtf8());
  }
}

std::function<bool(const QString&)> gridOf(int count) {
  const QString line = QStringLiteral("grade com %1 blocos").arg(count);
  return [line](const QString& step) { return step == line; };
}

TEST_F(EndToEndTest, AFolderAddedThroughTheWindowFillsTheLibraryAndOutlivesARestart) {
  const LibraryFixture fixture = makeLibraryFixture(dir.path() + QStringLiteral("/Trip photos"));
  ASSERT_TRUE(fixture.ok()) << "the fixture's tools failed";
  const int n = static_cast<int>(fixture.media.size());
  const QRect moved(160, 120, 1200, 760);
  {
    VelloraApp& app = launch();
    const QString window = app.window().value_or(QString());
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(app.waitForTrace(QStringLiteral("library ready")))
        << app.stderrText().toStdString();

    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+shift+o")));
    const auto dialog = session->waitForOtherWindow(app.pid(), window, 20'000);
    ASSERT_TRUE(dialog) << "no folder dialog";
    ASSERT_TRUE(session->type(*dialog, fixture.root));
    ASSERT_TRUE(session->key(*dialog, QStringLiteral("Return")));
    ASSERT_TRUE(app.waitForTrace(gridOf(n))) << app.stderrText().toStdString();

    const auto shoot = [&](const QString& name) {
      const QRect area = session->geometry(window).value_or(QRect());
      const QString path = artifactsDir() + u'/' + name + QStringLiteral(".png");
      EXPECT_TRUE(session->screenshot(path, area)) << name.toStdString();
      EXPECT_TRUE(isRealScreenshot(path, area.size())) << name.toStdString();
    };
    shoot(QStringLiteral("folder"));
    const qsizetype before = app.trace().size();
    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+1")));
    ASSERT_TRUE(app.waitForTrace([&, seen = qsizetype(0)](const QString& step) mutable {
      return ++seen > before && gridOf(n)(step);
    })) << "the timeline did not show every item";
    shoot(QStringLiteral("timeline"));
    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+2")));
    QThread::msleep(500);
    shoot(QStringLiteral("calendar"));
    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+1")));
    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+comma")));
    QThread::msleep(800);
    shoot(QStringLiteral("settings"));
    ASSERT_TRUE(session->key(window, QStringLiteral("Escape")));

    EXPECT_TRUE(eventually([&] {
      return cachedThumbnails(home, 512) == n && cachedThumbnails(home, 256) == n;
    })) << "512: "
        << cachedThumbnails(home, 512) << ", 256: " << cachedThumbnails(home, 256);

    // Runs `act`, then waits for the app to trace `wanted` after it.
    const auto step = [&](const std::function<bool()>& act, const QString& wanted) {
      const qsizetype before = app.trace().size();
      if (!act()) return false;
      const auto match = [&, seen = qsizetype(0)](const QString& line) mutable {
        return ++seen > before && line == wanted;
      };
      return app.waitForTrace(match, 10'000).has_value();
    };
    const auto press = [&](const char* keys) {
      return [&, keys] { return session->key(window, QString::fromLatin1(keys)); };
    };
    const QString open = QStringLiteral("viewer open");
    const QString closed = QStringLiteral("viewer closed");
    // Ctrl+1 gave the timeline's grid the keys: Right focuses the first tile, Enter opens it.
    ASSERT_TRUE(session->key(window, QStringLiteral("Right")));
    ASSERT_TRUE(step(press("Return"), open)) << "keys alone did not open the first tile";
    ASSERT_TRUE(step(press("Escape"), closed));
    // A double click on the second tile (newest first: Jun 16) opens it.
    ASSERT_TRUE(step(
        [&] {
          return session
              ->xdotool({"mousemove", "--window", window, "356", "415", "click", "--repeat", "2",
                         "--delay", "80", "1"})
              .has_value();
        },
        open))
        << "a double click did not open the viewer";
    QThread::msleep(500);
    shoot(QStringLiteral("viewer"));
    ASSERT_TRUE(step(press("Escape"), closed)) << "Escape did not leave the viewer";
    // A click focuses the first tile; Enter opens it.
    ASSERT_TRUE(session->xdotool({"mousemove", "--window", window, "356", "203", "click", "1"}));
    ASSERT_TRUE(step(press("Return"), open)) << "Enter did not open the clicked tile";
    ASSERT_TRUE(step(press("Escape"), closed));

    // Signed out, the card at the foot of the sidebar offers the sign-in prompt, which opens
    // the account's settings; Escape closes them.
    const int cardY = session->geometry(window).value_or(QRect()).height() - 48;
    ASSERT_TRUE(step(
        [&] {
          return session
              ->xdotool(
                  {"mousemove", "--window", window, "60", QString::number(cardY), "click", "1"})
              .has_value();
        },
        QStringLiteral("settings open account")))
        << "the account card did not open the account settings";
    QThread::msleep(800);
    shoot(QStringLiteral("account"));
    // Signed out, the account section's button opens the sign-in dialog over the settings (no
    // provider is set up here: it says signing in is not available); Escape closes it alone.
    // The settings (880 x 600) sit in the middle of the window, the button at their top right.
    const QRect area = session->geometry(window).value_or(QRect());
    const int signInX = (area.width() - 880) / 2 + 822;
    const int signInY = (area.height() - 600) / 2 + 140;
    ASSERT_TRUE(step(
        [&] {
          return session
              ->xdotool({"mousemove", "--window", window, QString::number(signInX),
                         QString::number(signInY), "click", "1"})
              .has_value();
        },
        QStringLiteral("sign-in open")))
        << "the account section's button did not open the sign-in dialog";
    QThread::msleep(800);
    shoot(QStringLiteral("sign-in"));
    ASSERT_TRUE(step(press("Escape"), QStringLiteral("sign-in closed")))
        << "Escape did not close the sign-in dialog";
    ASSERT_TRUE(step(press("Escape"), QStringLiteral("settings closed")))
        << "Escape did not close the account settings";

    ASSERT_TRUE(session->xdotool(
        {"windowmove", "--sync", window, QString::number(moved.x()), QString::number(moved.y())}));
    ASSERT_TRUE(session->xdotool({"windowsize", "--sync", window, QString::number(moved.width()),
                                  QString::number(moved.height())}));
    QThread::msleep(100);
    ASSERT_TRUE(session->key(window, QStringLiteral("ctrl+q")));
    EXPECT_EQ(app.waitForExit(), 0);
    EXPECT_EQ(storedBounds(home), moved);
  }

  VelloraApp& second = launch();
  ASSERT_TRUE(second.window());
  EXPECT_EQ(session->geometry(*second.window()), moved);
  EXPECT_TRUE(second.waitForTrace(gridOf(n))) << second.stderrText().toStdString();
  // The splash gave way to the library because its first page came (or its bound passed),
  // and the frame after it painted tiles, not a loading screen.
  const QStringList trace = second.trace();
  const qsizetype splashEnd = std::max(trace.indexOf(QStringLiteral("splash first page")),
                                       trace.indexOf(QStringLiteral("splash bound")));
  ASSERT_GE(splashEnd, 0) << trace.join(u'\n').toStdString();
  EXPECT_LT(splashEnd, trace.indexOf(QStringLiteral("library ready")));
  EXPECT_TRUE(second.waitForTrace([](const QString& step) {
    return step.startsWith(QStringLiteral("grade pintada com "));
  })) << trace.join(u'\n').toStdString();
  writeStartFigures(second, artifactsDir() + QStringLiteral("/second-start.txt"));
}

}  // namespace
}  // namespace vellora::e2e
