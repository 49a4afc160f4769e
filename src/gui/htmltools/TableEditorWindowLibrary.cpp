// The table editor's layout library: the list of named layouts above the preview, its toolbar
// and the File > Library entries.

#include "htmltools/TableEditorWindow.h"

#include "common/PathHelpers.h"
#include "common/Prompter.h"
#include "common/TextLoader.h"
#include "common/ThemeIcon.h"
#include "common/WaitCursor.h"
#include "document/MailDocumentWindow.h"
#include "htmltools/TableLayoutFile.h"
#include "htmltools/TableLayoutLibrary.h"
#include "settings/SettingsRecord.h"
#include "text/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace lw {

using text::loadText;

namespace {

const QString kLibraryFilter = QStringLiteral("Letterwind Library (*.zklb)");

} // namespace

QWidget* TableEditorWindow::buildLibraryControls()
{
    m_library = std::make_unique<TableLayoutLibrary>(appSettings().m_version);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("frmLibTable"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 2, 6, 2);

    auto* names = new QComboBox(frame);
    names->setObjectName(QStringLiteral("cmbTableLib"));
    names->setEditable(true);
    // A typed name is only the name to save under: it never joins the list by itself, and no
    // completion turns a new name into the stored one it begins.
    names->setInsertPolicy(QComboBox::NoInsert);
    names->setCompleter(nullptr);
    names->setMinimumWidth(280);
    names->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_libraryCombo = names;
    connect(names, &QComboBox::activated, this, [this] { loadNamedLayout(); });

    m_libraryBar = new QToolBar(frame);
    m_libraryBar->setObjectName(QStringLiteral("tbLib"));
    m_libraryBar->setIconSize(QSize(24, 24));
    m_libraryBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const auto addButton = [this](const char* key, const char* iconName,
                                  void (TableEditorWindow::*command)()) {
        QAction* a = m_libraryBar->addAction(themeIcon(QString::fromLatin1(iconName)), QString());
        a->setObjectName(QString::fromLatin1(key));
        connect(a, &QAction::triggered, this, command);
    };
    // Keys of their own: the main window's toolbar already has a New and a Save button.
    addButton("cmdNewLib", "document-new", &TableEditorWindow::startNewLayout);
    addButton("cmdSaveLib", "document-save", &TableEditorWindow::saveNamedLayout);
    addButton("cmdDeleteLib", "edit-delete", &TableEditorWindow::deleteNamedLayout);
    m_libraryBar->addSeparator();
    addButton("cmdImportLib", "document-import", &TableEditorWindow::importLayout);
    addButton("cmdExportLib", "document-export", &TableEditorWindow::exportLayout);

    // Why the library cannot be used, where the user looks for it.
    m_libraryProblem = new QLabel(frame);
    m_libraryProblem->setObjectName(QStringLiteral("lblLibraryProblem"));
    m_libraryProblem->setTextFormat(Qt::PlainText);
    m_libraryProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_libraryProblem->setWordWrap(true);
    m_libraryProblem->setMinimumWidth(120);
    m_libraryProblem->hide();

    row->addWidget(names);
    row->addWidget(m_libraryBar);
    row->addWidget(m_libraryProblem, 1);
    row->addStretch();
    return frame;
}

void TableEditorWindow::retranslateLibrary()
{
    using T = TextBinding::Target;
    applyTexts(this, {
                         {"cmdNewLib", 180, T::Text, true},
                         {"cmdNewLib", 180, T::ToolTip, true},
                         {"cmdSaveLib", 104, T::Text, true},
                         {"cmdSaveLib", 104, T::ToolTip, true},
                         {"cmdDeleteLib", 238, T::Text, true},
                         {"cmdDeleteLib", 238, T::ToolTip, true},
                         {"cmdImportLib", 376, T::Text},
                         {"cmdImportLib", 376, T::ToolTip},
                         {"cmdExportLib", 377, T::Text},
                         {"cmdExportLib", 377, T::ToolTip},
                         {"mnuLib", 380},
                         {"mnuImportFile", 378},
                         {"mnuExportFile", 379},
                     });
}

QString TableEditorWindow::libraryName() const
{
    return m_libraryCombo->currentText();
}

