#pragma once

// The project server with the sample data in a child process, for measurements of the viewer's
// own process (its heap, descriptors and CPU) that the server's threads, sockets and heap must
// not enter. The child serves until the parent closes its end of the control pipe, or dies.
// Header only: a user links orvex_test_support (the sample key pair, the data folder) and
// orvex_server.
#include <support/NetFixture.h>
#include <tools/server/ProjectServer.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvex::test {

class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server on a free loopback port with the packed archives of `assetsDir`;
    // returns once it listens (BaseUrl is then set).
    bool Start(const std::string& assetsDir, std::string& error) {
        const TestKeyPair& keys = SampleKeyPair(); // made before the fork: both sides share it
        int up[2], down[2];
        if (pipe(up) != 0) {
            error = "pipe failed";
            return false;
        }
        if (pipe(down) != 0) {
            close(up[0]);
            close(up[1]);
            error = "pipe failed";
            return false;
        }
        m_Pid = fork();
        if (m_Pid < 0) {
            error = "fork failed";
            return false;
        }
        if (m_Pid == 0) {
            close(up[0]);
            close(down[1]);
            server::ProjectServerOptions o;
            o.dataDir = SampleServerDataDir();
            o.assetsDir = assetsDir;
            o.privateKeyPem = keys.privatePem;
            server::ProjectServer server(o);
            std::string e;
            const std::string line = server.Start(e) ? server.BaseUrl() + "\n" : "\n";
            if (write(up[1], line.data(), line.size()) < 0) _exit(1);
            close(up[1]);
            char c;
            while (read(down[0], &c, 1) > 0) {}
            server.Stop();
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        m_Control = down[1];
        std::string url;
        char c;
        while (read(up[0], &c, 1) == 1 && c != '\n') url += c;
        close(up[0]);
        if (url.empty()) {
            error = "the project server did not start";
            return false;
        }
        m_BaseUrl = url;
        return true;
    }

    ~ServerProcess() {
        if (m_Control >= 0) close(m_Control);
        if (m_Pid > 0) {
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
    }

    const std::string& BaseUrl() const { return m_BaseUrl; }

private:
    pid_t m_Pid = -1;
    int m_Control = -1;
    std::string m_BaseUrl;
};

} // namespace orvex::test
