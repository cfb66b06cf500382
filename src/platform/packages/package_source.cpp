#include "platform/packages/package_source.h"

#include <cstdint>
#include <utility>

#include "platform/async/disposable.h"
#include "platform/async/worker.h"
#include "platform/base/scope_exit.h"
#include "platform/packages/editor_source.h"
#include "platform/packages/host_source.h"
#include "platform/packages/offline_source.h"
#include "platform/packages/web_source.h"

namespace Ovra {
namespace {

struct SourceMaker {
  using Result = std::shared_ptr<PackageSource>;

  Result operator()(const EditorSimulateOptions& options) const {
    return std::make_shared<EditorSource>(name, options);
  }
  Result operator()(const OfflineOptions& options) const { return std::make_shared<OfflineSource>(name, options); }
  Result operator()(const HostOptions& options) const { return std::make_shared<HostSource>(name, options); }
  Result operator()(const WebOptions& options) const { return std::make_shared<WebSource>(name, options); }

  const std::string& name;
};

}  // namespace

std::shared_ptr<PackageSource> PackageSource::Create(const std::string& packageName, const PlayModeOptions& options) {
  return std::visit(SourceMaker{packageName}, options);
}

Task<SharedBundle> PackageSource::ReadOnWorker(std::function<BundleContent()> read, BundleDemand& demand) {
  const CompletionSource<SharedBundle> result;
  demand.Join(
      _reads,
      [this, read = std::move(read), result]() mutable {
        Read(std::move(read), result).Forget();
        return true;
      },
      [result] { result.TrySetCancelled(); });
  return result.GetTask();
}

Task<> PackageSource::Read(std::function<BundleContent()> read, CompletionSource<SharedBundle> result) {
  const auto self = shared_from_this();
  Disposable place([this] { _reads.Release(); });
  try {
    // Work, and so ahead of every decode: it holds one of the places to read, which the most urgent load may wait for.
    result.TrySetResult(co_await RunOnWorker(
        [&] {
          // On the worker, so that the next read does not wait for a frame.
          const Disposable passOn = std::move(place);
          return std::make_shared<const BundleContent>(std::exchange(read, nullptr)());
        },
        {.atQuit = AtQuit::Cancellable}));
  } catch (...) {
    result.TrySetError(std::current_exception());
  }
}

Task<> PackageSource::FetchInTurn(std::function<Task<>()> fetch, std::shared_ptr<BundleDemand> demand) {
  const CompletionSource<> turn;
  // Refused if quitting has cancelled the wait, so that the place goes on.
  demand->Join(_fetches, [turn] { return turn.TrySetResult(); }, [turn] { turn.TrySetCancelled(); });
  co_await turn.GetTask();
  const ScopeExit leave([this] { _fetches.Release(); });
  co_await fetch();
}

}  // namespace Ovra
