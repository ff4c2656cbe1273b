#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellora::kit {

// A grid's item keys in display order, as the selection reads them. Implementations are
// read-only views that stay valid while a call that was given them runs.
class ItemKeyOrder {
 public:
  virtual ~ItemKeyOrder() = default;
  virtual qsizetype count() const = 0;
  virtual QString keyAt(qsizetype index) const = 0;
  // The index that the grid's key-to-index map gives, or none when the map lacks the key.
  virtual std::optional<qsizetype> mappedIndexOf(const QString& key) const = 0;

  // The mapped index, else the key's position in the list (a linear search), else -1.
  qsizetype indexOf(const QString& key) const;
};

// ItemKeyOrder over a list of keys and a map from key to index, both held by reference: they
// must outlive this view.
class ItemKeyList final : public ItemKeyOrder {
 public:
  ItemKeyList(const QList<QString>& keys, const QHash<QString, qsizetype>& indexOfKey)
      : keys_(keys), indexOfKey_(indexOfKey) {}
  qsizetype count() const override { return keys_.size(); }
  QString keyAt(qsizetype index) const override { return keys_.at(index); }
  std::optional<qsizetype> mappedIndexOf(const QString& key) const override;

 private:
  const QList<QString>& keys_;
  const QHash<QString, qsizetype>& indexOfKey_;
};

// What setSelection keeps of the current selection instead of taking the given value.
struct SelectionKeep {
  bool anchor = false;
  bool focus = false;
};

// The selection of an item grid: the selected keys, the anchor (the fixed end of a range) and
// the focus (the key with the keyboard focus ring, selected or not). changed() is emitted once
// per real change and never otherwise.
//
// The model keeps the set it is given: callers hand over a new set for every change (or the
// current one when nothing was removed) and never change a set once handed over. Qt's sets
// share their data, so keeping one costs nothing. UI thread only.
class SelectionModel : public QObject {
  Q_OBJECT

 public:
  using Keep = SelectionKeep;

  explicit SelectionModel(QObject* parent = nullptr);

  const QSet<QString>& selected() const { return selected_; }
  const std::optional<QString>& anchor() const { return anchor_; }
  const std::optional<QString>& focus() const { return focus_; }

  // Replaces the three fields and notifies, unless the set has the same members and anchor and
  // focus are the same as now.
  void setSelection(QSet<QString> keys, std::optional<QString> anchor = std::nullopt,
                    std::optional<QString> focus = std::nullopt, Keep keep = {});

  // The key alone, as anchor and focus.
  void selectOnly(const QString& key);

  // True when `keys` is not empty and every one of them is selected.
  bool containsAll(const QStringList& keys) const;
  // Adds the keys to the selected set, or removes them from it, and notifies when that changed
  // the set; the anchor and the focus stay as they are.
  void setSelected(const QStringList& keys, bool selected);

  // Selects every key from the anchor (or, without one, the focus) to `key`, both included;
  // the base becomes the anchor and `key` the focus. Without a listed base: selectOnly. A key
  // that is not listed changes nothing.
  void selectRange(const QString& key, const ItemKeyOrder& items);

  // The keyboard step: without extend only the focus moves (the selection stays); with extend
  // the range grows from the anchor, which is first set, silently, to the focus (or the key)
  // when there is none.
  void focusOrExtend(const QString& key, bool extend, const ItemKeyOrder& items);

  // The selection kept while a rubber band is dragged; read and written without notification.
  const std::optional<QSet<QString>>& savedSelection() const { return savedSelection_; }
  void setSavedSelection(std::optional<QSet<QString>> saved) { savedSelection_ = std::move(saved); }

 signals:
  void changed();

 private:
  QSet<QString> selected_;
  std::optional<QString> anchor_;
  std::optional<QString> focus_;
  std::optional<QSet<QString>> savedSelection_;
};

}  // namespace vellora::kit
