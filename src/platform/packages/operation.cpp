/*
 * Turns the outcome of a task into the final state of an operation, where the first ending wins
 * and later ones are ignored.
 */
#include "platform/packages/operation.h"

namespace Ovra {

void Operation::Follow(Task<> work) {
  _status = OperationStatus::Processing;
  EndWith(shared_from_this(), std::move(work)).Forget();
}

// Static, with `self` as a parameter, so the coroutine's own frame keeps the operation alive.
Task<> Operation::EndWith(std::shared_ptr<Operation> self, Task<> work) {
  std::exception_ptr error;
  try {
    co_await work;
  } catch (...) {
    error = std::current_exception();
  }
  self->End(error);
}

void Operation::End(const std::exception_ptr& error) {
  if (IsDone()) return;
  _status = error ? OperationStatus::Failed : OperationStatus::Succeeded;
  if (error) _errorText = MessageOf(error);
  if (error && IsCancellation(error)) {
    _completion.TrySetCancelled();
    return;
  }
  OnDone();
  _completion.TrySetResult();
}

}  // namespace Ovra
