/*
 * Plays an SMTP server from a list of reply lines and records what the client did. The constructor
 * opens the listener; start() resets the state and launches a thread running serve(), which takes
 * one connection at a time through serveConnection(); stop() wakes and joins the thread and hands
 * the outcome over. The position in the script carries on from one connection to the next. While
 * the thread runs, the script belongs to it alone and the outcome is guarded by the lock. A byte
 * in the pipe interrupts whichever poll the thread is waiting in.
 */
#include "ScriptedSmtpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {
namespace {

// The longest the server waits for the client before it ends the connection.
constexpr int kSilenceMs = 2000;

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool holdsControlBytes(const std::string& line)
{
    return std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 && c != '\t'; });
}

bool holdsBytesOutsideAscii(const std::string& line)
{
    return std::any_of(line.begin(), line.end(), [](unsigned char c) { return c >= 0x80; });
}

bool sendAll(int socket, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return rather than a SIGPIPE that could
        // kill the process. send() may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// A line of a reply as libcurl reads one: three digits, then a blank, "-" or nothing. It passes
// over any other line.
bool isReplyLine(const std::string& line)
{
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2])) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '-');
}

// RFC 6531 3.1: the extension is offered by a line of the reply to EHLO after its first.
bool offersSmtpUtf8(const std::vector<std::string>& reply)
{
    if (reply.empty() || !ScriptedSmtpServer::isLastLine(reply.back()) ||
        reply.back().compare(0, 3, "250") != 0)
        return false;
    std::vector<std::string> lines;
    std::copy_if(reply.begin(), reply.end(), std::back_inserter(lines), isReplyLine);
    // begin() + 1 is valid even for a one-line reply: the check above makes sure the last line is
    // a reply line, so at least one was copied.
    return std::any_of(lines.begin() + 1, lines.end(), [](const std::string& line) {
        return line.size() > 4 && line.compare(0, 3, "250") == 0 &&
               upper(trimmed(line.substr(4))) == "SMTPUTF8";
    });
}

} // namespace

ScriptedSmtpServer::ScriptedSmtpServer()
{
    // Non-blocking, because start() reads the pipe until it is empty and must not hang there.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below writes the choice into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return;
    }
    // Set only once the steps above have succeeded, so isListening() stays false after a failure.
    m_listener = listener;
    m_port = ntohs(address.sin_port);
}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    if (m_thread.joinable())
        stop();
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool ScriptedSmtpServer::isLastLine(const std::string& line)
{
    // As libcurl reads a reply: three digits, then a blank or the end of the line.
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2])) && (line.size() == 3 || line[3] == ' ');
}

// An earlier run must have been ended with stop() first: assigning to a std::thread that is still
// joinable terminates the process. The script and the outcome are set before the new thread
// exists, so they need no lock here.
void ScriptedSmtpServer::start(std::vector<std::string> lines)
{
    // What a previous client left waiting never reaches this script.
    for (;;) {
        // The listener is non-blocking, so this fails at once when no connection is queued.
        const int stale = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (stale < 0)
            break;
        ::close(stale);
    }
    char drained[16];
    while (::read(m_wake[0], drained, sizeof drained) > 0) {
    }
    m_stopping = false;
    m_lines = std::move(lines);
    m_next = 0;
    m_outcome = Outcome();
    m_thread = std::thread([this] { serve(); });
}

ScriptedSmtpServer::Outcome ScriptedSmtpServer::stop()
{
    // The flag goes up before the byte is written, so a thread woken by the pipe already sees it.
    // Nothing reads the byte until the next start(), so it also ends a poll entered later.
    m_stopping = true;
    const char wake = 'x';
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &wake, 1);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    return std::move(m_outcome);
}

void ScriptedSmtpServer::serve()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || m_stopping)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        const bool endedAfterOffer = serveConnection(socket);
        ::close(socket);
        std::lock_guard<std::mutex> lock(m_lock);
        m_outcome.endedAfterSmtpUtf8Offer += endedAfterOffer ? 1 : 0;
    }
}

