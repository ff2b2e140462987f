#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvex {

// An RSA key read from PEM text: a public key (SubjectPublicKeyInfo, "BEGIN PUBLIC KEY") or a
// private key ("BEGIN RSA PRIVATE KEY" or "BEGIN PRIVATE KEY"), whose public half also serves
// for encryption. CRLF line ends are accepted. Immutable once read, so one key may serve several
// threads at once (each operation makes its own context).
class RsaKey {
public:
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    static std::shared_ptr<RsaKey> FromPublicPem(std::string_view pem, std::string& error);
    static std::shared_ptr<RsaKey> FromPrivatePem(std::string_view pem, std::string& error);

    bool HasPrivate() const { return m_Private; }
    // Modulus size k in bytes: encrypted blocks are k bytes, plaintext blocks at most k - 11.
    size_t BlockSize() const { return m_Size; }
    size_t PlainBlockSize() const { return m_Size - 11; }

    // PKCS#1 v1.5 in blocks: the UTF-8 bytes cut into blocks of k - 11, each encrypted to k bytes,
    // the concatenation in standard Base64 with "=" padding and no line breaks. Empty text
    // gives "".
    bool Encrypt(std::string_view plain, std::string& base64, std::string& error) const;
    // The reverse: Base64 decoded, cut into k-byte blocks, each decrypted. A last block shorter
    // than k, bad Base64 or a padding error fails.
    bool Decrypt(std::string_view base64, std::string& plain, std::string& error) const;

private:
    RsaKey() = default;
    static std::shared_ptr<RsaKey> FromPem(std::string_view pem, bool isPrivate,
                                           const char* readError, std::string& error);
    void* m_Key = nullptr; // EVP_PKEY
    size_t m_Size = 0;
    bool m_Private = false;
};

// The payload-encryption routines. On failure they return the failure's message text in place
// of a result (the message never contains key material).
struct RSAEncryptor {
    static std::string EncryptByPublicKey(std::string_view content, std::string_view keyString);
    static std::string DecryptByPrivateKey(std::string_view content, std::string_view keyString);

    static std::shared_ptr<RsaKey> GetAsymmetricKeyParameter(std::string_view pem,
                                                             std::string& error);
    static std::shared_ptr<RsaKey> GetAsymmetricCipherKeyPair(std::string_view pem,
                                                              std::string& error);
    static std::string RSAEncript(std::string_view content, const RsaKey& key);
    static std::string RSADecript(std::string_view content, const RsaKey& key);
};

// Standard Base64 with padding and without line breaks, and its strict reverse (only the
// alphabet, length a multiple of 4, at most two "=" at the end).
std::string Base64Encode(std::string_view bytes);
bool Base64Decode(std::string_view text, std::string& bytes);

} // namespace orvex
