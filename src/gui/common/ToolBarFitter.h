#pragma once

#include <QList>
#include <QObject>

class QAction;
class QToolBar;

namespace lw {

// Keeps every button of a toolbar with its caption beside its picture on the bar itself, never
// behind the overflow arrow: while the bar with all its captions is wider than the room it
// has (a narrow window, the longer captions of another language), the buttons given as
// compactable show their picture alone, their caption still in their tool tip; the others keep
// their caption. It looks again when the bar's width or its buttons' captions change.
class ToolBarFitter : public QObject
{
    Q_OBJECT

public:
    ToolBarFitter(QToolBar* bar, const QList<QAction*>& compactable);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The width the bar's buttons take side by side, as they are shown now.
    int buttonsWidth() const;

    QToolBar* m_bar;
    QList<QAction*> m_compactable;
    bool m_fitPending = false;
};

} // namespace lw
