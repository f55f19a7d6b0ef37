#include "signature/Ed25519.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace ostrak {

namespace {

struct FreeKey {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeMd {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Bio = std::unique_ptr<BIO, FreeBio>;
using MdContext = std::unique_ptr<EVP_MD_CTX, FreeMd>;

bool Failed(ErrorRecord* failure, const char* source, const std::string& why) {
    ERR_clear_error();
    if (failure)
        *failure = ErrorRecord{1, why, source};
    return false;
}

// Gives OpenSSL the passphrase in u (a std::string), never asking anyone.
int GivePassphrase(char* buffer, int size, int, void* u) {
    const auto* passphrase = static_cast<const std::string*>(u);
    if (!passphrase || passphrase->empty() || passphrase->size() > static_cast<size_t>(size))
        return -1;
    passphrase->copy(buffer, passphrase->size());
    return static_cast<int>(passphrase->size());
}

Key ReadPrivateKey(const std::string& pem, const std::string* passphrase = nullptr) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return nullptr;
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassphrase,
                                    const_cast<std::string*>(passphrase)));
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool RawPublicKey(EVP_PKEY* key, std::string& out) {
    size_t size = Ed25519PublicKeySize;
    std::string bytes(size, '\0');
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(bytes.data()), &size) !=
            1 ||
        size != Ed25519PublicKeySize)
        return false;
    out = bytes;
    return true;
}

// key as PEM, encrypted with passphrase unless it is empty.
bool WritePem(EVP_PKEY* key, const std::string& passphrase, std::string& out) {
    Bio bio(BIO_new(BIO_s_mem()));
    const bool encrypt = !passphrase.empty();
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), key, encrypt ? EVP_aes_256_cbc() : nullptr,
                                              encrypt ? passphrase.data() : nullptr,
                                              encrypt ? static_cast<int>(passphrase.size()) : 0,
                                              nullptr, nullptr) != 1)
        return false;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    out.assign(data, static_cast<size_t>(size));
    return true;
}

} // namespace

bool Ed25519IsEncrypted(const std::string& pem) {
    return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos;
}

bool Ed25519EncryptPem(const std::string& plainPem, const std::string& passphrase,
                       std::string& encryptedPem, ErrorRecord* failure) {
    const char* source = "Ed25519.EncryptPem";
    Key key = ReadPrivateKey(plainPem);
    if (!key)
        return Failed(failure, source, "not an Ed25519 private key in PEM");
    if (passphrase.empty() || !WritePem(key.get(), passphrase, encryptedPem))
        return Failed(failure, source, "cannot encrypt the key");
    return true;
}

bool Ed25519DecryptPem(const std::string& encryptedPem, const std::string& passphrase,
                       std::string& plainPem, ErrorRecord* failure) {
    const char* source = "Ed25519.DecryptPem";
    Key key = ReadPrivateKey(encryptedPem, &passphrase);
    if (!key)
        return Failed(failure, source, "wrong passphrase, or not an Ed25519 private key in PEM");
    if (!WritePem(key.get(), "", plainPem))
        return Failed(failure, source, "cannot write the key as PEM");
    return true;
}

bool Ed25519Generate(Ed25519KeyPair& out, ErrorRecord* failure) {
    const char* source = "Ed25519.Generate";
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return Failed(failure, source, "cannot make an Ed25519 key");
    Ed25519KeyPair pair;
    if (!WritePem(key.get(), "", pair.PrivatePem))
        return Failed(failure, source, "cannot write the key as PEM");
    if (!RawPublicKey(key.get(), pair.PublicKey))
        return Failed(failure, source, "cannot read the public key");
    out = std::move(pair);
    return true;
}

bool Ed25519PublicKeyOf(const std::string& privatePem, std::string& publicKey,
                        ErrorRecord* failure) {
    Key key = ReadPrivateKey(privatePem);
    if (!key || !RawPublicKey(key.get(), publicKey))
        return Failed(failure, "Ed25519.PublicKeyOf", "not an Ed25519 private key in PEM");
    return true;
}

bool Ed25519Sign(const std::string& privatePem, std::string_view message, std::string& signature,
                 ErrorRecord* failure) {
    const char* source = "Ed25519.Sign";
    Key key = ReadPrivateKey(privatePem);
    if (!key)
        return Failed(failure, source, "not an Ed25519 private key in PEM");
    MdContext md(EVP_MD_CTX_new());
    size_t size = Ed25519SignatureSize;
    std::string bytes(size, '\0');
    if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1 ||
        size != Ed25519SignatureSize)
        return Failed(failure, source, "signing failed");
    signature = bytes;
    return true;
}

bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    if (publicKey.size() != Ed25519PublicKeySize || signature.size() != Ed25519SignatureSize)
        return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(publicKey.data()),
                                        publicKey.size()));
    MdContext md(EVP_MD_CTX_new());
    const bool good =
        key && md && EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    ERR_clear_error();
    return good;
}

} // namespace ostrak