// Takes script lines up to and including the next last line and sends them together. A script that
// runs out midway still sends the lines it had, and the call after that returns false. A failed
// send returns false too.
bool ScriptedSmtpServer::reply(int socket, std::vector<std::string>* sent)
{
    sent->clear();
    std::string bytes;
    while (m_next < m_lines.size()) {
        const std::string& line = m_lines[m_next++];
        sent->push_back(line);
        bytes += line + "\r\n";
        if (isLastLine(line))
            break;
    }
    if (sent->empty())
        return false;
    return sendAll(socket, bytes);
}

bool ScriptedSmtpServer::readLine(int socket, std::string* buffer, std::string* line)
{
    for (;;) {
        // Buffered lines are served before the socket is polled, since one recv() can bring
        // several commands.
        const std::size_t end = buffer->find('\n');
        if (end != std::string::npos) {
            *line = buffer->substr(0, end);
            if (!line->empty() && line->back() == '\r')
                line->pop_back();
            buffer->erase(0, end + 1);
            return true;
        }
        pollfd fds[2] = {{socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A hang-up or an error also goes on to recv(), so bytes still queued are read first and
        // the end shows as n <= 0.
        if (::poll(fds, 2, kSilenceMs) <= 0 || m_stopping || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer->append(chunk, std::size_t(n));
    }
}

bool ScriptedSmtpServer::serveConnection(int socket)
{
    std::string buffer;
    std::string line;
    std::vector<std::string> sent;
    if (!reply(socket, &sent))
        return false;
    bool offersUtf8 = false;
    bool justOffered = false; // the last command was EHLO, and its reply offered SMTPUTF8
    while (readLine(socket, &buffer, &line)) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_outcome.dialogue += line.substr(0, 200) + '\n';
        }
        // A TLS handshake after STARTTLS, or other bytes no command holds: this server ends it.
        if (holdsControlBytes(line))
            return false;
        const std::string command = upper(line.substr(0, 4));
        // Judged by the latest EHLO on this connection; a HELO withdraws the offer. A later
        // violation replaces an earlier one.
        if ((command == "MAIL" || command == "RCPT") && holdsBytesOutsideAscii(line) && !offersUtf8) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_outcome.violation =
                "an address outside ASCII went to a server that offered no SMTPUTF8: " + line;
        }
        if (!reply(socket, &sent))
            return false;
        const std::string& last = sent.back();
        // Cleared for each command, so it is true after the loop only when EHLO was the last one
        // answered.
        justOffered = false;
        if (command == "EHLO") {
            offersUtf8 = offersSmtpUtf8(sent);
            justOffered = offersUtf8;
        } else if (command == "HELO") {
            offersUtf8 = false;
        } else if (command == "QUIT") {
            return false;
        } else if (command == "DATA" && isLastLine(last) && last.compare(0, 3, "354") == 0) {
            // RFC 5321 4.5.2: the text ends with a line of a single ".", and a line that
            // starts with "." has a second one put before it.
            Message message;
            bool ended = false;
            // Lines of the text draw no reply and stay out of the dialogue. A line "..a" is stored
            // as ".a".
            while (!ended && readLine(socket, &buffer, &line)) {
                if (line == ".")
                    ended = true;
                else
                    message.text += (line.compare(0, 1, ".") == 0 ? line.substr(1) : line) + "\r\n";
            }
            if (!ended)
                return false; // no message: its end never came
            // The reply to the final "." is the next one in the script. When none is left or
            // sending fails, the message is still recorded, as not accepted.
            const bool replied = reply(socket, &sent);
            message.accepted = replied && isLastLine(sent.back()) && sent.back().compare(0, 3, "250") == 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_outcome.messages.push_back(std::move(message));
            }
            if (!replied)
                return false;
        }
    }
    return justOffered;
}

} // namespace fuzz
