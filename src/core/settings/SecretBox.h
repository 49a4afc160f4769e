#pragma once

#include <QString>
#include <optional>

// Keeps the SMTP password out of the configuration database in the clear. The password is
// sealed with a random key of the current user's, held in a file only that user can read,
// beside the settings file. A stored value without the seal's prefix is an old clear value:
// it is read as it stands and sealed at the next write.
namespace lw::secret {

// The stored form of a secret; empty when the secret is empty. Empty too (with the error)
// when the key cannot be made or read.
QString protect(const QString& clear, QString* error = nullptr);

// The secret back from its stored form. An old clear value comes back unchanged. A sealed
// value that cannot be opened (other user's key, damaged text) gives nothing.
std::optional<QString> unprotect(const QString& stored);

bool isProtected(const QString& stored);

// Where the key lives.
QString keyFilePath();

} // namespace lw::secret
