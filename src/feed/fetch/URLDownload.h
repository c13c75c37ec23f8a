#pragma once

#include "platform/foundation/Operation.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/net/HTTPTransfer.h"

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kw {

class URLDownload;

// The callbacks a requester may ask a download to make; it implements the one it names.
class URLDownloadReceiver {
public:
    virtual ~URLDownloadReceiver() = default;
    virtual void updateItemWithImageData(const std::vector<std::uint8_t>&, URLDownload&, const std::any&) { }
    virtual void updateThumbnailImage(const std::vector<std::uint8_t>&, URLDownload&, const std::any&) { }
    virtual void updateFullResImage(const std::vector<std::uint8_t>&, URLDownload&, const std::any&) { }
    virtual void receivedData(const std::vector<std::uint8_t>&, URLDownload&, const std::any&) { }
    virtual void applicationDownloadData(const std::vector<std::uint8_t>&, URLDownload&, const std::any&) { }
    // The transfer failed (no connection, an address that makes no request, a time-out without
    // progress, an answer past the size limit): no bytes callback follows. Main thread.
    virtual void receivedDataError(URLDownload&, const std::any& /*tag*/) { }
};

enum class URLDownloadSelector {
    updateItemWithImageData,
    updateThumbnailImage,
    updateFullResImage,
    receivedData,
    applicationDownloadData,
};

// The queue entry of one download. Cancelling it also stops the transfer it started.
class URLDownloadOperation final : public Operation {
public:
    URLDownloadOperation(std::shared_ptr<URLDownload> download, std::string url);
    void main() override;

    std::shared_ptr<HTTPTransfer> urlConnection() const;

private:
    friend class URLDownload;
    void setURLConnection(std::shared_ptr<HTTPTransfer> transfer);
    std::shared_ptr<URLDownload> takeDownload();

    std::shared_ptr<URLDownload> m_download;
    std::string m_url;
    mutable std::mutex m_mutex;
    std::shared_ptr<HTTPTransfer> m_urlConnection;
};

// One small GET (a thumbnail, a photo, a ping) on the shared one-at-a-time download queue. The
// bytes go to the requester's named callback on the main thread with the download and the
// requester's tag. The requester is not owned: one that is gone by then hears nothing.
class URLDownload : public std::enable_shared_from_this<URLDownload>, private HTTPTransferDelegate {
public:
    // Creates the download and queues it at once.
    static std::shared_ptr<URLDownload> create(std::string url, std::weak_ptr<URLDownloadReceiver> sender, URLDownloadSelector selector,
                                               std::any tag = {});
    // The same for an address already escaped as it should go out (a query whose values were
    // encoded one by one): it is requested as given, not escaped again. A requester that knows
    // its answer is small (a service's reply) gives `maximumBodySize` to hold this download to
    // less than the queue's limit.
    static std::shared_ptr<URLDownload> createWithEscapedURL(std::string url, std::weak_ptr<URLDownloadReceiver> sender,
                                                             URLDownloadSelector selector, std::any tag = {},
                                                             std::optional<size_t> maximumBodySize = std::nullopt);

    // The shared queue: one download at a time. Screens cancel all of it when they leave.
    static OperationQueue& downloadQueue();

    // The queue entry while pending or running; nothing once the callback has been made. Main
    // thread.
    std::shared_ptr<URLDownloadOperation> operation() const;
    const std::vector<std::uint8_t>& urlData() const { return m_urlData; }
    const std::any& objectIdentifier() const { return m_objectIdentifier; }

    // The request timeout (that long without progress fails the download) and the event window
    // (a download still going after that long is abandoned without callback). Ten seconds; tests
    // shorten it. Read when a download starts.
    static constexpr std::chrono::seconds defaultTimeout { 10 };
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);
    // What is downloaded is small (a thumbnail, a photo, a short reply). An answer that grows past
    // this (a stream, a small compressed answer that decodes to gigabytes) ends as a failure
    // instead of filling memory for the whole event window. Read when a download starts.
    static constexpr size_t defaultMaximumBodySize = 64 * 1024 * 1024;
    static size_t maximumBodySize();
    static void setMaximumBodySize(size_t bytes);

    // Runs on the queue's worker.
    void start(const std::string& url, URLDownloadOperation& operation);

private:
    URLDownload() = default;

    void didReceiveResponse(HTTPTransfer&, const HTTPResponse&) override { }
    void didReceiveData(HTTPTransfer& transfer, std::span<const std::uint8_t> data) override;
    void didFinishLoading(HTTPTransfer&) override;
    void didFailWithError(HTTPTransfer& transfer, const std::string& message) override;
    // Tells the requester on the main thread that the download failed.
    void reportFailure();

    std::weak_ptr<URLDownloadReceiver> m_requestedObject;
    URLDownloadSelector m_notificationSelector = URLDownloadSelector::receivedData;
    std::any m_objectIdentifier;
    std::vector<std::uint8_t> m_urlData;
    std::shared_ptr<HTTPTransfer> m_downloadConnection;
    bool m_failed = false;
    size_t m_maximumBodySize = defaultMaximumBodySize;
    // The requester's own limit, if it gave one; the queue's applies besides.
    std::optional<size_t> m_requestedMaximumBodySize;
    bool m_urlIsEscaped = false;
    // Written on the main thread only.
    std::shared_ptr<URLDownloadOperation> m_operation;
};

} // namespace kw
