#include "platform/io/web_thread.h"

#include <curl/curl.h>
#include <pthread.h>

#include <array>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/engine.h"
#include "platform/io/curl_library.h"

namespace Ovra::Detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long MaxRedirects = 10;
constexpr long ReceiveBufferSize = 128 << 10;
constexpr long MaxIdleConnections = 32;
constexpr int LimitCheckMilliseconds = 100;
constexpr int IdleMilliseconds = 60'000;

std::string UrlToSend(const WebRequestOptions& options) {
  // libcurl would guess a missing scheme, stop reading at a zero, and refuse a blank.
  const std::string& url = options.url;
  const bool allowed = IsHttpUrl(url) || (options.allowFile && HasScheme(url, "file"));
  if (!allowed || url.find('\0') != std::string::npos) throw FormatError("The URL is not an http or https URL.");
  return ReplaceAll(url, " ", "%20");
}

std::string HeaderLine(const std::string& name, const std::string& value) {
  constexpr std::string_view LineEnds("\r\n\0", 3);
  if (name.empty() || name.find_first_of(" \t:;") != std::string::npos ||
      (name + value).find_first_of(LineEnds) != std::string::npos) {
    throw FormatError("A request header has a line break or an invalid name.");
  }
  return IsBlank(value) ? name + ";" : name + ": " + value;  // To libcurl, "name:" means "leave it out".
}

// One exchange while libcurl works on it.
class Transfer {
 public:
  // Throws if the request cannot be sent.
  explicit Transfer(std::shared_ptr<WebExchange> exchange) : _exchange(std::move(exchange)) {
    if (!_easy) throw IoError("Cannot create a web request.");
    SetRequest();
    SetLimits();
    SetCallbacks();
  }

  CURL* Handle() const { return _easy.get(); }
  WebExchange& Exchange() const { return *_exchange; }

  // Whether its request has had a response, or wants none.
  bool IsOver() const { return _exchange->IsDone() || _exchange->IsAborted(); }

  // A look-up cannot be cancelled, and libcurl waits for it wherever a transfer ends.
  bool IsLookingUp() const { return _isLookingUp; }

  // Not left to libcurl, whose time-out would wait for a look-up.
  void FinishIfOverdue() {
    if (HasPassed(Options().timeout, _start)) {
      _refusal = Format("The request has timed out after {} milliseconds.", Options().timeout.count());
    } else if (HasPassed(Options().stallLimit, _lastSignOfLife)) {
      _refusal = "The transfer has stalled.";
    } else {
      return;
    }
    Finish(CURLE_OPERATION_TIMEDOUT);
  }

  void Finish(CURLcode result) { _exchange->Finish(Conclude(result)); }

 private:
  const WebRequestOptions& Options() const { return _exchange->Options(); }

  static bool HasPassed(std::chrono::milliseconds limit, Clock::time_point since) {
    return limit.count() > 0 && Clock::now() - since > limit;
  }

  WebResponse Conclude(CURLcode result) {
    const int status = Status();
    // An error status says more than whatever happened to its body.
    if (!_awaitsHeaders && IsErrorStatus(status) && (result == CURLE_OK || status >= 400)) {
      return {WebOutcome::HttpError, status, Format("HTTP status {}", status), std::move(_body)};
    }
    if (result != CURLE_OK) {
      if (_refusal.empty()) _refusal = _errorText[0] ? _errorText.data() : curl_easy_strerror(result);
      return {.status = status, .error = _refusal};
    }
    if (_awaitsHeaders) return {.status = status, .error = "The answer ended inside its headers."};
    return {WebOutcome::Success, status, "", std::move(_body)};
  }

  void Set(CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(Handle(), option, value);
    if (result != CURLE_OK) throw IoError(Format("Cannot set up a web request: {}", curl_easy_strerror(result)));
  }

  void SetRequest() {
    Set(CURLOPT_URL, UrlToSend(Options()).c_str());
    for (const auto& [name, value] : Options().headers) Append(_headers, HeaderLine(name, value));
    if (const auto& body = Options().postBody) {
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      Set(CURLOPT_POSTFIELDS, body->data());
      Append(_headers, "Expect:");  // Saves a round trip before a large body.
      UseNewConnectionsOnly();
    }
    Set(CURLOPT_HTTPHEADER, _headers.get());
  }

