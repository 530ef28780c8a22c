/* Makes the key pair of a development build on the build host, in the formats the signing tool
 * and the verify module read: a public key file ("untrusted comment" line, then base64 of "Ed",
 * the 8-byte key id and the 32-byte Ed25519 public key) and an unencrypted secret key file
 * (base64 of "Ed", two zero bytes for "no key derivation", "B2", a 32-byte salt, two 8-byte
 * limits, then the key id, the 64-byte Ed25519 secret key and the BLAKE2b-256 checksum of
 * "Ed" || key id || secret key). Every cryptographic step is libsodium's.
 *
 * usage: dev-keygen PUBLIC_FILE SECRET_FILE   (exit 0 when both files were written) */
#include <sodium.h>
#include <stdio.h>
#include <string.h>

static int write_key_file(const char* path, const char* comment, const unsigned char* bytes, size_t count) {
    char base64[512];
    FILE* file;
    sodium_bin2base64(base64, sizeof base64, bytes, count, sodium_base64_VARIANT_ORIGINAL);
    file = fopen(path, "wb");
    if (file == NULL) return 0;
    fprintf(file, "untrusted comment: %s\n%s\n", comment, base64);
    return fclose(file) == 0;
}

int main(int argc, char** argv) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char key_id[8];
    unsigned char public_blob[2 + 8 + crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_blob[2 + 2 + 2 + 32 + 8 + 8 + 8 + crypto_sign_SECRETKEYBYTES + 32];
    unsigned char checked[2 + 8 + crypto_sign_SECRETKEYBYTES];
    unsigned char* p;
    int ok;

    if (argc != 3 || sodium_init() < 0) return 2;
    crypto_sign_keypair(pk, sk);
    randombytes_buf(key_id, sizeof key_id);

    memcpy(public_blob, "Ed", 2);
    memcpy(public_blob + 2, key_id, 8);
    memcpy(public_blob + 10, pk, sizeof pk);

    memset(secret_blob, 0, sizeof secret_blob);
    p = secret_blob;
    memcpy(p, "Ed", 2); p += 2;
    p += 2;                       /* key derivation: none */
    memcpy(p, "B2", 2); p += 2;
    randombytes_buf(p, 32); p += 32;
    p += 16;                      /* limits of the key derivation: unused */
    memcpy(p, key_id, 8); p += 8;
    memcpy(p, sk, sizeof sk); p += sizeof sk;
    memcpy(checked, "Ed", 2);
    memcpy(checked + 2, key_id, 8);
    memcpy(checked + 10, sk, sizeof sk);
    crypto_generichash(p, 32, checked, sizeof checked, NULL, 0);

    ok = write_key_file(argv[1], "development build public key", public_blob, sizeof public_blob) &&
         write_key_file(argv[2], "development build secret key, not encrypted", secret_blob, sizeof secret_blob);
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(secret_blob, sizeof secret_blob);
    sodium_memzero(checked, sizeof checked);
    return ok ? 0 : 1;
}
