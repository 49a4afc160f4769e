/*
 * Seals a secret with libsodium's secretbox and opens it again, both with the one key file.
 * Sealing goes through readOrMakeKey(), so the first seal creates the key; opening uses readKey()
 * alone and never creates one, as a new key could open nothing. Each seal draws its own nonce and
 * stores it in front of the sealed text.
 */
#include "settings/SecretBox.h"

#include "common/SafeFile.h"
#include "settings/Registry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

namespace lw::secret {
namespace {

const QString kPrefix = QStringLiteral("lwsb1:");

bool sodiumReady()
{
    // sodium_init() gives 0 on the first start and 1 when the library already runs, so only a
    // negative result is a failure. The static keeps the answer for later calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> readKey()
{
    bool cut = false;
    const auto key = readRegularFile(keyFilePath(), crypto_secretbox_KEYBYTES, &cut);
    // secretbox needs exactly 32 key bytes. A missing file and a wrong length give the same empty
    // result, so readOrMakeKey() must look at the path itself before it writes.
    if (!key || cut || key->size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    return key;
}

std::optional<QByteArray> readOrMakeKey(QString* error)
{
    if (auto key = readKey())
        return key;
    if (const QString refusal = ownFileWriteRefusal(keyFilePath()); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return std::nullopt;
    }
    if (QFileInfo::exists(keyFilePath())) {
        // A damaged key file is never replaced: that would orphan every sealed password.
        if (error)
            *error = QStringLiteral("The key file \"%1\" is damaged.").arg(keyFilePath());
        return std::nullopt;
    }
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // The result is not checked here: without the folder, the open() below fails and reports the
    // reason.
    QDir().mkpath(QFileInfo(keyFilePath()).absolutePath());
    QSaveFile f(keyFilePath());
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("The key file \"%1\" cannot be written: %2").arg(keyFilePath(), f.errorString());
        return std::nullopt;
    }
    // The rights are narrowed before the key bytes are written, so they never lie in a file that
    // others may read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(key);
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("The key file \"%1\" cannot be written: %2").arg(keyFilePath(), f.errorString());
        return std::nullopt;
    }
    QFile::setPermissions(keyFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

} // namespace

QString keyFilePath()
{
    return QFileInfo(registryFilePath()).absolutePath() + "/Letterwind.key";
}

bool isProtected(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

QString protect(const QString& clear, QString* error)
{
    // An empty result also stands for a failure. The error is set only then and not cleared on
    // success, so a caller who tells the two apart by it must pass it in empty.
    if (clear.isEmpty())
        return {};
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("The cryptography library cannot start.");
        return {};
    }
    const auto key = readOrMakeKey(error);
    if (!key)
        return {};
    const QByteArray message = clear.toUtf8();
    // Layout: 24 bytes of nonce, 16 of authentication tag, then as many bytes as the message. A
    // 6-byte password gives 46 bytes, 64 characters in Base64 and 70 with the prefix.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key->constData()));
    return kPrefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> unprotect(const QString& stored)
{
    if (!isProtected(stored))
        return stored;
    if (!sodiumReady())
        return std::nullopt;
    const auto key = readKey();
    if (!key)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray sealed = *decoded;
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Below 40 bytes the lengths computed next would go negative.
    if (sealed.size() < overhead)
        return std::nullopt;
    QByteArray message(sealed.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES),
                                   nonce, reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}

} // namespace lw::secret
