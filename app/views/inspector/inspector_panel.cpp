/*
 * Shows the details of one item, or a short summary of a selection or section, and loads the
 * slower values in coroutines. setInputs stores the inputs, has startLoads begin what is needed,
 * and calls rebuild with what is known; each load that finishes stores its result and calls
 * rebuild again. Two or more selected keys win over an item, and an item over the section;
 * startLoads and rebuild test this in the same order. Each kind of load has its own generation
 * number, by which a late answer is recognised and dropped.
 */
#include "app/views/inspector/inspector_panel.h"

#include "app/kit/base/day_label_messages.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/chip.h"
#include "app/kit/mg/inspector_property.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/messages/localization_scope.h"
#include "app/l10n/number_format.h"
#include "app/views/grid/count_message.h"
#include "app/views/grid/tile_texts.h"
#include "app/views/inspector/inspector_texts.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellora::views {

namespace {

constexpr int kSummaryPadding = 16;
constexpr int kItemPadding = 12;

const QString kSeparator = QStringLiteral(" · ");

// One row as built, before it becomes a widget.
struct RowSpec {
  QString label;
  QString value;
  std::function<void()> onTap;
  // Set on the file and folder rows, whose values are names and paths rather than translated text.
  bool leftToRight = false;
  // Becomes the widget's object name; an empty one leaves the widget unnamed. It does not count
  // towards the signature in showItem.
  QString key;
};

kit::MgStyledLabel* secondaryLabel(QString text, QWidget* parent) {
  return new kit::MgStyledLabel(
      std::move(text), [](const QWidget* place) { return kit::QfTypography::secondary12(place); },
      parent);
}

}  // namespace

InspectorPanel::InspectorPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("inspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

InspectorPanel::~InspectorPanel() = default;

void InspectorPanel::setInputs(InspectorInputs inputs) {
  inputs_ = std::move(inputs);
  // Comes before the rebuild because startLoads resets the values it is about to load again; the
  // other way round, the old figures would be shown with the new inputs.
  startLoads();
  rebuild();
}

void InspectorPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts follow the language of the scope the panel sits in.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
    // Cleared so that showItem makes its widgets again even where the signature would match: texts
    // such as the albums heading are not part of it.
    itemSignature_.clear();
    if (layout()) rebuild();
  }
}

// ---- loads ----

void InspectorPanel::startLoads() {
  const InspectorInputs& in = inputs_;
  if (in.selectedKeys.size() >= 2) {
    if (in.selectedKeys == selectionSet_) return;
    selectionSet_ = in.selectedKeys;
    QString last;
    for (const QString& key : in.selectedKeys) last = key;
    const QString key = QString::number(in.selectedKeys.size()) + u'|' +
                        *in.selectedKeys.constBegin() + u'|' + last;
    if (key == selectionKey_) return;
    selectionKey_ = key;
    selectionTotal_.reset();
    // Raised even without a library, so that a load still running fails its check after co_await
    // and its total is discarded.
    const quint64 generation = ++selectionGeneration_;
    if (in.library) {
      // QCoro starts the coroutine at the call and lets it run on after its task object is gone,
      // so the task can be dropped here.
      auto loading = loadSelectionTotal(in.selectedKeys, generation);
      Q_UNUSED(loading);
    }
    return;
  }
  if (!in.item) {
    // Returns before sectionSize_ is reset, so a size loaded earlier is kept; sectionSummary tests
    // sectionSizeKnown before it shows one.
    if (in.sectionCount == 0 || !in.sectionSizeKnown) return;
    // Scope "r1/Trips" with 120 items gives "r1/Trips|120", and no scope gives "|120"; a change of
    // either part starts a new load.
    const QString key =
        in.sectionScope.value_or(QString()) + u'|' + QString::number(in.sectionCount);
    if (key == sectionKey_) return;
    sectionKey_ = key;
    sectionSize_.reset();
    const quint64 generation = ++sectionGeneration_;
    if (in.library) {
      auto loading = loadSectionSize(in.sectionScope, generation);
      Q_UNUSED(loading);
    }
    return;
  }
  const QString itemKey = in.item->key();
  if (itemKey != infoKey_) {
    infoKey_ = itemKey;
    info_.reset();
    const quint64 generation = ++infoGeneration_;
    if (in.library) {
      auto loading = loadInfo(itemKey, generation);
      Q_UNUSED(loading);
    }
  }
  // Tracked apart from the info, because presence also depends on its source: one that arrives
  // later, or an entry that changed under the same key, resolves presence again without asking the
  // library.
  if (presenceItem_ != in.item || presenceSource_ != in.cloudPresenceSource) {
    presenceItem_ = in.item;
    presenceSource_ = in.cloudPresenceSource;
    presence_.reset();
    const quint64 generation = ++presenceGeneration_;
    // Without a source the presence stays empty, and the raised generation has already cut off a
    // load from the previous one.
    if (presenceSource_) {
      auto loading = loadPresence(*in.item, generation);
      Q_UNUSED(loading);
    }
  }
}

