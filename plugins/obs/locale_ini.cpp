// Writes the module's en-US locale: the filter names OBS lists.
#include <cstdio>
#include <fstream>
#include <string>

#include <kaleidos/host.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::trunc);
    for (const kaleidos::EffectInfo& e : kaleidos::effects()) {
        // Must be built exactly as FilterInfo builds nameKey: "Glass Tile" gives
        // KaleidosGlassTile.
        std::string key = "Kaleidos" + e.title;
        std::erase(key, ' ');
        out << key << "=\"Kaleidos " << e.title << "\"\n";
    }
    // Closing first flushes the buffer, so a late write error still reaches the exit code.
    out.close();
    return out ? 0 : 1;
}
