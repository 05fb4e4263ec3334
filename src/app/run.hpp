#pragma once
// The process's path from entry to its event loop:
//   plixta                    the desktop window
//   plixta --serve [--port N] the loopback test host (no display needed)
// Fatal start-up failures write their text to standard error and end the
// process with exit code 101.
namespace plixta::app {

inline constexpr int kFatalExitCode = 101;

int run(int argc, char** argv);

}  // namespace plixta::app
