# The Linux side of the desktop program (included by CMakeLists.txt).

# The Linux platform layer of the integrations: X11 (windows, XTest keystrokes, the hotkey grab,
# XScreenSaver idle time), the GTK clipboard, the status notifier tray (over dbusmenu) and xfreerdp.
pkg_check_modules(LINUX_DESKTOP REQUIRED IMPORTED_TARGET
  x11 xtst xscrnsaver gtk+-3.0 dbusmenu-glib-0.4)
file(GLOB LARKSPIRE_PLATFORM_LINUX_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/linux/*.cpp)
add_library(larkspire_platform_linux STATIC ${LARKSPIRE_PLATFORM_LINUX_SOURCES})
target_link_libraries(larkspire_platform_linux PUBLIC larkspire_desktop PkgConfig::LINUX_DESKTOP)
larkspire_warnings(larkspire_platform_linux)

# ---- The Linux program: GTK shell, start-up and set-up, the embedded page ----
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(ASSETGEN_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)

# The asset generator: checks the page's build output and writes it as a compressed table.
add_library(larkspire_assetgen STATIC assetgen/page_bundle.cpp)
target_include_directories(larkspire_assetgen PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/assetgen)
target_link_libraries(larkspire_assetgen PUBLIC larkspire_core
                                         PRIVATE PkgConfig::BROTLI PkgConfig::ASSETGEN_CRYPTO)
larkspire_warnings(larkspire_assetgen)
add_executable(larkspire-assetgen assetgen/assetgen_main.cpp)
target_link_libraries(larkspire-assetgen PRIVATE larkspire_assetgen)
larkspire_warnings(larkspire-assetgen)

# The page's table and the icon, written by it.
set(LARKSPIRE_ASSETGEN larkspire-assetgen)
include(${CMAKE_CURRENT_SOURCE_DIR}/page.cmake)

# Start-up, set-up, shell settings and the GTK shell.
file(GLOB LARKSPIRE_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/linux/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_library(larkspire_app STATIC ${LARKSPIRE_APP_SOURCES})
target_link_libraries(larkspire_app
  PUBLIC larkspire_desktop larkspire_platform_linux larkspire_page_assets PkgConfig::GTK3
         PkgConfig::WEBKITGTK
  PRIVATE PkgConfig::BROTLI)
larkspire_warnings(larkspire_app)

add_executable(larkspire src/main.cpp)
target_link_libraries(larkspire PRIVATE larkspire_app)
larkspire_warnings(larkspire)
