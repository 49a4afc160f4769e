#pragma once

#include <QString>

#include <array>

namespace lw::linkstyle {

// The three states a link is styled for: 0 link (also used while it is active), 1 visited,
// 2 under the mouse.
constexpr int kStateCount = 3;

// What the link-style editor keeps per state: the decoration and transform as the index of
// their list entry ("0".."3") and the colour as picked or typed.
struct LinkStates
{
    std::array<QString, kStateCount> decoration;
    std::array<QString, kStateCount> transform;
    std::array<QString, kStateCount> color;

    friend bool operator==(const LinkStates&, const LinkStates&) = default;
};

// Blue, "#d02090" and red, underlined, not transformed.
LinkStates defaultStates();

// The states from the three ";" lists a document keeps. An empty list gives the defaults of
// its kind; a list with fewer than three entries is completed from the defaults and entries
// past the third are dropped.
LinkStates statesFromLists(const QString& decorations, const QString& transforms, const QString& colors);
// The three entries of each kind joined by ";".
QString decorationList(const LinkStates& states);
QString transformList(const LinkStates& states);
QString colorList(const LinkStates& states);

// A colour can be kept only when it does not hold the ";" that separates the stored list.
bool isStorableColor(const QString& color);

// The CSS value of a stored decoration or transform index; anything but "0".."3" gives an
// empty text.
QString cssDecoration(const QString& index);
QString cssTransform(const QString& index);

// The <style> element for the document's head: six lines joined by CR LF, no line end after
// the last.
QString styleBlock(const LinkStates& states);

// The page the editor previews: one centred sample link on the document's background, lines
// ended by CR LF.
QString previewPage(const LinkStates& states, const QString& backgroundColor);

// The body with the style block in its head. An earlier block is replaced wherever it stands
// in the head, whatever the letter case of its tags; without one the block goes first in the
// head between two marker comments; a body without a " <head>" ... "</head>" gets a whole
// header in front.
QString withStyleBlock(const QString& body, const QString& block);

// What the editor says when Apply has nothing to write into: its document was closed, or it
// is plain text now and has no head to hold a style block.
QString documentClosedMessage();
QString notHtmlMessage();

} // namespace lw::linkstyle
