// The page's worker: converts scenes with the WebAssembly converter and reads worlds for the
// preview, one job after another, so that the page stays responsive however large the scene.
//
// Messages in:
//   { type: 'convert', id, scene: File, list: File|null, library: File|null, pictures: [File] }
//   { type: 'read', id, world: File or Blob }   (a job's world read again too)
// Messages out, each with the job's id:
//   { type: 'console', bytes, run }   the console's bytes as the program writes them (ANSI
//                                  colours); run is 'gltf' for the glTF run's, else absent
//   { type: 'progress', phase, share }   phase 1: share of the scene read; phase 2: of the work
//                                  file reread
//   { type: 'converted', status, notes, world, worldName, seconds }   the notes (standard error)
//                                  as text; world the bytes of the world the run left, or null
//   { type: 'gltf', status, notes, glb, glbName, seconds }   after a world converted, the same
//                                  files run again with --glb: glb the bytes of NAME.GLB, or null
//   { type: 'model', model } or { type: 'unreadable', message }   the world as the preview
//                                  reads it (vrml_reader.js), packed (packWorld below)
//   { type: 'failed', message }    the job could not be run at all
'use strict';
importScripts('korvexa.js', 'run_korvexa.js', 'vrml_reader.js');

const wasm = fetch('korvexa.wasm').then((response) => {
    if (!response.ok) throw new Error(`korvexa.wasm: ${response.status} ${response.statusText}`);
    return WebAssembly.compileStreaming(response);
});
let queue = Promise.resolve();

self.onmessage = (event) => {
    const job = event.data;
    queue = queue.then(() => (job.type === 'convert' ? convert(job) : read(job))).catch((error) =>
        self.postMessage({ type: 'failed', id: job.id, message: String(error && error.message || error) }));
};

async function fileBytes(file) {
    return new Uint8Array(await file.arrayBuffer());
}

// Progress goes out when it has moved a percent: a few hundred messages for any scene.
function progressReporter(id, scenePath) {
    let phase = 0, last = -1;
    return (path, position, size) => {
        const p = path === scenePath ? 1 : /\/TEMP\.\$\$\$$/i.test(path) ? 2 : 0;
        if (!p || size === 0) return;
        const share = Math.min(1, position / size);
        if (p !== phase || share - last >= 0.01 || share === 1) {
            if (p === phase && share === last) return;
            phase = p;
            last = share;
            self.postMessage({ type: 'progress', id, phase, share });
        }
    };
}

async function convert(job) {
    // The scene and its list in a folder of their own, the library in another that KORVEXA
    // names, as a user at a shell would have them.
    const folder = `/scenes/${job.id}`;
    const files = [{ path: `${folder}/${job.scene.name}`, bytes: await fileBytes(job.scene) }];
    if (job.list) files.push({ path: `${folder}/${job.list.name}`, bytes: await fileBytes(job.list) });
    for (const picture of job.pictures || []) files.push({ path: `${folder}/${picture.name}`, bytes: await fileBytes(picture) });
    const env = {};
    if (job.library) {
        files.push({ path: `/library/${job.id}/MATERIAL.DEF`, bytes: await fileBytes(job.library) });
        env.KORVEXA = `/library/${job.id}`;
    }
    const notes = [];
    const started = performance.now();
    const { status, FS } = await runKorvexa(
        KorvexaModule, await wasm,
        { files, folders: [folder], cwd: folder, args: [job.scene.name], env, terminal: true },
        {
            console: (bytes) => self.postMessage({ type: 'console', id: job.id, bytes }, [bytes.buffer]),
            notes: (bytes) => notes.push(bytes),
            read: progressReporter(job.id, files[0].path),
        });
    const seconds = (performance.now() - started) / 1000;

    const worldName = FS.readdir(folder).find((name) => /\.WRL$/i.test(name) && FS.isFile(FS.stat(`${folder}/${name}`).mode));
    const world = worldName ? FS.readFile(`${folder}/${worldName}`) : null;
    const text = new TextDecoder().decode(concat(notes));
    // The page gets its own copy for the download; this one goes on to the preview.
    const copy = world && world.slice();
    self.postMessage({ type: 'converted', id: job.id, status, notes: text, world: copy, worldName: worldName || null, seconds },
        copy ? [copy.buffer] : []);
    if (world && status === 0) {
        preview(job.id, world);
        await convertGltf(job, files, folder, env);
    }
}

