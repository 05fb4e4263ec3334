#pragma once
// The image commands of the page: save_image, load_image, read_external_image,
// delete_image, list_images, cleanup_orphan_images and migrate_images.
// read_external_image checks paths against `clipboard`; without one (the test
// host has none) the clipboard counts as empty. `image-optimized` and
// `image-migration-progress` go out on `events`.
#include <memory>

#include "dispatch/command.hpp"
#include "events/events.hpp"
#include "platform/services.hpp"

namespace plixta::images {

void register_image_commands(dispatch::CommandTable& table, std::shared_ptr<platform::Clipboard> clipboard,
                             std::shared_ptr<events::Channel> events);

}  // namespace plixta::images