QCoro::Task<> InspectorPanel::loadInfo(QString key, quint64 generation) {
  // The panel can be deleted while the load waits. This pointer then turns null, which is the one
  // thing the coroutine may test before it touches a member again.
  const QPointer<InspectorPanel> self(this);
  std::optional<LibraryItemInfo> info;
  try {
    auto loading = inputs_.library->loadItemInfo(std::move(key));
    info = co_await std::move(loading);
  } catch (const std::exception&) {
    // Read as an item the index does not know: the rows that need the info are left out.
  }
  // The order matters, since infoGeneration_ is itself a member. If the load for one item started
  // as generation 4 and the user has moved on to another, the member is 5 and the late answer
  // leaves info_ alone.
  if (!self || infoGeneration_ != generation) co_return;
  info_ = std::move(info);
  rebuild();
}

QCoro::Task<> InspectorPanel::loadPresence(library::MediaEntry item, quint64 generation) {
  const QPointer<InspectorPanel> self(this);
  std::optional<MediaCloudState> presence;
  try {
    // The member is read before the first suspension, right after startLoads tested it; later
    // inputs may replace it while this load waits.
    auto resolving = presenceSource_->resolveCloudPresence(std::move(item));
    presence = co_await std::move(resolving);
  } catch (const std::exception&) {
    // A failed presence load counts as no presence.
  }
  if (!self || presenceGeneration_ != generation) co_return;
  presence_ = std::move(presence);
  rebuild();
}

QCoro::Task<> InspectorPanel::loadSelectionTotal(QSet<QString> keys, quint64 generation) {
  const QPointer<InspectorPanel> self(this);
  std::optional<qint64> total;
  try {
    // An error in either the cloud or the local part leaves the total empty, so a partial sum is
    // never shown.
    auto summing = selectionBytes(*inputs_.library, inputs_.cloudSizeForKeys, std::move(keys));
    total = co_await std::move(summing);
  } catch (const std::exception&) {
    // The summary goes on without the size.
  }
  if (!self || selectionGeneration_ != generation) co_return;
  selectionTotal_ = total;
  rebuild();
}

QCoro::Task<> InspectorPanel::loadSectionSize(std::optional<QString> scope, quint64 generation) {
  const QPointer<InspectorPanel> self(this);
  std::optional<qint64> size;
  try {
    auto summing = inputs_.library->sectionSize(std::move(scope));
    size = co_await std::move(summing);
  } catch (const std::exception&) {
    // The summary goes on without the size.
  }
  // Selecting items does not raise this counter, so a section load that ends during a selection
  // still stores its size, ready for when the section summary returns.
  if (!self || sectionGeneration_ != generation) co_return;
  sectionSize_ = size;
  rebuild();
}

// ---- building ----

