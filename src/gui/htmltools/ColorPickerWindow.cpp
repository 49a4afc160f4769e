/*
 * Lets the user pick a colour from two HTML grids shown in web views, the second of which appears
 * only in the wide layout. loadPages has to run before the window is shown: it writes the pages to
 * a folder and loads them, and each loaded page is then scaled until its grid fits. The pages
 * report hovering and clicks through their status text, which a bridge turns into calls of
 * onStatusText. A click stores the colour and accepts the dialog, while closing it otherwise
 * clears the colour. The page files are removed when the window goes.
 */
#include "htmltools/ColorPickerWindow.h"

#include "common/ProgramFolder.h"
#include "htmltools/ColorGridPages.h"
#include "htmltools/PageStatusBridge.h"

#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace lw {

namespace {

// The window's layout in pixels, from its design in twips (15 to a pixel at 96 dots per inch).
constexpr int kNarrowWidth = 404;
// The second view ends at 400 + 297 = 697, which leaves a margin of 8 pixels. It begins at 400,
// inside the narrow width of 404, so narrowing the window is not enough to hide it and setWide
// also switches its visibility.
constexpr int kWideWidth = 705;
constexpr int kHeight = 249;
constexpr QRect kFirstView(8, 8, 385, 153);
constexpr QRect kHoverLabel(8, 168, 249, 41);
constexpr QRect kCancelButton(256, 200, 65, 25);
constexpr QRect kMoreButton(328, 200, 65, 25);
constexpr QRect kSecondView(400, 8, 297, 233);

const char kMoreCaption[] = "More >>";
const char kHideCaption[] = "<< Hide";

} // namespace

ColorPickerWindow::ColorPickerWindow(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmColorHexa"));
    setWindowTitle(QStringLiteral("Color Hexadecimal"));
    setModal(true);

    m_firstView = createGridView("wbFirstColor");
    m_firstView->setGeometry(kFirstView);
    m_secondView = createGridView("wbSecondColor");
    m_secondView->setGeometry(kSecondView);

    m_hoverLabel = new QLabel(this);
    m_hoverLabel->setObjectName(QStringLiteral("lblStatusFirst"));
    m_hoverLabel->setGeometry(kHoverLabel);
    m_hoverLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hoverLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    m_hoverLabel->setFont(font);

    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    m_cancelButton->setGeometry(kCancelButton);
    // Without this, Enter could press the button, as QDialog makes its push buttons automatic
    // defaults.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ColorPickerWindow::reject);

    m_moreButton = new QPushButton(QString::fromLatin1(kMoreCaption), this);
    m_moreButton->setObjectName(QStringLiteral("cmdMore"));
    m_moreButton->setGeometry(kMoreButton);
    m_moreButton->setAutoDefault(false);
    connect(m_moreButton, &QPushButton::clicked, this, &ColorPickerWindow::toggleMore);

    // Comes last because setWide uses the second view and the More button, which must exist by
    // then.
    setWide(false);
}

// Covers the accepted case, where reject has not run. The folder name is empty if loadPages failed
// or was never called. A private folder still exists here, since members are destroyed after this
// body.
ColorPickerWindow::~ColorPickerWindow()
{
    if (!m_pageFolder.isEmpty())
        removeColorGridPages(m_pageFolder);
}

QWebEngineView* ColorPickerWindow::createGridView(const char* name)
{
    auto* view = new QWebEngineView(this);
    view->setObjectName(QString::fromLatin1(name));
    // Keeps a page from taking the keyboard focus when it loads.
    view->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    auto* bridge = new PageStatusBridge(view->page());
    connect(bridge, &PageStatusBridge::statusTextChanged, this, &ColorPickerWindow::onStatusText);
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) { onPageLoaded(view, ok); });
    return view;
}

// Tries the program's temporary folder first and falls back to a private one if the folder or the
// pages cannot be written. Returns false, with the reason if the caller wants it, only when both
// fail.
bool ColorPickerWindow::loadPages(QString* error)
{
    QString reason;
    m_pageFolder = tempHtmFolder();
    if (!QDir().mkpath(m_pageFolder) || !writeColorGridPages(m_pageFolder, &reason)) {
        // Clears away pages from a write that stopped halfway, before the folder name is replaced
        // and they can no longer be found.
        removeColorGridPages(m_pageFolder);
        m_privateFolder = std::make_unique<QTemporaryDir>();
        m_pageFolder = m_privateFolder->isValid() ? m_privateFolder->path() : QString();
        if (m_pageFolder.isEmpty() || !writeColorGridPages(m_pageFolder, &reason)) {
            if (error)
                *error = reason;
            m_pageFolder.clear();
            return false;
        }
    }
    m_readyGrids.clear();
    const QDir folder(m_pageFolder);
    m_firstView->load(QUrl::fromLocalFile(folder.filePath(colorGridPageFileName(1))));
    m_secondView->load(QUrl::fromLocalFile(folder.filePath(colorGridPageFileName(2))));
    return true;
}

