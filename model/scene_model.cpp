#include "model/scene_model.h"

#include "textkit/text_ops.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum class Section { None, Kind, Mesh, Camera, Light };

enum class Got { Missing, Bad, Ok };

// The reader's place: the line in hand, in the scene's case and upper-cased, and the object
// being read.
struct Reading {
    Reading(SceneModel& m, std::vector<ModelWarning>& w, MeshSink s)
        : model(m), warnings(w), sink(s) {}
    SceneModel& model;
    std::vector<ModelWarning>& warnings;
    MeshSink sink;
    uint32_t lineNumber = 0;
    ShortText line, upper;
    Section section = Section::None;
    std::string name;      // of the named object being read
    uint32_t nameLine = 0; // where it was named
    int32_t declaredVertices = 0, declaredFaces = 0;
    std::vector<uint8_t> badVertex; // of the mesh being read: its coordinates could not be read
    bool faceTaken = false;  // the last face line of the mesh gave a face, which later lines refine
    size_t lastMaterial = 0; // the material named last, tried first
};

void Warn(Reading& r, const std::string& text) { r.warnings.push_back({r.lineNumber, text}); }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The 1-based place of key in the upper-cased line, 0 when it is not there.
int Find(const ShortText& upper, std::string_view key) {
    const size_t at = std::string_view(upper.data, upper.len).find(key);
    return at == std::string_view::npos ? 0 : int(at) + 1;
}

bool Holds(const Reading& r, std::string_view key) { return Find(r.upper, key) > 0; }

bool EndsNumber(char c) { return c == ' ' || c == ',' || c == '\t' || c == 0; }

// The number after key in a line: Missing when the key is not there; Bad when what follows it
// (after spaces) is no number ending at a space, a comma or the line's end.
Got NumberIn(const ShortText& line, const ShortText& upper, const char* key, double& value) {
    const int at = Find(upper, key);
    if (at == 0) return Got::Missing;
    const char* const stop = line.data + line.len;
    const char* end = nullptr;
    if (!ReadNumber(line.data + at - 1 + std::strlen(key), stop, value, &end)) return Got::Bad;
    return end == stop || EndsNumber(*end) ? Got::Ok : Got::Bad;
}

Got NumberAfter(const Reading& r, const char* key, double& value) {
    return NumberIn(r.line, r.upper, key, value);
}

// As NumberAfter, where other words may stand between the key and its number ("Hotspot size:
// 44 degrees", "Camera (50mm lens)"); the number may end in a letter.
Got NumberSomewhereAfter(const Reading& r, const char* key, double& value) {
    const int at = Find(r.upper, key);
    if (at == 0) return Got::Missing;
    const char* p = r.line.data + at - 1 + std::strlen(key);
    const char* const stop = r.line.data + r.line.len;
    while (p < stop && !std::strchr("+-.0123456789", *p)) p++;
    const char* end = nullptr;
    return ReadNumber(p, stop, value, &end) ? Got::Ok : Got::Bad;
}

// X: Y: Z: after the key (or anywhere when key is empty); false, with a warning naming what
// and whose, when one is missing or no number.
bool PointAfter(Reading& r, const char* key, const char* what, const std::string& whose,
                Vec3& point) {
    const int at = *key ? Find(r.upper, key) : 1;
    if (at == 0) return false;
    const ShortText line(r.line.data + at - 1, size_t(r.line.len - at + 1)),
        upper(r.upper.data + at - 1, size_t(r.upper.len - at + 1));
    double* const values[] = {&point.x, &point.y, &point.z};
    const char* const keys[] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; i++) {
        if (NumberIn(line, upper, keys[i], *values[i]) == Got::Ok) continue;
        Warn(r, std::string("cannot read the ") + keys[i] + " of " + what + Quoted(whose));
        return false;
    }
    return true;
}

// Red= Green= Blue= of the line; false, with a warning, when one is missing or no number.
bool ColourOf(Reading& r, const char* what, Vec3& colour) {
    double* const values[] = {&colour.x, &colour.y, &colour.z};
    const char* const keys[] = {"RED=", "GREEN=", "BLUE="};
    for (int i = 0; i < 3; i++) {
        if (NumberAfter(r, keys[i], *values[i]) == Got::Ok) continue;
        Warn(r,
             std::string("cannot read the ") + keys[i] + " of " + what + ": it is left as it was");
        return false;
    }
    return true;
}

