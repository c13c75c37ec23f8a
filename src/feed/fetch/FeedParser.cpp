#include "feed/fetch/FeedParser.h"

#include "feed/parse/FeedDecoding.h"
#include "feed/text/FeedText.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

#include <algorithm>

namespace kw {

namespace {

std::string trim(std::string_view text)
{
    return std::string(trimASCIIWhitespace(text));
}

// The text's characters as ISO-8859-1 bytes; nothing when one lies beyond U+00FF.
std::optional<std::string> toLatin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool isASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::optional<std::string> FeedParser::normaliseURL(const std::string& text)
{
    std::string trimmed = trim(text);
    // UTF-8: the decoded escapes must form UTF-8 text.
    std::string decoded = trim(removingPercentEscapes(trimmed));
    if (isValidUTF8(decoded) && !decoded.empty())
        return stringByAddingPercentEscapes(decoded);
    // ISO-8859-1: every byte is a character; the text itself is written in that encoding too.
    if (auto latin1 = toLatin1(trimmed)) {
        std::string bytes = trim(removingPercentEscapes(*latin1));
        if (!bytes.empty())
            return stringByAddingPercentEscapes(bytes);
    }
    if (isASCII(trimmed)) {
        std::string bytes = trim(removingPercentEscapes(trimmed));
        if (!bytes.empty() && isASCII(bytes))
            return stringByAddingPercentEscapes(bytes);
    }
    return std::nullopt;
}

OperationQueue& FeedParser::feedQueue()
{
    // Lives for the whole process, like the download queue.
    static auto* queue = new OperationQueue(2, "feedQueue");
    return *queue;
}

std::shared_ptr<FeedParser> FeedParser::create(const std::string& url, std::weak_ptr<FeedParserDelegate> object)
{
    std::shared_ptr<FeedParser> parser(new FeedParser);
    parser->m_object = std::move(object);
    parser->m_feedURL = normaliseURL(url);
    return parser;
}

void FeedParser::callDelegate(const std::function<void(FeedParserDelegate&)>& call)
{
    // The worker waits for the screen, so the screen sees callbacks one at a time, in order.
    RunLoop::main()->runOnMainAndWait([this, &call] {
        requireMainThread("The feed worker's hand-over to its screen");
        if (auto delegate = m_object.lock())
            call(*delegate);
    });
}

void FeedParser::parse()
{
    KW_LOG("starting to download and parse");
    auto self = shared_from_this();
    RunLoop::main()->post([self] {
        if (auto delegate = self->m_object.lock())
            delegate->feedParserStartedCallback(*self);
    });
    feedQueue().addOperationWithBlock([self] { self->backgroundStep(); });
}

void FeedParser::backgroundStep()
{
    // A feed's address may carry a key in its query.
    KW_LOG("parsing in background %@", m_feedURL ? std::optional(redactingCredentials(*m_feedURL)) : std::nullopt);
    {
        std::lock_guard lock(m_mutex);
        m_itemsData.clear();
    }
    std::shared_ptr<HTTPTransfer> transfer;
    if (m_feedURL) {
        HTTPRequest request { *m_feedURL, { { "User-Agent", userAgent } }, m_requestTimeout };
        request.deadline = m_deadline;
        transfer = HTTPTransfer::create(std::move(request), this);
    }
    if (!transfer) {
        // An address that cannot be requested at all still ends the run.
        KW_LOG("connection did fail with error!");
        if (claimEnd())
            failWithError(m_feedURL ? "the address cannot be requested" : "the text is not a web address");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_transfer = transfer;
    }
    // Events arrive on this thread until the transfer ends: finished, failed (the request timeout
    // bounds the wait for a server that never answers) or cancelled by the inactivity timer.
    transfer->run();
}

bool FeedParser::hasEnded()
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

bool FeedParser::claimEnd()
{
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return false;
    m_ended = true;
    return true;
}

void FeedParser::didReceiveResponse(HTTPTransfer&, const HTTPResponse& response)
{
    KW_LOG("receiving response");
    m_feedTotal = static_cast<float>(response.expectedContentLength);
    {
        std::lock_guard lock(m_mutex);
        if (response.isHTTP)
            m_statusCode = response.statusCode;
        // One allocation for an announced body the limit allows, instead of growing by copies.
        // Pages not yet written to cost nothing, so a server that announces more than it sends
        // costs nothing either.
        if (response.expectedContentLength > 0 && static_cast<std::uint64_t>(response.expectedContentLength) <= m_maximumBodySize)
            m_itemsData.reserve(static_cast<size_t>(response.expectedContentLength));
    }
    RunLoop::main()->runOnMainAndWait([&] {
        if (hasEnded())
            return;
        if (response.isHTTP) {
            if (auto delegate = m_object.lock())
                delegate->feedParserLoadingCallback(*this);
        }
        armInactivityTimer();
    });
}

void FeedParser::armInactivityTimer()
{
    // Replaces any earlier timer. Held weakly: a parser that has ended is not kept for it.
    std::weak_ptr<FeedParser> weak = shared_from_this();
    m_timeout.start(inactivityTimeout, [weak] {
        if (auto parser = weak.lock())
            parser->inactivityTimerFired();
    });
}

void FeedParser::didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data)
{
    bool tooLarge = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        // Never more than the limit: what comes beyond it is dropped, not held.
        size_t room = m_maximumBodySize - std::min(m_maximumBodySize, m_itemsData.size());
        auto piece = data.first(std::min(data.size(), room));
        tooLarge = data.size() > room;
        // Doubling, but never past the limit: the buffer's peak (old and new block while one is
        // copied into the other) stays within twice the limit.
        if (m_itemsData.capacity() - m_itemsData.size() < piece.size())
            m_itemsData.reserve(std::min(m_maximumBodySize, std::max(m_itemsData.size() + piece.size(), 2 * m_itemsData.capacity())));
        m_itemsData.insert(m_itemsData.end(), piece.begin(), piece.end());
        m_feedDone = static_cast<float>(m_itemsData.size());
    }
    if (tooLarge) {
        KW_LOG("feed body passed %u bytes; parsing what arrived", static_cast<unsigned>(m_maximumBodySize));
        transfer.cancel();
        didFinishLoading(transfer);
        return;
    }
    RunLoop::main()->runOnMainAndWait([&] {
        if (hasEnded())
            return;
        m_timeout.cancel();
        if (auto delegate = m_object.lock())
            delegate->feedParserLoadingCallback(*this);
        armInactivityTimer();
    });
}

