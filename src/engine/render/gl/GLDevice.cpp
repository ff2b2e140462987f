/*
 * Draws indexed triangle meshes through OpenGL ES 3 into an offscreen framebuffer, which
 * ReadPixels copies back or EndFrame stretches onto a GLFW window. Create builds an Impl that owns
 * the context, the programs and the GL objects; without a window the context is a surfaceless EGL
 * one. BeginFrame has to come before the clears and draws of a frame, because they use the context
 * and target it sets. A draw finds or uploads its mesh and textures in caches keyed by address and
 * checked by version, then applies the render state, sends the uniforms and issues the call.
 * CollectGarbage and Trim give memory back.
 */
#include <engine/core/Log.h>
#include <engine/render/gl/GLDevice.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

namespace orvex::gl {

namespace {

// Attribute locations shared by every program.
constexpr GLuint ATTR_POSITION = 0;
// These numbers repeat the layout(location) qualifiers in VERTEX_COMMON; change both together, or
// the vertex arrays feed the wrong shader inputs.
constexpr GLuint ATTR_NORMAL = 1;
constexpr GLuint ATTR_UV = 2;
constexpr GLuint ATTR_COLOR = 3;
constexpr GLuint ATTR_MODEL = 4; // four columns: 4..7

// The text starts right after the opening parenthesis because GLSL ES wants #version on the very
// first line. OUTLINE is the one variant that changes the vertex stage: its offset is multiplied
// by w so that the later perspective divide cancels it and leaves a constant size in pixels.
constexpr const char* VERTEX_COMMON = R"(#version 300 es
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_UV;
layout(location = 3) in vec4 a_Color;
layout(location = 4) in mat4 a_Model;
uniform mat4 u_ViewProj;
uniform vec4 u_MainST;
uniform vec4 u_AfterST;
uniform vec2 u_OutlineNdc;
uniform vec3 u_OutlineCenter;
uniform vec2 u_ViewportPx;
out vec3 v_Normal;
out vec3 v_WorldPos;
out vec2 v_UV;
out vec2 v_UV2;
out vec4 v_Color;
void main() {
    vec4 world = a_Model * vec4(a_Position, 1.0);
    v_WorldPos = world.xyz;
    v_Normal = mat3(a_Model) * a_Normal;
    v_UV = a_UV * u_MainST.xy + u_MainST.zw;
    v_UV2 = a_UV * u_AfterST.xy + u_AfterST.zw;
    v_Color = a_Color;
    gl_Position = u_ViewProj * world;
#ifdef OUTLINE
    // Push the silhouette outwards from the mesh's centre on screen by a fixed number of
    // pixels, whatever the distance (face normals would leave flat faces and corners open).
    vec4 centre = u_ViewProj * (a_Model * vec4(u_OutlineCenter, 1.0));
    vec2 dir = (gl_Position.xy / gl_Position.w - centre.xy / centre.w) * u_ViewportPx;
    if (dot(dir, dir) > 1e-8) dir = normalize(dir);
    gl_Position.xy += dir * u_OutlineNdc * gl_Position.w;
#endif
}
)";

// One source, four looks, picked by a define: LIT, XRAY, OUTLINE, or plain texture times colour
// when none is set. LIT treats a zero normal as facing the light (ndl 1). XRAY grows more opaque
// towards the silhouette: facing the eye, rim is 0 and the factor 0.25; at rim 0.5 it is 0.25 +
// 0.75 * 0.25 = 0.4375; edge-on it reaches 1.
constexpr const char* FRAGMENT_COMMON = R"(#version 300 es
precision mediump float;
in vec3 v_Normal;
in vec3 v_WorldPos;
in vec2 v_UV;
in vec2 v_UV2;
in vec4 v_Color;
uniform sampler2D u_MainTex;
uniform sampler2D u_AfterTex;
uniform float u_HasAfter;
uniform float u_AlphaTexture;
uniform vec4 u_Color;
uniform vec3 u_LightDir;
uniform vec3 u_LightColor;
uniform vec3 u_Ambient;
uniform vec3 u_CameraPos;
out vec4 o_Color;
vec4 SampleMain() {
    vec4 t = texture(u_MainTex, v_UV);
    return u_AlphaTexture > 0.5 ? vec4(1.0, 1.0, 1.0, t.r) : t;
}
void main() {
#if defined(LIT)
    vec4 c = SampleMain() * u_Color * v_Color;
    if (u_HasAfter > 0.5) {
        vec4 a = texture(u_AfterTex, v_UV2);
        c.rgb = mix(c.rgb, a.rgb * u_Color.rgb, a.a);
    }
    float ndl = 1.0;
    if (dot(v_Normal, v_Normal) > 1e-6) ndl = max(dot(normalize(v_Normal), -u_LightDir), 0.0);
    c.rgb *= u_Ambient + u_LightColor * ndl;
    o_Color = c;
#elif defined(XRAY)
    vec3 n = dot(v_Normal, v_Normal) > 1e-6 ? normalize(v_Normal) : vec3(0.0, 1.0, 0.0);
    vec3 toEye = normalize(u_CameraPos - v_WorldPos);
    float rim = 1.0 - abs(dot(n, toEye));
    o_Color = vec4(u_Color.rgb, u_Color.a * clamp(0.25 + 0.75 * rim * rim, 0.0, 1.0));
#elif defined(OUTLINE)
    o_Color = u_Color;
#else
    o_Color = SampleMain() * u_Color * v_Color;
#endif
}
)";

// Uniform locations of one linked variant. A uniform the variant does not use stays at -1, and GL
// silently ignores a write to -1, so UseProgram can send the same set to whichever variant is
// current.
struct ProgramInfo {
    GLuint id = 0;
    GLint viewProj = -1, mainST = -1, afterST = -1, outlineNdc = -1, outlineCenter = -1,
          viewportPx = -1;
    GLint mainTex = -1, afterTex = -1, hasAfter = -1, alphaTexture = -1;
    GLint color = -1, lightDir = -1, lightColor = -1, ambient = -1, cameraPos = -1;
};

// The GL copy of one Mesh. The weak pointer lets the Mesh die while its copy is cached;
// CollectGarbage later finds the expired entry and frees the buffers.
struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint32_t version = 0;
    bool valid = false;
    GLuint vao = 0, vbo = 0, ebo = 0;
    // Enabled arrays are state of the vertex array object, so this is remembered per mesh, and
    // DrawMesh switches them only when the kind of draw changes.
    bool instanceArrays = false; // whether attributes 4..7 read the instance buffer
    size_t indexCount = 0;
    std::vector<SubMesh> submeshes;
};

