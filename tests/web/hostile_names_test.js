// Names that hold the words of the block lines phase 2 joins ("Separator { Coordinate3 {",
// "IndexedFaceSet { coordIndex [" and their end lines), in an object's name, in its link or
// texture from the object list, or in a line of its library material. Each world must be read
// by the preview's reader (web/vrml_reader.js) whole, with the name, link and texture given, and
// must be the world of a plain name with that name put in: its point and index lists joined the
// same way.
//
// Usage: node hostile_names_test.js NATIVE_KORVEXA
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import '../../web/vrml_reader.js';

const native = path.resolve(process.argv[2]);
let failures = 0;
function check(ok, what) {
    if (!ok) {
        console.log(`FAILED: ${what}`);
        failures++;
    }
}

const crlf = (lines) => lines.map((l) => `${l}\r\n`).join('');
// Two meshes, so that the first one's closing comment line comes before the second's header.
// The first has five points and three faces, each face with the library's material.
function scene(first) {
    const lines = ['Ambient light color: Red=0.3 Green=0.3 Blue=0.3', ''];
    for (const [name, points] of [[first, 5], ['Plain', 4]]) {
        lines.push(`Named object: "${name}"`, `Tri-mesh, Vertices: ${points}     Faces: ${points - 2}`, 'Vertex list:');
        for (let i = 0; i < points; i++) lines.push(`Vertex ${i}:  X:${i}.5     Y:${points}.25     Z:1.0`);
        lines.push('Face list:');
        for (let f = 0; f < points - 2; f++) lines.push(`Face ${f}:    A:0 B:${f + 1} C:${f + 2} AB:1 BC:1 CA:1`, 'Material:"Steel"');
        lines.push('');
    }
    return crlf(lines);
}
const library = (comment) => crlf(['MaterialName Steel', 'ambientColor 0.2 0.2 0.2', `diffuseColor 0.5 0.5 0.6${comment}`,
    'specularColor 1 1 1', 'emissiveColor 0 0 0', 'shininess 0.8', 'transparency 0']);

// Converts the case's files in a folder of its own; answers the world's text and the run's status.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-hostile-'));
function convert(files) {
    const folder = fs.mkdtempSync(path.join(work, 'case-'));
    for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), text, 'latin1');
    const run = spawnSync(native, ['ship'], { cwd: folder, env: { PATH: process.env.PATH, KORVEXA: folder }, timeout: 60000 });
    if (run.error) throw new Error(`the native program failed: ${run.error}`);
    return { status: run.status, world: fs.readFileSync(path.join(folder, 'SHIP.WRL'), 'latin1') };
}

// Where the words go: the scene's files with text in that place, and how phase 1 writes the text
// into the world (names in upper case, links and textures in lower case).
const q = 'QQQQ';
const places = {
    object_name: (text) => ({ files: { 'SHIP.ASC': scene(`A ${text}`), 'MATERIAL.DEF': library('') }, written: (t) => t.toUpperCase() }),
    texture: (text) => ({ files: { 'SHIP.ASC': scene('Box'), 'SHIP.LST': crlf([`obj="Box" texture="${text}.gif"`]), 'MATERIAL.DEF': library('') },
        written: (t) => t.toLowerCase() }),
    link: (text) => ({ files: { 'SHIP.ASC': scene('Box'), 'SHIP.LST': crlf([`obj="Box" url="http://e.org/${text}"`]), 'MATERIAL.DEF': library('') },
        written: (t) => t.toLowerCase() }),
    material_line: (text) => ({ files: { 'SHIP.ASC': scene('Box'), 'MATERIAL.DEF': library(` # ${text}`) }, written: (t) => t }),
};
const texts = ['Separator { Coordinate3 {', 'IndexedFaceSet { coordIndex [',
    'separator { coordinate3 { } # END OF COORDINATE3 indexedfaceset { coordindex [ } # End Of IndexedFaceSet'];

for (const [place, make] of Object.entries(places)) {
    const plain = make(q), { world: plainWorld } = convert(plain.files);
    for (const text of texts) {
        const what = `${place} "${text}"`;
        const c = make(text);
        const { status, world } = convert(c.files);
        check(status === 0, `${what}: exit status ${status}`);
        check(world === plainWorld.split(c.written(q)).join(c.written(text)), `${what}: the world differs from a plain name's`);
        try {
            const model = readKorvexaWorld(Buffer.from(world, 'latin1'));
            check(model.points === 9 && model.triangles === 5, `${what}: ${model.points} points and ${model.triangles} triangles`);
            const first = model.objects[0];
            const expected = {
                name: place === 'object_name' ? c.written(`A ${text}`) : 'BOX',
                texture: place === 'texture' ? c.written(`${text}.gif`) : null,
                anchor: place === 'link' ? c.written(`http://e.org/${text}`) : null,
            };
            for (const [field, value] of Object.entries(expected))
                check(first[field] === value, `${what}: the first object's ${field} ${JSON.stringify(first[field])}`);
        } catch (error) {
            check(false, `${what}: refused: ${error.message}`);
        }
    }
}

fs.rmSync(work, { recursive: true, force: true });
console.log(`hostile_names_test: ${Object.keys(places).length * texts.length} worlds; ${failures} failed`);
process.exitCode = failures ? 1 : 0;
