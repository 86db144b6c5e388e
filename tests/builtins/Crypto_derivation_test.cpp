// TNBCrypto's key derivation: PBKDF2 on the RFC 6070 vectors and against
// openssl kdf, PBKDF1 against Python's hashlib, and the checks of both.
#include <cctype>

#include "tests/builtins/Crypto_support.h"

namespace {

using namespace cryptotest;

using Derivation = CryptoTest;

// Each case derives an HMAC-SHA1 PBKDF2 key and compares its lowercase hex with the vector. The
// last case puts a NUL inside both the password and the salt, so the builtin has to take their
// full byte lengths (9 and 5) rather than stop at the first zero byte.
TEST_F(Derivation, Pbkdf2OfTheRfc6070Vectors) {
  struct Case {
    std::string password, salt;
    int iterations, length;
    const char* key;
  };
  const Case cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases) {
    Ref key;
    EXPECT_EQ(CallInteger("crypto_pbkdf2", "sha1", c.password, c.salt, c.iterations, c.length, key), 1);
    EXPECT_EQ(hex(key.Text()), c.key) << c.iterations;
  }
}

// Several blocks, the last one cut short, against openssl kdf.
TEST_F(Derivation, Pbkdf2AgreesWithOpensslKdf) {
  struct Case {
    const char* digest;
    int iterations, length;
  };
  // Lengths cross block edges. SHA-1 gives 20 bytes a block, so 50 bytes is 20+20+10. SHA-256
  // gives 32, so 70 is 32+32+6. MD5 with length 1 cuts its only block to one byte. SHA-512 with 64
  // is exactly one whole block.
  for (const Case& c : {Case{"sha1", 3, 50}, Case{"sha256", 2, 70}, Case{"md5", 5, 1}, Case{"sha512", 1, 64}}) {
    test::Outcome oracle = OpenSsl({"kdf", "-keylen", std::to_string(c.length), "-kdfopt",
                                    std::string("digest:") + c.digest, "-kdfopt", "pass:pass phrase", "-kdfopt",
                                    "salt:NaCl", "-kdfopt", "iter:" + std::to_string(c.iterations), "PBKDF2"});
    // If openssl kdf fails, its output is an error text rather than a key, so the test stops here
    // instead of comparing against it.
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    std::string expected;
    // Only hex digits are kept, in lower case, so separators and the newline in the command's
    // output drop out and the text takes the same form hex() produces.
    for (char ch : oracle.output)
      if (std::isxdigit(static_cast<unsigned char>(ch))) expected += char(std::tolower(ch));
    Ref key;
    EXPECT_EQ(CallInteger("crypto_pbkdf2", c.digest, "pass phrase", "NaCl", c.iterations, c.length, key), 1);
    EXPECT_EQ(hex(key.Text()), expected) << c.digest;
  }
}

// The second case has both a bad digest name and negative iterations, and it reports iterations,
// so iterations are checked before the digest is looked up. Lengths of 2147483647 and (1 << 20) +
// 1 = 1048577 are refused, while the check after the loop accepts exactly 1048576.
TEST_F(Derivation, Pbkdf2Checks) {
  struct Case {
    const char* digest;
    int iterations, length;
    const char* message;
  };
  const Case cases[] = {
      {"sha1", 0, 20, "Invalid number of iterations"},
      {"no-such-digest", -5, 20, "Invalid number of iterations"},
      {"sha1", 1, 0, "Invalid derived key length"},
      {"sha1", 1, -1, "Invalid derived key length"},
      {"sha1", 1, 2147483647, "Invalid derived key length"},
      {"sha1", 1, (1 << 20) + 1, "Invalid derived key length"},
      {"no-such-digest", 1, 20, "Unsupported digest"},
      {"md2", 1, 16, "Unsupported digest"},
  };
  for (const Case& c : cases) {
    // Every rejected call must return 0 and leave the reference at "kept".
    Ref key("kept");
    EXPECT_EQ(CallInteger("crypto_pbkdf2", c.digest, "p", "s", c.iterations, c.length, key), 0) << c.message;
    EXPECT_EQ(CallText("crypto_last_error"), c.message);
    EXPECT_EQ(key.Text(), "kept");
  }
  Ref longest;
  EXPECT_EQ(CallInteger("crypto_pbkdf2", "sha256", "p", "s", 1, 1 << 20, longest), 1);
  EXPECT_EQ(longest.Text().size(), size_t(1) << 20);
}

// T1 = H (password || salt), Ti = H (Ti-1), as Python computes it.
TEST_F(Derivation, Pbkdf1AgreesWithPython) {
  // The script computes the reference key with hashlib. It hashes password then salt once,
  // rehashes iterations - 1 times, truncates to the length, and prints hex with no newline, so its
  // output compares directly with hex().
  const std::string script =
      "import hashlib, sys\n"
      "name, iterations, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
      "t = hashlib.new(name, b'pass phrase' + b'8bytes!!').digest()\n"
      "for _ in range(iterations - 1): t = hashlib.new(name, t).digest()\n"
      "print(t[:length].hex(), end='')\n";
  struct Case {
    const char* digest;
    const char* python;
    int iterations, length;
  };
  // "SHA1" and "Md5" show the builtin accepts digest names in any letter case, while Python is
  // given the lowercase name. Length 5 with MD5 cuts the 16-byte digest short.
  for (const Case& c : {Case{"SHA1", "sha1", 1000, 20}, Case{"md5", "md5", 1, 16}, Case{"Md5", "md5", 7, 5}}) {
    test::Outcome oracle = test::run_program(
        "/usr/bin/python3", {"python3", "-c", script, c.python, std::to_string(c.iterations), std::to_string(c.length)});
    ASSERT_EQ(oracle.status, 0) << oracle.output;
    Ref key;
    EXPECT_EQ(CallInteger("crypto_pbkdf1", c.digest, "pass phrase", "8bytes!!", c.iterations, c.length, key), 1);
    EXPECT_EQ(hex(key.Text()), oracle.output) << c.digest;
  }
}

// The checks come in their order: salt, iterations, digest name, digest, length.
TEST_F(Derivation, Pbkdf1Checks) {
  struct Case {
    const char* digest;
    std::string salt;
    int iterations, length;
    const char* message;
  };
  // The first case is wrong in every field, yet the salt is what gets reported. The 16-byte and
  // empty salts are refused, and the 8-byte ones pass on. "sha256" and "sha1x" are reported as
  // invalid, and "md2" as unsupported. A length of 21 is past SHA-1's 20 bytes, and 0 is refused
  // for MD5.
  const Case cases[] = {
      {"nothing", std::string(16, 's'), 0, 0, "Invalid salt length"},
      {"nothing", "", 1, 1, "Invalid salt length"},
      {"nothing", "8 bytes.", 0, 1, "Invalid number of iterations"},
      {"sha256", "8 bytes.", 1, 1, "Invalid digest"},
      {"sha1x", "8 bytes.", 1, 1, "Invalid digest"},
      {"md2", "8 bytes.", 1, 1, "Unsupported digest"},
      {"sha1", "8 bytes.", 1, 21, "Invalid derived key length"},
      {"md5", "8 bytes.", 1, 0, "Invalid derived key length"},
  };
  for (const Case& c : cases) {
    Ref key("kept");
    EXPECT_EQ(CallInteger("crypto_pbkdf1", c.digest, "p", c.salt, c.iterations, c.length, key), 0) << c.message;
    EXPECT_EQ(CallText("crypto_last_error"), c.message);
    EXPECT_EQ(key.Text(), "kept");
  }
}

}  // namespace
