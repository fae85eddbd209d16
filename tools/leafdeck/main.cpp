// leafdeck: builds book executables and looks inside them.
//
// Exit codes: 0 done, 1 failed ("leafdeck: <message>" on standard error,
// and with --verbose what more there is to say on the lines below), 2 bad
// usage.
#include "Tool.h"

#include "text/Locale.h"

#include <exception>
#include <iostream>

// Each subcommand lives in its own source file as Add<Name>Command(CLI::App&),
// which adds the subcommand and the callback that runs it. Adding a
// subcommand is one more X(<Name>) here.
#define LEAFDECK_COMMANDS(X) \
  X(Pack)                    \
  X(Info)                    \
  X(Extract)                 \
  X(Export)                  \
  X(Open)

#define LEAFDECK_DECLARE_COMMAND(name) void Add##name##Command(CLI::App& app);
namespace ldk::tool {
LEAFDECK_COMMANDS(LEAFDECK_DECLARE_COMMAND)
}

int main(int argc, char** argv) {
  // Numbers and the log's time stamps follow the user's locale, as in the
  // player, so that extract unpacks exactly as the player does.
  ldk::UseUserLocale();
  CLI::App app{"Builds Leafdeck book executables and shows what they carry.", "leafdeck"};
  app.set_version_flag("--version", std::string("leafdeck ") + LEAFDECK_VERSION);
  bool verbose = false;
  app.add_flag("--verbose", verbose,
               "On failure, also print the detail (the opener's reason; a failed extract or export prints the "
               "run's log, which goes with its folder)");
  // --verbose is taken after the subcommand too.
  app.fallthrough();
  app.require_subcommand(1);
#define LEAFDECK_ADD_COMMAND(name) ldk::tool::Add##name##Command(app);
  LEAFDECK_COMMANDS(LEAFDECK_ADD_COMMAND)
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help arrives here too, with exit code 0.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "leafdeck: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  } catch (const ldk::tool::TToolFailure& e) {
    std::cerr << "leafdeck: " << e.what() << "\n";
    if (verbose && !e.Detail().empty()) std::cerr << e.Detail() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "leafdeck: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
