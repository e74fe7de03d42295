// The preview's reader (web/vrml_reader.js) on worlds the native program writes: the sample, the
// golden cases and the shared corpus are read whole, with one point per declared vertex and one
// triangle per declared face; the sample's link, texture, materials and transform come through;
// and malformed worlds are refused with the message and line of their fault.
//
// Usage: node vrml_reader_test.js NATIVE_KORVEXA SOURCE_DIR [CORPUS_DIR]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import '../../web/vrml_reader.js';

const [native, source, corpus] = process.argv.slice(2).map((p) => p && path.resolve(p));
let failures = 0;
function check(ok, what) {
    if (!ok) {
        console.log(`FAILED: ${what}`);
        failures++;
    }
}

// Converts the scene with its side files in a folder of its own; answers the world's bytes and
// the counts the scene declares.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-reader-'));
function convert(scene, sideFiles = []) {
    const folder = fs.mkdtempSync(path.join(work, 'case-'));
    for (const file of [scene, ...sideFiles]) fs.copyFileSync(file, path.join(folder, path.basename(file)));
    const name = path.basename(scene).replace(/\..*$/, '');
    const run = spawnSync(native, [name], { cwd: folder, env: { PATH: process.env.PATH, KORVEXA: folder }, timeout: 60000 });
    if (run.status !== 0) throw new Error(`${scene}: the native program failed: ${run.error ?? run.stdout}`);
    const text = fs.readFileSync(scene, 'latin1');
    let points = 0, triangles = 0;
    for (const m of text.matchAll(/Tri-mesh, Vertices:\s*(\d+)\s+Faces:\s*(\d+)/gi)) {
        points += Number(m[1]);
        triangles += Number(m[2]);
    }
    const world = fs.readdirSync(folder).find((f) => /\.WRL$/.test(f));
    return { bytes: fs.readFileSync(path.join(folder, world)), points, triangles };
}

const scenes = [[path.join(source, 'examples/SHIP.ASC'), ['SHIP.LST', 'MATERIAL.DEF', 'sailcloth.gif'].map((f) => path.join(source, 'examples', f))]];
const golden = path.join(source, 'tests/fixtures/golden');
for (const f of fs.readdirSync(golden).filter((f) => f.endsWith('.asc')).sort()) {
    const lst = path.join(golden, f.replace(/\.asc$/, '.lst'));
    scenes.push([path.join(golden, f), [path.join(golden, 'MATERIAL.DEF'), ...(fs.existsSync(lst) ? [lst] : [])]]);
}
if (corpus && fs.existsSync(corpus))
    for (const f of fs.readdirSync(corpus).filter((f) => f.endsWith('.ASC')).sort()) scenes.push([path.join(corpus, f), []]);
else console.log(`vrml_reader_test: no corpus of real scenes at ${corpus}: its cases skipped`);

for (const [scene, sideFiles] of scenes) {
    const { bytes, points, triangles } = convert(scene, sideFiles);
    try {
        const model = readKorvexaWorld(bytes);
        check(model.points === points && model.triangles === triangles,
            `${path.basename(scene)}: ${model.points} points and ${model.triangles} triangles, declared ${points} and ${triangles}`);
    } catch (error) {
        check(false, `${path.basename(scene)}: refused: ${error.message}`);
    }
}

// What the sample's world says, as the preview needs it.
const ship = convert(...scenes[0]).bytes;
const model = readKorvexaWorld(ship);
const byName = Object.fromEntries(model.objects.map((o) => [o.name, o]));
check(model.objects.map((o) => o.name).join() === 'HULL,CABIN,MAST,SAIL', `the objects' names: ${model.objects.map((o) => o.name)}`);
check(byName.HULL.anchor === 'https://korvexa.example.org/ship.html' && byName.CABIN.anchor === null, 'the hull\'s link, and none on the cabin');
check(byName.SAIL.texture === 'sailcloth.gif' && byName.HULL.texture === null && byName.HULL.uvs === null, 'the sail\'s texture only');
check(byName.HULL.material.diffuseColor.join() === '0.8,0.05,0.05' && byName.HULL.material.shininess === 0.5, 'the hull\'s library material');
check(byName.SAIL.material.diffuseColor.join() === '0.3,0.3,0.3', 'the sail keeps the world material');
check(byName.HULL.solid, 'ShapeHints make the shapes solid');
// The world's Transform turns the scene's z up into y: the hull's vertex 0 (-30 -8 0) goes to
// about (-30 0 8), its vertex 7 (30 8 8) to about (30 8 -8).
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 0.02);
check(near(byName.HULL.positions.slice(0, 3), [-30, 0, 8]) && near(byName.HULL.positions.slice(21, 24), [30, 8, -8]),
    `the Transform applied: ${byName.HULL.positions.slice(0, 3)}, ${byName.HULL.positions.slice(21, 24)}`);
