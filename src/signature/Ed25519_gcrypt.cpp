#include "signature/Base64.h"
#include "signature/Ed25519.h"
#include "signature/Gcrypt.h"

#include <cstring>

namespace ostrak {

namespace {

// The DER of a PKCS #8 Ed25519 private key is this prefix and the 32-byte seed.
constexpr char Pkcs8Prefix[] = "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20";
constexpr size_t Pkcs8PrefixSize = sizeof Pkcs8Prefix - 1;
constexpr char PemBegin[] = "-----BEGIN PRIVATE KEY-----";
constexpr char PemEnd[] = "-----END PRIVATE KEY-----";

bool Failed(ErrorRecord* failure, const char* source, const std::string& why) {
    if (failure)
        *failure = ErrorRecord{1, why, source};
    return false;
}

struct Sexp {
    gcry_sexp_t S = nullptr;
    ~Sexp() { gcry_sexp_release(S); }
};

// The 32-byte seed of an unencrypted PKCS #8 key in PEM; false for anything else.
bool SeedOf(const std::string& pem, std::string& seed) {
    const size_t begin = pem.find(PemBegin);
    const size_t end = pem.find(PemEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return false;
    std::string body;
    for (size_t i = begin + sizeof PemBegin - 1; i < end; ++i)
        if (pem[i] != '\r' && pem[i] != '\n' && pem[i] != ' ')
            body.push_back(pem[i]);
    const std::optional<std::string> der = Base64Decode(body);
    if (!der || der->size() != Pkcs8PrefixSize + Ed25519PublicKeySize ||
        der->compare(0, Pkcs8PrefixSize, Pkcs8Prefix, Pkcs8PrefixSize) != 0)
        return false;
    seed = der->substr(Pkcs8PrefixSize);
    return true;
}

std::string PemOf(const std::string& seed) {
    const std::string text = Base64Encode(std::string(Pkcs8Prefix, Pkcs8PrefixSize) + seed);
    return std::string(PemBegin) + "\n" + text + "\n" + PemEnd + "\n";
}

bool PrivateKey(const std::string& seed, Sexp& key) {
    return gcry_sexp_build(&key.S, nullptr,
                           "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                           static_cast<int>(seed.size()), seed.data()) == 0;
}

bool PublicKeyOfSeed(const std::string& seed, std::string& publicKey) {
    Sexp key;
    gcry_ctx_t ec = nullptr;
    if (!PrivateKey(seed, key) || gcry_mpi_ec_new(&ec, key.S, nullptr) != 0)
        return false;
    gcry_mpi_t q = gcry_mpi_ec_get_mpi("q@eddsa", ec, 1);
    unsigned int bits = 0;
    const void* bytes = q ? gcry_mpi_get_opaque(q, &bits) : nullptr;
    const bool good = bytes != nullptr && bits == 8 * Ed25519PublicKeySize;
    if (good)
        publicKey.assign(static_cast<const char*>(bytes), Ed25519PublicKeySize);
    gcry_mpi_release(q);
    gcry_ctx_release(ec);
    return good;
}

// The bytes of one element of a signature, left-padded to 32.
bool Element(gcry_sexp_t signature, const char* name, std::string& out) {
    Sexp element;
    element.S = gcry_sexp_find_token(signature, name, 0);
    size_t size = 0;
    const char* data = element.S ? gcry_sexp_nth_data(element.S, 1, &size) : nullptr;
    if (data == nullptr || size > 32)
        return false;
    out = std::string(32 - size, '\0') + std::string(data, size);
    return true;
}

} // namespace

bool Ed25519IsEncrypted(const std::string& pem) {
    return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos;
}

// Keys are stored encrypted only by the publisher's tool, which is built on
// Linux (OpenSSL); this backend reads and writes unencrypted keys.
bool Ed25519EncryptPem(const std::string&, const std::string&, std::string&, ErrorRecord* failure) {
    return Failed(failure, "Ed25519.EncryptPem", "encrypted keys are not supported in this build");
}

bool Ed25519DecryptPem(const std::string&, const std::string&, std::string&, ErrorRecord* failure) {
    return Failed(failure, "Ed25519.DecryptPem", "encrypted keys are not supported in this build");
}

bool Ed25519Generate(Ed25519KeyPair& out, ErrorRecord* failure) {
    InitGcrypt();
    std::string seed(Ed25519PublicKeySize, '\0');
    gcry_randomize(seed.data(), seed.size(), GCRY_VERY_STRONG_RANDOM);
    Ed25519KeyPair pair;
    pair.PrivatePem = PemOf(seed);
    if (!PublicKeyOfSeed(seed, pair.PublicKey))
        return Failed(failure, "Ed25519.Generate", "cannot make an Ed25519 key");
    out = std::move(pair);
    return true;
}

bool Ed25519PublicKeyOf(const std::string& privatePem, std::string& publicKey,
                        ErrorRecord* failure) {
    InitGcrypt();
    std::string seed;
    if (!SeedOf(privatePem, seed) || !PublicKeyOfSeed(seed, publicKey))
        return Failed(failure, "Ed25519.PublicKeyOf", "not an Ed25519 private key in PEM");
    return true;
}

bool Ed25519Sign(const std::string& privatePem, std::string_view message, std::string& signature,
                 ErrorRecord* failure) {
    const char* source = "Ed25519.Sign";
    InitGcrypt();
    std::string seed;
    if (!SeedOf(privatePem, seed))
        return Failed(failure, source, "not an Ed25519 private key in PEM");
    Sexp key, data, signed_;
    std::string r, s;
    if (!PrivateKey(seed, key) ||
        gcry_sexp_build(&data.S, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()) != 0 ||
        gcry_pk_sign(&signed_.S, data.S, key.S) != 0 || !Element(signed_.S, "r", r) ||
        !Element(signed_.S, "s", s))
        return Failed(failure, source, "signing failed");
    signature = r + s;
    return true;
}

bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    if (publicKey.size() != Ed25519PublicKeySize || signature.size() != Ed25519SignatureSize)
        return false;
    InitGcrypt();
    Sexp key, data, sig;
    return gcry_sexp_build(&key.S, nullptr,
                           "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                           static_cast<int>(publicKey.size()), publicKey.data()) == 0 &&
           gcry_sexp_build(&data.S, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                           static_cast<int>(message.size()), message.data()) == 0 &&
           gcry_sexp_build(&sig.S, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(),
                           32, signature.data() + 32) == 0 &&
           gcry_pk_verify(sig.S, data.S, key.S) == 0;
}

} // namespace ostrak
