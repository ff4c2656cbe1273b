#pragma once

// The body of a streamed PUT: the bytes [offset, offset + length) of a file, read as the
// network asks for them. Each chunk handed over is added to the upload byte counter. A read
// failure, or a file that ends before the range does, fails the read and is remembered, so the
// transport can report "file" instead of a network reason. Used on the thread that owns it.

#include "app/backup/transfer/transfer_values.h"

#include <QFile>
#include <QIODevice>

namespace vellora::backup {

class FileRangeDevice final : public QIODevice {
  Q_OBJECT

 public:
  // Opens the file; false (with failed() set) when it cannot be opened or is too short.
  FileRangeDevice(const QString& path, qint64 offset, qint64 length, UploadByteCounter* counter);

  bool failed() const { return failed_; }
  bool isSequential() const override { return false; }
  qint64 size() const override { return length_; }
  bool seek(qint64 pos) override;
  bool reset() override { return seek(0); }
  bool atEnd() const override { return pos() >= length_; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QFile file_;
  qint64 offset_;
  qint64 length_;
  UploadByteCounter* counter_;
  bool failed_ = false;
};

}  // namespace vellora::backup
