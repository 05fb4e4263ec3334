/*
 * Registers the two export commands and links them through export_authorizations. pick_export_path
 * asks the host's save dialog for a target, validates the answer and grants that path once.
 * save_export_file reads the path back from a base64 header, validates it again and consumes the
 * grant. It then writes the raw request body through a temporary file. A save succeeds only for a
 * path that an earlier pick granted and that no earlier save has used.
 */
#include "export/export_commands.hpp"

#include "dispatch/args.hpp"
#include "export/export_paths.hpp"
#include "files/atomic_write.hpp"
#include "platform/awaitable_services.hpp"
#include "runtime/asio.hpp"
#include "textutil/text.hpp"

namespace plixta::export_ {
namespace {

namespace asio = boost::asio;

// Answers null when the header is missing or holds any control byte other than tab or any byte
// above 126, so only printable ASCII reaches the base64 decoder.
const std::string* usable_header(const dispatch::Headers& headers, std::string_view name) {
  const std::string* value = headers.find(name);
  if (!value) return nullptr;
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    if (b != '\t' && (b < 32 || b > 126)) return nullptr;
  }
  return value;
}

asio::awaitable<dispatch::Outcome> pick_command(const dispatch::Request& request, platform::Dialogs* dialogs) {
  dispatch::Args args(request);
  PLIXTA_CO_TRY(const std::string default_name, args.text("defaultName"));
  PLIXTA_CO_TRY(const std::string extension, args.text("extension"));
  PLIXTA_CO_TRY(const auto chosen, co_await pick_export_path(dialogs, default_name, extension));
  // A cancelled dialog answers JSON null rather than an error.
  if (!chosen) co_return dispatch::Reply(json::Value(nullptr));
  co_return dispatch::Reply(json::Value(*chosen));
}

}  // namespace

asio::awaitable<Result<std::optional<std::string>>> pick_export_path(platform::Dialogs* dialogs,
                                                                     std::string_view default_name,
                                                                     std::string_view extension) {
  const std::string ext = text::ascii_lower(extension);
  // The extension is lower-cased before the check, so "PNG" passes; the same four formats are
  // checked again on the chosen path.
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "pdf") co_return fail("Unsupported export extension: " + text::cut_for_message(ext));
  if (!dialogs) co_return fail("The save dialog is not available in this host");

  platform::SaveDialogOptions options;
  // One filter named by the upper-cased extension, e.g. "PNG" listing {"png"}.
  options.filters.push_back({text::ascii_upper(ext), {ext}});
  options.default_path = std::string(default_name);

  auto answer = co_await platform::save(*dialogs, std::move(options));
  if (!answer) co_return fail("Could not resolve the chosen path: " + answer.error());
  // An empty optional means the user cancelled, which is not an error.
  if (!*answer) co_return std::optional<std::string>{};
  const std::string& path = **answer;
  if (!text::is_valid_utf8(path)) co_return fail("Chosen path is not valid UTF-8");
  PLIXTA_CO_CHECK(validate_export_path(path));
  // The grant is stored only after every check has passed, so a save can only reach a path that
  // passed them.
  export_authorizations().grant(path);
  co_return std::optional<std::string>(path);
}

Status write_export(const std::filesystem::path& target, std::string_view bytes) {
  auto written = files::atomic_write(target, bytes);
  if (!written) return fail("Failed to write export: " + written.error());
  return {};
}

dispatch::Outcome save_export_file(const dispatch::Request& request) {
  const std::string* header = usable_header(request.headers, "x-export-path");
  if (!header) return fail("Missing x-export-path header");
  auto decoded = text::base64_decode_strict(*header);
  if (!decoded) return fail("x-export-path is not valid base64");
  if (!text::is_valid_utf8(*decoded)) return fail("Export path is not UTF-8");
  PLIXTA_TRY(const std::string path, validate_export_path(*decoded));
  // take removes the grant, so a second save to the same path fails until the dialog is shown
  // again.
  if (!export_authorizations().take(path)) {
    return fail("Export path was not issued by the save dialog; re-open the export dialog");
  }
  const dispatch::RawBytes* body = request.raw_body();
  if (!body) return fail("save_export_file expects a raw body");
  PLIXTA_CHECK(write_export(std::filesystem::path(path), body->bytes));
  return dispatch::Reply(json::Value(nullptr));
}

void register_export_commands(dispatch::CommandTable& table, std::shared_ptr<platform::Dialogs> dialogs) {
  // The save dialog may stay open for minutes; the chosen path is outside the
  // data folders, so a data move need not wait for it.
  table.add(dispatch::task_command(
      "pick_export_path",
      [dialogs](const dispatch::Request& request) { return pick_command(request, dialogs.get()); },
      dispatch::DataFolders::NotHeld));
  table.add(dispatch::blocking_command("save_export_file", save_export_file));
}

}  // namespace plixta::export_
