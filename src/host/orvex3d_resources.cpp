// The embedding API's calls about resources: figures, drawing on demand, the download cache.
#include <content/XResourceManager.h>
#include <engine/archive/ArchiveManager.h>
#include <engine/core/Log.h>
#include <engine/render/gl/Renderer.h>
#include <engine/scene/MemoryLedger.h>
#include <host/ViewerHandle.h>
#include <net/XHttpManager.h>
#include <orvex3d/orvex3d.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Runs the body of one API call and turns its bool into the C result 1 or 0. An exception ends
// here as a logged error and 0, since it must not unwind into a C host. The calls that return
// nothing also go through it; their bodies return true only because the template needs a value.
template <class F>
int Guard(F&& f) {
    try {
        return f() ? 1 : 0;
    } catch (const std::exception& e) {
        orvex::Log::Error(std::string("Orvex3D API call failed: ") + e.what());
    } catch (...) {
        orvex::Log::Error("Orvex3D API call failed");
    }
    return 0;
}

// Gathers one snapshot from the viewer, renderer, archive manager, memory ledger and network
// managers. The struct starts zeroed and each lookup that may find nothing is checked, so a
// subsystem that is absent reads as 0. The renderer is only looked up, never created, so asking
// for figures does not open a graphics device.
orvex3d_stats Collect(orvex::Viewer& viewer) {
    orvex::World& world = viewer.GetWorld();
    world.MakeCurrent();
    orvex3d_stats s{};
    s.frame_ms = viewer.LastFrameMs();
    s.frames = viewer.FrameCount();
    if (auto* r = world.GetService<orvex::gl::Renderer>()) {
        s.draw_calls = static_cast<int64_t>(r->LastFrameStats().drawCalls);
        s.triangles = static_cast<int64_t>(r->LastFrameStats().triangles);
        s.frames_drawn = static_cast<int64_t>(r->DrawCount());
        if (const orvex::gl::GLDevice* device = r->Device()) {
            const orvex::gl::GLObjectCounts gl = device->ObjectCounts();
            s.gl_buffers = gl.buffers;
            s.gl_textures = gl.textures;
            s.gl_programs = gl.programs;
            s.gl_framebuffers = gl.framebuffers;
            s.gl_renderbuffers = gl.renderbuffers;
            s.gl_vertex_arrays = gl.vertexArrays;
        }
    }
    if (auto* archives = world.GetService<orvex::ArchiveManager>()) {
        const auto resident = archives->Resident();
        s.mesh_bytes = static_cast<int64_t>(resident.meshes);
        s.texture_bytes = static_cast<int64_t>(resident.textures);
        s.other_bytes = static_cast<int64_t>(resident.other);
        s.archives_loaded = static_cast<int64_t>(resident.archives);
        // The request counters are sums over several sources: running requests add archive
        // downloads and prefetches to the HTTP manager's, waiting ones add the HTTP manager's to
        // the resource loader's. Hence += here and below.
        s.requests_running +=
            static_cast<int64_t>(archives->DownloadsInFlight() + archives->PrefetchesRunning());
        s.cache_bytes = static_cast<int64_t>(archives->CacheUse().TotalBytes());
        s.resident_bytes = static_cast<int64_t>(archives->ResidentTotal());
        s.memory_budget_bytes = static_cast<int64_t>(archives->MemoryBudget());
    }
    orvex::MemoryLedger& ledger = world.GetServices().State<orvex::MemoryLedger>();
    s.gpu_buffer_bytes = static_cast<int64_t>(ledger.gpu.buffers);
    s.gpu_texture_bytes = static_cast<int64_t>(ledger.gpu.textures);
    s.gpu_target_bytes = static_cast<int64_t>(ledger.gpu.target);
    s.image_bytes = static_cast<int64_t>(ledger.ImageBytes());
    // The stored peak moves only when memory is sampled, so the current figure can be above it:
    // with a peak of 80 and 95 resident, 95 is reported. The inner max keeps a negative value from
    // turning into a huge unsigned one. This has to follow the archive block, which fills
    // resident_bytes.
    s.resident_peak_bytes = static_cast<int64_t>(std::max<uint64_t>(
        ledger.peak, static_cast<uint64_t>(std::max<int64_t>(s.resident_bytes, 0))));
    s.blocks_loaded = static_cast<int64_t>(ledger.streaming.blocksLoaded);
    s.blocks_unloaded = static_cast<int64_t>(ledger.streaming.blocksUnloaded);
    s.largest_block_bytes = static_cast<int64_t>(ledger.streaming.largestBlock);
    if (auto* http = world.GetSingleton<orvex::XHttpManager>()) {
        s.requests_running += static_cast<int64_t>(http->RequestingCount());
        s.requests_waiting += static_cast<int64_t>(http->WaitingCount());
    }
    if (auto* loader = world.GetSingleton<orvex::XResourceManager>()) {
        s.requests_waiting += static_cast<int64_t>(loader->WaitingCount());
        s.loads_running = static_cast<int64_t>(loader->LoadingCount());
    }
    return s;
}

} // namespace

