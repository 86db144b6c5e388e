// TNBCrypto's RSA keys: generated and saved keys read by the openssl command,
// signatures and PKCS #1 operations equal byte for byte to openssl's, and
// the rules of key handles and their kinds.
#include "tests/builtins/Crypto_support.h"

namespace {

using namespace cryptotest;

constexpr char kPass[] = "correct horse";

// The oracle's own key pair, made once: an encrypted PKCS #8 private key and
// the PKCS #1 public key, as the library reads them.
struct OracleKeys {
  OracleKeys() {
    test::Outcome made = openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-aes-128-cbc",
                                  "-pass", std::string("pass:") + kPass, "-out", files.Path("key.pem")});
    if (made.status == 0)
      made = openssl({"rsa", "-in", files.Path("key.pem"), "-passin", std::string("pass:") + kPass,
                      "-RSAPublicKey_out", "-out", files.Path("public.pem")});
    failures = made.status == 0 ? "" : made.output;
  }

  TempDirectory files;
  std::string failures;
};

class Rsa : public CryptoTest {
protected:
  static void SetUpTestSuite() { keys = new OracleKeys(); }
  static void TearDownTestSuite() {
    delete keys;
    keys = nullptr;
  }

  void SetUp() override {
    CryptoTest::SetUp();
    ASSERT_EQ(keys->failures, "");
  }

  // The path of the oracle's key file name, and its content.
  std::string Key(const std::string& name) const { return keys->files.Path(name); }
  std::string KeyText(const std::string& name) const { return keys->files.Read(name); }

  static inline OracleKeys* keys = nullptr;

  // A new handle holding the oracle's private or public key.
  int32_t PrivateHandle() {
    Ref handle(0);
    EXPECT_EQ(CallInteger("rsa_load_privatekey_mem", KeyText("key.pem"), handle, kPass), 1);
    return handle.Integer();
  }

  int32_t PublicHandle() {
    Ref handle(0);
    EXPECT_EQ(CallInteger("rsa_load_publickey_mem", KeyText("public.pem"), handle), 1);
    return handle.Integer();
  }

  std::string PassIn() const { return std::string("pass:") + kPass; }
};

TEST_F(Rsa, SignatureEqualsOpensslDgst) {
  const std::string message = std::string("sign\0me", 7) + std::string(300, 'm');
  Write("message.bin", message);
  std::string expected =
      OpenSslOut({"dgst", "-sha1", "-sign", Key("key.pem"), "-passin", PassIn(), Path("message.bin")});
  Ref signature;
  int32_t privateKey = PrivateHandle();
  EXPECT_EQ(CallInteger("rsa_sign", privateKey, message, signature), 1);
  EXPECT_EQ(signature.Text(), expected);

  int32_t publicKey = PublicHandle();
  EXPECT_EQ(CallInteger("rsa_verify", publicKey, message, expected), 1);
  EXPECT_EQ(CallInteger("rsa_verify", publicKey, message + "x", expected), 0);
  EXPECT_EQ(CallInteger("rsa_verify", publicKey, message, "short"), 0);
  // Kinds: a private key neither verifies nor encrypts publicly; a public key does not sign.
  EXPECT_EQ(CallInteger("rsa_verify", privateKey, message, expected), 0);
  Ref untouched("kept");
  EXPECT_EQ(CallInteger("rsa_sign", publicKey, message, untouched), 0);
  EXPECT_EQ(untouched.Text(), "kept");
}

// PKCS #1 v1.5 type 1 padding without a digest, as openssl pkeyutl -sign makes it.
TEST_F(Rsa, PrivateEncryptionEqualsPkeyutlSign) {
  const std::string data = "twenty bytes of data";
  Write("data.bin", data);
  std::string expected = OpenSslOut({"pkeyutl", "-sign", "-inkey", Key("key.pem"), "-passin", PassIn(), "-pkeyopt",
                                     "rsa_padding_mode:pkcs1", "-in", Path("data.bin")});
  Ref encrypted, recovered;
  EXPECT_EQ(CallInteger("rsa_private_encrypt", PrivateHandle(), data, encrypted), 1);
  EXPECT_EQ(encrypted.Text(), expected);
  EXPECT_EQ(CallInteger("rsa_public_decrypt", PublicHandle(), expected, recovered), 1);
  EXPECT_EQ(recovered.Text(), data);
}

