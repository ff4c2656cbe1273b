#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>

namespace vellora::images {

// The name under which the image cache keeps one decoded image: any value with ==, qHash and a
// text form, wrapped so that keys of different providers share one table. Two keys are equal
// only when they hold the same type and the values are equal. A plain value; any thread.
class ImageKey {
 public:
  ImageKey() = default;

  template <typename T>
  static ImageKey of(T value, QString text) {
    ImageKey key;
    key.holder_ = std::make_shared<const Holder<T>>(std::move(value));
    key.text_ = std::move(text);
    return key;
  }

  bool isNull() const { return !holder_; }
  std::size_t hash() const { return holder_ ? holder_->hash() : 0; }
  const QString& text() const { return text_; }

  friend bool operator==(const ImageKey& a, const ImageKey& b) {
    if (a.holder_ == b.holder_) return true;
    return a.holder_ && b.holder_ && a.holder_->equals(*b.holder_);
  }
  friend std::size_t qHash(const ImageKey& key, std::size_t seed = 0) {
    return qHashMulti(seed, key.hash());
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual bool equals(const Base& other) const = 0;
    virtual std::size_t hash() const = 0;
  };
  template <typename T>
  struct Holder final : Base {
    explicit Holder(T v) : value(std::move(v)) {}
    bool equals(const Base& other) const override {
      const auto* same = dynamic_cast<const Holder<T>*>(&other);
      return same && same->value == value;
    }
    std::size_t hash() const override { return qHashMulti(typeid(T).hash_code(), value); }
    T value;
  };

  std::shared_ptr<const Base> holder_;
  QString text_;
};

}  // namespace vellora::images

template <>
struct std::hash<vellora::images::ImageKey> {
  std::size_t operator()(const vellora::images::ImageKey& key) const noexcept { return key.hash(); }
};
