/*
 * Builds the errors and turns any caught exception into text for people and logs. The text
 * functions reach the object through `As`, which finds it by rethrowing. `FullTextOf` joins the
 * headline to the trace, and `TraceOf` calls it again for the cause, so a chain of causes is
 * written out to its end.
 */
#include "platform/base/error.h"

#include <utility>

#include "platform/base/format.h"
#include "platform/base/type_name.h"

namespace Ovra {
namespace {

constexpr const char* UnknownError = "Unknown error.";

// The object behind `error` if it is a T. It lives as long as `error` does.
template <class T>
const T* As(const std::exception_ptr& error) {
  // An exception_ptr does not show its object, so it is thrown again and caught by reference. A
  // handler also takes derived types: an IoError is found as an `Error`.
  try {
    std::rethrow_exception(error);
  } catch (const T& typed) {
    return &typed;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

Error::Error(const std::string& message, std::exception_ptr cause, std::source_location origin)
    : std::runtime_error(message), _cause(std::move(cause)), _origin(origin) {}

std::span<const std::string> Error::Places() const noexcept {
  return _places ? std::span<const std::string>(*_places) : std::span<const std::string>();
}

void Error::AddPlace(std::string place) {
  // Builds a new list instead of changing the shared one, so copies of this error keep theirs. If
  // memory runs out, `_places` is still as it was.
  auto places =
      _places ? std::make_shared<std::vector<std::string>>(*_places) : std::make_shared<std::vector<std::string>>();
  places->push_back(std::move(place));
  _places = std::move(places);
}

ArgumentError::ArgumentError(const std::string& message, std::string paramName, std::source_location origin)
    : Error(message, nullptr, origin), _paramName(std::move(paramName)) {}

ArgumentNullError::ArgumentNullError(const std::string& paramName, std::source_location origin)
    : ArgumentError(Format("The argument '{}' is missing.", paramName), paramName, origin) {}

ArgumentOutOfRangeError::ArgumentOutOfRangeError(const std::string& message, std::string paramName,
                                                 std::int64_t actualValue, std::source_location origin)
    : ArgumentError(message, std::move(paramName), origin), _actualValue(actualValue) {}

CancelledError::CancelledError(std::source_location origin) : Error("The operation was cancelled.", nullptr, origin) {}

void ThrowIfCancelled(const std::stop_token& stop, std::source_location origin) {
  // `origin` defaults to the caller's line, so the error points there and not here.
  if (stop.stop_requested()) throw CancelledError(origin);
}

bool IsCancellation(const std::exception_ptr& error) { return As<CancelledError>(error) != nullptr; }

std::string MessageOf(const std::exception_ptr& error) {
  const auto* known = As<std::exception>(error);
  return known ? known->what() : UnknownError;
}

std::string HeadlineOf(const std::exception_ptr& error) {
  const auto* known = As<std::exception>(error);
  // `typeid` of the object gives its dynamic type, so the headline names IoError rather than
  // std::exception.
  return known ? Format("{}: {}", ShortTypeName(typeid(*known)), known->what()) : UnknownError;
}

std::string TraceOf(const std::exception_ptr& error) {
  const auto* ours = As<Error>(error);
  if (!ours) return {};

  std::string trace;
  // Gives "parameter size" for a plain argument error, and "parameter count = 12" where the value
  // is known.
  if (const auto* argument = dynamic_cast<const ArgumentError*>(ours)) {
    const auto* range = dynamic_cast<const ArgumentOutOfRangeError*>(ours);
    trace = Format("  parameter {}{}\n", argument->ParamName(), range ? Format(" = {}", range->ActualValue()) : "");
  }
  trace += Format("  at {}:{}", ours->Origin().file_name(), ours->Origin().line());
  for (const std::string& place : ours->Places()) trace += "\n  " + place;
  // A foreign cause ends the chain, as it has a headline but no trace.
  if (ours->Cause()) trace += "\ncaused by " + FullTextOf(ours->Cause());
  return trace;
}

std::string FullTextOf(const std::exception_ptr& error) {
  const std::string trace = TraceOf(error);
  // The trace of one of our errors holds at least its origin, so an empty one means a foreign
  // exception.
  return trace.empty() ? HeadlineOf(error) : HeadlineOf(error) + '\n' + trace;
}

}  // namespace Ovra
