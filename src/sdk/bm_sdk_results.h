#pragma once

#include <string>
#include <utility>

// The immutable values that the events of `BmSdkBridge` carry. A code is 0 for success, -1 for a failure inside the
// bridge or an answer without a code, and otherwise the SDK's own.
namespace Assets::AOTScript::SDK::Brenmoor {

class BmSdkResult {
 public:
  BmSdkResult(int code, std::string message) : _code(code), _message(std::move(message)) {}

  static BmSdkResult Success(std::string message) { return {0, std::move(message)}; }
  static BmSdkResult Failure(int code, std::string message) { return {code, std::move(message)}; }

  int Code() const { return _code; }
  const std::string& Message() const { return _message; }
  bool IsSuccess() const { return _code == 0; }

 private:
  int _code;
  std::string _message;
};

class BmSdkLoginInfo {
 public:
  BmSdkLoginInfo() = default;
  BmSdkLoginInfo(std::string userId, std::string userName, std::string token)
      : _userId(std::move(userId)), _userName(std::move(userName)), _token(std::move(token)) {}

  const std::string& UserId() const { return _userId; }
  const std::string& UserName() const { return _userName; }

  // A secret: keep it out of the log.
  const std::string& Token() const { return _token; }

 private:
  std::string _userId;
  std::string _userName;
  std::string _token;
};

class BmSdkPayResult {
 public:
  BmSdkPayResult(int code, std::string message, bool isCancelled, std::string cpOrderNumber, std::string payOrderNumber)
      : _code(code),
        _message(std::move(message)),
        _isCancelled(isCancelled),
        _cpOrderNumber(std::move(cpOrderNumber)),
        _payOrderNumber(std::move(payOrderNumber)) {}

  int Code() const { return _code; }
  const std::string& Message() const { return _message; }
  bool IsCancelled() const { return _isCancelled; }

  // The game's number of the order. It is inferred and can be empty, so confirm it with the game's server: see
  // `BmSdkBridge::Pay`.
  const std::string& CpOrderNumber() const { return _cpOrderNumber; }

  // The SDK's number of the order, which the Android SDK does not tell.
  const std::string& PayOrderNumber() const { return _payOrderNumber; }

  bool IsSuccess() const { return _code == 0; }

 private:
  int _code;
  std::string _message;
  bool _isCancelled;
  std::string _cpOrderNumber;
  std::string _payOrderNumber;
};

// A call of the listener that the bridge does not know.
class BmSdkUnknownCallback {
 public:
  BmSdkUnknownCallback(std::string methodName, std::string arguments)
      : _methodName(std::move(methodName)), _arguments(std::move(arguments)) {}

  const std::string& MethodName() const { return _methodName; }

  // Their texts, joined by ", ".
  const std::string& Arguments() const { return _arguments; }

 private:
  std::string _methodName;
  std::string _arguments;
};

}  // namespace Assets::AOTScript::SDK::Brenmoor
