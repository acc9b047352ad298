#pragma once

#include <QByteArray>

// The check of a signed download: an Ed25519 signature, made with the release key and
// checked against the public key built into the program, over a statement that names
// the version, the file name and the file's SHA-256 together, so a feed cannot pass off
// an older signed release as a newer one.
namespace UpdateSignature {

// The bytes the release key signs, in UTF-8:
//   "tidewick-update\nversion: <version>\nfile: <file name>\nsha256: <lower-case hex>\n"
QByteArray statement(const QString &version, const QString &fileName, const QByteArray &data);

// `data` is the statement above, `publicKey` the raw 32-byte key, `signature` the raw
// 64-byte signature.
// False for anything malformed.
bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

} // namespace UpdateSignature
