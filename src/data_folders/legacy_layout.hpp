#pragma once
// The old root-level layout (boards.json, boards/, images/, sync-state.json
// and quarantine/ directly in the application data root) moved into local/.
//
// The root boards.json is the layout's only marker, so it moves last: a move
// cut short by a failure or a crash leaves it in the root and the next start
// carries on where this one stopped, skipping what already arrived. Items
// move by rename, or by copy and verify where the two folders lie on
// different file systems (a custom data location on another drive).
#include "data_folders/board_transfer.hpp"
#include "util/result.hpp"

namespace plixta::data_folders {

// True when the root holds boards.json and local/ holds none; creates nothing.
Result<bool> has_legacy_layout();
Result<LocalDataTransfer> migrate_legacy_layout();

}  // namespace plixta::data_folders
