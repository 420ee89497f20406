// The OpenGL half of the screen: image textures, and the frame's clears and quads, kept until
// the flip draws them, a run of quads sharing texture, blend mode and clip rectangle in one
// call, or leaves them undrawn when they are the very frame the window already shows. The game
// draws on a canvas of its own size: straight into the window where the window shows it at that
// size, and into a texture the flip scales into the window where it does not.
#include "platform/gl_backend.h"

#include <GL/gl.h>
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics_internal.h"

namespace {

struct Vertex {
    float x, y;
    float u, v;
    uint8_t r, g, b, a;
};
// Frames are compared byte for byte: no padding may hide between the fields.
static_assert(sizeof(Vertex) == 4 * sizeof(float) + 4);

// The clip rectangle in GL's bottom-left window coordinates.
struct Scissor {
    bool on = false;
    bool empty = false;  // a viewport with no area: nothing shows
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Scissor&) const = default;
};

// What the GL context is set to now, so unchanged state costs nothing.
struct Applied {
    unsigned texture = 0;  // 0: texturing off
    int blend = SOLIDBLEND;
    Scissor scissor;
};

// A step of a frame: a clear inside the scissor, or a run of quads, vertices first to
// first + count, drawn in one call.
struct Command {
    bool clear = false;
    unsigned texture = 0;  // 0: the plain colour
    int blend = SOLIDBLEND;
    Scissor scissor;
    int first = 0, count = 0;
    bool operator==(const Command&) const = default;
};

// All a frame asks of GL, in order.
struct Frame {
    std::vector<Command> commands;
    std::vector<Vertex> vertices;

    bool operator==(const Frame& other) const {
        return commands == other.commands && vertices.size() == other.vertices.size() &&
               (vertices.empty() ||
                std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(Vertex)) == 0);
    }
    void Clear() {
        commands.clear();
        vertices.clear();
    }
};

using GenerateMipmapFn = void (*)(GLenum);

// Framebuffer objects, from GL 3.0, its ARB extension or the older EXT one (same enums).
struct FramebufferFns {
    void (*gen)(GLsizei, GLuint*) = nullptr;
    void (*del)(GLsizei, const GLuint*) = nullptr;
    void (*bind)(GLenum, GLuint) = nullptr;
    void (*texture2D)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum (*status)(GLenum) = nullptr;
};

bool g_active = false;   // a screen is open: draw calls build frames
bool g_context = false;  // and a GL context draws them (not on the headless backend)
int g_canvasWidth = 0;   // the game's own pixels
int g_canvasHeight = 0;
int g_generation = -1;
// The canvas as a texture, for a window that shows it scaled; 0 where framebuffer objects are
// missing, and the frame is then drawn scaled straight into the window.
FramebufferFns g_fb;
GLuint g_canvas = 0;
GLuint g_canvasTexture = 0;

// Where the frame being drawn goes, chosen as its first command is drawn: nowhere yet, straight
// into the window, or into the canvas's texture.
enum class Target { None, Window, Canvas };
Target g_target = Target::None;
Target g_shownTarget = Target::None;  // where the last frame drawn went
// Where the canvas stands in what is drawn into, in its pixels, and that one's height (GL counts
// rows from the bottom): the letterbox in the window, or the whole canvas.
Letterbox g_place;
int g_targetHeight = 0;

Applied g_applied;
Frame g_frame;      // being built
Frame g_shown;      // the last frame drawn: what the window shows
size_t g_sent = 0;  // commands of g_frame already drawn, for a read of the screen or a texture's release
// The next frame is drawn even when it is the same as g_shown. Set from SDL's event watch.
std::atomic<bool> g_redraw{true};
// Headless texture numbers: the highest given, and those released, given again as a GL
// driver may.
unsigned g_headlessTextures = 0;
std::set<unsigned> g_freeHeadlessTextures;
int g_drawCalls = 0;
GenerateMipmapFn g_generateMipmap = nullptr;

Scissor ScissorFor(const DrawState& s) {
    Scissor sc;
    // 0 x 0 is the untouched state: the whole window.
    if (s.viewportW == 0 && s.viewportH == 0) return sc;
    // A crop that closed up shows nothing rather than everything.
    if (s.viewportW <= 0 || s.viewportH <= 0) {
        sc.empty = true;
        return sc;
    }
    bool wholeWindow = s.viewportX <= 0 && s.viewportY <= 0 && s.viewportX + s.viewportW >= g_canvasWidth &&
                       s.viewportY + s.viewportH >= g_canvasHeight;
    if (wholeWindow) return sc;
    sc.on = true;
    sc.x = s.viewportX;
    sc.y = g_canvasHeight - s.viewportY - s.viewportH;
    sc.w = s.viewportW;
    sc.h = s.viewportH;
    return sc;
}

