/*
 * Writes and reads a catalog slice: a gzipped UTF-8 JSON object with a version, an optional device
 * and creation time, and the entries. encode() streams the entries through one buffer into the
 * gzip writer, while decode() inflates and parses the whole document before it checks the members.
 * Entries are kept as plain JSON objects, so decode() does not check their contents. The worker
 * variants run the same two functions on the global thread pool.
 */
#include "app/backup/catalog/delta_file.h"

#include "app/backup/catalog/gzip_codec.h"
#include "app/core/worker.h"
#include "app/database/json_reader.h"

#include <QStringDecoder>
#include <QThreadPool>

namespace vellora::backup {
namespace {

const QString kDeltaNotGzip = QStringLiteral("a fatia não é gzip");
// Large enough that deflate is called rarely, small enough to stay in the CPU's caches.
constexpr qsizetype kDeltaEncodePiece = 256 * 1024;

// Returns a pointer into the object, valid as long as the object is; null when the member is
// missing.
const kit::JsonValue* deltaMember(const kit::JsonObject& object, QStringView name) {
  for (const auto& [key, value] : object.members()) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Inflate, UTF-8 and JSON: any failure of these steps is "not gzip".
kit::JsonValue deltaDocument(const QByteArray& bytes) {
  try {
    const QByteArray json = gzipDecompress(bytes, DeltaFile::kMaxInflatedBytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(json);
    // Bytes that are not valid UTF-8 are refused here, before replacement characters could slip
    // into keys or names.
    if (utf8.hasError()) throw DeltaFormatException(kDeltaNotGzip);
    return database::parseJson(text);
  } catch (const DeltaFormatException&) {
    // Passed on unchanged, so a format error keeps its own message instead of being replaced by
    // the general one below.
    throw;
  } catch (const std::exception&) {
    throw DeltaFormatException(kDeltaNotGzip);
  }
}

}  // namespace

kit::JsonObject DeltaStats::toJson() const {
  return kit::JsonObject{{QStringLiteral("entries"), entries}, {QStringLiteral("bytes"), bytes}};
}

DeltaFile DeltaFile::of(std::vector<database::CatalogEntry> entries, std::optional<QString> device,
                        std::optional<qint64> createdAt) {
  DeltaFile file;
  file.device = std::move(device);
  file.createdAt = createdAt;
  file.entries.reserve(entries.size());
  for (const database::CatalogEntry& entry : entries) file.entries.push_back(entry.toJson());
  return file;
}

QByteArray DeltaFile::encode() const {
  kit::JsonObject json{{QStringLiteral("v"), kVersion}};
  if (device) json.insert(QStringLiteral("device"), *device);
  if (createdAt) json.insert(QStringLiteral("created_at"), *createdAt);
  // The entries are written as UTF-8 straight after the head into one reused piece, which is
  // deflated whenever it fills: a base shard is never held whole as text, in UTF-16 or copied
  // into one document first.
  QByteArray piece;
  // The spare quarter leaves room for the entry that crosses the limit, since the size is checked
  // after an entry is appended.
  piece.reserve(kDeltaEncodePiece + kDeltaEncodePiece / 4);
  kit::appendJsonUtf8(piece, json);
  // A head of {"v":1} loses its brace and goes on as {"v":1,"entries":[ with the closing ]} added
  // after the loop.
  piece.chop(1);  // the head's closing brace; "entries" is its last member
  piece.append(",\"entries\":[");
  GzipWriter gzip;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) piece.append(',');
    kit::appendJsonUtf8(piece, entries[i]);
    // Checked between entries, so a piece may exceed the limit by part of one entry, and a large
    // entry is written whole.
    if (piece.size() >= kDeltaEncodePiece) {
      gzip.write(piece.constData(), piece.size());
      piece.resize(0);  // keeps its capacity
    }
  }
  piece.append("]}");
  // Writes what the loop left over; with no entries this is the whole document, with an empty
  // list.
  gzip.write(piece.constData(), piece.size());
  return gzip.finish();
}

DeltaFile DeltaFile::decode(const QByteArray& bytes) {
  const kit::JsonValue document = deltaDocument(bytes);
  const auto* object = std::get_if<kit::JsonObject>(&document.data());
  if (!object) throw DeltaFormatException(QStringLiteral("a fatia não é um objeto JSON"));
  const kit::JsonValue* v = deltaMember(*object, u"v");
  const qint64* version = v ? std::get_if<qint64>(&v->data()) : nullptr;
  // The version must be a whole number above zero; a missing one or one given as text fails the
  // same way.
  if (!version || *version <= 0) throw DeltaFormatException(QStringLiteral("a fatia sem a versão"));
  // Older versions are let through; a newer one is refused, since its entries might not mean what
  // this code expects.
  if (*version > kVersion) {
    throw DeltaFormatException(QStringLiteral("a fatia é da versão ") + QString::number(*version) +
                               QStringLiteral("; este pacote lê até a ") +
                               QString::number(kVersion));
  }
  const kit::JsonValue* list = deltaMember(*object, u"entries");
  const auto* entries = list ? std::get_if<kit::JsonArray>(&list->data()) : nullptr;
  if (!entries) throw DeltaFormatException(QStringLiteral("a fatia sem entries"));
  DeltaFile file;
  file.entries.reserve(entries->size());
  for (const kit::JsonValue& element : *entries) {
    const auto* entry = std::get_if<kit::JsonObject>(&element.data());
    // One element that is not an object rejects the whole slice, so a caller does not get a
    // partial list.
    if (!entry) throw DeltaFormatException(QStringLiteral("uma entrada da fatia não é um objeto"));
    file.entries.push_back(*entry);
  }
  if (const kit::JsonValue* device = deltaMember(*object, u"device")) {
    // Optional, so a wrong type leaves the device unset instead of failing the slice; created_at
    // is treated alike.
    if (const auto* text = std::get_if<QString>(&device->data())) file.device = *text;
  }
  if (const kit::JsonValue* created = deltaMember(*object, u"created_at")) {
    if (const auto* ms = std::get_if<qint64>(&created->data())) file.createdAt = *ms;
  }
  return file;
}

QCoro::Task<QByteArray> DeltaFile::encodeOnWorker(DeltaFile file) {
  // The file is moved into the lambda, so the pool thread has its own copy whatever the caller
  // does meanwhile.
  return core::runIn(QThreadPool::globalInstance(),
                     [file = std::move(file)] { return file.encode(); });
}

QCoro::Task<DeltaFile> DeltaFile::decodeOnWorker(QByteArray bytes) {
  return core::runIn(QThreadPool::globalInstance(),
                     [bytes = std::move(bytes)] { return DeltaFile::decode(bytes); });
}

}  // namespace vellora::backup
