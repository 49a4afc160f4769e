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

class MainWindow;

// The options window: the program-wide settings on four tabs (General, Tags library, Sign,
// Set-up). The General and Set-up tabs store through their own Apply button; the tag and
// signature editors store as they go. One instance for the program, modeless; each opening
// loads every control afresh from the settings record, so closing drops what was not applied.
class OptionsDialog : public QWidget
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

    explicit OptionsDialog(MainWindow* mainWindow);
    ~OptionsDialog() override;

    // Selects the tab, then shows the window (not modal) in front.
    void showOnTab(int tab);

    // Runs every time the window becomes the active window: refreshes the signature list, and
    // in integration mode locks what belongs to the companion application.
    void onActivated();

    // Each signature slot's file path, as the list last read it.
    QStringList m_signaturePaths;
    // The default signature's slot, as the list last read it.
    int m_defaultSignature = 0;
    // True while a new tag is being entered; otherwise Save changes the selected tag.
    bool m_newTag = false;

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
    void load();
    void retranslateUi();
    void loadHeaderOptions();
    void loadSendOptions();
    void apply(int index);
    // Escape closes the window, after asking when changes of either tab were not applied.
    void escapePressed();
    void openAccountWindow(int index);
    void validateSendOptions();
    void lockForIntegration();

    // Sign tab.
    void loadSignatureList();
    int chosenSignSlot() const;
    QString chosenSignName() const;
    void onSignatureChosen();
    void addSignature();
    void editSignature();
    void renameSignature();
    void deleteSignature();
    void makeSignatureDefault();
    void openSignatureWindow(int slot, bool existing, const QString& name);

    // Tags tab.
    void loadTagList();
    void showTag(int row);
    void setTagViewing();
    void onTagClicked();
    void newTag();
    void editTag();
    void saveTag();
    void deleteTag();
    void restoreDefaultTags();
    void onTagBoxesEdited();

    MainWindow* m_main = nullptr;
    bool m_loaded = false;
    bool m_integrationLocked = false;

    QTabWidget* m_tabs = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_applyButton[2] = {nullptr, nullptr};
    bool m_unapplied[2] = {false, false}; // General and Set-up tabs changed by hand since their Apply

    QLabel* m_fromLabel = nullptr;
    QLineEdit* m_fromNameEdit = nullptr;
    QLabel* m_fromMailLabel = nullptr;
    QLineEdit* m_fromMailEdit = nullptr;
    QCheckBox* m_plainTextCheck = nullptr;
    QCheckBox* m_saveHeaderCheck = nullptr;
    QLabel* m_testAddressLabel = nullptr;
    QLineEdit* m_testAddressEdit = nullptr;

    QTreeWidget* m_tagList = nullptr;
    QLineEdit* m_tagEdit = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    QToolButton* m_newTagButton = nullptr;
    QToolButton* m_editTagButton = nullptr;
    QToolButton* m_saveTagButton = nullptr;
    QToolButton* m_deleteTagButton = nullptr;
    QPushButton* m_defaultTagButton = nullptr;

    QComboBox* m_signatureCombo = nullptr;
    QWebEngineView* m_signaturePreview = nullptr;
    QToolButton* m_addSignatureButton = nullptr;
    QToolButton* m_editSignatureButton = nullptr;
    QToolButton* m_deleteSignatureButton = nullptr;
    QToolButton* m_renameSignatureButton = nullptr;
    QPushButton* m_defaultSignatureButton = nullptr;

    QLineEdit* m_smtpServerEdit = nullptr;
    QLineEdit* m_groupSizeEdit = nullptr;
    QComboBox* m_hourIntervalCombo = nullptr;
    QComboBox* m_minuteIntervalCombo = nullptr;
    QCheckBox* m_updateDatabaseCheck = nullptr;
    QCheckBox* m_validateEmailCheck = nullptr;
};

} // namespace lw
