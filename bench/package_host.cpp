/*
 * Packs files into a temporary folder, serves them over HTTP from a local nginx, and makes clients
 * that load from it. The server runs from the constructor to the destructor. Asynchronous work
 * advances only while RunFrames steps the engine, so NewClient runs frames itself and returns with
 * the manifest loaded. Success turns a failed operation into an exception.
 */
#include "package_host.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <thread>

#include "assets/asset_bundle_decryption_configurator.h"
#include "assets/game_remote_services.h"
#include "platform/base/format.h"
#include "platform/engine/engine.h"
#include "ratio.h"
#include "support/loopback.h"

namespace Ovra::Bench {
namespace {

namespace fs = std::filesystem;
using namespace Assets::AOTScript;

pid_t StartNginx(const fs::path& folder, int listener, int port) {
  Testing::PutFile(folder / "nginx.conf", Format(R"(
    daemon off; pid nginx.pid; error_log error.log; events {{}}
    user root;  # Ignored for other users. Keeps the worker from dropping the right to read this folder.
    http {{
      access_log off; sendfile on;
      client_body_temp_path .; proxy_temp_path .; fastcgi_temp_path .; uwsgi_temp_path .; scgi_temp_path .;
      server {{ listen 127.0.0.1:{}; root files; }}
    }})",
                                                 port));
  // This variable is how nginx takes over a socket that is listening already.
  const std::string command = Format("PATH=$PATH:/usr/sbin NGINX='{};' exec nginx -p '{}' -c nginx.conf -e error.log",
                                     listener, folder.string());
  // The shell replaces itself with nginx, which stays in the foreground, so the returned process
  // ID is that of nginx and can be signalled directly.
  const pid_t child = fork();
  if (child < 0) throw IoError("Cannot start nginx.");
  if (child > 0) return child;
  // Ends nginx even if the benchmark dies without running the destructor.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
  // Reached only if the shell cannot be started. It skips the exit handlers and stream buffers
  // inherited from the parent.
  _exit(EXIT_FAILURE);
}

}  // namespace

PackageHost::PackageHost(const Testing::ContentFiles& files) {
  Testing::Pack(_folder.Path() / "files", "Bench", "1", files);
  const int listener = Testing::ListenOnLoopback();  // So that clients need not wait for nginx to start.
  const int port = Testing::PortOf(listener);
  _url = Format("http://127.0.0.1:{}/", port);
  _nginx = StartNginx(_folder.Path(), listener, port);
  // The child has its own copy of the socket since the fork, so this must come after StartNginx.
  close(listener);
}

PackageHost::~PackageHost() {
  kill(_nginx, SIGTERM);
  // Reaps the child, and keeps the folder in place until nginx has stopped using it.
  waitpid(_nginx, nullptr, 0);
}

std::vector<fs::path> PackageHost::Bundles() const {
  std::vector<fs::path> bundles(fs::directory_iterator(_folder.Path() / "files"), {});
  std::erase_if(bundles, [](const fs::path& file) { return file.extension() != ".bundle"; });
  return bundles;
}

std::shared_ptr<Package> PackageHost::NewClient(const fs::path& cache) const {
  HostOptions options{.cache = {.root = cache, .remoteService = std::make_shared<GameRemoteServices>(_url)}};
  AssetBundleDecryptionConfigurator::ConfigureLocal(&options.cache);
  const auto package = std::make_shared<Package>("Bench");
  // Capturing locals by reference works because RunFrames returns only once the task is done.
  RunFrames([&] { return Success(package->InitializeAsync(options)); });
  RunFrames([&] { return Success(package->LoadManifestAsync("1", 60)); });
  return package;
}

Testing::ContentFiles ManyBundles(int count, std::size_t size) {
  Testing::ContentFiles files;
  for (int i = 0; i < count; ++i) files[Format("{}/file", i)] = std::string(size, 'x');
  return files;
}

// Taking the pointer by value keeps the operation alive while the coroutine is suspended.
Task<> Success(std::shared_ptr<Operation> operation) {
  co_await operation->Completion();
  if (!operation->Succeeded()) throw Error(operation->ErrorText());
}

double RunFrames(const std::function<Task<>()>& start, bool at60Hz) {
  constexpr std::chrono::duration<double> Period(1.0 / 60);
  const auto begin = std::chrono::steady_clock::now();
  std::optional<Task<>> task;
  // The start counts as a frame too, as a coroutine may do work before it first suspends.
  double longest = Seconds([&] { task = start(); });
  for (int frame = 1; !task->IsDone(); ++frame) {
    // Deadlines count from the beginning, so frame 3 is due at 50 ms however long frame 2 took.
    // Sleep is not part of the measured time.
    if (at60Hz) std::this_thread::sleep_until(begin + frame * Period);
    longest = std::max(longest, Seconds([&] { Engine::Step(Period.count()); }));
  }
  task->Result();
  return longest;
}

}  // namespace Ovra::Bench
