#pragma once
// A minimal keep-alive HTTP/1.1 server on 127.0.0.1, the reference the
// desktop channel is measured against: POST /ping answers "null", POST
// /upload swallows the body and answers its length, GET /download answers
// the given number of bytes. CORS is open so the page can call it.
#include <cstdint>
#include <string>

namespace plixta::bench {

class LoopbackHttp {
 public:
  LoopbackHttp();  // starts listening on a free port, serving on its own threads
  ~LoopbackHttp();
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace plixta::bench
