// TNBCrypto's ciphers: measures and modes of named ciphers, encryption equal
// to openssl enc on the same input, the key and IV rules, and Blowfish.
#include "tests/builtins/Crypto_support.h"

namespace {

using namespace cryptotest;

using Ciphers = CryptoTest;

const std::string kPlaintext = std::string("forty-one bytes\0of plaintext, NULs too!!", 41);

// Key (or IV) bytes 0x10, 0x11, ... of the given length.
std::string bytes_from(int first, int32_t length) {
  std::string out;
  for (int32_t i = 0; i < length; i++) out += char(first + i);
  return out;
}

TEST_F(Ciphers, MeasuresAndModes) {
  struct Case {
    const char* name;
    int32_t block, key, iv;
    const char* mode;
  };
  // XTS, key wrap, OCB and CTR have modes of their own: none of them is
  // reported as one of the five named modes.
  const Case cases[] = {
      {"aes-128-cbc", 16, 16, 16, "cbc"},   {"AES-256-ECB", 16, 32, 0, "ecb"},  {"des-ede3-cbc", 8, 24, 8, "cbc"},
      {"aes-192-cfb", 1, 24, 16, "cfb"},    {"aes-128-ofb", 1, 16, 16, "ofb"},  {"rc4", 1, 16, 0, "stream"},
      {"bf-ecb", 8, 16, 0, "ecb"},          {"aes-128-xts", 1, 32, 16, "unknown"},
      {"id-aes128-wrap", 8, 16, 8, "unknown"}, {"aes-128-ocb", 16, 16, 12, "unknown"},
      {"aes-128-ctr", 1, 16, 16, "unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallInteger("crypto_cipher_block_size", c.name), c.block) << c.name;
    EXPECT_EQ(CallInteger("crypto_cipher_key_length", c.name), c.key) << c.name;
    EXPECT_EQ(CallInteger("crypto_cipher_iv_length", c.name), c.iv) << c.name;
    EXPECT_EQ(CallText("crypto_cipher_mode", c.name), c.mode) << c.name;
    if (std::string(c.mode) == "unknown") {
      EXPECT_EQ(CallText("crypto_last_error"), "Unrecognized cipher mode");
    }
  }
  for (const char* function : {"crypto_cipher_block_size", "crypto_cipher_key_length", "crypto_cipher_iv_length"})
    EXPECT_EQ(CallInteger(function, "no-such-cipher"), -1);
  EXPECT_EQ(CallText("crypto_cipher_mode", "no-such-cipher"), "unknown");
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");
}

// Encryption equals openssl enc with the same key and IV; the library
// decrypts what openssl encrypted.
TEST_F(Ciphers, EncryptionEqualsOpensslEnc) {
  Write("plain.bin", kPlaintext);
  for (const char* name : {"aes-128-cbc", "aes-256-cbc", "aes-128-ecb", "des-ede3-cbc", "aes-192-cfb", "aes-128-ofb",
                           "rc4", "bf-cbc"}) {
    std::string key = bytes_from(0x10, CallInteger("crypto_cipher_key_length", name));
    int32_t ivLength = CallInteger("crypto_cipher_iv_length", name);
    std::string iv = bytes_from(0x60, ivLength);
    std::vector<std::string> arguments{"enc", std::string("-") + name, "-provider", "legacy", "-provider", "default",
                                       "-K", hex(key), "-in", Path("plain.bin")};
    if (ivLength > 0) arguments.insert(arguments.end(), {"-iv", hex(iv)});
    std::string expected = OpenSslOut(arguments);
    Ref encrypted, decrypted;
    EXPECT_EQ(CallInteger("crypto_evp_encrypt", name, key, iv, kPlaintext, encrypted), 1) << name;
    EXPECT_EQ(encrypted.Text(), expected) << name;
    EXPECT_EQ(CallInteger("crypto_evp_decrypt", name, key, iv, expected, decrypted), 1) << name;
    EXPECT_EQ(decrypted.Text(), kPlaintext) << name;
  }
}

TEST_F(Ciphers, KeyAndIvRules) {
  const std::string key = bytes_from(1, 16), iv = bytes_from(2, 16);
  Ref out("kept");
  EXPECT_EQ(CallInteger("crypto_evp_encrypt", "aes-128-cbc", key, iv.substr(1), "data", out), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Incorrect IV length");
  EXPECT_EQ(CallInteger("crypto_evp_encrypt", "aes-128-cbc", key + "x", iv, "data", out), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Incorrect key length");
  EXPECT_EQ(CallInteger("crypto_evp_decrypt", "no-such-cipher", key, iv, "data", out), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");
  EXPECT_EQ(out.Text(), "kept");

  // ECB and stream ciphers ignore whatever the IV parameter holds.
  for (const char* name : {"aes-128-ecb", "rc4"}) {
    Ref withIv, withoutIv;
    EXPECT_EQ(CallInteger("crypto_evp_encrypt", name, key, "any length at all", "data", withIv), 1);
    EXPECT_EQ(CallInteger("crypto_evp_encrypt", name, key, "", "data", withoutIv), 1);
    EXPECT_EQ(withIv.Text(), withoutIv.Text()) << name;
  }

  // A whole block of plaintext gains a whole block of padding.
  Ref padded;
  EXPECT_EQ(CallInteger("crypto_evp_encrypt", "aes-128-cbc", key, iv, std::string(16, 'p'), padded), 1);
  EXPECT_EQ(padded.Text().size(), 32u);

  // The wrong key fails at the final step, with no message of the library's own.
  Ref wrong("kept");
  EXPECT_EQ(CallInteger("crypto_evp_decrypt", "aes-128-cbc", bytes_from(3, 16), iv, padded.Text(), wrong), 0);
  EXPECT_EQ(wrong.Text(), "kept");
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");  // still the newest message
}

TEST_F(Ciphers, BlowfishEqualsOpensslEnc) {
  const std::string key = bytes_from(0x30, 16);
  Write("plain.bin", kPlaintext);
  std::string expected = OpenSslOut(
      {"enc", "-bf-ecb", "-provider", "legacy", "-provider", "default", "-K", hex(key), "-in", Path("plain.bin")});
  Ref encrypted, decrypted;
  EXPECT_EQ(CallInteger("bf_encrypt", key, kPlaintext, encrypted), 1);
  EXPECT_EQ(encrypted.Text(), expected);
  EXPECT_EQ(CallInteger("bf_decrypt", key, expected, decrypted), 1);
  EXPECT_EQ(decrypted.Text(), kPlaintext);

  // Keys of 15 or 17 bytes, a ciphertext that is not whole blocks, and the
  // wrong key: 0, and the output is not touched.
  Ref untouched("kept");
  EXPECT_EQ(CallInteger("bf_encrypt", key.substr(1), kPlaintext, untouched), 0);
  EXPECT_EQ(CallInteger("bf_encrypt", key + "x", kPlaintext, untouched), 0);
  EXPECT_EQ(CallInteger("bf_decrypt", key, expected.substr(1), untouched), 0);
  EXPECT_EQ(CallInteger("bf_decrypt", bytes_from(0x31, 16), expected, untouched), 0);
  EXPECT_EQ(untouched.Text(), "kept");
}

}  // namespace