// VRML's default texture coordinates: s along the sail's longest side (z, 36), t along x (23).
check(near(byName.SAIL.uvs, [0, 0, 0, 23 / 36, 1, 0, 0.5, 13 / 36]), `the sail's default texture coordinates: ${byName.SAIL.uvs}`);
check(model.lights.length === 1 && near(model.lights[0].direction, [0, 0, -1]), 'the world\'s light');

// Malformed worlds: [what, change to the sample's world, the message expected, its line].
const text = ship.toString('latin1');
const lineOf = (s, needle) => s.slice(0, s.indexOf(needle)).split('\r\n').length;
const cases = [
    ['no header', (s) => s.slice(s.indexOf('\r\n') + 2), /no VRML 1.0 world: it does not begin with #VRML V1.0 ascii/, () => 1],
    ['a node of another kind', (s) => s.replace('ShapeHints', 'Info'), /Info is no node of the VRML 1.0 that KORVEXA writes/, (s) => lineOf(s, 'Info')],
    ['a field of another kind', (s) => s.replace('shininess 0.5', 'shine 0.5'), /Material has no field shine/, (s) => lineOf(s, 'shine')],
    ['an enum of another kind', (s) => s.replace('value OVERALL', 'value PER_FACE'), /MaterialBinding value takes OVERALL or DEFAULT, not PER_FACE/, (s) => lineOf(s, 'PER_FACE')],
    ['an index past the points', (s) => s.replace('0 , 2 , 3 , -1', '0 , 2 , 9 , -1'), /IndexedFaceSet coordIndex 9 names no point: the Coordinate3 before it has 8/, (s) => lineOf(s, '9 , -1')],
    ['no number', (s) => s.replace('-30.0', '-30.0U:1'), /Coordinate3 point holds -30.0U:1 where a number or \] belongs/, (s) => lineOf(s, 'U:1')],
    ['no whole points', (s) => s.replace('30.0      8.0      8.0]', '30.0      8.0]'), /Coordinate3 point holds 23 numbers, which make no whole points/, (s) => lineOf(s, '30.0      8.0]')],
    ['a material without values (no ambient keys)', (s) => s.replace('ambientColor 0.3  0.3  0.3 diffuseColor', 'ambientColor    diffuseColor'), /Material ambientColor needs 3 numbers, not diffuseColor/, (s) => lineOf(s, 'ambientColor    diffuseColor')],
    ['an unclosed world', (s) => s.replace('} #The End of The WoRLd', ''), /the file ends inside the Separator of line 6/, (s) => s.split('\r\n').length],
    ['text after the world', (s) => s + 'Separator { }\r\n', /Separator after the end of the world's Separator on line \d+/, (s) => lineOf(s, 'Separator { }')],
    ['a string that never ends', (s) => s.replace('"sailcloth.gif" }', '"sailcloth.gif }'), /a string that never ends/, (s) => lineOf(s, '"sailcloth.gif')],
    ['line ends of LF alone', (s) => s.replace(/\r\n/g, '\n').replace('shininess 0.5', 'shine 0.5'), /Material has no field shine/, (s) => s.slice(0, s.indexOf('shine')).split('\n').length],
    ['line ends of CR alone', (s) => s.replace(/\r\n/g, '\r').replace('shininess 0.5', 'shine 0.5'), /Material has no field shine/, (s) => s.slice(0, s.indexOf('shine')).split('\r').length],
];
for (const [what, change, message, line] of cases) {
    const world = change(text);
    try {
        readKorvexaWorld(Buffer.from(world, 'latin1'));
        check(false, `${what}: read without complaint`);
    } catch (error) {
        check(error instanceof WorldError && message.test(error.message) && error.line === line(world),
            `${what}: "${error.message}", expected line ${line(world)} and ${message}`);
    }
}

fs.rmSync(work, { recursive: true, force: true });
console.log(`vrml_reader_test: ${scenes.length} worlds read, ${cases.length} malformed ones; ${failures} failed`);
process.exitCode = failures ? 1 : 0;