TEST_F(Rsa, PublicEncryptionRoundTripsWithOpenssl) {
  const std::string secret = std::string("se\0cret", 7);
  Ref encrypted;
  EXPECT_EQ(CallInteger("rsa_public_encrypt", PublicHandle(), secret, encrypted), 1);
  EXPECT_EQ(encrypted.Text().size(), 128u);
  Write("encrypted.bin", encrypted.Text());
  EXPECT_EQ(OpenSslOut({"pkeyutl", "-decrypt", "-inkey", Key("key.pem"), "-passin", PassIn(), "-in",
                        Path("encrypted.bin")}),
            secret);

  Write("secret.bin", secret);
  std::string theirs = OpenSslOut({"pkeyutl", "-encrypt", "-pubin", "-inkey", Key("public.pem"), "-in",
                                   Path("secret.bin")});
  Ref decrypted;
  EXPECT_EQ(CallInteger("rsa_private_decrypt", PrivateHandle(), theirs, decrypted), 1);
  EXPECT_EQ(decrypted.Text(), secret);

  // Too long for the padding: 0 and nothing written.
  Ref untouched("kept");
  EXPECT_EQ(CallInteger("rsa_public_encrypt", PublicHandle(), std::string(118, 'x'), untouched), 0);
  EXPECT_EQ(CallInteger("rsa_private_decrypt", PrivateHandle(), "not a ciphertext", untouched), 0);
  EXPECT_EQ(untouched.Text(), "kept");
}

TEST_F(Rsa, KindsGuardEveryOperation) {
  int32_t privateKey = PrivateHandle(), publicKey = PublicHandle();
  Ref out("kept");
  EXPECT_EQ(CallInteger("rsa_public_encrypt", privateKey, "x", out), 0);
  EXPECT_EQ(CallInteger("rsa_public_decrypt", privateKey, "x", out), 0);
  EXPECT_EQ(CallInteger("rsa_private_encrypt", publicKey, "x", out), 0);
  EXPECT_EQ(CallInteger("rsa_private_decrypt", publicKey, "x", out), 0);
  EXPECT_EQ(out.Text(), "kept");
  // Handle 0 makes an empty entry, which fails the kind test and uses up a number.
  EXPECT_EQ(CallInteger("rsa_public_encrypt", 0, "x", out), 0);
  Ref next(0);
  EXPECT_EQ(CallInteger("rsa_load_publickey_mem", KeyText("public.pem"), next), 1);
  EXPECT_EQ(next.Integer(), publicKey + 2);
  EXPECT_EQ(CallInteger("rsa_private_encrypt", 999, "x", out), 0);
}

TEST_F(Rsa, HandlesAreNumberedOnceAndTheTableGrows) {
  EXPECT_EQ(PublicHandle(), 1);
  Ref first(1);
  EXPECT_EQ(CallInteger("rsa_free", first), 1);
  EXPECT_EQ(first.Integer(), 0);
  Ref again(1);
  EXPECT_EQ(CallInteger("rsa_free", again), 0);
  EXPECT_EQ(again.Integer(), 1);
  EXPECT_EQ(PublicHandle(), 2);
  // Past the first 512 entries: every earlier handle keeps its key.
  const std::string pem = KeyText("public.pem");
  for (int32_t expected = 3; expected <= 520; expected++) {
    Ref handle(0);
    ASSERT_EQ(CallInteger("rsa_load_publickey_mem", pem, handle), 1);
    ASSERT_EQ(handle.Integer(), expected);
  }
  for (int32_t handle : {2, 300, 511, 512, 513, 520}) {
    Ref encrypted;
    EXPECT_EQ(CallInteger("rsa_public_encrypt", handle, "x", encrypted), 1) << handle;
  }
  // The handles stay with their program.
  NextProgram();
  Ref encrypted;
  EXPECT_EQ(CallInteger("rsa_public_encrypt", 2, "x", encrypted), 0);
  EXPECT_EQ(PublicHandle(), 1);
}

