#pragma once

#include <cstdint>
#include <utility>

namespace Assets::AOTScript::UI {

enum class PopupCloseReason : std::int32_t {
  Confirmed = 0,
  Cancelled = 1,
  ExternalClose = 2,  // Closed or reopened without an answer of its own.
  Destroyed = 3,      // Destroyed without an answer and without its close step.
  OpenFailed = 4,     // No popup was made, or it was never opened.
};

// How a popup ended, and its answer if it was confirmed.
template <class TResult>
class PopupResult {
 public:
  PopupResult(bool confirmed, TResult value, PopupCloseReason reason)
      : _confirmed(confirmed), _value(std::move(value)), _reason(reason) {}

  static PopupResult Confirm(TResult value) { return {true, std::move(value), PopupCloseReason::Confirmed}; }
  static PopupResult Cancel() { return Unconfirmed(PopupCloseReason::Cancelled); }
  static PopupResult ExternalClose() { return Unconfirmed(PopupCloseReason::ExternalClose); }
  static PopupResult Destroyed() { return Unconfirmed(PopupCloseReason::Destroyed); }
  static PopupResult OpenFailed() { return Unconfirmed(PopupCloseReason::OpenFailed); }

  bool Confirmed() const { return _confirmed; }

  // Value-initialised unless confirmed.
  const TResult& Value() const { return _value; }

  PopupCloseReason Reason() const { return _reason; }

  bool operator==(const PopupResult&) const = default;

 private:
  static PopupResult Unconfirmed(PopupCloseReason reason) { return {false, TResult(), reason}; }

  bool _confirmed;
  TResult _value;
  PopupCloseReason _reason;
};

}  // namespace Assets::AOTScript::UI