// The GL copy of one Texture, held weakly like GpuMesh. An id of 0 with a matching version means
// the pixels were rejected, and TextureFor answers with the white texture.
struct GpuTexture {
    std::weak_ptr<Texture> source;
    uint32_t version = 0;
    GLuint id = 0;
};

// Returns the shader name, or 0 with the driver's log in *error, so error must not be null. The
// failed shader is deleted here and the caller has nothing to release.
GLuint Compile(GLenum type, const std::string& source, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        *error = log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Inserts "#define NAME" after the version line.
std::string WithDefine(const char* source, const char* define) {
    std::string s = source;
    // The define has to follow the version line, since nothing but comments and blanks may precede
    // #version. In "#version 300 es" the newline is at index 15, so the define goes in at 16. A
    // null define returns the source unchanged.
    size_t eol = s.find('\n');
    if (define) s.insert(eol + 1, std::string("#define ") + define + "\n");
    return s;
}

// Compiles both stages with the same define and links them. `out` is written only after a
// successful link, so a failed build leaves its id at 0 and Shutdown skips it.
bool BuildProgram(const char* define, ProgramInfo& out, std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, WithDefine(VERTEX_COMMON, define), error);
    if (!vs) return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, WithDefine(FRAGMENT_COMMON, define), error);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only flags it: the program keeps it until the program itself is
    // deleted, so no shader names need to be stored.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        *error = log;
        glDeleteProgram(p);
        return false;
    }
    out.id = p;
    out.viewProj = glGetUniformLocation(p, "u_ViewProj");
    out.mainST = glGetUniformLocation(p, "u_MainST");
    out.afterST = glGetUniformLocation(p, "u_AfterST");
    out.outlineNdc = glGetUniformLocation(p, "u_OutlineNdc");
    out.outlineCenter = glGetUniformLocation(p, "u_OutlineCenter");
    out.viewportPx = glGetUniformLocation(p, "u_ViewportPx");
    out.mainTex = glGetUniformLocation(p, "u_MainTex");
    out.afterTex = glGetUniformLocation(p, "u_AfterTex");
    out.hasAfter = glGetUniformLocation(p, "u_HasAfter");
    out.alphaTexture = glGetUniformLocation(p, "u_AlphaTexture");
    out.color = glGetUniformLocation(p, "u_Color");
    out.lightDir = glGetUniformLocation(p, "u_LightDir");
    out.lightColor = glGetUniformLocation(p, "u_LightColor");
    out.ambient = glGetUniformLocation(p, "u_Ambient");
    out.cameraPos = glGetUniformLocation(p, "u_CameraPos");
    // Sampler uniforms are kept by the program, so the units are set once here: main texture on 0,
    // after texture on 1. glUniform1i acts on the program in use, hence the glUseProgram first.
    // UseProgram must bind to these same units.
    glUseProgram(p);
    glUniform1i(out.mainTex, 0);
    glUniform1i(out.afterTex, 1);
    return true;
}

// The surfaceless display is one per process: every device shares it and the last one to go
// terminates it (terminating it earlier would pull the contexts from under the others).
EGLDisplay g_Display = EGL_NO_DISPLAY;
int g_DisplayUsers = 0;
// Windows share GLFW in the same way: the first starts it and the last one destroyed terminates
// it.
int g_GlfwUsers = 0;

// Interleaved vertex of a static mesh: position, normal, uv, colour.
constexpr GLsizei MESH_STRIDE = 12 * sizeof(float);

} // namespace

// Everything a device owns. It lives on the heap and its address must not change, because the GLFW
// window keeps a raw pointer to it for the callbacks.
struct GLDevice::Impl {
    // Context: one of the two.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLFWwindow* window = nullptr;
    WindowCallbacks callbacks;

    // Indexed by the integer value of DrawState::program, in the order of the defines list in
    // InitResources.
    ProgramInfo programs[4];
    GLuint whiteTexture = 0;
    GLuint instanceBuffer = 0;
    // Size of the instance buffer's store in bytes, not in matrices.
    size_t instanceCapacity = 0;
    GLuint dynVao = 0, dynVbo = 0, dynEbo = 0;
    GLuint alphaTex = 0;
    // Identity, version and size of the atlas now held in alphaTex. The pointer is only compared
    // with later ones, not followed.
    const AlphaTexture* alphaSource = nullptr;
    uint32_t alphaVersion = 0;
    int alphaW = 0, alphaH = 0;

    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    // Size of the offscreen target in pixels, at least 1 by 1 once EnsureTarget has run. The
    // viewport, the outline width, the blit and the readback are all taken from it.
    int targetW = 0, targetH = 0;

    Mat4 viewProj{1.0f};
    Vec3 cameraPos{0.0f};
    Vec3 lightDir{0.0f, -1.0f, 0.0f};
    Vec3 lightColor{1.0f};
    Vec3 ambient{0.4f};
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    DeviceStats stats;
    // The program last bound by UseProgram. It starts at 0, so the first draw binds its program
    // whatever BuildProgram left in use.
    GLuint currentProgram = 0;
    GLObjectCounts live;

    // Bytes of every live buffer and texture by GL name, and their totals.
    MemoryLedger::Gpu ownMemory;
    // Points at the device's own totals unless the options supply a ledger. A supplied one is not
    // owned and must outlive the device, because Shutdown still subtracts from it.
    MemoryLedger::Gpu* memory = &ownMemory;
    std::unordered_map<GLuint, uint64_t> bufferBytes;
    std::unordered_map<GLuint, uint64_t> textureBytes;

