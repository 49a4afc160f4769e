// The Tags library tab of the options window: the list of the library and its editor.
#include "settings/OptionsDialog.h"

#include "common/Prompter.h"
#include "settings/TagLibrary.h"
#include "settings/TagListLoader.h"
#include "text/TextTable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace lw {
namespace {

using text::loadText;

// Returns nothing, which lets the void methods below report an error and leave in a single return
// statement.
void tellFailure(const QString& error)
{
    Prompter::tell(error, Prompter::Icon::Critical);
}

} // namespace

void OptionsDialog::loadTagList()
{
    QString error;
    if (!loadTagLibrary(this, &error))
        tellFailure(error);
}

// A row outside the list, such as row 0 of an empty one, has no item and leaves selection and
// boxes untouched.
void OptionsDialog::showTag(int row)
{
    QTreeWidgetItem* item = m_tagList->topLevelItem(row);
    if (!item)
        return;
    m_tagList->setCurrentItem(item);
    m_tagEdit->setText(item->text(0));
    m_commentEdit->setText(item->text(1));
}

// The resting state: boxes locked, Save off, the other commands on. newTag and editTag leave it,
// and a click on a tag or a successful save comes back to it.
void OptionsDialog::setTagViewing()
{
    m_tagEdit->setEnabled(false);
    m_commentEdit->setEnabled(false);
    m_newTagButton->setEnabled(true);
    m_editTagButton->setEnabled(true);
    m_deleteTagButton->setEnabled(true);
    m_saveTagButton->setEnabled(false);
}

void OptionsDialog::onTagClicked()
{
    if (!m_tagList->currentItem())
        return;
    // Clicking a tag abandons an entry in progress, so a later Save changes the selected tag
    // instead of appending.
    m_newTag = false;
    showTag(m_tagList->indexOfTopLevelItem(m_tagList->currentItem()));
    setTagViewing();
}

void OptionsDialog::newTag()
{
    m_newTag = true;
    for (QLineEdit* box : {m_tagEdit, m_commentEdit}) {
        box->clear();
        box->setEnabled(true);
    }
    m_tagEdit->setFocus();
    m_newTagButton->setEnabled(false);
    m_editTagButton->setEnabled(false);
    // Save stays off while the boxes are empty; onTagBoxesEdited turns it on once both hold text.
    m_saveTagButton->setEnabled(false);
    m_deleteTagButton->setEnabled(false);
}

void OptionsDialog::editTag()
{
    if (!m_tagList->currentItem())
        return;
    m_tagEdit->setEnabled(true);
    m_commentEdit->setEnabled(true);
    m_tagEdit->setFocus();
    // Unlike in newTag, the boxes keep the selected tag's text, so Save is available at once.
    m_saveTagButton->setEnabled(true);
    m_editTagButton->setEnabled(false);
    m_newTagButton->setEnabled(false);
    m_deleteTagButton->setEnabled(false);
}

void OptionsDialog::onTagBoxesEdited()
{
    m_saveTagButton->setEnabled(!m_tagEdit->text().isEmpty() && !m_commentEdit->text().isEmpty());
}

void OptionsDialog::saveTag()
{
    const taglib::Tag tag{m_tagEdit->text(), m_commentEdit->text()};
    // A tag without text or comment is never stored, however the boxes were emptied.
    if (tag.tag.isEmpty() || tag.description.isEmpty())
        return;
    QString error;
    if (!m_newTag) {
        QTreeWidgetItem* item = m_tagList->currentItem();
        if (!item)
            return;
        // Library positions count from 1 and list rows from 0: the tag in row 2 is updated at
        // position 3. A new tag goes to the position after the last row, so a list of 5 appends at
        // 6.
        if (!taglib::updateTag(m_tagList->indexOfTopLevelItem(item) + 1, tag, &error))
            return tellFailure(error);
    } else if (!taglib::appendTag(m_tagList->topLevelItemCount() + 1, tag, &error)) {
        // Leaving before the reload keeps the typed text and m_newTag, so Save can be tried again.
        return tellFailure(error);
    }
    loadTagList();
    m_newTag = false;
    showTag(m_tagList->topLevelItemCount() - 1);
    setTagViewing();
}

void OptionsDialog::deleteTag()
{
    QTreeWidgetItem* item = m_tagList->currentItem();
    if (!item)
        return;
    const int position = m_tagList->indexOfTopLevelItem(item) + 1;
    QString error;
    if (!taglib::deleteTag(position, &error))
        return tellFailure(error);
    loadTagList();
    // Selects the row before the deleted one: deleting position 4, which is row 3, shows row 2.
    // Deleting the first tag shows the new row 0, or nothing if the list is now empty.
    showTag(position == 1 ? 0 : position - 2);
}

void OptionsDialog::restoreDefaultTags()
{
    if (Prompter::ask(loadText(297) + "\r\n" + loadText(298), Prompter::Buttons::YesNo,
                      Prompter::Icon::None, loadText(216)) != Prompter::Answer::Yes)
        return;
    QString error;
    if (!taglib::setDefaultTagLibrary(&error))
        return tellFailure(error);
    loadTagList();
    // The reloaded list replaces whatever was being typed, so an unfinished new tag is dropped and
    // the first tag is shown.
    m_newTag = false;
    showTag(0);
    setTagViewing();
}

} // namespace lw
