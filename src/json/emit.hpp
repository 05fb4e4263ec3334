#pragma once
// Writers that list a record's members once, in declaration order, and feed
// either compact text or a json::Value: a record's emit function takes any
// sink with this interface.
//
//   template <class Sink> void emit(Sink& s, const Crop& c) {
//     s.begin_object(); s.key("x"); s.f64(c.x); …; s.end_object();
//   }
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/value.hpp"

namespace plixta::json {

// Appends compact text to a caller's buffer, without intermediate values.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out) {}

  void key(std::string_view k) {
    if (comma_) out_ += ',';
    append_string(out_, k);
    out_ += ':';
    comma_ = false;
  }
  void str(std::string_view s) { before(); append_string(out_, s); comma_ = true; }
  void f64(double d) { before(); append_double(out_, d); comma_ = true; }
  void i64(std::int64_t i);
  void boolean(bool b) { before(); out_ += b ? "true" : "false"; comma_ = true; }
  void null() { before(); out_ += "null"; comma_ = true; }
  void value(const Value& v) { before(); append_compact(out_, v); comma_ = true; }
  void begin_object() { before(); out_ += '{'; comma_ = false; }
  void end_object() { out_ += '}'; comma_ = true; }
  void begin_array() { before(); out_ += '['; comma_ = false; }
  void end_array() { out_ += ']'; comma_ = true; }
  // Starts a comma-separated run of items without brackets (a list the
  // caller encloses itself).
  void begin_bare_list() { comma_ = false; }

 private:
  void before() {
    if (comma_) out_ += ',';
  }
  std::string& out_;
  bool comma_ = false;
};

// Builds a json::Value with members in the order they are emitted.
class ValueSink {
 public:
  void key(std::string_view k) { key_.assign(k); }
  void str(std::string_view s) { put(Value(s)); }
  void f64(double d) { put(Value(d)); }
  void i64(std::int64_t i) { put(Value(i)); }
  void boolean(bool b) { put(Value(b)); }
  void null() { put(Value(nullptr)); }
  void value(const Value& v) { put(v); }
  void begin_object() { open(Value(Object{})); }
  void end_object() { close(); }
  void begin_array() { open(Value(Array{})); }
  void end_array() { close(); }

  Value take() { return std::move(root_); }

 private:
  struct Frame {
    Value value;
    std::string key;
  };
  void put(Value v);
  void open(Value container);
  void close();

  std::vector<Frame> stack_;
  std::string key_;
  Value root_;
};

}  // namespace plixta::json
