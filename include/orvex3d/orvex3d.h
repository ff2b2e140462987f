/* Orvex3D embedding API: the C interface a host application links against.
 *
 * A host creates a viewer with its settings, registers the callback that receives the
 * viewer's commands (the host activity's "_ExecuteCommand"), sends its own commands and runs
 * the viewer's main loop one frame at a time. Every call except orvex3d_viewer_post_command
 * must come from the thread that runs frames. Commands are texts: a decimal code, optionally
 * followed by "#@" and one argument.
 */
#ifndef ORVEX3D_H
#define ORVEX3D_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct orvex3d_viewer orvex3d_viewer;

/* Receives each command the viewer sends to the host. `message` is valid during the call. */
typedef void (*orvex3d_command_fn)(void* user, const char* message);

/* Receives each log line (level 0 info, 1 warning, 2 error). `text` is valid during the call. */
typedef void (*orvex3d_log_fn)(void* user, int level, const char* text);

/* Creates a viewer. `keys` and `values` hold `count` settings (may be 0). Known settings:
 *   "clock"              "real" (default) or "virtual": with "virtual", time advances only by
 *                        the dt given to orvex3d_viewer_frame.
 *   "screen_width", "screen_height"   initial resolution in pixels (default 1920 x 1080).
 *   "server_public_key"  the server's RSA public key as PEM text; the token header of every
 *                        operation request is encrypted with it.
 *   "cache_dir"          the archive download cache folder (default: the user's cache folder).
 *   "max_archive_bytes"  the largest archive accepted (default 512 MiB).
 *   "network_reachable"  "1" (default) or "0": whether the device reports a network at
 *                        start-up (later changes: orvex3d_viewer_set_network_reachable).
 *   "window"             "1": draw into a desktop window in real time.
 *   "draw_every_frame"   "1": headless, draw at the end of every frame (as a phone's surface).
 *   "memory_budget_mb", "cache_max_mb", "log_streaming" (1: log every streaming block change):
 *                        see below and the README.
 * Returns NULL on failure. */
orvex3d_viewer* orvex3d_viewer_create(const char* const* keys, const char* const* values,
                                      size_t count);
/* Destroys the viewer. Called from inside one of the viewer's callbacks, it takes effect when
 * the host's outermost call into the viewer returns: from then on no callback is made, and
 * every call on the handle until then does nothing. */
void orvex3d_viewer_destroy(orvex3d_viewer* viewer);

/* Changes one setting; settings read at start-up take effect only before the first frame. */
void orvex3d_viewer_set_setting(orvex3d_viewer* viewer, const char* key, const char* value);

/* Registers the host's command callback (NULL removes it). Without one, outgoing commands are
 * dropped after an error line, as on a desktop without a host activity. */
void orvex3d_viewer_set_command_callback(orvex3d_viewer* viewer, orvex3d_command_fn fn, void* user);

/* Registers a callback for this viewer's log lines (NULL removes it). The callback may call
 * into the viewer, including replacing or removing itself. Text from outside input (host
 * arguments, server data) is escaped onto one line and cut after 4096 bytes, followed by
 * "... (N bytes)" with its full length. */
void orvex3d_viewer_set_log_callback(orvex3d_viewer* viewer, orvex3d_log_fn fn, void* user);

/* Runs one host command now, on the calling (viewer) thread. Before start-up has created the
 * host bridge (the first frame), the command is queued and runs once it exists. */
void orvex3d_viewer_execute_command(orvex3d_viewer* viewer, const char* message);

/* Queues one host command from any thread; queued commands run in order, each exactly once,
 * at the start of the next frame. */
void orvex3d_viewer_post_command(orvex3d_viewer* viewer, const char* message);

/* Reports the device's network reachability (non-zero: some network is reachable), e.g. from
 * the platform's connectivity callback; may be called from any thread. Requests check it
 * before they start; the asset loader also looks at it at the start of the next frame: on a
 * change to unreachable it logs "Network is not available!", on the way back "Network is
 * available now!" and forgets the archive download errors recorded meanwhile, so those
 * archives are fetched again on their next request. */
void orvex3d_viewer_set_network_reachable(orvex3d_viewer* viewer, int reachable);

/* Runs one main-loop step of `dt` seconds. */
void orvex3d_viewer_frame(orvex3d_viewer* viewer, double dt);

/* Frames run so far, and the frame rate the viewer asks the host to run it at (-1: no
 * preference; set by start-up and by the host's SetTargetFPS command). */
