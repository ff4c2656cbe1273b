/*
 * Turns an account state into a painted tile. A new state enters through setState, which starts a
 * decode on a worker when the photo it names is neither decoded nor on its way. The finished
 * handler stores the image together with its path and repaints. shows() compares that path with
 * the current state at each paint, so an image decoded from another path is not drawn.
 */
#include "app/kit/mg/account_avatar.h"

#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

#include <cmath>

namespace vellora::kit {

namespace {

// Runs on a worker thread, so it touches nothing but its arguments. The height follows the photo's
// proportions: at width 84, a 4000 x 3000 photo is asked for at 84 x 63. The minimum of 1 keeps a
// very wide photo from rounding to no height.
QImage decodePhoto(const QString& path, int width) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize natural = reader.size();
  if (natural.isValid() && natural.width() > 0) {
    reader.setScaledSize(QSize(
        width, std::max(1, static_cast<int>(
                               std::lround(double(natural.height()) * width / natural.width())))));
  }
  // The size above is the one before the orientation transform, so a photo turned by 90 degrees
  // arrives as 63 x 84 and is brought to the asked width here. So is one whose size the reader
  // could not tell beforehand.
  QImage image = reader.read();
  if (!image.isNull() && image.width() != width) {
    image = image.scaledToWidth(width, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace

// For size 28, a ratio of 1.25 gives 35 and an unknown one 84.
int avatarDecodeWidth(std::optional<double> devicePixelRatio, double size) {
  return static_cast<int>(std::ceil(devicePixelRatio.value_or(3.0) * size));
}

AccountAvatar::AccountAvatar(double size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(sizeHint());
}

AccountAvatar::~AccountAvatar() {
  // A decode still running finishes on its worker; its result is dropped.
  if (decoding_) decoding_->disconnect(this);
}

QSize AccountAvatar::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return QSize(side, side);
}

// The key comparison keeps a file downloaded for an earlier photo from showing once the record has
// moved to a new key.
bool AccountAvatar::wantsPhoto() const {
  return state_.record && !state_.record->hidden && !state_.downloadedFile.isEmpty() &&
         state_.downloadedKey == state_.record->key;
}

AccountAvatar::Shows AccountAvatar::shows() const {
  if (!state_.record) return Shows::empty;
  if (wantsPhoto() && decodedPath_ == state_.downloadedFile && !photo_.isNull()) {
    return Shows::photo;
  }
  return Shows::placeholder;
}

void AccountAvatar::setState(AccountAvatarState state) {
  if (state == state_) return;
  state_ = std::move(state);
  // A failed decode also sets decodedPath_, so the same broken file is not tried again at each
  // state change.
  if (wantsPhoto() && decodedPath_ != state_.downloadedFile &&
      decodingPath_ != state_.downloadedFile) {
    startDecode();
  }
  update();
}

void AccountAvatar::startDecode() {
  // A file on disk is never read on the UI thread.
  const QString path = state_.downloadedFile;
  const std::optional<double> ratio =
      windowHandle() ? std::optional<double>(devicePixelRatioF()) : std::nullopt;
  const int width = avatarDecodeWidth(ratio, size_);
  if (decoding_) decoding_->disconnect(this);
  auto* watcher = new QFutureWatcher<QImage>(this);
  decoding_ = watcher;
  decodingPath_ = path;
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
    watcher->deleteLater();
    // Only the latest watcher may deliver; an older one must not overwrite the newer photo or
    // clear its path.
    if (decoding_ != watcher) return;
    decoding_ = nullptr;
    decodingPath_.clear();
    decodedPath_ = path;
    photo_ = watcher->result();
    failed_ = photo_.isNull();
    update();
    emit photoDecoded();
  });
  // The future is set after the connection, so that even a very quick decode is not missed.
  watcher->setFuture(QtConcurrent::run([path, width] { return decodePhoto(path, width); }));
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  if (!state_.record) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, size_, size_);
  const double radius = size_ * 2 / 7;
  QPainterPath clip;
  clip.addRoundedRect(box, radius, radius);
  if (shows() == Shows::photo) {
    painter.setClipPath(clip);
    painter.drawImage(box, photo_);
    return;
  }
  // The initials tile.
  const QfPalette& palette = QfPalette::of(this);
  painter.fillPath(clip, palette.accent().toQColor());
  painter.setPen(palette.onAccent().toQColor());
  painter.setFont(QfTypography::style(this, size_ * 0.4, std::nullopt, 600).toFont());
  painter.drawText(box, Qt::AlignCenter, state_.record->initials);
}

}  // namespace vellora::kit