void FeedParser::didFinishLoading(HTTPTransfer&)
{
    if (!claimEnd())
        return;
    RunLoop::main()->runOnMainAndWait([this] { m_timeout.cancel(); });
    std::vector<std::uint8_t> body;
    {
        std::lock_guard lock(m_mutex);
        body.swap(m_itemsData);
    }
    finishWithBody(std::move(body));
}

void FeedParser::didFailWithError(HTTPTransfer&, const std::string& message)
{
    KW_LOG("connection did fail with error!");
    if (!claimEnd())
        return;
    RunLoop::main()->runOnMainAndWait([this] { m_timeout.cancel(); });
    failWithError(message);
}

std::optional<std::string> FeedParser::errorMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_errorMessage;
}

std::optional<long> FeedParser::statusCode() const
{
    std::lock_guard lock(m_mutex);
    return m_statusCode;
}

std::optional<std::string> FeedParser::documentRootElement() const
{
    std::lock_guard lock(m_mutex);
    return m_documentRootElement;
}

void FeedParser::failWithError(std::string message)
{
    {
        std::lock_guard lock(m_mutex);
        m_errorMessage = std::move(message);
    }
    callDelegate([](FeedParserDelegate& delegate) { delegate.feedParserDidEndWithError(); });
}

void FeedParser::inactivityTimerFired()
{
    // The transfer has stalled: stop it and parse what arrived, here on the main thread.
    if (!claimEnd())
        return;
    auto self = shared_from_this();
    std::shared_ptr<HTTPTransfer> transfer;
    std::vector<std::uint8_t> body;
    {
        std::lock_guard lock(m_mutex);
        transfer = m_transfer;
        body.swap(m_itemsData);
    }
    if (transfer)
        transfer->cancel();
    finishWithBody(std::move(body));
}

void FeedParser::finishWithBody(std::vector<std::uint8_t> body)
{
    callDelegate([this](FeedParserDelegate& delegate) { delegate.feedParserProcessingCallback(*this); });
    std::optional<std::string> rootElement;
    auto feed = parseFeedBody(body, this, &rootElement);
    {
        std::lock_guard lock(m_mutex);
        m_documentRootElement = std::move(rootElement);
    }
    KW_LOG("feed parsed %i items, calling back object %@", static_cast<int>(feed->entryCount()), static_cast<const void*>(m_object.lock().get()));
    callDelegate([&feed](FeedParserDelegate& delegate) { delegate.feedParserDoneCallback(feed); });
}

void FeedParser::feedParserIncrementProcessingProgress()
{
    callDelegate([](FeedParserDelegate& delegate) { delegate.feedParserIncrementProcessingProgress(); });
}

} // namespace kw
