#pragma once
// The image commands of the page: save_image, load_image, read_external_image,
// delete_image, list_images, cleanup_orphan_images and migrate_images, with
// the export commands pick_export_path and save_export_file.
#include "dispatch/command.hpp"
#include "platform/services.hpp"

namespace plixta::images {

void register_image_commands(dispatch::CommandTable& table);

// The desktop clipboard that read_external_image checks paths against. Until
// one is installed (the test host has none) the clipboard counts as empty.
void install_clipboard(std::shared_ptr<platform::Clipboard> clipboard);

}  // namespace plixta::images
