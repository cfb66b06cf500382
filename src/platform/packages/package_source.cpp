#include "platform/packages/package_source.h"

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

Task<SharedBundle> PackageSource::ReadOnWorker(std::function<BundleContent()> read, std::uint32_t priority) {
  co_await _reads.WaitAsync({}, priority);
  const ScopeExit leave([this] { _reads.Release(); });
  co_return std::make_shared<const BundleContent>(co_await RunOnWorker(std::move(read)));
}

Task<> PackageSource::FetchInTurn(std::function<Task<>()> fetch, std::uint32_t priority) {
  co_await _fetches.WaitAsync({}, priority);
  const ScopeExit leave([this] { _fetches.Release(); });
  co_await fetch();
}

}  // namespace Ovra