    // (Re)allocates the store of buffer `id`, bound to `target`, and counts it.
    void BufferData(GLenum target, GLuint id, size_t bytes, const void* data, GLenum usage) {
        glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
        // A buffer not seen before reads as 0 here, so one formula serves first allocation and
        // regrowth. Growing from 6400 to 12800 bytes takes the old 6400 off the total and adds
        // 12800.
        uint64_t& n = bufferBytes[id];
        memory->buffers = memory->buffers - n + bytes;
        n = bytes;
    }
    // Takes the buffer's bytes off the total, deletes it and zeroes the caller's name, so a second
    // call on the same name does nothing.
    void DeleteBuffer(GLuint& id) {
        if (!id) return;
        if (auto it = bufferBytes.find(id); it != bufferBytes.end()) {
            memory->buffers -= it->second;
            bufferBytes.erase(it);
        }
        DeleteBuffers(1, &id);
        id = 0;
    }
    // Counts the image just given to texture `id`: its base level, and a third more for the
    // mipmap chain when it has one.
    void CountTexture(GLuint id, size_t baseBytes, bool mipmapped) {
        // Each mip level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... tends
        // to 1/3. A 256 by 256 RGBA image counts as 262144 + 87381 = 349525 bytes.
        const uint64_t bytes = mipmapped ? baseBytes + baseBytes / 3 : baseBytes;
        uint64_t& n = textureBytes[id];
        memory->textures = memory->textures - n + bytes;
        n = bytes;
    }
    void DeleteTexture(GLuint& id) {
        if (!id) return;
        if (auto it = textureBytes.find(id); it != textureBytes.end()) {
            memory->textures -= it->second;
            textureBytes.erase(it);
        }
        DeleteTextures(1, &id);
        id = 0;
    }

    // Create may already have called Shutdown after a failed start. The second call finds no
    // context, window or display and changes nothing.
    ~Impl() { Shutdown(); }

    // Every GL object is made and deleted through these, so `live` counts what exists. GL
    // ignores the name 0 on delete; so do the counts.
    static int64_t NonZero(GLsizei n, const GLuint* ids) {
        int64_t k = 0;
        for (GLsizei i = 0; i < n; ++i) k += ids[i] != 0;
        return k;
    }
    void GenBuffers(GLsizei n, GLuint* ids) {
        glGenBuffers(n, ids);
        live.buffers += n;
    }
    void DeleteBuffers(GLsizei n, const GLuint* ids) {
        live.buffers -= NonZero(n, ids);
        glDeleteBuffers(n, ids);
    }
    void GenTextures(GLsizei n, GLuint* ids) {
        glGenTextures(n, ids);
        live.textures += n;
    }
    void DeleteTextures(GLsizei n, const GLuint* ids) {
        live.textures -= NonZero(n, ids);
        glDeleteTextures(n, ids);
    }
    void GenVertexArrays(GLsizei n, GLuint* ids) {
        glGenVertexArrays(n, ids);
        live.vertexArrays += n;
    }
    void DeleteVertexArrays(GLsizei n, const GLuint* ids) {
        live.vertexArrays -= NonZero(n, ids);
        glDeleteVertexArrays(n, ids);
    }
    void DeleteProgram(GLuint id) {
        live.programs -= id != 0;
        glDeleteProgram(id);
    }

    // Several viewers may draw on one thread: each call starts by making its own context current.
    void MakeCurrent() {
        // The current context is checked first because switching is costly and usually needless
        // when a single device draws on the thread.
        if (window) {
            if (glfwGetCurrentContext() != window) glfwMakeContextCurrent(window);
        } else if (context != EGL_NO_CONTEXT && eglGetCurrentContext() != context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
        }
    }

    void Shutdown() {
        // With neither context nor window there are no GL objects to delete, but a headless start
        // that failed late may still hold its share of the display.
        if (context == EGL_NO_CONTEXT && !window) {
            ReleaseDisplay();
            return;
        }
        // Object names mean something only inside their own context, so it must be current before
        // the deletes, and the context or window has to go after them.
        MakeCurrent();
        for (auto& [k, m] : meshes) FreeMesh(m);
        meshes.clear();
        for (auto& [k, t] : textures) DeleteTexture(t.id);
        textures.clear();
        for (auto& p : programs)
            if (p.id) DeleteProgram(p.id);
        DeleteBuffer(instanceBuffer);
        DeleteBuffer(dynVbo);
        DeleteBuffer(dynEbo);
        DeleteVertexArrays(1, &dynVao);
        DeleteTexture(whiteTexture);
        DeleteTexture(alphaTex);
        live.framebuffers -= NonZero(1, &fbo);
        glDeleteFramebuffers(1, &fbo);
        GLuint rbs[] = {colorRb, depthRb};
        live.renderbuffers -= NonZero(2, rbs);
        glDeleteRenderbuffers(2, rbs);
        memory->target = 0;
        if (window) {
            glfwDestroyWindow(window);
            window = nullptr;
            if (--g_GlfwUsers == 0) glfwTerminate();
        }
        if (context != EGL_NO_CONTEXT) {
            // EGL puts off destroying a context while it is current on a thread, so it is released
            // first.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
            context = EGL_NO_CONTEXT;
        }
        ReleaseDisplay();
    }

    void ReleaseDisplay() {
        if (display == EGL_NO_DISPLAY) return;
        // Clearing the member first makes a repeated call harmless, so a device gives back its
        // share once. The EGL call below therefore uses g_Display.
        display = EGL_NO_DISPLAY;
        if (--g_DisplayUsers == 0) {
            eglTerminate(g_Display);
            g_Display = EGL_NO_DISPLAY;
        }
    }

