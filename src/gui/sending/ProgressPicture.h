#pragma once

#include <QColor>
#include <QWidget>

namespace lw {

// One progress bar of the sending window: a sunken box filled from its left edge, in its own
// colour, up to a percentage of its width; empty it shows the button face.
class ProgressPicture : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressPicture(QColor colour, QWidget* parent = nullptr);

    void setFill(int percent);
    int fill() const { return m_fill; }
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override { return {260, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    int m_fill = 0;
};

} // namespace lw
