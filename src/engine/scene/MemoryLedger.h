#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvex {

// What one viewer holds in memory beyond the content of its loaded archives, counted where it is
// made and freed, and the caches it can give back when the host is short of memory. One per
// viewer: `World::GetServices().State<MemoryLedger>()`. Main thread only.
//
//   MemoryLedger& ledger = world.GetServices().State<MemoryLedger>();
//   ledger.gpu.buffers += bytes;                   // at an upload, -= at the delete
//   ledger.TrackImage(texture, &texture->pixels);  // a decoded picture outside the archives
//   uint64_t id = ledger.AddReleaser([this](int level) { ... });  // Remove(id) when gone
class MemoryLedger {
public:
    // GPU copies, counted by the GL device at the calls that allocate and delete them.
    struct Gpu {
        uint64_t buffers = 0;  // vertex, index and instance buffers
        uint64_t textures = 0; // textures with their mipmap levels, the glyph atlas
        uint64_t target = 0;   // the offscreen colour and depth target (fixed by the resolution)
    };
    Gpu gpu;

    // What budgeted streaming did: blocks it loaded and unloaded, and the most one block added
    // to the resident bytes.
    struct Streaming {
        uint64_t blocksLoaded = 0;
        uint64_t blocksUnloaded = 0;
        uint64_t largestBlock = 0;
    };
    Streaming streaming;

    // Bumped by whoever frees content that GPU copies were made from (the archive layer when it
    // unloads archives): the renderer then drops the copies at the start of the next frame,
    // once the destroyed nodes are freed.
    uint64_t unloads = 0;

    // Highest resident total seen (sampled by the viewer after every frame and drawing).
    uint64_t peak = 0;
    void Sample(uint64_t resident) { peak = std::max(peak, resident); }

    // Decoded pictures that belong to no archive (images downloaded for panels): counted for as
    // long as their owner keeps them. `owner` shares the lifetime of the pixel store.
    template <class Owner>
    void TrackImage(const std::shared_ptr<Owner>& owner, std::vector<uint8_t>* pixels) {
        m_Images.emplace_back(std::shared_ptr<std::vector<uint8_t>>(owner, pixels));
    }
    uint64_t ImageBytes() {
        uint64_t n = 0;
        std::erase_if(m_Images, [&](const std::weak_ptr<std::vector<uint8_t>>& w) {
            auto p = w.lock();
            if (p) n += p->capacity();
            return !p;
        });
        return n;
    }

    // Levels of Release. COLLECT: after archives were unloaded, drop the GPU copies of what they
    // held (cheap, done by the archive layer itself). Trimming, asked for by the host:
    // TRIM_MODERATE drops what is no longer used and shrinks pooled buffers; TRIM_URGENT also
    // drops copies that can be made again (decoded images already on the GPU, a grown glyph
    // atlas).
    static constexpr int COLLECT = -1;
    static constexpr int TRIM_MODERATE = 0;
    static constexpr int TRIM_URGENT = 1;

    using Releaser = std::function<void(int level)>;
    uint64_t AddReleaser(Releaser releaser) {
        m_Releasers.emplace_back(++m_NextId, std::move(releaser));
        return m_NextId;
    }
    void RemoveReleaser(uint64_t id) {
        std::erase_if(m_Releasers, [id](const auto& r) { return r.first == id; });
    }
    void Release(int level) {
        // A copy: a releaser may add or remove releasers.
        auto releasers = m_Releasers;
        for (auto& [id, release] : releasers) release(level);
    }

private:
    std::vector<std::weak_ptr<std::vector<uint8_t>>> m_Images;
    std::vector<std::pair<uint64_t, Releaser>> m_Releasers;
    uint64_t m_NextId = 0;
};

} // namespace orvex
