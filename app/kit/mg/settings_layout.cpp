/*
 * Shows a settings view: a sidebar of section rows beside a heading, scrolled content and an
 * optional footer. The constructor creates the lasting widgets once, and build() fills them from
 * the config; setConfig stores a new config and runs build() again, which reuses rows by section
 * id. A press on a row only calls onSelect, and the view changes when a config with another
 * selectedId comes in. Keys in the sidebar move the focus without selecting: the event filter on
 * the rows' column passes them to handleSidebarKey, which scrolls the focused row into view.
 */
#include "app/kit/mg/settings_layout.h"

#include "app/kit/mg/icon_button.h"
#include "app/kit/qf/motion.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vellora::kit {

// A heading of the layout painted in its text style on at most `maxLines` lines, the last one
// ending in an ellipsis when the text does not fit; announced as a heading.
class MgSettingsHeading : public QWidget {
 public:
  MgSettingsHeading(double size, int maxLines, QWidget* parent)
      : QWidget(parent), size_(size), maxLines_(maxLines) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    // The height depends on how the text breaks, so the parent layout has to ask again.
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }

  QSize sizeHint() const override { return QSize(100, heightForWidth(100)); }
  bool hasHeightForWidth() const override { return true; }
  // Rounded up so that fractional line heights are not cut off: two lines of 22.4 px need 45.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::ceil(lines(width).size() * lineHeight()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QfTextStyle style = textStyle();
    const std::vector<QString> shown = lines(width());
    const double h = lineHeight();
    // Centres the block of lines: two 20 px lines in a height of 60 start at 10.
    const double top = (height() - h * static_cast<double>(shown.size())) / 2;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // lines() has already shortened the text, so the style's own ellipsis is turned off.
      drawStyledText(painter, QRectF(0, top + h * static_cast<double>(i), width(), h), shown[i],
                     style.withEllipsis(false),
                     (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                         Qt::AlignVCenter);
    }
  }

 private:
  QfTextStyle textStyle() const { return QfTypography::style(this, size_, std::nullopt, 600); }
  double lineHeight() const { return QFontMetricsF(textStyle().toFont()).height(); }

  // The text broken at `width` into at most maxLines_ lines, the last elided.
  std::vector<QString> lines(int width) const {
    // Both the height and the painting use these breaks, so the space asked for fits the lines
    // drawn.
    const QFont font = textStyle().toFont();
    std::vector<QString> result;
    // An empty heading still counts as one line and keeps its height.
    if (text_.isEmpty()) return {QString()};
    QTextLayout layout(text_, font);
    layout.beginLayout();
    while (static_cast<int>(result.size()) < maxLines_) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(1, width));
      const bool last = static_cast<int>(result.size()) == maxLines_ - 1;
      // The last permitted line takes all the remaining text, not just what fits, so that
      // elidedText sees the overflow and ends it with an ellipsis. With two lines permitted, a
      // text that fits on one never reaches this case.
      const QString part =
          last ? text_.mid(line.textStart()) : text_.mid(line.textStart(), line.textLength());
      // simplified() turns line breaks in the remaining text into spaces, since it is drawn on one
      // line.
      result.push_back(last ? QFontMetricsF(font).elidedText(part.simplified(), Qt::ElideRight,
                                                             std::max(1, width))
                            : part.trimmed());
    }
    layout.endLayout();
    return result;
  }

  QString text_;
  double size_;
  int maxLines_;
};

namespace {

QAccessibleInterface* settingsHeadingAccessible(const QString&, QObject* object) {
  // The heading has no Q_OBJECT and so no class name of its own to compare; the cast recognises
  // it. Null leaves other objects to the other factories.
  if (auto* heading = dynamic_cast<MgSettingsHeading*>(object)) {
    return new QAccessibleWidget(heading, QAccessible::Heading, heading->text());
  }
  return nullptr;
}

// The sidebar's panel fill. Inside a frame with rounded corners (a dialog that sets the
// kMgClipRadiusProperty), the fill follows those corners.
class SettingsSidebar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Without a rounded frame among the ancestors the whole rectangle is filled.
    path.addRect(QRectF(rect()));
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      const QVariant radius = w->property(kMgClipRadiusProperty);
      // The search goes outwards and stops at the nearest ancestor that sets the property.
      if (!radius.isValid()) continue;
      QPainterPath frame;
      // The ancestor's box in the sidebar's coordinates. For a 200 px sidebar at the left of an
      // 880 px frame, the intersection rounds only the two left corners; the right edge stays
      // straight.
      frame.addRoundedRect(QRectF(mapFrom(w, QPoint(0, 0)), w->size()), radius.toDouble(),
                           radius.toDouble());
      path = path.intersected(frame);
      break;
    }
    painter.fillPath(path, QfPalette::of(this).panel().toQColor());
  }
};