    bool InitHeadless(std::string* error) {
        // An EGL extension function has to be fetched at run time. The plain eglGetDisplay has no
        // parameter for choosing the surfaceless platform.
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            *error = "EGL has no eglGetPlatformDisplayEXT";
            return false;
        }
        // Surfaceless: no display server needed, drawing goes into framebuffer objects.
        if (g_DisplayUsers == 0) {
            g_Display =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (g_Display == EGL_NO_DISPLAY || !eglInitialize(g_Display, nullptr, nullptr)) {
                g_Display = EGL_NO_DISPLAY;
                *error = "no surfaceless EGL display";
                return false;
            }
        }
        // The share is taken before the steps that can still fail. Their early returns need no
        // cleanup, because Create calls Shutdown, which gives it back through `display`.
        ++g_DisplayUsers;
        display = g_Display;
        // The config must claim pbuffer support or the surfaceless platform offers none.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES3_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count == 0) {
            *error = "no EGL config for OpenGL ES 3";
            return false;
        }
        // eglCreateContext makes a context for the API bound on this thread, so this must come
        // before it.
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                         EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            *error = "eglCreateContext failed";
            return false;
        }
        // No draw or read surface is given: a surfaceless context has no default framebuffer, and
        // drawing needs the framebuffer object from EnsureTarget.
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            *error = "eglMakeCurrent failed";
            return false;
        }
        return true;
    }

    static Impl* From(GLFWwindow* w) { return static_cast<Impl*>(glfwGetWindowUserPointer(w)); }

    // Opens the window with an OpenGL ES 3.0 context made through EGL and hooks up its events. On
    // failure the GLFW share is given back here, since Shutdown returns it only for an existing
    // window.
    bool InitWindow(const DeviceOptions& options, std::string* error) {
        if (g_GlfwUsers == 0 && !glfwInit()) {
            *error = "GLFW could not start (no display?)";
            return false;
        }
        ++g_GlfwUsers;
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        // GLFW rejects sizes below 1, so zero or negative options become 1.
        window = glfwCreateWindow(std::max(options.width, 1), std::max(options.height, 1),
                                  options.title.c_str(), nullptr, nullptr);
        if (!window) {
            if (--g_GlfwUsers == 0) glfwTerminate();
            *error = "GLFW could not open a window";
            return false;
        }
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0); // the frame loop paces itself
        // The callbacks below have no captures, as GLFW takes plain function pointers. They get
        // back to this object through the user pointer.
        glfwSetWindowUserPointer(window, this);
        glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
            Impl* self = From(w);
            if (!self->callbacks.mouseButton) return;
            // The button event carries no position, so the cursor is asked for and converted. The
            // callback receives true for a press and false for a release.
            double x = 0, y = 0;
            self->CursorPixels(x, y);
            self->callbacks.mouseButton(button, action == GLFW_PRESS, x, y);
        });
        // The position GLFW passes is ignored in favour of CursorPixels, so moves and clicks
        // report in the same framebuffer coordinates.
        glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) {
            Impl* self = From(w);
            if (!self->callbacks.mouseMove) return;
            double x = 0, y = 0;
            self->CursorPixels(x, y);
            self->callbacks.mouseMove(x, y);
        });
        glfwSetScrollCallback(window, [](GLFWwindow* w, double dx, double dy) {
            Impl* self = From(w);
            if (self->callbacks.scroll) self->callbacks.scroll(dx, dy);
        });
        glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
            Impl* self = From(w);
            // A minimised window can report a 0 by 0 framebuffer; such sizes are not passed on.
            if (self->callbacks.resize && width > 0 && height > 0)
                self->callbacks.resize(width, height);
        });
        return true;
    }

    // GLFW reports the cursor from the top-left in window units; the engine wants framebuffer
    // pixels from the bottom-left.
    void CursorPixels(double& x, double& y) const {
        double cx = 0, cy = 0;
        glfwGetCursorPos(window, &cx, &cy);
        int ww = 1, wh = 1, fw = 1, fh = 1;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        // On high-density screens the framebuffer is larger than the window. With an 800 by 600
        // window and a 1600 by 1200 framebuffer the scale is 2, and a cursor at (100, 50) becomes
        // x = 200, y = 1200 - 100 = 1100.
        const double sx = ww > 0 ? static_cast<double>(fw) / ww : 1.0;
        const double sy = wh > 0 ? static_cast<double>(fh) / wh : 1.0;
        x = cx * sx;
        y = fh - cy * sy;
    }

    // Builds what the draws share: the programs, the white fallback texture, the instance buffer
    // and the vertex layout for DrawDynamic. The context must already be current. On failure
    // Shutdown frees whatever was made so far.
    bool InitResources(std::string* error) {
        // The order is a contract: UseProgram indexes `programs` with DrawState::program as an
        // integer, so reordering this list swaps the looks.
        static const char* defines[] = {"LIT", nullptr, "XRAY", "OUTLINE"};
        for (int i = 0; i < 4; ++i) {
            std::string e;
            if (!BuildProgram(defines[i], programs[i], &e)) {
                *error = std::string("shader program failed to build: ") + e;
                return false;
            }
            ++live.programs;
        }
        // A single white texel stands in for a missing texture. Multiplying by it changes nothing,
        // so the shaders need no untextured variant.
        GenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        const uint8_t white[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        CountTexture(whiteTexture, 4, false);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GenBuffers(1, &instanceBuffer);
        GenVertexArrays(1, &dynVao);
        GenBuffers(1, &dynVbo);
        GenBuffers(1, &dynEbo);
        // The layout is recorded once in this vertex array. The normal and the model matrix stay
        // disabled in it, and DrawDynamic supplies them as constants.
        glBindVertexArray(dynVao);
        glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
        const GLsizei stride = sizeof(DynamicVertex);
        glEnableVertexAttribArray(ATTR_POSITION);
        glVertexAttribPointer(ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(DynamicVertex, position)));
        glEnableVertexAttribArray(ATTR_UV);
        glVertexAttribPointer(ATTR_UV, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(DynamicVertex, uv)));
        glEnableVertexAttribArray(ATTR_COLOR);
        glVertexAttribPointer(ATTR_COLOR, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offsetof(DynamicVertex, color)));
        // The element buffer binding belongs to the bound vertex array, so it is made before
        // unbinding; DrawDynamic then gets it back with dynVao.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynEbo);
        glBindVertexArray(0);
        glFrontFace(GL_CW); // meshes wind clockwise seen from the front
        // GL assumes rows padded to 4 bytes by default. One-byte atlas rows are tightly packed, so
        // a 5-pixel row would be read as 8 bytes and the image would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        return true;
    }

    void FreeMesh(GpuMesh& m) {
        if (m.vao) DeleteVertexArrays(1, &m.vao);
        DeleteBuffer(m.vbo);
        DeleteBuffer(m.ebo);
        m.vao = 0;
    }

    // Returns the GL copy of a mesh, uploading it when it is new or its version changed, or null
    // when its data is invalid. The pointer stays good while other meshes are added, since
    // unordered_map does not move its elements, until CollectGarbage erases the entry.
    GpuMesh* MeshFor(const std::shared_ptr<Mesh>& mesh) {
        GpuMesh& g = meshes[mesh.get()];
        // A different Mesh at a recycled address reads as expired/different here.
        const bool same = !g.source.expired() && g.source.lock() == mesh;
        // A rejected mesh also matches here. It returns null at once and its error is logged once
        // per version instead of on each draw.
        if (same && g.version == mesh->version && (g.vao || !g.valid))
            return g.valid ? &g : nullptr;
        FreeMesh(g);
        g.source = mesh;
        g.version = mesh->version;
        // Set back to true only at the very end, so the early returns below leave the entry marked
        // as rejected for this version.
        g.valid = false;
        g.instanceArrays = false;
        const Mesh& m = *mesh;
        const size_t n = m.positions.size();
        // Indices are checked before they reach GL, which would otherwise read past the vertex
        // buffer. With 4 vertices the highest valid index is 3.
        for (uint32_t i : m.indices) {
            if (i >= n) {
                Log::Error("Mesh " + m.name + " has an index out of range (" + std::to_string(i) +
                           " of " + std::to_string(n) + " vertices); not drawn");
                return nullptr;
            }
        }
        for (const SubMesh& s : m.submeshes) {
            // The sum is made in 64 bits: a start of 4294967295 plus a count of 2 would wrap to 1
            // in 32 bits and pass the test.
            if (static_cast<uint64_t>(s.indexStart) + s.indexCount > m.indices.size()) {
                Log::Error("Mesh " + m.name + " has a submesh outside its index list; not drawn");
                return nullptr;
            }
        }
        std::vector<float> data(n * 12);
        // Positions set the vertex count; shorter attribute lists are filled up. The defaults are
        // neutral in the shaders: a zero normal counts as fully lit and a white colour leaves the
        // texture as it is.
        for (size_t i = 0; i < n; ++i) {
            float* d = &data[i * 12];
            const Vec3& p = m.positions[i];
            const Vec3 nn = i < m.normals.size() ? m.normals[i] : Vec3(0.0f);
            const Vec2 uv = i < m.uvs.size() ? m.uvs[i] : Vec2(0.0f);
            const Vec4 c = i < m.colors.size() ? m.colors[i] : Vec4(1.0f);
            d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = nn.x, d[4] = nn.y, d[5] = nn.z;
            d[6] = uv.x, d[7] = uv.y, d[8] = c.r, d[9] = c.g, d[10] = c.b, d[11] = c.a;
        }
        GenVertexArrays(1, &g.vao);
        GenBuffers(1, &g.vbo);
        GenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        BufferData(GL_ARRAY_BUFFER, g.vbo, data.size() * sizeof(float), data.data(),
                   GL_STATIC_DRAW);
        const GLuint attrs[] = {ATTR_POSITION, ATTR_NORMAL, ATTR_UV, ATTR_COLOR};
        const GLint sizes[] = {3, 3, 2, 4};
        // Offsets in floats within the 12-float vertex: the uv starts at 6, after three for
        // position and three for normal, and the colour at 8. They must match the packing loop
        // above and MESH_STRIDE.
        const size_t offsets[] = {0, 3, 6, 8};
        for (int i = 0; i < 4; ++i) {
            glEnableVertexAttribArray(attrs[i]);
            glVertexAttribPointer(attrs[i], sizes[i], GL_FLOAT, GL_FALSE, MESH_STRIDE,
                                  reinterpret_cast<void*>(offsets[i] * sizeof(float)));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        BufferData(GL_ELEMENT_ARRAY_BUFFER, g.ebo, m.indices.size() * sizeof(uint32_t),
                   m.indices.data(), GL_STATIC_DRAW);
        // Instance matrices come from the shared instance buffer when drawn instanced.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        // A mat4 attribute is fed as four vec4 columns, each advancing once per instance because
        // of the divisor. The arrays stay disabled until the first instanced draw. The pointers
        // remain valid when the instance buffer grows, since BufferData keeps its name.
        for (GLuint c = 0; c < 4; ++c) {
            glVertexAttribPointer(ATTR_MODEL + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                                  reinterpret_cast<void*>(c * sizeof(Vec4)));
            glVertexAttribDivisor(ATTR_MODEL + c, 1);
        }
        glBindVertexArray(0);
        g.indexCount = m.indices.size();
        g.submeshes = m.submeshes;
        // A mesh without submeshes gets one that covers its whole index list, so submesh 0 can be
        // drawn either way.
        if (g.submeshes.empty())
            g.submeshes.push_back({0, static_cast<uint32_t>(m.indices.size())});
        g.valid = true;
        return &g;
    }

    // Returns a texture name to bind, uploading when the image is new or its version changed. A
    // null slot, an empty pointer or invalid pixels give the white texture. An upload leaves the
    // texture bound on the active unit, so callers bind what they need afterwards.
    GLuint TextureFor(const std::shared_ptr<Texture>* slot) {
        if (!slot || !*slot) return whiteTexture;
        const std::shared_ptr<Texture>& tex = *slot;
        GpuTexture& g = textures[tex.get()];
        const bool same = !g.source.expired() && g.source.lock() == tex;
        // Matching versions skip the pixels altogether, which is why Trim may empty them after an
        // upload.
        if (same && g.version == tex->version) return g.id ? g.id : whiteTexture;
        g.source = tex;
        g.version = tex->version;
        // Clamping to 0 before the cast keeps a negative size from turning into a huge unsigned
        // number. A 2 by 3 image must hold 2 * 3 * 4 = 24 bytes.
        const size_t expected = static_cast<size_t>(std::max(tex->width, 0)) *
                                static_cast<size_t>(std::max(tex->height, 0)) * 4;
        if (tex->width <= 0 || tex->height <= 0 || tex->pixels.size() != expected) {
            Log::Error("Texture " + tex->name + " has no valid pixels; drawn white");
            // Drops the copy of the previous version. With id 0 and the version already recorded,
            // later draws use white without logging again.
            DeleteTexture(g.id);
            return whiteTexture;
        }
        // A changed image reuses its texture name and only replaces the store; CountTexture then
        // swaps the old size for the new one.
        if (!g.id) GenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        // Texture rows run top-down; GL's first row is v = 0, the bottom of the image.
        std::vector<uint8_t> flipped(expected);
        const size_t row = static_cast<size_t>(tex->width) * 4;
        for (int y = 0; y < tex->height; ++y)
            std::memcpy(&flipped[static_cast<size_t>(y) * row],
                        &tex->pixels[static_cast<size_t>(tex->height - 1 - y) * row], row);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, flipped.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        CountTexture(g.id, expected, true);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return g.id;
    }

    // Keeps a single GL texture for the atlas drawn last, so switching to another atlas uploads
    // again. A missing or wrongly sized atlas gives the white texture, whose red channel reads as
    // full coverage.
    GLuint AlphaTextureFor(const AlphaTexture* a) {
        if (!a || a->width <= 0 || a->height <= 0 ||
            a->pixels.size() != static_cast<size_t>(a->width) * static_cast<size_t>(a->height))
            return whiteTexture;
        if (!alphaTex) GenTextures(1, &alphaTex);
        glBindTexture(GL_TEXTURE_2D, alphaTex);
        if (alphaSource != a || alphaVersion != a->version || alphaW != a->width ||
            alphaH != a->height) {
            // The atlas is stored as the caller lays it out; its UVs address rows as stored.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a->width, a->height, 0, GL_RED, GL_UNSIGNED_BYTE,
                         a->pixels.data());
            CountTexture(alphaTex, a->pixels.size(), false);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            alphaSource = a;
            alphaVersion = a->version;
            alphaW = a->width;
            alphaH = a->height;
        }
        return alphaTex;
    }

    // Sets the complete depth, colour, cull, blend and stencil state for a draw, so nothing leaks
    // from the draw before and callers need no order among states.
    void ApplyState(const DrawState& s) {
        if (s.depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
        const GLboolean c = s.colorWrite ? GL_TRUE : GL_FALSE;
        glColorMask(c, c, c, c);
        if (s.cull == Cull::Back) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        } else {
            glDisable(GL_CULL_FACE);
        }
        switch (s.blend) {
        case Blend::Off: glDisable(GL_BLEND); break;
        case Blend::Alpha:
            glEnable(GL_BLEND);
            // Colour blends by alpha; the target's alpha accumulates coverage.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
            break;
        case Blend::Additive:
            glEnable(GL_BLEND);
            // Adds the source colour weighted by its alpha and leaves the target's alpha as it
            // was. A source of 0.8 at alpha 0.5 adds 0.4.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        }
        switch (s.stencil) {
        case StencilMode::Off: glDisable(GL_STENCIL_TEST); break;
        // Writes 1 where the fragment passes the depth test, and leaves the stencil alone where it
        // fails. With depthTest off, all covered pixels are marked.
        case StencilMode::Mark:
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_ALWAYS, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glStencilMask(0xFF);
            break;
        // Draws only where Mark has not written 1, so the marking draw has to come first. The zero
        // mask keeps the marks intact, but it would also block a clear, so Clear restores it.
        case StencilMode::OutsideMark:
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            glStencilMask(0x00);
            break;
        }
    }

    // Binds the variant and sends it the camera, light and surface values. Uniforms belong to a
    // program, so they are sent on each call: a program left unused for a while would still hold
    // old values.
    const ProgramInfo& UseProgram(const DrawState& s, const Surface& surf, GLuint mainTex) {
        const ProgramInfo& p = programs[static_cast<int>(s.program)];
        if (currentProgram != p.id) {
            glUseProgram(p.id);
            currentProgram = p.id;
        }
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform4fv(p.color, 1, glm::value_ptr(surf.color));
        glUniform4fv(p.mainST, 1, glm::value_ptr(surf.mainST));
        glUniform4fv(p.afterST, 1, glm::value_ptr(surf.afterST));
        // Clip space is 2 units wide across the target, so n pixels are 2n / width. A 3-pixel
        // outline on a 1200-pixel target is 0.005.
        const float px = targetW > 0 ? 2.0f * surf.outlinePixels / targetW : 0.0f;
        const float py = targetH > 0 ? 2.0f * surf.outlinePixels / targetH : 0.0f;
        glUniform2f(p.outlineNdc, px, py);
        glUniform3fv(p.outlineCenter, 1, glm::value_ptr(surf.outlineCenter));
        glUniform2f(p.viewportPx, static_cast<float>(targetW), static_cast<float>(targetH));
        glUniform3fv(p.lightDir, 1, glm::value_ptr(lightDir));
        glUniform3fv(p.lightColor, 1, glm::value_ptr(lightColor));
        glUniform3fv(p.ambient, 1, glm::value_ptr(ambient));
        glUniform3fv(p.cameraPos, 1, glm::value_ptr(cameraPos));
        glUniform1f(p.alphaTexture, surf.alphaTexture ? 1.0f : 0.0f);
        // Unit 1 goes first and unit 0 is active again at the end, so later texture uploads bind
        // there. TextureFor may upload and bind here, which touches unit 1 alone.
        glActiveTexture(GL_TEXTURE1);
        const bool hasAfter = surf.afterTex && *surf.afterTex;
        glBindTexture(GL_TEXTURE_2D, hasAfter ? TextureFor(surf.afterTex) : whiteTexture);
        glUniform1f(p.hasAfter, hasAfter ? 1.0f : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, mainTex);
        return p;
    }

    // Makes the offscreen target, or gives it new storage when the size changes. The old contents
    // are lost on a resize. Sizes below 1 become 1, so the target is never empty.
    void EnsureTarget(int w, int h) {
        w = std::max(w, 1);
        h = std::max(h, 1);
        if (fbo && w == targetW && h == targetH) return;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &colorRb);
            glGenRenderbuffers(1, &depthRb);
            live.framebuffers += 1;
            live.renderbuffers += 2;
        }
        glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthRb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("Offscreen render target is incomplete");
        targetW = w;
        targetH = h;
        // Eight bytes per pixel: four for RGBA8 and four for 24-bit depth with 8-bit stencil. At
        // 1920 by 1080 that is 16588800 bytes.
        memory->target = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 8;
    }
};

