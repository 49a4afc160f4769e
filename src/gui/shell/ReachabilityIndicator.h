#pragma once

#include "shell/ReachabilityProbe.h"

#include <QObject>

class QIcon;
class QLabel;

namespace lw {

// Shows the reachability probe in a status-bar panel: its picture and tooltip, and on a double
// click the tooltip in a message box.
class ReachabilityIndicator : public QObject
{
    Q_OBJECT

public:
    // Follows the probe for as long as both the probe and the panel live.
    ReachabilityIndicator(ReachabilityProbe* probe, QLabel* panel);
    ~ReachabilityIndicator() override;

    // The picture for each look of the probe: the desktop's icon, or the program's own.
    static QIcon pictureIcon(ReachabilityProbe::Picture picture);
    // Edge length of the picture in the panel.
    static constexpr int kPictureSize = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showProbe();

    ReachabilityProbe* m_probe = nullptr;
    QLabel* m_panel = nullptr;
};

} // namespace lw
