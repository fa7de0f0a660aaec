// The host library driven straight from C++, for the Python tests to compare
// with: packed top-down frames from a file through one effect to a file.
//
//   kaleidos_py_reference EFFECT FORMAT WIDTH HEIGHT IN OUT [NAME=VALUE | area=L,T,R,B | reset@N]...
//
// FORMAT is bgr24, bgra32 or gray8; IN holds whole frames back to back.
// reset@N restarts the effect's history before frame N.
#include <kaleidos/host.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Exits with 2 when arguments are missing, 1 when a standard exception reaches the catch below,
// and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s EFFECT FORMAT WIDTH HEIGHT IN OUT [NAME=VALUE]...\n", argv[0]);
        return 2;
    }
    try {
        const std::string format = argv[2];
        const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        const kaleidos::PixelFormat pf = format == "bgra32" ? kaleidos::PixelFormat::BGRA32
                                         : format == "gray8"  ? kaleidos::PixelFormat::Gray8
                                                              : kaleidos::PixelFormat::BGR24;
        // Bytes per pixel must follow the same format test as pf, because the frame size and the
        // stride are both computed from it.
        const int bpp = format == "bgra32" ? 4 : format == "gray8" ? 1 : 3;
        std::ifstream in(argv[5], std::ios::binary);
        const std::vector<uint8_t> frames{std::istreambuf_iterator<char>(in), {}};
        // The cast comes first so that the whole product is computed in size_t. A 4 x 2 bgr24
        // frame gives 4 * 2 * 3 = 24 bytes.
        const size_t frameBytes = static_cast<size_t>(width) * height * bpp;
        // Testing for zero first keeps the modulo from dividing by zero, which a non-numeric width
        // would cause since atoi returns 0 for it.
        if (frameBytes == 0 || frames.size() % frameBytes != 0) throw kaleidos::Error("input is not whole frames");

        kaleidos::Effect fx(argv[1]);
        std::vector<long> resets;
        for (int i = 7; i < argc; ++i) {
            const std::string arg = argv[i];
            const size_t eq = arg.find('=');
            // The two prefixes are tested before the plain '=' case, since "area=0,0,8,8" also
            // contains '=' and would otherwise be set as a parameter.
            if (arg.rfind("reset@", 0) == 0) {
                resets.push_back(std::atol(arg.c_str() + 6));
            } else if (arg.rfind("area=", 0) == 0) {
                int l = 0, t = 0, r = 0, b = 0;
                if (std::sscanf(arg.c_str() + 5, "%d,%d,%d,%d", &l, &t, &r, &b) != 4) throw kaleidos::Error(arg);
                fx.setArea(l, t, r, b);
            } else if (eq != std::string::npos) {
                // Base 0 lets strtol read the prefix: 16 and 0x10 both give 16, while 010 is octal
                // and gives 8.
                fx.set(arg.substr(0, eq), static_cast<int32_t>(std::strtol(arg.c_str() + eq + 1, nullptr, 0)));
            } else {
                throw kaleidos::Error("not NAME=VALUE: " + arg);
            }
        }

        std::vector<uint8_t> out(frames.size());
        // Rows are packed, without padding to four bytes: 5 bgr24 pixels take 15 bytes.
        const ptrdiff_t stride = static_cast<ptrdiff_t>(width) * bpp;
        for (size_t n = 0; n * frameBytes < frames.size(); ++n) {
            // The reset has to come before process() for frame n. An N beyond the last frame
            // matches nothing.
            for (long r : resets)
                if (static_cast<size_t>(r) == n) fx.reset();
            const kaleidos::FrameView src{frames.data() + n * frameBytes, width, height, stride, pf, false};
            const kaleidos::MutableFrameView dst{out.data() + n * frameBytes, width, height, stride, pf, false};
            fx.process(src, dst);
        }
        std::ofstream(argv[6], std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                      static_cast<std::streamsize>(out.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kaleidos_py_reference: %s\n", e.what());
        return 1;
    }
    return 0;
}
