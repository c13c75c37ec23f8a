#include "platform/device/SystemMailComposer.h"

#include "platform/device/URLOpener.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kw {

namespace {

std::string escaped(const std::string& text, const char* allowed = nullptr)
{
    char* escapedText = g_uri_escape_string(text.c_str(), allowed, FALSE);
    std::string result = escapedText ? escapedText : "";
    g_free(escapedText);
    return result;
}

// Mail bodies in mailto: addresses break lines with CRLF.
std::string withCRLF(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

std::string textOf(const MailMessage& message)
{
    return message.bodyIsHTML ? plainTextOfHTMLMailBody(message.body) : message.body;
}

// An address that starts with a dash would read as an option to the mail program.
bool isUsableAddress(const std::string& address)
{
    return !address.empty() && address.front() != '-';
}

} // namespace

SystemMailComposer::SystemMailComposer(std::shared_ptr<URLOpener> urlOpener)
    : m_urlOpener(std::move(urlOpener))
{
}

bool SystemMailComposer::canSendMail() const
{
    gchar* program = g_find_program_in_path(programName);
    if (program) {
        g_free(program);
        return true;
    }
    return m_urlOpener->canOpenURL("mailto:");
}

std::string SystemMailComposer::mailtoURL(const MailMessage& message, const std::string& text)
{
    std::string url = "mailto:";
    bool first = true;
    for (const auto& address : message.toRecipients) {
        if (!isUsableAddress(address))
            continue;
        if (!first)
            url += ',';
        url += escaped(address, "@");
        first = false;
    }
    url += "?subject=" + escaped(message.subject) + "&body=" + escaped(withCRLF(text));
    return url;
}

void SystemMailComposer::compose(MailMessage message, std::function<void(MailComposeResult)> finished)
{
    // The result always arrives on a later turn of the main loop, whichever way the message went.
    auto loop = RunLoop::main();
    auto report = [loop, finished = std::move(finished)](MailComposeResult result) {
        loop->post([finished, result] {
            if (finished)
                finished(result);
        });
    };
    std::string text = textOf(message);

    gchar* program = g_find_program_in_path(programName);
    if (!program) {
        bool opened = m_urlOpener->openURL(mailtoURL(message, text));
        if (!opened)
            KW_LOG("Could not hand the message to a mail program: %@ is not installed and nothing opens mailto: addresses",
                   std::string(programName));
        report(opened ? MailComposeResult::Sent : MailComposeResult::Failed);
        return;
    }

    // Each value is one argument of its own: nothing in a subject or body is read by a shell.
    // xdg-email refuses an option with an empty value ("text argument missing"), so an empty
    // subject or text (a story without a title) is left out rather than handed over empty.
    std::vector<std::string> arguments { program, "--utf8" };
    g_free(program);
    if (!message.subject.empty())
        arguments.insert(arguments.end(), { "--subject", message.subject });
    if (!text.empty())
        arguments.insert(arguments.end(), { "--body", text });
    for (const auto& address : message.toRecipients) {
        if (isUsableAddress(address))
            arguments.push_back(address);
    }
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        KW_LOG("Could not start %@: %@", arguments.front(), std::string(error ? error->message : "unknown error"));
        g_clear_error(&error);
        report(MailComposeResult::Failed);
        return;
    }
    // Waited for on a thread of its own rather than on a GLib main context: the headless loop of
    // the command line and the tests does not turn one, and the wait must not hold up the screen.
    std::thread([process, report, name = arguments.front()] {
        GError* waitError = nullptr;
        bool succeeded = g_subprocess_wait_check(process, nullptr, &waitError);
        if (!succeeded) {
            KW_LOG_AT(nullptr, "The mail program did not take the message: %@ ended with %@", name,
                      std::string(waitError ? waitError->message : "an error"));
            g_clear_error(&waitError);
        }
        g_object_unref(process);
        report(succeeded ? MailComposeResult::Sent : MailComposeResult::Failed);
    }).detach();
}

} // namespace kw
