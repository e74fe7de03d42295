// vrml_check WORLD: loads a VRML world with Coin3D, as a browser would, and prints one line
//   vrml1=1 triangles=N points=M coordinates=K
// vrml1 is 1 when the file is a VRML 1.0 world; triangles and points are the primitives Coin
// counts in the scene graph; coordinates is the number of points of all Coordinate3 nodes.
// Exits 1 when the file cannot be opened or read as a scene graph, 2 on a wrong call.
// Needs no display: only the database and non-rendering actions are used.

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGetPrimitiveCountAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>

namespace {

// The points of every Coordinate3 node in the graph, each node counted once per occurrence.
long CoordinateCount(SoNode* root) {
    SoSearchAction search;
    search.setType(SoCoordinate3::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(root);
    long count = 0;
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
        count += static_cast<SoCoordinate3*>(paths[i]->getTail())->point.getNum();
    }
    return count;
}

// Loads the world at path and prints its counts line; answers the exit code.
int CheckWorld(const char* path) {
    SoInput input;
    if (!input.openFile(path)) {
        std::fprintf(stderr, "vrml_check: cannot open %s\n", path);
        return 1;
    }
    const bool vrml1 = input.isFileVRML1();
    SoSeparator* root = SoDB::readAll(&input);
    if (root == nullptr) {
        std::fprintf(stderr, "vrml_check: %s does not load\n", path);
        return 1;
    }
    root->ref();
    SoGetPrimitiveCountAction count;
    count.apply(root);
    std::printf("vrml1=%d triangles=%d points=%d coordinates=%ld\n", vrml1 ? 1 : 0,
                count.getTriangleCount(), count.getPointCount(), CoordinateCount(root));
    root->unref();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vrml_check WORLD\n");
        return 2;
    }
    SoDB::init();
    const int code = CheckWorld(argv[1]);
    SoDB::finish(); // frees Coin's own state, so that a leak check sees only real leaks
    return code;
}
