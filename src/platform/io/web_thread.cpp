#include "platform/io/web_thread.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/base/immortal.h"
#include "platform/base/mutex.h"
#include "platform/base/text.h"
#include "platform/base/uri.h"
#include "platform/engine/engine.h"
#include "platform/io/connect_race.h"
#include "platform/io/content_decoder.h"
#include "platform/io/curl_library.h"
#include "platform/io/name_lookup.h"
#include "platform/io/thread.h"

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

// Where a request goes, as libcurl reads its URL.
struct Origin {
  std::string scheme;
  std::string host;  // Lower case, and an IPv6 address without its brackets.
  int port = 0;

  static Origin Of(std::string_view url) {
    const std::optional<Uri> uri = Uri::Parse(url);
    if (!uri) return {};
    const int port = uri->port != 0 ? uri->port : uri->scheme == "https" ? 443 : 80;
    return {uri->scheme, ToLower(Trim(uri->host, "[]")), port};
  }

  // Not for a file, nor for an address, which libcurl reads as it stands.
  bool NeedsLookUp() const { return scheme != "file" && !host.empty() && !NameLookUp::IsAddress(host); }

  bool operator==(const Origin&) const = default;
};

// The connections that libcurl keeps for the requests made under one configuration of the name servers, and the
// addresses that they were given. A change of network leaves the sockets of the old one dead, or leading where a name
// no longer does, so a change begins a new pool, and the old one closes its connections once the last request that
// has it ends. The web thread's own.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::uint64_t configuration) : _configuration(configuration) {
    for (const curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS}) {
      if (!_share || curl_share_setopt(_share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK) {
        throw IoError("Cannot create a web request.");
      }
    }
  }

  CURLSH* Handle() const { return _share.get(); }

  // The count of the configuration's changes up to the one that it serves.
  std::uint64_t Configuration() const { return _configuration; }

 private:
  const std::uint64_t _configuration;
  const std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)> _share{curl_share_init(), &curl_share_cleanup};
};

// The handle of one request, set up by the policy that every request follows: only http and https, and from https
// only to https; TLS peers verified; no proxy; redirects followed, with credentials kept for the first origin; a POST
// on a connection of its own; a name looked up for it whenever no kept connection serves it. Owns what the handle
// borrows.
class Request {
 public:
  // Throws if the request cannot be sent. Unless it posts, it may go on a connection that `pool` keeps.
  Request(const WebRequestOptions& options, std::shared_ptr<ConnectionPool> pool) : _options(options) {
    if (!_easy) throw IoError("Cannot create a web request.");
    Set(CURLOPT_URL, UrlToSend(options).c_str());
    SetHeaders(false);
    if (const auto& body = options.postBody) {
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
      Set(CURLOPT_POSTFIELDS, body->data());
      UseNewConnectionsOnly();
    } else {
      UsePool(std::move(pool));
    }
    SetLimits();
  }

  CURL* Handle() const { return _easy.get(); }

  void Set(CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(Handle(), option, value);
    if (result != CURLE_OK) throw IoError(Format("Cannot set up a web request: {}", curl_easy_strerror(result)));
  }

  void UseAddresses(const Origin& origin, const std::vector<std::string>& addresses) {
    Detail::UseAddresses(Handle(), _addresses, origin.host, origin.port, addresses);
  }

  // Goes on, as a request of its own, from the redirect to `url` at which libcurl stopped, after `redirects` of them.
  void Redirect(const std::string& url, std::string_view method, long redirects) {
    _redirectsLeft -= redirects;
    Set(CURLOPT_MAXREDIRS, _redirectsLeft);
    if (method == "GET") Set(CURLOPT_HTTPGET, 1L);
    if (Origin::Of(url) != _first) SetHeaders(true);
    Set(CURLOPT_URL, url.c_str());
  }

 private:
  void SetHeaders(bool withoutCredentials) {
    _headers.reset();
    for (const auto& [name, value] : _options.headers) {
      if (!withoutCredentials || !(EqualsIgnoreCase(name, "Authorization") || EqualsIgnoreCase(name, "Cookie"))) {
        Append(_headers, HeaderLine(name, value));
      }
    }
    if (_options.postBody) Append(_headers, "Expect:");  // Saves a round trip before a large body.
    Set(CURLOPT_HTTPHEADER, _headers.get());
  }

