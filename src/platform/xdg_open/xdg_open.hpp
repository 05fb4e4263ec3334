#pragma once
// An opener that hands addresses and paths to `xdg-open`, which picks the
// desktop's default application (or the programs named by $BROWSER when no
// desktop is detected). It reports only whether the program could be
// started: a browser that stays open must not hold up its caller.
#include <memory>

#include "platform/services.hpp"

namespace plixta::platform {

std::shared_ptr<Opener> xdg_open_opener();

}  // namespace plixta::platform
