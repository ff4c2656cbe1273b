#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace vellora::kit {

// The profile photo record and the downloaded photo, as the account state provides them.
// Until the cloud account service lands, callers (and the gallery) fill this in by hand.
struct AccountAvatarState {
  struct PhotoRecord {
    QString key;
    bool hidden = false;
    QString initials;
    friend bool operator==(const PhotoRecord&, const PhotoRecord&) = default;
  };
  std::optional<PhotoRecord> record;
  QString downloadedFile;  // empty: nothing downloaded
  QString downloadedKey;   // the record key the file was downloaded for

  friend bool operator==(const AccountAvatarState&, const AccountAvatarState&) = default;
};

// The width a photo is decoded at: ceil(device pixel ratio × size), with a ratio of 3 when it
// is not known.
int avatarDecodeWidth(std::optional<double> devicePixelRatio, double size);

// The account avatar: a square of `size`. Without a record it is empty; with a visible photo
// downloaded for the record's current key it shows the photo, decoded off the UI thread and
// clipped to corners of 2/7 of the size; until the photo is decoded, when it fails to decode,
// and otherwise, the initials tile. The decoded photo is keyed by the file's path, so another
// file starts afresh. The photo itself is left out of accessibility. UI thread only.
class AccountAvatar : public QWidget {
  Q_OBJECT

 public:
  enum class Shows { empty, placeholder, photo };

  explicit AccountAvatar(double size, QWidget* parent = nullptr);
  ~AccountAvatar() override;

  void setState(AccountAvatarState state);
  const AccountAvatarState& state() const { return state_; }
  Shows shows() const;
  // The decoded photo (null until decoded).
  const QImage& photo() const { return photo_; }

  QSize sizeHint() const override;

 signals:
  void photoDecoded();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool wantsPhoto() const;
  void startDecode();

  double size_;
  AccountAvatarState state_;
  QString decodedPath_;  // the file photo_ (or a failure) belongs to
  QImage photo_;
  bool failed_ = false;
  QPointer<QFutureWatcher<QImage>> decoding_;
  QString decodingPath_;
};

}  // namespace vellora::kit
