/*
 * Each benchmark builds its input, fetches the OpenSSL algorithm through providers that are loaded
 * once, and runs both sides back to back between three clock readings. The two sums of time go to
 * ReportRates, which turns them into counters. The outputs are compared in every iteration,
 * outside the timed spans, and a mismatch ends the run with an error.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/crypto/xDES.h"

// Our MD5 and DES-CBC beside OpenSSL's on the same buffer. Each iteration times one run of each;
// the counters give both rates in MB/s side by side.

namespace {

using Clock = std::chrono::steady_clock;

// A fixed pattern keeps runs comparable: the bytes start 7, 138, 13 (269 cut to eight bits) and
// repeat after 256.
std::vector<uint8_t> TestBuffer(size_t size) {
    std::vector<uint8_t> buffer(size);
    for (size_t i = 0; i < size; ++i) buffer[i] = uint8_t(i * 131 + 7);
    return buffer;
}

// DES is in OpenSSL's legacy provider; loading it switches off the implicit default one.
class OpensslProviders {
public:
    OpensslProviders()
        : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")), default_(OSSL_PROVIDER_load(nullptr, "default")) {}
    ~OpensslProviders() {
        // Either load may have failed and left a null handle, so each is tested by itself.
        if (default_) OSSL_PROVIDER_unload(default_);
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
    }
    // A copy would unload the same two handles a second time.
    OpensslProviders(const OpensslProviders&) = delete;
    OpensslProviders& operator=(const OpensslProviders&) = delete;

    bool Loaded() const { return legacy_ && default_; }

private:
    OSSL_PROVIDER* legacy_;
    OSSL_PROVIDER* default_;
};

bool LoadProviders() {
    // The first call loads the pair and later calls share it; it is unloaded at process exit,
    // after the benchmarks have freed what they fetched.
    static const OpensslProviders providers;
    return providers.Loaded();
}

void ReportRates(benchmark::State& state, size_t size, Clock::duration ours, Clock::duration openssl) {
    // A megabyte is a million bytes here: 65536 bytes over 1000 iterations count as 65.536.
    const double megabytes = double(size) * double(state.iterations()) / 1e6;
    state.counters["ours_MB/s"] = megabytes / std::chrono::duration<double>(ours).count();
    state.counters["openssl_MB/s"] = megabytes / std::chrono::duration<double>(openssl).count();
}

void Md5Throughput(benchmark::State& state) {
    const auto size = size_t(state.range(0));
    const std::vector<uint8_t> data = TestBuffer(size);
    EVP_MD* md = LoadProviders() ? EVP_MD_fetch(nullptr, "MD5", nullptr) : nullptr;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // After an error set here the loop body does not run, so the null pointer is not used; the
    // OpenSSL free functions below accept null.
    if (!md || !context) state.SkipWithError("OpenSSL MD5 is not available");
    Clock::duration ours{}, openssl{};
    for (auto _ : state) {
        const auto start = Clock::now();
        TMd5Digest digest;
        Md5Buffer(data.data(), uint32_t(size), digest);
        benchmark::DoNotOptimize(digest);
        const auto middle = Clock::now();
        unsigned char theirs[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestInit_ex(context, md, nullptr);
        EVP_DigestUpdate(context, data.data(), size);
        EVP_DigestFinal_ex(context, theirs, &length);
        benchmark::DoNotOptimize(theirs);
        const auto end = Clock::now();
        ours += middle - start;
        openssl += end - middle;
        if (std::memcmp(digest.data(), theirs, digest.size()) != 0) {
            state.SkipWithError("digests differ");
            // SkipWithError only marks the run as failed; leaving the loop is up to the caller.
            break;
        }
    }
    ReportRates(state, size, ours, openssl);
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
}

void DesCbcThroughput(benchmark::State& state) {
    const auto size = size_t(state.range(0));
    const uint8_t key[8] = {0x0e, 0x32, 0x92, 0x32, 0xea, 0x6d, 0x0d, 0x73};
    // DesCbc takes the key as two words, put together with the lowest byte first: bytes 1, 2, 3, 4
    // would give 0x04030201.
    const uint32_t keyLow =
        uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 24;
    const uint32_t keyHigh =
        uint32_t(key[4]) | uint32_t(key[5]) << 8 | uint32_t(key[6]) << 16 | uint32_t(key[7]) << 24;
    const uint8_t iv[8] = {};
    const std::vector<uint8_t> plain = TestBuffer(size);
    std::vector<uint8_t> mine(size), theirs(size);
    EVP_CIPHER* cipher = LoadProviders() ? EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr) : nullptr;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!cipher || !context) state.SkipWithError("OpenSSL DES-CBC (legacy provider) is not available");
    Clock::duration ours{}, openssl{};
    for (auto _ : state) {
        // DesCbc encrypts in place, so the plain text is put back for each iteration, before the
        // clock starts.
        std::memcpy(mine.data(), plain.data(), size);
        const auto start = Clock::now();
        DesCbc(mine.data(), uint32_t(size), TDesDirection::Encrypt, keyHigh, keyLow);
        benchmark::DoNotOptimize(mine.data());
        const auto middle = Clock::now();
        int length = 0, tail = 0;
        // Starting afresh each time sets the IV back; otherwise the chain would go on from the
        // last block of the previous iteration and the texts would differ.
        EVP_EncryptInit_ex2(context, cipher, key, iv, nullptr);
        // With padding on, OpenSSL would add a whole block to 1024 bytes and write 1032, past the
        // end of theirs.
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, theirs.data(), &length, plain.data(), int(size));
        EVP_EncryptFinal_ex(context, theirs.data() + length, &tail);
        benchmark::DoNotOptimize(theirs.data());
        const auto end = Clock::now();
        ours += middle - start;
        openssl += end - middle;
        if (mine != theirs) {
            state.SkipWithError("cipher texts differ");
            break;
        }
    }
    ReportRates(state, size, ours, openssl);
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
}

} // namespace

BENCHMARK(Md5Throughput)->Arg(1 << 10)->Arg(1 << 16);
// Sizes must be multiples of the 8-byte DES block, since padding is off.
BENCHMARK(DesCbcThroughput)->Arg(1 << 10)->Arg(1 << 16);

BENCHMARK_MAIN();
