#pragma once

#include <gtest/gtest.h>

#include "support/local_backend.hpp"

namespace plixta::testing {

// One local backend per test suite, reset and made the process's backend
// before each test. Fixtures derive from it and add their own seeding.
class LocalBackendSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { backend = new LocalBackend(); }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }
  void SetUp() override {
    backend->control("POST", "/reset");
    backend->use();
  }
  static inline LocalBackend* backend = nullptr;
};

}  // namespace plixta::testing
