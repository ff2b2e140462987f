#include <net/RSAEncryptor.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace orvex {
namespace {

using test::SampleKeyPair;

std::shared_ptr<RsaKey> PublicKey() {
    std::string error;
    return RsaKey::FromPublicPem(SampleKeyPair().publicPem, error);
}
std::shared_ptr<RsaKey> PrivateKey() {
    std::string error;
    return RsaKey::FromPrivatePem(SampleKeyPair().privatePem, error);
}

TEST(RSAEncryptorTest, BlockSizesFollowThe117ByteRule) {
    struct Case {
        size_t plainBytes;
        size_t base64Chars;
    };
    for (const Case& c :
         {Case{1, 172}, Case{117, 172}, Case{118, 344}, Case{234, 344}, Case{235, 512}}) {
        const std::string text(c.plainBytes, 'a');
        const std::string cipher =
            RSAEncryptor::EncryptByPublicKey(text, SampleKeyPair().publicPem);
        EXPECT_EQ(cipher.size(), c.base64Chars) << c.plainBytes;
        EXPECT_EQ(cipher.find('\n'), std::string::npos);
        EXPECT_EQ(RSAEncryptor::DecryptByPrivateKey(cipher, SampleKeyPair().privatePem), text);
    }
    EXPECT_EQ(RSAEncryptor::EncryptByPublicKey("", SampleKeyPair().publicPem), "");
}

TEST(RSAEncryptorTest, RoundTripsUtf8AcrossBlockBoundaries) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "青龙河";
    auto pub = PublicKey();
    auto priv = PrivateKey();
    ASSERT_TRUE(pub && priv);
    EXPECT_EQ(RSAEncryptor::RSADecript(RSAEncryptor::RSAEncript(text, *pub), *priv), text);
    // The private key's public half encrypts too.
    EXPECT_EQ(RSAEncryptor::RSADecript(RSAEncryptor::RSAEncript("x", *priv), *priv), "x");
}

TEST(RSAEncryptorTest, DecryptionFailuresReturnTheMessage) {
    const std::string two =
        RSAEncryptor::EncryptByPublicKey(std::string(200, 'b'), SampleKeyPair().publicPem);
    std::string bytes;
    ASSERT_TRUE(Base64Decode(two, bytes));
    ASSERT_EQ(bytes.size(), 256u);
    const std::string cut = Base64Encode(bytes.substr(0, 200)); // second block short
    std::string flipped = bytes;
    flipped[130] ^= 0x55; // second block corrupted: padding check fails
    const std::string privatePem = SampleKeyPair().privatePem;

    const std::string results[] = {
        RSAEncryptor::DecryptByPrivateKey(cut, privatePem),
        RSAEncryptor::DecryptByPrivateKey(Base64Encode(flipped), privatePem),
        RSAEncryptor::DecryptByPrivateKey("not*base64", privatePem),
        RSAEncryptor::DecryptByPrivateKey("QUJD=", privatePem),
        RSAEncryptor::DecryptByPrivateKey(
            two, "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n"),
        RSAEncryptor::DecryptByPrivateKey(two, SampleKeyPair().publicPem),
    };
    for (const auto& r : results) {
        EXPECT_FALSE(r.empty());
        EXPECT_EQ(r.find(std::string(200, 'b')), std::string::npos);
        EXPECT_EQ(r.find("PRIVATE KEY"), std::string::npos) << "no key text in messages";
    }
    EXPECT_NE(results[0].find("128-byte blocks"), std::string::npos) << results[0];
    EXPECT_EQ(
        RSAEncryptor::EncryptByPublicKey("x", "garbage").rfind("Unreadable RSA public key", 0), 0u);
}

TEST(RSAEncryptorTest, AcceptsCrlfPemAndDerivesBlocksFrom2048BitKeys) {
    std::string crlf;
    for (char c : SampleKeyPair().publicPem) {
        if (c == '\n') crlf += "\r\n";
        else crlf += c;
    }
    const std::string cipher = RSAEncryptor::EncryptByPublicKey("hello", crlf);
    EXPECT_EQ(RSAEncryptor::DecryptByPrivateKey(cipher, SampleKeyPair().privatePem), "hello");

    EVP_PKEY* big = EVP_RSA_gen(2048);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, big, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(big);
    std::string error;
    auto key = RsaKey::FromPrivatePem(pem, error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->BlockSize(), 256u);
    EXPECT_EQ(key->PlainBlockSize(), 245u);
    const std::string text(246, 'z');
    const std::string c2 = RSAEncryptor::RSAEncript(text, *key);
    EXPECT_EQ(c2.size(), Base64Encode(std::string(512, '\0')).size());
    EXPECT_EQ(RSAEncryptor::RSADecript(c2, *key), text);
}

TEST(RSAEncryptorTest, Base64IsStrict) {
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;
    };
    const Case cases[] = {
        {"", true, ""},        {"QQ==", true, "A"}, {"QUI=", true, "AB"}, {"QUJD", true, "ABC"},
        {"QUJ", false, ""},    {"Q===", false, ""}, {"QU=I", false, ""},  {"QU I", false, ""},
        {"QUJD\n", false, ""}, {"=QUJ", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Base64Decode(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
        }
    }
    EXPECT_EQ(Base64Encode("AB"), "QUI=");
}

} // namespace
} // namespace orvex
