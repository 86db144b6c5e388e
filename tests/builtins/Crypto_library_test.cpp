// TNBCrypto as a library: its function table and exports, the release call,
// per-program state, missing OpenSSL routines, random bytes, base64, XOR,
// the version and error texts, and tnc1 compiling a page against the table.
#include <dlfcn.h>

#include "framework/ExternalCall.h"
#include "tests/builtins/Crypto_support.h"

namespace {

using namespace cryptotest;

using Library = CryptoTest;

void* library_symbol(const char* name) {
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so a lookup never loads a
  // second copy. It returns null otherwise.
  void* module = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
  return module ? dlsym(module, name) : nullptr;
}

const BuiltinFunctionTable* function_table() {
  // Casts the exported tarn_function_table symbol to a function returning the table, and calls it.
  return reinterpret_cast<const BuiltinFunctionTable* (*)()>(library_symbol("tarn_function_table"))();
}

// A parameter like "privkey_file/11" stands for name privkey_file with stored nameLength 11.
// "&x509/3" stands for a by-reference parameter named x509 with nameLength 3.
TEST_F(Library, FunctionTableAndExports) {
  // Each row: name, then its parameters ('&' by reference; a digit after '/' is a stored length).
  const std::vector<std::vector<std::string>> rows = {
      {"rsa_generate_keypair", "pubkey_file", "privkey_file", "bits", "e", "passphrase"},
      {"rsa_generate_keypair_mem", "&pubkey", "&privkey", "bits", "e", "passphrase"},
      {"rsa_generate_keypair_mem_cipher", "&pubkey", "&privkey", "bits", "e", "passphrase", "ciphername"},
      {"rsa_load_publickey", "pubkey_file", "&rsa"},
      {"rsa_load_publickey_mem", "pubkey", "&rsa"},
      {"rsa_load_privatekey", "privkey_file/11", "&rsa", "passphrase"},
      {"rsa_load_privatekey_mem", "privkey", "&rsa", "passphrase"},
      {"rsa_save_privatekey", "privkey_file", "&rsa", "passphrase"},
      {"rsa_save_privatekey_mem", "&privkey", "&rsa", "passphrase"},
      {"rsa_save_privatekey_mem_cipher", "&privkey", "&rsa", "passphrase", "ciphername"},
      {"rsa_public_encrypt", "rsa", "plaintext", "&encrypted"},
      {"rsa_public_decrypt", "rsa", "encrypted", "&plaintext"},
      {"rsa_private_encrypt", "rsa", "plaintext", "&encrypted"},
      {"rsa_private_decrypt", "rsa", "encrypted", "&plaintext"},
      {"rsa_sign", "rsa", "buffer", "&signature"},
      {"rsa_verify", "rsa", "buffer", "signature"},
      {"rsa_free", "&rsa"},
      {"x509_load", "cert", "&x509/3"},
      {"x509_create", "cert", "&x509/3"},
      {"x509_verify", "&x509/3", "trusted_certs"},
      {"x509_rsa_publickey", "&x509", "&rsa"},
      {"x509_free", "&rsa"},
      {"crypto_rand_bytes", "n"},
      {"crypto_base64_encode", "data"},
      {"crypto_base64_decode", "data"},
      {"bf_encrypt", "key", "plaintext", "&encrypted"},
      {"bf_decrypt", "key", "encrypted", "&plaintext"},
      {"crypto_md5", "buffer"},
      {"crypto_md5_file", "file", "location", "&hash"},
      {"crypto_sha1", "&buffer", "format", "&result"},
      {"crypto_sha256", "&buffer", "format", "&result"},
      {"crypto_hmac_md5", "&buffer", "key", "format", "&result"},
      {"crypto_hmac_sha1", "&buffer", "key", "format", "&result"},
      {"crypto_hmac_sha256", "&buffer", "key", "format", "&result"},
      {"crypto_cipher_block_size", "ciphername"},
      {"crypto_cipher_key_length", "ciphername"},
      {"crypto_cipher_iv_length", "ciphername"},
      {"crypto_cipher_mode", "ciphername"},
      {"crypto_evp_encrypt", "ciphername", "key", "iv", "plaintext", "&encrypted"},
      {"crypto_evp_decrypt", "ciphername", "key", "iv", "encrypted", "&plaintext"},
      {"crypto_digest_block_size", "digestname"},
      {"crypto_digest_size", "digestname"},
      {"crypto_evp_digest", "digestname", "&buffer", "&digest"},
      {"crypto_evp_hmac", "digestname", "key", "&buffer", "&digest"},
      {"crypto_xor", "&buffer", "&dest"},
      {"crypto_pbkdf1", "digestname", "password", "salt", "iterations", "dklen", "&dk"},
      {"crypto_pbkdf2", "digestname", "password", "salt", "iterations", "dklen", "&dk"},
      {"crypto_library_version", "info"},
      {"crypto_last_error"},
      {"crypto_last_ssl_error"},
  };
  const BuiltinFunctionTable* table = function_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->version, 1);
  size_t count = 0;
  // The table ends at the first entry with a null name, and count indexes rows in step.
  for (const BuiltinFunction* f = table->functions; f->name; f++, count++) {
    // Stops before rows[count] would go past the end if the table is longer than expected.
    ASSERT_LT(count, rows.size());
    const std::vector<std::string>& row = rows[count];
    EXPECT_EQ(f->name, row[0]);
    EXPECT_EQ(f->nameLength, int32_t(row[0].size()));
    // Asserted rather than expected, because the loop below indexes parameters up to the row's
    // size.
    ASSERT_EQ(f->parameterCount, int32_t(row.size() - 1)) << f->name;
    EXPECT_EQ(f->parameters == nullptr, row.size() == 1);
    for (size_t i = 1; i < row.size(); i++) {
      std::string name = row[i];
      bool reference = name[0] == '&';
      if (reference) name.erase(0, 1);
      size_t slash = name.find('/');
      // Example: "x509/3" gives slash at 4, stored 3 and name "x509". "bits" has no slash, so its
      // stored length is its own size, 4.
      int32_t stored = slash == std::string::npos ? int32_t(name.size()) : std::stoi(name.substr(slash + 1));
      name = name.substr(0, slash);
      const BuiltinParameter& p = f->parameters[i - 1];
      EXPECT_EQ(p.name, name) << f->name;
      EXPECT_EQ(p.nameLength, stored) << f->name << " " << name;
      EXPECT_EQ(p.byReference, reference ? 1 : 0) << f->name << " " << name;
    }
    // Every body is exported as bi_ plus its name, except crypto_hmac_md5.
    void* exported = library_symbol(("bi_" + row[0]).c_str());
    if (row[0] == "crypto_hmac_md5")
      EXPECT_EQ(exported, nullptr);
    else
      EXPECT_EQ(exported, reinterpret_cast<void*>(f->function)) << f->name;
  }
  EXPECT_EQ(count, rows.size());
  // The terminating entry must also have null parameters and a null function, not just a null
  // name.
  EXPECT_EQ(table->functions[count].parameters, nullptr);
  EXPECT_EQ(table->functions[count].function, nullptr);
}

