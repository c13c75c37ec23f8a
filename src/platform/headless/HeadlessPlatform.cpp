/*
 * Builds the headless platform by giving the Platform base a set of headless facility objects, and
 * uses a fixed reachability service and a headless analytics reporter when the caller passes none.
 * The public constructor creates the objects. The private one hands every object to the base and
 * keeps typed pointers to the run loop, alerts, URL opener and mail composer, so that tests can
 * reach controls that exist only on the headless versions.
 */
#include "platform/headless/HeadlessPlatform.h"

#include "platform/headless/HeadlessAnalytics.h"
#include "platform/headless/HeadlessClipboard.h"
#include "platform/headless/HeadlessMoviePlayer.h"
#include "platform/headless/HeadlessWebView.h"

namespace kw {

// Delegates so that the run loop, alert presenter, URL opener and mail composer are each created
// once, and the same object reaches both the base and the typed members; a null reachability or
// analytics argument is replaced here.
HeadlessPlatform::HeadlessPlatform(HeadlessRunLoop::ClockMode clockMode, std::shared_ptr<Reachability> reachability,
                                   std::shared_ptr<Analytics> analytics)
    : HeadlessPlatform(std::make_shared<HeadlessRunLoop>(clockMode),
                       reachability ? std::move(reachability) : std::make_shared<FixedReachability>(),
                       std::make_shared<HeadlessAlertPresenter>(), std::make_shared<HeadlessURLOpener>(),
                       analytics ? std::move(analytics) : std::make_shared<HeadlessAnalytics>(),
                       std::make_shared<HeadlessMailComposer>())
{
}

// The base is built before the members, so these pointers are copied into Facilities first and
// only then moved into the members; moving them into Facilities instead would leave the accessors'
// pointers null.
HeadlessPlatform::HeadlessPlatform(std::shared_ptr<HeadlessRunLoop> runLoop, std::shared_ptr<Reachability> reachability,
                                   std::shared_ptr<HeadlessAlertPresenter> alerts, std::shared_ptr<HeadlessURLOpener> urlOpener,
                                   std::shared_ptr<Analytics> analytics, std::shared_ptr<HeadlessMailComposer> mailComposer)
    : Platform(Facilities { runLoop, std::move(reachability), alerts, urlOpener, std::make_shared<HeadlessWebViewProvider>(),
                            std::make_shared<HeadlessMoviePlayerProvider>(), std::move(analytics), mailComposer,
                            std::make_shared<HeadlessClipboard>() })
    , m_runLoop(std::move(runLoop))
    , m_alerts(std::move(alerts))
    , m_urlOpener(std::move(urlOpener))
    , m_mailComposer(std::move(mailComposer))
{
}

} // namespace kw
