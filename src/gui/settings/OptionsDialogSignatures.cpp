// The Sign tab of the options window: the list of signatures, its preview and its commands.
#include "settings/OptionsDialog.h"

#include "common/Prompter.h"
#include "document/DocumentFileCommands.h"
#include "document/MailDocumentWindow.h"
#include "settings/Signatures.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"
#include "text/TextTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

namespace lw {
namespace {

using text::loadText;

// The mark behind the default signature's name in the list.
QString defaultMark()
{
    return " (" + loadText(241) + ")";
}

// Gives the bare name back from a list text. A text without the mark passes unchanged, so callers
// need not know whether the entry is the default.
QString withoutMark(QString name)
{
    return name.remove(defaultMark());
}

} // namespace

void OptionsDialog::loadSignatureList()
{
    {
        // Clearing, filling and selecting would each send the combo's change signals while the
        // paths are only partly rebuilt. The inner block ends the silence before the preview is
        // refreshed below.
        const QSignalBlocker block(m_signatureCombo);
        m_signatureCombo->clear();
        // Indexed by slot, not by list row: with slots 0 and 2 listed, row 1 has its path at index
        // 2, and index 1 stays empty.
        m_signaturePaths = QStringList(sign::kSlotCount, QString());
        for (const sign::Signature& s : sign::listedSignatures()) {
            m_signaturePaths[s.slot] = s.path;
            // The slot travels as the entry's data, since a row number stops matching it as soon
            // as a slot is free.
            m_signatureCombo->addItem(s.name, s.slot);
        }
        m_defaultSignature = sign::readDefaultSlot();
        const int defaultEntry = m_signatureCombo->findData(m_defaultSignature);
        if (defaultEntry >= 0)
            m_signatureCombo->setItemText(defaultEntry, m_signatureCombo->itemText(defaultEntry) + defaultMark());
        // Without a listed default nothing is chosen, so no command acts on a guess.
        m_signatureCombo->setCurrentIndex(defaultEntry);
    }
    // The selection above was made with signals blocked, so the preview has to be brought up to
    // date by hand.
    onSignatureChosen();

    const int listed = m_signatureCombo->count();
    m_addSignatureButton->setEnabled(listed < sign::kSlotCount);
    // A sole remaining signature cannot be deleted. With an empty list the button stays enabled,
    // but deleteSignature returns because no slot is chosen.
    m_deleteSignatureButton->setEnabled(listed != 1);
    m_editSignatureButton->setEnabled(!(listed == 1 && m_signatureCombo->currentIndex() < 0));
    if (m_main)
        m_main->loadSignatures();
}

// Returns the slot stored with the chosen entry, or -1 when nothing is chosen; callers test for
// this before indexing m_signaturePaths.
int OptionsDialog::chosenSignSlot() const
{
    const int entry = m_signatureCombo->currentIndex();
    return entry < 0 ? -1 : m_signatureCombo->itemData(entry).toInt();
}

QString OptionsDialog::chosenSignName() const
{
    return withoutMark(m_signatureCombo->currentText());
}

void OptionsDialog::onSignatureChosen()
{
    const int slot = chosenSignSlot();
    // A preview left over from another entry would show a signature the commands do not act on.
    m_signaturePreview->setUrl(slot < 0 ? QUrl(QStringLiteral("about:blank"))
                                  : QUrl::fromLocalFile(m_signaturePaths[slot]));
}

void OptionsDialog::openSignatureWindow(int slot, bool existing, const QString& name)
{
    if (!m_main)
        return;
    auto* document = new MailDocumentWindow(m_main);
    // The window reads an existing signature's file while it loads.
    if (existing)
        appSettings().m_openFile = true;
    document->setSignature(slot, existing ? m_signaturePaths[slot] : QString(), name);
    hide();
    m_main->showDocumentWindow(document);
}

void OptionsDialog::addSignature()
{
    // A new signature takes the slot after m_lastSign, and its proposed name counts from 1: a
    // m_lastSign of 1 gives slot 2 and a name ending in 3.
    const int slot = appSettings().m_lastSign + 1;
    if (slot < 0 || slot >= sign::kSlotCount)
        return;
    openSignatureWindow(slot, false, loadText(178) + QString::number(slot + 1));
}

void OptionsDialog::editSignature()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    openSignatureWindow(slot, true, chosenSignName());
}

void OptionsDialog::renameSignature()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    const auto answer = Prompter::instance().input(loadText(299), loadText(300), chosenSignName());
    // A prompt without an answer counts as an empty text, and a name that is empty after
    // storableName leaves the signature as it was.
    const QString name = sign::storableName(answer.value_or(QString()));
    if (name.isEmpty())
        return;
    // chosenSignName took the mark off for the prompt, so the default's entry needs it again. The
    // record below gets the name without it.
    m_signatureCombo->setItemText(m_signatureCombo->currentIndex(),
                               slot == m_defaultSignature ? name + defaultMark() : name);
    saveSignSlot(qint16(slot), m_signaturePaths[slot], name);
}

void OptionsDialog::deleteSignature()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    // Nothing to undo it with, so the user confirms first, knowing what becomes of the file.
    if (Prompter::ask(sign::deleteQuestion(chosenSignName(), m_signaturePaths[slot]),
                      Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                      loadText(216)) != Prompter::Answer::Yes)
        return;
    sign::deleteSignature(slot, m_signaturePaths[slot]);
    // Reading the list again renews the paths, the default slot, the preview and the buttons
    // together.
    loadSignatureList();
}

void OptionsDialog::makeSignatureDefault()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    // The mark leaves the old default before the new one gets it, so choosing the present default
    // again still ends with one mark. findData gives -1 when the old default is not listed.
    const int previous = m_signatureCombo->findData(m_defaultSignature);
    if (previous >= 0)
        m_signatureCombo->setItemText(previous, withoutMark(m_signatureCombo->itemText(previous)));
    const int chosen = m_signatureCombo->currentIndex();
    m_signatureCombo->setItemText(chosen, withoutMark(m_signatureCombo->itemText(chosen)) + defaultMark());
    m_defaultSignature = slot;
    sign::writeDefaultSlot(slot);
    if (m_main)
        m_main->loadSignatures();
}

} // namespace lw
