/*
 * Encrypts and decrypts data with RSA keys read from PEM text, carrying the encrypted side as
 * Base64. Data longer than one RSA operation can take is cut into blocks, each encrypted to
 * exactly the key's size, and decryption walks the same fixed steps back. RsaKey reports failure
 * by a bool or a null pointer plus an error text, while the RSAEncryptor functions on top return a
 * single string that holds either the result or that text. OpenSSL's error queue is cleared before
 * each operation that may quote it, so a reason belongs to the failure it is reported with.
 */
#include <net/RSAEncryptor.h>

#include <engine/core/Str.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace orvex {

namespace {

constexpr const char* ERROR_PUBLIC_KEY = "Unreadable RSA public key";
constexpr const char* ERROR_PRIVATE_KEY = "Unreadable RSA private key";
constexpr const char* ERROR_NOT_RSA = "The key is not an RSA key";
constexpr const char* ERROR_NO_PRIVATE = "The key has no private part";
constexpr const char* ERROR_BASE64 = "Invalid Base64 input";
// Format fills {0} with the key's size in bytes.
constexpr const char* ERROR_BLOCK = "Encrypted data is not a whole number of {0}-byte blocks";
constexpr const char* ERROR_ENCRYPT = "RSA encryption failed";
constexpr const char* ERROR_DECRYPT = "RSA decryption failed";

// These deleters let unique_ptr release the OpenSSL objects on every early return.
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// The message of the oldest queued OpenSSL error after a fixed text; clears the queue so one
// failure never leaks into the next report.
std::string WithOpenSslReason(const char* text) {
    std::string out = text;
    unsigned long code = ERR_get_error();
    if (code) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof(buf));
        out += ": ";
        out += buf;
    }
    ERR_clear_error();
    return out;
}

// Drops carriage returns so PEM text with Windows line endings reads like any other.
std::string WithoutCarriageReturns(std::string_view pem) {
    std::string out;
    out.reserve(pem.size());
    for (char c : pem)
        if (c != '\r') out.push_back(c);
    return out;
}

} // namespace

// The key object owns m_Key alone; freeing a null one does nothing.
RsaKey::~RsaKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(m_Key)); }

// Reads one PEM key with `read` and keeps it if it is an RSA key; `readError` names the kind of key
// when the text is not one.
std::shared_ptr<RsaKey> RsaKey::FromPem(std::string_view pem, bool isPrivate, const char* readError,
                                        std::string& error) {
    ERR_clear_error();
    std::string text = WithoutCarriageReturns(pem);
    // The BIO reads straight from text without copying it, so text must outlive it; being declared
    // first, it is destroyed last.
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    PkeyPtr key;
    if (bio && isPrivate) {
        // A null passphrase callback with an empty passphrase: an encrypted key fails instead of
        // prompting on the terminal.
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>("")));
    } else if (bio) {
        // Expects the "BEGIN PUBLIC KEY" form, which names its algorithm, and so can also yield a
        // key that is not RSA.
        key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    }
    // A BIO that could not be made ends up here too, because key is then still null.
    if (!key) {
        error = WithOpenSslReason(readError);
        return nullptr;
    }
    if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        error = ERROR_NOT_RSA;
        return nullptr;
    }
    std::shared_ptr<RsaKey> out(new RsaKey());
    // The size must be read before release() below, which leaves key null. It is the length of one
    // encrypted block, for instance 256 for a 2048-bit key.
    out->m_Size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
    out->m_Private = isPrivate;
    // Ownership passes to the RsaKey here, after the last check that can fail, so the earlier
    // returns leave the freeing to key.
    out->m_Key = key.release();
    return out;
}

std::shared_ptr<RsaKey> RsaKey::FromPublicPem(std::string_view pem, std::string& error) {
    return FromPem(pem, false, ERROR_PUBLIC_KEY, error);
}

std::shared_ptr<RsaKey> RsaKey::FromPrivatePem(std::string_view pem, std::string& error) {
    return FromPem(pem, true, ERROR_PRIVATE_KEY, error);
}

// Empty input succeeds with empty output. On failure base64 stays empty, because it is assigned
// only after all blocks are done. The padding contains random bytes, so encrypting the same text
// twice gives different results.
bool RsaKey::Encrypt(std::string_view plain, std::string& base64, std::string& error) const {
    base64.clear();
    if (plain.empty()) return true;
    ERR_clear_error();
    CtxPtr ctx(EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_Key), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        error = WithOpenSslReason(ERROR_ENCRYPT);
        return false;
    }
    const size_t in = PlainBlockSize();
    // Rounds up so a short last block is counted. With plain blocks of 117 bytes and a 128-byte
    // key, 250 bytes make 3 blocks of 117, 117 and 16, and 384 bytes of cipher.
    const size_t blocks = (plain.size() + in - 1) / in;
    std::string cipher(blocks * m_Size, '\0');
    for (size_t i = 0; i < blocks; ++i) {
        const size_t start = i * in;
        const size_t len = std::min(in, plain.size() - start);
        // An in-out value: the room available going in, the bytes written coming out. It is set
        // afresh for each block, and a result of any other length would shift the block boundaries
        // Decrypt relies on.
        size_t outLen = m_Size;
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(&cipher[i * m_Size]),
                             &outLen, reinterpret_cast<const unsigned char*>(plain.data() + start),
                             len) <= 0 ||
            outLen != m_Size) {
            error = WithOpenSslReason(ERROR_ENCRYPT);
            return false;
        }
    }
    base64 = Base64Encode(cipher);
    return true;
}