// The release call (all null but the slot) touches nothing; no body caches
// the state in its slot, so a later program never reaches a freed one.
TEST_F(Library, ReleaseCallsAndDataSlots) {
  Ref handle(0);
  // These two calls leave any per-function state behind, so the DataSlot check that follows has
  // something to catch.
  CallInteger("rsa_load_publickey_mem", "not a key", handle);
  Ref digest;
  CallInteger("crypto_evp_digest", "sha1", "x", digest);
  for (const char* name : {"rsa_load_publickey_mem", "crypto_evp_digest"})
    EXPECT_EQ(program->calls->FindFunction(name, int32_t(std::strlen(name)))->DataSlot(), nullptr) << name;
  // Calls every body with null arguments, result and context, and a slot holding 0x1. Each must
  // return 0, leave the slot unchanged and leave the count of outstanding blocks as it was.
  int64_t before = testhost::outstanding_blocks();
  const BuiltinFunctionTable* table = function_table();
  for (const BuiltinFunction* f = table->functions; f->name; f++) {
    void* slot = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->function(nullptr, nullptr, nullptr, &slot), 0) << f->name;
    EXPECT_EQ(slot, reinterpret_cast<void*>(0x1)) << f->name;
  }
  EXPECT_EQ(testhost::outstanding_blocks(), before);
}

