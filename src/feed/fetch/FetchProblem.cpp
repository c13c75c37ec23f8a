/*
 * Turns the end of a feed fetch into a FetchProblem and words it. fetchProblem checks, in order,
 * for a missing feed, an HTTP status of 400 or more and a zero feedDone, then hands the body to
 * bodyProblem. shortText gives one line without detail; longText adds the detail or status.
 */
#include "feed/fetch/FetchProblem.h"

#include "feed/fetch/FeedParser.h"
#include "feed/model/Feed.h"
#include "feed/parse/FeedDecoding.h"

namespace kw {

std::string FetchProblem::shortText() const
{
    switch (kind) {
    case Kind::NotAWebAddress:
        return "The feed's address is not a web address";
    case Kind::Unreachable:
        return "Could not reach the server";
    case Kind::HTTPError:
        return "The server answered " + std::to_string(statusCode);
    case Kind::EmptyAnswer:
        return "The server sent an empty answer";
    case Kind::NotAFeed:
        return "This address is not a feed";
    }
    // Reached only when kind holds a value outside the enumerators.
    return "The feed could not be read";
}

std::string FetchProblem::longText() const
{
    switch (kind) {
    case Kind::NotAWebAddress:
    // Both show the transfer message; a NotAWebAddress without one ends in ": ".
    case Kind::Unreachable:
        return "could not download it: " + detail;
    case Kind::HTTPError:
        return "the server answered with HTTP status " + std::to_string(statusCode) + ", not a feed";
    case Kind::EmptyAnswer:
        return "the server sent an empty answer, not a feed";
    case Kind::NotAFeed:
        return "the answer holds no RSS, RDF or Atom document (" + detail + ")";
    }
    return shortText();
}

std::optional<FetchProblem> bodyProblem(const Feed& feed, const std::optional<std::string>& rootElement)
{
    // Any root with items the RSS parser found is a feed as far as the app is concerned.
    if (feed.entryCount() > 0 || (rootElement && feedDecoding::isFeedDocumentRoot(*rootElement)))
        return std::nullopt;
    // A root of "html" gives the detail "its root element is <html>"; no root element gives "it is
    // not XML".
    return FetchProblem { FetchProblem::Kind::NotAFeed, 0, rootElement ? "its root element is <" + *rootElement + ">" : std::string("it is not XML") };
}

std::optional<FetchProblem> fetchProblem(const FeedParser& parser, const Feed* feed)
{
    // A null feed means the run ended with the error callback; a missing feed address tells a bad
    // address from an unreachable one.
    if (!feed) {
        if (!parser.feedURL())
            return FetchProblem { FetchProblem::Kind::NotAWebAddress, 0, parser.errorMessage().value_or("") };
        return FetchProblem { FetchProblem::Kind::Unreachable, 0, parser.errorMessage().value_or("the download ended without a feed") };
    }
    // An error page parses as a feed without entries; its status says what it was.
    if (auto code = parser.statusCode(); code && *code >= 400)
        return FetchProblem { FetchProblem::Kind::HTTPError, *code, {} };
    // Checked after the status, so a 404 with nothing in it is reported as HTTPError, not
    // EmptyAnswer.
    if (parser.feedDone() == 0)
        return FetchProblem { FetchProblem::Kind::EmptyAnswer, 0, {} };
    return bodyProblem(*feed, parser.documentRootElement());
}

} // namespace kw
