/*
 * Generates RSA key pairs in memory and joins a test World to a project server over loopback HTTP.
 * One process-wide pair links the two ends: the server gets the private half, the HTTP scheduler
 * the public half. The runner is a fixture member, so the server has been started before the
 * fixture's constructor body asks for its URL.
 */
#include <support/NetFixture.h>

#include <engine/web/CurlTransport.h>
#include <net/XHttpManager.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <chrono>

#ifndef ORVEX_SERVER_DATA_DIR
#define ORVEX_SERVER_DATA_DIR ""
#endif

namespace orvex::test {

namespace {
// Copies the bytes out by length, since a memory BIO's data has no terminating null and goes away
// with the BIO.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}
} // namespace

TestKeyPair MakeKeyPair() {
    TestKeyPair p;
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(priv, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_PUBKEY(pub, key);
    p.privatePem = BioText(priv);
    p.publicPem = BioText(pub);
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return p;
}

const TestKeyPair& SampleKeyPair() {
    static const TestKeyPair pair = MakeKeyPair();
    return pair;
}

std::string SampleServerDataDir() { return ORVEX_SERVER_DATA_DIR; }

ProjectServerRunner::ProjectServerRunner(std::string dataDir) {
    server::ProjectServerOptions options;
    options.dataDir = std::move(dataDir);
    options.host = "127.0.0.1";
    options.port = 0;
    options.privateKeyPem = SampleKeyPair().privatePem;
    m_Server = std::make_unique<server::ProjectServer>(options);
    std::string error;
    // A non-fatal failure: the constructor finishes and the test body still runs.
    if (!m_Server->Start(error)) ADD_FAILURE() << "project server did not start: " << error;
}

ProjectServerRunner::~ProjectServerRunner() { m_Server->Stop(); }

NetFixture::NetFixture() {
    m_Transport = CurlTransport::Install(world());
    m_Reachability = std::make_shared<FixedReachability>(true);
    world().SetService<IReachability>(m_Reachability);
    m_Http = XHttpManager::Initialize();
    m_Http->SetMaxRequestingCount(4);
    m_Http->SetUrlPrefix(m_Server.BaseUrl());
    m_Http->SetRSAPublicKey(SampleKeyPair().publicPem);
    // Lines logged during setup are dropped so that tests see only their own.
    m_Log.Clear();
}

NetFixture::~NetFixture() {
    // The World (and its transport) goes first, so its kept-alive connections close before the
    // server stops: the server waits for open connections.
    m_World.reset();
}

bool NetFixture::RunUntilNet(const std::function<bool()>& pred, double maxSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // The predicate comes before the deadline, so one that already holds succeeds even with
    // maxSeconds at 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        m_Transport->WaitForActivity(5);
        StepFrames(1);
    }
    return true;
}

} // namespace orvex::test