GLDevice::GLDevice(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}
GLDevice::~GLDevice() = default;

// Returns null on failure with the reason in *error, after undoing whatever part of the start had
// succeeded. A null error is allowed and is pointed at a local string, so the start-up code can
// write without checking.
std::unique_ptr<GLDevice> GLDevice::Create(const DeviceOptions& options, std::string* error) {
    std::string local;
    if (!error) error = &local;
    auto impl = std::make_unique<Impl>();
    // The ledger must be chosen before InitResources makes the first counted texture, or the
    // totals would be split between two ledgers.
    if (options.memory) impl->memory = options.memory;
    const bool ok = options.window ? impl->InitWindow(options, error) : impl->InitHeadless(error);
    if (!ok) {
        impl->Shutdown();
        return nullptr;
    }
    if (!impl->InitResources(error)) {
        impl->Shutdown();
        return nullptr;
    }
    return std::unique_ptr<GLDevice>(new GLDevice(std::move(impl)));
}

bool GLDevice::HasWindow() const { return m_Impl->window != nullptr; }
bool GLDevice::WindowShouldClose() const {
    // A device without a window answers false, so a loop waiting on this needs some other reason
    // to end.
    return m_Impl->window && glfwWindowShouldClose(m_Impl->window);
}
void GLDevice::PollEvents() {
    if (m_Impl->window) glfwPollEvents();
}
// Replaces the whole set; an empty member turns that event off, since the handlers test for it.
// Events arrive while PollEvents runs.
void GLDevice::SetWindowCallbacks(WindowCallbacks callbacks) {
    m_Impl->callbacks = std::move(callbacks);
}