// The text in double quotes after key, in the scene's case; empty when there is none.
std::string QuotedAfter(const Reading& r, const char* key) {
    const int at = Find(r.upper, key);
    if (at == 0) return std::string();
    const char* p = r.line.data + at - 1 + std::strlen(key);
    const char* const stop = r.line.data + r.line.len;
    while (p < stop && *p != '"') p++;
    if (p == stop) return std::string();
    const char* const from = ++p;
    while (p < stop && *p != '"') p++;
    return std::string(from, p);
}

// The end of the object being read: a mesh's lists are checked against its counts and its
// faces against its vertices.
void EndObject(Reading& r) {
    if (r.section == Section::Kind)
        r.warnings.push_back(
            {r.nameLine, "the object " + Quoted(r.name) + " is of no known kind: it is left out"});
    if (r.section != Section::Mesh) {
        r.section = Section::None;
        return;
    }
    r.section = Section::None;
    ModelMesh& mesh = r.model.meshes.back();
    const size_t held = mesh.positions.size();
    if (size_t(r.declaredVertices) != held || size_t(r.declaredFaces) != mesh.faces.size())
        r.warnings.push_back(
            {r.nameLine, Quoted(mesh.name) + " declares " + std::to_string(r.declaredVertices) +
                             " vertices and " + std::to_string(r.declaredFaces) +
                             " faces but holds " + std::to_string(held) + " and " +
                             std::to_string(mesh.faces.size()) + ": those held are taken"});
    if (!mesh.uvs.empty()) mesh.uvs.resize(2 * held); // vertices without U V at 0 0
    size_t kept = 0, past = 0, broken = 0;
    for (const ModelFace& face : mesh.faces) {
        const uint32_t corners[] = {face.a, face.b, face.c};
        bool usable = true;
        for (uint32_t v : corners) {
            if (v >= held) {
                usable = false, past++;
                break;
            }
            if (r.badVertex[v]) {
                usable = false, broken++;
                break;
            }
        }
        if (usable) mesh.faces[kept++] = face;
    }
    mesh.faces.resize(kept);
    if (past)
        r.warnings.push_back({r.nameLine, Quoted(mesh.name) + ": " + std::to_string(past) +
                                              " faces name a vertex past its " +
                                              std::to_string(held) + ": they are left out"});
    if (broken)
        r.warnings.push_back({r.nameLine, Quoted(mesh.name) + ": " + std::to_string(broken) +
                                              " faces stand on a vertex that could not be read: "
                                              "they are left out"});
    if (r.sink.take) {
        r.sink.take(r.sink.context, mesh);
        r.model.meshes.pop_back();
    }
}

void StartObject(Reading& r) {
    EndObject(r);
    r.name = QuotedAfter(r, "NAMED OBJECT:");
    r.nameLine = r.lineNumber;
    r.section = Section::Kind;
}

void StartMesh(Reading& r) {
    double vertices = 0, faces = 0;
    const bool counted = NumberAfter(r, "VERTICES:", vertices) == Got::Ok &&
                         NumberAfter(r, "FACES:", faces) == Got::Ok && vertices >= 0 &&
                         faces >= 0 && vertices < 1e9 && faces < 1e9;
    if (!counted) Warn(r, "cannot read the counts of " + Quoted(r.name) + ": the lists are taken");
    r.declaredVertices = counted ? int32_t(vertices) : 0;
    r.declaredFaces = counted ? int32_t(faces) : 0;
    r.model.meshes.emplace_back();
    ModelMesh& mesh = r.model.meshes.back();
    mesh.name = r.name;
    // Room for the declared counts at once, up to a million each: a count that lies costs little.
    mesh.positions.reserve(std::min(size_t(r.declaredVertices), size_t(1) << 20));
    mesh.faces.reserve(std::min(size_t(r.declaredFaces), size_t(1) << 20));
    r.badVertex.clear();
    r.faceTaken = false;
    r.section = Section::Mesh;
}

void AddVertex(Reading& r, ModelMesh& mesh, const Vec3& point, bool good, bool mapped, double u,
               double v) {
    mesh.positions.push_back(point);
    // Only a mapped mesh holds texture coordinates: room for them once one is met.
    if (mapped) {
        mesh.uvs.resize(2 * mesh.positions.size());
        mesh.uvs.end()[-2] = u, mesh.uvs.end()[-1] = v;
    }
    r.badVertex.push_back(!good);
}

