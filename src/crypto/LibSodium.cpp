// libsodium, opened when the program first seals, opens or hashes something
// with it: a start that shows a file's entries needs none of it. These are
// its own functions, each handing on to the library's; the program is not
// linked against it.
#include <sodium.h>
#include <string.h>

#include "libraries/LateLibrary.h"

namespace {

const libraries::LateLibrary& libsodium() {
    static const libraries::LateLibrary library(
        "libsodium.so.23",
        QStringLiteral("Für die Verschlüsselung fehlt die Bibliothek libsodium (Paket libsodium23): %1"),
        QStringLiteral("Die Bibliothek libsodium ist zu alt: ihr fehlt %1"));
    return library;
}

} // namespace

// Each looks its function up once.
#define SODIUM(name) static auto* const real = libsodium().function<decltype(::name)>(#name)

extern "C" {

int sodium_init(void) {
    SODIUM(sodium_init);
    return real();
}

// A wipe never fails for want of the library: destructors wipe, and glibc's does the same.
void sodium_memzero(void* const pnt, const size_t len) { explicit_bzero(pnt, len); }

void* sodium_malloc(const size_t size) {
    SODIUM(sodium_malloc);
    return real(size);
}

void sodium_free(void* ptr) {
    if (!ptr)
        return;
    SODIUM(sodium_free);
    real(ptr);
}

char* sodium_bin2base64(char* const b64, const size_t b64_maxlen, const unsigned char* const bin, const size_t bin_len,
                        const int variant) {
    SODIUM(sodium_bin2base64);
    return real(b64, b64_maxlen, bin, bin_len, variant);
}

void randombytes_buf(void* const buf, const size_t size) {
    SODIUM(randombytes_buf);
    real(buf, size);
}

uint32_t randombytes_uniform(const uint32_t upper_bound) {
    SODIUM(randombytes_uniform);
    return real(upper_bound);
}

int crypto_aead_xchacha20poly1305_ietf_encrypt(unsigned char* c, unsigned long long* clen_p, const unsigned char* m,
                                               unsigned long long mlen, const unsigned char* ad,
                                               unsigned long long adlen, const unsigned char* nsec,
                                               const unsigned char* npub, const unsigned char* k) {
    SODIUM(crypto_aead_xchacha20poly1305_ietf_encrypt);
    return real(c, clen_p, m, mlen, ad, adlen, nsec, npub, k);
}

int crypto_aead_xchacha20poly1305_ietf_decrypt(unsigned char* m, unsigned long long* mlen_p, unsigned char* nsec,
                                               const unsigned char* c, unsigned long long clen, const unsigned char* ad,
                                               unsigned long long adlen, const unsigned char* npub,
                                               const unsigned char* k) {
    SODIUM(crypto_aead_xchacha20poly1305_ietf_decrypt);
    return real(m, mlen_p, nsec, c, clen, ad, adlen, npub, k);
}

void crypto_aead_xchacha20poly1305_ietf_keygen(unsigned char k[crypto_aead_xchacha20poly1305_ietf_KEYBYTES]) {
    SODIUM(crypto_aead_xchacha20poly1305_ietf_keygen);
    real(k);
}

int crypto_auth(unsigned char* out, const unsigned char* in, unsigned long long inlen, const unsigned char* k) {
    SODIUM(crypto_auth);
    return real(out, in, inlen, k);
}

int crypto_auth_verify(const unsigned char* h, const unsigned char* in, unsigned long long inlen,
                       const unsigned char* k) {
    SODIUM(crypto_auth_verify);
    return real(h, in, inlen, k);
}

int crypto_box_seal(unsigned char* c, const unsigned char* m, unsigned long long mlen, const unsigned char* pk) {
    SODIUM(crypto_box_seal);
    return real(c, m, mlen, pk);
}

int crypto_box_seal_open(unsigned char* m, const unsigned char* c, unsigned long long clen, const unsigned char* pk,
                         const unsigned char* sk) {
    SODIUM(crypto_box_seal_open);
    return real(m, c, clen, pk, sk);
}

int crypto_scalarmult_base(unsigned char* q, const unsigned char* n) {
    SODIUM(crypto_scalarmult_base);
    return real(q, n);
}

int crypto_generichash(unsigned char* out, size_t outlen, const unsigned char* in, unsigned long long inlen,
                       const unsigned char* key, size_t keylen) {
    SODIUM(crypto_generichash);
    return real(out, outlen, in, inlen, key, keylen);
}

int crypto_generichash_init(crypto_generichash_state* state, const unsigned char* key, const size_t keylen,
                            const size_t outlen) {
    SODIUM(crypto_generichash_init);
    return real(state, key, keylen, outlen);
}

int crypto_generichash_update(crypto_generichash_state* state, const unsigned char* in, unsigned long long inlen) {
    SODIUM(crypto_generichash_update);
    return real(state, in, inlen);
}

int crypto_generichash_final(crypto_generichash_state* state, unsigned char* out, const size_t outlen) {
    SODIUM(crypto_generichash_final);
    return real(state, out, outlen);
}

int crypto_kdf_derive_from_key(unsigned char* subkey, size_t subkey_len, uint64_t subkey_id,
                               const char ctx[crypto_kdf_CONTEXTBYTES], const unsigned char key[crypto_kdf_KEYBYTES]) {
    SODIUM(crypto_kdf_derive_from_key);
    return real(subkey, subkey_len, subkey_id, ctx, key);
}

int crypto_pwhash(unsigned char* const out, unsigned long long outlen, const char* const passwd,
                  unsigned long long passwdlen, const unsigned char* const salt, unsigned long long opslimit,
                  size_t memlimit, int alg) {
    SODIUM(crypto_pwhash);
    return real(out, outlen, passwd, passwdlen, salt, opslimit, memlimit, alg);
}

} // extern "C"