std::string GLDevice::Description() const {
    m_Impl->MakeCurrent();
    auto str = [](GLenum e) {
        const GLubyte* s = glGetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
    };
    return str(GL_RENDERER) + ", " + str(GL_VERSION);
}

// Starts a frame: makes the context current, fits the target to the size and selects it for
// drawing. EnsureTarget returns early when the size is unchanged, so the framebuffer is bound here
// as well.
void GLDevice::BeginFrame(int width, int height) {
    m_Impl->MakeCurrent();
    m_Impl->EnsureTarget(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Impl->fbo);
    glViewport(0, 0, m_Impl->targetW, m_Impl->targetH);
    // The scissor also cuts glClear, so one left from earlier drawing would leave part of the
    // target uncleared.
    glDisable(GL_SCISSOR_TEST);
}

// glClear obeys the write masks, and the last draw may have turned them off. They are opened here
// for the buffers being cleared, and ApplyState sets them again before the next draw.
void GLDevice::Clear(const Vec4& color, bool clearColor, bool clearDepthStencil) {
    GLbitfield bits = 0;
    if (clearColor) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearDepthStencil) {
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearDepthf(1.0f);
        glClearStencil(0);
        bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
}

void GLDevice::SetCamera(const Mat4& view, const Mat4& projection, const Vec3& cameraPosition) {
    // Column vectors multiply from the right, so the view is applied to a world point first. The
    // product is stored and reaches GL with the next draw, so a change affects later draws only.
    m_Impl->viewProj = projection * view;
    m_Impl->cameraPos = cameraPosition;
}

