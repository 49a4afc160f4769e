#pragma once

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWebEngineView;

namespace lw {

class MdiMenu;

// The options window: the program-wide settings on four tabs (General, Tags library, Sign,
// Set-up). The General and Set-up tabs store through their own Apply button; the tag and
// signature editors store as they go. One instance for the program, modeless; each opening
// loads every control afresh from the settings record, so closing drops what was not applied.
class FrmOptions : public QWidget
{
    Q_OBJECT

public:
    enum Tab
    {
        TabGeneral = 0,
        TabTags = 1,
        TabSign = 2,
        TabSetUp = 3,
    };

    explicit FrmOptions(MdiMenu* mainWindow);
    ~FrmOptions() override;

    // Selects the tab, then shows the window (not modal) in front.
    void showOnTab(int tab);

    // Runs every time the window becomes the active window: refreshes the signature list, and
    // in integration mode locks what belongs to the companion application.
    void Form_Activate();

    // Each signature slot's file path, as the list last read it.
    QStringList m_arrSignPath;
    // The default signature's slot, as the list last read it.
    int m_nDefaultSign = 0;
    // True while a new tag is being entered; otherwise Save changes the selected tag.
    bool m_isNewTag = false;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    QWidget* buildGeneralTab();
    QWidget* buildTagsTab();
    QWidget* buildSignTab();
    QWidget* buildSetUpTab();
    void Form_Load();
    void ApplyLangOptions();
    void LoadHeaderOptions();
    void LoadSendOptions();
    void cmdApply_Click(int index);
    // Escape closes the window, after asking when changes of either tab were not applied.
    void escapePressed();
    void cmdParam_Click(int index);
    void CheckSendOptions();
    void lockForIntegration();

    // Sign tab.
    void LoadSignList();
    int chosenSignSlot() const;
    QString chosenSignName() const;
    void cmbSignName_Click();
    void cmdAddSign_Click();
    void cmdEditSign_Click();
    void cmdRenSign_Click();
    void cmdDelSign_Click();
    void cmdDefaultSign_Click();
    void openSignatureWindow(int slot, bool existing, const QString& name);

    // Tags tab.
    void loadTagList();
    void showTag(int row);
    void setTagViewing();
    void lstTag_ItemClick();
    void cmdNewTag_Click();
    void cmdEditTag_Click();
    void cmdSaveTag_Click();
    void cmdDelTag_Click();
    void cmdDefaultTag_Click();
    void tagBoxes_KeyUp();

    MdiMenu* m_main = nullptr;
    bool m_loaded = false;
    bool m_integrationLocked = false;

    QTabWidget* m_sstabOptions = nullptr;
    QPushButton* m_cmdClose = nullptr;
    QPushButton* m_cmdApply[2] = {nullptr, nullptr};
    bool m_isUnapplied[2] = {false, false}; // General and Set-up tabs changed by hand since their Apply

    QLabel* m_lblFrom = nullptr;
    QLineEdit* m_txtFromName = nullptr;
    QLabel* m_lblFromMail = nullptr;
    QLineEdit* m_txtFromMail = nullptr;
    QCheckBox* m_chkIsNotHtml = nullptr;
    QCheckBox* m_chkIsSaveHeader = nullptr;
    QLabel* m_lblAdrSendTest = nullptr;
    QLineEdit* m_txtSendTestTo = nullptr;

    QTreeWidget* m_lstTag = nullptr;
    QLineEdit* m_txtTag = nullptr;
    QLineEdit* m_txtComment = nullptr;
    QToolButton* m_cmdNewTag = nullptr;
    QToolButton* m_cmdEditTag = nullptr;
    QToolButton* m_cmdSaveTag = nullptr;
    QToolButton* m_cmdDelTag = nullptr;
    QPushButton* m_cmdDefaultTag = nullptr;

    QComboBox* m_cmbSignName = nullptr;
    QWebEngineView* m_wbViewSign = nullptr;
    QToolButton* m_cmdAddSign = nullptr;
    QToolButton* m_cmdEditSign = nullptr;
    QToolButton* m_cmdDelSign = nullptr;
    QToolButton* m_cmdRenSign = nullptr;
    QPushButton* m_cmdDefaultSign = nullptr;

    QLineEdit* m_txtSmtp = nullptr;
    QLineEdit* m_txtNGroup = nullptr;
    QComboBox* m_lstIntervalHour = nullptr;
    QComboBox* m_lstIntervalMin = nullptr;
    QCheckBox* m_chkUpdateDataBase = nullptr;
    QCheckBox* m_chkValidateEmail = nullptr;
};

} // namespace lw
