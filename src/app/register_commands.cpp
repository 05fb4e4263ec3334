// Every module's commands, one registration call per line. Add yours below
// (and its include above); keep it a plain list.
#include "app/register_commands.hpp"

#include "app/app_commands.hpp"
#include "images/commands.hpp"
#include "storage/commands.hpp"

namespace plixta::app {

void register_commands(dispatch::CommandTable& table) {
  register_app_commands(table);
  images::register_image_commands(table);
  storage::register_storage_commands(table);
}

}  // namespace plixta::app
