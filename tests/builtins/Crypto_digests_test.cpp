// TNBCrypto's digests and HMACs: the RFC 1321, 2202 and 4231 vectors, and
// every digest compared with the openssl command on the same input.
#include "tests/builtins/Crypto_support.h"
#include "tests/support/Md5Vectors.h"

namespace {

using namespace cryptotest;

std::string repeat(char byte, size_t count) { return std::string(count, byte); }

// Builds bytes 0x01 through 0x19, the 25-byte key of the fourth RFC 2202 and RFC 4231 cases. 25
// fits in char, so the loop cannot wrap.
std::string counting_key() {
  std::string key;
  for (char byte = 1; byte <= 25; byte++) key += byte;
  return key;
}

using Digests = CryptoTest;

// Each entry pairs a message with its expected hex digest. crypto_md5 returns that hex text as its
// own value rather than through a reference.
TEST_F(Digests, Md5OfTheRfc1321Suite) {
  for (const auto& [message, digest] : test::rfc1321_suite)
    EXPECT_EQ(CallText("crypto_md5", message), digest) << message;
}

// Files of 0, 1, 8191, 8192 (a full block, then a read of 0) and 20000 bytes.
TEST_F(Digests, Md5OfFilesEqualsMd5OfTheirContent) {
  for (size_t size : {0, 1, 8191, 8192, 20000}) {
    std::string content;
    // The bytes are i * 7 + size, taken modulo 256, so each size gets its own pattern.
    for (size_t i = 0; i < size; i++) content += char(i * 7 + size);
    test::write_file(program->DataRoot() + "/data.bin", content);
    // The script copy gets an extra "x", so reading from the wrong root gives a different digest.
    // The two location names also differ in letter case ("data", "SCRIPT").
    test::write_file(program->ScriptRoot() + "/script.bin", content + "x");
    Ref hash;
    EXPECT_EQ(CallInteger("crypto_md5_file", "data.bin", "data", hash), 1);
    EXPECT_EQ(hash.Text(), CallText("crypto_md5", content)) << size;
    EXPECT_EQ(CallInteger("crypto_md5_file", "script.bin", "SCRIPT", hash), 1);
    EXPECT_EQ(hash.Text(), CallText("crypto_md5", content + "x")) << size;
  }
  Ref untouched("kept");
  // A missing file returns 0 and leaves the hash reference as it was.
  EXPECT_EQ(CallInteger("crypto_md5_file", "missing.bin", "data", untouched), 0);
  EXPECT_EQ(untouched.Text(), "kept");
}

// HMAC-MD5 (RFC 2202), HMAC-SHA-1 (RFC 2202) and HMAC-SHA-256 (RFC 4231).
TEST_F(Digests, HmacOfTheRfcVectors) {
  struct Case {
    const char* function;
    std::string key, data, digest;
  };
  // The 80-byte keys for MD5 and SHA-1 and the 131-byte keys for SHA-256 are longer than the
  // 64-byte block. HMAC must therefore hash these keys first.
  const std::string large = "Test Using Larger Than Block-Size Key - Hash Key First";
  const Case cases[] = {
      {"crypto_hmac_md5", repeat(0x0b, 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"crypto_hmac_md5", "Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {"crypto_hmac_md5", repeat('\xaa', 16), repeat('\xdd', 50), "56be34521d144c88dbb8c733f0e8b3f6"},
      {"crypto_hmac_md5", counting_key(), repeat('\xcd', 50), "697eaf0aca3a3aea3a75164746ffaa79"},
      {"crypto_hmac_md5", repeat(0x0c, 16), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {"crypto_hmac_md5", repeat('\xaa', 80), large, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {"crypto_hmac_md5", repeat('\xaa', 80),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", "6f630fad67cda0ee1fb1f562db3aa53e"},
      {"crypto_hmac_sha1", repeat(0x0b, 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"crypto_hmac_sha1", "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"crypto_hmac_sha1", repeat('\xaa', 20), repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"crypto_hmac_sha1", counting_key(), repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {"crypto_hmac_sha1", repeat(0x0c, 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {"crypto_hmac_sha1", repeat('\xaa', 80), large, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"crypto_hmac_sha256", repeat(0x0b, 20), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"crypto_hmac_sha256", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"crypto_hmac_sha256", repeat('\xaa', 20), repeat('\xdd', 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"crypto_hmac_sha256", counting_key(), repeat('\xcd', 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"crypto_hmac_sha256", repeat('\xaa', 131), large,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"crypto_hmac_sha256", repeat('\xaa', 131),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  // Each vector runs twice: "hex" must give the vector's text itself, and "binary" must give raw
  // bytes whose hex is the vector. The fixed builtins take data, key, format, then result.
  for (const Case& c : cases) {
    Ref hexResult, rawResult;
    EXPECT_EQ(CallInteger(c.function, c.data, c.key, "hex", hexResult), 1);
    EXPECT_EQ(hexResult.Text(), c.digest) << c.function << " " << c.data;
    EXPECT_EQ(CallInteger(c.function, c.data, c.key, "binary", rawResult), 1);
    EXPECT_EQ(hex(rawResult.Text()), c.digest) << c.function << " " << c.data;
  }
  // RFC 4231 case 5 truncates the output to 128 bits.
  Ref truncated;
  // crypto_evp_hmac takes digest name, key, then data, the reverse of the fixed builtins'
  // data-then-key. Only the first 32 hex characters (16 bytes, 128 bits) are compared.
  CallInteger("crypto_evp_hmac", "sha256", repeat(0x0c, 20), "Test With Truncation", truncated);
  EXPECT_EQ(hex(truncated.Text()).substr(0, 32), "a3b6167473100ee06e0c796c2955552b");
}

// The same bytes through the library and through openssl dgst / openssl mac.
TEST_F(Digests, AgreeWithTheOpensslCommand) {
  // The input is 24 bytes with NULs and 0xff, followed by 200 'z'. The key is 4 bytes with a NUL,
  // so any length taken by a C-string scan would go wrong.
  const std::string input = std::string("binary\0input\xff with NULs", 24) + repeat('z', 200);
  const std::string key = std::string("k\0ey", 4);
  Write("input.bin", input);
  struct Case {
    const char* name;
    const char* function;  // fixed-digest builtin, or null
    const char* hmac;      // HMAC builtin, or null
  };
  const Case cases[] = {{"md5", nullptr, "crypto_hmac_md5"},
                        {"sha1", "crypto_sha1", "crypto_hmac_sha1"},
                        {"sha256", "crypto_sha256", "crypto_hmac_sha256"},
                        {"sha512", nullptr, nullptr},
                        {"ripemd160", nullptr, nullptr}};
  for (const Case& c : cases) {
    std::string expected = OpenSslOut({"dgst", std::string("-") + c.name, "-binary", Path("input.bin")});
    // The key is handed to openssl mac as hexkey, because a NUL cannot pass through a command-line
    // argument.
    std::string expectedHmac = OpenSslOut({"mac", "-digest", c.name, "-macopt", "hexkey:" + hex(key), "-binary",
                                           "-in", Path("input.bin"), "HMAC"});
    Ref digest, hmac;
    EXPECT_EQ(CallInteger("crypto_evp_digest", c.name, input, digest), 1);
    EXPECT_EQ(digest.Text(), expected) << c.name;
    EXPECT_EQ(CallInteger("crypto_evp_hmac", c.name, key, input, hmac), 1);
    EXPECT_EQ(hmac.Text(), expectedHmac) << c.name;
    // The digest size must equal the raw digest's length, e.g. 20 for sha1 and 64 for sha512.
    EXPECT_EQ(CallInteger("crypto_digest_size", c.name), int32_t(expected.size()));
    if (c.function) {
      Ref raw, text;
      EXPECT_EQ(CallInteger(c.function, input, "binary", raw), 1);
      EXPECT_EQ(raw.Text(), expected);
      // "HEX" in upper case still selects hex text.
      EXPECT_EQ(CallInteger(c.function, input, "HEX", text), 1);
      EXPECT_EQ(text.Text(), hex(expected));
    }
    if (c.hmac) {
      Ref text;
      EXPECT_EQ(CallInteger(c.hmac, input, key, "hex", text), 1);
      EXPECT_EQ(text.Text(), hex(expectedHmac)) << c.hmac;
    }
  }
  // SHA-256 works on 64-byte blocks and SHA-512 on 128-byte ones.
  EXPECT_EQ(CallInteger("crypto_digest_block_size", "sha256"), 64);
  EXPECT_EQ(CallInteger("crypto_digest_block_size", "sha512"), 128);
}

// Only "hex" in any letter case selects hexadecimal text.
TEST_F(Digests, FormatSelectsHexOrRawBytes) {
  // Only an exact case-insensitive "hex" gives text. A trailing space, an extra letter, a prefix
  // or the empty string all give raw bytes.
  const std::pair<const char*, bool> formats[] = {{"hex", true},     {"HEX", true},  {"Hex", true}, {"hexa", false},
                                                  {"hex ", false},   {"", false},    {"binary", false},
                                                  {"he", false}};
  const std::string digest = unhex("a9993e364706816aba3e25717850c26c9cd0d89d");  // SHA-1 of "abc"
  for (const auto& [format, isHex] : formats) {
    Ref result;
    EXPECT_EQ(CallInteger("crypto_sha1", "abc", format, result), 1);
    EXPECT_EQ(result.Text(), isHex ? hex(digest) : digest) << format;
  }
}

TEST_F(Digests, UnknownDigestsFailWithTheirMessage) {
  // The empty name fails like any unknown one. One reference serves the digest and the HMAC call,
  // so neither may write on failure.
  for (const char* name : {"md2", "no-such-digest", ""}) {
    Ref untouched("kept");
    EXPECT_EQ(CallInteger("crypto_evp_digest", name, "data", untouched), 0) << name;
    EXPECT_EQ(CallText("crypto_last_error"), "Unsupported digest");
    EXPECT_EQ(CallInteger("crypto_evp_hmac", name, "key", "data", untouched), 0);
    EXPECT_EQ(untouched.Text(), "kept");
    EXPECT_EQ(CallInteger("crypto_digest_size", name), -1);
    EXPECT_EQ(CallInteger("crypto_digest_block_size", name), -1);
  }
}

// Without the SHA-256 routines the SHA-256 builtins say so; SHA-1 still works.
TEST_F(Digests, MissingSha256RoutinesAreReported) {
  // Each case starts a fresh program before hiding a routine. hide_ssl_routine("") at the end
  // shows everything again. Hiding SHA256 is checked through crypto_sha256, and hiding EVP_sha256
  // through crypto_hmac_sha256.
  for (const char* hidden : {"SHA256", "EVP_sha256"}) {
    NextProgram();
    testhost::hide_ssl_routine(hidden);
    Ref result("kept");
    const char* function = std::string(hidden) == "SHA256" ? "crypto_sha256" : "crypto_hmac_sha256";
    // The HMAC builtin takes a key between the data and the format, so the two calls differ in
    // argument count.
    int32_t value = std::string(hidden) == "SHA256" ? CallInteger(function, "abc", "hex", result)
                                                    : CallInteger(function, "abc", "key", "hex", result);
    EXPECT_EQ(value, 0) << hidden;
    EXPECT_EQ(result.Text(), "kept");
    EXPECT_EQ(CallText("crypto_last_error"), "The OpenSSL library in use does not support SHA256");
    // SHA-1 still succeeds in the same program, so one missing SHA-256 routine does not fail the
    // whole library.
    EXPECT_EQ(CallInteger("crypto_sha1", "abc", "hex", result), 1);
    EXPECT_EQ(result.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    testhost::hide_ssl_routine("");
  }
}

// A failing OpenSSL answer gives 0 and leaves the output as it was.
TEST_F(Digests, FailedHmacLeavesNothingBehind) {
  Ref result("kept");
  // An XOF digest has no HMAC: OpenSSL refuses it.
  EXPECT_EQ(CallInteger("crypto_evp_hmac", "shake128", "key", "data", result), 0);
  EXPECT_EQ(result.Text(), "kept");
}

}  // namespace