// A 1 px line in the divider colour.
class SettingsDivider : public QWidget {
 public:
  SettingsDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    if (orientation == Qt::Vertical) {
      setFixedWidth(1);
    } else {
      setFixedHeight(1);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QfPalette::of(this).divider().toQColor());
  }
};

// A scroll view that leaves every key to its ancestors: the sidebar's keys are the layout's,
// and the modified ones belong to the window.
class KeylessScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

QScrollArea* plainScroll(QWidget* parent, bool keyless) {
  QScrollArea* scroll = keyless ? new KeylessScrollArea(parent) : new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  // The content takes the viewport's width, which is why the horizontal bar can be off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Keeps the scroll view itself out of the Tab order.
  scroll->setFocusPolicy(Qt::NoFocus);
  // Lets the surface behind show, such as the sidebar's panel fill.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  return scroll;
}

}  // namespace

MgSettingsLayout::MgSettingsLayout(Config config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
  // A static local, so the factory is installed once per process and not once per layout.
  static const bool installed = [] {
    QAccessible::installFactory(settingsHeadingAccessible);
    return true;
  }();
  Q_UNUSED(installed);
  setObjectName(QStringLiteral("MgSettingsLayout"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  sidebar_ = new SettingsSidebar(this);
  auto* sidebarColumn = new QVBoxLayout(sidebar_);
  sidebarColumn->setContentsMargins(0, 0, 0, 0);
  sidebarColumn->setSpacing(0);
  auto* title = new MgSettingsHeading(15, 1, sidebar_);
  titleLabel_ = title;
  auto* titleBox = new QVBoxLayout;
  titleBox->setContentsMargins(16, 16, 16, 12);
  titleBox->addWidget(title);
  sidebarColumn->addLayout(titleBox);
  sidebarScroll_ = plainScroll(sidebar_, /*keyless=*/true);
  rowsColumn_ = new QWidget;
  rowsLayout_ = new QVBoxLayout(rowsColumn_);
  rowsLayout_->setContentsMargins(8, 0, 8, 8);
  rowsLayout_->setSpacing(2);
  // The scroll view takes ownership of the column, whose layout has to be in place before this
  // call.
  sidebarScroll_->setWidget(rowsColumn_);
  rowsColumn_->setAutoFillBackground(false);  // the scroll view turns it on
  // Keys that a row does not accept travel up to this column, where the filter sees them.
  rowsColumn_->installEventFilter(this);
  sidebarColumn->addWidget(sidebarScroll_, 1);
  row->addWidget(sidebar_);
  row->addWidget(new SettingsDivider(Qt::Vertical, this));

  auto* main = new QWidget(this);
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  auto* headingBar = new QWidget(main);
  // The top margin, the 28 px close button and the bottom margin: 52 px in all, more when the
  // heading takes two tall lines.
  headingBar->setMinimumHeight(16 + 28 + 8);
  auto* headingRow = new QHBoxLayout(headingBar);
  headingRow->setContentsMargins(24, 16, 12, 8);
  headingRow->setSpacing(0);
  heading_ = new MgSettingsHeading(17, 2, headingBar);
  headingRow->addWidget(heading_, 1, Qt::AlignVCenter);
  closeButton_ = new MgIconButton(
      QfIcons::close, l10n::marrowgateLocalizationsOrEnglish(this)->dialogClose(),
      [this] {
        if (config_.onClose) {
          // Called through a copy, because the callback may set a new config and so destroy the
          // function while it runs.
          const auto onClose = config_.onClose;
          onClose();
        }
      },
      headingBar);
  closeButton_->setObjectName(QStringLiteral("MgSettingsLayout fechar"));
  closeButton_->setButtonSize(28, 16);
  headingRow->addWidget(closeButton_, 0, Qt::AlignVCenter);
  mainColumn->addWidget(headingBar);

  contentScroll_ = plainScroll(main, /*keyless=*/false);
  auto* contentHolder = new QWidget;
  auto* contentColumn = new QVBoxLayout(contentHolder);
  contentColumn->setContentsMargins(24, 8, 24, 16);
  contentColumn->setSpacing(0);
  // Takes the spare height so that short content stays at the top. build() relies on it as the
  // last item: a count above 1 means that content is present.
  contentColumn->addStretch(1);
  contentScroll_->setWidget(contentHolder);
  contentHolder->setAutoFillBackground(false);
  mainColumn->addWidget(contentScroll_, 1);

  footerDivider_ = new SettingsDivider(Qt::Horizontal, main);
  mainColumn->addWidget(footerDivider_);
  footerBar_ = new QWidget(main);
  auto* footerRow = new QHBoxLayout(footerBar_);
  footerRow->setContentsMargins(24, 12, 24, 12);
  footerRow->setSpacing(0);
  mainColumn->addWidget(footerBar_);
  row->addWidget(main, 1);

  // Comes last, since build() uses the widgets created above.
  build();
}

MgSettingsLayout::~MgSettingsLayout() = default;

// Content and footer are compared by pointer: the same widget stays in place, and one that is
// replaced gets deleted.
void MgSettingsLayout::setConfig(Config config) {
  config_ = std::move(config);
  build();
}

MgSettingsSectionRow* MgSettingsLayout::rowFor(const QString& id) const {
  const auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

QString MgSettingsLayout::headingText() const {
  return heading_->text();
}

void MgSettingsLayout::build() {
  const std::vector<MgSettingsSection>& sections = config_.sections;
  // Rows of sections that left the list go with them; a section added again gets a new row.
  for (auto it = rows_.begin(); it != rows_.end();) {
    const bool kept = std::any_of(sections.begin(), sections.end(),
                                  [&](const MgSettingsSection& s) { return s.id == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    MgSettingsSectionRow* gone = it->second;
    // Hidden at once, since the deletion waits for the event loop.
    gone->hide();
    gone->deleteLater();  // it may be running its own press handler
    it = rows_.erase(it);
  }

  // May find nothing when selectedId is not in the list; the heading is then empty and no row is
  // current.
  const auto current =
      std::find_if(sections.begin(), sections.end(),
                   [&](const MgSettingsSection& s) { return s.id == config_.selectedId; });
  const bool selectedEnabled = current != sections.end() && current->enabled;
  // The row that Tab reaches: the selected one if enabled, else the first enabled one, else none.
  // With a disabled and selected, b and c enabled, it is b.
  tabStop_.reset();
  if (selectedEnabled) {
    tabStop_ = current->id;
  } else {
    const auto firstEnabled = std::find_if(sections.begin(), sections.end(),
                                           [](const MgSettingsSection& s) { return s.enabled; });
    if (firstEnabled != sections.end()) tabStop_ = firstEnabled->id;
  }

  sidebar_->setFixedWidth(std::max(0, config_.sidebarWidth));
  static_cast<MgSettingsHeading*>(titleLabel_)->setText(config_.title);
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) delete item;
  // Emptying the layout freed its items but not the row widgets, so the rows can be added again in
  // the order of the new list.
  for (const MgSettingsSection& section : sections) {
    // A new id gets a null slot here, filled on the next line; a known id keeps its row.
    MgSettingsSectionRow*& row = rows_[section.id];
    if (!row) row = new MgSettingsSectionRow(rowsColumn_);
    const bool isCurrent = current != sections.end() && current->id == section.id;
    row->setSection(section, isCurrent);
    if (!section.enabled) {
      row->setOnPress(nullptr);
    } else if (isCurrent) {
      // Pressing the current row does nothing, so onSelect is not called for the section already
      // shown.
      row->setOnPress([] {});
    } else {
      const QString id = section.id;
      // The handler belongs to the row, so it checks that the layout still exists.
      QPointer<MgSettingsLayout> self(this);
      row->setOnPress([self, id] {
        if (self && self->config_.onSelect) {
          // Copied for the same reason as onClose: selecting usually leads to setConfig, which
          // replaces config_.
          const auto onSelect = self->config_.onSelect;
          onSelect(id);
        }
      });
    }
    // Exactly one row in the Tab order; the arrow keys reach the others.
    row->setFocusPolicy(section.enabled && tabStop_ == section.id ? Qt::TabFocus : Qt::NoFocus);
    rowsLayout_->addWidget(row);
    row->show();
  }
  rowsLayout_->addStretch(1);

  heading_->setText(current != sections.end() ? current->label : QString());

  // The content, scrolled to its top whenever another section is shown.
  auto* contentColumn = static_cast<QVBoxLayout*>(contentScroll_->widget()->layout());
  // A count of 1 means that only the stretch is there.
  QWidget* shown = contentColumn->count() > 1 ? contentColumn->itemAt(0)->widget() : nullptr;
  if (shown != config_.content) {
    if (shown) {
      contentColumn->removeWidget(shown);
      shown->hide();
      // Deleted later, because the rebuild may have been started by a control inside this very
      // content.
      shown->deleteLater();
    }
    if (config_.content) {
      // Placed before the stretch, which has to stay last.
      contentColumn->insertWidget(0, config_.content);
      config_.content->show();
    }
  }
  // A rebuild for the same section keeps the scroll position, even when its content widget is a
  // new one.
  if (!built_ || builtSelection_ != config_.selectedId) {
    contentScroll_->verticalScrollBar()->setValue(0);
  }

  if (footer_ != config_.footer) {
    if (footer_) {
      footer_->hide();
      footer_->deleteLater();
    }
    footer_ = config_.footer;
    if (footer_) {
      static_cast<QHBoxLayout*>(footerBar_->layout())
          ->addWidget(footer_, 1, Qt::AlignRight | Qt::AlignVCenter);
      footer_->show();
    }
  }
  // Without a footer both the line and the bar are hidden, and the content gets their space.
  footerDivider_->setVisible(footer_ != nullptr);
  footerBar_->setVisible(footer_ != nullptr);

  // Kept for the next build to tell whether the section changed.
  builtSelection_ = config_.selectedId;
  built_ = true;
}

bool MgSettingsLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == rowsColumn_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (handleSidebarKey(key)) {
      // Accepted and filtered, so the key does not go on to the scroll view or the window; unused
      // keys do.
      key->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool MgSettingsLayout::handleSidebarKey(QKeyEvent* event) {
  // Combinations with these modifiers are left to the ancestors. Shift does not count.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    return false;
  }
  std::vector<MgSettingsSectionRow*> enabled;
  for (const MgSettingsSection& section : config_.sections) {
    // build() made a row for each listed section, so the lookup finds one. Disabled rows are left
    // out, and the arrow keys step over them.
    if (section.enabled) enabled.push_back(rowFor(section.id));
  }
  if (enabled.empty()) return false;
  const int count = static_cast<int>(enabled.size());
  const auto at = std::find_if(enabled.begin(), enabled.end(),
                               [](const MgSettingsSectionRow* row) { return row->hasFocus(); });
  const std::optional<int> focused =
      at == enabled.end() ? std::nullopt
                          : std::optional<int>(static_cast<int>(at - enabled.begin()));
  int target;
  switch (event->key()) {
    case Qt::Key_Down:
      // No wrapping: with three rows and the last one focused, Down gives min(3, 2) = 2. Without a
      // focused row Down starts at the first and Up at the last. The key counts as used even when
      // the focus cannot move further.
      target = focused ? std::min(*focused + 1, count - 1) : 0;
      break;
    case Qt::Key_Up:
      target = focused ? std::max(*focused - 1, 0) : count - 1;
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = count - 1;
      break;
    default:
      return false;
  }
  MgSettingsSectionRow* row = enabled[static_cast<std::size_t>(target)];
  // The focus policy limits only Tab and clicks, so a row with NoFocus can still be focused here.
  row->setFocus(Qt::OtherFocusReason);
  revealRow(row);
  return true;
}

void MgSettingsLayout::revealRow(QWidget* row) {
  QScrollBar* bar = sidebarScroll_->verticalScrollBar();
  const int viewport = sidebarScroll_->viewport()->height();
  // In the column's coordinates, which are the same as scroll offsets.
  const QRect box = row->geometry();
  // With a 200 px viewport at 0, a 32 px row at 190 ends at 222 and moves the value to 22. A 250
  // px row at 100 first gives 150, then its own top, 100.
  int value = bar->value();
  // Kept visible at the end of the viewport, then at its start (the start wins for tall rows).
  if (box.bottom() + 1 > value + viewport) value = box.bottom() + 1 - viewport;
  if (box.top() < value) value = box.top();
  value = std::clamp(value, bar->minimum(), bar->maximum());
  // An earlier animation would go on writing its own values to the bar.
  if (scrollAnimation_) scrollAnimation_->stop();
  const int ms = QfMotion::duration(this, 120);
  // With no duration or no distance the value is set directly, without an animation.
  if (ms <= 0 || value == bar->value()) {
    bar->setValue(value);
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(bar->value());
  animation->setEndValue(value);
  animation->setDuration(ms);
  // The animation belongs to the layout, so it guards against a scroll bar that goes away first.
  QPointer<QScrollBar> target(bar);
  connect(animation, &QVariantAnimation::valueChanged, this, [target](const QVariant& v) {
    if (target) target->setValue(v.toInt());
  });
  scrollAnimation_ = animation;
  // The animation deletes itself when it finishes or when the next call stops it.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace vellora::kit