  // libcurl sends a request again if a reused connection closes without an answer. Its own option against reuse does
  // not hold after a redirect, so the transfer gets a pool to itself, and that stays empty.
  void UseNewConnectionsOnly() {
    _ownPool.reset(curl_share_init());
    if (curl_share_setopt(_ownPool.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK) {
      throw IoError("Cannot create a web request.");
    }
    Set(CURLOPT_SHARE, _ownPool.get());
    Set(CURLOPT_FORBID_REUSE, 1L);
    // HTTP/2 gains nothing here, and on a new connection libcurl can take an early, empty answer for a stream error.
    Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  }

  void SetLimits() {
    Set(CURLOPT_PROTOCOLS_STR, Options().allowFile ? "http,https,file" : "http,https");
    Set(CURLOPT_REDIR_PROTOCOLS_STR, HasScheme(Options().url, "https") ? "https" : "http,https");
    Set(CURLOPT_FOLLOWLOCATION, 1L);
    Set(CURLOPT_MAXREDIRS, MaxRedirects);
    RequireTrustedPeer(Handle());
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_BUFFERSIZE, ReceiveBufferSize);
  }

  void SetCallbacks() {
    Set(CURLOPT_ERRORBUFFER, _errorText.data());
    Set(CURLOPT_RESOLVER_START_FUNCTION, &OnLookUp);
    Set(CURLOPT_RESOLVER_START_DATA, this);
    Set(CURLOPT_SOCKOPTFUNCTION, &OnSocket);
    Set(CURLOPT_SOCKOPTDATA, this);
    Set(CURLOPT_PREREQFUNCTION, &OnConnected);
    Set(CURLOPT_PREREQDATA, this);
    Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(CURLOPT_HEADERDATA, this);
    Set(CURLOPT_WRITEFUNCTION, &OnBody);
    Set(CURLOPT_WRITEDATA, this);
  }

  int Status() const {
    long status = 0;
    curl_easy_getinfo(Handle(), CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }

  static bool IsErrorStatus(int status) { return status >= 300; }

  static int OnLookUp(void*, void*, void* self) noexcept {
    static_cast<Transfer*>(self)->_isLookingUp = true;
    return 0;
  }

  static int OnSocket(void* self, curl_socket_t, curlsocktype) noexcept {
    static_cast<Transfer*>(self)->_isLookingUp = false;
    return CURL_SOCKOPT_OK;
  }

  // Before each request goes out, those of redirects included.
  static int OnConnected(void* self, char*, char*, int, int) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer._isLookingUp = false;  // For a SOCKS proxy, the look-up comes after the socket.
    transfer._awaitsHeaders = !transfer._isFile;
    return transfer.IsOver() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  // libcurl takes a close inside the headers for the end of an empty answer.
  static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* self) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    const bool isEmptyLine = TrimEnd({data, size}, "\r\n").empty();
    if (isEmptyLine && transfer.Status() >= 200) transfer._awaitsHeaders = false;
    return size;
  }

  static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    try {
      transfer.Receive(AsBytes({data, size}));
      return size;
    } catch (...) {
      transfer._refusal = MessageOf(std::current_exception());
      return CURL_WRITEFUNC_ERROR;
    }
  }

  void Receive(ByteView piece) {
    _received += piece.size();
    if (_received > Options().maxBodySize) {
      throw InvalidDataError(Format("The body is longer than {} bytes.", Options().maxBodySize));
    }
    if (Options().sink && !IsErrorStatus(Status())) {
      _exchange->FeedSink(piece);
    } else {
      _body.insert(_body.end(), piece.begin(), piece.end());
    }
    _lastSignOfLife = Clock::now();
  }

  const std::shared_ptr<WebExchange> _exchange;
  const bool _isFile = HasScheme(Options().url, "file");
  bool _isLookingUp = false;
  bool _awaitsHeaders = false;
  Bytes _body;
  std::uint64_t _received = 0;
  const Clock::time_point _start = Clock::now();
  Clock::time_point _lastSignOfLife = _start;
  std::string _refusal;  // Why this side ended the transfer.
  std::array<char, CURL_ERROR_SIZE> _errorText{};
  CurlList _headers;
  std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)> _ownPool{nullptr, &curl_share_cleanup};
  // Last, because it borrows the members above.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> _easy{curl_easy_init(), &curl_easy_cleanup};
};

class WebThread {
 public:
  WebThread() {
    if (!_multi) throw IoError("Cannot start the web thread.");
    curl_multi_setopt(_multi.get(), CURLMOPT_MAXCONNECTS, MaxIdleConnections);
    _thread = std::jthread([this](const std::stop_token& stop) { Run(stop); });
  }

