// TNBCrypto's X.509 certificates: x509_verify agreeing with openssl verify on
// a chain the test makes, an expired certificate and a wrong issuer; the RSA
// key of a certificate; certificate handles.
#include "tests/builtins/Crypto_support.h"

namespace {

using namespace cryptotest;

// The certificates every test reads, made once: two roots, an intermediate
// authority under "root", and certificates of one key pair issued by the
// intermediate (valid and expired) and by the other root.
class Certificates {
public:
  Certificates() {
    files.Write("ca.ext", "[ca]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = keyCertSign, cRLSign\n");
    MakeRoot("root");
    MakeRoot("other");
    Request("middle");
    Request("leaf");
    Issue("middle", "middle", "root", "1", true);
    Issue("leaf", "leaf", "middle", "1", false);
    Issue("expired", "leaf", "middle", "-1", false);
    Issue("stranger", "leaf", "other", "1", false);
  }

  TempDirectory files;
  std::string failures;  // what openssl said when a step failed

private:
  void Run(const std::vector<std::string>& arguments) {
    test::Outcome outcome = openssl(arguments);
    if (outcome.status != 0) failures += outcome.output;
  }

  void MakeRoot(const std::string& name) {
    Run({"req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", files.Path(name + ".key"), "-out",
         files.Path(name + ".pem"), "-days", "2", "-subj", "/CN=" + name});
  }

  void Request(const std::string& key) {
    Run({"req", "-newkey", "rsa:1024", "-nodes", "-keyout", files.Path(key + ".key"), "-out", files.Path(key + ".csr"),
         "-subj", "/CN=" + key});
  }

  // A certificate for key's request signed by issuer, valid for days (-1: already expired).
  void Issue(const std::string& name, const std::string& key, const std::string& issuer, const std::string& days,
             bool authority) {
    std::vector<std::string> arguments{"x509", "-req", "-in", files.Path(key + ".csr"), "-CA",
                                       files.Path(issuer + ".pem"), "-CAkey", files.Path(issuer + ".key"),
                                       "-set_serial", "7", "-days", days, "-out", files.Path(name + ".pem")};
    if (authority) arguments.insert(arguments.end(), {"-extfile", files.Path("ca.ext"), "-extensions", "ca"});
    Run(arguments);
  }
};

class X509 : public CryptoTest {
protected:
  static void SetUpTestSuite() { made = new Certificates(); }
  static void TearDownTestSuite() {
    delete made;
    made = nullptr;
  }

  void SetUp() override {
    CryptoTest::SetUp();
    ASSERT_EQ(made->failures, "");
  }

  std::string Pem(const std::string& name) const { return made->files.Read(name + ".pem"); }

  // A new certificate handle holding the PEM file name.
  int32_t Certificate(const std::string& name) {
    Ref handle(0);
    EXPECT_EQ(CallInteger("x509_create", Pem(name), handle), 1) << name;
    return handle.Integer();
  }

  // openssl verify against the trusted.pem that the test wrote.
  bool OpensslVerifies(const std::string& name) {
    return OpenSsl({"verify", "-CAfile", Path("trusted.pem"), made->files.Path(name + ".pem")}).status == 0;
  }

  static inline Certificates* made = nullptr;
};

TEST_F(X509, VerifyAgreesWithOpenssl) {
  struct Case {
    const char* certificate;
    std::vector<std::string> trusted;
    int32_t expected;
  };
  const Case cases[] = {
      {"leaf", {"root", "middle"}, 1},     {"middle", {"root"}, 1},
      {"root", {"root"}, 1},               {"leaf", {"root"}, 0},
      {"expired", {"root", "middle"}, 0},  {"stranger", {"root", "middle"}, 0},
      {"stranger", {"other", "root"}, 1},  {"leaf", {}, 0},
  };
  for (const Case& c : cases) {
    std::string trusted;
    for (const std::string& name : c.trusted) trusted += Pem(name);
    Write("trusted.pem", trusted);
    Ref handle(Certificate(c.certificate));
    EXPECT_EQ(CallInteger("x509_verify", handle, trusted), c.expected) << c.certificate;
    if (!trusted.empty()) {
      EXPECT_EQ(OpensslVerifies(c.certificate), c.expected == 1) << c.certificate;
    }
  }
}

TEST_F(X509, CertificatesLoadFromFilesAndTexts) {
  test::write_file(program->DataRoot() + "/leaf.pem", Pem("leaf"));
  const std::string trusted = Pem("root") + Pem("middle");
  Ref fromFile(0);
  EXPECT_EQ(CallInteger("x509_load", "leaf.pem", fromFile), 1);
  EXPECT_EQ(fromFile.Integer(), 1);
  EXPECT_EQ(CallInteger("x509_verify", fromFile, trusted), 1);
  Ref missing(0);
  EXPECT_EQ(CallInteger("x509_load", "missing.pem", missing), 0);
  EXPECT_EQ(missing.Integer(), 0);
  // A failed load into a handle leaves it empty: verification gives 0.
  EXPECT_EQ(CallInteger("x509_create", "not a certificate", fromFile), 0);
  EXPECT_EQ(CallInteger("x509_verify", fromFile, trusted), 0);
  // Loading into an existing handle replaces its certificate.
  EXPECT_EQ(CallInteger("x509_create", Pem("stranger"), fromFile), 1);
  EXPECT_EQ(fromFile.Integer(), 1);
  EXPECT_EQ(CallInteger("x509_verify", fromFile, trusted), 0);
  EXPECT_EQ(CallInteger("x509_verify", fromFile, Pem("other")), 1);

  EXPECT_EQ(CallInteger("x509_free", fromFile), 1);
  EXPECT_EQ(fromFile.Integer(), 0);
  Ref freed(1);
  EXPECT_EQ(CallInteger("x509_free", freed), 0);
  EXPECT_EQ(CallInteger("x509_verify", freed, trusted), 0);
}

// The certificate's key verifies what the certificate's private key signed.
TEST_F(X509, PublicKeyOfACertificate) {
  Write("message.bin", "signed text");
  std::string signature = OpenSslOut({"dgst", "-sha1", "-sign", made->files.Path("leaf.key"), Path("message.bin")});
  Ref certificate(Certificate("leaf")), key(0);
  EXPECT_EQ(CallInteger("x509_rsa_publickey", certificate, key), 1);
  EXPECT_EQ(key.Integer(), 1);
  EXPECT_EQ(CallInteger("rsa_verify", key.Integer(), "signed text", signature), 1);
  // Into the same handle again; an empty certificate handle gives 0 and leaves the key.
  EXPECT_EQ(CallInteger("x509_rsa_publickey", certificate, key), 1);
  Ref empty(0);
  EXPECT_EQ(CallInteger("x509_create", "", empty), 0);
  Ref emptyHandle(2);
  EXPECT_EQ(CallInteger("x509_rsa_publickey", emptyHandle, key), 0);
  EXPECT_EQ(CallInteger("rsa_verify", key.Integer(), "signed text", signature), 1);
}

}  // namespace
