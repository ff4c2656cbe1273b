#include "tests/app/library/scanner_fixture.h"

#include "app/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

using namespace vellora::library;

namespace {

using namespace vellora::library::testing;

// An open folder of the tree, reached one level at a time so that depth is no limit.
class FolderFd {
 public:
  explicit FolderFd(const QString& path)
      : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY)) {}
  FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderFd& operator=(FolderFd&&) = delete;
  ~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The sub-folder `name`, made when missing.
  FolderFd child(const QByteArray& name) const {
    ::mkdirat(fd_, name.constData(), 0755);
    return FolderFd(::openat(fd_, name.constData(), O_RDONLY | O_DIRECTORY));
  }
  int fd() const { return fd_; }

 private:
  explicit FolderFd(int fd) : fd_(fd) {}
  int fd_;
};

// Captures log lines for the life of the object.
class LogLines {
 public:
  LogLines()
      : previous_(vellora::core::setLogSink([this](const QString& line) { lines << line; })) {}
  ~LogLines() { vellora::core::setLogSink(previous_); }
  QStringList lines;

 private:
  vellora::core::LogSink previous_;
};

// Names that are not UTF-8, and paths longer than the system takes, cannot be handed to the
// host without naming some other file. Such files are counted and logged, never indexed
// under a guessed name, and a file renamed to such a name keeps its row.
TEST_F(LibraryScannerTest, FilesTheLibraryCannotNameAreLoggedAndKeepTheirRows) {
  struct Case {
    const char* name;
    QByteArray newName;
    int depth;  // folders of 250 bytes between "d" and the file
  };
  const Case cases[] = {
      {"byte 0xff", QByteArray("\xff.jpg"), 0},
      {"Latin-1", QByteArray("caf\xe9.jpg"), 0},
      {"over the path limit", QByteArray("long.jpg"), PATH_MAX / 250 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(tree.root()).removeRecursively();
    await(db.run([](Session& s) { s.execute("DELETE FROM library_item_model"); }));
    image("d/x.jpg");
    image("d/keep.png");
    scan();
    const LibraryItemRow before = rows().value("d/x.jpg");

    const QByteArray segment(250, 'a');
    std::vector<FolderFd> chain;
    chain.emplace_back(tree.abs("d"));
    for (int i = 0; i < c.depth; ++i) chain.push_back(chain.back().child(segment));
    ASSERT_EQ(::renameat(chain.front().fd(), "x.jpg", chain.back().fd(), c.newName.constData()), 0);

    LogLines log;
    const ScanResult first = scan();
    const ScanResult second = scan();

    EXPECT_TRUE(first.full);  // such names never keep the root from counting as read
    EXPECT_TRUE(second.full);
    EXPECT_TRUE(second.departedIds.isEmpty());
    const auto stored = rows();
    EXPECT_EQ(stored.size(), 2);  // nothing indexed under a guessed name
    EXPECT_EQ(stored.value("d/x.jpg").id, before.id);
    EXPECT_EQ(stored.value("d/x.jpg").missingSince, std::nullopt);
    ASSERT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();  // once per scan
    EXPECT_TRUE(log.lines[0].startsWith("biblioteca: ")) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains("(1)")) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[0].contains(tree.abs("d"))) << log.lines[0].toStdString();

    // Folders deeper than the path limit are taken down from the inside.
    ::unlinkat(chain.back().fd(), c.newName.constData(), 0);
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
      ::unlinkat(chain[i - 1].fd(), segment.constData(), AT_REMOVEDIR);
    }
  }
}

// A file whose name holds the byte 0xff sits beside one really named with U+FFFD: only the
// second is indexed and probed, and nothing acts on it in the other's name.
TEST_F(LibraryScannerTest, UnnamedFileIsNotTakenForItsLookAlikeSibling) {
  tree.write("d/\uFFFD.jpg", QByteArray(20, 'r'));
  FolderFd d(tree.abs("d"));
  const int fd = ::openat(d.fd(), "\xff.jpg", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "0123456789", 10), 10);
  ::close(fd);
  LogLines log;

  const ScanResult r = scan();

  EXPECT_EQ(r.seen, 1);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.value("d/\uFFFD.jpg").size, 20);
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0], QStringList{tree.abs("d/\uFFFD.jpg")});
  EXPECT_EQ(log.lines.size(), 1);
  // The temporary folder cannot name this file when it removes itself.
  ::unlinkat(d.fd(), "\xff.jpg", 0);
}

}  // namespace
