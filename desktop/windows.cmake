# The Windows side of the desktop program (included by CMakeLists.txt): the Win32 platform layer,
# the Win32 shell's pieces and the WebView2 adapter. The program itself is not built yet.

# The Win32 platform layer of the integrations: windows and keystrokes, the clipboard, Credential
# Manager, mstsc.exe, files, the tray icon and the hotkey, around a hidden message window.
file(GLOB LARKSPIRE_PLATFORM_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(larkspire_platform_win32 STATIC ${LARKSPIRE_PLATFORM_WIN32_SOURCES})
target_link_libraries(larkspire_platform_win32
  PUBLIC larkspire_desktop advapi32 user32 shell32 ole32 bcrypt ntdll)
larkspire_warnings(larkspire_platform_win32)

# The shell's pieces: data folder, single instance, native window, the dialog for a missing
# WebView2 Runtime.
file(GLOB LARKSPIRE_SHELL_WIN32_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32/*.cpp)
# The WebView2 adapter needs the SDK: a library of its own, below.
list(FILTER LARKSPIRE_SHELL_WIN32_SOURCES EXCLUDE REGEX "/webview2_[^/]*\\.cpp$")
add_library(larkspire_shell_win32 STATIC ${LARKSPIRE_SHELL_WIN32_SOURCES})
target_link_libraries(larkspire_shell_win32 PUBLIC larkspire_platform_win32 comctl32)
larkspire_warnings(larkspire_shell_win32)

# The program's manifest (common controls 6, for the task dialog), for the programs that show one.
set(LARKSPIRE_MANIFEST_RC ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32/common_controls.rc
    PARENT_SCOPE)

# The WebView2 adapter, built when the set-up has fetched the SDK (scripts/setup.d/webview2-sdk);
# -DLARKSPIRE_WEBVIEW2_SDK=FOLDER names another copy of the package.
if(NOT DEFINED LARKSPIRE_WEBVIEW2_SDK)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/webview2-sdk-path
                  OUTPUT_VARIABLE LARKSPIRE_WEBVIEW2_SDK OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(LARKSPIRE_WEBVIEW2_SDK AND EXISTS ${LARKSPIRE_WEBVIEW2_SDK}/build/native/include/WebView2.h)
  set(webview2_native ${LARKSPIRE_WEBVIEW2_SDK}/build/native)
  # WebView2.h includes "EventToken.h", which mingw-w64 names eventtoken.h.
  find_file(LARKSPIRE_EVENTTOKEN_H eventtoken.h REQUIRED)
  set(webview2_shim ${CMAKE_BINARY_DIR}/webview2_shim)
  file(MAKE_DIRECTORY ${webview2_shim})
  file(CREATE_LINK ${LARKSPIRE_EVENTTOKEN_H} ${webview2_shim}/EventToken.h SYMBOLIC)

  # The loader is linked as the DLL itself (GNU ld reads its exports); the programs load it
  # from their own folder.
  set(LARKSPIRE_WEBVIEW2_LOADER ${webview2_native}/x64/WebView2Loader.dll PARENT_SCOPE)
  add_library(webview2_loader SHARED IMPORTED GLOBAL)
  set_target_properties(webview2_loader PROPERTIES
    IMPORTED_LOCATION ${webview2_native}/x64/WebView2Loader.dll
    IMPORTED_IMPLIB ${webview2_native}/x64/WebView2Loader.dll)
  target_include_directories(webview2_loader SYSTEM INTERFACE ${webview2_shim}
                                                              ${webview2_native}/include)

  add_library(larkspire_webview2 STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/win32/webview2_view.cpp)
  target_link_libraries(larkspire_webview2 PUBLIC larkspire_shell_win32 webview2_loader shlwapi)
  larkspire_warnings(larkspire_webview2)
else()
  message(STATUS "No WebView2 SDK (scripts/setup fetches it): the web-view adapter is not built")
endif()