  // libcurl looks in its cache of addresses before it asks for a name, and would go to the address that an earlier
  // request to the host was given, past the race and the notice that it wants a connection. So what others left of
  // the host goes first: the request asks whenever it has no connection to reuse.
  void UsePool(std::shared_ptr<ConnectionPool> pool) {
    _pool = std::move(pool);
    Set(CURLOPT_SHARE, _pool->Handle());
    if (!_first.NeedsLookUp()) return;
    Append(_addresses, Format("-{}:{}", _first.host, _first.port));
    Set(CURLOPT_RESOLVE, _addresses.get());
  }

  // libcurl sends a request again if a reused connection closes without an answer. Its own option against reuse does
  // not hold after a redirect, so the transfer gets a pool to itself, and that stays empty.
  void UseNewConnectionsOnly() {
    _pool = std::make_shared<ConnectionPool>(0);
    Set(CURLOPT_SHARE, _pool->Handle());
    Set(CURLOPT_FORBID_REUSE, 1L);
    // HTTP/2 gains nothing here, and on a new connection libcurl can take an early, empty answer for a stream error.
    Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  }

  void SetLimits() {
    Set(CURLOPT_PROTOCOLS_STR, _options.allowFile ? "http,https,file" : "http,https");
    Set(CURLOPT_REDIR_PROTOCOLS_STR, _first.scheme == "https" ? "https" : "http,https");
    Set(CURLOPT_FOLLOWLOCATION, 1L);
    Set(CURLOPT_MAXREDIRS, _redirectsLeft);
    Set(CURLOPT_PROXY, "");  // A proxy's name would be looked up by libcurl, which nothing can stop.
    RequireTrustedPeer(Handle());
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    // The transfer decodes the body itself, as libcurl takes a stream that was cut for a whole one. So it offers no
    // encoding but the caller's.
    Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }

  const WebRequestOptions& _options;
  const Origin _first = Origin::Of(_options.url);
  long _redirectsLeft = MaxRedirects;
  CurlList _headers;
  CurlList _addresses;
  std::shared_ptr<ConnectionPool> _pool;
  // Last, because it borrows the members above.
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> _easy{curl_easy_init(), &curl_easy_cleanup};
};

// One exchange while the web thread works on it. libcurl has it at once, and serves it on a connection that it keeps,
// if it has one to the host and port. Otherwise it stops at the name, which libcurl never looks up itself: the transfer
// looks it up, has its addresses race if it has several, and goes on from there with the address, or the connection,
// that won. The same at a redirect to a name.
class Transfer {
 public:
  // Throws if the request cannot be sent.
  Transfer(std::shared_ptr<WebExchange> exchange, std::shared_ptr<ConnectionPool> pool)
      : _exchange(std::move(exchange)), _request(Options(), std::move(pool)) {
    SetCallbacks();
  }

  CURL* Handle() const { return _request.Handle(); }
  WebExchange& Exchange() const { return *_exchange; }

  // Whether its request has had a response, or wants none.
  bool IsOver() const { return _exchange->IsDone() || _exchange->IsAborted(); }

  // Moves it on as far as it goes before libcurl has it: takes the look-up's answer, and advances the race of its
  // addresses. Answers whether libcurl is to have it now: at first, and then once the name that it stopped at has been
  // looked up and, if that gave several addresses, one of them has connected. A failed look-up, or a name none of whose
  // addresses connects, fails the transfer.
  bool PrepareToSend() {
    if (IsOver()) return false;
    if (_phase == Phase::LookingUp && !TakeAnswer()) return false;
    if (_phase == Phase::Racing) {
      _race->Advance();
      if (!_race->IsOver()) return false;
      if (_race->Connected() < 0) {
        Fail(Format("Cannot connect to {}: {}", _target.host, _race->Failure()));
        return false;
      }
      _request.UseAddresses(_target, {_race->ConnectedAddress()});
    } else if (_phase != Phase::Unsent) {
      return false;
    }
    _phase = Phase::Connecting;
    return true;
  }

