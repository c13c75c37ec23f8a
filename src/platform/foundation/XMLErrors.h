#pragma once

namespace kw {

// libxml2 prints some problems (a byte its encoding converter cannot take, say) straight to
// stderr whatever the parse options say. Feeds and property lists from outside have plenty of
// them, and the app reports what matters in its own log lines; call this before parsing on a
// thread. libxml2 keeps its error handlers per thread, so this is cheap after the first call.
void silenceXMLErrorsOnThisThread();

} // namespace kw
