#include "core/debug_log_core.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/base/immortal.h"
#include "platform/base/scope_exit.h"
#include "platform/base/text.h"
#include "platform/engine/device.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_log.h"
#include "platform/engine/scenes.h"

namespace Assets::AOTScript::Diagnostics {
namespace {

using namespace Ovra;
using EntryPtr = std::shared_ptr<DebugLogEntry>;

constexpr std::size_t MaxEntryCount = 3000;
constexpr std::size_t MaxEntryBytes = 8 * 1024 * 1024;
constexpr std::size_t TrimBatchSize = 64;
constexpr char CollapseKeySeparator = '\x01';
constexpr double SampleInterval = 0.5;
constexpr std::size_t MaxSampleCount = 600;

struct Collector {
  Mutex PendingLock;
  std::vector<EntryPtr> Pending OVRA_GUARDED_BY(PendingLock);

  std::vector<EntryPtr> DrainBatch;
  std::deque<EntryPtr> Entries;
  std::unordered_map<std::string, DebugLogEntry*> CollapsedIndex;
  std::size_t _estimatedBytes = 0;
  Subject<Unit> Changed;

  std::deque<DebugLogSample> Samples;
  double _nextSampleTime = 0;

  Ref<Component> _pump;
  bool _collecting = false;
  Disposable _capture;
};

// Never destroyed: a thread may still log while the process exits.
Collector& State() {
  static auto& collector = MakeImmortal<Collector>();
  return collector;
}

DebugLogLevel ToLogLevel(LogKind kind) {
  switch (kind) {
    case LogKind::Error:
      return DebugLogLevel::Error;
    case LogKind::Assert:
      return DebugLogLevel::Assert;
    case LogKind::Warning:
      return DebugLogLevel::Warning;
    case LogKind::Exception:
      return DebugLogLevel::Exception;
    default:
      return DebugLogLevel::Log;
  }
}

std::string BuildCollapseKey(const DebugLogEntry& entry) {
  return entry.Condition() + CollapseKeySeparator + entry.StackTrace();
}

std::size_t EstimateBytes(const DebugLogEntry& entry) {
  return (Utf16Length(entry.Condition()) + Utf16Length(entry.StackTrace())) * 2 + 64;
}

float ResidentMb() { return static_cast<float>(Device::Current().ResidentBytes()) / 1024 / 1024; }

void RemoveOldest(std::size_t count) {
  Collector& state = State();
  for (; count > 0; --count, state.Entries.pop_front()) {
    state._estimatedBytes -= EstimateBytes(*state.Entries.front());
    state.CollapsedIndex.erase(BuildCollapseKey(*state.Entries.front()));
  }
}

void TrimIfNeeded() {
  const Collector& state = State();
  if (state.Entries.size() > MaxEntryCount) RemoveOldest(std::max(state.Entries.size() - MaxEntryCount, TrimBatchSize));
  while (state._estimatedBytes > MaxEntryBytes && state.Entries.size() > 1) {
    RemoveOldest(std::min(TrimBatchSize, state.Entries.size() - 1));
  }
}

void ClearSamples() {
  State().Samples.clear();
  State()._nextSampleTime = 0;
}

}  // namespace

class DebugLogCore::DebugLogPump final : public Component {
  static constexpr float FpsInterval = 0.5F;

  void OnUpdate() override {
    ++_frameCount;
    _fpsTimer += static_cast<float>(Time::DeltaTime());
    if (_fpsTimer >= FpsInterval) {
      _fps = static_cast<float>(std::exchange(_frameCount, 0)) / std::exchange(_fpsTimer, 0);
    }
    DrainOnMainThread(_fps);
    RecordSample(_fps);
  }

