/*
 * Reads a golden file under tests/records/golden as raw bytes, rooted at PLIXTA_TEST_SOURCE_DIR or
 * the working directory when that variable is unset.
 */
#pragma once
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace plixta::records::testing {

inline std::string read_golden(const std::string& name) {
  const char* root = std::getenv("PLIXTA_TEST_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/tests/records/golden/" + name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace plixta::records::testing