  // What the web thread is to watch for this transfer, and how soon it is to look again.
  void AddWaits(std::vector<curl_waitfd>& waits, int& milliseconds) const {
    if (_phase != Phase::Racing) return;
    for (const int socket : _race->Sockets()) waits.push_back({.fd = socket, .events = CURL_WAIT_POLLOUT});
    if (const auto next = _race->NextAttempt()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
      milliseconds = std::min(milliseconds, static_cast<int>(std::max<std::int64_t>(left, 0)));
    }
  }

  // Whether libcurl has stopped for a name to be looked up.
  bool WantsLookUp() const { return _phase == Phase::LookUpWanted; }

  // Looks up the name that libcurl stopped at, its URL's or a redirect's. Fails it if libcurl wants a name that it has
  // the addresses of: it reads the name otherwise, and would want it again and again.
  void LookUpWhereItStopped() {
    char* url = nullptr;
    char* method = nullptr;
    long redirects = 0;
    curl_easy_getinfo(Handle(), CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_getinfo(Handle(), CURLINFO_EFFECTIVE_METHOD, &method);
    curl_easy_getinfo(Handle(), CURLINFO_REDIRECT_COUNT, &redirects);
    const std::string target = url ? url : "";  // Copied: the handle lets go of it.
    if (redirects > 0) {
      _request.Redirect(target, method ? method : "GET", redirects);
    } else if (Origin::Of(target) == _target) {
      return Fail(Format("Cannot reach {}: the name is not one that it can use.", _target.host));
    }
    LookUp(Origin::Of(target));
  }

  // Not left to libcurl, which would not see the look-up.
  void FinishIfOverdue() {
    if (HasPassed(Options().timeout, _start)) {
      Fail(Format("The request has timed out after {} milliseconds.", Options().timeout.count()));
    } else if (HasPassed(Options().lowSpeedLimit.window, _window)) {
      EndWindow();
    }
  }

  void Fail(std::string reason) {
    _refusal = std::move(reason);
    Finish(CURLE_ABORTED_BY_CALLBACK);
  }

  void Finish(CURLcode result) { _exchange->Finish(Conclude(result)); }

 private:
  struct LookUpAnswer {
    std::exception_ptr error;
    std::vector<std::string> addresses;
  };

  // Each callback of libcurl's moves it on; so does the web thread, where the name is looked up.
  enum class Phase {
    Unsent,           // libcurl is to have it, and may serve it on a connection that it keeps.
    LookingUp,        // libcurl does not have it.
    Racing,           // Nor yet, while the addresses of its name are tried.
    Connecting,       // libcurl has it, and has not sent a request yet.
    AwaitingHeaders,  // A request is out, and the headers of its answer are not whole.
    Receiving,        // The headers are whole, or a file is read.
    HadEnough,        // The body of an error status has grown as long as it may.
    LookUpWanted,     // libcurl has stopped at a name, for a connection to its host.
  };

  const WebRequestOptions& Options() const { return _exchange->Options(); }

  // Whether it has its addresses. Several race; libcurl connects to one itself.
  bool TakeAnswer() {
    const auto answer = _answer->With([](auto& slot) { return std::exchange(slot, std::nullopt); });
    if (!answer) return false;
    if (answer->error) {
      Fail(MessageOf(answer->error));
      return false;
    }
    if (answer->addresses.size() > 1) {
      _race = std::make_unique<ConnectRace>(_target.host, answer->addresses, _target.port);
      _phase = Phase::Racing;
    } else {
      _request.UseAddresses(_target, answer->addresses);
      _phase = Phase::Unsent;
    }
    return true;
  }

  static bool HasPassed(std::chrono::milliseconds limit, Clock::time_point since) {
    return limit.count() > 0 && Clock::now() - since > limit;
  }

  void BeginWindow() {
    _window = Clock::now();
    _windowBytes = 0;
  }

  // Fails the transfer if the window that has passed brought too little, and begins the next one otherwise.
  void EndWindow() {
    const LowSpeedLimit& limit = Options().lowSpeedLimit;
    const double seconds = std::chrono::duration<double>(Clock::now() - _window).count();
    if (_windowBytes == 0) return Fail("The transfer has stalled.");
    if (static_cast<double>(_windowBytes) < static_cast<double>(limit.bytesPerSecond) * seconds) {
      return Fail(Format("The transfer has been slower than {} bytes a second for {} milliseconds.",
                         limit.bytesPerSecond, limit.window.count()));
    }
    BeginWindow();
  }

  // An error status counts in a whole answer, or in one whose body this side has had enough of. An answer slower than
  // its time-out is none.
  WebResponse Conclude(CURLcode result) {
    const int status = Status();
    if (result == CURLE_OK && _phase == Phase::AwaitingHeaders) {
      return {.status = status, .error = "The answer ended inside its headers."};
    }
    if (result == CURLE_OK && _decoder && !_decoder->IsWhole()) {
      return {.status = status, .error = "The answer ended inside the stream of its content encoding."};
    }
    const bool isWhole = result == CURLE_OK;
    if (_phase == Phase::HadEnough || (isWhole && IsErrorStatus(status))) {
      return {WebOutcome::HttpError, status, Format("HTTP status {}", status), std::move(_body)};
    }
    if (isWhole) return {WebOutcome::Success, status, "", std::move(_body)};
    if (_refusal.empty()) _refusal = _errorText[0] ? _errorText.data() : curl_easy_strerror(result);
    return {.status = status, .error = _refusal};
  }

  // Only a name, which libcurl stops at.
  void LookUp(Origin target) {
    _phase = Phase::LookingUp;
    _race.reset();
    _errorText[0] = '\0';  // Of the stop.
    _answer = std::make_shared<Synchronized<std::optional<LookUpAnswer>>>();
    _lookUp = NameLookUp::Start(
        target.host, NameLookUp::Families::Any,
        [answer = _answer](const std::exception_ptr& error, const std::vector<std::string>& addresses) {
          answer->Set(LookUpAnswer{error, addresses});
          WakeWebThread();
        });
    _target = std::move(target);
  }

  void SetCallbacks() {
    _request.Set(CURLOPT_ERRORBUFFER, _errorText.data());
    _request.Set(CURLOPT_RESOLVER_START_FUNCTION, &OnLookUp);
    _request.Set(CURLOPT_RESOLVER_START_DATA, this);
    _request.Set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    _request.Set(CURLOPT_OPENSOCKETDATA, this);
    _request.Set(CURLOPT_SOCKOPTFUNCTION, &OnSocketOptions);
    _request.Set(CURLOPT_SOCKOPTDATA, this);
    _request.Set(CURLOPT_PREREQFUNCTION, &OnConnected);
    _request.Set(CURLOPT_PREREQDATA, this);
    _request.Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    _request.Set(CURLOPT_HEADERDATA, this);
    _request.Set(CURLOPT_WRITEFUNCTION, &OnBody);
    _request.Set(CURLOPT_WRITEDATA, this);
  }

  int Status() const {
    long status = 0;
    curl_easy_getinfo(Handle(), CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
  }

  static bool IsErrorStatus(int status) { return status >= 300; }

  // libcurl would look names up on a thread that nobody can stop, and wait for it. It is left the addresses. It asks
  // only once it has no connection to reuse.
  static int OnLookUp(void*, void*, void* self) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    try {
      char* url = nullptr;
      curl_easy_getinfo(transfer.Handle(), CURLINFO_EFFECTIVE_URL, &url);
      if (!Origin::Of(url ? url : "").NeedsLookUp()) return 0;
    } catch (...) {
      // Refused, then.
    }
    transfer._phase = Phase::LookUpWanted;
    return 1;
  }

  // The socket that won the race serves the connection to its address. The race is over then.
  static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const int connected = transfer._race ? transfer._race->Connected() : -1;
    if (connected >= 0 && getpeername(connected, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        size == address->addrlen && std::memcmp(&peer, &address->addr, size) == 0) {
      transfer._handedOver = transfer._race->TakeConnected();
      transfer._race.reset();
      return transfer._handedOver;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  }

  static int OnSocketOptions(void* self, curl_socket_t socket, curlsocktype) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    if (socket != std::exchange(transfer._handedOver, -1)) return CURL_SOCKOPT_OK;
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }

  // Before each request goes out, those of redirects included. A winner that libcurl did not take, since a connection
  // to reuse came up during the race, is closed now.
  static int OnConnected(void* self, char*, char*, int, int) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer._race.reset();
    transfer._phase = transfer._isFile ? Phase::Receiving : Phase::AwaitingHeaders;
    transfer.BeginWindow();
    transfer.BeginAnswer();
    return transfer.IsOver() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  // libcurl takes a close inside the headers for the end of an empty answer.
  static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* self) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::string_view line = TrimEnd({data, size}, "\r\n");
    if (line.starts_with("HTTP/")) transfer.BeginAnswer();  // After an interim one, or a redirect.
    if (const std::size_t colon = line.find(':');
        colon != std::string_view::npos && EqualsIgnoreCase(line.substr(0, colon), "Content-Encoding")) {
      transfer._encodings += Format("{},", line.substr(colon + 1));
    }
    if (line.empty() && transfer.Status() >= 200) {
      transfer._phase = Phase::Receiving;
      transfer.BeginWindow();  // The wait for the headers says nothing of the body's speed.
    }
    return size;
  }

  static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* self) noexcept {
    auto& transfer = *static_cast<Transfer*>(self);
    try {
      return transfer.Receive(AsBytes({data, size})) ? size : CURL_WRITEFUNC_ERROR;
    } catch (...) {
      transfer._refusal = MessageOf(std::current_exception());
      return CURL_WRITEFUNC_ERROR;
    }
  }

  void BeginAnswer() {
    _encodings.clear();
    _decoder.reset();
  }

  // False once the answer is to end here.
  bool Receive(ByteView piece) {
    _windowBytes += piece.size();
    if (!_decoder) _decoder.emplace(_encodings);
    return _decoder->Decode(piece, [this](ByteView decoded) { return Take(decoded); });
  }

  bool Take(ByteView piece) {
    _received += piece.size();
    const bool isError = IsErrorStatus(Status());
    if (_received > Options().maxBodySize) {
      if (!isError) throw InvalidDataError(Format("The body is longer than {} bytes.", Options().maxBodySize));
      _phase = Phase::HadEnough;
      return false;
    }
    if (Options().sink && !isError) {
      _exchange->FeedSink(piece);
    } else {
      _body.insert(_body.end(), piece.begin(), piece.end());
    }
    return true;
  }

  const std::shared_ptr<WebExchange> _exchange;
  const bool _isFile = HasScheme(Options().url, "file");
  Phase _phase = Phase::Unsent;
  Origin _target;  // Whose name was looked up last.
  std::shared_ptr<Synchronized<std::optional<LookUpAnswer>>> _answer;
  std::shared_ptr<NameLookUp> _lookUp;  // Dropped with the transfer, and so abandoned.
  std::unique_ptr<ConnectRace> _race;   // Which holds the socket that won, until libcurl takes it or reuses another.
  int _handedOver = -1;
  std::string _encodings;  // Of the answer's body, as its headers name them.
  std::optional<ContentDecoder> _decoder;
  Bytes _body;
  std::uint64_t _received = 0;  // Of the body, decoded.
  const Clock::time_point _start = Clock::now();
  Clock::time_point _window = _start;  // Of the low-speed limit.
  std::uint64_t _windowBytes = 0;      // Of the body, since the window began.
  std::string _refusal;                // Why this side ended the transfer.
  std::array<char, CURL_ERROR_SIZE> _errorText{};
  // Last, because its handle borrows the members above.
  Request _request;
};

