#include "export/export_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "dispatch/args.hpp"
#include "export/export_paths.hpp"
#include "images/text.hpp"
#include "platform/awaitable_services.hpp"
#include "runtime/asio.hpp"

namespace plixta::export_ {
namespace {

namespace asio = boost::asio;

std::string system_text(int err) { return std::error_code(err, std::system_category()).message(); }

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
  if (!chosen) co_return dispatch::Reply(json::Value(nullptr));
  co_return dispatch::Reply(json::Value(*chosen));
}

}  // namespace

asio::awaitable<Result<std::optional<std::string>>> pick_export_path(platform::Dialogs* dialogs,
                                                                     std::string_view default_name,
                                                                     std::string_view extension) {
  const std::string ext = images::ascii_lower(extension);
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "pdf") co_return fail("Unsupported export extension: " + ext);
  if (!dialogs) co_return fail("The save dialog is not available in this host");

  std::string upper = ext;
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  platform::SaveDialogOptions options;
  options.filters.push_back({upper, {ext}});
  options.default_path = std::string(default_name);

  auto answer = co_await platform::save(*dialogs, std::move(options));
  if (!answer) co_return fail("Could not resolve the chosen path: " + answer.error());
  if (!*answer) co_return std::optional<std::string>{};
  const std::string& path = **answer;
  if (!images::is_valid_utf8(path)) co_return fail("Chosen path is not valid UTF-8");
  PLIXTA_CO_CHECK(validate_export_path(path));
  export_authorizations().grant(path);
  co_return std::optional<std::string>(path);
}

Status write_export(const std::filesystem::path& target, std::string_view bytes) {
  static std::atomic<std::uint64_t> counter{0};
  std::string temp_name = ".";
  temp_name.append(target.filename().string());
  temp_name.append(".export-");
  temp_name.append(std::to_string(::getpid()));
  temp_name.push_back('-');
  temp_name.append(std::to_string(counter.fetch_add(1)));
  temp_name.append(".tmp");
  const std::filesystem::path temp = target.parent_path() / temp_name;
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail("Failed to write export: " + system_text(errno));
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail("Failed to write export: " + system_text(err));
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("Failed to write export: " + system_text(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail("Failed to write export: " + system_text(err));
  }
  return {};
}

dispatch::Outcome save_export_file(const dispatch::Request& request) {
  const std::string* header = usable_header(request.headers, "x-export-path");
  if (!header) return fail("Missing x-export-path header");
  auto decoded = images::base64_decode_strict(*header);
  if (!decoded) return fail("x-export-path is not valid base64");
  if (!images::is_valid_utf8(*decoded)) return fail("Export path is not UTF-8");
  PLIXTA_TRY(const std::string path, validate_export_path(*decoded));
  if (!export_authorizations().take(path)) {
    return fail("Export path was not issued by the save dialog; re-open the export dialog");
  }
  const dispatch::RawBytes* body = request.raw_body();
  if (!body) return fail("save_export_file expects a raw body");
  PLIXTA_CHECK(write_export(std::filesystem::path(path), body->bytes));
  return dispatch::Reply(json::Value(nullptr));
}

void register_export_commands(dispatch::CommandTable& table, std::shared_ptr<platform::Dialogs> dialogs) {
  table.add(dispatch::task_command("pick_export_path", [dialogs](const dispatch::Request& request) {
    return pick_command(request, dialogs.get());
  }));
  table.add(dispatch::blocking_command("save_export_file", save_export_file));
}

}  // namespace plixta::export_
