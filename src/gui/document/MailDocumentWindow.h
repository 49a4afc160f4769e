#pragma once

#include "document/HtmlEditing.h"
#include "document/MailAttachment.h"
#include "sending/SendSchedule.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWebEngineView;

namespace lw {

class MainWindow;
class SendingTimer;
class MailDocument;
struct MailDocumentData;

// The window of one mailing (or, in signature mode, one signature): it shows a MailDocument
// (header fields, body, attachments, data source, schedule) with its preview, and edits it.
class MailDocumentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MailDocumentWindow(MainWindow* mainWindow, QWidget* parent = nullptr);
    ~MailDocumentWindow() override;

    // The document this window shows and edits. Other windows work on it, not on the
    // window's controls; the window follows its changes.
    MailDocument* document() const { return m_document; }
    // The copy of the body in the temporary folder that the preview shows.
    QString workingCopyPath() const { return m_workingCopyPath; }

    // Before the window is shown: the file it opens (the document's format comes from the
    // creator), or the signature slot it edits, with that signature's file when it has one.
    void setFileToOpen(const QString& path, const QString& title);
    void setSignature(int slot, const QString& path, const QString& name);
    // An existing signature is edited (not a new one added).
    bool editsExistingSignature() const { return m_editsExistingSignature; }

    // Runs once, after the creator has set the fields it wants: texts, lists, working copy,
    // content (file, HTML template or empty plain text), integration mode, preview. False when
    // the file to open cannot be read or is no text document: the user has been told which
    // file and why, nothing was loaded, and the window is to go.
    bool load();
    // Re-applies the status panel, toolbars and layout when the window becomes active.
    void onActivated();
    // The close questions; false when the close is cancelled. On true the working copy and its
    // twin are gone.
    bool confirmClose();

    // Public operations. Those whose work belongs to the editor, the merge fields and the
    // sending hand-off are filled in by those features.
    void insertTable();
    void editLinkStyle();
    void applyAppearance(bool isHtml);
    void addAttachment(const QString& strFilePath, bool isDyn, bool isMerge);
    void insertFieldIntoAttachment();
    QString readHeader(const QString& strText);
    void refreshPreview();
    void setAttachmentDynamic(bool isDynamic);
    void insertFieldAtCaret();
    void insertFieldIntoFromName();
    void insertFieldIntoFromAddress();
    void insertFieldIntoSubject();
    void applyToolbarCommand(const QString& strKeyButton);
    void insertLink(bool isHypertext);
    void sendTestMail();
    void startMailing();
    void showEmlFile();
    // Ends the programmed send (unticks "Send automatically"), as the sending window does
    // when it closes.
    void clearSchedule();

    // The body as the program's commands see it: lines ended by CR LF, CR LF counted as two.
    QString bodyText() const;
    void setBodyText(const QString& text);
    int bodySelectionStart() const;
    int bodySelectionLength() const;
    void setBodySelection(int start, int length);
    // Replaces the body's selection (or inserts at the caret) and refreshes the preview.
    void replaceBodySelection(const QString& text);
    // Brings the document's window to the front with the keyboard in the body, so the
    // selection shows.
    void focusBody();

    // The document as its file keeps it, and the attachment rows in list order.
    MailDocumentData documentData() const;
    // Signature mode: the signature's display name.
    QString signName() const;
    void setSignName(const QString& name);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QPlainTextEdit* bodyEdit() const { return m_bodyEdit; }
    QWebEngineView* preview() const { return m_preview; }
    QWidget* activeControl() const;

    // Takes a line-edit's text back without the integration-mode note shown beside it.
    QString fromNameText() const;
    QString fromMailText() const;

