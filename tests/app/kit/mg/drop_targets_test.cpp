/*
 * Sends hand-built drag events to the file drop target, the file drop zone and the album drop
 * target, and checks what each accepts, shows and reports. The helpers deliver events
 * synchronously, so the accepted flag, the drag phase and the outline can be read as soon as a
 * helper returns. The lists of dropped files are waited for instead, because they may arrive after
 * the drop event has been handled. The MIME data stays with the test, which has to keep it alive
 * for as long as events refer to it.
 */
#include "app/kit/mg/album_drop_target.h"
#include "app/kit/mg/dropped_file.h"
#include "app/kit/mg/file_drop_target.h"
#include "app/kit/mg/file_drop_zone.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vellora::kit;

namespace {

// The caller owns the result. Drag events store only the raw pointer, so the data has to be held
// in a variable across the enter, move and drop calls of one drag.
std::unique_ptr<QMimeData> urls(const QList<QUrl>& list) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(list);
  return data;
}

// Returns the target's verdict: sendEvent comes back only after the handlers have run, so the
// accepted flag is final here.
bool enter(QWidget* target, const QMimeData* data) {
  QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

void move(QWidget* target, const QMimeData* data) {
  QDragMoveEvent event(QPoint(12, 12), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void leave(QWidget* target) {
  QDragLeaveEvent event;
  QApplication::sendEvent(target, &event);
}

// The default point is the one the drop zone test expects back as the reported position, so change
// both together.
bool drop(QWidget* target, const QMimeData* data, QPointF at = {30, 40}) {
  QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
  return event.isAccepted();
}

// The name is what follows the last slash, so a path ending in a slash has an empty one. Equality
// covers the directory flag as well as the path, and equal values must hash alike.
TEST(MgDroppedFileTest, NameAndValueRules) {
  const MgDroppedFile folder{QStringLiteral("/home/ana/Trips 2024"), true};
  EXPECT_EQ(folder.name(), QStringLiteral("Trips 2024"));
  EXPECT_EQ(folder.toString(), QStringLiteral("MgDroppedFile(/home/ana/Trips 2024)"));
  EXPECT_EQ(MgDroppedFile{QStringLiteral("/a/b/")}.name(), QString());
  EXPECT_EQ(folder, (MgDroppedFile{QStringLiteral("/home/ana/Trips 2024"), true}));
  EXPECT_NE(folder, (MgDroppedFile{QStringLiteral("/home/ana/Trips 2024"), false}));
  EXPECT_EQ(qHash(folder), qHash(MgDroppedFile{QStringLiteral("/home/ana/Trips 2024"), true}));
}

// The phase goes idle, enter, update, then idle again on leaving. Callbacks fire only on the
// change from idle and back to it: the second enter and the second leave below add no call, so the
// first drag yields exactly one "entered" and one "exited".
TEST(MgFileDropTargetTest, EntryAndExitFollowTheDragPhase) {
  QWidget widget;
  QStringList calls;
  auto* target = new MgFileDropTarget(
      &widget, {.entered = [&] { calls << "entered"; },
                .exited = [&] { calls << "exited"; },
                .dropped = [&](std::vector<MgDroppedFile>, QPointF) { calls << "dropped"; }});
  EXPECT_EQ(target->phase(), MgDragPhase::idle);
  const auto files = urls({QUrl::fromLocalFile(QDir::tempPath())});

  leave(&widget);
  EXPECT_TRUE(calls.isEmpty()) << "a leave without an entry reports nothing";
  ASSERT_TRUE(enter(&widget, files.get()));
  EXPECT_EQ(target->phase(), MgDragPhase::enter);
  move(&widget, files.get());
  EXPECT_EQ(target->phase(), MgDragPhase::update);
  ASSERT_TRUE(enter(&widget, files.get()));
  EXPECT_EQ(target->phase(), MgDragPhase::update) << "a repeated entry is one more move";
  leave(&widget);
  leave(&widget);
  EXPECT_EQ(target->phase(), MgDragPhase::idle);
  EXPECT_EQ(calls, (QStringList{"entered", "exited"}));

  // The drop ends the drag with one exit, then hands on what was dropped.
  calls.clear();
  ASSERT_TRUE(enter(&widget, files.get()));
  move(&widget, files.get());
  EXPECT_TRUE(drop(&widget, files.get()));
  EXPECT_EQ(target->phase(), MgDragPhase::idle);
  // The phase is already idle once the drop returns, but the third call may still be pending, so
  // the event loop runs for up to five seconds until it comes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls.size() == 3; }, 5000));
  EXPECT_EQ(calls, (QStringList{"entered", "exited", "dropped"}));
}

// Gives each test a zone and a real directory with one folder and one file in it. Both must exist
// on disk, since their paths alone do not tell a folder from a file.
class FileDropZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Trips")));
    QFile file(dir.filePath(QStringLiteral("loose.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    zone = std::make_unique<MgFileDropZone>(new QWidget, QStringLiteral("Drop folders to add them"),
                                            [this](std::vector<MgDroppedFile> files, QPointF at) {
                                              drops.push_back(std::move(files));
                                              positions.push_back(at);
                                            });
    zone->resize(400, 300);
    // The zone has to be shown, because a child widget such as the overlay never counts as visible
    // while its parent is hidden.
    zone->show();
  }

  QTemporaryDir dir;
  std::unique_ptr<MgFileDropZone> zone;
  // Filled in step with the positions: entry i of both lists belongs to the same reported drop.
  std::vector<std::vector<MgDroppedFile>> drops;
  std::vector<QPointF> positions;
};

// Four addresses go in and two entries come out, in their original order. The ".." address leads
// to the existing loose.jpg, so it is dropped for how it is written and not because the file is
// absent; resolving it would have given a third entry.
TEST_F(FileDropZoneTest, DropHandsOnLocalEntriesWithTheirKind) {
  const QString folder = dir.filePath(QStringLiteral("Trips"));
  const QString file = dir.filePath(QStringLiteral("loose.jpg"));
  const auto data =
      urls({QUrl::fromLocalFile(folder), QUrl(QStringLiteral("https://example.com/a.jpg")),
            QUrl::fromLocalFile(dir.path() + QStringLiteral("/Trips/../loose.jpg")),
            QUrl::fromLocalFile(file)});

  ASSERT_TRUE(enter(zone.get(), data.get()));
  EXPECT_TRUE(zone->isDragging());
  EXPECT_TRUE(zone->overlay()->isVisible());
  EXPECT_TRUE(drop(zone.get(), data.get()));
  EXPECT_FALSE(zone->overlay()->isVisible()) << "the outline goes with the drop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, 5000));
  const std::vector<MgDroppedFile> expected{{folder, true}, {file, false}};
  EXPECT_EQ(drops.front(), expected) << "the web address and the \"..\" path are left out";
  EXPECT_EQ(drops.front().front().name(), QStringLiteral("Trips"));
  EXPECT_EQ(positions.front(), QPointF(30, 40));
}

// A drag of web addresses is accepted on entry because it does carry URLs; only the drop finds
// nothing local in it. The outline must go away then too, although no callback follows.
TEST_F(FileDropZoneTest, LeavingOrDroppingNothingHidesTheOutlineAndCallsNothing) {
  const auto files = urls({QUrl::fromLocalFile(dir.path())});
  ASSERT_TRUE(enter(zone.get(), files.get()));
  leave(zone.get());
  EXPECT_FALSE(zone->isDragging());
  EXPECT_FALSE(zone->overlay()->isVisible());

  const auto remote = urls({QUrl(QStringLiteral("http://example.com/x"))});
  ASSERT_TRUE(enter(zone.get(), remote.get()));
  drop(zone.get(), remote.get());
  EXPECT_FALSE(zone->overlay()->isVisible());
  // A later drop that carries something is reported; the empty one before it never was.
  ASSERT_TRUE(enter(zone.get(), files.get()));
  EXPECT_TRUE(drop(zone.get(), files.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, 5000));
  // One more round of events gives a late report of the empty drop the chance to show up before
  // the count is checked.
  QApplication::processEvents();
  ASSERT_EQ(drops.size(), 1U);
  EXPECT_TRUE(drops.front().front().isDirectory);

  QMimeData text;
  text.setText(QStringLiteral("not files"));
  EXPECT_FALSE(enter(zone.get(), &text)) << "a drag without files is not taken";
  EXPECT_FALSE(zone->isDragging());
}

// Acceptance depends on the MIME type of the items, so a drag of file URLs is refused and leaves
// the hover state off. Unlike the file targets, this one calls its handler before the drop event
// returns, which is why the count is checked without waiting.
TEST(AlbumDropTargetTest, TakesGridItemsOnly) {
  std::vector<QStringList> dropped;
  AlbumDropTarget target(new QPushButton(QStringLiteral("New album")), [&](const QMimeData& data) {
    QDataStream in(data.data(QString::fromLatin1(AlbumDropTarget::kItemsMimeType)));
    QStringList keys;
    in >> keys;
    dropped.push_back(std::move(keys));
  });
  target.show();

  const auto files = urls({QUrl::fromLocalFile(QStringLiteral("/tmp"))});
  EXPECT_FALSE(enter(&target, files.get()));
  EXPECT_FALSE(target.isHovered());

  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The handler above reads the keys back with the same stream type, so writer and reader must
  // agree on a single QStringList as the whole payload.
  out << QStringList{"l:1", "c:abc"};
  auto items = std::make_unique<QMimeData>();
  items->setData(QString::fromLatin1(AlbumDropTarget::kItemsMimeType), bytes);
  ASSERT_TRUE(enter(&target, items.get()));
  EXPECT_TRUE(target.isHovered()) << "the accent border shows";
  leave(&target);
  EXPECT_FALSE(target.isHovered());
  ASSERT_TRUE(enter(&target, items.get()));
  EXPECT_TRUE(drop(&target, items.get()));
  EXPECT_FALSE(target.isHovered());
  ASSERT_EQ(dropped.size(), 1U);
  EXPECT_EQ(dropped.front(), (QStringList{"l:1", "c:abc"}));
}

}  // namespace
