#pragma once

// A transport that answers every request at once with one text, the manifest: an archive
// layer on it reads its archives from a prefilled download cache and never downloads one.
// Header only, for the benchmarks that load cached archives without a server.

#include <engine/web/WebRequest.h>

#include <memory>
#include <string>
#include <utility>

namespace orvex::test {

class ManifestOnlyTransport : public IWebTransport {
public:
    explicit ManifestOnlyTransport(std::string manifest) : m_Manifest(std::move(manifest)) {}
    class Reply : public WebRequest {
    public:
        Reply(WebRequestOptions o, const std::string& text) {
            m_Options = std::move(o);
            m_Done = true;
            m_ResponseCode = 200;
            m_Text = text;
        }
        void Abort() override {}
    };
    std::shared_ptr<WebRequest> Send(WebRequestOptions o) override {
        ++sends;
        return std::make_shared<Reply>(std::move(o), m_Manifest);
    }
    void Poll() override {}
    size_t InFlight() const override { return 0; }
    int sends = 0;

private:
    std::string m_Manifest;
};

} // namespace orvex::test
