#pragma once

#include <optional>
#include <string>

namespace kw {

class Feed;
class FeedParser;

// Why a fetch gave nothing a person would call a feed. The parser reads whatever comes back (an
// error page, an HTML page, nothing) as a feed and finds no entries in it; this says which it was,
// so the feed tab can say it in a line and `kitewing feed` and `kitewing check --fetch` can say it
// at more length. A feed without entries is no problem.
struct FetchProblem {
    enum class Kind {
        NotAWebAddress, // the address cannot be requested at all
        Unreachable,    // no answer: no such host, refused, timed out, cut off
        HTTPError,      // the server answered with a status of 400 or more
        EmptyAnswer,    // the answer (or file) held nothing
        NotAFeed,       // it holds no RSS, RDF or Atom document
    };

    Kind kind;
    long statusCode = 0; // HTTPError
    // Unreachable: the transfer's own message; NotAFeed: what the body was instead ("its root
    // element is <html>", "it is not XML").
    std::string detail;

    // One short line for the feed tab: "Could not reach the server", "The server answered 404",
    // "This address is not a feed".
    std::string shortText() const;
    // The same for the command line, with the detail: "the server answered with HTTP status 404,
    // not a feed", "could not download it: Could not connect to server".
    std::string longText() const;
};

// The problem with a run that has ended: with the error callback (`feed` null) or with `feed`.
std::optional<FetchProblem> fetchProblem(const FeedParser& parser, const Feed* feed);

// The problem with a body parsed into `feed` with the root element `rootElement`: NotAFeed or
// nothing (an empty body is the caller's to name, as it knows what it read).
std::optional<FetchProblem> bodyProblem(const Feed& feed, const std::optional<std::string>& rootElement);

} // namespace kw
