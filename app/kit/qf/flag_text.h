#pragma once

#include "app/core/value.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <tuple>

namespace vellora::kit {

// One piece of a flag text: either a run of text or the flag picture.
struct QfFlagTextPiece {
  bool flag = false;
  QString text;

  auto fields() const { return std::tie(flag, text); }
  VELLORA_VALUE(QfFlagTextPiece)
};

// Splits a text at each Brazilian flag emoji: the text before the first flag, then for every
// flag the picture and the text after it. Empty runs are left out.
QList<QfFlagTextPiece> splitFlagText(const QString& text);

// A centred line of text in the kit's base style at size 12 and the palette's text colour, in
// which every Brazilian flag emoji is drawn as the kit's flag picture ("images/brazil_flag.svg"
// under kitAssetDir()), 24 wide and 16.8 high, vertically centred on the text. Screen readers
// get the unchanged text. UI thread only.
class QfFlagText : public QWidget {
  Q_OBJECT

 public:
  explicit QfFlagText(QString text, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(QString text);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double contentWidth() const;

  QString text_;
};

}  // namespace vellora::kit