// What the web thread owns, and shares with those that hand it requests.
class WebThread {
 public:
  WebThread() {
    if (!_multi) throw IoError("Cannot start the web thread.");
    curl_multi_setopt(_multi.get(), CURLMOPT_MAXCONNECTS, MaxIdleConnections);
  }

  void Submit(std::shared_ptr<WebExchange> exchange) {
    _submitted.With([&](Exchanges& submitted) { submitted.push_back(std::move(exchange)); });
    Wake();
  }

  void Wake() { curl_multi_wakeup(_multi.get()); }

  void Run(const std::stop_token& stop) {
    BlockBrokenPipeSignal();
    const std::stop_callback onStop(stop, [this] { Wake(); });
    while (!stop.stop_requested()) {
      for (const auto& exchange : TakeSubmitted()) Begin(exchange);
      SendDue();
      int running = 0;
      curl_multi_perform(_multi.get(), &running);
      FinishCompleted();
      DropAbortedAndOverdue();
      const bool waits = running > 0 || !_transfers.empty();
      int milliseconds = waits ? LimitCheckMilliseconds : IdleMilliseconds;
      std::vector<curl_waitfd> sockets;
      for (const auto& [handle, transfer] : _transfers) transfer->AddWaits(sockets, milliseconds);
      curl_multi_poll(_multi.get(), sockets.data(), static_cast<unsigned>(sockets.size()), milliseconds, nullptr);
    }
    while (!_transfers.empty()) Remove(_transfers.begin()->first)->Exchange().Abandon();
    for (const auto& exchange : TakeSubmitted()) exchange->Abandon();
  }

