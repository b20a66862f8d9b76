# The Linux side of the desktop program (included by CMakeLists.txt).

# The Linux platform layer of the integrations: X11 (windows, XTest keystrokes, the hotkey grab,
# XScreenSaver idle time), the GTK clipboard, the AppIndicator tray and xfreerdp.
pkg_check_modules(LINUX_DESKTOP REQUIRED IMPORTED_TARGET
  x11 xtst xscrnsaver gtk+-3.0 ayatana-appindicator3-0.1)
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

# larkspire_embed_page(<function> <page folder> <files the folder depends on>...): a source
# defining `const AssetTable& <function>()`, into the list variable <function>_SOURCE.
function(larkspire_embed_page function folder)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${function}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND larkspire-assetgen page ${folder} ${out} ${function}
    DEPENDS larkspire-assetgen ${ARGN}
    COMMENT "Embedding the page ${folder}" VERBATIM)
  set(${function}_SOURCE ${out} PARENT_SCOPE)
endfunction()

# The page: the build of ui/ when it is there, else the placeholder page.
set(LARKSPIRE_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
if(EXISTS ${LARKSPIRE_UI_DIR}/package.json)
  find_program(LARKSPIRE_NPM npm REQUIRED)
  set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS ${LARKSPIRE_UI_DIR}/src/*)
  list(APPEND ui_sources ${LARKSPIRE_UI_DIR}/index.html ${LARKSPIRE_UI_DIR}/package.json
                         ${LARKSPIRE_UI_DIR}/package-lock.json ${LARKSPIRE_UI_DIR}/vite.config.js)
  add_custom_command(OUTPUT ${page_dir}/index.html
    COMMAND ${LARKSPIRE_NPM} run --silent build -- --outDir ${page_dir} --emptyOutDir
            --logLevel warn
    WORKING_DIRECTORY ${LARKSPIRE_UI_DIR}
    DEPENDS ${ui_sources}
    COMMENT "Building the page (ui/)" VERBATIM)
  set(page_inputs ${page_dir}/index.html)
else()
  set(page_dir ${CMAKE_CURRENT_SOURCE_DIR}/placeholder-page)
  file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS ${page_dir}/*)
endif()
larkspire_embed_page(page_assets ${page_dir} ${page_inputs})
set(LARKSPIRE_PAGE_DIR ${page_dir} PARENT_SCOPE)  # the tests compare the table with its files

set(icon_source ${CMAKE_CURRENT_BINARY_DIR}/generated/icon_png.cpp)
add_custom_command(OUTPUT ${icon_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND larkspire-assetgen blob ${CMAKE_CURRENT_SOURCE_DIR}/icon/larkspire.png ${icon_source}
          icon_png
  DEPENDS larkspire-assetgen ${CMAKE_CURRENT_SOURCE_DIR}/icon/larkspire.png VERBATIM)

add_library(larkspire_page_assets STATIC ${page_assets_SOURCE} ${icon_source})
target_include_directories(larkspire_page_assets PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)

# Start-up, set-up, shell settings and the GTK shell.
file(GLOB LARKSPIRE_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/*.cpp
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
