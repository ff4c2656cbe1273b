/*
 * Pins the catalog delta file as gzip-compressed JSON with v, device, created_at and entries. A
 * DeltaFile built with of is encoded, on a worker or directly, and the inflated bytes are compared
 * with literal JSON, so key order and the leaving out of unset fields are part of the contract.
 * Rejections are compared by message. The last two tests bound the memory spent on a huge stream
 * and exchange files with the system's gzip command.
 */
#include "app/backup/catalog/delta_file.h"
#include "app/backup/catalog/gzip_codec.h"
#include "app/database/json_reader.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zlib.h>

using namespace vellora;
using namespace vellora::backup;
using database::CatalogEntry;
using database::CatalogOp;
using vellora::testing::await;

namespace {

// Turns the outcome into a string, so the rejected and the accepted inputs can share one table: a
// file that decodes gives "decoded".
QString decodeError(const QByteArray& bytes) {
  try {
    DeltaFile::decode(bytes);
  } catch (const DeltaFormatException& e) {
    return e.message();
  }
  return "decoded";
}

QByteArray gzipText(const QString& text) {
  return gzipCompress(text.toUtf8());
}

TEST(DeltaFileTest, RoundTripsOnAWorker) {
  const QString id(64, 'a');
  DeltaFile file =
      DeltaFile::of({{CatalogOp::put, "favorite", id, "h1", kit::JsonObject{}, {}, {}},
                     {CatalogOp::presence, "media", id, "h2", {}, QString("dev"), true}},
                    QString("dev"), 1'700'000'000'000);
  const QByteArray gzip = await(DeltaFile::encodeOnWorker(file));
  EXPECT_EQ(file.statsOf(gzip), (DeltaStats{2, gzip.size()}));
  EXPECT_EQ(kit::encodeJson(file.statsOf(gzip).toJson()),
            QString("{\"entries\":2,\"bytes\":%1}").arg(gzip.size()));
  // The first entry was given an empty object and writes "data":{}; the second has none and leaves
  // the key out. In the same way only the presence entry writes device and has.
  EXPECT_EQ(gzipDecompress(gzip, 1 << 20),
            "{\"v\":1,\"device\":\"dev\",\"created_at\":1700000000000,\"entries\":[{\"op\":\"put\","
            "\"entity\":\"favorite\",\"key\":\"" +
                id.toUtf8() +
                "\",\"hlc\":\"h1\",\"data\":{}},{\"op\":\"presence\",\"entity\":"
                "\"media\",\"key\":\"" +
                id.toUtf8() + "\",\"hlc\":\"h2\",\"device\":\"dev\",\"has\":true}]}");
  const DeltaFile back = await(DeltaFile::decodeOnWorker(gzip));
  EXPECT_EQ(back.device, QString("dev"));
  EXPECT_EQ(back.createdAt, 1'700'000'000'000);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(kit::encodeJson(back.entries[1]), kit::encodeJson(file.entries[1]));
}

// A file of many entries is written and deflated in pieces: the bytes must be those of the whole
// document's text deflated in one call, so files stay the same whoever wrote them.
TEST(DeltaFileTest, AFileWrittenInPiecesIsTheWholeTextDeflatedAtOnce) {
  std::vector<CatalogEntry> entries;
  for (int i = 0; i < 20'000; ++i) {
    // Pads the number to 64 hex digits, the length of the ids in the other tests: 255 becomes 62
    // zeros followed by ff.
    const QString id = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
    // The name mixes an escaped newline with characters of two and three UTF-8 bytes, so cuts
    // between pieces can fall inside an escape or a character.
    kit::JsonObject data{{"name", QString::fromUtf8("IMG_%1 é 日\n.JPG").arg(i)},
                         {"size", 3'000'000 + i},
                         {"ratio", i / 7.0}};
    entries.push_back({CatalogOp::put, "media", id, QStringLiteral("h%1").arg(i), data, {}, {}});
  }
  const DeltaFile file = DeltaFile::of(entries, QString::fromUtf8("dév"), 1'700'000'000'000);
  kit::JsonArray list(file.entries.begin(), file.entries.end());
  const kit::JsonObject whole{{"v", 1},
                              {"device", QString::fromUtf8("dév")},
                              {"created_at", 1'700'000'000'000},
                              {"entries", std::move(list)}};
  const QByteArray text = kit::encodeJson(whole).toUtf8();
  ASSERT_GT(text.size(), 3 * 1024 * 1024);  // many pieces
  const QByteArray gzip = file.encode();
  // EXPECT_TRUE on the comparison keeps a failure from printing megabytes of bytes, as EXPECT_EQ
  // would.
  EXPECT_TRUE(gzip == gzipCompress(text));
  EXPECT_TRUE(gzipDecompress(gzip, 64 << 20) == text);

  GzipWriter pieces;  // odd cuts, an empty one among them
  // The cuts grow as 1, 3, 9 up to 59049, then wrap to 77144. The modulus is prime, so a power of
  // 3 leaves no zero remainder and the loop keeps advancing. The old step is added before the new
  // one is computed.
  for (qsizetype at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 100'003) {
    pieces.write(text.constData() + at, std::min(step, text.size() - at));
    if (step == 1) pieces.write(text.constData(), 0);
  }
  EXPECT_TRUE(pieces.finish() == gzip);
}

TEST(DeltaFileTest, FailsWithItsSixMessages) {
  QByteArray truncated = gzipText(R"({"v":1,"entries":[]})");
  // The gzip trailer is 8 bytes, so this leaves the deflated data whole and cuts only the checksum
  // and length, which must still be refused.
  truncated.chop(6);
  // Broken UTF-8 and unfinished JSON share the message of bad gzip. A version that is zero, a
  // string or absent counts as missing, while 2 gets a message of its own.
  const std::pair<QByteArray, QString> cases[] = {
      {"plain text", "a fatia não é gzip"},
      {truncated, "a fatia não é gzip"},
      {gzipCompress("\xff\xfe{}"), "a fatia não é gzip"},
      {gzipText("{\"v\":1,"), "a fatia não é gzip"},
      {gzipText("[1]"), "a fatia não é um objeto JSON"},
      {gzipText(R"({"v":0,"entries":[]})"), "a fatia sem a versão"},
      {gzipText(R"({"v":"1","entries":[]})"), "a fatia sem a versão"},
      {gzipText(R"({"entries":[]})"), "a fatia sem a versão"},
      {gzipText(R"({"v":2,"entries":[]})"), "a fatia é da versão 2; este pacote lê até a 1"},
      {gzipText(R"({"v":1,"entries":{}})"), "a fatia sem entries"},
      {gzipText(R"({"v":1,"entries":[{},3]})"), "uma entrada da fatia não é um objeto"},
      {gzipText(R"({"v":1,"device":5,"created_at":"x","entries":[]})"), "decoded"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message.toStdString());
    EXPECT_EQ(decodeError(bytes), message);
  }
  // Index 11 is the last row, so a row added before it shifts this. A device or created_at of the
  // wrong type reads as absent instead of failing the file.
  const DeltaFile loose = DeltaFile::decode(cases[11].first);
  EXPECT_EQ(loose.device, std::nullopt);
  EXPECT_EQ(loose.createdAt, std::nullopt);
}

// A stream of zeros that would inflate to `gigabytes` GiB: one flushed block repeated.
QByteArray gzipBomb(int gigabytes) {
  z_stream zs{};
  // 31 is the largest window, 15, plus 16, which asks zlib for a gzip header instead of its own.
  deflateInit2(&zs, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  const QByteArray zeros(1 << 20, '\0');
  auto run = [&](int flush) {
    QByteArray out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    zs.avail_in = uInt(zeros.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, flush);
    out.truncate(out.size() - qsizetype(zs.avail_out));
    return out;
  };
  // The first run carries the gzip header, the second does not. A full flush ends on a byte
  // boundary and drops the history, so the second block can be repeated without referring back.
  QByteArray bomb = run(Z_FULL_FLUSH);
  const QByteArray block = run(Z_FULL_FLUSH);
  deflateEnd(&zs);
  bomb.reserve(bomb.size() + block.size() * 1024 * gigabytes);
  // Starts at 1 because the first run already stands for one MiB; 10 GiB makes 10240 blocks in
  // all.
  for (int i = 1; i < 1024 * gigabytes; ++i) bomb += block;
  return bomb;
}

TEST(DeltaFileTest, AGzipBombStopsAtTheLimit) {
  const QByteArray bomb = gzipBomb(10);
  ASSERT_GT(bomb.size(), 5'000'000);
  // The bomb has no final block or trailer, so this message alone would also fit a cut stream; the
  // memory check below shows that inflating stopped early.
  EXPECT_EQ(decodeError(bomb), "a fatia não é gzip");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // This is the peak of the whole process, so tests run earlier in it count towards the 300 MiB
  // too.
  EXPECT_LT(usage.ru_maxrss, 300 * 1024);  // kilobytes
}

TEST(DeltaFileTest, TheSystemGzipReadsOursAndWeReadItsOwn) {
  const QString gzipTool = QStandardPaths::findExecutable("gzip");
  if (gzipTool.isEmpty()) GTEST_SKIP() << "no gzip(1)";
  QTemporaryDir dir;
  const QString id(64, 'b');
  const QByteArray ours =
      DeltaFile::of({{CatalogOp::del, "hidden", id, "h", {}, {}, {}}}, QString("d"), 7).encode();
  QProcess unzip;
  unzip.start(gzipTool, {"-d", "-c"});
  unzip.write(ours);
  // Closing the channel gives gzip its end of input; without it the tool would keep waiting until
  // the timeout.
  unzip.closeWriteChannel();
  ASSERT_TRUE(unzip.waitForFinished(60'000));
  EXPECT_EQ(unzip.exitCode(), 0);
  EXPECT_EQ(unzip.readAllStandardOutput(),
            "{\"v\":1,\"device\":\"d\",\"created_at\":7,\"entries\":[{\"op\":\"del\",\"entity\":"
            "\"hidden\",\"key\":\"" +
                id.toUtf8() + "\",\"hlc\":\"h\"}]}");

  QProcess zip;
  zip.start(gzipTool, {"-6", "-c"});
  // Has no device or created_at, which decode must accept.
  zip.write(R"({"v":1,"entries":[{"op":"del","entity":"hidden","key":"k","hlc":"h"}]})");
  zip.closeWriteChannel();
  ASSERT_TRUE(zip.waitForFinished(60'000));
  const DeltaFile theirs = DeltaFile::decode(zip.readAllStandardOutput());
  ASSERT_EQ(theirs.entries.size(), 1u);
  EXPECT_TRUE(CatalogEntry::fromJson(theirs.entries[0]).has_value());
}

}  // namespace
