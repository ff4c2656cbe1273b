#pragma once

#include "app/kit/qf/text_style.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vellora::kit {

class MgInlineDisplay;
class MgInlineField;

// A one-line text renamed in place. Shown as a label (hover fill, focus ring, text cursor); a
// double click or F2 turns it into a field bordered in the accent with the whole text selected,
// focused one turn later. Enter, or the field losing the focus, commits: on submitted receives
// the trimmed text only when it differs from the trimmed value. Escape cancels and gives the
// focus back to the display; a click elsewhere commits and leaves the focus where it went. A new
// value shows at once unless the user is editing. The display's object name is
// "MgInlineEditable", the field's "MgInlineEditable campo". UI thread only.
class MgInlineEditable : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    QString value{};
    std::function<void(const QString&)> onSubmitted{};
    std::optional<QfTextStyle> textStyle{};  // absent: the kit's body style
    QString label{};
  };

  explicit MgInlineEditable(Config config, QWidget* parent = nullptr);
  ~MgInlineEditable() override;

  void setConfig(Config config);
  const Config& config() const { return config_; }

  bool isEditing() const { return editing_; }
  void startEditing();

  QWidget* display() const;
  QLineEdit* field() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class MgInlineField;
  void finishEditing(bool commit, bool refocus);
  QfTextStyle textStyle() const;
  void applyStyle();

  Config config_;
  bool editing_ = false;
  MgInlineDisplay* display_;
  QWidget* fieldFrame_;
  MgInlineField* field_;
};

}  // namespace vellora::kit