void GLDevice::SetLight(const Vec3& direction, const Vec3& color, const Vec3& ambient) {
    // The shader takes a dot product with this vector, so it has to be of length 1. It points the
    // way the light travels, and LIT negates it. The direction must not be zero.
    m_Impl->lightDir = glm::normalize(direction);
    m_Impl->lightColor = color;
    m_Impl->ambient = ambient;
}

// Limits drawing to a rectangle in target pixels from the bottom-left. A negative width switches
// the limit off, while a width of 0 keeps it on and lets nothing through.
void GLDevice::SetScissor(int x, int y, int w, int h) {
    if (w < 0) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, std::max(w, 0), std::max(h, 0));
}

// Draws one submesh once per matrix in `models`, either with one instanced call or with one call
// per matrix. Returns false for a missing or rejected mesh, a submesh that does not exist or a
// count of 0. `models` must hold `count` matrices.
bool GLDevice::DrawMesh(const std::shared_ptr<Mesh>& mesh, size_t submesh, const DrawState& state,
                        const Surface& surface, const Mat4* models, size_t count, bool instanced) {
    if (!mesh || count == 0) return false;
    Impl& d = *m_Impl;
    GpuMesh* g = d.MeshFor(mesh);
    if (!g || submesh >= g->submeshes.size()) return false;
    const SubMesh& sub = g->submeshes[submesh];
    // An empty submesh is valid and has nothing to draw, so this counts as success and leaves the
    // statistics alone.
    if (sub.indexCount == 0) return true;
    const GLuint tex = d.TextureFor(surface.mainTex);
    d.ApplyState(state);
    d.UseProgram(state, surface, tex);
    glBindVertexArray(g->vao);
    // With an element buffer bound, GL takes this pointer as a byte offset. Indices are 4 bytes,
    // so a submesh starting at index 36 begins at byte 144.
    const void* offset = reinterpret_cast<void*>(static_cast<uintptr_t>(sub.indexStart) * 4);
    if (instanced) {
        if (!g->instanceArrays) {
            for (GLuint c = 0; c < 4; ++c) glEnableVertexAttribArray(ATTR_MODEL + c);
            g->instanceArrays = true;
        }
        // The vertex array remembers the buffer behind each attribute but not the GL_ARRAY_BUFFER
        // binding itself, which the upload below needs.
        glBindBuffer(GL_ARRAY_BUFFER, d.instanceBuffer);
        const size_t bytes = count * sizeof(Mat4);
        // Grows by at least doubling, so slowly rising counts do not reallocate on each draw. With
        // 64-byte matrices, going from 100 to 101 needs 6464 bytes and allocates 12800. The store
        // is not shrunk here; Trim does that.
        if (bytes > d.instanceCapacity) {
            d.instanceCapacity = std::max(bytes, d.instanceCapacity * 2);
            d.BufferData(GL_ARRAY_BUFFER, d.instanceBuffer, d.instanceCapacity, nullptr,
                         GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), models);
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sub.indexCount), GL_UNSIGNED_INT,
                                offset, static_cast<GLsizei>(count));
        d.stats.drawCalls += 1;
    } else {
        // With the arrays off, attributes 4 to 7 take the constant values set below. Left on, they
        // would read the instance buffer and ignore those values.
        if (g->instanceArrays) {
            for (GLuint c = 0; c < 4; ++c) glDisableVertexAttribArray(ATTR_MODEL + c);
            g->instanceArrays = false;
        }
        for (size_t i = 0; i < count; ++i) {
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttrib4fv(ATTR_MODEL + c, glm::value_ptr(models[i][static_cast<int>(c)]));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sub.indexCount), GL_UNSIGNED_INT,
                           offset);
        }
        d.stats.drawCalls += count;
    }
    // Counts triangles for all copies: 36 indices drawn 10 times add 12 * 10 = 120. The draw call
    // count differs by path, 1 when instanced and 10 otherwise.
    d.stats.triangles += static_cast<uint64_t>(sub.indexCount / 3) * count;
    glBindVertexArray(0);
    return true;
}