void ReadVertex(Reading& r, ModelMesh& mesh) {
    Vec3 point;
    const bool good = PointAfter(r, "", "a vertex of ", mesh.name, point);
    if (!good) Warn(r, "the faces on that vertex are left out");
    double u = 0, v = 0;
    const Got gotU = NumberAfter(r, "U:", u), gotV = NumberAfter(r, "V:", v);
    const bool mapped = gotU == Got::Ok && gotV == Got::Ok;
    if (!mapped && (gotU != Got::Missing || gotV != Got::Missing))
        Warn(r, "cannot read the U: V: of a vertex of " + Quoted(mesh.name) +
                    ": they are taken as 0 0");
    AddVertex(r, mesh, point, good, mapped, u, v);
}

bool IsCorner(double v) { return v >= 0 && v < 4294967295.0 && v == double(uint32_t(v)); }

void AddFace(Reading& r, ModelMesh& mesh, const uint32_t* corners, uint8_t edges) {
    ModelFace face;
    face.a = corners[0], face.b = corners[1], face.c = corners[2];
    face.edges = edges;
    mesh.faces.push_back(face);
    r.faceTaken = true;
}

void ReadFace(Reading& r, ModelMesh& mesh) {
    double corners[3];
    const char* const keys[] = {"A:", "B:", "C:"};
    r.faceTaken = false;
    for (int i = 0; i < 3; i++) {
        if (NumberAfter(r, keys[i], corners[i]) == Got::Ok && IsCorner(corners[i])) continue;
        Warn(r, std::string("cannot read the ") + keys[i] + " of a face of " + Quoted(mesh.name) +
                    ": the face is left out");
        return;
    }
    const char* const edges[] = {"AB:", "BC:", "CA:"};
    uint8_t drawn = 0;
    for (int i = 0; i < 3; i++) {
        double flag = 0;
        if (NumberAfter(r, edges[i], flag) == Got::Ok && flag != 0) drawn |= uint8_t(1 << i);
    }
    const uint32_t whole[] = {uint32_t(corners[0]), uint32_t(corners[1]), uint32_t(corners[2])};
    AddFace(r, mesh, whole, drawn);
}

void PutMaterialName(Reading& r, ModelMesh& mesh, std::string_view name) {
    std::vector<std::string>& names = r.model.materials;
    // Runs of faces mostly name the material of the face before.
    size_t i = r.lastMaterial;
    if (i >= names.size() || names[i] != name) {
        i = 0;
        while (i < names.size() && names[i] != name) i++;
        if (i == names.size()) names.emplace_back(name);
        r.lastMaterial = i;
    }
    mesh.faces.back().material = int32_t(i);
}

void ReadMaterial(Reading& r, ModelMesh& mesh) {
    if (!r.faceTaken) return; // it belonged to a face that was left out
    PutMaterialName(r, mesh, QuotedAfter(r, "MATERIAL:"));
}

// The groups from p on, the rest of a smoothing line.
void ReadGroups(Reading& r, ModelMesh& mesh, const char* p, const char* stop) {
    uint32_t groups = 0;
    while (p < stop) {
        if (*p == ' ' || *p == ',' || *p == '\t') {
            p++;
            continue;
        }
        double group = 0;
        const char* end = nullptr;
        if (!ReadNumber(p, stop, group, &end) || group < 1 || group > 32 ||
            group != double(int(group)) || (end != stop && !EndsNumber(*end))) {
            Warn(r, "cannot read the smoothing groups of a face of " + Quoted(mesh.name) +
                        ": the face is flat");
            mesh.faces.back().groups = 0;
            return;
        }
        groups |= uint32_t(1) << (int(group) - 1);
        p = end;
    }
    mesh.faces.back().groups = groups;
}

void ReadSmoothing(Reading& r, ModelMesh& mesh) {
    if (!r.faceTaken) return;
    const int at = Find(r.upper, "SMOOTHING:");
    ReadGroups(r, mesh, r.line.data + at - 1 + 10, r.line.data + r.line.len);
}

