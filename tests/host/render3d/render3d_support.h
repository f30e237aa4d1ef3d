/*
 * Builds the byte buffer and execute data that host_d3d_execute takes. Calls to vertex() collect
 * the vertices, while state(), triangle() and fan() append records to the stream in the order the
 * device will meet them, so a state has to be added before the triangles it should affect. bytes()
 * lays the two parts out and run() hands the result to a device. Both are const, so a builder can
 * be run again, or have its stream cleared and refilled over the same vertices.
 */
#pragma once
// Execute buffers for the 3D device's tests: vertices at offset 0, one
// copy instruction, the stream, the exit.
#include <cstring>
#include <string>
#include <vector>

#include "host/render3d.h"

struct ExecBuilder {
    std::vector<host_d3d_tlvertex> vertices;
    std::vector<uint8_t> stream;
    bool exit = true;

    // Vertices lie below this offset and instructions start at it, so the vertices together must
    // not take more than 0x4000 bytes.
    static constexpr uint32_t kInstructions = 0x4000;

    uint16_t vertex(float x, float y, float z = 0.5f, float rhw = 1.0f, uint32_t colour = 0xFFFFFFFF,
                    float u = 0, float v = 0) {
        vertices.push_back(host_d3d_tlvertex{x, y, z, rhw, colour, 0, u, v});
        return static_cast<uint16_t>(vertices.size() - 1);
    }
    // Size and count are written unchecked, so a test can make a header that does not match what
    // follows it.
    void header(uint8_t op, uint8_t size, uint16_t count) {
        const host_d3d_instruction h{op, size, count};
        append(&h, sizeof h);
    }
    void append(const void *p, size_t n) {
        const auto *b = static_cast<const uint8_t *>(p);
        stream.insert(stream.end(), b, b + n);
    }
    void state(uint32_t type, uint32_t value) {
        header(HOST_D3D_OP_STATE_RENDER, 8, 1);
        const host_d3d_state s{type, value};
        append(&s, sizeof s);
    }
    void triangle(uint16_t a, uint16_t b, uint16_t c) {
        header(HOST_D3D_OP_TRIANGLE, 8, 1);
        const host_d3d_triangle t{a, b, c, 0};
        append(&t, sizeof t);
    }
    // The fan (0, i, i + 1) over the vertices first .. first + n - 1.
    void fan(uint16_t first, int n) {
        for (int i = 1; i + 1 < n; ++i)
            triangle(first, static_cast<uint16_t>(first + i), static_cast<uint16_t>(first + i + 1));
    }
    // The buffer and its execute data.
    std::vector<uint8_t> bytes(host_d3d_execute_data *data) const {
        std::vector<uint8_t> out(kInstructions, 0);
        if (!vertices.empty()) std::memcpy(out.data(), vertices.data(), vertices.size() * sizeof(host_d3d_tlvertex));
        const host_d3d_instruction h{HOST_D3D_OP_PROCESS_VERTICES, 16, 1};
        const host_d3d_process_vertices p{HOST_D3D_PROCESS_COPY, 0, 0, static_cast<uint32_t>(vertices.size()), 0};
        out.insert(out.end(), reinterpret_cast<const uint8_t *>(&h), reinterpret_cast<const uint8_t *>(&h) + 4);
        out.insert(out.end(), reinterpret_cast<const uint8_t *>(&p), reinterpret_cast<const uint8_t *>(&p) + 16);
        out.insert(out.end(), stream.begin(), stream.end());
        if (exit) {
            const host_d3d_instruction e{HOST_D3D_OP_EXIT, 0, 0};
            out.insert(out.end(), reinterpret_cast<const uint8_t *>(&e), reinterpret_cast<const uint8_t *>(&e) + 4);
        }
        *data = host_d3d_execute_data{};
        data->size = 48;
        data->vertex_count = static_cast<uint32_t>(vertices.size());
        data->instruction_offset = kInstructions;
        // Everything after the vertex area counts: one triangle gives 4 + 16 for the copy, 4 + 8
        // for the triangle and 4 for the exit, 36 bytes.
        data->instruction_length = static_cast<uint32_t>(out.size() - kInstructions);
        return out;
    }
    int run(host_d3d_device *d, std::string *error = nullptr) const {
        host_d3d_execute_data data;
        const std::vector<uint8_t> b = bytes(&data);
        char text[200] = "";
        const int r = host_d3d_execute(d, b.data(), b.size(), &data, text, sizeof text);
        if (error) *error = text;
        return r;
    }
};
