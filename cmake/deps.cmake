# Third-party libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(Boost 1.81 EXACT REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips)
if(PLIXTA_WITH_DESKTOP)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
if(PLIXTA_WITH_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PLIXTA_WITH_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Asio without deprecated names, one definition set for every target that uses it.
add_library(plixta_asio INTERFACE)
target_link_libraries(plixta_asio INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(plixta_asio INTERFACE BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_DISABLE_BOOST_REGEX)
# g++ 12 takes the coroutine frame's own aligned operator new and its matching
# sized delete for a mismatch once a handler coroutine is inlined; the pair is
# Asio's and matches.
target_compile_options(plixta_asio INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
