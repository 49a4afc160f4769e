// The Sign tab of the options window: the list of signatures, its preview and its commands.
#include "settings/FrmOptions.h"

#include "common/Prompter.h"
#include "document/DocumentFileCommands.h"
#include "document/FrmMail.h"
#include "settings/Signatures.h"
#include "settings/SettingsRecord.h"
#include "shell/MdiMenu.h"
#include "text/TextTable.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineView>

namespace lw {
namespace {

using text::LoadResString;

// The mark behind the default signature's name in the list.
QString defaultMark()
{
    return " (" + LoadResString(241) + ")";
}

QString withoutMark(QString name)
{
    return name.remove(defaultMark());
}

} // namespace

void FrmOptions::LoadSignList()
{
    {
        const QSignalBlocker block(m_cmbSignName);
        m_cmbSignName->clear();
        m_arrSignPath = QStringList(sign::kSlotCount, QString());
        for (const sign::Signature& s : sign::listedSignatures()) {
            m_arrSignPath[s.slot] = s.path;
            m_cmbSignName->addItem(s.name, s.slot);
        }
        m_nDefaultSign = sign::readDefaultSlot();
        const int defaultEntry = m_cmbSignName->findData(m_nDefaultSign);
        if (defaultEntry >= 0)
            m_cmbSignName->setItemText(defaultEntry, m_cmbSignName->itemText(defaultEntry) + defaultMark());
        // Without a listed default nothing is chosen, so no command acts on a guess.
        m_cmbSignName->setCurrentIndex(defaultEntry);
    }
    cmbSignName_Click();

    const int listed = m_cmbSignName->count();
    m_cmdAddSign->setEnabled(listed < sign::kSlotCount);
    m_cmdDelSign->setEnabled(listed != 1);
    m_cmdEditSign->setEnabled(!(listed == 1 && m_cmbSignName->currentIndex() < 0));
    if (m_main)
        m_main->LoadSign();
}

int FrmOptions::chosenSignSlot() const
{
    const int entry = m_cmbSignName->currentIndex();
    return entry < 0 ? -1 : m_cmbSignName->itemData(entry).toInt();
}

QString FrmOptions::chosenSignName() const
{
    return withoutMark(m_cmbSignName->currentText());
}

void FrmOptions::cmbSignName_Click()
{
    const int slot = chosenSignSlot();
    // A preview left over from another entry would show a signature the commands do not act on.
    m_wbViewSign->setUrl(slot < 0 ? QUrl(QStringLiteral("about:blank"))
                                  : QUrl::fromLocalFile(m_arrSignPath[slot]));
}

void FrmOptions::openSignatureWindow(int slot, bool existing, const QString& name)
{
    if (!m_main)
        return;
    auto* document = new FrmMail(m_main);
    // The window reads an existing signature's file while it loads.
    if (existing)
        mdVar().g_isOpenFile = true;
    document->setSignature(slot, existing ? m_arrSignPath[slot] : QString(), name);
    hide();
    m_main->showDocumentWindow(document);
}

void FrmOptions::cmdAddSign_Click()
{
    const int slot = mdVar().g_nLastSign + 1;
    if (slot < 0 || slot >= sign::kSlotCount)
        return;
    openSignatureWindow(slot, false, LoadResString(178) + QString::number(slot + 1));
}

void FrmOptions::cmdEditSign_Click()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    openSignatureWindow(slot, true, chosenSignName());
}

void FrmOptions::cmdRenSign_Click()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    const auto answer = Prompter::instance().input(LoadResString(299), LoadResString(300), chosenSignName());
    const QString name = sign::storableName(answer.value_or(QString()));
    if (name.isEmpty())
        return;
    m_cmbSignName->setItemText(m_cmbSignName->currentIndex(),
                               slot == m_nDefaultSign ? name + defaultMark() : name);
    SaveSignSlot(qint16(slot), m_arrSignPath[slot], name);
}

void FrmOptions::cmdDelSign_Click()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    // The file goes with the slot: nothing to undo it with, so the user confirms first.
    if (Prompter::ask(LoadResString(252), Prompter::Buttons::YesNo, Prompter::Icon::Exclamation,
                      LoadResString(216)) != Prompter::Answer::Yes)
        return;
    sign::deleteSignature(slot, m_arrSignPath[slot]);
    LoadSignList();
}

void FrmOptions::cmdDefaultSign_Click()
{
    const int slot = chosenSignSlot();
    if (slot < 0)
        return;
    const int previous = m_cmbSignName->findData(m_nDefaultSign);
    if (previous >= 0)
        m_cmbSignName->setItemText(previous, withoutMark(m_cmbSignName->itemText(previous)));
    const int chosen = m_cmbSignName->currentIndex();
    m_cmbSignName->setItemText(chosen, withoutMark(m_cmbSignName->itemText(chosen)) + defaultMark());
    m_nDefaultSign = slot;
    sign::writeDefaultSlot(slot);
    if (m_main)
        m_main->LoadSign();
}

} // namespace lw
