// What the tools that read glTF find in korvexa --glb of the sample and of every real scene:
// three.js's GLTFLoader (the page's three.js) or `assimp info` must count the scene's objects
// (a node each), its primitives (a material group of a mesh each) and its triangles, and the
// vertices the GLB's own accessors hold. Prints a table of the counts.
//
// Usage: node readers_runs.mjs three|assimp KORVEXA SOURCE_DIR [THREE_MODULES] [CORPUS_DIR]
import fs from "fs";
import os from "os";
import path from "path";
import { execFileSync } from "child_process";
import { pathToFileURL } from "url";

const [reader, program, source, modules = "", corpus = ""] = process.argv.slice(2);
const korvexa = path.resolve(program);

// The counts that the scene's text gives: its objects of each kind, the material groups of each
// mesh (faces without a material line are one more) and its faces.
function sceneCounts(text) {
    const counts = { nodes: 0, primitives: 0, triangles: 0 };
    let groups = null, face = false, hasMaterial = false;
    const endFace = () => {
        if (face && groups) groups.add(hasMaterial ? groups.last : "");
        face = false;
    };
    const endMesh = () => {
        endFace();
        if (groups) counts.primitives += groups.size;
        groups = null;
    };
    for (const line of text.split(/\r\n|\r|\n/)) {
        const upper = line.toUpperCase();
        if (upper.includes("NAMED OBJECT")) endMesh();
        else if (upper.includes("TRI-MESH")) {
            const faces = Number(/FACES:\s*(\d+)/.exec(upper)[1]);
            counts.triangles += faces;
            if (faces > 0) counts.nodes++, groups = new Set();
        } else if (/^CAMERA \(|^DIRECT LIGHT/.test(upper)) counts.nodes++;
        else if (groups && /^FACE \d+:/.test(upper)) endFace(), face = true, hasMaterial = false;
        else if (groups && upper.startsWith("MATERIAL:")) groups.last = upper, hasMaterial = true;
    }
    endMesh();
    return counts;
}

// The vertices that the GLB's primitives hold, from its JSON chunk.
function glbVertices(glb) {
    const json = JSON.parse(glb.subarray(20, 20 + glb.readUInt32LE(12)).toString());
    let vertices = 0;
    for (const mesh of json.meshes || [])
        for (const p of mesh.primitives) vertices += json.accessors[p.attributes.POSITION].count;
    return vertices;
}

async function threeCounts(glb) {
    // Node has no window: the loader finds what it needs of one on globalThis, and a texture
    // it cannot decode without a DOM is left out with a message, which counts nothing here.
    globalThis.self ??= globalThis;
    const { GLTFLoader } = await import(pathToFileURL(path.join(modules, "three/examples/jsm/loaders/GLTFLoader.js")));
    const gltf = await new Promise((resolve, reject) =>
        new GLTFLoader().parse(glb.buffer.slice(glb.byteOffset, glb.byteOffset + glb.length), "", resolve, reject));
    const counts = { nodes: 0, primitives: 0, triangles: 0, vertices: 0 };
    const nodes = new Set();
    gltf.scene.traverse((object) => {
        if (gltf.parser.associations.has(object) && gltf.parser.associations.get(object).nodes !== undefined)
            nodes.add(gltf.parser.associations.get(object).nodes);
        if (object.isMesh) {
            counts.primitives++;
            counts.triangles += object.geometry.index.count / 3;
            counts.vertices += object.geometry.attributes.position.count;
        }
    });
    counts.nodes = nodes.size;
    return counts;
}

function assimpCounts(file) {
    // Raw: as read, without the joining and merging of assimp's post-processing.
    const out = execFileSync("assimp", ["info", file, "--raw"], { encoding: "utf8", timeout: 60000 });
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, "m").exec(out)[1]);
    // Every node under the root; a scene of one node has it as the root.
    const tree = out.slice(out.indexOf("Node hierarchy:"));
    const nodes = (tree.match(/^[├└]╴/gm) || []).length || 1;
    return { nodes, primitives: field("Meshes"), triangles: field("Faces"), vertices: field("Vertices") };
}

const cases = [["SHIP.ASC", path.join(source, "examples")]];
if (corpus) for (const name of fs.readdirSync(corpus).filter((n) => /\.ASC$/i.test(n)).sort()) cases.push([name, corpus]);

let failed = 0;
console.log("scene          nodes  primitives  triangles  vertices   (" + reader + " / the scene)");
for (const [name, folder] of cases) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "korvexa-readers-"));
    try {
        for (const file of fs.readdirSync(folder))
            if (file === name || /^(SHIP\.LST|MATERIAL\.DEF|sailcloth\.gif)$/.test(file))
                fs.copyFileSync(path.join(folder, file), path.join(dir, file));
        const stem = name.replace(/\.ASC$/i, "");
        execFileSync(korvexa, ["--glb", stem], { cwd: dir, env: { ...process.env, KORVEXA: dir, KORVEXA_NOSPLASH: "1" },
            stdio: "ignore", timeout: 60000 });
        const file = fs.readdirSync(dir).find((f) => f.toUpperCase() === stem.toUpperCase() + ".GLB");
        const glb = fs.readFileSync(path.join(dir, file));
        const want = { ...sceneCounts(fs.readFileSync(path.join(dir, name), "latin1")), vertices: glbVertices(glb) };
        const got = reader === "three" ? await threeCounts(glb) : assimpCounts(path.join(dir, file));
        const keys = ["nodes", "primitives", "triangles", "vertices"];
        const same = keys.every((k) => got[k] === want[k]);
        if (!same) failed++;
        console.log(name.padEnd(14) + keys.map((k) => `${got[k]}/${want[k]}`.padStart(k.length + 2)).join(" ") +
            (same ? "" : "   DIFFERS"));
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}
console.log(failed ? `readers_runs: ${failed} scenes read differently` : `readers_runs: ${reader} reads every scene as written`);
process.exit(failed ? 1 : 0);
