// Frames of a moving picture with what camera footage has: smooth shading,
// sharp edges of moving shapes, fine texture and a little noise, so that
// routines whose cost or path depends on the picture (gradients, sectors,
// displacements) meet a realistic mix. Drawn in code, the same on every run.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

// Frame `index` of the clip at width x rows, rows `stride` bytes apart in
// buffer order (row 0 first), 3 bytes per pixel; padding bytes are left alone.
inline void DrawClipFrame(uint8_t* frame, int32_t width, int32_t rows, ptrdiff_t stride, int index)
{
    const double t = index * 0.15;
    const double cx = width * (0.35 + 0.2 * std::sin(t)), cy = rows * (0.5 + 0.25 * std::cos(t * 0.7));
    const double radius = 0.2 * (width < rows ? width : rows) + 1;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = frame + y * stride;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            const double fx = static_cast<double>(x) / (width > 1 ? width - 1 : 1);
            const double fy = static_cast<double>(y) / (rows > 1 ? rows - 1 : 1);
            // Sky-like shading, and a textured band across the lower part.
            double b = 200 - 120 * fy + 20 * std::sin(6 * fx + t);
            double g = 90 + 100 * fx * fy;
            double r = 60 + 140 * fx;
            if (fy > 0.6 && fy < 0.8) {
                const double w = 30 * std::sin(x * 0.9 + y * 0.4 + t) * std::cos(y * 0.23);
                b += w;
                g += w;
                r += w * 0.5;
            }
            // A moving disc and a moving bar with hard edges.
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy < radius * radius) {
                b = 30 + 40 * fy;
                g = 160;
                r = 230 - 60 * fx;
            }
            const int32_t bar = static_cast<int32_t>((index * 7) % (width > 8 ? width : 8));
            if (x >= bar && x < bar + width / 12 + 1 && fy < 0.5) b = g = r = 245;
            // Sensor noise, from a hash of position and frame.
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                         static_cast<uint32_t>(index) * 83492791u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const double n = static_cast<double>(h % 9) - 4;
            auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            p[0] = clamp(b + n);
            p[1] = clamp(g + n);
            p[2] = clamp(r + n);
        }
    }
}
