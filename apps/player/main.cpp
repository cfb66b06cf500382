/*
 * Fills the options from the command line, hands them to Run, and turns its result or an exception
 * into the exit code.
 */
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "player.h"

int main(int argc, char** argv) {
  Ovra::Player::Options options;
  CLI::App app("Runs an Ovra client, with its log on the terminal.", "ovra-player");
  app.add_option("--client", options.client, "The client folder, which holds Resources and StreamingAssets")
      ->required()
      ->check(CLI::ExistingDirectory.description(""))
      ->type_name("DIR");
  app.add_option("--data", options.data, "The folder for the cache and the local data; created if it is missing")
      ->required()
      ->type_name("DIR");
  // The upper bound is read before parsing, while options.frames still holds its default, the
  // largest value of its type. Zero is allowed and runs no frame.
  app.add_option("--frames", options.frames, "Quit after this many frames, at 60 a second")
      ->check(CLI::Range(std::int64_t{0}, options.frames).description(""))
      ->type_name("N");
  app.add_flag("--window", options.window, "Show the client in a window, with mouse and text input");
  app.add_option("--screenshot", options.screenshot, "Write the last frame as a PNG; needs no display")
      ->type_name("FILE");
  app.footer(
      "OVRA_BUNDLE_ROOT_KEY holds the key that the packages were encrypted with, as 64 hexadecimal digits.\n"
      "Exits with 0 after a clean run, 1 if start-up failed or an exception reached the log, 2 for a wrong command "
      "line.");

  try {
    app.parse(argc, argv);
    return Ovra::Player::Run(options) ? 0 : 1;
  } catch (const CLI::ParseError& error) {
    // Help arrives as a ParseError too, with exit code 0; other codes of the parser become 2. This
    // handler must precede the one for std::exception, its base class.
    return app.exit(error) == 0 ? 0 : 2;
  } catch (const std::exception& error) {
    std::cerr << "ovra-player: " << error.what() << '\n';
    return 1;
  }
}
