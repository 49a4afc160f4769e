#pragma once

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

class MdiMenu;
class SendingTimer;
class MailDocument;
struct MailDocumentData;

// The window of one mailing (or, in signature mode, one signature): it shows a MailDocument
// (header fields, body, attachments, data source, schedule) with its preview, and edits it.
class FrmMail : public QWidget
{
    Q_OBJECT

public:
    explicit FrmMail(MdiMenu* mainWindow, QWidget* parent = nullptr);
    ~FrmMail() override;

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
    // content (file, HTML template or empty plain text), integration mode, preview.
    void Form_Load();
    // Re-applies the status panel, toolbars and layout when the window becomes active.
    void Form_Activate();
    // The close questions; false when the close is cancelled. On true the working copy and its
    // twin are gone.
    bool Form_Unload();

    // Public operations. Those whose work belongs to the editor, the merge fields and the
    // sending hand-off are filled in by those features.
    void InsertTable();
    void EditLinkSetUp();
    void GetAppearence(bool isHtml);
    void AddAttachment(const QString& strFilePath, bool isDyn, bool isMerge);
    void MergeTextWithAttachment();
    QString SearchHeader(const QString& strText);
    void RefreshBrowser();
    void SetAttachmentDynamicOrNot(bool isDynamic);
    void lstFields_DblClick();
    void MergeTextWithFromName();
    void MergeTextWithFrom();
    void MergeTextWithSubject();
    void SetToolbarValue(const QString& strKeyButton);
    void AddLink(bool isHypertext);
    void SendTestMail();
    void SendMail();
    void ShowEmlFile();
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

    // The document as its file keeps it, and the attachment rows in list order.
    MailDocumentData documentData() const;
    // Signature mode: the signature's display name.
    QString signName() const;
    void setSignName(const QString& name);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    QPlainTextEdit* txtMailBody() const { return m_txtMailBody; }
    QWebEngineView* wbViewHTML() const { return m_wbViewHTML; }
    QWidget* activeControl() const;

    // Takes a line-edit's text back without the integration-mode note shown beside it.
    QString fromNameText() const;
    QString fromMailText() const;

    // Appends the column names of a table or saved query of a database file to the field
    // list. False, with the reason, when the file cannot be opened or holds no such table or
    // query; the list is then unchanged.
    bool LoadDatabaseFields(const QString& strDbPath, const QString& strTableName, QString* error = nullptr);
    // Shows the data source held in the public fields: its description, the condition mark
    // with the condition as its tool tip, and the field list.
    void showDataSource();
    // Shows the condition mark when the document has a condition, with it as the tool tip.
    void showConditionMark();
    // The merge fields offered for place-holders; the data-source dialog fills it.
    QListWidget* lstFields() const { return m_lstFields; }

signals:
    void captionChanged(const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void LoadLanguage();
    void ApplyLangMail();
    void InitFormatLists();
    void LoadTagLibrary();
    void loadListStyle();
    void showLoadedDataSource(const MailDocumentData& doc);
    QString selectedPlaceHolder() const;
    void insertIntoBox(QLineEdit* box);
    void cmdSelAttachment_Click();
    void lstAttachment_MouseDown(const QPoint& at);
    void removeSelectedAttachment();
    void chkIsNotHtml_Click();
    void chkIsNotHtml_MouseUp();
    void chkReceipt_Click();
    void cmbPriority_Click();
    void txtMailBody_Change();
    void applyIntegrationMode();
    void setStatusPanel(int panel, const QString& text);
    // The programmed send and the hand-off to the sending window.
    void chkSendAutomatic_Click();
    void dtDateTime_Change();
    void objTimeSendAuto_Timer();
    bool sendMailing(bool isTimerTriggered);

    // Puts the document's content into the controls (after it was read or replaced).
    void showDocument();
    void showAttachments();
    void showMergeFields();
    void showScheduleEnded();
    void setModifiedMark(bool modified);
    int currentAttachmentRow() const;

    MdiMenu* m_main = nullptr;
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
    QString m_strTestAddress; // the last accepted test address of this window
    SendingTimer* m_objTimeSendAuto = nullptr;
    schedule::SendTicker m_sendTicker;
    qint16 m_nStyleList = 0;
    QStringList m_arrStyleList;

    QFrame* m_frHeader = nullptr;
    QLineEdit* m_txtFromName = nullptr;
    QLineEdit* m_txtFromMail = nullptr;
    QLineEdit* m_txtSubject = nullptr;
    QComboBox* m_cmbPriority = nullptr;
    QLabel* m_imgPriority = nullptr;
    QCheckBox* m_chkReceipt = nullptr;
    QCheckBox* m_chkIsNotHtml = nullptr;
    QCheckBox* m_chkSendAutomatic = nullptr;
    QDateTimeEdit* m_dtDateTime = nullptr;
    QTreeWidget* m_lstAttachment = nullptr;
    QPushButton* m_cmdSelAttachment = nullptr;
    QFrame* m_frViewSource = nullptr;
    QPlainTextEdit* m_txtMailBody = nullptr;
    QFrame* m_frViewWeb = nullptr;
    QWebEngineView* m_wbViewHTML = nullptr;
    QToolBar* m_tbHTML = nullptr;
    QToolButton* m_cmdList = nullptr;
    QComboBox* m_cmbTitle = nullptr;
    QComboBox* m_cmbFont = nullptr;
    QComboBox* m_cmbSize = nullptr;
    QFrame* m_frDatabase = nullptr;
    QToolBar* m_tbDatabase = nullptr;
    QLabel* m_lblDataSource = nullptr;
    QLabel* m_lblIsCondition = nullptr;
    QLabel* m_lblFieldsSel = nullptr;
    QListWidget* m_lstFields = nullptr;
    QGroupBox* m_frTag = nullptr;
    QTreeWidget* m_lstTag = nullptr;
    QPushButton* m_cmdTagLibrary = nullptr;
    QLabel* m_lblSign = nullptr;
    QLabel* m_lblSignName = nullptr;
    QLineEdit* m_txtSignName = nullptr;
};

} // namespace lw
