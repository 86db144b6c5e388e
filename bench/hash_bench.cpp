// Goal: MD5 throughput within 1.3x of OpenSSL's MD5 on the same machine.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "framework/Hash.h"
#include "framework/MD5.h"

namespace {

// Deterministic bytes: byte i is the low 8 bits of i * 131 + 7, so the first three are 7, 138 and
// 13.
std::string bytes(int64_t n) {
  std::string data(size_t(n), '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 7);
  return data;
}

// Hashes the same key with seed 0 at three lengths, to set per-call cost on short keys against the
// steady rate on 1 KiB.
void BM_Lookup2(benchmark::State& state) {
  std::string key = bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(lookup2_hash(key.data(), uint32_t(key.size()), 0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Lookup2)->Arg(8)->Arg(24)->Arg(1024);

void BM_Lookup2Nocase(benchmark::State& state) {
  std::string key = bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(lookup2_hash_nocase(key.data(), uint32_t(key.size()), 0));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Lookup2Nocase)->Arg(8)->Arg(24)->Arg(1024);

void BM_MD5(benchmark::State& state) {
  std::string data = bytes(state.range(0));
  unsigned char digest[16];
  // One MD5 object is reused; each iteration digests the whole buffer in one Digest call into the
  // same 16-byte array.
  MD5 md5;
  for (auto _ : state) {
    md5.Digest(data.data(), uint32_t(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(1024)->Arg(65536);

void BM_OpenSSL_MD5(benchmark::State& state) {
  std::string data = bytes(state.range(0));
  unsigned char digest[16];
  // The one-shot EVP_Digest, with no length output and the default engine, gives the reference
  // rate that the MD5 goal is measured against.
  const EVP_MD* md5 = EVP_md5();
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), digest, nullptr, md5, nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSSL_MD5)->Arg(64)->Arg(1024)->Arg(65536);

void BM_Crc32(benchmark::State& state) {
  std::string data = bytes(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32_final(crc32_update(crc32_init(), data.data(), uint32_t(data.size()))));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(65536);

}  // namespace
