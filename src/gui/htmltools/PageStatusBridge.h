#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;

namespace lw {

// Pages written for the program report through `window.status`, which a web engine page keeps
// to itself. The bridge takes over that property in every document the page loads (the page's
// own bytes stay as they are) and hands each text the page's scripts set to the program.
class PageStatusBridge : public QObject
{
    Q_OBJECT

public:
    explicit PageStatusBridge(QWebEnginePage* page);

public slots:
    // Called from the page's script, in the order the page set its status texts.
    void reportStatus(const QString& text);

signals:
    void statusTextChanged(const QString& text);
};

} // namespace lw
