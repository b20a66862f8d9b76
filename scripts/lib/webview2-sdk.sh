# The WebView2 SDK the Windows program is built with: the NuGet package's version and the
# folder of the user's cache that holds its files once fetched (scripts/setup.d/webview2-sdk).
webview2_sdk_version=1.0.2903.40
webview2_sdk_folder=${XDG_CACHE_HOME:-$HOME/.cache}/larkspire/webview2/$webview2_sdk_version