  int _frameCount = 0;
  float _fpsTimer = 0;
  float _fps = 0;
};

bool DebugLogCore::IsInstalled() { return static_cast<bool>(State()._pump); }

void DebugLogCore::Install() {
  if (IsInstalled()) return;
  const Ref<SceneObject> object = SceneObject::Create("DebugLogPump");
  object->MakePersistent();
  State()._pump = object->AddComponent<DebugLogPump>();
  SetCollecting(true);
}

bool DebugLogCore::IsCollecting() { return State()._collecting; }

void DebugLogCore::SetCollecting(bool enabled) {
  const bool wasCollecting = std::exchange(State()._collecting, enabled);
  if (enabled) {
    if (!wasCollecting) State()._capture = EngineLog::MessageLogged().Subscribe(&OnLogMessage);
    return;
  }
  State()._capture.Dispose();
  State().DrainBatch.clear();
  Clear();
  ClearSamples();
}

int DebugLogCore::Count() { return static_cast<int>(State().Entries.size()); }

std::shared_ptr<const DebugLogEntry> DebugLogCore::GetAt(int index) {
  return index >= 0 && index < Count() ? State().Entries[index] : nullptr;
}

int DebugLogCore::SampleCount() { return static_cast<int>(State().Samples.size()); }

DebugLogSample DebugLogCore::GetSampleAt(int index) {
  return index >= 0 && index < SampleCount() ? State().Samples[index] : DebugLogSample();
}

Observable<Unit> DebugLogCore::OnChanged() { return State().Changed; }

void DebugLogCore::Clear() {
  Collector& state = State();
  {
    Lock lock(state.PendingLock);
    state.Pending.clear();
  }
  RemoveOldest(state.Entries.size());
  state.Changed.OnNext({});
}

// On the logging thread. The engine log swallows what this throws.
void DebugLogCore::OnLogMessage(const LogMessage& message) {
  thread_local bool _insideCaptureCallback = false;
  if (std::exchange(_insideCaptureCallback, true)) return;
  const ScopeExit leave([] { _insideCaptureCallback = false; });

  auto entry = std::make_shared<DebugLogEntry>();
  entry->_level = ToLogLevel(message.kind);
  entry->_condition = message.text;
  entry->_stackTrace = message.stackTrace;
  Collector& state = State();
  Lock lock(state.PendingLock);
  state.Pending.push_back(std::move(entry));
}

void DebugLogCore::DrainOnMainThread(float fps) {
  Collector& state = State();
  if (!state._collecting) return;
  state.DrainBatch.clear();
  {
    Lock lock(state.PendingLock);
    if (state.Pending.empty()) return;
    state.DrainBatch.swap(state.Pending);
  }

  const std::string sceneName = Scenes::ActiveName();
  const float memoryMb = ResidentMb();
  std::exception_ptr subscriberError;
  for (std::size_t i = 0; i < state.DrainBatch.size(); ++i) {  // By index: a subscriber may stop the collector.
    const EntryPtr entry = state.DrainBatch[i];
    // Here, not on the logging thread. A reply in an old encoding or a cut character must not reach the saved console.
    entry->_condition = ToValidUtf8(entry->_condition);
    entry->_stackTrace = ToValidUtf8(entry->_stackTrace);
    entry->_fps = fps;
    entry->_memoryMb = memoryMb;
    entry->_sceneName = sceneName;
    entry->_timeSeconds = static_cast<float>(Time::RealtimeSinceStartup());
    try {
      AppendEntry(entry);
    } catch (...) {
      if (!subscriberError) subscriberError = std::current_exception();
    }
  }
  // Only one, since it is collected in turn and may well fail the subscriber again.
  if (subscriberError) EngineLog::WriteException(subscriberError);
}

void DebugLogCore::AppendEntry(const EntryPtr& entry) {
  Collector& state = State();
  const auto [place, isNew] = state.CollapsedIndex.try_emplace(BuildCollapseKey(*entry), entry.get());
  if (isNew) {
    state.Entries.push_back(entry);
    state._estimatedBytes += EstimateBytes(*entry);
    TrimIfNeeded();
  } else if (place->second->_count < std::numeric_limits<int>::max()) {
    ++place->second->_count;
  }
  state.Changed.OnNext({});
}

void DebugLogCore::RecordSample(float fps) {
  Collector& state = State();
  const double now = Time::RealtimeSinceStartup();
  if (!state._collecting || now < state._nextSampleTime) return;
  state._nextSampleTime = now + SampleInterval;
  state.Samples.emplace_back(static_cast<float>(now), fps, ResidentMb());
  if (state.Samples.size() > MaxSampleCount) state.Samples.pop_front();
}

}  // namespace Assets::AOTScript::Diagnostics
