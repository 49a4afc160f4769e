#pragma once

// Drives the table editor as a user does: a started main window, an HTML document, the editor
// opened from the Styles menu, and its fields, lists and menus worked with keys and the mouse.
// Header-only: only GUI tests, which link the windows, include it.

#include "htmltools/TableEditorWindow.h"

#include "document/MailDocumentWindow.h"
#include "settings/SettingsRecord.h"
#include "shell/MainWindow.h"

#include "MainWindowFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

class TableEditorDriver
{
protected:
    // For a test's init() and cleanup().
    void startMainWindow()
    {
        QVERIFY(m_fixture.start());
        m_main = m_fixture.main();
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
    }
    void stopMainWindow()
    {
        m_editor = nullptr;
        m_document = nullptr;
        m_fixture.stop();
    }

    // A new HTML document, with `bodyContent` at the start of its body.
    lw::MailDocumentWindow* newHtmlDocument(const QString& bodyContent = {})
    {
        lw::appSettings().m_html = true;
        lw::MailDocumentWindow* d = m_main->newDocument();
        if (!bodyContent.isEmpty())
            d->setBodyText(d->bodyText().replace("<body bgcolor=\"#ffffff\">\r\n",
                                                 "<body bgcolor=\"#ffffff\">\r\n" + bodyContent));
        return d;
    }

    // Styles > Insert table, for the active document.
    lw::TableEditorWindow* openEditor()
    {
        m_main->findChild<QAction*>("mnuInsertTable")->trigger();
        m_editor = lw::TableEditorWindow::find(m_main);
        return m_editor;
    }

    template <typename T> T* control(const char* name) const
    {
        T* c = m_editor->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            qWarning("no control %s", name);
        return c;
    }

    // One edit of a field, as a paste or a completed entry gives it.
    void typeInto(const char* field, const QString& text)
    {
        auto* box = control<QLineEdit>(field);
        box->setFocus();
        box->selectAll();
        box->insert(text);
    }

    // Picks an entry of a list's pop-up with the mouse.
    void pickFromList(QComboBox* combo, int index)
    {
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        const QRect r = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(!view->isVisible());
        // Without a window manager the closed pop-up keeps the keyboard until the window is
        // activated again.
        m_main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main));
    }

    // The row (or column) whose cells the cell list shows.
    void chooseLine(int index)
    {
        auto* combo = control<QComboBox>("cmbSel");
        pickFromList(combo, index);
        QCOMPARE(combo->currentIndex(), index);
    }

    // A click on entry `entry` (from 1) of the cell list.
    void clickEntry(int entry, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto* list = control<QTreeWidget>("lstSelDetails");
        const QRect r = list->visualItemRect(list->topLevelItem(entry - 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
    }

    // An entry of the cell list's pop-up menu, opened over the list as a right click does.
    void runCellMenu(const char* entry)
    {
        auto* list = control<QTreeWidget>("lstSelDetails");
        auto* menu = control<QMenu>("mnuRightClickInLst");
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
        QMetaObject::invokeMethod(list, "customContextMenuRequested", Q_ARG(QPoint, at));
        QTRY_VERIFY(menu->isVisible());
        auto* action = control<QAction>(entry);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    MainWindowFixture m_fixture;
    lw::MainWindow* m_main = nullptr;
    lw::MailDocumentWindow* m_document = nullptr;
    lw::TableEditorWindow* m_editor = nullptr;
};