TEST_F(Rsa, LoadingKeysFromFilesAndTexts) {
  test::write_file(program->DataRoot() + "/key.pem", KeyText("key.pem"));
  test::write_file(program->DataRoot() + "/public.pem", KeyText("public.pem"));
  test::write_file(program->DataRoot() + "/empty.pem", "");
  Ref privateKey(0), publicKey(0);
  EXPECT_EQ(CallInteger("rsa_load_privatekey", "key.pem", privateKey, kPass), 1);
  EXPECT_EQ(CallInteger("rsa_load_publickey", "public.pem", publicKey), 1);
  Ref signature;
  EXPECT_EQ(CallInteger("rsa_sign", privateKey.Integer(), "m", signature), 1);
  EXPECT_EQ(CallInteger("rsa_verify", publicKey.Integer(), "m", signature.Text()), 1);

  // A wrong pass phrase, an empty or missing file: 0, the key in the handle stays.
  Ref same(privateKey.Integer());
  EXPECT_EQ(CallInteger("rsa_load_privatekey", "key.pem", same, "wrong"), 0);
  Ref kept(publicKey.Integer());
  EXPECT_EQ(CallInteger("rsa_load_publickey", "empty.pem", kept), 0);
  EXPECT_EQ(CallInteger("rsa_load_publickey", "missing.pem", kept), 0);
  EXPECT_EQ(CallInteger("rsa_verify", publicKey.Integer(), "m", signature.Text()), 1);
  // A text that holds no key empties the handle.
  EXPECT_EQ(CallInteger("rsa_load_publickey_mem", "no key here", kept), 0);
  EXPECT_EQ(CallInteger("rsa_verify", publicKey.Integer(), "m", signature.Text()), 0);

  // An unencrypted key needs no pass phrase.
  ASSERT_EQ(OpenSsl({"pkey", "-in", Key("key.pem"), "-passin", PassIn(), "-out", Path("plain.pem")}).status, 0);
  Ref plain(0);
  EXPECT_EQ(CallInteger("rsa_load_privatekey_mem", Read("plain.pem"), plain, "anything"), 1);
  EXPECT_EQ(CallInteger("rsa_sign", plain.Integer(), "m", signature), 1);
}

