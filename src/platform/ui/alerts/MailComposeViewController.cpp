#include "platform/ui/alerts/MailComposeViewController.h"

#include "platform/Platform.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/containers/NavigationBar.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/View.h"

#include <algorithm>
#include <utility>

namespace kw {

namespace {

constexpr double margin = 10;
constexpr double barHeight = 44;

} // namespace

MailComposeViewController::MailComposeViewController()
{
    setTitle("Mail");
}

MailComposeViewController::~MailComposeViewController()
{
    // The bar follows this screen's navigation item, which goes before the view tree does.
    if (m_bar)
        m_bar->setItems(nullptr, nullptr);
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    m_message.body = std::move(body);
    m_message.bodyIsHTML = isHTML;
}

bool MailComposeViewController::canSendMail()
{
    auto& composer = Platform::current()->mailComposer();
    return composer && composer->canSendMail();
}

void MailComposeViewController::loadView()
{
    auto root = std::make_shared<View>(Application::shared().applicationFrame());
    root->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    root->setBackgroundColour(Colour::white());
    double width = root->bounds().width();

    m_bar = std::make_shared<NavigationBar>(Rect { 0, 0, width, barHeight });
    m_bar->setBarStyle(BarStyle::Black);
    m_bar->setAutoresizingMask(AutoresizingFlexibleWidth);
    m_bar->setItems(&navigationItem(), nullptr);
    root->addSubview(m_bar);

    double y = barHeight + margin;
    m_subjectLabel = std::make_shared<Label>(Rect { margin, y, width - 2 * margin, 22 });
    m_subjectLabel->setFont(Font::boldSystemFont(17));
    m_subjectLabel->setText(m_message.subject);
    m_subjectLabel->setLineBreakMode(LineBreakMode::TailTruncation);
    m_subjectLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(m_subjectLabel);
    y += 22 + margin;

    m_statusLabel = std::make_shared<Label>(Rect { margin, root->bounds().height() - 30, width - 2 * margin, 20 });
    m_statusLabel->setFont(Font::systemFont(13));
    m_statusLabel->setTextColour(Colour::darkGray());
    m_statusLabel->setTextAlignment(TextAlignment::Center);
    m_statusLabel->setText("Handing the message to your mail program...");
    m_statusLabel->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    root->addSubview(m_statusLabel);

    // The text the mail program will get, from the top down, as far as the screen has room.
    m_bodyLabel = std::make_shared<Label>();
    m_bodyLabel->setFont(Font::systemFont(15));
    m_bodyLabel->setNumberOfLines(0);
    m_bodyLabel->setLineBreakMode(LineBreakMode::WordWrap);
    m_bodyLabel->setText(m_message.bodyIsHTML ? plainTextOfHTMLMailBody(m_message.body) : m_message.body);
    double room = std::max(0.0, m_statusLabel->frame().y() - margin - y);
    Size fits = m_bodyLabel->sizeThatFits({ width - 2 * margin, room });
    m_bodyLabel->setFrame({ margin, y, width - 2 * margin, std::min(room, fits.height) });
    m_bodyLabel->setAutoresizingMask(AutoresizingFlexibleWidth);
    root->addSubview(m_bodyLabel);

    setView(std::move(root));
}

void MailComposeViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Once: the screen appears again when something it presents goes away.
    if (m_handedOver)
        return;
    m_handedOver = true;
    auto composer = Platform::current()->mailComposer();
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    composer->compose(m_message, [weakSelf](MailComposeResult result) {
        // A screen closed meanwhile has nobody left to tell.
        if (auto self = weakSelf.lock())
            static_cast<MailComposeViewController&>(*self).finished(result);
    });
}

void MailComposeViewController::finished(MailComposeResult result)
{
    if (m_statusLabel)
        m_statusLabel->setHidden(true);
    // The user chose to send a mail and is waiting for the mail program: a message that did not
    // get there is said in so many words, not only in the log.
    if (result == MailComposeResult::Failed)
        AlertView::create(std::string(failedAlertTitle), std::string(failedAlertMessage), {}, std::string(failedAlertButton))->show();
    // The delegate usually dismisses this screen, which may let it go: kept until the call ends.
    auto keepAlive = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->mailComposeControllerDidFinish(*this, result);
}

} // namespace kw
