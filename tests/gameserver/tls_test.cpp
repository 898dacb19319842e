// With a certificate and key the server speaks HTTPS only.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "protocol/RequestEnvelope.h"
#include "protocol/ServerAnswer.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// A fresh P-256 key and a self-signed certificate for 127.0.0.1, written as PEM files.
bool WriteSelfSigned(const std::string& certPath, const std::string& keyPath) {
  // Either call can return null. The guard on ok skips the later steps then, and the two free
  // calls at the end accept null, so each path can reach them.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Both times are offsets in seconds from now, so the certificate is valid at once and for one
    // hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate its own root. That lets
    // the client below load this very file as its trust store.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above. The call returns the
    // signature length, with 0 for failure.
    ok = X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* c = std::fopen(certPath.c_str(), "wb");
    FILE* k = std::fopen(keyPath.c_str(), "wb");
    // The null cipher writes the key unencrypted, so it can be loaded without a passphrase.
    ok = c && k && PEM_write_X509(c, cert) == 1 && PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c) std::fclose(c);
    if (k) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

TEST(ServerTls, ServesHttpsWithTheGivenCertificate) {
  TempFolder folder("voltara_tls");
  const std::string cert = folder.path() + "/cert.pem", key = folder.path() + "/key.pem";
  ASSERT_TRUE(WriteSelfSigned(cert, key));
  ServerProcess server("{}", {"--cert", cert, "--key", key});
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EQ(server.url(), "https://127.0.0.1:" + std::to_string(server.port()));

  httplib::SSLClient tls(server.host(), server.port());
  // No system root vouches for this certificate, so verification can succeed only with the file
  // itself as trust root.
  tls.set_ca_cert_path(cert.c_str());
  tls.enable_server_certificate_verification(true);
  tls.set_connection_timeout(5);
  const std::string body = proto::RequestEnvelope::FormBody(proto::Json{{"deviceId", "d"}});
  auto res = tls.Post("/Auth/signIn", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(proto::ServerAnswer::Read(res->body).has_value()) << res->body;

  httplib::Client plain(server.host(), server.port());
  plain.set_connection_timeout(2);
  plain.set_read_timeout(2);
  auto refused = plain.Post("/Auth/signIn", body, "application/x-www-form-urlencoded");
  // Plain HTTP may end in a transport error with no response or in an error status. Both count as
  // refused.
  EXPECT_TRUE(!refused || refused->status != 200);

  // A certificate that cannot be read keeps the server from starting.
  ServerProcess broken("{}", {"--cert", folder.path() + "/missing.pem", "--key", key});
  EXPECT_FALSE(broken.ok());
}

}  // namespace
