#pragma once

#include <exception>
#include <memory>
#include <string>

#include "platform/async/completion_source.h"

namespace Ovra {

enum class OperationStatus { None, Processing, Succeeded, Failed };

// Long work of the package library. It reports a failure by its status and error text, and runs to its end whether or
// not anyone waits for it or holds it. Always held in a `std::shared_ptr`. Main thread only.
class Operation : public std::enable_shared_from_this<Operation> {
 public:
  Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  virtual ~Operation() = default;

  OperationStatus Status() const { return _status; }
  bool Succeeded() const { return _status == OperationStatus::Succeeded; }
  bool IsDone() const { return Succeeded() || _status == OperationStatus::Failed; }

  // Empty unless it has failed.
  const std::string& ErrorText() const { return _errorText; }

  // Ends once the operation is done, whichever way. Only quitting fails it, with CancelledError.
  Task<> Completion() const { return _completion.GetTask(); }

 protected:
  // Processing until `work` ends, and then its outcome, unless the operation has ended in the meantime.
  void Follow(Task<> work);

  // Succeeds without an error. Waiters resume inside the call. Does nothing once the operation is done.
  void End(const std::exception_ptr& error);

 private:
  friend class Package;

  static Task<> EndWith(std::shared_ptr<Operation> self, Task<> work);

  // Called with the status final, before the waiters resume. Not when quitting has cut the work short.
  virtual void OnDone() {}

  OperationStatus _status = OperationStatus::None;
  std::string _errorText;
  CompletionSource<> _completion;
};

}  // namespace Ovra
