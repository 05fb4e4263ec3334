#pragma once
// An in-memory credential store for tests. It can hang (every call waits
// until released), fail the write of one entry, or throw from every call.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/credential_store/credential_store.hpp"

namespace plixta::testing {

class FakeCredentialStore final : public platform::CredentialStore {
 public:
  Result<std::optional<std::string>> read(std::string_view user_name) override {
    enter();
    Done done{*this};
    std::lock_guard lock(mutex_);
    if (read_failure_) return fail(*read_failure_);
    auto it = entries_.find(std::string(user_name));
    if (it == entries_.end()) return std::nullopt;
    return std::optional(it->second);
  }

  std::expected<void, platform::CredentialFailure> write(std::string_view user_name, std::string_view secret) override {
    enter();
    Done done{*this};
    std::lock_guard lock(mutex_);
    if (failing_entry_ == user_name) {
      return std::unexpected(platform::CredentialFailure{platform::CredentialFailure::Stage::Set, "store refused"});
    }
    entries_[std::string(user_name)] = std::string(secret);
    ++writes_;
    return {};
  }

  Result<bool> remove(std::string_view user_name) override {
    enter();
    Done done{*this};
    std::lock_guard lock(mutex_);
    if (undeletable_entry_ == user_name) return fail("the collection is locked");
    return entries_.erase(std::string(user_name)) > 0;
  }

  // Every call from now on waits until `release`.
  void hang() {
    std::lock_guard lock(mutex_);
    hanging_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      hanging_ = false;
    }
    wake_.notify_all();
  }
  // Calls that are waiting in `hang`.
  int waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  void fail_entry(std::string user_name) {
    std::lock_guard lock(mutex_);
    failing_entry_ = std::move(user_name);
  }
  // Every read fails with this text (a locked collection, a broken bus).
  void fail_reads(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    read_failure_ = std::move(message);
  }
  // Deleting this entry fails (other than "not found").
  void fail_remove(std::string user_name) {
    std::lock_guard lock(mutex_);
    undeletable_entry_ = std::move(user_name);
  }
  void throw_on_every_call(bool on) {
    std::lock_guard lock(mutex_);
    throwing_ = on;
  }
  void set(std::string user_name, std::string secret) {
    std::lock_guard lock(mutex_);
    entries_[std::move(user_name)] = std::move(secret);
  }
  std::optional<std::string> get(const std::string& user_name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(user_name);
    return it == entries_.end() ? std::nullopt : std::optional(it->second);
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // Calls that have returned (or thrown), of any kind.
  int calls_done() const {
    std::lock_guard lock(mutex_);
    return calls_done_;
  }

 private:
  // Counts the call as done when the calling scope ends.
  struct Done {
    FakeCredentialStore& store;
    ~Done() {
      std::lock_guard lock(store.mutex_);
      ++store.calls_done_;
    }
  };
  void enter() {
    std::unique_lock lock(mutex_);
    if (throwing_) {
      ++calls_done_;
      throw std::runtime_error("store exploded");
    }
    if (!hanging_) return;
    ++waiting_;
    wake_.notify_all();
    wake_.wait(lock, [&] { return !hanging_; });
    --waiting_;
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::string> entries_;
  std::optional<std::string> failing_entry_;
  std::optional<std::string> read_failure_;
  std::optional<std::string> undeletable_entry_;
  bool hanging_ = false;
  bool throwing_ = false;
  int waiting_ = 0;
  int writes_ = 0;
  int calls_done_ = 0;
};

}  // namespace plixta::testing