int64_t orvex3d_viewer_frame_count(const orvex3d_viewer* viewer);
int orvex3d_viewer_target_fps(const orvex3d_viewer* viewer);

/* What the viewer is doing and holding, for a host's diagnostics. Fields may be added at the
 * end in later versions: orvex3d_viewer_stats fills only the first `size` bytes (pass
 * sizeof(orvex3d_stats)), so a host built against an older header keeps working. */
typedef struct orvex3d_stats {
    double frame_ms;             /* wall time the last orvex3d_viewer_frame took */
    int64_t draw_calls;          /* draw calls of the last drawing (0 before the first) */
    int64_t triangles;           /* triangles of the last drawing */
    int64_t mesh_bytes;          /* mesh data held by the loaded archives */
    int64_t texture_bytes;       /* decoded images held by the loaded archives */
    int64_t other_bytes;         /* content of loaded text and binary archives */
    int64_t archives_loaded;     /* archives in memory */
    int64_t requests_running;    /* operation requests sent and archive downloads in flight */
    int64_t requests_waiting;    /* operation requests queued and asset loads waiting their turn */
    int64_t cache_bytes;         /* archive files in the download cache */
    int64_t frames;              /* frames run */
    int64_t frames_drawn;        /* drawings made (by the host's calls or the window) */
    int64_t loads_running;       /* asset loads in progress (from the cache or the network) */
    int64_t gpu_buffer_bytes;    /* vertex, index and instance buffers on the GPU */
    int64_t gpu_texture_bytes;   /* textures on the GPU (mipmap levels and glyph atlas included) */
    int64_t gpu_target_bytes;    /* the offscreen render target (set by the resolution) */
    int64_t image_bytes;         /* decoded pictures outside the archives (downloaded images) */
    int64_t resident_bytes;      /* what "memory_budget_mb" bounds: mesh, texture, other, GPU
                                    buffer and texture, and image bytes together */
    int64_t resident_peak_bytes; /* highest resident_bytes after any frame or drawing since
                                    start-up or orvex3d_viewer_reset_memory_peak */
    int64_t memory_budget_bytes; /* the budget (0: none) */
    int64_t blocks_loaded;       /* streamed blocks loaded so far */
    int64_t blocks_unloaded;     /* streamed blocks unloaded so far */
    int64_t largest_block_bytes; /* the most one block added to resident_bytes under a budget */
    /* GL objects alive in the viewer's context (0 before the first drawing); copies of meshes
     * and textures whose archives were unloaded are deleted at the next drawing. */
    int64_t gl_buffers;
    int64_t gl_textures;
    int64_t gl_programs;
    int64_t gl_framebuffers;
    int64_t gl_renderbuffers;
    int64_t gl_vertex_arrays;
} orvex3d_stats;

/* Fills `out` (its first `size` bytes) with the viewer's current figures; returns 1 on
 * success, 0 for an unusable handle (then `out` is left alone). */
int orvex3d_viewer_stats(orvex3d_viewer* viewer, orvex3d_stats* out, size_t size);

/* Whether the last frame shows something the last drawing does not (the camera moved, a
 * tween or particle spray ran, a load or panel changed the scene, the resolution changed, or
 * input or a command arrived): 1 when the host should draw (orvex3d_viewer_render), 0 when the
 * picture on screen is still current. A drawing, by the host or the window, clears it. In
 * window mode ("window" = "1") the viewer skips the drawing of such idle frames itself. */
int orvex3d_viewer_needs_redraw(orvex3d_viewer* viewer);

/* Memory. The viewer counts its resident bytes (orvex3d_stats.resident_bytes): the loaded
 * archives' meshes, images and texts, the GPU copies of meshes and textures, and decoded
 * pictures outside the archives. The setting "memory_budget_mb" (fractions allowed; none or 0:
 * no budget) bounds them for streamed scenes: blocks load one at a time, nearest first, while
 * the resident bytes leave room, and the farthest blocks unload when they go past, so they
 * stay within the budget and one block.
 *
 * orvex3d_viewer_trim_memory frees at once what is not in use; the host calls it when the
 * system asks apps to free memory. Level 0 (moderate): archives waiting to be unloaded go
 * without their grace period, with the GPU copies of what they held, and the pooled draw
 * buffers shrink. Level 1 and above (urgent) also drop the CPU copies of images already on
 * the GPU and a glyph atlas grown past its first size (both made again when needed). */
void orvex3d_viewer_trim_memory(orvex3d_viewer* viewer, int level);