  void Submit(std::shared_ptr<WebExchange> exchange) {
    _submitted.With([&](Exchanges& submitted) { submitted.push_back(std::move(exchange)); });
    Wake();
  }

  void Wake() { curl_multi_wakeup(_multi.get()); }

 private:
  using Exchanges = std::vector<std::shared_ptr<WebExchange>>;

  void Run(const std::stop_token& stop) {
    BlockBrokenPipeSignal();
    const std::stop_callback onStop(stop, [this] { Wake(); });
    while (!stop.stop_requested()) {
      for (const auto& exchange : TakeSubmitted()) Begin(exchange);
      int running = 0;
      curl_multi_perform(_multi.get(), &running);
      FinishCompleted();
      DropAbortedAndOverdue();
      curl_multi_poll(_multi.get(), nullptr, 0, running > 0 ? LimitCheckMilliseconds : IdleMilliseconds, nullptr);
    }
    while (!_transfers.empty()) Remove(_transfers.begin()->first)->Exchange().Abandon();
    for (const auto& exchange : TakeSubmitted()) exchange->Abandon();
  }

  // A TLS library may write to a closed socket without asking the system to keep quiet about it.
  static void BlockBrokenPipeSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  }

  Exchanges TakeSubmitted() {
    return _submitted.With([](Exchanges& submitted) { return std::exchange(submitted, {}); });
  }

  void Begin(const std::shared_ptr<WebExchange>& exchange) {
    if (exchange->IsAborted()) return;
    try {
      auto transfer = std::make_unique<Transfer>(exchange);
      CURL* const handle = transfer->Handle();
      const CURLMcode result = curl_multi_add_handle(_multi.get(), handle);
      if (result != CURLM_OK) throw IoError(curl_multi_strerror(result));
      _transfers.emplace(handle, std::move(transfer));
    } catch (const std::exception& error) {
      exchange->Finish({.error = error.what()});
    }
  }

  void FinishCompleted() {
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(_multi.get(), &remaining)) {
      const CURLcode result = message->data.result;  // Removing the handle frees the message.
      Remove(message->easy_handle)->Finish(result);
    }
  }

  // One that is in a look-up stays until that ends, so that it holds up no other. It sends nothing any more.
  void DropAbortedAndOverdue() {
    for (auto next = _transfers.begin(); next != _transfers.end();) {
      const auto& [handle, transfer] = *next++;
      if (!transfer->IsOver()) transfer->FinishIfOverdue();
      if (transfer->IsOver() && !transfer->IsLookingUp()) Remove(handle);
    }
  }

  std::unique_ptr<Transfer> Remove(CURL* handle) {
    curl_multi_remove_handle(_multi.get(), handle);
    return std::move(_transfers.extract(handle).mapped());
  }

  const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> _multi{curl_multi_init(), &curl_multi_cleanup};
  Synchronized<Exchanges> _submitted;
  std::map<CURL*, std::unique_ptr<Transfer>> _transfers;  // The thread's own.
  std::jthread _thread;                                   // Last, so that it is joined first.
};

// Starts the thread on demand, and ends it at quit.
class WebService {
 public:
  WebService() {
    Engine::JoiningThreads().Subscribe([this] { Close(); }).Detach();
  }

  // False once the application quits.
  bool TrySubmit(std::shared_ptr<WebExchange> exchange) {
    Lock lock(_mutex);
    if (Application::IsQuitting()) return false;
    if (!_thread) {
      InitializeCurl();
      _thread = std::make_unique<WebThread>();
    }
    _thread->Submit(std::move(exchange));
    return true;
  }

  void Wake() {
    Lock lock(_mutex);
    if (_thread) _thread->Wake();
  }

 private:
  void Close() {
    std::unique_ptr<WebThread> thread;  // Joined outside the lock.
    Lock lock(_mutex);
    thread = std::move(_thread);
  }

  Mutex _mutex;
  std::unique_ptr<WebThread> _thread OVRA_GUARDED_BY(_mutex);
};

WebService& TheWebService() {
  static auto& service = *new WebService;
  return service;
}

}  // namespace

void SubmitToWebThread(std::shared_ptr<WebExchange> exchange) {
  if (!TheWebService().TrySubmit(exchange)) exchange->Abandon();
}

void WakeWebThread() { TheWebService().Wake(); }

}  // namespace Ovra::Detail
