/*
 * Registers the page's image commands in the dispatch table and adapts each request to the image,
 * cleanup, conversion and migration functions. Each handler reads its arguments, resolves folders
 * through user_data and replies with JSON or raw bytes. save_image and read_external_image are
 * coroutine tasks that push disk and decode work onto the blocking pool, while the other commands
 * are registered as blocking commands. The shared events channel reaches background conversions
 * and migration progress.
 */
#include "images/commands.hpp"

#include <exception>
#include <optional>
#include <string>

#include "dispatch/args.hpp"
#include "events/events.hpp"
#include "images/cleanup.hpp"
#include "images/conversion.hpp"
#include "images/image_files.hpp"
#include "images/migration.hpp"
#include "images/store.hpp"
#include "platform/awaitable_services.hpp"
#include "runtime/asio.hpp"
#include "security/validators.hpp"
#include "user_data/user_data.hpp"

namespace plixta::images {
namespace {

namespace asio = boost::asio;

// A clipboard that cannot be read counts as empty.
asio::awaitable<std::optional<std::string>> read_clipboard_text(platform::Clipboard* clipboard) {
  // A missing clipboard, or a failed read, gives nullopt, so read_external_image sees an empty
  // clipboard.
  if (!clipboard) co_return std::nullopt;
  auto text = co_await platform::read_text(*clipboard);
  co_return text ? *text : std::nullopt;
}

// The id is validated before any folder is resolved or file written. The background conversion
// starts only after processing succeeds, and only when it returned a pending conversion.
asio::awaitable<dispatch::Outcome> save_image_command(const dispatch::Request& request,
                                                      std::shared_ptr<events::Channel> events) {
  PLIXTA_CO_TRY(SaveImageRequest req, parse_save_image_request(request));
  PLIXTA_CO_CHECK(security::validate_id(req.id, "image"));
  PLIXTA_CO_TRY(const auto images_dir, user_data::images_dir());
  // Begins as a failure so the try block has a value to assign to; each path below replaces it.
  Result<SavedImage> processed = fail("");
  try {
    processed = co_await runtime::blocking([&] {
      return process_saved_image(images_dir, req.id, req.data, req.convert_to_webp, req.defer_conversion);
    });
  } catch (const std::exception& e) {
    processed = fail(std::string("Image processing task failed to join: ") + e.what());
  } catch (...) {
    processed = fail("Image processing task failed to join: unknown failure");
  }
  PLIXTA_CO_TRY(SavedImage saved, std::move(processed));
  // The events channel moves into the conversion job, which reports `image-optimized` when it
  // finishes.
  if (saved.pending) start_background_conversion(images_dir, req.id, std::move(*saved.pending), std::move(events));
  co_return dispatch::Reply(to_json(saved.result));
}

dispatch::Outcome load_image_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  PLIXTA_TRY(const std::string image_path, args.text("imagePath"));
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  // The file's bytes go back unchanged as a raw reply rather than JSON.
  PLIXTA_TRY(std::string bytes, load_image(images_dir, image_path));
  return dispatch::Reply(dispatch::RawBytes{std::move(bytes)});
}

asio::awaitable<dispatch::Outcome> read_external_image_command(const dispatch::Request& request,
                                                                platform::Clipboard* clipboard) {
  dispatch::Args args(request);
  PLIXTA_CO_TRY(const std::string file_path, args.text("filePath"));
  // The clipboard is read on the coroutine first, and the result is handed to the blocking read
  // together with the path.
  auto clipboard_text = co_await read_clipboard_text(clipboard);
  PLIXTA_CO_TRY(std::string bytes, co_await runtime::blocking([&] { return read_external_image(clipboard_text, file_path); }));
  co_return dispatch::Reply(dispatch::RawBytes{std::move(bytes)});
}

dispatch::Outcome delete_image_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  PLIXTA_TRY(const std::string image_path, args.text("imagePath"));
  // The path is checked before the images folder is resolved, so a rejected name never touches
  // disk. Success replies with JSON null.
  PLIXTA_CHECK(security::validate_image_path(image_path));
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  PLIXTA_CHECK(delete_image(images_dir, image_path));
  return dispatch::Reply(json::Value(nullptr));
}

dispatch::Outcome list_images_command(const dispatch::Request&) {
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  PLIXTA_TRY(const auto names, list_images(images_dir));
  json::Array out;
  for (const auto& n : names) out.emplace_back(n);
  return dispatch::Reply(json::Value(std::move(out)));
}

// One run's folders all come from the same data folder, resolved once.
Result<CleanupFolders> cleanup_folders() {
  PLIXTA_TRY(const auto data_dir, user_data::current_data_dir());
  std::error_code ec;
  std::filesystem::create_directories(data_dir / "boards", ec);
  std::filesystem::create_directories(data_dir / "images", ec);
  if (ec) return fail("Failed to create images directory: " + ec.message());
  return CleanupFolders{data_dir, data_dir / "boards", data_dir / "images"};
}

dispatch::Outcome cleanup_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  // Seconds since 1970; it must parse as an unsigned integer or the command fails before any
  // folder is touched.
  PLIXTA_TRY(const std::uint64_t gc_start, args.unsigned_integer("gcStartTimestamp"));
  PLIXTA_TRY(const auto folders, cleanup_folders());
  PLIXTA_TRY(const auto result, cleanup_orphan_images(folders, gc_start));
  return dispatch::Reply(to_json(result));
}

// Each progress payload from the migration is forwarded on the channel as
// `image-migration-progress` while the command is still running.
dispatch::Outcome migrate_images_command(const std::shared_ptr<events::Channel>& events) {
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  PLIXTA_TRY(const auto data_dir, user_data::current_data_dir());
  PLIXTA_TRY(const auto boards_dir, user_data::boards_dir());
  PLIXTA_TRY(const auto result,
             generate_missing_thumbnails({data_dir, boards_dir, images_dir}, [&events](const json::Value& payload) {
               events::emit(events, "image-migration-progress", payload);
             }));
  return dispatch::Reply(to_json(result));
}

}  // namespace

// The lambdas capture the shared pointers by value, so the clipboard and channel outlive this
// call. Each request passes the clipboard on as a raw pointer while the table's copy keeps it
// alive.
void register_image_commands(dispatch::CommandTable& table, std::shared_ptr<platform::Clipboard> clipboard,
                             std::shared_ptr<events::Channel> events) {
  using dispatch::blocking_command;
  table.add(dispatch::task_command("save_image", [events](const dispatch::Request& request) {
    return save_image_command(request, events);
  }));
  table.add(blocking_command("load_image", load_image_command));
  table.add(dispatch::task_command("read_external_image", [clipboard](const dispatch::Request& request) {
    return read_external_image_command(request, clipboard.get());
  }));
  table.add(blocking_command("delete_image", delete_image_command));
  table.add(blocking_command("list_images", list_images_command));
  table.add(blocking_command("cleanup_orphan_images", cleanup_command));
  table.add(blocking_command("migrate_images", [events](const dispatch::Request&) { return migrate_images_command(events); }));
}

}  // namespace plixta::images