/* Starts orvex3d_stats.resident_peak_bytes again from the resident bytes now, and
 * largest_block_bytes from 0 (e.g. once start-up is over, to watch what a scene holds). */
void orvex3d_viewer_reset_memory_peak(orvex3d_viewer* viewer);

/* The archive download cache. The setting "cache_max_mb" caps it (0 or none: no cap): past
 * it the archives used least recently are removed. The last manifest is kept beside the
 * archives, so a viewer started without a network runs from the archives cached before.
 *
 * orvex3d_viewer_cache_purge removes every cached archive and the kept manifest. */
void orvex3d_viewer_cache_purge(orvex3d_viewer* viewer);

/* Receives a prefetch's progress: `done` of `total` archives are in the cache. Called once
 * at the start, after each archive, and at the end with done == total; `error` is NULL, or
 * the reason when the prefetch stopped (the last call then). */
typedef void (*orvex3d_progress_fn)(void* user, int done, int total, const char* error);

/* Downloads into the cache every archive the scene `scene_name` needs (the name as the host
 * opens it), without opening it, while frames run. Needs the asset loader initialised (the
 * manifest). Returns 1 when the prefetch started; 0 otherwise (the callback, when given, was
 * called with the reason). */
int orvex3d_viewer_prefetch(orvex3d_viewer* viewer, const char* scene_name, orvex3d_progress_fn fn,
                            void* user);

/* The version of this library, e.g. "0.1.0". */
const char* orvex3d_version(void);

/* Drawing and screenshots. Headless viewers draw only when asked; with the setting
 * "window" = "1" the viewer opens a desktop window on the first call here and then draws into
 * it at the end of every frame. Without a GL driver nothing is drawn (logged once) and these
 * calls return 0.
 *
 * orvex3d_viewer_render draws the current scene at the viewer's resolution; returns 1 on
 * success. */
int orvex3d_viewer_render(orvex3d_viewer* viewer);

/* Copies the last drawing as 8-bit RGBA, rows top-down, into `rgba` (`size` bytes; at least
 * width x height x 4). Sets *w and *h (may be NULL) to its size even when `rgba` is NULL or too
 * small, so a host may ask for the size first. Returns 1 when the pixels were copied. */
int orvex3d_viewer_read_pixels(orvex3d_viewer* viewer, uint8_t* rgba, size_t size, int* w, int* h);

/* Draws the current scene and writes it as a PNG file. Returns 1 on success. */
int orvex3d_viewer_save_png(orvex3d_viewer* viewer, const char* path);

/* 1 while the viewer shows a desktop window that the user has not closed. */
int orvex3d_viewer_window_is_open(orvex3d_viewer* viewer);

/* Pointer and touch input. Positions are pixels from the BOTTOM-LEFT corner of the viewer's
 * surface (a host whose events count from the top passes height - y). Events may arrive at any
 * time on the viewer thread; they take effect together at the start of the next frame, and a
 * press and release between two frames are seen in two frames, so quick taps are not lost.
 * The first finger down also acts as mouse button 0. */
enum { ORVEX3D_POINTER_DOWN = 0, ORVEX3D_POINTER_MOVE = 1, ORVEX3D_POINTER_UP = 2 };
enum {
    ORVEX3D_TOUCH_BEGAN = 0,
    ORVEX3D_TOUCH_MOVED = 1,
    ORVEX3D_TOUCH_STATIONARY = 2,
    ORVEX3D_TOUCH_ENDED = 3,
    ORVEX3D_TOUCH_CANCELED = 4
};

/* A mouse button (0 left, 1 right, 2 middle) goes down or up, or the pointer moves (the button
 * is then ignored). */
void orvex3d_viewer_pointer(orvex3d_viewer* viewer, int button, int action, float x, float y);

/* A finger, `id` being the host's own number for it while it touches the screen. */
void orvex3d_viewer_touch(orvex3d_viewer* viewer, int id, int phase, float x, float y);

/* Scroll-wheel steps; positive scrolls up (the camera moves forward). */
void orvex3d_viewer_scroll(orvex3d_viewer* viewer, float delta);

/* Lifts every finger and button (the surface lost focus or went away). */
void orvex3d_viewer_cancel_input(orvex3d_viewer* viewer);

/* The size of the viewer's surface in pixels, for hosts that resize it; values below 1 are
 * ignored. (The host command 10100 tells the camera; this tells the input and drawing.) */
void orvex3d_viewer_set_screen_size(orvex3d_viewer* viewer, int width, int height);

#ifdef __cplusplus
}
#endif

#endif /* ORVEX3D_H */
