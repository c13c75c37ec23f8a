#pragma once

#include "feed/parse/ParseProgress.h"
#include "feed/model/Feed.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HTTPTransfer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class FeedParser;

// What a screen running a FeedParser hears, always on the main thread and in this order:
// started; loading (on the response and after every piece of data); processing; one increment per
// entry parsed; and finally exactly one of done (with the new feed) or did-end-with-error.
class FeedParserDelegate {
public:
    virtual ~FeedParserDelegate() = default;
    virtual void feedParserStartedCallback(FeedParser& parser) = 0;
    virtual void feedParserLoadingCallback(FeedParser& parser) = 0;
    virtual void feedParserProcessingCallback(FeedParser& parser) = 0;
    virtual void feedParserIncrementProcessingProgress() = 0;
    virtual void feedParserDoneCallback(std::shared_ptr<Feed> feed) = 0;
    virtual void feedParserDidEndWithError() = 0;
};

// Downloads a feed on the feed queue with the app's user agent, works out its encoding, parses it
// and hands the feed to its delegate. Keeps itself alive until its final callback, so a screen may
// drop it right after parse().
class FeedParser : public std::enable_shared_from_this<FeedParser>, private HTTPTransferDelegate, private ParseProgress {
public:
    // The delegate is not owned; one that is gone hears nothing.
    static std::shared_ptr<FeedParser> create(const std::string& url, std::weak_ptr<FeedParserDelegate> object);

    // Starts the run and returns at once.
    void parse();

    // The shared feed queue: two downloads and parses at a time.
    static OperationQueue& feedQueue();

    // The normalised address; nothing when the text could not be made into one.
    const std::optional<std::string>& feedURL() const { return m_feedURL; }
    // The announced body length, -1 when the server announced none.
    float feedTotal() const { return m_feedTotal.load(); }
    float feedDone() const { return m_feedDone.load(); }
    // How long the transfer may go without progress before the run fails; 30 seconds unless set
    // before parse().
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }
    // A body that grows past this (a radio stream given as a feed address, a server that never
    // stops) is cut off there and what arrived is parsed, so the run ends and memory stays bounded.
    static constexpr size_t defaultMaximumBodySize = 64 * 1024 * 1024;
    void setMaximumBodySize(size_t bytes) { m_maximumBodySize = bytes; }
    // The longest a whole download may take: a server that trickles a byte at a time keeps both
    // the request timeout and the inactivity timer quiet, and would hold one of the feed queue's
    // two workers for good. Past it the run fails with the transfer's message. Set before parse().
    static constexpr std::chrono::minutes defaultDeadline { 5 };
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

    // Why the run ended with the error callback (the transfer's message); nothing before that.
    std::optional<std::string> errorMessage() const;
    // The HTTP status of the response; nothing before it arrived or for an answer that is not HTTP.
    // An error status is not a failure: its page is parsed like any body.
    std::optional<long> statusCode() const;
    // Once the body is parsed: the local name of its root element ("rss", "RDF", "feed" for a
    // feed; "html" for an error page), nothing when the body gave no document (empty, not XML).
    std::optional<std::string> documentRootElement() const;

    // The delegate's own scratch flag; the parser never sets it.
    bool knownFeedLength() const { return m_knownFeedLength; }
    void setKnownFeedLength(bool known) { m_knownFeedLength = known; }

    static constexpr const char* userAgent = "Tessaly Native i-Phone App Feed Reader 1.0";
    static constexpr std::chrono::seconds requestTimeout { 30 };
    static constexpr std::chrono::seconds inactivityTimeout { 20 };

    // Trims the text, replaces its percent escapes and escapes it again for a URL, reading the
    // bytes as UTF-8, else ISO-8859-1, else ASCII. Nothing when none of them works.
    static std::optional<std::string> normaliseURL(const std::string& text);

private:
    FeedParser() = default;

    void backgroundStep();
    void didReceiveResponse(HTTPTransfer& transfer, const HTTPResponse& response) override;
    void didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data) override;
    void didFinishLoading(HTTPTransfer& transfer) override;
    void didFailWithError(HTTPTransfer& transfer, const std::string& message) override;
    void feedParserIncrementProcessingProgress() override;

    // Main thread.
    void armInactivityTimer();
    // Main thread: the inactivity timer went off.
    void inactivityTimerFired();
    // The end of the body, on whichever thread got there: processing, decode, parse, done.
    void finishWithBody(std::vector<std::uint8_t> body);
    void failWithError(std::string message);
    // Marks the run ended; false when it already was (by the timer or the transfer).
    bool claimEnd();
    bool hasEnded();
    void callDelegate(const std::function<void(FeedParserDelegate&)>& call);

    std::optional<std::string> m_feedURL;
    std::weak_ptr<FeedParserDelegate> m_object;
    std::atomic<float> m_feedTotal { 0 };
    std::atomic<float> m_feedDone { 0 };
    bool m_knownFeedLength = false;
    std::chrono::milliseconds m_requestTimeout = requestTimeout;
    size_t m_maximumBodySize = defaultMaximumBodySize;
    std::chrono::milliseconds m_deadline = defaultDeadline;

    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_itemsData;
    bool m_ended = false;
    std::optional<std::string> m_errorMessage;
    std::optional<long> m_statusCode;
    std::optional<std::string> m_documentRootElement;
    std::shared_ptr<HTTPTransfer> m_transfer;
    // Main thread only.
    Timer m_timeout;
};

} // namespace kw
