#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Ovra {

// Owns one clean-up, most often the end of a subscription. It runs once: at `Dispose` or with the handle.
class [[nodiscard]] Disposable {
 public:
  Disposable() = default;
  explicit Disposable(std::function<void()> cleanUp) : _cleanUp(std::move(cleanUp)) {}
  Disposable(Disposable&& other) noexcept : _cleanUp(std::exchange(other._cleanUp, nullptr)) {}
  Disposable& operator=(Disposable&& other) noexcept;
  ~Disposable() { Dispose(); }

  void Dispose();

  // Gives the clean-up up: a subscription then lasts as long as its source.
  void Detach() { _cleanUp = nullptr; }

 private:
  std::function<void()> _cleanUp;
};

// A bag of disposables that end together, oldest first. One thread at a time.
class CompositeDisposable {
 public:
  CompositeDisposable() = default;
  CompositeDisposable(const CompositeDisposable&) = delete;
  CompositeDisposable& operator=(const CompositeDisposable&) = delete;
  ~CompositeDisposable() { Dispose(); }

  std::size_t Count() const { return _entries.size(); }

  // After `Dispose`, disposes `entry` at once.
  void Add(Disposable entry);

  // Disposes every entry. The bag stays usable.
  void Clear();

  // Disposes every entry and closes the bag.
  void Dispose();

 private:
  std::vector<Disposable> _entries;
  bool _closed = false;
};

}  // namespace Ovra
