// Every module's commands, one registration call per line, each given the
// services it uses. Add yours below (and its include above); keep it a plain
// list.
#include "app/register_commands.hpp"

#include "app/app_commands.hpp"
#include "cloud/auth/session_store.hpp"
#include "cloud/commands/cloud_commands.hpp"
#include "data_folders/commands.hpp"
#include "data_location/commands.hpp"
#include "export/export_commands.hpp"
#include "images/commands.hpp"
#include "platform/xdg_open/xdg_open.hpp"
#include "storage/commands.hpp"

namespace plixta::app {

void register_commands(dispatch::CommandTable& table, const platform::Services& services) {
  register_app_commands(table, services.pin_unsupported_reason);
  images::register_image_commands(table, services.clipboard, services.events);
  export_::register_export_commands(table, services.dialogs);
  storage::register_storage_commands(table);
  data_location::register_data_location_commands(table, services.events);
  data_folders::register_data_folder_commands(table);
  auto credentials = services.credentials
                         ? services.credentials
                         : platform::make_secret_service_store(std::string(cloud::auth::kApplicationId));
  // The browser sign-in needs a browser in the test host too (there $BROWSER names it).
  auto browser = services.opener ? services.opener : platform::xdg_open_opener();
  cloud::register_cloud_commands(table,
                                 cloud::make_cloud_services(std::move(credentials), services.events, std::move(browser)));
}

}  // namespace plixta::app
