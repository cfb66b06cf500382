/*
 * Empties a handle or a bag before it runs what was inside, so that a clean-up which comes back
 * finds nothing left to run.
 */
#include "platform/async/disposable.h"

namespace Ovra {

Disposable& Disposable::operator=(Disposable&& other) noexcept {
  // The old clean-up runs as `previous` dies, with the new one already in place.
  Disposable previous(std::move(other));
  std::swap(_cleanUp, previous._cleanUp);
  return *this;
}

void Disposable::Dispose() {
  if (const auto cleanUp = std::exchange(_cleanUp, nullptr)) cleanUp();
}

void CompositeDisposable::Add(Disposable entry) {
  if (_closed) return entry.Dispose();
  _entries.push_back(std::move(entry));
}

void CompositeDisposable::Clear() {
  for (Disposable& entry : std::exchange(_entries, {})) entry.Dispose();
}

void CompositeDisposable::Dispose() {
  _closed = true;
  Clear();
}

}  // namespace Ovra