// Draws geometry that is uploaded anew on each call and not cached. An alpha texture takes the
// place of the surface's main texture. Empty input draws nothing. Indices are not range-checked
// here, so they must stay below vertices.size().
void GLDevice::DrawDynamic(const std::vector<DynamicVertex>& vertices,
                           const std::vector<uint32_t>& indices, const DrawState& state,
                           const Surface& surface, const AlphaTexture* alphaTexture) {
    if (vertices.empty() || indices.empty()) return;
    Impl& d = *m_Impl;
    const GLuint tex =
        alphaTexture ? d.AlphaTextureFor(alphaTexture) : d.TextureFor(surface.mainTex);
    // The surface is copied so that the flag can be set for this draw without touching the
    // caller's. The flag makes the shader read red as alpha with white as colour.
    Surface surf = surface;
    if (alphaTexture) surf.alphaTexture = true;
    d.ApplyState(state);
    d.UseProgram(state, surf, tex);
    // Must be bound before the index upload: GL_ELEMENT_ARRAY_BUFFER refers to the bound vertex
    // array's buffer, and dynVao supplies dynEbo.
    glBindVertexArray(d.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.dynVbo);
    d.BufferData(GL_ARRAY_BUFFER, d.dynVbo, vertices.size() * sizeof(DynamicVertex),
                 vertices.data(), GL_STREAM_DRAW);
    d.BufferData(GL_ELEMENT_ARRAY_BUFFER, d.dynEbo, indices.size() * 4, indices.data(),
                 GL_STREAM_DRAW);
    // Dynamic geometry is already placed: identity model, no normal (unlit).
    const Mat4 identity(1.0f);
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttrib4fv(ATTR_MODEL + c, glm::value_ptr(identity[static_cast<int>(c)]));
    // Constant attribute values are state of the context, and DrawMesh overwrites the matrix ones,
    // so they are set again for each dynamic draw.
    glVertexAttrib3f(ATTR_NORMAL, 0.0f, 0.0f, 0.0f);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    d.stats.drawCalls += 1;
    d.stats.triangles += indices.size() / 3;
    glBindVertexArray(0);
}

// Ends the frame. Headless it just hands the commands to the driver without waiting; with a window
// it copies the target to the window and swaps. The offscreen image survives both, so ReadPixels
// works afterwards.
void GLDevice::EndFrame() {
    Impl& d = *m_Impl;
    // glBlitFramebuffer is cut by the scissor too, so a rectangle left on would show just a part
    // of the frame.
    glDisable(GL_SCISSOR_TEST);
    if (!d.window) {
        glFlush();
        return;
    }
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(d.window, &fw, &fh);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The target and window sizes may differ, for example during a resize; the image is then
    // stretched with linear filtering. Colour alone is copied.
    glBlitFramebuffer(0, 0, d.targetW, d.targetH, 0, 0, fw, fh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glfwSwapBuffers(d.window);
    // The blit left framebuffer 0 as the draw target; drawing after this point has to go offscreen
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
}

// Blocks until the GPU has carried out the commands issued so far, whereas EndFrame does not wait
// for them.
void GLDevice::Finish() {
    m_Impl->MakeCurrent();
    glFinish();
}

// Copies the target as tightly packed RGBA rows, resizing `rgba` to fit. Returns false and leaves
// the outputs untouched when no frame has been begun yet. GL finishes the pending drawing before
// it returns the pixels.
bool GLDevice::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    Impl& d = *m_Impl;
    if (!d.fbo) return false;
    d.MakeCurrent();
    width = d.targetW;
    height = d.targetH;
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw(row * static_cast<size_t>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL reads rows bottom-up; callers get them top-down.
    rgba.resize(raw.size());
    // Output row 0 comes from raw row height - 1: for a height of 3 the rows are taken in the
    // order 2, 1, 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&rgba[static_cast<size_t>(y) * row],
                    &raw[static_cast<size_t>(height - 1 - y) * row], row);
    return true;
}

int GLDevice::TargetWidth() const { return m_Impl->targetW; }
int GLDevice::TargetHeight() const { return m_Impl->targetH; }

// Frees the GL copies of meshes and textures whose owners are gone. Until it runs, those copies
// stay allocated, so a caller that creates and drops many meshes has to call it from time to time.
void GLDevice::CollectGarbage() {
    Impl& d = *m_Impl;
    d.MakeCurrent();
    for (auto it = d.meshes.begin(); it != d.meshes.end();) {
        if (it->second.source.expired()) {
            d.FreeMesh(it->second);
            // erase returns the next entry, so the loop advances in one branch or the other and
            // does not touch the erased iterator.
            it = d.meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = d.textures.begin(); it != d.textures.end();) {
        if (it->second.source.expired()) {
            d.DeleteTexture(it->second.id);
            it = d.textures.erase(it);
        } else {
            ++it;
        }
    }
}

// Gives back memory that can be rebuilt: dead copies, the pooled buffers and, on request, the
// pixels held in main memory for textures already uploaded.
void GLDevice::Trim(bool dropImageCopies) {
    CollectGarbage();
    Impl& d = *m_Impl;
    // The pooled buffers grow to the largest draw seen and keep that size; the next draw
    // makes them as large as it needs again.
    glBindBuffer(GL_ARRAY_BUFFER, d.instanceBuffer);
    d.BufferData(GL_ARRAY_BUFFER, d.instanceBuffer, 0, nullptr, GL_STREAM_DRAW);
    // Must go to 0 together with the store. Otherwise the next instanced draw would think the
    // buffer large enough and write into an empty one.
    d.instanceCapacity = 0;
    // Bound so that the element buffer resized below is dynEbo and not that of another vertex
    // array.
    glBindVertexArray(d.dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, d.dynVbo);
    d.BufferData(GL_ARRAY_BUFFER, d.dynVbo, 0, nullptr, GL_STREAM_DRAW);
    d.BufferData(GL_ELEMENT_ARRAY_BUFFER, d.dynEbo, 0, nullptr, GL_STREAM_DRAW);
    glBindVertexArray(0);
    if (!dropImageCopies) return;
    // A texture on the GPU is drawn from there; its pixels are read again only when its version
    // changes, and whoever changes it gives it new pixels.
    for (auto& [key, g] : d.textures) {
        std::shared_ptr<Texture> tex = g.source.lock();
        // Pixels are dropped only when the GL copy exists and is of the current version. A newer
        // version still waits for its upload and needs them.
        if (!tex || !g.id || g.version != tex->version) continue;
        tex->pixels.clear();
        // clear alone keeps the vector's capacity; this asks for the memory back. The Texture is
        // shared, so its other holders see empty pixels too.
        tex->pixels.shrink_to_fit();
    }
}

// The reference is to the ledger chosen in Create: the caller's if one was given, otherwise the
// device's own, which is valid only as long as the device.
const MemoryLedger::Gpu& GLDevice::Memory() const { return *m_Impl->memory; }

const DeviceStats& GLDevice::Stats() const { return m_Impl->stats; }
GLObjectCounts GLDevice::ObjectCounts() const { return m_Impl->live; }
// Resets the draw statistics alone; the object counts and memory totals describe what exists and
// carry on.
void GLDevice::ResetStats() { m_Impl->stats = {}; }

} // namespace orvex::gl