void ReadMeshLine(Reading& r) {
    ModelMesh& mesh = r.model.meshes.back();
    if (Holds(r, "VERTEX") && Holds(r, "X:"))
        ReadVertex(r, mesh);
    else if (Holds(r, "FACE ") && Holds(r, "AB:"))
        ReadFace(r, mesh);
    else if (Holds(r, "MATERIAL:"))
        ReadMaterial(r, mesh);
    else if (Holds(r, "SMOOTHING:"))
        ReadSmoothing(r, mesh);
}

// The lines of a mesh as 3D Studio writes them ("Vertex 3:  X:1.5  Y:0  Z:2", "Face 0:  A:0 B:1
// C:2 AB:1 BC:1 CA:0", Material:"NAME" of a name without spaces or colons, "Smoothing: 1, 2"),
// read straight from the line as it lies, without upper-casing it or searching it for each key.
// Their forms leave no room for another key, so each gives what ReadMeshLine would; any other
// line, or one that would be warned of, is left to ReadMeshLine.
struct Cursor {
    const char* p;
    const char* stop;
};

// Compared a byte at a time: the words are short, shorter than a call to memcmp takes.
bool Word(Cursor& c, std::string_view word) {
    if (size_t(c.stop - c.p) < word.size()) return false;
    for (size_t i = 0; i < word.size(); i++)
        if (c.p[i] != word[i]) return false;
    c.p += word.size();
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void Spaces(Cursor& c) {
    while (c.p < c.stop && IsSpace(*c.p)) c.p++;
}

// "Vertex 12:" or "Face 12:" and the spaces after it.
bool Opening(Cursor& c, std::string_view word) {
    if (!Word(c, word)) return false;
    const char* const digits = c.p;
    while (c.p < c.stop && *c.p >= '0' && *c.p <= '9') c.p++;
    if (c.p == digits || !Word(c, ":")) return false;
    Spaces(c);
    return true;
}

// The key, its number, and what ends the number: the line's end or spaces before the next.
bool Keyed(Cursor& c, std::string_view key, double& value) {
    const char* end = nullptr;
    if (!Word(c, key) || !ReadNumber(c.p, c.stop, value, &end)) return false;
    if (end != c.stop && !IsSpace(*end)) return false;
    c.p = end;
    Spaces(c);
    return true;
}

bool PlainVertex(Reading& r, ModelMesh& mesh, Cursor c) {
    Vec3 point;
    if (!Opening(c, "Vertex ") || !Keyed(c, "X:", point.x) || !Keyed(c, "Y:", point.y) ||
        !Keyed(c, "Z:", point.z))
        return false;
    double u = 0, v = 0;
    const bool mapped = c.p < c.stop;
    if (mapped && (!Keyed(c, "U:", u) || !Keyed(c, "V:", v) || c.p < c.stop)) return false;
    AddVertex(r, mesh, point, true, mapped, u, v);
    return true;
}

// As Keyed, for the whole numbers of up to nine digits that a face's corners and flags are, read
// as digits without the number parser; a number of any other form leaves the line to
// ReadMeshLine.
bool KeyedWhole(Cursor& c, std::string_view key, uint32_t& value) {
    if (!Word(c, key)) return false;
    Spaces(c);
    const char* const digits = c.p;
    value = 0;
    while (c.p < c.stop && c.p - digits < 9 && *c.p >= '0' && *c.p <= '9')
        value = value * 10 + uint32_t(*c.p++ - '0');
    if (c.p == digits || (c.p < c.stop && !IsSpace(*c.p))) return false;
    Spaces(c);
    return true;
}

bool PlainFace(Reading& r, ModelMesh& mesh, Cursor c) {
    uint32_t corners[3], flags[3];
    if (!Opening(c, "Face ") || !KeyedWhole(c, "A:", corners[0]) ||
        !KeyedWhole(c, "B:", corners[1]) || !KeyedWhole(c, "C:", corners[2]) ||
        !KeyedWhole(c, "AB:", flags[0]) || !KeyedWhole(c, "BC:", flags[1]) ||
        !KeyedWhole(c, "CA:", flags[2]) || c.p < c.stop)
        return false;
    uint8_t drawn = 0;
    for (int i = 0; i < 3; i++)
        if (flags[i] != 0) drawn |= uint8_t(1 << i);
    AddFace(r, mesh, corners, drawn);
    return true;
}

bool PlainMaterial(Reading& r, ModelMesh& mesh, Cursor c) {
    if (!Word(c, "Material:\"") || c.p == c.stop || c.stop[-1] != '"') return false;
    const std::string_view name(c.p, size_t(c.stop - 1 - c.p));
    for (const char ch : name)
        if (ch == ' ' || ch == '\t' || ch == ':' || ch == '"') return false;
    if (r.faceTaken) PutMaterialName(r, mesh, name);
    return true;
}

bool PlainSmoothing(Reading& r, ModelMesh& mesh, Cursor c) {
    if (!Word(c, "Smoothing:")) return false;
    for (const char* p = c.p; p < c.stop; p++)
        if (!(*p >= '0' && *p <= '9') && *p != ',' && !IsSpace(*p)) return false;
    if (r.faceTaken) ReadGroups(r, mesh, c.p, c.stop);
    return true;
}

bool ReadPlainMeshLine(Reading& r, const char* line, size_t length) {
    ModelMesh& mesh = r.model.meshes.back();
    const Cursor c{line, line + length};
    switch (length > 0 ? line[0] : 0) {
    case 'V': return PlainVertex(r, mesh, c);
    case 'F': return PlainFace(r, mesh, c);
    case 'M': return PlainMaterial(r, mesh, c);
    case 'S': return PlainSmoothing(r, mesh, c);
    default: return false;
    }
}

void StartCamera(Reading& r) {
    r.model.cameras.emplace_back();
    ModelCamera& camera = r.model.cameras.back();
    camera.name = r.name;
    double lens = 0;
    if (NumberSomewhereAfter(r, "CAMERA", lens) == Got::Ok && lens > 0)
        camera.lens = lens;
    else
        Warn(r, "cannot read the lens of " + Quoted(r.name) + ": it is taken as 50 mm");
    r.section = Section::Camera;
}

void ReadCameraLine(Reading& r) {
    ModelCamera& camera = r.model.cameras.back();
    const std::string what = "the camera " + Quoted(camera.name);
    if (Holds(r, "POSITION:")) {
        PointAfter(r, "POSITION:", "the camera ", camera.name, camera.position);
    } else if (Holds(r, "TARGET:")) {
        PointAfter(r, "TARGET:", "the camera ", camera.name, camera.target);
    } else if (Holds(r, "BANK ANGLE")) {
        if (NumberSomewhereAfter(r, "BANK ANGLE", camera.bank) != Got::Ok)
            Warn(r, "cannot read the bank angle of " + what + ": it is taken as 0");
    } else if (Holds(r, "NEAR") && Holds(r, "FAR")) {
        double nearPlane = 0, farPlane = 0;
        if (NumberSomewhereAfter(r, "NEAR", nearPlane) == Got::Ok &&
            NumberSomewhereAfter(r, "FAR", farPlane) == Got::Ok) {
            camera.hasRange = true, camera.nearPlane = nearPlane, camera.farPlane = farPlane;
        } else {
            Warn(r, "cannot read Near and Far of " + what + ": the viewer's are taken");
        }
    }
}

void ReadLightLine(Reading& r) {
    ModelLight& light = r.model.lights.back();
    const std::string what = "the light " + Quoted(light.name);
    if (Holds(r, "SPOTLIGHT TO:")) {
        light.spot = PointAfter(r, "SPOTLIGHT TO:", "the light ", light.name, light.target);
        if (!light.spot) Warn(r, what + " shines all round, as it has no target");
    } else if (Holds(r, "POSITION:")) {
        PointAfter(r, "POSITION:", "the light ", light.name, light.position);
    } else if (Holds(r, "LIGHT COLOR")) {
        ColourOf(r, what.c_str(), light.colour);
    }
    if (Holds(r, "HOTSPOT") && NumberSomewhereAfter(r, "HOTSPOT", light.hotspot) != Got::Ok)
        Warn(r, "cannot read the hotspot of " + what);
    if (Holds(r, "FALLOFF") && NumberSomewhereAfter(r, "FALLOFF", light.falloff) != Got::Ok)
        Warn(r, "cannot read the falloff of " + what);
    // "FALLOFF" holds OFF too: only a line without it tells that the light is off.
    if (!Holds(r, "FALLOFF") && Holds(r, " OFF")) light.off = true;
}

void ReadLine(Reading& r) {
    if (Holds(r, "AMBIENT LIGHT COLOR")) {
        EndObject(r);
        r.model.hasAmbient =
            ColourOf(r, "the ambient light", r.model.ambient) || r.model.hasAmbient;
        return;
    }
    if (Holds(r, "NAMED OBJECT")) return StartObject(r);
    switch (r.section) {
    case Section::None: return;
    case Section::Kind:
        if (Holds(r, "TRI-MESH"))
            StartMesh(r);
        else if (Holds(r, "CAMERA"))
            StartCamera(r);
        else if (Holds(r, "DIRECT LIGHT")) {
            r.model.lights.emplace_back();
            r.model.lights.back().name = r.name;
            r.section = Section::Light;
        }
        return;
    case Section::Mesh: return ReadMeshLine(r);
    case Section::Camera: return ReadCameraLine(r);
    case Section::Light: return ReadLightLine(r);
    }
}

} // namespace