void ApplyBlend(int mode) {
    BlendFactors f = BlendFactorsFor(mode);
    if (f.blending) {
        glEnable(GL_BLEND);
        glBlendFunc(f.src, f.dst);
    } else {
        glDisable(GL_BLEND);
    }
    if (f.alphaTest) {
        glEnable(GL_ALPHA_TEST);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

void ApplyTexture(unsigned texture) {
    if (texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

// A canvas column or row from the bottom, in the pixels drawn into.
int PlacedX(int x) {
    return g_place.x + static_cast<int>(std::lround(static_cast<double>(x) * g_place.w / g_canvasWidth));
}
int PlacedY(int y) {
    return g_targetHeight - g_place.y - g_place.h +
           static_cast<int>(std::lround(static_cast<double>(y) * g_place.h / g_canvasHeight));
}

void ApplyScissor(const Scissor& sc) {
    if (sc.on) {
        glEnable(GL_SCISSOR_TEST);
        const int x = PlacedX(sc.x), y = PlacedY(sc.y);
        glScissor(x, y, PlacedX(sc.x + sc.w) - x, PlacedY(sc.y + sc.h) - y);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void UseState(unsigned texture, int blend, const Scissor& scissor) {
    if (texture != g_applied.texture) ApplyTexture(texture);
    if (blend != g_applied.blend) ApplyBlend(blend);
    if (!(scissor == g_applied.scissor)) ApplyScissor(scissor);
    g_applied = {texture, blend, scissor};
}

// Only a frame that starts by clearing the whole window gives the same picture from the same
// commands; any other draws over what the frame before left.
bool StartsWithWholeClear(const Frame& frame) {
    return !frame.commands.empty() && frame.commands[0].clear && !frame.commands[0].scissor.on;
}

// The parts of a window of these pixels around the letterbox b, black, for a frame that does not
// clear them: a window's buffer may hold anything after a swap. The bars are in GL's rows from
// the bottom.
void ClearBars(const Letterbox& b, int windowWidth, int windowHeight) {
    const int bottom = windowHeight - b.y - b.h;
    const Letterbox bars[] = {{0, 0, b.x, windowHeight},
                              {b.x + b.w, 0, windowWidth - b.x - b.w, windowHeight},
                              {b.x, 0, b.w, bottom},
                              {b.x, bottom + b.h, b.w, b.y}};
    glEnable(GL_SCISSOR_TEST);
    for (const Letterbox& bar : bars) {
        if (bar.w <= 0 || bar.h <= 0) continue;
        glScissor(bar.x, bar.y, bar.w, bar.h);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// Chooses where the frame goes, as its drawing starts. The window where it shows the canvas at
// its own size, whatever bars it has, and where there is no canvas texture to scale; the canvas
// texture wherever the window shows it scaled, the copy into the window then the one extra cost.
void UseTarget() {
    if (!g_context || g_target != Target::None) return;
    const ScreenGeometry& screen = CurrentScreenGeometry();
    const bool sized = screen.box.w > 0 && screen.box.h > 0;
    const bool scaled = sized && (screen.box.w != g_canvasWidth || screen.box.h != g_canvasHeight);
    if (scaled && g_canvas) {
        g_target = Target::Canvas;
        g_fb.bind(GL_FRAMEBUFFER, g_canvas);
        g_place = {0, 0, g_canvasWidth, g_canvasHeight};
        g_targetHeight = g_canvasHeight;
    } else {
        g_target = Target::Window;
        if (g_canvas) g_fb.bind(GL_FRAMEBUFFER, 0);
        // Before the window's size is known, the canvas in its corner.
        g_place = sized ? screen.box : Letterbox{0, 0, g_canvasWidth, g_canvasHeight};
        g_targetHeight = sized ? screen.pixelsHeight : g_canvasHeight;
        const bool bars = sized && (screen.box.w != screen.pixelsWidth || screen.box.h != screen.pixelsHeight);
        if (bars && !StartsWithWholeClear(g_frame)) ClearBars(screen.box, screen.pixelsWidth, screen.pixelsHeight);
    }
    glViewport(g_place.x, g_targetHeight - g_place.y - g_place.h, g_place.w, g_place.h);
    ApplyScissor(g_applied.scissor);
}

// Draws the commands of the frame not drawn yet.
void SendPending() {
    if (g_context && g_sent < g_frame.commands.size()) {
        UseTarget();
        // A frame of clears alone may have no vertex array at all, and nothing to point at.
        if (!g_frame.vertices.empty()) {
            const char* base = reinterpret_cast<const char*>(g_frame.vertices.data());
            glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + offsetof(Vertex, r));
        }
        for (size_t i = g_sent; i < g_frame.commands.size(); ++i) {
            const Command& c = g_frame.commands[i];
            if (c.clear) {
                UseState(g_applied.texture, g_applied.blend, c.scissor);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                UseState(c.texture, c.blend, c.scissor);
                glDrawArrays(GL_TRIANGLES, c.first, c.count);
                ++g_drawCalls;
            }
        }
    }
    g_sent = g_frame.commands.size();
}

bool PendingUses(unsigned texture) {
    for (size_t i = g_sent; i < g_frame.commands.size(); ++i) {
        if (!g_frame.commands[i].clear && g_frame.commands[i].texture == texture) return true;
    }
    return false;
}

Vertex MakeVertex(const Point& p, float u, float v, const DrawState& s) {
    auto a = static_cast<uint8_t>(std::lround(s.alpha * 255.0f));
    return {p.x, p.y, u, v, static_cast<uint8_t>(s.red), static_cast<uint8_t>(s.green), static_cast<uint8_t>(s.blue),
            a};
}

GenerateMipmapFn FindGenerateMipmap() {
    // Core from GL 3.0 on; before that only with the framebuffer-object extension.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    bool present = (version && std::atoi(version) >= 3) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object");
    return present ? reinterpret_cast<GenerateMipmapFn>(SDL_GL_GetProcAddress("glGenerateMipmap")) : nullptr;
}

template <class Fn>
void Load(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

FramebufferFns FindFramebuffers() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    FramebufferFns f;
    const char* suffix = nullptr;
    if ((version && std::atoi(version) >= 3) || SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) {
        suffix = "";
    } else if (SDL_GL_ExtensionSupported("GL_EXT_framebuffer_object")) {
        suffix = "EXT";
    } else {
        return f;
    }
    const std::string s = suffix;
    Load(f.gen, ("glGenFramebuffers" + s).c_str());
    Load(f.del, ("glDeleteFramebuffers" + s).c_str());
    Load(f.bind, ("glBindFramebuffer" + s).c_str());
    Load(f.texture2D, ("glFramebufferTexture2D" + s).c_str());
    Load(f.status, ("glCheckFramebufferStatus" + s).c_str());
    if (!f.gen || !f.del || !f.bind || !f.texture2D || !f.status) return {};
    return f;
}

void DropCanvas() {
    if (g_canvas) {
        g_fb.bind(GL_FRAMEBUFFER, 0);
        g_fb.del(1, &g_canvas);
    }
    if (g_canvasTexture) glDeleteTextures(1, &g_canvasTexture);
    g_canvas = 0;
    g_canvasTexture = 0;
}

// The canvas as a texture the flip scales into the window, cleared black.
void MakeCanvas() {
    g_fb = FindFramebuffers();
    if (!g_fb.gen) return;
    glGenTextures(1, &g_canvasTexture);
    glBindTexture(GL_TEXTURE_2D, g_canvasTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g_canvasWidth, g_canvasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    g_fb.gen(1, &g_canvas);
    g_fb.bind(GL_FRAMEBUFFER, g_canvas);
    g_fb.texture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_canvasTexture, 0);
    if (g_fb.status(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DropCanvas();
        return;
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    g_fb.bind(GL_FRAMEBUFFER, 0);
}

// The canvas scaled into the window, in proportion and centred, over a window cleared black:
// the bars are black on every frame, whatever the window held.
void PresentCanvas() {
    const ScreenGeometry& screen = CurrentScreenGeometry();
    const Letterbox& box = screen.box;
    g_fb.bind(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.pixelsWidth, screen.pixelsHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_canvasTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, screen.pixelsWidth, screen.pixelsHeight, 0, -1, 1);
    const auto x0 = static_cast<float>(box.x), y0 = static_cast<float>(box.y);
    const auto x1 = static_cast<float>(box.x + box.w), y1 = static_cast<float>(box.y + box.h);
    glColor4ub(255, 255, 255, 255);
    // The texture's rows run bottom to top.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y1);
    glEnd();
    ++g_drawCalls;
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // The next frame applies its scissor as it chooses where it goes.
    ApplyTexture(g_applied.texture);
    ApplyBlend(g_applied.blend);
}

}  // namespace

void GlBegin(int width, int height, int generation, bool context) {
    g_active = true;
    g_context = context;
    g_canvasWidth = width;
    g_canvasHeight = height;
    g_generation = generation;
    g_target = Target::None;
    g_shownTarget = Target::None;
    g_frame.Clear();
    g_shown.Clear();
    g_sent = 0;
    g_redraw = true;
    g_drawCalls = 0;
    g_headlessTextures = 0;
    g_freeHeadlessTextures.clear();
    if (!context) return;
    g_generateMipmap = FindGenerateMipmap();
    MakeCanvas();

    // The viewport puts the canvas where each frame goes.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    glClearColor(0, 0, 0, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    g_applied = {};
    ApplyTexture(0);
    ApplyBlend(g_applied.blend);
    ApplyScissor(g_applied.scissor);
}

void GlClearWindow() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlEnd() {
    if (g_context) DropCanvas();
    g_target = Target::None;
    g_shownTarget = Target::None;
    g_frame.Clear();
    g_shown.Clear();
    g_sent = 0;
    g_active = false;
    g_context = false;
}

bool GlActive() { return g_active; }

unsigned GlTexture(TImage& image, int frame) {
    if (image.textures.size() < image.frames.size()) image.textures.resize(image.frames.size());
    TTextureSlot& slot = image.textures[frame];
    if (slot.id && slot.generation == g_generation) return slot.id;
    const TPixmapPtr& pm = image.frames[frame];
    if (!pm || !pm->pixels || pm->width <= 0 || pm->height <= 0) return 0;
    // A texture made anew may take the number of one the window shows, with other pixels.
    g_redraw = true;
    if (!g_context) {
        if (g_freeHeadlessTextures.empty()) {
            slot.id = ++g_headlessTextures;
        } else {
            slot.id = *g_freeHeadlessTextures.begin();
            g_freeHeadlessTextures.erase(g_freeHeadlessTextures.begin());
        }
        slot.generation = g_generation;
        return slot.id;
    }

    bool filtered = image.flags & FILTEREDIMAGE;
    bool mipmapped = image.flags & MIPMAPPEDIMAGE;
    GLint magFilter = filtered ? GL_LINEAR : GL_NEAREST;
    GLint minFilter = magFilter;
    if (mipmapped) minFilter = filtered ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (mipmapped && !g_generateMipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pm->pitch);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pm->width, pm->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pm->PixelPtr(0, 0));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (mipmapped && g_generateMipmap) g_generateMipmap(GL_TEXTURE_2D);
    // The batch still expects its own texture bound.
    glBindTexture(GL_TEXTURE_2D, g_applied.texture);

    slot.id = id;
    slot.generation = g_generation;
    return id;
}

void ReleaseTextures(std::vector<TTextureSlot>& textures) {
    for (TTextureSlot& slot : textures) {
        // Textures of a closed context went with it.
        if (g_context && slot.id && slot.generation == g_generation) {
            // Quads of the frame not drawn yet may still sample it.
            if (PendingUses(slot.id)) SendPending();
            if (g_applied.texture == slot.id) {
                ApplyTexture(0);
                g_applied.texture = 0;
            }
            GLuint id = slot.id;
            glDeleteTextures(1, &id);
        } else if (g_active && slot.id && slot.generation == g_generation) {
            g_freeHeadlessTextures.insert(slot.id);
        }
        slot = {};
    }
}

void GlQuad(const DrawState& state, unsigned texture, const Point corners[4], float u0, float v0, float u1, float v1) {
    if (!g_active) return;
    Scissor sc = ScissorFor(state);
    if (sc.empty) return;
    // A quad joins the run before it unless something between them changed; a run already
    // drawn takes no more.
    std::vector<Command>& commands = g_frame.commands;
    if (commands.size() <= g_sent || commands.back().clear || commands.back().texture != texture ||
        commands.back().blend != state.blend || !(commands.back().scissor == sc)) {
        commands.push_back({false, texture, state.blend, sc, static_cast<int>(g_frame.vertices.size()), 0});
    }
    commands.back().count += 6;
    Vertex tl = MakeVertex(corners[0], u0, v0, state);
    Vertex tr = MakeVertex(corners[1], u1, v0, state);
    Vertex br = MakeVertex(corners[2], u1, v1, state);
    Vertex bl = MakeVertex(corners[3], u0, v1, state);
    g_frame.vertices.insert(g_frame.vertices.end(), {tl, tr, br, tl, br, bl});
}

void GlLine(const DrawState& state, Point a, Point b) {
    // Through the pixel centres, and half a pixel past each end, so a line covers its
    // end pixels like the filled rectangles next to it.
    float ax = a.x + 0.5f, ay = a.y + 0.5f, bx = b.x + 0.5f, by = b.y + 0.5f;
    float dx = bx - ax, dy = by - ay;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-4f) {
        dx = 1, dy = 0;
    } else {
        dx /= len, dy /= len;
    }
    float hx = dx * 0.5f, hy = dy * 0.5f;  // half a pixel along
    float nx = -hy, ny = hx;               // half a pixel across
    Point corners[4] = {{ax - hx + nx, ay - hy + ny},
                        {bx + hx + nx, by + hy + ny},
                        {bx + hx - nx, by + hy - ny},
                        {ax - hx - nx, ay - hy - ny}};
    GlQuad(state, 0, corners, 0, 0, 0, 0);
}

void GlClear(const DrawState& state) {
    if (!g_active) return;
    Scissor sc = ScissorFor(state);
    if (sc.empty) return;
    Command clear;
    clear.clear = true;
    clear.scissor = sc;
    g_frame.commands.push_back(clear);
}

bool GlEndFrame() {
    if (!g_active) return false;
    const bool redraw = g_redraw.exchange(false);
    if (!redraw && g_sent == 0 && StartsWithWholeClear(g_frame) && g_frame == g_shown) {
        g_frame.Clear();
        return false;
    }
    // Even a frame of no commands shows the canvas, or the window's bars cleared.
    UseTarget();
    SendPending();
    if (g_target == Target::Canvas) PresentCanvas();
    g_shownTarget = g_target;
    g_target = Target::None;
    std::swap(g_frame, g_shown);
    g_frame.Clear();
    g_sent = 0;
    return true;
}

void GlRedrawNext() { g_redraw = true; }

bool GlShowLastFrame() {
    // A frame partly drawn already stands where the last one was, in the canvas or the buffer.
    if (!g_context || g_shownTarget == Target::None || g_sent != 0) return false;
    const int drawCalls = g_drawCalls;
    if (g_shownTarget == Target::Canvas && g_canvas) {
        // The canvas still holds it: drawn again over itself, a frame that blends onto the one
        // before it would not give the same picture.
        PresentCanvas();
    } else {
        // Drawn into the window, whose buffers hold nothing after a swap: its commands again.
        std::swap(g_frame, g_shown);
        UseTarget();
        SendPending();
        if (g_target == Target::Canvas) PresentCanvas();
        g_target = Target::None;
        std::swap(g_frame, g_shown);
        g_sent = 0;
    }
    g_drawCalls = drawCalls;
    return true;
}

int GlTakeDrawCalls() {
    int n = g_drawCalls;
    g_drawCalls = 0;
    return n;
}

TPixmapPtr GlReadScreen() {
    if (!g_context || g_canvasWidth <= 0 || g_canvasHeight <= 0) return nullptr;
    // Once drawn for the read, the frame is shown at the flip even if it matches the last.
    UseTarget();
    SendPending();
    const Letterbox& place = g_place;
    const size_t rowBytes = static_cast<size_t>(place.w) * 4;
    std::vector<uint8_t> raw(rowBytes * place.h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (g_target == Target::Canvas) glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(place.x, g_targetHeight - place.y - place.h, place.w, place.h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());

    auto pm = std::make_shared<TPixmap>();
    pm->width = g_canvasWidth;
    pm->height = g_canvasHeight;
    pm->pitch = g_canvasWidth;
    pm->hasAlpha = false;
    pm->pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(g_canvasWidth) * g_canvasHeight * 4);
    // GL's rows run bottom to top; a window that shows the canvas scaled, without a canvas
    // texture, gives the pixel nearest each canvas pixel's middle.
    for (int y = 0; y < g_canvasHeight; ++y) {
        const int row = place.h - 1 - static_cast<int>((y + 0.5) * place.h / g_canvasHeight);
        const uint8_t* from = raw.data() + rowBytes * row;
        if (place.w == g_canvasWidth) {
            std::memcpy(pm->PixelPtr(0, y), from, rowBytes);
            continue;
        }
        for (int x = 0; x < g_canvasWidth; ++x) {
            std::memcpy(pm->PixelPtr(x, y), from + 4 * static_cast<int>((x + 0.5) * place.w / g_canvasWidth), 4);
        }
    }
    for (size_t i = 3; i < pm->pixels->size(); i += 4) (*pm->pixels)[i] = 255;
    return pm;
}
