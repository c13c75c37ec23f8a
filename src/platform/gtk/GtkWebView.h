#pragma once

#include "platform/ui/web/WebView.h"

#include <memory>

namespace kw {

// Web views shown by WebKitGTK, all sharing one web context (one network process) for the app.
std::shared_ptr<WebViewProvider> createGtkWebViewProvider();

} // namespace kw
