#pragma once
// Helpers shared by the subcommands of the leafdeck tool.
#include <CLI/CLI.hpp>

#include <string>

namespace ldk::tool {

// The folder of the running leafdeck executable, with a trailing "/".
std::string ToolFolder();

// Where a book executable is built from: the player beside this tool.
std::string DefaultPlayerPath();

} // namespace ldk::tool
