// The atomic install: the package lands beside the executable, is read back
// and renamed over it. A failure at any step leaves the old executable as it
// was and nothing beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "update/install.hpp"

namespace plixta::update {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and test name so separate runs and tests get separate
    // folders; remove_all first clears one left by an earlier crashed run.
    dir_ = fs::temp_directory_path() / ("plixta-install-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "plixta";
    std::ofstream(target_, std::ios::binary) << "old executable";
    // Gives the executable the mode rwxr-x---, which the success test then expects to find
    // unchanged after the install.
    fs::permissions(target_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only the executable is left in the folder.
  void expect_untouched() {
    EXPECT_EQ(slurp(target_), "old executable");
    std::size_t entries = 0;
    // Counting entries catches any staging or partial file a failed step left, whatever its name.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u) << "nothing is left beside the executable";
  }

  fs::path dir_;
  fs::path target_;
};

TEST_F(Install, ReplacesTheExecutableKeepingItsMode) {
  const std::string package(100'000, 'n');
  const auto before = fs::status(target_).permissions();
  ASSERT_TRUE(install_executable(target_, package));
  EXPECT_EQ(slurp(target_), package);
  EXPECT_EQ(fs::status(target_).permissions(), before);
  // After a successful install nothing remains at the staging path.
  EXPECT_FALSE(fs::exists(staging_path_for(target_)));
}

TEST_F(Install, AFailureAtAnyStepLeavesTheOldExecutable) {
  const std::string package = "new executable";
  const InstallSteps real = default_install_steps();
  // Returns a generic lambda that ignores its arguments, so one helper can replace any step
  // whatever its signature.
  auto failing = [](const char* why) { return [why](auto&&...) -> Status { return fail(why); }; };

  struct Case {
    const char* name;
    InstallSteps steps;
    const char* error;
  };
  InstallSteps write_fails = real;
  write_fails.write = failing("No space left on device");
  // The write step fails after it created part of the file.
  InstallSteps partial_write = real;
  partial_write.write = [](const fs::path& temp, std::string_view bytes, fs::perms) -> Status {
    std::ofstream(temp, std::ios::binary) << bytes.substr(0, 3);
    return fail("Input/output error");
  };
  // What was written differs from the verified package: the real check sees it.
  InstallSteps corrupted = real;
  corrupted.write = [&real](const fs::path& temp, std::string_view bytes, fs::perms mode) {
    // Same length with the last byte changed to X, so only a byte comparison, not a length check,
    // can catch it.
    return real.write(temp, std::string(bytes.substr(0, bytes.size() - 1)) + "X", mode);
  };
  InstallSteps short_file = real;
  short_file.write = [&real](const fs::path& temp, std::string_view bytes, fs::perms mode) {
    // Two bytes short, so the length check rather than the byte comparison refuses it.
    return real.write(temp, bytes.substr(0, bytes.size() - 2), mode);
  };
  InstallSteps rename_fails = real;
  rename_fails.rename = failing("Permission denied");

  const Case cases[] = {
      {"write", write_fails, "Failed to write the update beside the executable: No space left on device"},
      {"partial write", partial_write, "Failed to write the update beside the executable: Input/output error"},
      {"verify: other bytes", corrupted, "Failed to verify the written update: the written file differs from the verified package"},
      {"verify: short file", short_file, "Failed to verify the written update: the written file is shorter than the verified package"},
      {"rename", rename_fails, "Failed to replace the executable: Permission denied"},
  };
  // All cases share one folder; checking it after each case proves no failure leaves anything
  // behind for the next.
  for (const Case& c : cases) {
    const Status result = install_executable(target_, package, c.steps);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
    expect_untouched();
  }
}

TEST_F(Install, AMissingExecutableIsNotCreated) {
  fs::remove(target_);
  const Status result = install_executable(target_, "new");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to find the executable to replace")) << result.error();
  // An empty folder shows that neither the executable nor a staging file was created.
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace plixta::update