bool ReadNumber(const char* text, const char* stop, double& value, const char** end) {
    const char* p = text;
    while (p < stop && (*p == ' ' || *p == '\t')) p++;
    bool negative = false;
    if (p < stop && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // from_chars takes no sign of its own here: "+-1" and "--1" are no numbers.
    if (p == stop || *p == '+' || *p == '-') return false;
    // A number of up to 15 digits and no exponent, as exports write them, is read without the
    // general parser: its digits make a whole number that a double holds exactly, and one
    // division by a power of ten, itself exact, rounds as the parser does.
    static const double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    uint64_t digits = 0; // past 15 digits the parser takes over: its wrapping past 19 is harmless
    const char* q = p;
    while (q < stop && *q >= '0' && *q <= '9') digits = digits * 10 + uint64_t(*q++ - '0');
    const char* const point = q;
    if (q < stop && *q == '.')
        for (q++; q < stop && *q >= '0' && *q <= '9'; q++)
            digits = digits * 10 + uint64_t(*q - '0');
    const bool hasPoint = q > point;
    const long count = (q - p) - (hasPoint ? 1 : 0), fraction = hasPoint ? q - point - 1 : 0;
    const char next = q < stop ? *q : ' ';
    if (count > 0 && count < 16 && next != '.' && next != 'e' && next != 'E') {
        const double magnitude = fraction > 0 ? double(digits) / kTens[fraction] : double(digits);
        value = negative ? -magnitude : magnitude;
        *end = q;
        return true;
    }
#ifdef _LIBCPP_VERSION
    // The web build's library has no from_chars for floating point: strtod in the C locale,
    // which the program never changes, reads the same numbers.
    char copy[ShortText::kRoom];
    const size_t length = std::min(size_t(stop - p), sizeof copy - 1);
    std::memcpy(copy, p, length);
    copy[length] = 0;
    char* after = nullptr;
    value = std::strtod(copy, &after);
    if (after == copy) return false;
    for (const char* c = copy; c < after; c++) // hexadecimal, nan and inf are no scene's numbers
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != 'e' && *c != 'E' &&
            *c != '+' && *c != '-')
            return false;
    const char* const last = p + (after - copy);
#else
    const std::from_chars_result got = std::from_chars(p, stop, value);
    if (got.ec != std::errc() || got.ptr == p) return false;
    const char* const last = got.ptr;
#endif
    if (negative) value = -value;
    *end = last;
    return true;
}

void ReadSceneModel(LineFile& in, SceneModel& model, std::vector<ModelWarning>& warnings,
                    MeshSink sink) {
    Reading r(model, warnings, sink);
    while (!AtEndOfFile(in)) {
        // The line where it lies in the file's buffer, copied only when the plain forms miss.
        const LineView view = ViewLine(in, r.line);
        r.lineNumber++;
        // Trailing spaces and a line end's stray bytes change nothing a number ends at.
        size_t length = view.length;
        while (length > 0 && (view.bytes[length - 1] == ' ' || view.bytes[length - 1] == '\t'))
            length--;
        if (r.section == Section::Mesh && ReadPlainMeshLine(r, view.bytes, length)) continue;
        r.line.Assign(view.bytes, length);
        r.upper = UpperText(r.line);
        ReadLine(r);
    }
    EndObject(r);
}
