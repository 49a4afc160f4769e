#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// What the options window's two Apply buttons store, and the checks of its Set-up tab. The
// window only gathers the boxes' contents; everything that decides what is kept lives here.
namespace lw {

struct SettingsRecord;

namespace options {

// The General tab as the user left it.
struct HeaderOptions
{
    QString fromName;
    QString fromMail;
    bool isNotHtml = false;
    bool isSaveHeader = false;
    QString sendTestTo;
};

// The Set-up tab as the user left it. A pause list without a selection gives no value.
struct SendOptions
{
    QString smtp;
    QString groupSize;
    std::optional<int> minInterval;
    std::optional<int> hourInterval;
    bool updateDbDuringSending = false;
    bool validateEmail = true;
};

// The entries of the pause lists run from "00" to these.
constexpr int kLastPauseMinute = 24;
constexpr int kLastPauseHour = 12;

// "00", "01" .. up to the last entry, two digits each.
QStringList pauseEntries(int last);
QString twoDigits(int value);

// The group size typed in its box: a whole 16-bit number (a fraction rounds, halves to even)
// that is at least 1. No value for anything else.
std::optional<qint16> groupSizeOf(const QString& text);

// Whether the Set-up tab may be applied: a host and a usable group size.
bool validateSendOptions(const QString& smtp, const QString& groupSize);

// Stores the General tab: the record first, then "sFromName", "sFromMail", "isNotHtml",
// "isSaveHeader" and "sSendTestTo" in that order. In integration mode the sender belongs to
// the companion application: the record keeps the sender of the command line and the stored
// defaults are left as they are. False when the store refused a write.
bool applyHeaderOptions(SettingsRecord& s, const HeaderOptions& o);

// Stores the Set-up tab after checking it again, whatever way its values reached the boxes:
// "sSMTP" (trimmed, with the port typed after the host), "nMailInGroup", "nMinInterval",
// "nHourInterval", "isUpdateDbDuringSending" and "EmailValidation", each record field just
// before its value. A pause without a selection, or outside its list, keeps its previous value
// and is not written. Nothing is stored (false) when the check fails, with the reason in
// *problem for a port out of range, or when the store refused a write.
bool applySendOptions(SettingsRecord& s, const SendOptions& o, QString* problem = nullptr);

} // namespace options
} // namespace lw
