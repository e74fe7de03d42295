// Writes a deterministic scene as 3D Studio exports them, for the benchmarks: meshes of 12 to
// 4,000 points (faces 1.2 to 2 times the points), numbers in both styles of real exports
// ("X:-0.654339" and "X: 50.858582", trailing zeros cut or kept), a Material and a Smoothing line
// after every face, and a "Page N" block every 62 lines, all with CR LF.
//
// usage: make_big_scene OUT.ASC SIZE_MB SEED [--library DIR] [--list]
//   --library DIR  writes DIR/MATERIAL.DEF with an entry for each of the 40 material names, so
//                  that every lookup finds one
//   --list         writes OUT's .LST beside it: a link and a texture for every second mesh
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t state = 88172645463325252ull;
uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}
double Uniform() { return double(Next() >> 11) / 9007199254740992.0; }

constexpr int kMaterials = 40;

struct Writer {
    FILE* out;
    long lines = 0;
    long page = 1;
    uint64_t bytes = 0;

    void Raw(const char* text) {
        bytes += std::strlen(text) + 2;
        std::fputs(text, out);
        std::fputs("\r\n", out);
    }
    // A line, and the printer's page break after every 62nd.
    void Line(const char* text) {
        Raw(text);
        if (++lines % 62 != 0) return;
        char b[64];
        std::snprintf(b, sizeof b, "%37sPage %ld", "", ++page);
        Raw("");
        Raw(b);
        Raw("");
        Raw("");
        Raw("");
    }
};

// A coordinate in one of the two styles: 3D Studio's own (up to six decimals, trailing zeros cut)
// or the fixed six decimals of other exporters.
void Number(char* to, double v, bool fixed) {
    std::snprintf(to, 40, "%.6f", v);
    if (fixed) return;
    char* e = to + std::strlen(to) - 1;
    while (*e == '0') *e-- = 0;
    if (*e == '.') *e = 0;
}

void MaterialName(char* to, int m) { std::snprintf(to, 40, "MAT_%02d_SURFACE", m); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: make_big_scene OUT.ASC SIZE_MB SEED [--library DIR] [--list]\n");
        return 2;
    }
    const char* path = argv[1];
    const uint64_t target = uint64_t(std::atof(argv[2]) * 1e6);
    state ^= uint64_t(std::atoll(argv[3])) * 0x9E3779B97F4A7C15ull;
    const char* library = nullptr;
    bool list = false;
    for (int i = 4; i < argc; i++) {
        if (!std::strcmp(argv[i], "--library") && i + 1 < argc)
            library = argv[++i];
        else if (!std::strcmp(argv[i], "--list"))
            list = true;
    }

    Writer w{std::fopen(path, "wb")};
    if (!w.out) return 1;
    std::string listText;
    w.Line("Ambient light color: Red=0.3 Green=0.3 Blue=0.3");
    w.Line("");
    w.Line("Named object: \"Camera01\"");
    w.Line("Camera (Lens 48mm):");
    w.Line("  Position:  X:0 Y:-400 Z:120");
    w.Line("  Target:  X:0 Y:0 Z:0");
    w.Line("");
    char b[512], x[40], y[40], z[40], name[40];
    for (int mesh = 0; w.bytes < target; mesh++) {
        // Mostly small meshes, a few large ones, as in real scenes.
        const double u = Uniform();
        const int points = 12 + int(3988 * u * u * u);
        const int faces = int(points * (1.2 + 0.8 * Uniform()));
        const bool fixed = mesh % 3 == 0;
        const double scale = fixed ? 2000 : 5;
        std::snprintf(b, sizeof b, "Named object: \"Object%05d\"", mesh);
        w.Line(b);
        std::snprintf(b, sizeof b, "Tri-mesh, Vertices: %d     Faces: %d", points, faces);
        w.Line(b);
        w.Line("Vertex list:");
        for (int v = 0; v < points; v++) {
            Number(x, (Uniform() - 0.5) * scale, fixed);
            Number(y, (Uniform() - 0.5) * scale, fixed);
            Number(z, (Uniform() - 0.5) * scale, fixed);
            if (fixed)
                std::snprintf(b, sizeof b, "Vertex %d:  X: %s     Y: %s     Z: %s", v, x, y, z);
            else
                std::snprintf(b, sizeof b, "Vertex %d:  X:%s     Y:%s     Z:%s", v, x, y, z);
            w.Line(b);
        }
        w.Line("Face list:");
        const int material = int(Next() % kMaterials);
        MaterialName(name, material);
        for (int f = 0; f < faces; f++) {
            const int a = int(Next() % unsigned(points)), c = int(Next() % unsigned(points));
            std::snprintf(b, sizeof b, "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:%d", f, a,
                          (a + 1) % points, c, f & 1);
            w.Line(b);
            std::snprintf(b, sizeof b, "Material:\"%s\"", name);
            w.Line(b);
            std::snprintf(b, sizeof b, "Smoothing:  %d", 1 + f % 4);
            w.Line(b);
        }
        w.Line("");
        if (list && mesh % 2 == 0) {
            std::snprintf(
                b, sizeof b,
                "obj=\"Object%05d\" url=\"rooms/room%05d.htm\" texture=\"wood%02d.gif\"\r\n", mesh,
                mesh, mesh % 16);
            listText += b;
        }
    }
    if (std::fclose(w.out) != 0) return 1;

    if (list) {
        std::string lst(path);
        const size_t dot = lst.rfind('.');
        lst = (dot == std::string::npos ? lst : lst.substr(0, dot)) + ".LST";
        FILE* f = std::fopen(lst.c_str(), "wb");
        if (!f || std::fwrite(listText.data(), 1, listText.size(), f) != listText.size() ||
            std::fclose(f) != 0)
            return 1;
    }
    if (library) {
        const std::string def = std::string(library) + "/MATERIAL.DEF";
        FILE* f = std::fopen(def.c_str(), "wb");
        if (!f) return 1;
        for (int m = 0; m < kMaterials; m++) {
            MaterialName(name, m);
            std::fprintf(f,
                         "MaterialName %s\r\nambientColor 0.%d 0 0\r\ndiffuseColor 0.8 0.%d 0\r\n"
                         "specularColor 1 1 1\r\nemissiveColor 0 0 0\r\nshininess 0.5\r\n"
                         "transparency 0\r\n",
                         name, m % 10, m % 7);
        }
        if (std::fclose(f) != 0) return 1;
    }
    return 0;
}
