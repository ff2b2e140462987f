#pragma once

#include <support/TestSupport.h>
#include <tools/server/ProjectServer.h>

#include <memory>
#include <string>

namespace orvex {
class CurlTransport;
class XHttpManager;
class FixedReachability;
} // namespace orvex

namespace orvex::test {

// A 1024-bit RSA key pair made once per test process (PEM texts).
struct TestKeyPair {
    std::string privatePem;
    std::string publicPem;
};
const TestKeyPair& SampleKeyPair();
// A new key pair each call.
TestKeyPair MakeKeyPair();

// The sample server data folder (assets/server of the source tree).
std::string SampleServerDataDir();

// Runs the project server on a free loopback port with the sample data and the test key pair.
class ProjectServerRunner {
public:
    explicit ProjectServerRunner(std::string dataDir = SampleServerDataDir());
    ~ProjectServerRunner();
    server::ProjectServer& Server() { return *m_Server; }
    std::string BaseUrl() const { return m_Server->BaseUrl(); }
    std::string ConfigUrl(const std::string& file) const {
        return BaseUrl() + "/OrvexAssets/Config/" + file;
    }

private:
    std::unique_ptr<server::ProjectServer> m_Server;
};

// A World with a libcurl transport, a reachability setting, the HTTP scheduler and the project
// server on loopback; the scheduler's prefix and public key point at the server.
class NetFixture : public WorldFixture {
protected:
    NetFixture();
    ~NetFixture() override;

    // Runs frames until pred() holds, waiting on the network between frames; gives up after
    // maxSeconds of real time (a bound, not a measured expectation).
    bool RunUntilNet(const std::function<bool()>& pred, double maxSeconds = 20.0);

    ProjectServerRunner m_Server;
    CurlTransport* m_Transport = nullptr;
    std::shared_ptr<FixedReachability> m_Reachability;
    XHttpManager* m_Http = nullptr;
};

} // namespace orvex::test