// A page that failed to load is neither fitted nor marked ready.
void ColorPickerWindow::onPageLoaded(QWebEngineView* view, bool ok)
{
    if (ok)
        fitGrid(view, 0);
}

// One round of a loop that runs through callbacks: the script's answer arrives later, and each
// further round starts 30 ms after it. The guarded pointer ends the loop if the view has been
// destroyed meanwhile.
void ColorPickerWindow::fitGrid(QWebEngineView* view, int attempt)
{
    // The engine's fonts draw the cells wider than the views were laid out for, so the page is
    // scaled down until its whole grid is in view. Text is laid out afresh at each scale, with
    // a rounding that one computed scale cannot foresee, so the result is measured and the
    // scale corrected until it fits.
    constexpr int kAttempts = 12;
    const QPointer<QWebEngineView> target(view);
    const auto tryAgain = [this, target, attempt] {
        QTimer::singleShot(30, this, [this, target, attempt] {
            if (target)
                fitGrid(target, attempt + 1);
        });
    };
    view->page()->runJavaScript(
        QStringLiteral("(function () { var t = document.getElementsByTagName('table')[0];"
                       " if (!t) return [];"
                       " var r = t.getBoundingClientRect();"
                       " return [r.right, r.bottom, window.innerWidth]; })()"),
        [this, target, attempt, tryAgain](const QVariant& result) {
            if (!target)
                return;
            const QVariantList m = result.toList();
            // Gives up when the page has no table, reports no width or has used its attempts. The
            // grid still counts as ready, so whoever waits for pagesReady is not held up by a poor
            // fit.
            if (m.size() != 3 || m[2].toDouble() <= 0 || attempt >= kAttempts) {
                markGridReady(target);
                return;
            }
            // The view's width divided by the page's inner width is the scale really in effect.
            // After setting 0.9 on a 385 pixel view, a page still reporting 385 gives 1.0, so its
            // measurements are stale and the round is repeated.
            const double zoom = target->zoomFactor();
            // A new scale reaches the page a little later than it is set.
            if (std::abs(target->width() / m[2].toDouble() - zoom) > 0.01) {
                tryAgain();
                return;
            }
            // The page measures in its own scaled pixels; multiplying by the zoom makes them
            // comparable with the view's size.
            const double width = m[0].toDouble() * zoom;
            const double height = m[1].toDouble() * zoom;
            if ((width <= target->width() && height <= target->height()) || zoom <= 0.25) {
                markGridReady(target);
                return;
            }
            // The tighter direction decides, with half a percent to spare for rounding. A grid 420
            // wide in a 385 pixel view at zoom 1, with enough height, gives 385 / 420 * 0.995,
            // about 0.912. The floor of 0.25 is the smallest zoom the web engine accepts.
            const double next = zoom * std::min(target->width() / width, target->height() / height) * 0.995;
            target->setZoomFactor(std::max(0.25, next));
            tryAgain();
        });
}

// A view counts once, so a repeated report for the same grid does not emit pagesReady again.
void ColorPickerWindow::markGridReady(QWebEngineView* view)
{
    if (m_readyGrids.contains(view))
        return;
    m_readyGrids.append(view);
    if (pagesLoaded())
        emit pagesReady();
}

void ColorPickerWindow::toggleMore()
{
    setWide(!m_wide);
}

void ColorPickerWindow::setWide(bool wide)
{
    m_wide = wide;
    m_moreButton->setText(QString::fromLatin1(wide ? kHideCaption : kMoreCaption));
    m_secondView->setVisible(wide);
    setFixedSize(wide ? kWideWidth : kNarrowWidth, kHeight);
}

// Texts that are no grid message are ignored. Hovering only updates the label; what remains is a
// click, which picks.
void ColorPickerWindow::onStatusText(const QString& text)
{
    const ColorGridStatus status = readColorGridStatus(text);
    if (status.kind == ColorGridStatus::Kind::Nothing)
        return;
    const auto color = namedColor(status.number);
    if (status.kind == ColorGridStatus::Kind::Hover) {
        m_hoverLabel->setText(hoveredColorText(*color));
        return;
    }
    // A click reported while the window is hidden must not set a colour or finish the dialog.
    if (!isVisible())
        return;
    // Stored before accept, because pickColor reads it as soon as exec returns.
    m_picked = color;
    accept();
}

// Cancel, Escape and the window's close button all end here, so a colour is left in m_picked only
// by a click.
void ColorPickerWindow::reject()
{
    m_picked.reset();
    if (!m_pageFolder.isEmpty())
        removeColorGridPages(m_pageFolder);
    QDialog::reject();
}

} // namespace lw
