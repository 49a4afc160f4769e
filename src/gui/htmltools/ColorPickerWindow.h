#pragma once

#include "htmltools/NamedColors.h"

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTemporaryDir;
class QWebEngineView;

namespace lw {

// The modal colour picker: two grids of named colours as HTML pages, the second one shown only
// in the wide mode ("More >>"). Hovering a cell shows its code and name, clicking it picks the
// colour and ends the showing; Cancel or the close box end it without a colour. The pages live
// in the program's temporary folder while the window exists.
class ColorPickerWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ColorPickerWindow(QWidget* parent = nullptr);
    ~ColorPickerWindow() override;

    // Writes both grid pages and loads them into the views. False with a reason when they
    // could not be written.
    bool loadPages(QString* error = nullptr);
    // Where the pages are written: the program's temporary folder, or a private one when that
    // cannot be written.
    QString pageFolder() const { return m_pageFolder; }
    // Both views show their whole page and report their status texts.
    bool pagesLoaded() const { return m_readyGrids.size() == 2; }

    // The colour clicked in this showing; none after Cancel or the close box.
    std::optional<NamedColor> pickedColor() const { return m_picked; }
    bool isWide() const { return m_wide; }
    // Wide: both grids shown ("<< Hide"); narrow: the first one alone ("More >>").
    void setWide(bool wide);

public slots:
    void reject() override;

signals:
    void pagesReady();

private:
    void toggleMore();
    void onStatusText(const QString& text);
    void onPageLoaded(QWebEngineView* view, bool ok);
    void fitGrid(QWebEngineView* view, int attempt);
    void markGridReady(QWebEngineView* view);
    QWebEngineView* createGridView(const char* name);

    QWebEngineView* m_firstView = nullptr;
    QWebEngineView* m_secondView = nullptr;
    QLabel* m_hoverLabel = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_moreButton = nullptr;

    QString m_pageFolder;
    std::unique_ptr<QTemporaryDir> m_privateFolder;
    QList<QWebEngineView*> m_readyGrids;
    bool m_wide = false;
    std::optional<NamedColor> m_picked;
};

} // namespace lw
