#pragma once
// The desktop services the shell plugins reach: the system clipboard, the
// native file dialogs and the default-application opener. GTK-free, so the
// plugins and their tests never see a toolkit header; the desktop build
// implements them with GTK (platform/desktop), tests use fakes.
//
// Every method may be called from any thread. The answer arrives exactly once
// through the callback, on a thread of the implementation's choosing (the GTK thread in the
// desktop build), so callbacks must stay short: hand the result on and return.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/credential_store/credential_store.hpp"
#include "util/result.hpp"

namespace plixta::events {
class Channel;
}

namespace plixta::platform {

namespace shell {
class FileReadScope;
}

template <class T>
using Answer = std::function<void(Result<T>)>;
using Done = std::function<void(Status)>;

// A clipboard picture as straight RGBA, 4 bytes per pixel, row by row.
struct ClipboardImage {
  std::string rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; nothing when it holds no text.
  virtual void read_text(Answer<std::optional<std::string>> answer) = 0;
  virtual void write_text(std::string text, Done done) = 0;
  // The clipboard's image; nothing when it holds no image.
  virtual void read_image(Answer<std::optional<ClipboardImage>> answer) = 0;
  virtual void write_image(ClipboardImage image, Done done) = 0;
};

struct FileFilter {
  std::string name;                     // "Images"
  std::vector<std::string> extensions;  // without the dot: "png", "jpg"
};

struct OpenDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder to start in, or a file to preselect
  bool multiple = false;                    // allow choosing several entries
  bool directory = false;                   // choose folders instead of files
};

struct SaveDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;  // a folder, or a suggested file path
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Absolute paths chosen; nothing when the user cancelled.
  virtual void open(OpenDialogOptions options, Answer<std::optional<std::vector<std::string>>> answer) = 0;
  // The absolute path chosen; nothing when the user cancelled.
  virtual void save(SaveDialogOptions options, Answer<std::optional<std::string>> answer) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens an address with the system's default handler. The caller checks the scheme.
  virtual void open_url(std::string url, Done done) = 0;
  // Opens a file or folder with its default application.
  virtual void open_path(std::string path, Done done) = 0;
  // Shows the file selected in its folder (or at least opens the folder).
  virtual void reveal_path(std::string path, Done done) = 0;
};

struct Services {
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Opener> opener;
  // The session's credential store; null means the Secret Service.
  std::shared_ptr<CredentialStore> credentials;
  // The core's events to the page; the transport connects its sink. Null: events are dropped.
  std::shared_ptr<events::Channel> events;
  // What the page may read whole through the file-read plugin. Null: nothing.
  std::shared_ptr<shell::FileReadScope> file_read_scope;
  // Why the window cannot be kept above others on this display ("wayland"),
  // asked on the UI thread; unset, or answering nothing, means it can.
  std::function<std::optional<std::string>()> pin_unsupported_reason;
};

}  // namespace plixta::platform