void InspectorPanel::rebuild() {
  // Built once the panel sits under a localization scope (a parent change builds it again).
  if (!l10n::LocalizationScope::nearest(this)) return;
  const InspectorInputs& in = inputs_;
  if (in.selectedKeys.size() >= 2) {
    showSummary(selectionSummary());
  } else if (!in.item) {
    // A single selected key without an item also ends up here, as only two or more make a
    // selection summary.
    showSummary(in.sectionCount == 0 ? l10n::AppLocalizations::of(this)->nothingSelected()
                                     : sectionSummary());
  } else {
    showItem();
  }
}

QString InspectorPanel::selectionSummary() const {
  const qsizetype count = inputs_.selectedKeys.size();
  QString text = l10n::AppLocalizations::of(this)->itemsSelected(static_cast<int>(count));
  // Left out while the load runs and after one that failed, so the count appears at once and the
  // size joins it later.
  if (selectionTotal_) text += kSeparator + l10n::formatByteSizeAt(*selectionTotal_, this);
  return text;
}

QString InspectorPanel::sectionSummary() const {
  const InspectorInputs& in = inputs_;
  QString text = in.sectionTitle + kSeparator + countMessageAt(in.sectionCount, this);
  if (in.sectionSizeKnown && sectionSize_) {
    text += kSeparator + l10n::formatByteSizeAt(*sectionSize_, this);
  }
  return text;
}

void InspectorPanel::showSummary(const QString& text) {
  itemSignature_.clear();
  // A summary already on screen only gets new text. summary_ is set just while its frame is the
  // content, because showItem clears it.
  if (summary_ && content_) {
    summary_->setText(text);
    return;
  }
  auto* frame = new QWidget;
  frame->setObjectName(QStringLiteral("inspector-summary-frame"));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(kSummaryPadding, kSummaryPadding, kSummaryPadding, kSummaryPadding);
  auto* label = secondaryLabel(text, frame);
  label->setObjectName(QStringLiteral("inspector-summary"));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  column->addWidget(label, 0, Qt::AlignVCenter);
  placeContent(frame);
  summary_ = label;
}

