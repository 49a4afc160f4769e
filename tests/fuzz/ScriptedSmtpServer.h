#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fuzz {

// An SMTP server on 127.0.0.1, at a port the system picks, that answers from a script: the
// greeting first, then one reply for each command, whatever the command, over as many
// connections as the client makes. It keeps what a real server would have done with the
// messages, so a target can hold the client's report against it. The serving runs in a
// thread of its own, from start() to stop(); it never waits long for the client (a silence of
// two seconds ends the connection) and closes the connection when the script is used up.
class ScriptedSmtpServer
{
public:
    // A message as the server took it in after DATA.
    struct Message
    {
        std::string text;      // as received, without the final "." line
        bool accepted = false; // the reply to its end was 250
    };

    struct Outcome
    {
        std::vector<Message> messages;
        // The commands received, one per line, for the reports of a failed check.
        std::string dialogue;
        // Empty when nothing went wrong on the client's side of the protocol; else what did.
        std::string violation;
        // The connections the client ended right after a reply to EHLO that offered SMTPUTF8,
        // without a command more.
        int endedAfterSmtpUtf8Offer = 0;
    };

    ScriptedSmtpServer();
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    bool isListening() const { return m_listener >= 0; }
    int port() const { return m_port; }

    // Serves with these reply lines (no line ends), in order. A reply runs up to its last line
    // as libcurl reads one: three digits and then a blank or nothing.
    void start(std::vector<std::string> lines);
    // Ends the serving and gives what happened.
    Outcome stop();

    static bool isLastLine(const std::string& line);

private:
    void serve();
    // Gives whether the client ended the connection right after an EHLO reply that offered
    // SMTPUTF8.
    bool serveConnection(int socket);
    // A line from the client, without its line end; false when the connection is over.
    bool readLine(int socket, std::string* buffer, std::string* line);
    // The next reply of the script, sent; false (and nothing sent) when the script is used up.
    bool reply(int socket, std::vector<std::string>* sent);

    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic_bool m_stopping{false};
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
    std::mutex m_lock; // over m_outcome, which stop() takes
    Outcome m_outcome;
};

} // namespace fuzz
