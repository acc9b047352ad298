#include "updates/UpdateSignature.h"

#include <QCryptographicHash>
#include <QString>

#include <openssl/evp.h>

#include <memory>

namespace UpdateSignature {

QByteArray statement(const QString &version, const QString &fileName, const QByteArray &data)
{
    return "tidewick-update\nversion: " + version.toUtf8() + "\nfile: " + fileName.toUtf8() + "\nsha256: "
        + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + "\n";
}

bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Ed25519 signs the message in one piece: no digest, no streaming.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
        == 1;
}

} // namespace UpdateSignature