void InspectorPanel::placeContent(QWidget* content) {
  // The old content may be running a tap handler or a control's animation (which reads the
  // theme through its parents): it stays a hidden child until deleted once that has returned.
  if (content_) {
    layout()->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  layout()->addWidget(content);
  content_ = content;
}

QString InspectorPanel::summaryText() const {
  // The parent is compared as well, so text is returned only while the label's own frame is the
  // content.
  return summary_ && content_ && summary_->parent() == content_ ? summary_->text() : QString();
}

QList<std::pair<QString, QString>> InspectorPanel::shownRows() const {
  QList<std::pair<QString, QString>> rows;
  if (!content_ || summary_) return rows;
  for (const kit::InspectorProperty* row : content_->findChildren<kit::InspectorProperty*>()) {
    rows.append({row->labelView()->text(), row->valueView()->text()});
  }
  return rows;
}

void InspectorPanel::showItem() {
  const InspectorInputs& in = inputs_;
  const library::MediaEntry item = *in.item;
  const auto texts = l10n::AppLocalizations::of(this);
  const QString localeName = texts->localeName();
  // Null while the load runs, after it failed and for a key the library cannot resolve, so each
  // row below has to do without it.
  const LibraryItemInfo* info = info_ ? &*info_ : nullptr;
  const MediaCloudState* presence = presence_ ? &*presence_ : nullptr;

  std::vector<RowSpec> rows;
  // 1. File.
  QString name = item.name();
  // "2024/a.jpg" gives "a.jpg". The result also feeds the type label further down.
  if (name.isEmpty() && info) name = info->relativePath.section(u'/', -1);
  if (!name.isEmpty()) {
    std::function<void()> reveal;
    // The row gets an action only when the file can be reached; otherwise the name is shown
    // without one.
    if (info && info->available && in.revealItem) {
      // The handler holds its own copy of the item, so later inputs do not change what it reveals.
      reveal = [reveal = in.revealItem, item] { reveal(item); };
    }
    rows.push_back({texts->inspectorFile(), name, std::move(reveal), true,
                    QStringLiteral("inspector-file-name")});
  }
  // 2. Date, with the capture offset when it is not this computer's at that moment.
  const QDateTime taken = item.takenTime();
  if (taken.isValid()) {
    const kit::RelativeDateFormatter formatter =
        kit::relativeDateFormatterOf(this, in.hourFormat, in.referenceTime);
    const qint64 instant = item.takenAtMs().value_or(taken.toMSecsSinceEpoch());
    // Seconds become minutes to match tzOffsetMin: two hours ahead of UTC is 7200 / 60 = 120. The
    // offset is the one at the capture instant, not now's, because daylight saving time may differ
    // between the two.
    const int localOffset = QDateTime::fromMSecsSinceEpoch(instant).offsetFromUtc() / 60;
    rows.push_back({texts->inspectorDate(),
                    dateWithOffset(formatter.formatDateTime(taken),
                                   info ? info->tzOffsetMin : std::nullopt, localOffset, *texts),
                    {},
                    false,
                    {}});
  }
  // 3. Type, 4. dimensions.
  if (auto type = fileTypeLabel(name, item.mime())) {
    rows.push_back({texts->mediaTypeLabel(), *type, {}, false, {}});
  }
  if (auto dimensions = dimensionsText(item.width(), item.height(), *texts, localeName)) {
    rows.push_back({texts->inspectorDimensions(), *dimensions, {}, false, {}});
  }
  // 5. Size: the file's, else the cloud record's.
  std::optional<qint64> size;
  // Once the info is there its size decides, even if it is 0: the cloud record is not asked, and
  // the test below leaves the row out.
  if (info) {
    size = info->size;
  } else if (in.cloudSizeSource) {
    size = cloudSizeOf(*in.cloudSizeSource, item);
  }
  if (size && *size > 0) {
    rows.push_back({texts->inspectorSize(), l10n::formatByteSizeAt(*size, this), {}, false, {}});
  }
  // 6. Duration.
  if (item.kind() == library::MediaKind::video && item.duration().count() > 0) {
    rows.push_back(
        {texts->inspectorDuration(), formatClockDuration(item.duration()), {}, false, {}});
  }
  // 7. Folder.
  if (info) {
    const QString directory = pathDirectory(*info);
    // The value is built from the root's name, the key from its id: root "Photos" with id "r1" and
    // path "2024/a.jpg" give "Photos/2024" and "r1/2024". A file directly in the root gives just
    // "Photos" and "r1".
    const QString value = directory.isEmpty() ? info->rootName : info->rootName + u'/' + directory;
    const QString folderKey = directory.isEmpty() ? info->rootId : info->rootId + u'/' + directory;
    std::function<void()> open;
    if (in.openFolder) open = [open = in.openFolder, folderKey] { open(folderKey); };
    rows.push_back({texts->inspectorFolder(), value, std::move(open), true,
                    QStringLiteral("inspector-folder")});
  }
  // 8. Where it is.
  if (auto where =
          whereItIs({item.origin(), info, presence, &in.unavailableRoots, localeName}, *texts)) {
    rows.push_back(
        {texts->inspectorLocation(), *where, {}, false, QStringLiteral("inspector-where")});
  }
  // 9. The backup notice of an item deleted from the backup on another device.
  std::optional<QString> keepContentId;
  bool deletedElsewhere = false;
  if (presence && presence->queueRecord &&
      excludedReasonOf(*presence->queueRecord) == database::BackupExclusion::deletedElsewhere) {
    deletedElsewhere = true;
    keepContentId = presence->queueRecord->contentId;
    // The queue record's id comes first, then the item's own. With neither, the button below is
    // still made, but with an empty handler.
    if (!keepContentId) keepContentId = item.contentId();
  }
  // 10. Albums.
  const QList<InspectorAlbum> albums = in.albumsOf ? in.albumsOf(item) : QList<InspectorAlbum>();

  // Widgets are made again only when something shown changed, so that a rebuild with the same
  // content keeps the focus and the scroll position.
  QStringList parts{localeName};
  // A value shown below needs its part in this list, or a change of that value alone would not
  // appear.
  for (const RowSpec& row : rows) {
    // The last field tells whether the row has an action. A file that becomes unavailable thus
    // turns "1" into "0" and gets new widgets although its name is the same.
    parts << row.label + QStringLiteral("\t") + row.value +
                 (row.onTap ? QStringLiteral("\t1") : QStringLiteral("\t0"));
  }
  if (deletedElsewhere) parts << QStringLiteral("keep\t") + keepContentId.value_or(QString());
  for (const InspectorAlbum& album : albums) {
    parts << QStringLiteral("album\t") + QString::number(album.id) + QStringLiteral("\t") +
                 album.name;
  }
  const QString signature = parts.join(QChar(u'\n'));
  // The test of summary_ makes sure that what is kept is an item view and not a summary.
  if (!summary_ && content_ && signature == itemSignature_) return;
  itemSignature_ = signature;

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("inspector-item"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(kItemPadding, kItemPadding, kItemPadding, kItemPadding);
  column->setSpacing(0);
  for (RowSpec& row : rows) {
    // The handlers are moved away here, so the signature, which tests row.onTap, has to be built
    // before this loop.
    auto* property =
        new kit::InspectorProperty(row.label, row.value, std::move(row.onTap), row.leftToRight);
    if (!row.key.isEmpty()) property->setObjectName(row.key);
    column->addWidget(property);
  }
  if (deletedElsewhere) {
    column->addWidget(secondaryLabel(texts->backupTitle(), list));
    column->addSpacing(2);
    auto* notice = new kit::MgStyledLabel(
        texts->deletedFromBackupElsewhere(),
        [](const QWidget* place) { return kit::QfTypography::body14(place); }, list);
    notice->setWordWrap(true);
    column->addWidget(notice);
    column->addSpacing(4);
    std::function<void()> keep;
    if (keepContentId && in.keepInCloud) {
      // The id is copied into the handler, since keepContentId ends with this call while the
      // button lives on.
      keep = [keep = in.keepInCloud, id = *keepContentId] { keep(id); };
    }
    auto* button = new kit::MgButton(texts->keepInCloudAgain(), std::move(keep),
                                     kit::MgButtonKind::secondary, list);
    button->setObjectName(QStringLiteral("inspector-keep-in-cloud"));
    column->addWidget(button, 0, Qt::AlignLeading);
    column->addSpacing(12);
  }
  if (!albums.isEmpty()) {
    auto* heading = secondaryLabel(texts->albumsTitle(), list);
    heading->setObjectName(QStringLiteral("inspector-albums-heading"));
    column->addWidget(heading);
    column->addSpacing(4);
    auto* chips = new QWidget(list);
    auto* wrap = new kit::MgWrapLayout(4, Qt::AlignLeading, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const InspectorAlbum& album : albums) {
      std::function<void()> open;
      if (in.openAlbum) open = [open = in.openAlbum, id = album.id] { open(id); };
      auto* chip = new kit::MgChip(album.name, std::move(open), {}, chips);
      chip->setObjectName(QStringLiteral("inspector-album-") + QString::number(album.id));
      wrap->addWidget(chip);
    }
    column->addWidget(chips);
    column->addSpacing(12);
  }
  // Takes up the spare height, so that short content stays at the top when the scroll area
  // stretches the list.
  column->addStretch(1);
  // The scroll area takes ownership of the list, whose layout has to be in place by now.
  scroll->setWidget(list);

  placeContent(scroll);
  // The null marks the content as an item view for summaryText, shownRows and the signature check;
  // the old label goes with the frame that placeContent has just retired.
  summary_ = nullptr;
}

}  // namespace vellora::views