// A missing routine fails every OpenSSL builtin with its failure value and
// the routine's name; the next call loads again.
TEST_F(Library, MissingRoutines) {
  struct Case {
    std::vector<std::string> hidden;
    const char* reported;
  };
  // With both clean-up names hidden, HMAC_cleanup is the one reported. With EVP_MD_CTX_create and
  // RSA_up_ref both hidden, EVP_MD_CTX_create is reported.
  const Case cases[] = {
      {{"SSLeay"}, "SSLeay"},
      {{"RSA_new"}, "RSA_new"},
      {{"HMAC_CTX_init"}, "HMAC_CTX_init"},
      {{"HMAC_CTX_cleanup", "HMAC_cleanup"}, "HMAC_cleanup"},
      {{"EVP_MD_CTX_create", "RSA_up_ref"}, "EVP_MD_CTX_create"},
      {{"RSA_up_ref"}, "RSA_up_ref"},
  };
  for (const Case& c : cases) {
    NextProgram();
    testhost::hide_ssl_routines(c.hidden);
    // The message ends with a newline.
    const std::string message = std::string("Unable to load SSL routine ") + c.reported + "\n";
    Ref out("kept");
    // Each builtin fails in its own way: 0 for status calls, -1 for sizes, "unknown" for the mode,
    // "" for the version, 0 for the SSL error, and an empty value for random bytes.
    EXPECT_EQ(CallInteger("crypto_sha1", "abc", "hex", out), 0);
    EXPECT_EQ(CallText("crypto_last_error"), message);
    EXPECT_EQ(CallInteger("crypto_digest_size", "sha1"), -1);
    EXPECT_EQ(CallInteger("crypto_cipher_iv_length", "aes-128-cbc"), -1);
    EXPECT_EQ(CallText("crypto_cipher_mode", "aes-128-cbc"), "unknown");
    EXPECT_EQ(CallText("crypto_library_version", 0), "");
    EXPECT_EQ(CallInteger("crypto_last_ssl_error"), 0);
    EXPECT_TRUE(Call("crypto_rand_bytes", 8)->IsEmpty());
    EXPECT_EQ(CallInteger("rsa_public_encrypt", 0, "x", out), 0);
    EXPECT_EQ(out.Text(), "kept");
    // The framework's own digests and encodings need no OpenSSL.
    EXPECT_EQ(CallText("crypto_md5", "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CallInteger("crypto_hmac_md5", "Hi There", std::string(16, 0x0b), "hex", out), 1);
    EXPECT_EQ(out.Text(), "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(CallText("crypto_base64_encode", "abc"), "YWJj");
    // Shown again, the routines load on the next call.
    testhost::hide_ssl_routine("");
    // In the same program the call now succeeds, so a failed load is retried on the next call
    // rather than kept.
    EXPECT_EQ(CallInteger("crypto_sha1", "abc", "hex", out), 1);
    EXPECT_EQ(out.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  }
  // With one of the two HMAC clean-up names the library works.
  NextProgram();
  testhost::hide_ssl_routine("HMAC_CTX_cleanup");
  Ref key;
  // With only HMAC_CTX_cleanup hidden, PBKDF2 still yields the second RFC 6070 key.
  EXPECT_EQ(CallInteger("crypto_pbkdf2", "sha1", "password", "salt", 2, 20, key), 1);
  EXPECT_EQ(hex(key.Text()), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
}

// Each program has its own error record and its own handles.
TEST_F(Library, StateBelongsToItsProgram) {
  Ref handle(0);
  // Leaves an error record and possibly handles in this program, so the next program can show it
  // starts with neither.
  EXPECT_EQ(CallInteger("x509_create", "no certificate", handle), 0);
  EXPECT_EQ(CallText("crypto_cipher_mode", "no-such-cipher"), "unknown");
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported cipher");
  NextProgram();
  // The empty loop drains the OpenSSL error queue, up to 100 entries. The queue belongs to the
  // thread, not the program, so the previous program's entries may still be waiting.
  for (int i = 0; i < 100 && CallInteger("crypto_last_ssl_error") != 0; i++) {
  }
  EXPECT_EQ(CallText("crypto_last_error"), "");
  Ref freed(1);
  // In the new program, freeing handle 1 returns 0 before this program's own x509_create call and
  // 1 after it.
  EXPECT_EQ(CallInteger("x509_free", freed), 0);
  EXPECT_EQ(CallInteger("x509_create", "no certificate", handle), 0);
  EXPECT_EQ(CallInteger("x509_free", freed), 1);
}

TEST_F(Library, RandomBytes) {
  std::string first = CallText("crypto_rand_bytes", 32), second = CallText("crypto_rand_bytes", 32);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(second.size(), 32u);
  // Two 32-byte draws must differ.
  EXPECT_NE(first, second);
  // A count of zero, a negative count or INT32_MAX gives an empty value rather than bytes.
  for (int count : {0, -1, 2147483647}) EXPECT_TRUE(Call("crypto_rand_bytes", count)->IsEmpty()) << count;
}

TEST_F(Library, Base64AgreesWithOpenssl) {
  // Lengths 0, 1, 2 and 3 cover each padding case. The 100-byte value encodes to 136 characters,
  // and -A keeps openssl's output on one line to match.
  for (const std::string& data : {std::string(), std::string("a"), std::string("ab"), std::string("abc"),
                                  std::string("\0\xff\x10 binary\0", 11), std::string(100, '\x7f')}) {
    Write("data.bin", data);
    std::string expected = OpenSslOut({"base64", "-A", "-in", Path("data.bin")});
    std::string encoded = CallText("crypto_base64_encode", data);
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(CallText("crypto_base64_decode", encoded), data);
  }
}

TEST_F(Library, XorBuildsANewValue) {
  // Each byte of dest is XORed with buffer's: 'a'^1, 'b'^2 and 'c'^3 are all '`'. The last two
  // bytes are past buffer's end and stay as they were, giving "```de".
  Ref buffer(std::string("\x01\x02\x03", 3)), dest("abcde");
  EXPECT_TRUE(Call("crypto_xor", buffer, dest)->IsEmpty());
  EXPECT_EQ(dest.Text(), "```de");
  // Only dest's two bytes change: 'A' and 'B' XOR a space (0x20) give "ab", and the rest of the
  // ten-byte buffer is unused.
  Ref longer(std::string(10, ' ')), shorter("AB");
  Call("crypto_xor", longer, shorter);
  EXPECT_EQ(shorter.Text(), "ab");
  // A value the host only lent is never written through.
  auto* constant = new ImmutableVariable("", 0, "abcde", 5);
  testhost::Arguments arguments;
  arguments.Add(buffer.variable);
  arguments.Add(constant);
  program->Call("crypto_xor", arguments);
  EXPECT_EQ(text_of(constant), "abcde");
  constant->Release();
}

TEST_F(Library, VersionAndErrorTexts) {
  std::string version = CallText("crypto_library_version", 0);
  EXPECT_FALSE(version.empty());
  // The library's version text must begin the output of openssl version.
  EXPECT_EQ(OpenSsl({"version"}).output.rfind(version, 0), 0u) << version;

  // Drain what earlier tests left in this thread's queue, then make OpenSSL fail.
  for (int i = 0; i < 100 && CallInteger("crypto_last_ssl_error") != 0; i++) {
  }
  Ref out;
  const std::string key(16, 'k'), iv(16, 'i');
  ASSERT_EQ(CallInteger("crypto_evp_encrypt", "aes-128-cbc", key, iv, "text", out), 1);
  const std::string ciphertext = out.Text();
  // A key of 'K' instead of 'k' fails the padding check on decrypt. With no message of the
  // library's own recorded, crypto_last_error gives OpenSSL's text.
  EXPECT_EQ(CallInteger("crypto_evp_decrypt", "aes-128-cbc", std::string(16, 'K'), iv, ciphertext, out), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "bad decrypt");
  EXPECT_EQ(CallInteger("crypto_evp_decrypt", "aes-128-cbc", std::string(16, 'K'), iv, ciphertext, out), 0);
  // Reading the code takes it off the queue, so the call after errstr returns 0. %X formats it in
  // the hex form openssl errstr takes.
  int32_t code = CallInteger("crypto_last_ssl_error");
  char text[16];
  std::snprintf(text, sizeof text, "%X", uint32_t(code));
  EXPECT_NE(OpenSsl({"errstr", text}).output.find("bad decrypt"), std::string::npos);
  EXPECT_EQ(CallInteger("crypto_last_ssl_error"), 0);

  // Once the library records a message, it is the answer from then on.
  EXPECT_EQ(CallInteger("crypto_evp_digest", "nothing", "x", out), 0);
  EXPECT_EQ(CallInteger("crypto_evp_decrypt", "aes-128-cbc", std::string(16, 'K'), iv, ciphertext, out), 0);
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported digest");
  EXPECT_EQ(CallText("crypto_last_error"), "Unsupported digest");
}

// tnc1 checks calls against the library's table.
TEST_F(Library, Tnc1CompilesAPageAgainstTheTable) {
  // The page calls crypto_md5, crypto_sha1, x509_verify and crypto_hmac_md5 across three
  // attributes. tnc1 gets the library's table through -b.
  Write("page.tn",
        "<p a=\"{crypto_md5('abc') $ crypto_sha1(b, 'hex', r)}\" b=\"{x509_verify(c, 'trusted')}\""
        " c=\"{crypto_hmac_md5(b, 'key', 'hex', r)}\">\n");
  test::Outcome compiled = test::run_program(
      TARN_BIN_DIR "/tnc1", {"tnc1", "-b", kLibrary, "-o", Path("page.tna"), Path("page.tn")});
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  const std::string assembly = Read("page.tna");
  // x509_verify's parameter appears as "x50", its name cut to the stored length of 3, and it is
  // marked as a reference.
  for (const char* declaration : {"\n.function crypto_md5\texternal", "\n.function crypto_hmac_md5\texternal",
                                  "\n.function x509_verify\texternal\tstdoutinherit\n.parameter\tl_0\t\"x50\"\treference"})
    EXPECT_NE(assembly.find(declaration), std::string::npos) << declaration << "\n" << assembly;

  // crypto_md5 has one parameter, so a call with two must make tnc1 exit with status 1.
  Write("wrong.tn", "<p a=\"{crypto_md5('a', 'b')}\">\n");
  test::Outcome refused =
      test::run_program(TARN_BIN_DIR "/tnc1", {"tnc1", "-b", kLibrary, "-o", Path("wrong.tna"), Path("wrong.tn")});
  EXPECT_EQ(refused.status, 1) << refused.output;
}

}  // namespace
