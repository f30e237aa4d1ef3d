#pragma once
// The true-3D peer: the triangles of one flushed execute buffer, with the
// states and texture each was drawn with, replayed through OSMesa (Mesa's
// off-screen OpenGL) as the same scene: RGBA textures with alpha 0 at the
// key, nearest sampling, an alpha test, modulation by white at the ink's
// alpha, SRC_ALPHA blending, a 16-bit LEQUAL or EQUAL depth test, and
// glOrtho(0, W, H, 0, 0, -1) over vertices (sx w, sy w, sz w, w), w = 1/rhw.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstring>
#include <map>
#include <vector>

#include "panorama/spri3d.h"
#include "platform/pdra_3d.h"

struct PeerTriangle {
    D3DTLVertex v[3];
    uint32_t texture;
    bool z_enable, z_write, translucent;
    uint32_t z_func;
};

// The triangles of the buffer as its stream orders them; states carry over
// from earlier buffers through state.
inline std::vector<PeerTriangle> peer_triangles(const RenderContext &ctx, uint32_t state[64]) {
    std::vector<PeerTriangle> out;
    const uint8_t *b = ctx.buffer;
    std::vector<D3DTLVertex> vertices;
    size_t at = REND3D_INSTRUCTION_START;
    for (;;) {
        D3DInstruction h;
        std::memcpy(&h, b + at, 4);
        at += 4;
        if (h.opcode == 11) break;
        for (uint32_t i = 0; i < h.count; ++i, at += h.size) {
            if (h.opcode == 9) {
                D3DProcessVertices p;
                std::memcpy(&p, b + at, sizeof p);
                vertices.resize(p.count);
                std::memcpy(vertices.data(), b, p.count * sizeof(D3DTLVertex));
            } else if (h.opcode == 8) {
                D3DState s;
                std::memcpy(&s, b + at, sizeof s);
                if (s.type < 64) state[s.type] = s.value;
            } else if (h.opcode == 3) {
                D3DTriangle t;
                std::memcpy(&t, b + at, sizeof t);
                PeerTriangle p{{vertices[t.v1], vertices[t.v2], vertices[t.v3]},
                               state[1],
                               state[7] != 0,
                               state[14] != 0,
                               state[19] == 12,
                               state[23]};
                out.push_back(p);
            }
        }
    }
    return out;
}

// An OSMesa context drawing into W x H RGBA bytes, top row first, with a
// 16-bit depth buffer.
struct Peer {
    int width, height;
    std::vector<uint8_t> rgba;
    OSMesaContext context = nullptr;
    std::map<uint32_t, GLuint> textures;

    Peer(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        if (!context || !OSMesaMakeCurrent(context, rgba.data(), GL_UNSIGNED_BYTE, w, h)) return;
        OSMesaPixelStore(OSMESA_Y_UP, 0);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, w, h, 0, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_CULL_FACE);
        // Front faces run clockwise on the screen, rows top first (OSMesa
        // keeps that orientation with OSMESA_Y_UP off).
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_DITHER);
    }
    ~Peer() {
        if (context) OSMesaDestroyContext(context);
    }
    bool ok() const { return context != nullptr; }

    // The background: a colour (0x00RRGGBB) and 16-bit depths, top row first.
    void clear(uint32_t colour, const std::vector<uint16_t> &depth) {
        glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_ALPHA_TEST);
        // Rows go up from the bottom in GL's window; draw them from the last.
        std::vector<uint16_t> flipped(depth.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[static_cast<size_t>(height - 1 - y) * width], &depth[static_cast<size_t>(y) * width],
                        static_cast<size_t>(width) * 2);
        glRasterPos3f(0, static_cast<float>(height), 0);
        glDrawPixels(width, height, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, flipped.data());
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_TEXTURE_2D);
    }

    // A palettised texture as RGBA, alpha 0 at the key (index 0).
    void texture(uint32_t handle, const uint8_t *texels, int pitch, const uint32_t palette[256]) {
        std::vector<uint8_t> rgba(128 * 128 * 4);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint8_t i = texels[y * pitch + x];
                uint8_t *p = &rgba[static_cast<size_t>(y * 128 + x) * 4];
                p[0] = static_cast<uint8_t>(palette[i] >> 16);
                p[1] = static_cast<uint8_t>(palette[i] >> 8);
                p[2] = static_cast<uint8_t>(palette[i]);
                p[3] = i == 0 ? 0 : 255;
            }
        GLuint name = 0;
        if (textures.count(handle)) name = textures[handle];
        else glGenTextures(1, &name), textures[handle] = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }

    void draw(const std::vector<PeerTriangle> &triangles) {
        for (const PeerTriangle &t : triangles) {
            glBindTexture(GL_TEXTURE_2D, textures[t.texture]);
            if (t.z_enable) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(t.z_func == 3 ? GL_EQUAL : GL_LEQUAL);
                glDepthMask(t.z_write ? GL_TRUE : GL_FALSE);
            } else {
                glDisable(GL_DEPTH_TEST);
            }
            if (t.translucent) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            glBegin(GL_TRIANGLES);
            for (const D3DTLVertex &v : t.v) {
                const float w = 1.0f / v.rhw;
                glColor4ub(255, 255, 255, static_cast<GLubyte>(v.color >> 24));
                glTexCoord2f(v.tu, v.tv);
                // Mesa rounds a depth to 16 bits where the device truncates:
                // half a step less makes Mesa's rounding the device's value.
                const float z = v.sz - 0.5f / 65535.0f;
                glVertex4f(v.sx * w, v.sy * w, z * w, w);
            }
            glEnd();
        }
        glFinish();
    }

    uint32_t at(int x, int y) const {
        const uint8_t *p = &rgba[static_cast<size_t>(y * width + x) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};
