#pragma once

#include <cstdint>
#include <memory>

#include "platform/async/task.h"

namespace Ovra {

// Requests that take effect in the order in which they were made, whatever order they are ready in, so that the later
// one wins. One that replaces what was there waits for no earlier one, and once it is in effect, the earlier ones that
// are not yet are overtaken: they never take effect. Any other waits until each earlier one has taken effect, ended or
// been overtaken. Only the request whose turn has come is woken. A waiter resumes inside the call that lets it go on,
// or, where a waiter resumed so makes that call, once that one waits or ends: a chain of turns leaves the stack flat.
// Main thread only.
class RequestOrder {
 public:
  // The place of one request. It ends when it is destroyed, and then lets the later ones go on.
  class Turn {
   public:
    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn() { End(); }

    // Ends once the request may take effect. False if a later one has overtaken it, or if this turn ends first.
    Task<bool> Come() const;

    // Marks the request as in effect, and lets the later ones go on.
    void TakeEffect();

   private:
    friend class RequestOrder;
    struct State;

    Turn(std::shared_ptr<State> state, std::uint64_t number, bool replaces);
    void End();

    std::shared_ptr<State> _state;  // Null once it has ended.
    std::uint64_t _number;
    bool _replaces;
  };

  RequestOrder();

  // Comes after every turn taken so far.
  Turn Take(bool replaces);

 private:
  std::shared_ptr<Turn::State> _state;
};

}  // namespace Ovra
