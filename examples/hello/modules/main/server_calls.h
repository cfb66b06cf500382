#pragma once

#include <stop_token>
#include <string>

#include "platform/async/task.h"
#include "story.h"

// Each sends one text to the game server and gives its answer, or throws IoError.
namespace Hello {

Ovra::Task<std::string> AskOverTcp(ServerAddress server, std::string question, std::stop_token stop);
Ovra::Task<std::string> AskOverUdp(ServerAddress server, std::string question, std::stop_token stop);

}  // namespace Hello
