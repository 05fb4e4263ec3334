#include "images/commands.hpp"

#include <chrono>
#include <future>
#include <mutex>

#include "dispatch/args.hpp"
#include "export/export_commands.hpp"
#include "events/events.hpp"
#include "images/cleanup.hpp"
#include "images/conversion.hpp"
#include "images/image_files.hpp"
#include "images/migration.hpp"
#include "images/store.hpp"
#include "runtime/runtime.hpp"
#include "security/validators.hpp"
#include "user_data/user_data.hpp"

namespace plixta::images {
namespace {

std::mutex& clipboard_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<platform::Clipboard>& clipboard_slot() {
  static std::shared_ptr<platform::Clipboard> clipboard;
  return clipboard;
}

std::optional<std::string> read_clipboard_text() {
  std::shared_ptr<platform::Clipboard> clipboard;
  {
    std::lock_guard lock(clipboard_mutex());
    clipboard = clipboard_slot();
  }
  if (!clipboard) return std::nullopt;
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = promise->get_future();
  clipboard->read_text([promise](Result<std::optional<std::string>> text) {
    promise->set_value(text ? *text : std::nullopt);
  });
  return future.get();
}

// Runs `work` on the blocking pool and waits for its answer.
template <class T, class Work>
Result<T> on_blocking_pool(const char* what, Work work) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  runtime::spawn_blocking([promise, what = std::string(what), work = std::move(work)]() mutable {
    try {
      promise->set_value(work());
    } catch (const std::exception& e) {
      promise->set_value(fail(what + e.what()));
    } catch (...) {
      promise->set_value(fail(what + "unknown failure"));
    }
  });
  return future.get();
}

dispatch::Outcome save_image_command(const dispatch::Request& request) {
  PLIXTA_TRY(SaveImageRequest req, parse_save_image_request(request));
  PLIXTA_CHECK(security::validate_id(req.id, "image"));
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  auto data = std::make_shared<std::string>(std::move(req.data));
  PLIXTA_TRY(SavedImage saved, on_blocking_pool<SavedImage>("Image processing task failed to join: ", [=] {
               return process_saved_image(images_dir, req.id, *data, req.convert_to_webp, req.defer_conversion);
             }));
  if (saved.pending) start_background_conversion(images_dir, req.id, std::move(*saved.pending));
  return dispatch::Reply(to_json(saved.result));
}

dispatch::Outcome load_image_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  PLIXTA_TRY(const std::string image_path, args.text("imagePath"));
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  PLIXTA_TRY(std::string bytes, load_image(images_dir, image_path));
  return dispatch::Reply(dispatch::RawBytes{std::move(bytes)});
}

dispatch::Outcome read_external_image_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  PLIXTA_TRY(const std::string file_path, args.text("filePath"));
  PLIXTA_TRY(std::string bytes, read_external_image(read_clipboard_text(), file_path));
  return dispatch::Reply(dispatch::RawBytes{std::move(bytes)});
}

dispatch::Outcome delete_image_command(const dispatch::Request& request) {
  dispatch::Args args(request);
  PLIXTA_TRY(const std::string image_path, args.text("imagePath"));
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
  PLIXTA_TRY(const std::uint64_t gc_start, args.unsigned_integer("gcStartTimestamp"));
  PLIXTA_TRY(const auto folders, cleanup_folders());
  PLIXTA_TRY(const auto result, cleanup_orphan_images(folders, gc_start));
  return dispatch::Reply(to_json(result));
}

dispatch::Outcome migrate_images_command(const dispatch::Request&) {
  PLIXTA_TRY(const auto images_dir, user_data::images_dir());
  PLIXTA_TRY(const auto data_dir, user_data::current_data_dir());
  PLIXTA_TRY(const auto boards_dir, user_data::boards_dir());
  PLIXTA_TRY(const auto result,
             generate_missing_thumbnails({data_dir, boards_dir, images_dir}, [](const json::Value& payload) {
               events::emit("image-migration-progress", payload);
             }));
  return dispatch::Reply(to_json(result));
}

}  // namespace

void install_clipboard(std::shared_ptr<platform::Clipboard> clipboard) {
  std::lock_guard lock(clipboard_mutex());
  clipboard_slot() = std::move(clipboard);
}

void register_image_commands(dispatch::CommandTable& table) {
  using dispatch::Runs;
  table.add({"save_image", Runs::Task, save_image_command});
  table.add({"load_image", Runs::Task, load_image_command});
  table.add({"read_external_image", Runs::Task, read_external_image_command});
  table.add({"delete_image", Runs::Task, delete_image_command});
  table.add({"list_images", Runs::Task, list_images_command});
  table.add({"cleanup_orphan_images", Runs::Task, cleanup_command});
  table.add({"migrate_images", Runs::Task, migrate_images_command});
  export_::register_export_commands(table);
}

}  // namespace plixta::images
