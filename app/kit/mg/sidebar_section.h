#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace vellora::kit {

class MgSidebarHeader;

// A titled group of sidebar rows, padded 4 px on every side: the header, then, while expanded,
// the rows in order. Only a collapsible section's header toggles it. It starts expanded and
// keeps its collapsed state for as long as it lives. UI thread only.
class MgSidebarSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPadding = 4;

  // Takes the rows and `trailing` (placed at the end of the header; may be null).
  MgSidebarSection(QString title, QList<QWidget*> rows, bool collapsible,
                   QWidget* trailing = nullptr, QWidget* parent = nullptr);

  bool isCollapsed() const { return collapsed_; }
  void setCollapsed(bool collapsed);
  MgSidebarHeader* header() const { return header_; }
  const QList<QWidget*>& rows() const { return rows_; }

 private:
  QList<QWidget*> rows_;
  bool collapsed_ = false;
  MgSidebarHeader* header_;
};

}  // namespace vellora::kit
