/*
 * Implements header lookup and the command table, both as linear scans of vectors kept in
 * insertion order.
 */
#include "dispatch/command.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "textutil/text.hpp"

namespace plixta::dispatch {
void Headers::add(std::string name, std::string value) { entries_.emplace_back(std::move(name), std::move(value)); }

const std::string* Headers::find(std::string_view name) const {
  for (const auto& [key, value] : entries_) {
    // The first match wins, so for a header added twice the earlier value is returned.
    if (text::equal_ignoring_ascii_case(key, name)) return &value;
  }
  return nullptr;
}

void CommandTable::add(Command command) {
  if (find(command.name)) {
    std::fprintf(stderr, "Command %s is registered twice\n", command.name.c_str());
    // Duplicate names stop the process while the table is being filled at start-up, instead of
    // being reported as an error.
    std::abort();
  }
  commands_.push_back(std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  for (const Command& command : commands_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const Command& command : commands_) out.push_back(command.name);
  return out;
}

}  // namespace plixta::dispatch
