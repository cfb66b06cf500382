#pragma once

#include <string>
#include <utility>

// The immutable values that the events of `AppStoreIapBridge` carry.
namespace Assets::AOTScript::SDK::AppStore {

class AppStoreInitializeResult {
 public:
  AppStoreInitializeResult(bool isSuccess, std::string message) : _isSuccess(isSuccess), _message(std::move(message)) {}

  bool IsSuccess() const { return _isSuccess; }
  const std::string& Message() const { return _message; }

 private:
  bool _isSuccess;
  std::string _message;
};

class AppStorePurchaseResult {
 public:
  AppStorePurchaseResult(bool isSuccess, std::string receipt, std::string transactionId, bool isCancelled,
                         std::string errorMessage, std::string productId)
      : _isSuccess(isSuccess),
        _receipt(std::move(receipt)),
        _transactionId(std::move(transactionId)),
        _isCancelled(isCancelled),
        _errorMessage(std::move(errorMessage)),
        _productId(std::move(productId)) {}

  bool IsSuccess() const { return _isSuccess; }
  const std::string& Receipt() const { return _receipt; }
  const std::string& TransactionId() const { return _transactionId; }
  bool IsCancelled() const { return _isCancelled; }
  const std::string& ErrorMessage() const { return _errorMessage; }
  const std::string& ProductId() const { return _productId; }

 private:
  bool _isSuccess;
  std::string _receipt;
  std::string _transactionId;
  bool _isCancelled;
  std::string _errorMessage;
  std::string _productId;
};

}  // namespace Assets::AOTScript::SDK::AppStore