// The library's keys as files and texts, read back by openssl pkey.
TEST_F(Rsa, GeneratedKeysAreReadByOpenssl) {
  Ref publicText, privateText;
  ASSERT_EQ(CallInteger("rsa_generate_keypair_mem", publicText, privateText, 1024, 65537, kPass), 1);
  EXPECT_EQ(publicText.Text().rfind("-----BEGIN RSA PUBLIC KEY-----\n", 0), 0u);
  EXPECT_EQ(privateText.Text().rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", 0), 0u);
  Write("ours-public.pem", publicText.Text());
  Write("ours-private.pem", privateText.Text());
  std::string fromPrivate = OpenSslOut({"pkey", "-in", Path("ours-private.pem"), "-passin", PassIn(), "-pubout"});
  std::string fromPublic = OpenSslOut({"pkey", "-pubin", "-in", Path("ours-public.pem"), "-pubout"});
  EXPECT_EQ(fromPrivate, fromPublic);
  EXPECT_NE(OpenSsl({"pkey", "-in", Path("ours-private.pem"), "-passin", "pass:wrong", "-noout"}).status, 0);
  test::Outcome cipher = OpenSsl({"asn1parse", "-in", Path("ours-private.pem")});
  EXPECT_NE(cipher.output.find("des-ede3-cbc"), std::string::npos) << cipher.output;

  // The named cipher variant, and an unknown cipher that leaves both variables alone.
  Ref aesPublic, aesPrivate;
  ASSERT_EQ(CallInteger("rsa_generate_keypair_mem_cipher", aesPublic, aesPrivate, 1024, 65537, kPass, "aes-256-cbc"),
            1);
  Write("aes-private.pem", aesPrivate.Text());
  EXPECT_NE(OpenSsl({"asn1parse", "-in", Path("aes-private.pem")}).output.find("aes-256-cbc"), std::string::npos);
  EXPECT_EQ(OpenSsl({"pkey", "-in", Path("aes-private.pem"), "-passin", PassIn(), "-noout"}).status, 0);
  Ref keepPublic("p"), keepPrivate("q");
  EXPECT_EQ(CallInteger("rsa_generate_keypair_mem_cipher", keepPublic, keepPrivate, 1024, 65537, kPass, "nope"), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");
  EXPECT_EQ(keepPublic.Text() + keepPrivate.Text(), "pq");
  EXPECT_EQ(CallInteger("rsa_generate_keypair_mem", keepPublic, keepPrivate, 12, 65537, kPass), 0);
  EXPECT_EQ(keepPublic.Text() + keepPrivate.Text(), "pq");
}

// Key files replace older, longer files whole.
TEST_F(Rsa, KeyFilesAreWrittenWhole) {
  const std::string junk(20000, '#');
  for (const char* name : {"public.pem", "private.pem", "saved.pem"})
    test::write_file(program->DataRoot() + "/" + name, junk);
  ASSERT_EQ(CallInteger("rsa_generate_keypair", "public.pem", "private.pem", 1024, 65537, kPass), 1);
  std::string publicFile = test::read_file(program->DataRoot() + "/public.pem");
  std::string privateFile = test::read_file(program->DataRoot() + "/private.pem");
  EXPECT_EQ(publicFile.find('#'), std::string::npos);
  EXPECT_EQ(privateFile.find('#'), std::string::npos);
  Write("generated-public.pem", publicFile);
  Write("generated-private.pem", privateFile);
  EXPECT_EQ(OpenSsl({"pkey", "-pubin", "-in", Path("generated-public.pem"), "-noout"}).status, 0);
  EXPECT_EQ(OpenSsl({"pkey", "-in", Path("generated-private.pem"), "-passin", PassIn(), "-noout"}).status, 0);

  // A saved key: the library's file, read by openssl with the new pass phrase.
  int32_t handle = PrivateHandle();
  Ref saving(handle);
  ASSERT_EQ(CallInteger("rsa_save_privatekey", "saved.pem", saving, "new phrase"), 1);
  std::string saved = test::read_file(program->DataRoot() + "/saved.pem");
  EXPECT_EQ(saved.find('#'), std::string::npos);
  Write("saved.pem", saved);
  EXPECT_EQ(OpenSslOut({"pkey", "-in", Path("saved.pem"), "-passin", "pass:new phrase", "-pubout"}),
            OpenSslOut({"pkey", "-in", Key("key.pem"), "-passin", PassIn(), "-pubout"}));
  // Saving leaves the handle's key in use.
  Ref signature;
  EXPECT_EQ(CallInteger("rsa_sign", handle, "m", signature), 1);
}

TEST_F(Rsa, SavingPrivateKeysAsTexts) {
  Ref handle(PrivateHandle()), text, aes;
  ASSERT_EQ(CallInteger("rsa_save_privatekey_mem", text, handle, "phrase"), 1);
  ASSERT_EQ(CallInteger("rsa_save_privatekey_mem_cipher", aes, handle, "phrase", "aes-128-cbc"), 1);
  for (const std::string& pem : {text.Text(), aes.Text()}) {
    Ref loaded(0);
    EXPECT_EQ(CallInteger("rsa_load_privatekey_mem", pem, loaded, "phrase"), 1);
    Write("saved.pem", pem);
    EXPECT_EQ(OpenSsl({"pkey", "-in", Path("saved.pem"), "-passin", "pass:phrase", "-noout"}).status, 0);
  }
  // Only private keys are saved; an unknown cipher is refused first.
  Ref publicKey(PublicHandle()), untouched("kept");
  EXPECT_EQ(CallInteger("rsa_save_privatekey_mem", untouched, publicKey, "phrase"), 0);
  EXPECT_EQ(CallInteger("rsa_save_privatekey_mem_cipher", untouched, handle, "phrase", "nope"), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");
  EXPECT_EQ(untouched.Text(), "kept");
}

}  // namespace
