#pragma once

namespace kw {

// Call before parsing XML on a thread. It does two things libxml2 needs from its callers:
// - initialises the library once per process. libxml2's first-use initialisation is not safe when
//   two threads start at once (each creates the global mutexes and one set leaks), so it happens
//   here under a once flag instead of inside whichever parse comes first;
// - silences this thread's error output. libxml2 prints some problems (a byte its encoding
//   converter cannot take, say) straight to stderr whatever the parse options say; feeds and
//   property lists from outside have plenty of them, and the app reports what matters in its
//   own log lines. libxml2 keeps its error handlers per thread, so this is cheap after the
//   first call on a thread.
void prepareXMLOnThisThread();

} // namespace kw