 private:
  using Exchanges = std::vector<std::shared_ptr<WebExchange>>;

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
      auto transfer = std::make_unique<Transfer>(exchange, CurrentPool());
      _transfers.emplace(transfer->Handle(), std::move(transfer));
    } catch (const std::exception& error) {
      exchange->Finish({.error = error.what()});
    }
  }

  // A request made after the name servers' configuration changed goes on none of the connections from before.
  std::shared_ptr<ConnectionPool> CurrentPool() {
    const std::uint64_t configuration = NameLookUp::ConfigurationChanges();
    if (!_pool || _pool->Configuration() != configuration) _pool = std::make_shared<ConnectionPool>(configuration);
    return _pool;
  }

  void SendDue() {
    for (const auto& [handle, transfer] : _transfers) {
      try {
        if (!transfer->PrepareToSend()) continue;
        const CURLMcode result = curl_multi_add_handle(_multi.get(), handle);
        if (result != CURLM_OK) throw IoError(curl_multi_strerror(result));
      } catch (const std::exception& error) {
        transfer->Fail(error.what());
      }
    }
  }

  void FinishCompleted() {
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(_multi.get(), &remaining)) {
      const CURLcode result = message->data.result;  // Removing the handle frees the message.
      CURL* const handle = message->easy_handle;
      curl_multi_remove_handle(_multi.get(), handle);
      Transfer& transfer = *_transfers.at(handle);
      try {
        transfer.WantsLookUp() ? transfer.LookUpWhereItStopped() : transfer.Finish(result);
      } catch (const std::exception& error) {
        transfer.Fail(error.what());
      }
    }
  }

  void DropAbortedAndOverdue() {
    for (auto next = _transfers.begin(); next != _transfers.end();) {
      const auto& [handle, transfer] = *next++;
      if (!transfer->IsOver()) transfer->FinishIfOverdue();
      if (transfer->IsOver()) Remove(handle);
    }
  }

  std::unique_ptr<Transfer> Remove(CURL* handle) {
    curl_multi_remove_handle(_multi.get(), handle);
    return std::move(_transfers.extract(handle).mapped());
  }

  const std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> _multi{curl_multi_init(), &curl_multi_cleanup};
  Synchronized<Exchanges> _submitted;
  std::map<CURL*, std::unique_ptr<Transfer>> _transfers;  // The thread's own.
  std::shared_ptr<ConnectionPool> _pool;                  // The current one, which the transfers share.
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
    if (!_state) {
      InitializeCurl();
      auto state = std::make_shared<WebThread>();
      _thread = Thread::Start("Web", [state](const std::stop_token& stop) { state->Run(stop); });
      _state = std::move(state);
    }
    _state->Submit(std::move(exchange));
    return true;
  }

  void Wake() {
    Lock lock(_mutex);
    if (_state) _state->Wake();
  }

 private:
  // Lets go of the connections that lie idle once the thread has ended.
  void Close() {
    std::optional<Thread> thread;
    std::shared_ptr<WebThread> state;
    {
      Lock lock(_mutex);
      thread = std::exchange(_thread, std::nullopt);
      state = std::move(_state);
    }
    if (!thread) return;
    thread->RequestStop();
    thread->WaitForEnd();
  }

  Mutex _mutex;
  std::optional<Thread> _thread OVRA_GUARDED_BY(_mutex);
  std::shared_ptr<WebThread> _state OVRA_GUARDED_BY(_mutex);
};

WebService& TheWebService() {
  static auto& service = MakeImmortal<WebService>();
  return service;
}

}  // namespace

void SubmitToWebThread(std::shared_ptr<WebExchange> exchange) {
  if (!TheWebService().TrySubmit(exchange)) exchange->Abandon();
}

void WakeWebThread() { TheWebService().Wake(); }

}  // namespace Ovra::Detail