extern "C" {

// Copies at most size bytes, so a host whose struct is shorter gets just the leading fields, and
// one that passes a larger size keeps its extra bytes untouched. That works only while existing
// fields keep their offsets and new ones go at the end.
int orvex3d_viewer_stats(orvex3d_viewer* viewer, orvex3d_stats* out, size_t size) {
    orvex::host::HandleCall call(viewer);
    if (!call || !out) return 0;
    return Guard([&] {
        const orvex3d_stats s = Collect(*viewer->viewer);
        std::memcpy(out, &s, std::min(size, sizeof s));
        return true;
    });
}

int orvex3d_viewer_needs_redraw(orvex3d_viewer* viewer) {
    orvex::host::HandleCall call(viewer);
    if (!call) return 0;
    return viewer->viewer->Redraw().NeedsRedraw() ? 1 : 0;
}

void orvex3d_viewer_trim_memory(orvex3d_viewer* viewer, int level) {
    orvex::host::HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        viewer->viewer->GetWorld().MakeCurrent();
        viewer->viewer->TrimMemory(level);
        return true;
    });
}

// Starts a new measuring period for the peak and the largest streamed block.
void orvex3d_viewer_reset_memory_peak(orvex3d_viewer* viewer) {
    orvex::host::HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        orvex::World& world = viewer->viewer->GetWorld();
        world.MakeCurrent();
        orvex::MemoryLedger& ledger = world.GetServices().State<orvex::MemoryLedger>();
        ledger.peak = 0;
        ledger.streaming.largestBlock = 0;
        // Sampling right after the zeroing makes the new peak start from what is resident now
        // instead of from 0.
        viewer->viewer->SampleMemory();
        return true;
    });
}

void orvex3d_viewer_cache_purge(orvex3d_viewer* viewer) {
    orvex::host::HandleCall call(viewer);
    if (!call) return;
    Guard([&] {
        viewer->viewer->GetWorld().MakeCurrent();
        viewer->viewer->PurgeCache();
        return true;
    });
}

int orvex3d_viewer_prefetch(orvex3d_viewer* viewer, const char* scene_name, orvex3d_progress_fn fn,
                            void* user) {
    // Holds the handle for the whole call: if the host destroys the viewer from inside a progress
    // report made here, deletion waits until this object goes out of scope.
    orvex::host::HandleCall call(viewer);
    if (!call) return 0;
    // Captures fn and user by value, so the callable stays valid if it is kept after this function
    // returns; what user points to is the host's to keep alive. An empty error reaches the host as
    // a null pointer, and the text is only valid during the callback.
    auto report = [fn, user](int done, int total, const std::string& error) {
        if (fn) fn(user, done, total, error.empty() ? nullptr : error.c_str());
    };
    // A missing name is reported through the callback as well as by the result, so a host that
    // only watches progress still learns of it.
    if (!scene_name || !*scene_name) {
        report(0, 0, "no scene name");
        return 0;
    }
    return Guard([&] { return viewer->viewer->Prefetch(scene_name, report); });
}

} // extern "C"
