#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QPlainTextEdit;

namespace lw {

class TipCycle;

// The tip of the day: one tip of the tips file at a time, Next and Previous going round the
// tips, and a box to stop the window from opening at start. Kept above other windows; one
// instance for the program, modeless.
class TipWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TipWindow(QWidget* parent = nullptr);
    ~TipWindow() override;

    // Opens the program's tip window, or brings the open one to the front as it is.
    static TipWindow* showInstance(QWidget* parent);
    static TipWindow* instance();

private:
    void showTip();
    void nextTip();
    void previousTip();
    void confirm();

    std::unique_ptr<TipCycle> m_cycle;
    QPlainTextEdit* m_tipText = nullptr;
    QCheckBox* m_dontShowAtStart = nullptr;
};

} // namespace lw
