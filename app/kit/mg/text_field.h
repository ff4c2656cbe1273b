#pragma once

#include "app/kit/qf/color.h"
#include "app/kit/qf/palette.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace vellora::kit {

// The border of a text field in a state.
struct MgFieldBorder {
  double width;
  QfColor colour;
  friend bool operator==(const MgFieldBorder&, const MgFieldBorder&) = default;
};

// The desktop kit's single-line text input: a QLineEdit in an outlined box (radius 6, filled
// with the background, at least 32 px high, 10 px of padding left and right and 8 above and
// below; text 14/400, hint in the placeholder colour, caret 2 px wide) with optional prefix and
// suffix slots of at least 28 x 16, and under it, while there is an error, a line with the
// warning icon (16), 4 px of space and the error text (12, wrapping), 4 px below the box.
// Border: 2 px accent while focused; else 1 px control border at alpha 0.5 while disabled,
// 1.5 px text colour with an error, 1 px control border at rest. The text itself lives in the
// line edit (lineEdit()), which the caller reads and sets. UI thread only.
class MgTextField : public QWidget {
  Q_OBJECT

 public:
  enum class InputType { text, emailAddress };

  struct Config {
    QString key;  // the widget's object name, e.g. "album-name-field"
    std::optional<QString> hint;
    std::function<void(const QString&)> onChanged;    // every edit
    std::function<void(const QString&)> onSubmitted;  // Enter
    bool autofocus = false;
    InputType inputType = InputType::text;
    QWidget* prefixIcon = nullptr;  // taken over
    QWidget* suffix = nullptr;      // taken over, e.g. a clear button
    std::optional<QString> error;
    std::optional<QString> semanticsLabel;
  };

  static constexpr int kMinHeight = 32;

  explicit MgTextField(Config config, QWidget* parent = nullptr);
  ~MgTextField() override;

  QLineEdit* lineEdit() const { return edit_; }
  // The box around the line edit (without the error line).
  QWidget* box() const { return box_; }

  // Present: the field is in the error state and shows the text under it.
  void setError(std::optional<QString> error);
  const std::optional<QString>& error() const { return error_; }
  // Shown only while there is an error.
  QLabel* errorLabel() const { return errorText_; }

  static MgFieldBorder borderFor(const QfPalette& palette, bool focused, bool enabled,
                                 bool hasError);
  MgFieldBorder border() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void applyPalette();

  QWidget* box_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QWidget* errorLine_ = nullptr;
  QLabel* errorText_ = nullptr;
  std::optional<QString> error_;
  bool autofocus_ = false;
  bool autofocusDone_ = false;
};

}  // namespace vellora::kit
