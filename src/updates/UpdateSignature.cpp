#include "updates/UpdateSignature.h"

#include <QCryptographicHash>
#include <QString>

#include <gcrypt.h>

#include <memory>

namespace UpdateSignature {

QByteArray statement(const QString &version, const QString &fileName, const QByteArray &data)
{
    return "tidewick-update\nversion: " + version.toUtf8() + "\nfile: " + fileName.toUtf8() + "\nsha256: "
        + QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + "\n";
}

namespace {

// libgcrypt is in every process of ours already (D-Bus's library loads it through
// systemd's), where another crypto library would load with the program only for this.
bool ready()
{
    static const bool done = [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION))
                return false;
            // Only public keys here: no secret needs the locked memory pool.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return done;
}

using Expression = std::unique_ptr<gcry_sexp, decltype(&gcry_sexp_release)>;

Expression built(const char *format, auto... values)
{
    gcry_sexp_t made = nullptr;
    if (gcry_sexp_build(&made, nullptr, format, values...) != 0)
        made = nullptr;
    return Expression(made, &gcry_sexp_release);
}

} // namespace

bool verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKey)
{
    if (publicKey.size() != 32 || signature.size() != 64 || !ready())
        return false;
    const Expression key = built("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", int(publicKey.size()),
                                 publicKey.constData());
    const Expression value = built("(sig-val (eddsa (r %b) (s %b)))", 32, signature.constData(), 32,
                                     signature.constData() + 32);
    // Ed25519 signs the message in one piece: no digest of ours, no streaming.
    const Expression message = built("(data (flags eddsa) (hash-algo sha512) (value %b))", int(data.size()),
                                     data.constData());
    return key && value && message && gcry_pk_verify(value.get(), message.get(), key.get()) == 0;
}

} // namespace UpdateSignature
