#include "feed/fetch/URLDownload.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace kw {

URLDownloadOperation::URLDownloadOperation(std::shared_ptr<URLDownload> download, std::string url)
    : m_download(std::move(download))
    , m_url(std::move(url))
{
    // The download and its queue entry hold each other until it runs. One cancelled while it
    // waits never runs, so let go of the download here, or neither would ever be freed.
    setCancelHook([this] { takeDownload(); });
}

std::shared_ptr<URLDownload> URLDownloadOperation::takeDownload()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_download);
}

void URLDownloadOperation::main()
{
    // The download lives at least until its callback has returned; after this run the requester
    // holds it, if it wants to.
    auto download = takeDownload();
    if (download && !isCancelled())
        download->start(m_url, *this);
}

std::shared_ptr<HTTPTransfer> URLDownloadOperation::urlConnection() const
{
    std::lock_guard lock(m_mutex);
    return m_urlConnection;
}

void URLDownloadOperation::setURLConnection(std::shared_ptr<HTTPTransfer> transfer)
{
    {
        std::lock_guard lock(m_mutex);
        m_urlConnection = transfer;
    }
    // Cancelling the operation stops its transfer; a cancel that came first stops it at once.
    std::weak_ptr<HTTPTransfer> weak = transfer;
    setCancelHook([weak] {
        if (auto running = weak.lock())
            running->cancel();
    });
}

namespace {

std::atomic<std::chrono::milliseconds::rep>& timeoutSetting()
{
    static std::atomic<std::chrono::milliseconds::rep> setting { std::chrono::milliseconds(URLDownload::defaultTimeout).count() };
    return setting;
}

std::atomic<size_t>& maximumBodySizeSetting()
{
    static std::atomic<size_t> setting { URLDownload::defaultMaximumBodySize };
    return setting;
}

} // namespace

size_t URLDownload::maximumBodySize()
{
    return maximumBodySizeSetting().load();
}

void URLDownload::setMaximumBodySize(size_t bytes)
{
    maximumBodySizeSetting().store(bytes);
}

std::chrono::milliseconds URLDownload::timeout()
{
    return std::chrono::milliseconds(timeoutSetting().load());
}

void URLDownload::setTimeout(std::chrono::milliseconds timeout)
{
    timeoutSetting().store(timeout.count());
}

OperationQueue& URLDownload::downloadQueue()
{
    // Lives for the whole process: workers may still be finishing while it exits.
    static auto* queue = new OperationQueue(1, "downloadQueue");
    return *queue;
}

std::shared_ptr<URLDownload> URLDownload::create(std::string url, std::weak_ptr<URLDownloadReceiver> sender, URLDownloadSelector selector, std::any tag)
{
    std::shared_ptr<URLDownload> download(new URLDownload);
    download->m_requestedObject = std::move(sender);
    download->m_notificationSelector = selector;
    download->m_objectIdentifier = std::move(tag);
    download->m_operation = std::make_shared<URLDownloadOperation>(download, std::move(url));
    downloadQueue().addOperation(download->m_operation);
    return download;
}

std::shared_ptr<URLDownload> URLDownload::createWithEscapedURL(std::string url, std::weak_ptr<URLDownloadReceiver> sender,
                                                             URLDownloadSelector selector, std::any tag, std::optional<size_t> maximumBodySize)
{
    std::shared_ptr<URLDownload> download(new URLDownload);
    download->m_requestedMaximumBodySize = maximumBodySize;
    download->m_requestedObject = std::move(sender);
    download->m_notificationSelector = selector;
    download->m_objectIdentifier = std::move(tag);
    download->m_urlIsEscaped = true;
    download->m_operation = std::make_shared<URLDownloadOperation>(download, std::move(url));
    downloadQueue().addOperation(download->m_operation);
    return download;
}

std::shared_ptr<URLDownloadOperation> URLDownload::operation() const
{
    return m_operation;
}

void URLDownload::start(const std::string& url, URLDownloadOperation& operation)
{
    // Escaped as it is (a percent sign already in the text is escaped again), unless the
    // requester escaped it itself.
    auto limit = URLDownload::timeout();
    HTTPRequest request { m_urlIsEscaped ? url : stringByAddingPercentEscapes(url), {}, limit, limit };
    m_downloadConnection = HTTPTransfer::create(std::move(request), this);
    if (!m_downloadConnection) {
        KW_LOG("failed to create a connection for the downloader");
        reportFailure();
        return;
    }
    operation.setURLConnection(m_downloadConnection);
    m_urlData.clear();
    m_maximumBodySize = std::min(maximumBodySize(), m_requestedMaximumBodySize.value_or(SIZE_MAX));
    // Events for at most ten seconds; a transfer still going then is abandoned without callback.
    m_downloadConnection->run();
    if (m_failed) {
        m_downloadConnection.reset();
        reportFailure();
    }
}

void URLDownload::reportFailure()
{
    auto self = shared_from_this();
    RunLoop::main()->runOnMainAndWait([self] {
        auto operation = std::move(self->m_operation);
        if (operation && operation->isCancelled())
            return;
        if (auto receiver = self->m_requestedObject.lock())
            receiver->receivedDataError(*self, self->m_objectIdentifier);
    });
}

void URLDownload::didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data)
{
    if (data.size() > m_maximumBodySize - std::min(m_maximumBodySize, m_urlData.size())) {
        // A failure like any other: logged, the bytes dropped, no callback.
        didFailWithError(transfer, "The answer is larger than " + std::to_string(m_maximumBodySize) + " bytes.");
        std::vector<std::uint8_t>().swap(m_urlData);
        transfer.cancel();
        return;
    }
    m_urlData.insert(m_urlData.end(), data.begin(), data.end());
}

void URLDownload::didFinishLoading(HTTPTransfer&)
{
    auto self = shared_from_this();
    RunLoop::main()->runOnMainAndWait([self] {
        auto operation = std::move(self->m_operation);
        // Cancelled on the main thread after the last byte came but before this ran: the
        // requester (a screen that has gone) asked for nothing more.
        if (operation && operation->isCancelled())
            return;
        auto receiver = self->m_requestedObject.lock();
        if (!receiver)
            return;
        auto& data = self->m_urlData;
        auto& tag = self->m_objectIdentifier;
        switch (self->m_notificationSelector) {
        case URLDownloadSelector::updateItemWithImageData:
            receiver->updateItemWithImageData(data, *self, tag);
            break;
        case URLDownloadSelector::updateThumbnailImage:
            receiver->updateThumbnailImage(data, *self, tag);
            break;
        case URLDownloadSelector::updateFullResImage:
            receiver->updateFullResImage(data, *self, tag);
            break;
        case URLDownloadSelector::receivedData:
            receiver->receivedData(data, *self, tag);
            break;
        case URLDownloadSelector::applicationDownloadData:
            receiver->applicationDownloadData(data, *self, tag);
            break;
        }
    });
}

void URLDownload::didFailWithError(HTTPTransfer& transfer, const std::string& message)
{
    // A service's address carries its key in the query.
    KW_LOG("Connection failed! Error - %@ %@", message, redactingCredentials(transfer.request().url));
    m_urlData.clear();
    m_failed = true;
}

} // namespace kw
