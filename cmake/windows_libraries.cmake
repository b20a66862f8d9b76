# The libraries that core, client and the tests link, for the Windows build: imported targets
# from the static mingw-w64 prefix of scripts/windows-libs, under the names that
# cmake/linux_libraries.cmake gives the Linux packages. LARKSPIRE_WINDOWS_PREFIX names the
# prefix. Configure never builds it: without a prefix it stops at once with the commands to run
# (building the prefix takes about 20 minutes the first time).
set(LARKSPIRE_WINDOWS_PREFIX "" CACHE PATH "Prefix of the static Windows libraries")
set(prefix ${LARKSPIRE_WINDOWS_PREFIX})
if(NOT prefix)
  message(FATAL_ERROR
    "No prefix of the Windows libraries is given. Build it (about 20 minutes the first time) "
    "and name it:\n"
    "  scripts/windows-libs\n"
    "  cmake --preset windows -DLARKSPIRE_WINDOWS_PREFIX=$(scripts/windows-libs --print-prefix)\n"
    "or run scripts/suites/win32, which does both and runs the Windows tests.")
endif()
message(STATUS "Windows libraries: ${prefix}")
find_package(Threads REQUIRED)
if(NOT EXISTS ${prefix}/lib/libsodium.a)
  message(FATAL_ERROR "${prefix} is not a prefix of scripts/windows-libs; the prefix it builds is "
                      "printed by: scripts/windows-libs --print-prefix")
endif()

# larkspire_windows_library(<target> <archive> [DEFINES ...] [LINK ...]): a static archive of
# the prefix with its compile definitions and what it needs linked after it.
function(larkspire_windows_library target archive)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;LINK")
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${prefix}/lib/${archive})
  target_include_directories(${target} SYSTEM INTERFACE ${prefix}/include)
  target_compile_definitions(${target} INTERFACE ${arg_DEFINES})
  target_link_libraries(${target} INTERFACE ${arg_LINK})
endfunction()

larkspire_windows_library(PkgConfig::SODIUM libsodium.a DEFINES SODIUM_STATIC
                          LINK advapi32 Threads::Threads)
larkspire_windows_library(PkgConfig::LIBCRYPTO libcrypto.a LINK ws2_32 gdi32 crypt32)
larkspire_windows_library(larkspire_icu_data libsicudt.a)
larkspire_windows_library(PkgConfig::ICU_UC libsicuuc.a DEFINES U_STATIC_IMPLEMENTATION
                          LINK larkspire_icu_data advapi32 Threads::Threads)
larkspire_windows_library(PkgConfig::SQLITE3 libsqlite3.a)
larkspire_windows_library(PkgConfig::CURL libcurl.a DEFINES CURL_STATICLIB
                          LINK bcrypt advapi32 crypt32 ws2_32)
# Brotli's decoder alone: the program decompresses its embedded page.
larkspire_windows_library(PkgConfig::BROTLI libbrotlidec.a)
larkspire_windows_library(GTest::gtest libgtest.a DEFINES GTEST_HAS_PTHREAD=0)
larkspire_windows_library(GTest::gtest_main libgtest_main.a LINK GTest::gtest)

# nlohmann/json from Debian's own headers, in a folder of its own, so that no other Linux header
# is ever found by the cross compiler.
set(json_folder ${CMAKE_BINARY_DIR}/header_only)
file(MAKE_DIRECTORY ${json_folder})
file(CREATE_LINK /usr/include/nlohmann ${json_folder}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_folder})

# cpp-httplib's single header from the prefix (Debian's own needs its Linux library), without
# its TLS and compression parts, over Winsock.
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB SYSTEM INTERFACE ${prefix}/include)
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32)
