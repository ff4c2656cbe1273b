#pragma once

#include "app/kit/mg/interactive.h"
#include "app/kit/qf/color.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vellora::kit {

class MgMenuPanel;
class MgStateFill;

// The untyped part of MgDropdown: the button and its menu over option labels and positions.
//
// The button is 32 high, padded 10 before and 8 after, radius 6, with a 1 px control border; its
// fill is the background (the hover fill while disabled) with the hover overlay over it while
// hovered (120 ms), and the focus ring in keyboard mode. It shows the current option's label
// (body14, one line; secondary text when there is none or the dropdown is disabled), an 8 px
// gap and the up-down chevron. Pressing it (click, Enter, Space) closes its menu when open, else
// opens the kit's menu 2 px under it, as narrow as its entries, the current option ticked, and
// highlights the current option (the first when none matches). Choosing an entry closes the
// menu and reports the position once. Without a handler the dropdown is disabled and never
// opens. UI thread only.
class MgDropdownButton : public MgInteractive {
  Q_OBJECT

 public:
  explicit MgDropdownButton(QWidget* parent = nullptr);
  ~MgDropdownButton() override;

  // The labels in menu order, the current position (none: no option matches) and the handler
  // of a chosen position (absent: disabled).
  void setEntries(std::vector<QString> labels, std::optional<int> current,
                  std::function<void(int)> onChosen, QString semanticsLabel);

  const std::vector<QString>& labels() const { return labels_; }
  std::optional<int> current() const { return current_; }
  // The label shown on the button (empty without a current option).
  QString shownLabel() const;
  bool isMenuOpen() const;
  // The open menu's panel, or null.
  MgMenuPanel* menuPanel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void onStatesChanged(MgStates states) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void pressRule();
  QfColor targetFill() const;

  std::vector<QString> labels_;
  std::optional<int> current_;
  std::function<void(int)> onChosen_;
  MgStateFill* fill_;
  QPointer<MgMenuPanel> menu_;
};

// One choice of a dropdown.
template <typename T>
struct MgDropdownOption {
  T value;
  QString label;
};

// The desktop kit's single-choice picker over values of T. The caller keeps the value: it
// rebuilds the dropdown (setConfig) with the value that on changed handed it. The current option
// is the first whose value equals the value. UI thread only.
template <typename T>
class MgDropdown : public MgDropdownButton {
 public:
  struct Config {
    T value{};
    std::vector<MgDropdownOption<T>> options{};
    std::function<void(const T&)> onChanged{};  // absent: disabled
    QString semanticsLabel{};
  };

  explicit MgDropdown(Config config, QWidget* parent = nullptr) : MgDropdownButton(parent) {
    setConfig(std::move(config));
  }

  void setConfig(Config config) {
    config_ = std::move(config);
    std::vector<QString> labels;
    std::optional<int> current;
    for (std::size_t i = 0; i < config_.options.size(); ++i) {
      labels.push_back(config_.options[i].label);
      if (!current && config_.options[i].value == config_.value) current = static_cast<int>(i);
    }
    std::function<void(int)> onChosen;
    if (config_.onChanged) {
      // The values are copied, so a rebuild during the call changes nothing under it.
      onChosen = [onChanged = config_.onChanged, options = config_.options](int position) {
        if (position >= 0 && position < static_cast<int>(options.size())) {
          onChanged(options[static_cast<std::size_t>(position)].value);
        }
      };
    }
    setEntries(std::move(labels), current, std::move(onChosen), config_.semanticsLabel);
  }
  const Config& config() const { return config_; }

 private:
  Config config_;
};

}  // namespace vellora::kit
