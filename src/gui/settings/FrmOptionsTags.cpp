// The Tags library tab of the options window: the list of the library and its editor.
#include "settings/FrmOptions.h"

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

using text::LoadResString;

void tellFailure(const QString& error)
{
    Prompter::tell(error, Prompter::Icon::Critical);
}

} // namespace

// A failure is reported here and not returned, so callers carry on with whatever rows the list
// then holds.
void FrmOptions::loadTagList()
{
    QString error;
    if (!LoadTagLibrary(this, &error))
        tellFailure(error);
}

// Takes a zero-based row. A row that does not exist leaves the selection and both boxes as they
// were, so callers may pass 0 for an empty list.
void FrmOptions::showTag(int row)
{
    QTreeWidgetItem* item = m_lstTag->topLevelItem(row);
    if (!item)
        return;
    m_lstTag->setCurrentItem(item);
    m_txtTag->setText(item->text(0));
    m_txtComment->setText(item->text(1));
}

void FrmOptions::setTagViewing()
{
    m_txtTag->setEnabled(false);
    m_txtComment->setEnabled(false);
    m_cmdNewTag->setEnabled(true);
    m_cmdEditTag->setEnabled(true);
    m_cmdDelTag->setEnabled(true);
    m_cmdSaveTag->setEnabled(false);
}

void FrmOptions::lstTag_ItemClick()
{
    if (!m_lstTag->currentItem())
        return;
    // Clicking a row abandons an unfinished entry: the flag is cleared first, and showTag then
    // overwrites what was typed in the boxes.
    m_isNewTag = false;
    showTag(m_lstTag->indexOfTopLevelItem(m_lstTag->currentItem()));
    setTagViewing();
}

void FrmOptions::cmdNewTag_Click()
{
    m_isNewTag = true;
    for (QLineEdit* box : {m_txtTag, m_txtComment}) {
        box->clear();
        box->setEnabled(true);
    }
    m_txtTag->setFocus();
    m_cmdNewTag->setEnabled(false);
    m_cmdEditTag->setEnabled(false);
    // Save stays off until tagBoxes_KeyUp finds text in both boxes. Edit mode differs: it turns
    // Save on at once, because the boxes already hold a tag.
    m_cmdSaveTag->setEnabled(false);
    m_cmdDelTag->setEnabled(false);
}

void FrmOptions::cmdEditTag_Click()
{
    if (!m_lstTag->currentItem())
        return;
    m_txtTag->setEnabled(true);
    m_txtComment->setEnabled(true);
    m_txtTag->setFocus();
    m_cmdSaveTag->setEnabled(true);
    m_cmdEditTag->setEnabled(false);
    m_cmdNewTag->setEnabled(false);
    m_cmdDelTag->setEnabled(false);
}

void FrmOptions::tagBoxes_KeyUp()
{
    m_cmdSaveTag->setEnabled(!m_txtTag->text().isEmpty() && !m_txtComment->text().isEmpty());
}

void FrmOptions::cmdSaveTag_Click()
{
    const taglib::Tag tag{m_txtTag->text(), m_txtComment->text()};
    // A tag without text or comment is never stored, however the boxes were emptied.
    if (tag.tag.isEmpty() || tag.description.isEmpty())
        return;
    QString error;
    if (!m_isNewTag) {
        QTreeWidgetItem* item = m_lstTag->currentItem();
        if (!item)
            return;
        // Library positions count from 1 and list rows from 0, hence the + 1. On failure the
        // method returns before the reload, so the typed text and the editing state survive for
        // another try.
        if (!taglib::updateTag(m_lstTag->indexOfTopLevelItem(item) + 1, tag, &error))
            return tellFailure(error);
    } else if (!taglib::appendTag(m_lstTag->topLevelItemCount() + 1, tag, &error)) {
        return tellFailure(error);
    }
    loadTagList();
    m_isNewTag = false;
    showTag(m_lstTag->topLevelItemCount() - 1);
    setTagViewing();
}

void FrmOptions::cmdDelTag_Click()
{
    QTreeWidgetItem* item = m_lstTag->currentItem();
    if (!item)
        return;
    const int position = m_lstTag->indexOfTopLevelItem(item) + 1;
    QString error;
    if (!taglib::deleteTag(position, &error))
        return tellFailure(error);
    loadTagList();
    // Selects the row before the deleted one. Deleting position 3 (row 2) shows row 1; deleting
    // position 1 shows row 0, the tag that moved up, or does nothing if the list is now empty.
    showTag(position == 1 ? 0 : position - 2);
}

void FrmOptions::cmdDefaultTag_Click()
{
    if (Prompter::ask(LoadResString(297) + "\r\n" + LoadResString(298), Prompter::Buttons::YesNo,
                      Prompter::Icon::None, LoadResString(216)) != Prompter::Answer::Yes)
        return;
    QString error;
    // Replaces the library only after a Yes; a failure returns before the list or the boxes are
    // touched.
    if (!taglib::SetDefaultTagLibrary(&error))
        return tellFailure(error);
    loadTagList();
    m_isNewTag = false;
    showTag(0);
    setTagViewing();
}

} // namespace lw
