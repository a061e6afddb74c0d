/*
 * Builds or loads the service's TLS identity. identidadeTls makes the data folder private first;
 * when both tls.key and tls.crt exist it loads them with ler, and otherwise criar makes a new
 * P-256 key and a self-signed certificate and writes them. Either way the result holds the two PEM
 * texts and the SHA-256 of the certificate's DER form, which linhaDoCertificado turns into the
 * line the service prints. The OpenSSL objects sit in unique_ptr wrappers, so every early failure
 * return frees them.
 */
#include "tls_identity.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "base/crypto.h"
#include "base/filestore.h"

namespace rivanto::registro {

namespace {

// Turns an OpenSSL free function, given as a template value, into a unique_ptr deleter. One
// template serves BIO, EVP_PKEY and X509.
template <auto Free>
struct Liberar {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Bio = std::unique_ptr<BIO, Liberar<BIO_free_all>>;
using Chave = std::unique_ptr<EVP_PKEY, Liberar<EVP_PKEY_free>>;
using Certificado = std::unique_ptr<X509, Liberar<X509_free>>;

// Worked value: 10 × 365 × 86 400 = 315 360 000 s, plus 3 × 86 400 = 259 200 s, gives 315 619 200
// s.
constexpr long dezAnos = 10L * 365 * 24 * 60 * 60 + 3 * 24 * 60 * 60; // leap days included

// BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied while the BIO is
// still alive. An empty or failed BIO gives an empty string.
std::string textoDoBio(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// With a null output pointer, i2d_X509 allocates the DER buffer itself. It is copied into a string
// and then freed with OPENSSL_free.
Result<std::string> derDoCertificado(X509* certificate) {
  unsigned char* der = nullptr;
  int size = i2d_X509(certificate, &der);
  if (size <= 0) return falha("não consegui ler o certificado TLS");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

Result<IdentidadeTls> criar(const std::string& keyPath, const std::string& certPath) {
  Chave key(EVP_EC_gen("P-256"));
  Certificado certificate(X509_new());
  // If either allocation failed, stop here, before any field is set on a null certificate.
  if (!key || !certificate) return falha("não consegui criar a chave TLS");
  X509_set_version(certificate.get(), 2); // v3
  // A random positive serial, as certificate readers expect.
  std::string serial = randomBytes(16);
  // Clearing the top bit of the first byte keeps the 128-bit value below 2^127.
  serial[0] = static_cast<char>(serial[0] & 0x7f);
  BIGNUM* number = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()),
                             static_cast<int>(serial.size()), nullptr);
  // BN_to_ASN1_INTEGER copies the number into the certificate's own serial field, so the BIGNUM is
  // freed right away whether or not that worked.
  bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
  BN_free(number);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  // The && chain stops at the first step that fails. Issuer is set to the subject, which makes the
  // certificate self-signed. Validity runs from now to now plus dezAnos, and the certificate is
  // signed with its own key.
  ok = ok &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("rivanto-registro"), -1,
                                  -1, 0) &&
       X509_set_issuer_name(certificate.get(), name) &&
       X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) &&
       X509_gmtime_adj(X509_getm_notAfter(certificate.get()), dezAnos) &&
       X509_set_pubkey(certificate.get(), key.get()) &&
       X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return falha("não consegui criar o certificado TLS");

  // The key goes out as PEM with no cipher and no passphrase, which are the null arguments.
  Bio keyOut(BIO_new(BIO_s_mem())), certOut(BIO_new(BIO_s_mem()));
  if (!keyOut || !certOut ||
      !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_bio_X509(certOut.get(), certificate.get()))
    return falha("não consegui gravar a identidade TLS");
  // The digest is left empty here and filled in once the DER is known.
  IdentidadeTls identity{textoDoBio(keyOut.get()), textoDoBio(certOut.get()), {}};
  auto der = derDoCertificado(certificate.get());
  if (!der) return std::unexpected(der.error());
  identity.sha256 = sha256Hex(*der);
  // The key first: a certificate is never left without the key it was made for.
  if (auto written = writeFileAtomic(keyPath, identity.chavePem); !written)
    return std::unexpected(written.error());
  // If this write fails, the key file stays without a certificate. On the next start
  // fileExists(certPath) is false, so criar runs again and overwrites the key.
  if (auto written = writeFileAtomic(certPath, identity.certificadoPem); !written)
    return std::unexpected(written.error());
  return identity;
}

Result<IdentidadeTls> ler(const std::string& keyPath, const std::string& certPath) {
  // Each file may be at most 1u << 20 = 1 048 576 bytes, which also keeps the int casts below in
  // range.
  auto keyText = readFile(keyPath, 1u << 20);
  auto certText = readFile(certPath, 1u << 20);
  if (!keyText || !certText) return falha("não consegui ler " + keyPath + " e " + certPath);
  Bio keyIn(BIO_new_mem_buf(keyText->data(), static_cast<int>(keyText->size())));
  Bio certIn(BIO_new_mem_buf(certText->data(), static_cast<int>(certText->size())));
  // A null BIO yields a null key or certificate, which is then reported by the checks below.
  Chave key(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
  Certificado certificate(certIn ? PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr)
                                 : nullptr);
  if (!key) return falha(keyPath + ": não é uma chave privada PEM");
  if (!certificate) return falha(certPath + ": não é um certificado PEM");
  // X509_check_private_key returns 1 only when the key matches the certificate's public key. A
  // swapped or stale pair is therefore an error and is never regenerated.
  if (X509_check_private_key(certificate.get(), key.get()) != 1)
    return falha(certPath + " não é o certificado da chave " + keyPath);
  auto der = derDoCertificado(certificate.get());
  if (!der) return std::unexpected(der.error());
  // The texts are returned exactly as read. The digest comes from the DER, so PEM line breaks or
  // whitespace do not change it.
  return IdentidadeTls{std::move(*keyText), std::move(*certText), sha256Hex(*der)};
}

} // namespace

Result<IdentidadeTls> identidadeTls(const std::string& dir) {
  if (auto made = makePrivateDirs(dir); !made) return std::unexpected(made.error());
  std::string keyPath = dir + "/tls.key", certPath = dir + "/tls.crt";
  // If only one of the two files exists, criar makes a new pair and overwrites that file.
  if (fileExists(keyPath) && fileExists(certPath)) return ler(keyPath, certPath);
  return criar(keyPath, certPath);
}

std::string linhaDoCertificado(const IdentidadeTls& identidade) {
  return "certificado SHA-256: " + identidade.sha256;
}

} // namespace rivanto::registro
