#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

#include <zlib.h>

namespace kw::test {

// The bytes as a gzip stream, for servers that compress what they send.
inline std::string gzipped(std::string_view data)
{
    z_stream stream {};
    // A window of 15 + 16 tells zlib to write a gzip header and trailer rather than a zlib
    // wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start gzip");
    // deflateBound is an upper bound for the whole output, so a single Z_FINISH call can complete
    // the stream. The buffer is then cut to total_out.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means all input was consumed and the output fit.
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees zlib's state before the result is checked, so a throw does not leak it.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("cannot gzip");
    return out;
}

// A real HTTP server on 127.0.0.1 with an ephemeral port, for tests of code that talks HTTP. The
// handler gets the parsed request and the raw connection, so it can answer properly or misbehave
// the way servers on the internet do: trickle, stall, close halfway, never answer.
class TestHTTPServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        // What a request with a Content-Length sent after its head (form posts).
        std::string body;

        // Names match without regard to case, and the first match wins. A missing header and an
        // empty one both return "".
        std::string header(const std::string& name) const
        {
            for (auto& [key, value] : headers) {
                if (strcasecmp(key.c_str(), name.c_str()) == 0)
                    return value;
            }
            return {};
        }
    };

    class Connection {
    public:
        Connection(int fd, TestHTTPServer& server)
            : m_fd(fd)
            , m_server(server)
        {
        }
        // False once the peer has gone.
        bool write(std::string_view bytes)
        {
            while (!bytes.empty()) {
                // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
                // SIGPIPE, which would end the test process. The loop continues after partial
                // sends.
                ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                bytes.remove_prefix(static_cast<size_t>(n));
            }
            return true;
        }
        // Waits, unless the server is being stopped; false when it is.
        bool pause(std::chrono::milliseconds duration) { return m_server.pause(duration); }
        // A complete answer with a Content-Length.
        void respond(int status, std::string_view body, std::string_view contentType = "text/xml", std::string_view extraHeaders = "")
        {
            // Write failures are ignored here. extraHeaders sits before the blank line, so each of
            // its lines must end in "\r\n" itself, e.g. "Location: /b\r\n".
            write("HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Type: " + std::string(contentType)
                  + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + std::string(extraHeaders) + "\r\n");
            write(body);
        }
        // Headers for a chunked answer; follow with chunk() calls and endChunks().
        void beginChunked(int status = 200, std::string_view contentType = "text/xml")
        {
            write("HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Type: " + std::string(contentType)
                  + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        }
        bool chunk(std::string_view data)
        {
            char size[32];
            // The size is hex: 300 bytes gives "12c\r\n". Empty data writes "0\r\n\r\n", which
            // ends the chunked body.
            std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            return write(size) && write(data) && write("\r\n");
        }
        // A zero-size chunk plus an empty trailer section ends the body.
        void endChunks() { write("0\r\n\r\n"); }

    private:
        static std::string reason(int status)
        {
            switch (status) {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            default:
                // Other codes get a generic phrase; clients go by the number.
                return "Status";
            }
        }
        int m_fd;
        TestHTTPServer& m_server;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    explicit TestHTTPServer(Handler handler)
        : m_handler(std::move(handler))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname then reads back.
        address.sin_port = 0;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 64) != 0)
            throw std::runtime_error("test server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~TestHTTPServer() { stop(); }

    void stop()
    {
        {
            // The flag is set and open sockets are shut down under the same lock that acceptLoop
            // checks. An accept that races with stop therefore either sees the flag or is in
            // m_open before the sweep. Shutting a socket down unblocks its recv, and any handler
            // writes to it then fail.
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        m_wake.notify_all();
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        // The acceptor is joined before m_connections is walked, because acceptLoop appends to
        // that vector.
        m_acceptor.join();
        for (auto& thread : m_connections)
            thread.join();
    }

    std::uint16_t port() const { return m_port; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool pause(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(m_mutex);
        // The predicate returns true once stopping is set. Negating it makes the result true only
        // when the full duration passed.
        return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
    }

private:
    void acceptLoop()
    {
        for (;;) {
            // This fails once stop() has shut the listener, which ends the loop.
            int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_open.push_back(fd);
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd)
    {
        std::string head;
        char buffer[4096];
        // Reading stops at the blank line or once 64 KiB is gathered. Bytes after the blank line
        // are kept and become the start of the body.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<size_t>(n));
        }
        Request request;
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t space = first.find(' ');
        // With no space, space + 1 wraps to 0, but the check below rejects that case anyway.
        size_t second = first.find(' ', space + 1);
        if (space != std::string::npos && second != std::string::npos) {
            request.method = first.substr(0, space);
            request.target = first.substr(space + 1, second - space - 1);
        }
        size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (position < head.size()) {
            size_t end = head.find("\r\n", position);
            // An empty line, or a line with no CRLF, ends the headers.
            if (end == std::string::npos || end == position)
                break;
            std::string line = head.substr(position, end - position);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Only leading spaces are dropped; tabs and trailing whitespace stay in the value.
                size_t value = line.find_first_not_of(' ', colon + 1);
                request.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
            }
            position = end + 2;
        }
        if (size_t headEnd = head.find("\r\n\r\n"); headEnd != std::string::npos) {
            request.body = head.substr(headEnd + 4);
            size_t length = 0;
            try {
                // A missing or non-numeric Content-Length leaves length at 0. stoul reads a
                // leading number, so "12abc" gives 12.
                length = std::stoul(request.header("Content-Length").empty() ? "0" : request.header("Content-Length"));
            } catch (const std::exception&) {
            }
            // Lengths over 16 MiB get no further reads; only what arrived with the head is kept.
            while (request.body.size() < length && length <= 16 * 1024 * 1024) {
                ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.body.append(buffer, static_cast<size_t>(n));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // Every connection is recorded, including ones whose request line did not parse.
            m_requests.push_back(request);
        }
        // Without a parsed method the handler is skipped, and the socket is just closed.
        if (!request.method.empty()) {
            Connection connection(fd, *this);
            m_handler(request, connection);
        }
        std::lock_guard lock(m_mutex);
        // The fd leaves m_open under the lock before close, so stop() never shuts down an fd
        // number that was closed and possibly reused.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
        ::close(fd);
    }

    Handler m_handler;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Sockets still being served; stop() shuts these down.
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
    std::vector<Request> m_requests;
};

} // namespace kw::test
