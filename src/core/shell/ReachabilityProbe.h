#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace lw {

class ConnectionProbe;
class SendingClock;
class SendingTimer;

// Tells the user whether the SMTP server can be reached, without saying anything to it: on a
// steady tick it connects a socket to the configured host and port, shows the socket's state
// for three ticks, closes it and rests for two ticks before the next attempt. The socket lets
// the connection go as soon as the server has answered. The main window shows the picture and
// tooltip in its status bar.
class ReachabilityProbe : public QObject
{
    Q_OBJECT

public:
    enum class Picture
    {
        Resting,      // between two attempts
        Connected,    // the server answered
        NotConnected, // any other state of the socket
    };

    // The probe owns the socket; its tick comes from a timer of the clock.
    ReachabilityProbe(std::unique_ptr<ConnectionProbe> socket, SendingClock& clock,
                      QObject* parent = nullptr);
    ~ReachabilityProbe() override;

    // Makes the first attempt, to the host and port of the settings, and ticks every
    // intervalMs milliseconds from then on. With 0 there is no tick: the one attempt's outcome
    // is shown once it is known, and there is no later attempt.
    void start(int intervalMs);

    Picture picture() const { return m_picture; }
    QString toolTip() const { return m_toolTip; }
    bool isTicking() const;

    // What a socket state number (0 to 9) shows; other numbers show nothing (false).
    static bool describeState(int state, Picture* picture, QString* toolTip);

    // The socket the program probes with: a real TCP socket unless another maker is installed
    // (tests keep the program off the network with one). nullptr goes back to the real one.
    using SocketMaker = std::function<std::unique_ptr<ConnectionProbe>()>;
    static std::unique_ptr<ConnectionProbe> makeSocket();
    static void setSocketMaker(SocketMaker maker);

signals:
    // The picture or the tooltip changed.
    void changed();

private:
    void tick();
    void connectToServer();
    void showState(int state);
    void showOutcomeOnce();
    void show(Picture picture, const QString& toolTip);

    std::unique_ptr<ConnectionProbe> m_socket;
    SendingTimer* m_timer = nullptr;
    int m_tick = 0;
    bool m_closed = false;
    bool m_once = false;    // no tick: only the first attempt
    QString m_triedServer;  // host and port of the last attempt, as an error names them
    Picture m_picture = Picture::Resting;
    QString m_toolTip;
};

} // namespace lw
