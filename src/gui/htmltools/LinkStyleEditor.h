#pragma once

#include "htmltools/LinkStyleSheet.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QWebEngineView;

namespace lw {

class MailDocumentWindow;

// Designs how the links of an HTML document look while plain, visited and under the mouse,
// previews one sample link, and on Apply writes the style block into the document's head and
// the choices into the document. One editor serves the program; it stays above the other
// windows and works for the document that opened it last.
class LinkStyleEditor : public QWidget
{
    Q_OBJECT

public:
    // Shows the editor for a document, on the document's background colour. An editor that is
    // open already keeps what was edited and only takes the new document and colour.
    static LinkStyleEditor* showFor(MailDocumentWindow* document, const QString& backgroundColor,
                                    QWidget* parent);
    // The editor that is open, if any.
    static LinkStyleEditor* current();

    ~LinkStyleEditor() override;

    linkstyle::LinkStates states() const { return m_states; }
    QString previewPath() const { return m_previewPath; }

    // Writes the style block and the choices into the document and closes. With the document
    // closed or turned to plain text it says so, changes nothing and stays open.
    void apply();

private:
    LinkStyleEditor(MailDocumentWindow* document, const QString& backgroundColor, QWidget* parent);

    void buildControls();
    int selectedState() const;
    void showState(int state);
    void storeState(int state);
    void onColorTyped(const QString& color);
    void chooseColor();
    void refreshPreview();

    QPointer<MailDocumentWindow> m_document;
    QString m_backgroundColor;
    linkstyle::LinkStates m_states;
    QString m_color;
    bool m_loading = false;
    QString m_previewPath;

    QComboBox* m_stateCombo = nullptr;
    QComboBox* m_decorationCombo = nullptr;
    QComboBox* m_transformCombo = nullptr;
    QLineEdit* m_colorEdit = nullptr;
    QWebEngineView* m_preview = nullptr;
};

} // namespace lw
