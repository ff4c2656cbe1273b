#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vellora::views {

// A settings page that is built again from its state: build() fills a fresh column, and the
// previous one goes after the current event (a control may be rebuilding itself from its own
// callback). UI thread only.
class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsPage(QWidget* parent = nullptr);

  // The column shown now.
  QWidget* column() const { return column_; }

 protected:
  // Replaces the column by a new one filled by build().
  void rebuild();
  virtual void build(QVBoxLayout& column) = 0;

 private:
  QVBoxLayout* outer_;
  QPointer<QWidget> column_;
  bool building_ = false;
  bool again_ = false;
};

// Helpers for the pages' parts.
QWidget* settingsHeading(const QString& text, QWidget* parent = nullptr);
QWidget* secondaryText(const QString& text, QWidget* parent = nullptr);
// A labelled row: title, optional description, control.
QWidget* settingsRow(const QString& title, std::optional<QString> description, QWidget* control,
                     const QString& key = QString());

}  // namespace vellora::views
