#pragma once

#include "document/BodySearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lw {

class MailDocumentWindow;

// The program's one find and replace window: it searches the body of a document window down or
// up, with or without regard to case, selects each match in the body, and replaces it or every
// occurrence at once. It is modeless and stays above the other windows while it is open. The
// search itself is a BodySearch; the window shows it and hands it the body.
class FindReplaceWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FindReplaceWindow(QWidget* parent = nullptr);
    ~FindReplaceWindow() override;

    // Shows the window on a document, in find or replace mode. A window that is still open
    // keeps its search text, direction, position and case option; one that was closed starts
    // afresh from the body's selection.
    void showFor(MailDocumentWindow* document, bool replaceMode);

    // Finds the next occurrence in the document last handed over (Find, and Find next of the
    // main window). After the window has been closed it starts afresh from the body's selection
    // without showing itself; a document closed since is left alone.
    void findNext();

    bool isReplaceMode() const { return m_replaceMode; }
    MailDocumentWindow* document() const { return m_document; }

private:
    void buildControls();
    // The starting state: texts, direction Down, the body's selection as search text, case
    // ignored.
    void load();
    void updateMode();
    void applyCaptions();
    void onDirectionChosen();
    void onCaseToggled();
    void replace();
    void replaceAll();
    void showMatch(const BodySearch::Range& match);
    void tellNoMatch();
    qsizetype bodyLength() const;

    QPointer<MailDocumentWindow> m_document;
    BodySearch m_search;
    bool m_replaceMode = false;
    bool m_loaded = false;
    QString m_findCaption;

    QLabel* m_findLabel = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QLineEdit* m_replaceEdit = nullptr;
    QLabel* m_directionLabel = nullptr;
    QComboBox* m_directionList = nullptr;
    QCheckBox* m_caseCheck = nullptr;
    QPushButton* m_findButton = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace lw
