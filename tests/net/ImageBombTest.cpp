// Images over HTTP that announce far more pixels than their bytes hold: a huge size in the
// header of either format, a chunk announcing a gigabyte, pixel data that inflates to a quarter of
// a gigabyte behind a 1x1 header. Served by a raw loopback server, each must fail its request once,
// with one failure line naming the cause, leave nothing running, waiting or alive, and never make
// the viewer allocate for the pixels announced.
#include <engine/web/CurlTransport.h>
#include <net/XHttpManager.h>
#include <support/NetFixture.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace orvex {
namespace {

// Answers every request on a loopback port with one fixed image reply.
class ImageServer {
public:
    explicit ImageServer(std::string body) : m_Body(std::move(body)) {
        m_Listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_Listen, 8) != 0)
            ADD_FAILURE() << "image server could not listen";
        socklen_t len = sizeof addr;
        ::getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_Port = ntohs(addr.sin_port);
        m_Thread = std::thread([this] { Run(); });
    }
    ~ImageServer() {
        m_Stop = true;
        m_Thread.join();
        ::close(m_Listen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/image"; }
    int Connections() const { return m_Connections.load(); }

private:
    void Run() {
        while (!m_Stop) {
            pollfd p{m_Listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_Listen, nullptr, nullptr);
            if (fd < 0) continue;
            ++m_Connections;
            std::string head;
            char buf[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            std::string_view reply;
            const std::string all =
                "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                std::to_string(m_Body.size()) + "\r\nConnection: close\r\n\r\n" + m_Body;
            reply = all;
            while (!reply.empty()) {
                const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                reply.remove_prefix(static_cast<size_t>(n));
            }
            ::close(fd);
        }
    }

    std::string m_Body;
    int m_Listen = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::atomic<int> m_Connections{0};
    std::thread m_Thread;
};

std::string Be32(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

std::string Chunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return Be32(static_cast<uint32_t>(data.size())) + typed + Be32(crc);
}

// zlib data of `raw` followed by `zeros` zero bytes, compressed as it goes (no buffer of the
// inflated size is ever made here).
std::string Deflate(const std::string& raw, size_t zeros = 0) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string out;
    const std::string block(1 << 16, '\0');
    char buf[1 << 16];
    auto pump = [&](const char* data, size_t size, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(size);
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    pump(raw.data(), raw.size(), Z_NO_FLUSH);
    for (; zeros > 0; zeros -= std::min(zeros, block.size()))
        pump(block.data(), std::min(zeros, block.size()), Z_NO_FLUSH);
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// An 8-bit RGBA PNG announcing w x h with the given zlib pixel data.
std::string Png(uint32_t w, uint32_t h, const std::string& packed) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5)) +
           Chunk("IDAT", packed) + Chunk("IEND", "");
}

// A baseline JPEG header announcing w x h, with no image data after it.
std::string Jpeg(uint16_t w, uint16_t h) {
    std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    jpeg += std::string("\xFF\xC0\0\x0B\x08", 5);
    jpeg += {char(h >> 8), char(h & 0xFF), char(w >> 8), char(w & 0xFF)};
    jpeg += std::string("\x01\x01\x11\0\xFF\xD9", 6);
    return jpeg;
}

long PeakRssKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class ImageBombTest : public test::NetFixture {};

TEST_F(ImageBombTest, ImagesAnnouncingMoreThanTheyHoldFailOnceWithinMemory) {
    // A 1x1 image: a filter byte and four bytes of pixels.
    const std::string pixel = Deflate(std::string("\0\x10\x20\x30\xff", 5));
    std::string lie = Png(1, 1, pixel);
    lie.replace(lie.find("IDAT") - 4, 4, Be32(1u << 30));
    struct Case {
        const char* name;
        std::string body;
        const char* cause; // fragment of the decode failure's line
    };
    const std::vector<Case> cases = {
        {"PNG announcing 100000 x 100000", Png(100000, 100000, pixel),
         "image of 100000x100000 exceeds the texture limits"},
        {"JPEG announcing 65535 x 65535", Jpeg(65535, 65535),
         "image of 65535x65535 exceeds the texture limits"},
        {"PNG chunk announcing 1 GiB", lie, "a PNG chunk runs past the end of the data"},
        {"1x1 PNG inflating to 256 MiB", Png(1, 1, Deflate(std::string(), 256u << 20)),
         "image of 1x1 holds more pixel data than its size allows"},
    };
    const long rssBefore = PeakRssKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageServer server(c.body);
        m_Log.Clear();
        int ok = 0;
        int failed = 0;
        std::weak_ptr<XHttpRequest> request = m_Http->GetTexture(
            server.Url(), [&](const Body&) { ++ok; }, [&] { ++failed; });
        ASSERT_TRUE(RunUntilNet([&] { return ok + failed > 0; }, 10.0));
        StepFrames(5);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(m_Http->RequestingCount(), 0u);
        EXPECT_EQ(m_Http->WaitingCount(), 0u);
        EXPECT_EQ(m_Transport->InFlight(), 0u);
        EXPECT_TRUE(request.expired()) << "the finished request is still held";
        EXPECT_EQ(server.Connections(), 1) << "the image was fetched again";
        // The scheduler's one failure line, after the request's own "texture is null".
        EXPECT_EQ(m_Log.Count("Http request error : "), 1u);
        EXPECT_LE(m_Log.CountLevel(LogLevel::Error), 2u);
        EXPECT_EQ(m_Log.Count(c.cause), 1u) << c.cause;
        for (const auto& line : m_Log.Lines()) EXPECT_LE(line.text.size(), 2048u);
    }
    // The largest reply is about half a megabyte; no case may decode what it announces.
    EXPECT_LT(PeakRssKiB() - rssBefore, 64 * 1024);
}

} // namespace
} // namespace orvex
