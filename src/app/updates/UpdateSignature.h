#pragma once

#include <QByteArray>

// The check of a signed download: an Ed25519 signature over the whole file, made with
// the release key, checked against the public key built into the program.
namespace UpdateSignature {

// `publicKey` is the raw 32-byte key, `signature` the raw 64-byte signature.
// False for anything malformed.
bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey);

} // namespace UpdateSignature
