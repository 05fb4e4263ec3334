#pragma once
// Runs a coroutine on the runtime's task pool and waits for its result, for
// tests that call an awaitable step directly.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "runtime/asio.hpp"

namespace plixta::testing {

template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(runtime::io_executor(), std::move(task), boost::asio::use_future).get();
}

}  // namespace plixta::testing