// Needs a key read as private, which is checked before the input is looked at, so even empty input
// fails with a public key. plain is cleared on each failure, so blocks already decrypted are never
// handed out as a partial result.
bool RsaKey::Decrypt(std::string_view base64, std::string& plain, std::string& error) const {
    plain.clear();
    if (!m_Private) {
        error = ERROR_NO_PRIVATE;
        return false;
    }
    std::string cipher;
    if (!Base64Decode(base64, cipher)) {
        error = ERROR_BASE64;
        return false;
    }
    if (cipher.empty()) return true;
    ERR_clear_error();
    CtxPtr ctx(EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(m_Key), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        error = WithOpenSslReason(ERROR_DECRYPT);
        return false;
    }
    // Rounds up so that leftover bytes get a turn in the loop and are rejected there. With a
    // 128-byte key, 300 bytes give 3 turns, and the third finds only 44 bytes and fails.
    const size_t blocks = (cipher.size() + m_Size - 1) / m_Size;
    std::string block(m_Size, '\0');
    for (size_t i = 0; i < blocks; ++i) {
        const size_t start = i * m_Size;
        if (cipher.size() - start < m_Size) {
            plain.clear();
            error = Format(ERROR_BLOCK, m_Size);
            return false;
        }
        // Goes in as the buffer's size and comes out as the plain length without padding, which is
        // why only outLen bytes of block are appended.
        size_t outLen = block.size();
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(block.data()), &outLen,
                             reinterpret_cast<const unsigned char*>(cipher.data() + start),
                             m_Size) <= 0) {
            plain.clear();
            error = WithOpenSslReason(ERROR_DECRYPT);
            return false;
        }
        plain.append(block.data(), outLen);
    }
    return true;
}

std::string Base64Encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    // Four characters for every three bytes begun, plus one for the terminating zero
    // EVP_EncodeBlock writes. 5 bytes reserve 9, and the resize to the returned 8 drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Strict decoding: the length must be a multiple of 4, and spaces or line breaks are refused,
// although EVP_DecodeBlock itself would tolerate some at the ends. Empty text decodes to no bytes,
// and bytes is empty after a failure.
bool Base64Decode(std::string_view text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) return false; // "=" only in the last two places
            ++pad;
        } else if (!alpha || pad > 0) {
            return false;
        }
    }
    // Room for the full groups, padding included: "QUI=" needs 3 bytes here and is cut to the 2
    // bytes "AB" at the end.
    bytes.resize(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) {
        bytes.clear();
        return false;
    }
    // EVP_DecodeBlock counts the bytes of "=" padding as output.
    bytes.resize(static_cast<size_t>(n) - pad);
    return true;
}

std::shared_ptr<RsaKey> RSAEncryptor::GetAsymmetricKeyParameter(std::string_view pem,
                                                                std::string& error) {
    return RsaKey::FromPublicPem(pem, error);
}

std::shared_ptr<RsaKey> RSAEncryptor::GetAsymmetricCipherKeyPair(std::string_view pem,
                                                                 std::string& error) {
    return RsaKey::FromPrivatePem(pem, error);
}

// Returns the Base64 text, or the error message in its place; the two come back through the same
// string with nothing to mark which it is.
std::string RSAEncryptor::RSAEncript(std::string_view content, const RsaKey& key) {
    std::string out, error;
    return key.Encrypt(content, out, error) ? out : error;
}

std::string RSAEncryptor::RSADecript(std::string_view content, const RsaKey& key) {
    std::string out, error;
    return key.Decrypt(content, out, error) ? out : error;
}

// Parses the PEM text on each call. For repeated use, a key from GetAsymmetricKeyParameter can be
// passed to RSAEncript instead.
std::string RSAEncryptor::EncryptByPublicKey(std::string_view content, std::string_view keyString) {
    std::string error;
    auto key = RsaKey::FromPublicPem(keyString, error);
    return key ? RSAEncript(content, *key) : error;
}

std::string RSAEncryptor::DecryptByPrivateKey(std::string_view content,
                                              std::string_view keyString) {
    std::string error;
    auto key = RsaKey::FromPrivatePem(keyString, error);
    return key ? RSADecript(content, *key) : error;
}

} // namespace orvex
