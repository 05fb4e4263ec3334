#pragma once
// Runs a coroutine on the shared runtime and waits for its result (tests only).
#include <future>

#include <boost/asio/use_future.hpp>

#include "runtime/asio.hpp"

namespace plixta::testing {

template <class T>
T run_awaitable(boost::asio::awaitable<T> task) {
  auto future = boost::asio::co_spawn(runtime::io_executor(), std::move(task), boost::asio::use_future);
  return future.get();
}

}  // namespace plixta::testing