    // Appends the column names of a table or saved query of a database file to the field
    // list. False, with the reason, when the file cannot be opened or holds no such table or
    // query; the list is then unchanged.
    bool appendDatabaseFields(const QString& strDbPath, const QString& strTableName, QString* error = nullptr);
    // Shows the data source held in the public fields: its description, the condition mark
    // with the condition as its tool tip, and the field list.
    void showDataSource();
    // Shows the condition mark when the document has a condition, with it as the tool tip.
    void showConditionMark();
    // The merge fields offered for place-holders; the data-source dialog fills it.
    QListWidget* fieldList() const { return m_fieldList; }

signals:
    void captionChanged(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void loadLanguage();
    void retranslateUi();
    void initFormatLists();
    void loadTagLibrary();
    void loadListStyle();
    void showLoadedDataSource(const MailDocumentData& doc);
    QString selectedPlaceHolder() const;
    void insertIntoBox(QLineEdit* box);
    void chooseAttachment();
    void onAttachmentListPressed(const QPoint& at);
    void removeSelectedAttachment();
    void onPlainTextToggled();
    void onPlainTextReleased();
    void onReceiptToggled();
    void onPriorityChosen();
    void onBodyChanged();
    void applyIntegrationMode();
    void setStatusPanel(int panel, const QString& text);
    // The programmed send and the hand-off to the sending window.
    void onScheduleToggled();
    void onScheduleTimeChanged();
    void onScheduleTimeout();
    bool sendMailing(bool isTimerTriggered);
    // The body editor: pictures and lists of the formatting row, the keys of the body, and the
    // commands that need more than a tag.
    void buildEditor();
    htmledit::Body currentBody() const;
    void showBody(const htmledit::Body& body);
    bool onBodyKeyPressed(QKeyEvent* event);
    void chooseListStyle(int style);
    void insertPicture();

    // Puts the document's content into the controls (after it was read or replaced).
    void showDocument();
    void showAttachments();
    void showMergeFields();
    void showScheduleEnded();
    void setModifiedMark(bool modified);
    int currentAttachmentRow() const;

    MainWindow* m_main = nullptr;
    MailDocument* m_document = nullptr;
    QString m_workingCopyPath;
    bool m_editsExistingSignature = false;
    // Set while the controls are filled from the document, so they do not write it back.
    bool m_showing = false;
    QString m_caption;
    bool m_loaded = false;
    bool m_closed = false;
    bool m_settingBody = false;
    QString m_integrationNote;
    QString m_testAddress; // the last accepted test address of this window
    SendingTimer* m_scheduleTimer = nullptr;
    schedule::SendTicker m_sendTicker;
    qint16 m_listStyleCount = 0;
    htmledit::OpenTags m_openTags;
    QStringList m_listStyles;

    QFrame* m_headerFrame = nullptr;
    QLineEdit* m_fromNameEdit = nullptr;
    QLineEdit* m_fromMailEdit = nullptr;
    QLineEdit* m_subjectEdit = nullptr;
    QComboBox* m_priorityCombo = nullptr;
    QLabel* m_priorityIcon = nullptr;
    QCheckBox* m_receiptCheck = nullptr;
    QCheckBox* m_plainTextCheck = nullptr;
    QCheckBox* m_scheduleCheck = nullptr;
    QDateTimeEdit* m_scheduleEdit = nullptr;
    QTreeWidget* m_attachmentList = nullptr;
    QPushButton* m_chooseAttachmentButton = nullptr;
    QFrame* m_sourceFrame = nullptr;
    QPlainTextEdit* m_bodyEdit = nullptr;
    QFrame* m_previewFrame = nullptr;
    QWebEngineView* m_preview = nullptr;
    QToolBar* m_htmlToolBar = nullptr;
    QToolButton* m_listStyleButton = nullptr;
    QComboBox* m_headingCombo = nullptr;
    QComboBox* m_fontCombo = nullptr;
    QComboBox* m_sizeCombo = nullptr;
    QFrame* m_databaseFrame = nullptr;
    QToolBar* m_databaseToolBar = nullptr;
    QLabel* m_dataSourceLabel = nullptr;
    QLabel* m_conditionLabel = nullptr;
    QLabel* m_selectedFieldsLabel = nullptr;
    QListWidget* m_fieldList = nullptr;
    QGroupBox* m_tagFrame = nullptr;
    QTreeWidget* m_tagList = nullptr;
    QPushButton* m_tagLibraryButton = nullptr;
    QLabel* m_signLabel = nullptr;
    QLabel* m_signNameLabel = nullptr;
    QLineEdit* m_signNameEdit = nullptr;
};

} // namespace lw
