#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <source_location>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace Ovra {

// The root of everything Ovra throws, and the plain error itself. `what()` is the bare message.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::exception_ptr cause = nullptr,
                 std::source_location origin = std::source_location::current());

  const std::exception_ptr& Cause() const noexcept { return _cause; }
  const std::source_location& Origin() const noexcept { return _origin; }

  // Where the error passed on its way out, innermost first, such as "in the opening of Game::Login": lines that the
  // code which raised it could not know. They follow its origin in its trace.
  std::span<const std::string> Places() const noexcept;

  // For the failing path: whoever has caught the error adds where it passed, on that thread, before handing it on.
  // Copies made before keep the places they had; callers that share one error, as the waiters of one task do, share
  // its places.
  void AddPlace(std::string place);

 private:
  std::exception_ptr _cause;
  std::source_location _origin;
  std::shared_ptr<const std::vector<std::string>> _places;  // Shared, so that copying the error never throws.
};

// A caller passed a value that the operation does not accept.
class ArgumentError : public Error {
 public:
  ArgumentError(const std::string& message, std::string paramName,
                std::source_location origin = std::source_location::current());

  const std::string& ParamName() const noexcept { return _paramName; }

 private:
  std::string _paramName;
};

class ArgumentNullError : public ArgumentError {
 public:
  explicit ArgumentNullError(const std::string& paramName,
                             std::source_location origin = std::source_location::current());
};

class ArgumentOutOfRangeError : public ArgumentError {
 public:
  ArgumentOutOfRangeError(const std::string& message, std::string paramName, std::int64_t actualValue,
                          std::source_location origin = std::source_location::current());

  std::int64_t ActualValue() const noexcept { return _actualValue; }

 private:
  std::int64_t _actualValue;
};

// The operation was asked to stop, or the application is quitting.
class CancelledError : public Error {
 public:
  explicit CancelledError(std::source_location origin = std::source_location::current());
};

// The call is not possible in the present state.
class InvalidOperationError : public Error {
 public:
  using Error::Error;
};

// Bytes from a file or a peer are not what they must be.
class InvalidDataError : public Error {
 public:
  using Error::Error;
};

// A text does not parse.
class FormatError : public Error {
 public:
  using Error::Error;
};

// The operating system refused to read or write.
class IoError : public Error {
 public:
  using Error::Error;
};

class CryptographicError : public Error {
 public:
  using Error::Error;
};

class KeyNotFoundError : public Error {
 public:
  using Error::Error;
};

class NotSupportedError : public Error {
 public:
  using Error::Error;
};

class NullReferenceError : public Error {
 public:
  using Error::Error;
};

class OverflowError : public Error {
 public:
  using Error::Error;
};

void ThrowIfCancelled(const std::stop_token& stop, std::source_location origin = std::source_location::current());

// Only inside a handler: adds the text that `place` gives to the error being handled, if it is one of ours. Should that
// fail, the error goes on as it was, rather than another taking its place.
template <std::invocable Place>
void AddPlaceToCurrentError(Place&& place) noexcept {
  try {
    throw;
  } catch (Error& error) {
    try {
      error.AddPlace(std::forward<Place>(place)());
    } catch (...) {  // NOLINT(bugprone-empty-catch)
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): a foreign error has no places.
  }
}

// The functions below take any exception, also a foreign one, but no null pointer.

bool IsCancellation(const std::exception_ptr& error);

// The bare message.
std::string MessageOf(const std::exception_ptr& error);

// Kind and message on one line, such as "IoError: The disk is full."
std::string HeadlineOf(const std::exception_ptr& error);

// The lines that follow the headline: parameter, origin and causes. May be empty.
std::string TraceOf(const std::exception_ptr& error);

// Headline and trace.
std::string FullTextOf(const std::exception_ptr& error);

}  // namespace Ovra