void TableEditorWindow::setLibraryName(const QString& name)
{
    m_libraryCombo->setEditText(name);
}

void TableEditorWindow::fillLibraryList()
{
    m_libraryCombo->clear();
    const QStringList names = m_library->names();
    // An empty list is either an empty library or one that cannot be read: only the reason
    // tells them apart.
    const QString unavailable = names.isEmpty() ? m_library->lastError() : QString();
    m_libraryCombo->addItems(names);
    // The list is refilled, nothing is chosen and the box is empty.
    m_libraryCombo->setCurrentIndex(-1);
    m_libraryCombo->clearEditText();

    const bool available = unavailable.isEmpty();
    m_libraryCombo->setEnabled(available);
    m_libraryBar->setEnabled(available);
    m_libraryMenu->setEnabled(available);
    m_libraryProblem->setText(unavailable);
    m_libraryProblem->setVisible(!available);
}

void TableEditorWindow::loadNamedLayout()
{
    const std::optional<TableLayout> layout = m_library->load(libraryName());
    if (!layout) {
        // A name without a row (the library changed behind the list) leaves the table as it is.
        if (!m_library->lastError().isEmpty())
            Prompter::tell(m_library->lastError(), Prompter::Icon::Critical);
        return;
    }
    setTableLayout(*layout);
}

void TableEditorWindow::startNewLayout()
{
    // Only the name: the table shown is what a following save stores under it.
    setLibraryName(text::withoutAccessKey(loadText(180)));
}

void TableEditorWindow::saveNamedLayout()
{
    const QString name = libraryName();
    if (name.isEmpty())
        return;
    TableLayout layout = tableLayout();
    layout.name = name;
    bool saved = false;
    {
        WaitCursor wait;
        saved = m_library->save(layout);
        if (saved) {
            fillLibraryList();
            setLibraryName(name);
            loadNamedLayout();
        }
    }
    if (!saved)
        Prompter::tell(m_library->lastError(), Prompter::Icon::Critical);
}

void TableEditorWindow::deleteNamedLayout()
{
    if (Prompter::ask(loadText(374), Prompter::Buttons::YesNo, Prompter::Icon::Question, loadText(216)) !=
        Prompter::Answer::Yes)
        return;
    // Every row of that name goes; the table shown stays as it is.
    if (!m_library->remove(libraryName()))
        Prompter::tell(m_library->lastError(), Prompter::Icon::Critical);
    fillLibraryList();
}

void TableEditorWindow::importLayout()
{
    const QString path = Prompter::instance().openFileName(loadText(378), QString(), kLibraryFilter);
    if (path.isEmpty())
        return;
    std::optional<QString> name;
    {
        WaitCursor wait;
        name = m_library->importFile(path);
    }
    if (!name) {
        Prompter::tell(m_library->lastError(), Prompter::Icon::Exclamation);
        return;
    }
    fillLibraryList();
    setLibraryName(*name);
    loadNamedLayout();
}

void TableEditorWindow::exportLayout()
{
    const QString name = libraryName();
    if (name.isEmpty())
        return;
    TableLayout layout = tableLayout();
    layout.name = name;
    // Said before a file is chosen, so the user mends the field first.
    if (const QString unwritable = tablelayoutfile::unwritableReason(layout); !unwritable.isEmpty()) {
        Prompter::tell(unwritable, Prompter::Icon::Exclamation);
        return;
    }
    QString path;
    for (;;) {
        path = Prompter::saveFilePath(loadText(379), name + QStringLiteral(".zklb"), kLibraryFilter);
        if (path.isEmpty())
            return;
        // An empty file holds nothing to lose.
        if (!isFileExist(path))
            break;
        const Prompter::Answer answer =
            Prompter::ask(fileNameOf(path) + QStringLiteral("\r\n") + loadText(250),
                          Prompter::Buttons::YesNoCancel, Prompter::Icon::Exclamation, loadText(216));
        if (answer == Prompter::Answer::Yes)
            break;
        if (answer != Prompter::Answer::No)
            return;
    }
    if (!m_library->exportFile(layout, path))
        Prompter::tell(m_library->lastError(), Prompter::Icon::Critical);
}

} // namespace lw
