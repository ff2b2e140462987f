// Hostile token headers sent to the project server the way the viewer sends its operations: a
// POST of an operation with the header "Token-Tavrel". The first input byte picks the form:
//   even: the rest, as it is, is the header (bytes a header cannot hold are replaced);
//   odd:  the rest is the token's text, encrypted with the deployment's public key first, so
//         that the server's reading of the decrypted text ("userid=..&platform=..&dev=..") is
//         what gets fuzzed.
// Checked on every input: the answer is HTTP 200 with an envelope; a token that does not name
// a known user with a numeric platform and a device gets exactly the one fixed denial, byte for
// byte; a token that does gets the operation's own answer, never the denial.
#include <tools/server/ProjectServer.h>

#include <engine/core/Str.h>
#include <net/RSAEncryptor.h>
#include <net/XHttpResponse.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifndef ORVEX_SERVER_DATA_DIR
#define ORVEX_SERVER_DATA_DIR ""
#endif

namespace {

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);         \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

constexpr const char* OPERATION = "/?op=QueryYsyVideoList";
constexpr const char* OPERATION_BODY = "{\"unit_project_id\":0}";
// The users of the sample deployment (users.json).
const std::vector<std::string> KNOWN_USERS = {"u1001", "u1002"};

std::string MemText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

struct Harness {
    std::string publicPem;
    std::unique_ptr<orvex::server::ProjectServer> server;
    std::unique_ptr<httplib::Client> client;
    std::string denial;

    Harness() {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        BIO* priv = BIO_new(BIO_s_mem());
        BIO* pub = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_PUBKEY(pub, key);
        orvex::server::ProjectServerOptions options;
        options.dataDir = ORVEX_SERVER_DATA_DIR;
        options.privateKeyPem = MemText(priv);
        options.threads = 2;
        publicPem = MemText(pub);
        BIO_free(priv);
        BIO_free(pub);
        EVP_PKEY_free(key);

        server = std::make_unique<orvex::server::ProjectServer>(options);
        std::string error;
        if (!server->Start(error)) {
            std::fprintf(stderr, "server_token: the project server did not start: %s\n",
                         error.c_str());
            std::abort();
        }
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        denial = orvex::XHttpResponse::Write(
            static_cast<int32_t>(orvex::XHttpResponseState::STATE_FORBIDDEN),
            orvex::server::ProjectServer::FORBIDDEN_MESSAGE, {});
    }

    // The answer's status and body; a request the client could not make at all is retried once
    // on a fresh connection (the server may have closed a kept-alive one).
    std::pair<int, std::string> Post(const std::string& token) {
        httplib::Headers headers{{"Token-Tavrel", token}};
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto res = client->Post(OPERATION, headers, OPERATION_BODY, "text/plain"))
                return {res->status, res->body};
            client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
            client->set_keep_alive(true);
            client->set_tcp_nodelay(true);
        }
        std::fprintf(stderr, "server_token: no answer from the project server\n");
        __builtin_trap();
    }
};

std::string PercentDecoded(std::string_view s) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Whether a decrypted token names a known user: "&"-joined key=value pairs (every piece has an
// "="), percent-decoded; the last userid, platform and dev count; the user must be known, the
// platform a decimal integer and the device given.
bool TokenAccepted(std::string_view text) {
    std::string userid, platform, dev;
    size_t start = 0;
    while (true) {
        const size_t amp = text.find('&', start);
        const std::string_view pair = text.substr(
            start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string key = PercentDecoded(pair.substr(0, eq));
        const std::string value = PercentDecoded(pair.substr(eq + 1));
        if (key == "userid") userid = value;
        else if (key == "platform") platform = value;
        else if (key == "dev") dev = value;
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    if (userid.empty() || !orvex::ParseInt32(platform) || dev.empty()) return false;
    for (const std::string& u : KNOWN_USERS)
        if (u == userid) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* h = new Harness();
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string token;
    bool accepted = false;
    if (data[0] & 1) {
        // A token is made of text: the encryptor takes it as UTF-8.
        token = orvex::RSAEncryptor::EncryptByPublicKey(rest, h->publicPem);
        accepted = !rest.empty() && TokenAccepted(rest);
    } else {
        for (char& c : rest)
            if (c == '\r' || c == '\n' || c == '\0') c = '?';
        token = rest;
    }
    const auto [status, body] = h->Post(token);
    FUZZ_CHECK(status == 200);
    if (!accepted) {
        if (body != h->denial) {
            std::fprintf(stderr, "server_token: a refused token got a different answer:\n%s\n",
                         body.c_str());
            __builtin_trap();
        }
        return 0;
    }
    std::string text = body, error;
    orvex::XHttpResponse reply;
    FUZZ_CHECK(reply.Read(text, error));
    FUZZ_CHECK(reply.state != static_cast<int32_t>(orvex::XHttpResponseState::STATE_FORBIDDEN));
    return 0;
}
