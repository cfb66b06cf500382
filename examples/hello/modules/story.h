#pragma once

#include <cstdlib>
#include <string>

#include "core/game_log.h"
#include "core/global_event.h"
#include "platform/engine/application.h"
#include "platform/packages/package_library.h"

// What the two modules share. They meet through events and queries only, so either can be updated by itself.
namespace Hello {

inline constexpr std::string_view LogTag = "Hello";

// An event: something happened that the player should see.
struct StoryLine {
  std::string text;
};

// A query, which the bootstrap module answers once the version service has told it.
struct WhereIsTheServer {};

struct ServerAddress {
  std::string host;
  int tcpPort = 0;
  int udpPort = 0;

  void Fields(auto&& field) {
    field("host", host);
    field("tcpPort", tcpPort);
    field("udpPort", udpPort);
  }
};

inline void Tell(const std::string& text) {
  Ovra::Logging::GameLog::Log(LogTag, text);
  Assets::AOTScript::GlobalEvent::Publish(StoryLine{text});
}

// The version of the package that a module was loaded from, which names the release whose code runs. A module cannot
// know it by itself: a release that changes no code ships the module of the release before it.
inline std::string VersionOf(std::string_view package) {
  const auto found = Ovra::PackageLibrary::FindPackage(package);
  return found ? found->Version() : "";
}

// What to type into the popup when no person is there. Null when one is.
inline const char* UnattendedAnswer() { return std::getenv("HELLO_ANSWER"); }

inline void EndStory() {
  if (UnattendedAnswer()) Ovra::Application::RequestQuit();
}

}  // namespace Hello