// The glTF scene of the same files, by a run of its own as `korvexa --glb NAME` at a shell.
async function convertGltf(job, files, folder, env) {
    const notes = [];
    const started = performance.now();
    const { status, FS } = await runKorvexa(
        KorvexaModule, await wasm,
        { files, folders: [folder], cwd: folder, args: ['--glb', job.scene.name], env, terminal: true },
        {
            console: (bytes) => self.postMessage({ type: 'console', id: job.id, bytes, run: 'gltf' }, [bytes.buffer]),
            notes: (bytes) => notes.push(bytes),
        });
    const seconds = (performance.now() - started) / 1000;
    const glbName = FS.readdir(folder).find((name) => /\.GLB$/i.test(name) && FS.isFile(FS.stat(`${folder}/${name}`).mode));
    const glb = status === 0 && glbName ? FS.readFile(`${folder}/${glbName}`) : null;
    self.postMessage({ type: 'gltf', id: job.id, status, notes: new TextDecoder().decode(concat(notes)), glb, glbName: glbName || null, seconds },
        glb ? [glb.buffer] : []);
}

async function read(job) {
    preview(job.id, await fileBytes(job.world));
}

function preview(id, bytes) {
    let model;
    try {
        model = readKorvexaWorld(bytes);
    } catch (error) {
        if (!(error instanceof WorldError)) throw error;
        self.postMessage({ type: 'unreadable', id, message: error.message });
        return;
    }
    const packed = packWorld(model);
    self.postMessage({ type: 'model', id, model: packed }, [packed.positions.buffer, packed.indices.buffer, packed.uvs.buffer, packed.boxes.buffer]);
}

// The world in a few arrays for the page: a message of thousands of objects, each with arrays of
// its own, takes the page's thread long to take in. Column by column, one entry per object:
//   { count, names, anchors, textures, looks (the number of its look in materials: objects of
//     the same material and texture, alike solid, share one), materials, solid (0 or 1),
//     points, triangles (its counts), boxes (min x y z, max x y z), positions, indices, uvs (all
//     objects' arrays one after another; uvs only of those with a texture), lights, totals }
function packWorld(world) {
    const objects = world.objects, count = objects.length;
    const packed = {
        count, names: [], anchors: [], textures: [], looks: new Uint32Array(count), materials: [], solid: new Uint8Array(count),
        points: new Uint32Array(count), triangles: new Uint32Array(count), boxes: new Float32Array(count * 6),
        positions: new Float32Array(world.points * 3), indices: new Uint32Array(world.triangles * 3),
        uvs: new Float32Array(objects.reduce((n, o) => n + (o.uvs ? o.uvs.length : 0), 0)),
        lights: world.lights, totals: { points: world.points, triangles: world.triangles },
    };
    const looks = new Map();
    let p = 0, i = 0, u = 0;
    objects.forEach((o, k) => {
        packed.names.push(o.name);
        packed.anchors.push(o.anchor);
        packed.textures.push(o.texture);
        const key = JSON.stringify([o.material, o.texture, o.solid]);
        if (!looks.has(key)) {
            looks.set(key, packed.materials.length);
            packed.materials.push(o.material);
        }
        packed.looks[k] = looks.get(key);
        packed.solid[k] = o.solid ? 1 : 0;
        packed.points[k] = o.points;
        packed.triangles[k] = o.triangles;
        const box = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
        for (let j = 0; j < o.positions.length; j += 3) {
            for (let a = 0; a < 3; a++) {
                const v = o.positions[j + a];
                if (v < box[a]) box[a] = v;
                if (v > box[a + 3]) box[a + 3] = v;
            }
        }
        packed.boxes.set(box, k * 6);
        packed.positions.set(o.positions, p);
        p += o.positions.length;
        packed.indices.set(o.indices, i);
        i += o.indices.length;
        if (o.uvs) {
            packed.uvs.set(o.uvs, u);
            u += o.uvs.length;
        }
    });
    return packed;
}

function concat(chunks) {
    const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
        all.set(c, at);
        at += c.length;
    }
    return all;
}
