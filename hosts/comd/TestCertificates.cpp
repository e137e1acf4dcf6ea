// `kwcomd --init`: a throw-away certificate authority with one server and one client
// certificate, for trying remote activation out. Keys are P-256, certificates SHA-256, and the
// private keys are written readable by their owner only.
#include "TestCertificates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>

namespace comd {

namespace {

// Generates three key pairs, builds the CA certificate first because the other two take their
// issuer name, key identifier and signature from it, and then writes the results as PEM files.
// Smart pointers own the OpenSSL objects, so early returns release them. The CA's private key
// signs but is not written out, so nothing more can be issued under this CA once
// WriteTestCertificates returns.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

bool IsAddress(const std::string& name) {
  unsigned char buf[16];
  return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// The context gives OpenSSL both certificates, from which it computes values such as "hash" and
// "keyid". The certificate's public key must therefore be set before, and the issuer must already
// carry its subject key identifier. X509_add_ext stores a copy, hence the free on success and
// failure alike.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `cn` with `key`, signed by issuer/issuerKey (itself when null).
Cert MakeCertificate(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                     const std::string& usage, const std::string& altNames) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  // The field counts from zero: 2 means X.509 v3, the version that permits extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial within 16 bytes when encoded as a positive integer: 0x9C
  // becomes 0x1C, with no leading zero byte needed.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting an hour back lets a peer whose clock runs slightly behind accept the certificate at
  // once.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // A self-signed certificate copies its own subject as issuer, so the subject must be filled in
  // before this.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = AddExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
            AddExtension(cert.get(), signer, NID_key_usage,
                         ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment") &&
            AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (ok && issuer) ok = AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  if (ok && !usage.empty()) ok = AddExtension(cert.get(), signer, NID_ext_key_usage, usage);
  if (ok && !altNames.empty()) ok = AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool WritePem(const std::string& path, bool secret, const std::function<int(FILE*)>& write) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) return false;
  // The mode given to open applies only to a file it creates; this also restricts one that already
  // existed.
  if (secret) fchmod(fd, 0600);
  FILE* f = fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    return false;
  }
  bool ok = write(f) == 1;
  // fclose runs even after a failed write, and its result counts because buffered data may fail
  // only when flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteTestCertificates(const std::string& dir, const std::vector<std::string>& serverNames,
                           const std::string& clientName, std::string* why) {
  if (serverNames.empty()) {
    *why = "no server name";
    return false;
  }
  // The result is ignored: the directory may exist already, and any other failure shows up when
  // the first file is opened.
  mkdir(dir.c_str(), 0700);
  Key caKey(EVP_EC_gen("P-256")), serverKey(EVP_EC_gen("P-256")), clientKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey || !clientKey) {
    *why = "cannot generate keys";
    return false;
  }
  std::string alt;
  for (const std::string& n : serverNames)
    alt += (alt.empty() ? "" : ",") + std::string(IsAddress(n) ? "IP:" : "DNS:") + n;
  Cert ca = MakeCertificate("kwcomd test CA", caKey.get(), nullptr, nullptr, true, "", "");
  Cert server =
      ca ? MakeCertificate(serverNames[0], serverKey.get(), ca.get(), caKey.get(), false, "serverAuth", alt) : nullptr;
  Cert client =
      ca ? MakeCertificate(clientName, clientKey.get(), ca.get(), caKey.get(), false, "clientAuth", "") : nullptr;
  if (!ca || !server || !client) {
    *why = "cannot make the certificates";
    return false;
  }
  auto cert = [](X509* c) { return [c](FILE* f) { return PEM_write_X509(f, c); }; };
  auto key = [](EVP_PKEY* k) {
    return [k](FILE* f) { return PEM_write_PrivateKey(f, k, nullptr, nullptr, 0, nullptr, nullptr); };
  };
  // The chain stops at the first failure; files written before it stay in place.
  bool ok = WritePem(dir + "/ca.pem", false, cert(ca.get())) &&
            WritePem(dir + "/server.pem", false, cert(server.get())) &&
            WritePem(dir + "/server.key", true, key(serverKey.get())) &&
            WritePem(dir + "/client.pem", false, cert(client.get())) &&
            WritePem(dir + "/client.key", true, key(clientKey.get()));
  if (!ok) *why = "cannot write into " + dir;
  return ok;
}

}  // namespace comd
