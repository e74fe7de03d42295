// The page in headless Chromium, served from the local server as a user gets it: the sample
// dropped with its list, library and texture converts to the native program's very world
// (downloaded and compared byte for byte) and to its very glTF scene (SHIP.GLB, likewise), the
// console shows the verdict in its colour, the preview draws the hull in its library colour and
// the sail with its texture where the camera puts them, hiding the hull leaves its pixels, the
// hull's link shows on hover, the view turns by keys, drag and wheel and fits again, a black
// world gets its hint and grey view and the next world is shown in its own colours again, a scene
// dropped again replaces its job and lets its download's URL go, a malformed world shows the
// reader's message with its line, the texts can be read (4.5:1) in the light and the dark theme,
// the banner blinks only where motion is welcome, the view is in sight without scrolling on a
// laptop's and a phone's screen, and no request leaves the page's origin.
//
// The glTF view of the same drop: the sail's texture on the scene's own coordinates, an object
// hidden in both views, the scene's camera looked through (its field of view, the object it aims
// at under the middle) and left by "Fit to view", the glTF run's console and its reader's
// warnings each with its line, and a smooth scene of the corpus without the facets that the flat
// world shows.
//
// Usage: node page_test.js PAGE_BUILD NATIVE_KORVEXA SOURCE_DIR [CORPUS]
// Exits 77 (skipped) when Chromium is missing; the corpus scene's case is skipped without CORPUS.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CHROMIUM, launch } from './chromium.js';
import { serve } from './serve.js';

const [build, native, source] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const corpus = process.argv[5] || '';
if (!fs.existsSync(CHROMIUM) || !fs.existsSync(path.join(build, 'page/korvexa.wasm'))) {
    console.log(`page_test: no Chromium at ${CHROMIUM} or no page built in ${build}: skipped`);
    process.exit(77);
}

let failures = 0;
function check(ok, what) {
    console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
    if (!ok) failures++;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-page-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const sample = path.join(source, 'examples');
const sampleFiles = ['SHIP.ASC', 'SHIP.LST', 'MATERIAL.DEF', 'sailcloth.gif'];

// The native program's world for the same inputs.
const nativeFolder = path.join(work, 'native');
fs.mkdirSync(nativeFolder);
for (const name of sampleFiles) fs.copyFileSync(path.join(sample, name), path.join(nativeFolder, name));
const run = spawnSync(native, ['SHIP.ASC'], { cwd: nativeFolder, env: { PATH: process.env.PATH, KORVEXA: nativeFolder }, timeout: 60000 });
if (run.status !== 0) throw new Error(`the native program failed: ${run.error ?? run.stdout}`);
const nativeWorld = fs.readFileSync(path.join(nativeFolder, 'SHIP.WRL'));
// And its glTF scene, from a folder of its own with the same files.
const nativeGltfFolder = path.join(work, 'native-glb');
fs.mkdirSync(nativeGltfFolder);
for (const name of sampleFiles) fs.copyFileSync(path.join(sample, name), path.join(nativeGltfFolder, name));
const gltfRun = spawnSync(native, ['--glb', 'ship'], { cwd: nativeGltfFolder, env: { PATH: process.env.PATH, KORVEXA: nativeGltfFolder }, timeout: 60000 });
if (gltfRun.status !== 0) throw new Error(`the native program failed with --glb: ${gltfRun.error ?? gltfRun.stderr}`);
const nativeGlb = fs.readFileSync(path.join(nativeGltfFolder, 'SHIP.GLB'));

// Drops files on the drop target as a user's drag does: one DataTransfer with every file.
async function dropFiles(page, files) {
    const list = files.map(({ name, bytes }) => ({ name, data: Buffer.from(bytes).toString('base64') }));
    await page.evaluate(`(() => {
        const transfer = new DataTransfer();
        for (const f of ${JSON.stringify(list)})
            transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
        const target = document.getElementById('drop');
        for (const type of ['dragenter', 'dragover', 'drop'])
            target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    })()`);
}

// Where a point of the world shows on the page, in CSS pixels, from the camera the page reports:
// a pinhole camera looking from eye to target with the vertical field of view.
function onScreen(view, point) {
    const sub = (a, b) => a.map((v, i) => v - b[i]);
    const dot = (a, b) => a.reduce((s, v, i) => s + v * b[i], 0);
    const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
    const unit = (a) => a.map((v) => v / Math.hypot(...a));
    const forward = unit(sub(view.target, view.eye));
    const right = unit(cross(forward, view.up));
    const up = cross(right, forward);
    const d = sub(point, view.eye);
    const depth = dot(d, forward);
    const f = 1 / Math.tan((view.fov * Math.PI) / 360);
    const aspect = view.width / view.height;
    const x = (dot(d, right) / depth) * (f / aspect);
    const y = (dot(d, up) / depth) * f;
    return [view.left + ((x + 1) / 2) * view.width, view.top + ((1 - y) / 2) * view.height];
}

// Evaluates body in the page once the preview's view is drawn whole (a larger world takes several
// frames) and two frames more, with a copy of its canvas as context, the canvas's place as rect,
// and (x, y), a page point, as canvas pixels at px and py; body ends with resolve(answer).
async function onDrawnView(page, body) {
    return page.evaluate(`korvexaPage.settled().then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
        const canvas = document.getElementById('view');
        const rect = canvas.getBoundingClientRect();
        const copy = document.createElement('canvas');
        copy.width = canvas.width;
        copy.height = canvas.height;
        const context = copy.getContext('2d');
        context.drawImage(canvas, 0, 0);
        const px = (x) => Math.floor((x - rect.left) * canvas.width / rect.width);
        const py = (y) => Math.floor((y - rect.top) * canvas.height / rect.height);
        ${body}
    }))))`);
}

// The colours the preview drew at those page points.
async function pixels(page, points) {
    return onDrawnView(page, `resolve(${JSON.stringify(points)}.map(([x, y]) =>
        Array.from(context.getImageData(px(x), py(y), 1, 1).data.slice(0, 3))));`);
}

const hullRed = ([r, g, b]) => r > 90 && r > 2.5 * g && r > 2.5 * b;
const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-6);
const luminance = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;

// The luminances the preview drew in a square of canvas pixels about a page point, row by row.
async function patch(page, [x, y], half) {
    return onDrawnView(page, `
        const side = ${2 * half + 1};
        const d = context.getImageData(px(${x}) - ${half}, py(${y}) - ${half}, side, side).data;
        const rows = [];
        for (let r = 0; r < side; r++)
            rows.push(Array.from({ length: side }, (_, c) => 0.299 * d[(r * side + c) * 4] + 0.587 * d[(r * side + c) * 4 + 1] + 0.114 * d[(r * side + c) * 4 + 2]));
        resolve(rows);`);
}

// The largest second difference of luminance along a patch's rows and columns: a facet's edge is
// a step in the shading, a smooth shading changes nearly evenly from pixel to pixel.
function largestBend(rows) {
    let most = 0;
    const n = rows.length;
    for (let i = 0; i < n; i++) {
        for (let j = 1; j + 1 < n; j++) {
            most = Math.max(most, Math.abs(rows[i][j - 1] - 2 * rows[i][j] + rows[i][j + 1]),
                Math.abs(rows[j - 1][i] - 2 * rows[j][i] + rows[j + 1][i]));
        }
    }
    return most;
}

function correlation(a, b) {
    const mean = (v) => v.reduce((s, x) => s + x, 0) / v.length;
    const [ma, mb] = [mean(a), mean(b)];
    let ab = 0, aa = 0, bb = 0;
    a.forEach((x, i) => {
        ab += (x - ma) * (b[i] - mb);
        aa += (x - ma) ** 2;
        bb += (b[i] - mb) ** 2;
    });
    return aa && bb ? ab / Math.sqrt(aa * bb) : 0;
}

// The colour of a picture (RGBA rows from the top) at texture coordinates whose V grows upward,
// as 3D Studio's do, between its texels as a linear filter takes it; the picture repeats.
function textureAt(picture, u, v) {
    const { width, height, data } = picture;
    const x = u * width - 0.5, y = (1 - v) * height - 0.5;
    const x0 = Math.floor(x), y0 = Math.floor(y), fx = x - x0, fy = y - y0;
    const at = (i, j) => {
        const k = ((((j % height) + height) % height) * width + (((i % width) + width) % width)) * 4;
        return [data[k], data[k + 1], data[k + 2]];
    };
    const mix = (p, q, f) => p.map((c, i) => c + (q[i] - c) * f);
    return mix(mix(at(x0, y0), at(x0 + 1, y0), fx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx), fy);
}

// Texture coordinates inside a triangle of points [x, y] with coordinates [u, v], by barycentric
// weights.
function coordinatesAt([x, y], [[x1, y1], [x2, y2], [x3, y3]], uvs) {
    const d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
    const a = ((y2 - y3) * (x - x3) + (x3 - x2) * (y - y3)) / d;
    const b = ((y3 - y1) * (x - x3) + (x1 - x3) * (y - y3)) / d;
    const w = [a, b, 1 - a - b];
    return [0, 1].map((k) => w.reduce((s, wi, i) => s + wi * uvs[i][k], 0));
}

// The contrast ratio of two CSS colours rgb(...) / rgba(...), as WCAG defines it.
function contrast(a, b) {
    const luminance = (css) => {
        const [r, g, bl] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
            const c = Number(v) / 255;
            return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    };
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
}

// Each page text given by its selector, with its colour and the background it stands on (the
// nearest one drawn); the console's 16 colours are shown by probes on the console.
const TEXTS = ['header h1', 'header p', 'h2', '.drop p', '.job .state', '.job .time', '.counts', '.keys', '.objects .detail', '.message', '.notes'];
const textColours = `(() => {
    const probes = [];
    for (let n = 1; n < 16; n++) {
        const span = document.createElement('span');
        span.className = 'pc' + n;
        span.textContent = 'x';
        document.querySelector('.job .console').append(span);
        probes.push(span);
    }
    const ground = (e) => {
        for (; e; e = e.parentElement) {
            const c = getComputedStyle(e).backgroundColor;
            if (!/rgba\\(.*, 0\\)$/.test(c)) return c;
        }
        return 'rgb(255, 255, 255)';
    };
    const seen = [...probes.map((p) => ['console ' + p.className, p]),
        ...${JSON.stringify(TEXTS)}.map((t) => [t, document.querySelector(t)]).filter(([, e]) => e)];
    const colours = seen.map(([what, e]) => [what, getComputedStyle(e).color, ground(e)]);
    for (const p of probes) p.remove();
    return colours;
})()`;

const { origin, stop } = await serve(source, build);
const browser = await launch();
try {
    const page = await browser.newPage();
    const requests = [];
    const watch = async (session) => {
        session.on('Network.requestWillBeSent', (p) => requests.push(p.request.url));
        await session.send('Network.enable');
    };
    page.onWorker.push(watch);
    await watch(page);
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });

    await page.send('Page.navigate', { url: `${origin}/` });
    await page.until('Page.loadEventFired');
    await page.waitFor(`typeof korvexaPage === 'object'`);

    // Convert the sample.
    await dropFiles(page, sampleFiles.map((name) => ({ name, bytes: fs.readFileSync(path.join(sample, name)) })));
    await page.waitFor(`korvexaPage.jobs().some((j) => j.status !== undefined)`);
    const [job] = await page.evaluate('korvexaPage.jobs()');
    check(job.status === 0 && job.worldName === 'SHIP.WRL', `the sample converts to SHIP.WRL (status ${job.status})`);
    const verdict = await page.waitFor(`(() => {
        const span = [...document.querySelectorAll('.job .console span')].find((s) => s.textContent.includes('Converting succeed.'));
        return span && getComputedStyle(span).color;
    })()`);
    check(verdict === 'rgb(183, 91, 0)', `the verdict shows in brown, the PC's colour 6 lightened (${verdict})`);
    const phaseColour = await page.evaluate(`getComputedStyle([...document.querySelectorAll('.job .console span')].find((s) => s.textContent === 'PHASE 2 ON PROGRESS')).color`);
    check(phaseColour === 'rgb(85, 255, 85)', `PHASE 2 ON PROGRESS shows in light green (${phaseColour})`);
    // The texts reach 4.5:1 on their backgrounds, in both themes; the dark theme covers the
    // whole page, its header too.
    for (const scheme of ['light', 'dark']) {
        await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
        const colours = await page.evaluate(textColours);
        const faint = colours.filter(([, c, g]) => contrast(c, g) < 4.5).map(([w, c, g]) => `${w} ${c} on ${g}: ${contrast(c, g).toFixed(2)}`);
        check(colours.length >= 15 + 8 && faint.length === 0, `in the ${scheme} theme the ${colours.length} texts reach 4.5:1${faint.length ? ': ' + faint.join('; ') : ''}`);
        const header = await page.evaluate(`getComputedStyle(document.querySelector('header')).backgroundColor`);
        const body = await page.evaluate(`getComputedStyle(document.body).backgroundColor`);
        check((contrast(header, 'rgb(0, 0, 0)') > 10) === (scheme === 'light') && (contrast(body, 'rgb(0, 0, 0)') > 10) === (scheme === 'light'),
            `the ${scheme} theme covers the header (${header}) and the page (${body})`);
    }
    await page.send('Emulation.setEmulatedMedia', { features: [] });

    // The banner's blinking letters blink, unless the user asked for less motion.
    const blinking = `[...document.querySelectorAll('.job .console .blink')].map((s) => s.textContent + ':' + getComputedStyle(s).animationName).join()`;
    const blinks = await page.evaluate(blinking);
    await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
    const still = await page.evaluate(blinking);
    await page.send('Emulation.setEmulatedMedia', { features: [] });
    check(/:blink/.test(blinks) && !/:blink/.test(still) && still !== '', `the banner blinks (${blinks}), and stands still for reduced motion (${still})`);

    const lines = job.console.split('\n');
    check(lines.includes('  Trying to access material: SAILCLOTH not found.') && lines.includes('  Compacting Facet Data'),
        'the last status line of each phase stays on the console');

    // The download is the native world, byte for byte. Its end is awaited from before the
    // click: a small file's download may end before the click's answer comes.
    const finished = browser.root.until('Browser.downloadProgress', 60, (p) => p.state !== 'inProgress');
    await page.evaluate(`document.querySelector('.job .download').click()`);
    const done = await finished;
    const downloaded = path.join(downloads, 'SHIP.WRL');
    check(done.state === 'completed' && fs.existsSync(downloaded) && fs.readFileSync(downloaded).equals(nativeWorld),
        `the downloaded SHIP.WRL holds the native program's bytes (${nativeWorld.length})`);
    // The glTF scene of the same drop, offered beside the world once its own run has ended.
    await page.waitFor(`!document.querySelector('.job .download-glb').hidden`);
    const glbLink = await page.evaluate(`document.querySelector('.job .download-glb').download`);
    const glbFinished = browser.root.until('Browser.downloadProgress', 60, (p) => p.state !== 'inProgress' && p.guid !== done.guid);
    await page.evaluate(`document.querySelector('.job .download-glb').click()`);
    const glbDone = await glbFinished;
    const downloadedGlb = path.join(downloads, 'SHIP.GLB');
    check(glbLink === 'SHIP.GLB' && glbDone.state === 'completed' && fs.existsSync(downloadedGlb) && fs.readFileSync(downloadedGlb).equals(nativeGlb),
        `the downloaded ${glbLink} holds the native program's glTF scene (${nativeGlb.length} bytes)`);

    // The preview: the hull in its library colour, the sail with its texture, at their places.
    await page.waitFor(`document.getElementById('counts').textContent !== ''`);
    const counts = await page.evaluate(`document.getElementById('counts').textContent`);
    check(counts === '28 points, 38 triangles in 4 objects', `the counts: ${counts}`);
    const view = await page.evaluate('korvexaPage.view()');
    // In the world (after its Transform) the hull's front face is z 8 over x -30..30, y 0..8;
    // the sail lies in z 0 over the triangle (17, 12) (40, 12) (30, 30), (17, 48).
    const hull = onScreen(view, [0, 4, 8]);
    const sailRow = [20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31].map((x) => onScreen(view, [x, 16, 0]));
    const background = onScreen(view, [0, 30, 0]);
    const [hullPixel, backgroundPixel, ...sailPixels] = await pixels(page, [hull, background, ...sailRow]);
    check(hullRed(hullPixel), `the hull shows its library colour, red plastic (${hullPixel})`);
    const warm = sailPixels.every(([r, g, b]) => r > b + 6);
    const levels = sailPixels.map(([r, g, b]) => r + g + b);
    const striped = Math.max(...levels) - Math.min(...levels) > 12;
    check(warm && striped, `the sail shows its texture, warm stripes on a grey material (${JSON.stringify(sailPixels)})`);

    // The hull's link on hover.
    for (const [x, y] of [background, hull]) await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    const link = await page.waitFor(`!document.getElementById('link').hidden && document.querySelector('#link a').href`, 10);
    check(link === 'https://korvexa.example.org/ship.html', `hovering the hull shows its link (${link})`);

    // Hiding the hull from the list leaves its pixels to what lies behind: nothing there.
    await page.evaluate(`[...document.querySelectorAll('#objects label')].find((l) => l.textContent.includes('HULL')).querySelector('input').click()`);
    const [hidden] = await pixels(page, [hull]);
    check(!hullRed(hidden) && hidden.every((v, i) => Math.abs(v - backgroundPixel[i]) <= 2),
        `with the hull hidden its place shows the background (${hidden}, background ${backgroundPixel})`);
    const countsHidden = await page.evaluate(`document.getElementById('counts').textContent`);
    check(countsHidden === counts, 'hiding changes the view only, not the world\'s counts');

    // The glTF scene of the same drop, in the same frame: its run's console on the card, its
    // objects in the list beside the world's, the hull hidden in it too.
    await page.waitFor(`!document.querySelector('input[name="view"][value="gltf"]').disabled`);
    const gltfConsole = (await page.evaluate('korvexaPage.jobs()'))[0].gltfConsole;
    check(gltfConsole.includes('WRITING SHIP.GLB') && gltfConsole.includes('Converting succeed.'), `the glTF run's console on the card: ${JSON.stringify(gltfConsole.slice(-60))}`);
    await page.evaluate(`document.querySelector('input[name="view"][value="gltf"]').click()`);
    const items = await page.evaluate(`document.querySelectorAll('#objects li').length`);
    const [gltfHidden] = await pixels(page, [hull]);
    await page.evaluate(`[...document.querySelectorAll('#objects label')].find((l) => l.textContent.includes('HULL')).querySelector('input').click()`);
    const [gltfHull] = await pixels(page, [hull]);
    check((await page.evaluate('korvexaPage.view().viewing')) === 'gltf' && items === 4 && gltfHidden.every((v, i) => Math.abs(v - backgroundPixel[i]) <= 2) && hullRed(gltfHull),
        `the glTF view lists its objects with the world's (${items} items), the hull hidden there too (${gltfHidden}) and shown again in red (${gltfHull})`);

    // The headlight is a switch in the glTF view too: the hull's face toward the viewer darkens
    // without it.
    await page.evaluate(`document.getElementById('headlight').click()`);
    const [unlitHull] = await pixels(page, [hull]);
    await page.evaluate(`document.getElementById('headlight').click()`);
    check(luminance(unlitHull) < 0.8 * luminance(gltfHull), `without the headlight the glTF view's hull darkens from ${gltfHull} to ${unlitHull}`);

    // The sail on its own texture coordinates: up a line across its first face, where V rises
    // from 0 to 1 with the height, the drawn light and dark follow the picture's stripes, in its
    // warm colours. The world, without coordinates, maps the picture its own way.
    const gif = fs.readFileSync(path.join(sample, 'sailcloth.gif')).toString('base64');
    const picture = await page.evaluate(`(async () => {
        const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob('${gif}'), (c) => c.charCodeAt(0))]));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        return { width: bitmap.width, height: bitmap.height, data: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
    })()`);
    // The sail's face 0 in the world's frame (x, the scene's z) with its U V from SHIP.ASC.
    const face = [[17, 12], [40, 12], [30, 30]], faceUvs = [[0, 0], [1, 0], [1, 1]];
    const line = Array.from({ length: 90 }, (_, i) => [28, 12.8 + i * 0.16]);
    const expected = line.map((p) => textureAt(picture, ...coordinatesAt(p, face, faceUvs)));
    const sailView = await page.evaluate('korvexaPage.view()');
    const drawn = await pixels(page, line.map(([x, y]) => onScreen(sailView, [x, y, 0])));
    const follows = correlation(drawn.map(luminance), expected.map(luminance));
    const warmth = drawn.reduce((s, [r, , b]) => s + (r - b), 0) / drawn.length;
    const textureWarmth = expected.reduce((s, [r, , b]) => s + (r - b), 0) / expected.length;
    check(follows > 0.6 && warmth > 0.5 * textureWarmth,
        `the glTF view draws the sail's texture on its coordinates: its stripes followed (correlation ${follows.toFixed(2)}), warm as the picture (red over blue ${warmth.toFixed(1)}, the picture's ${textureWarmth.toFixed(1)})`);

    // Looking through the scene's camera: its place and field of view from the GLB, another
    // picture, and the object it aims at (the target lies in the cabin) under the middle.
    const glbJson = JSON.parse(nativeGlb.subarray(20, 20 + nativeGlb.readUInt32LE(12)).toString('utf8'));
    const cameraNode = glbJson.nodes.find((n) => n.camera !== undefined);
    const grid = [];
    for (let i = 1; i < 8; i++) for (let j = 1; j < 8; j++) grid.push([sailView.left + (sailView.width * i) / 8, sailView.top + (sailView.height * j) / 8]);
    const orbitPicture = await pixels(page, grid);
    await page.evaluate(`(() => {
        const select = document.getElementById('cameras');
        select.value = [...select.options].find((o) => o.text === ${JSON.stringify(cameraNode.name)}).value;
        select.dispatchEvent(new Event('change'));
    })()`);
    const through = await page.evaluate('korvexaPage.view()');
    const cameraPicture = await pixels(page, grid);
    const changed = cameraPicture.filter((p, i) => p.some((v, k) => Math.abs(v - orbitPicture[i][k]) > 30)).length;
    const aimedAt = await page.evaluate(`korvexaPage.under(${through.left + through.width / 2}, ${through.top + through.height / 2})`);
    const fov = (glbJson.cameras[cameraNode.camera].perspective.yfov * 180) / Math.PI;
    check(same(through.eye, cameraNode.translation) && Math.abs(through.fov - fov) < 1e-6 && changed > grid.length / 4 && aimedAt === 'CABIN',
        `${cameraNode.name} looked through: from ${through.eye} with its ${fov.toFixed(1)}° field of view, ${changed} of ${grid.length} points changed, ${aimedAt} under the middle`);
    await page.evaluate(`document.getElementById('fit').click()`);
    const orbit = await page.evaluate(`[korvexaPage.view().fov, document.getElementById('cameras').value]`);
    check(orbit[0] === 45 && orbit[1] === '', `"Fit to view" goes back to the orbit view (${orbit[0]}°, camera "${orbit[1]}")`);
    await page.evaluate(`document.querySelector('input[name="view"][value="world"]').click()`);

    // The view turns from the keyboard, and Home brings the first view back.
    await page.evaluate(`document.getElementById('view').focus()`);
    const key = async (k, code) => {
        for (const type of ['keyDown', 'keyUp']) await page.send('Input.dispatchKeyEvent', { type, key: k, code, windowsVirtualKeyCode: { ArrowRight: 39, Home: 36 }[k] });
    };
    await key('Home', 'Home');
    const first = (await page.evaluate('korvexaPage.view()')).eye;
    await key('ArrowRight', 'ArrowRight');
    const turned = await page.evaluate('korvexaPage.view().eye');
    await key('Home', 'Home');
    const back = await page.evaluate('korvexaPage.view().eye');
    check(!same(turned, first) && same(back, first), `the arrow keys turn the view and Home brings it back (${turned.map((v) => v.toFixed(1))})`);

    // A drag turns the view about the point looked at, the wheel comes closer, and "Fit to view"
    // frames the world again from where the view then stands.
    const distance = (v) => Math.hypot(...v.eye.map((e, i) => e - v.target[i]));
    const framed = await page.evaluate('korvexaPage.view()');
    const [cx, cy] = [framed.left + framed.width / 2, framed.top + framed.height / 2];
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: cx, y: cy, button: 'left', buttons: 1, clickCount: 1 });
    for (let step = 1; step <= 4; step++)
        await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: cx + step * 20, y: cy + step * 5, button: 'left', buttons: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: cx + 80, y: cy + 20, button: 'left', buttons: 0, clickCount: 1 });
    const dragged = await page.evaluate('korvexaPage.view()');
    await page.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: cx, y: cy, deltaX: 0, deltaY: -300 });
    const wheeled = await page.waitFor(`(() => { const v = korvexaPage.view(); return v.eye.join() !== ${JSON.stringify(dragged.eye.join())} && v; })()`, 10);
    await page.evaluate(`document.getElementById('fit').click()`);
    const fitted = await page.evaluate('korvexaPage.view()');
    check(!same(dragged.eye, framed.eye) && same(dragged.target, framed.target) && Math.abs(distance(dragged) - distance(framed)) < 1e-6 * distance(framed) &&
        distance(wheeled) < 0.9 * distance(framed) && Math.abs(distance(fitted) - distance(framed)) < 1e-6 * distance(framed),
        `a drag turns the view (distance ${distance(framed).toFixed(1)} kept), the wheel comes closer (${distance(wheeled).toFixed(1)}), "Fit to view" frames it again (${distance(fitted).toFixed(1)})`);
    await key('Home', 'Home');

    // A black world: the hint, and the grey view that changes the pixels only.
    const black = 'Ambient light color: Red=0 Green=0 Blue=0\r\n\r\nNamed object: "Slab"\r\nTri-mesh, Vertices: 3     Faces: 1\r\n' +
        'Vertex list:\r\nVertex 0:  X:-1.0     Y:0.0     Z:0.0\r\nVertex 1:  X:1.0     Y:0.0     Z:0.0\r\nVertex 2:  X:0.0     Y:0.0     Z:2.0\r\n' +
        'Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n';
    // Three scenes in one drop: each gives its world, the last is shown, and the notes of
    // standard error stand below the console, as the native program writes them.
    const empty = 'Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n';
    fs.writeFileSync(path.join(nativeFolder, 'EMPTY.ASC'), empty);
    const emptyRun = spawnSync(native, ['EMPTY.ASC'], { cwd: nativeFolder, env: { PATH: process.env.PATH }, timeout: 60000 });
    if (emptyRun.error) throw new Error(`the native program failed: ${emptyRun.error}`);
    const emptyNotes = emptyRun.stderr.toString();
    await dropFiles(page, [{ name: 'EMPTY.ASC', bytes: Buffer.from(empty) },
        { name: 'tri01.asc', bytes: fs.readFileSync(path.join(source, 'tests/fixtures/tri01.asc')) },
        { name: 'BLACK.ASC', bytes: Buffer.from(black, 'latin1') }]);
    await page.waitFor(`document.getElementById('preview-name').textContent === 'BLACK.WRL' && !document.getElementById('hint').hidden`);
    const all = await page.evaluate('korvexaPage.jobs()');
    check(all.length === 4 && all.every((j) => j.status === 0) && all.map((j) => j.worldName).sort().join() === 'BLACK.WRL,EMPTY.WRL,SHIP.WRL,TRI01.WRL',
        `three scenes dropped at once give three worlds (${all.map((j) => `${j.title}: ${j.status} ${j.worldName}`).join(', ')})`);
    const notes = all.find((j) => j.title === 'EMPTY.ASC').notes;
    check(emptyNotes.includes('no triangle mesh') && notes === emptyNotes, `the notes below the console: ${JSON.stringify(notes)}`);
    const blackView = await page.evaluate('korvexaPage.view()');
    const slab = onScreen(blackView, [0, 0.5, 0]);
    const [before] = await pixels(page, [slab]);
    await page.evaluate(`document.getElementById('grey').click()`);
    const [after] = await pixels(page, [slab]);
    check(Math.max(...before) < 40 && Math.min(...after) > 80 && Math.max(...after) - Math.min(...after) < 8,
        `a black world gets the hint, and its grey view turns the slab from ${before} to grey ${after}`);

    // The next world starts as written: its own colours, the toggle off, no hint.
    await dropFiles(page, [{ name: 'SHIP.WRL', bytes: nativeWorld }]);
    await page.waitFor(`document.getElementById('preview-name').textContent === 'SHIP.WRL' && document.getElementById('counts').textContent !== ''`);
    const [shipHull] = await pixels(page, [onScreen(await page.evaluate('korvexaPage.view()'), [0, 4, 8])]);
    const toggle = await page.evaluate(`[document.getElementById('hint').hidden, document.getElementById('grey').getAttribute('aria-pressed')]`);
    check(hullRed(shipHull) && toggle[0] === true && toggle[1] === 'false',
        `after the grey view, the next world shows its red hull (${shipHull}) with no hint and the toggle off (${toggle})`);
    // And a black one after it gets its hint, in black, with the toggle off again. Dropped again,
    // the scene's earlier job goes, its download's object URL let go.
    const oldBlack = await page.evaluate(`[...document.querySelectorAll('.job')].find((j) => j.querySelector('.title').textContent === 'BLACK.ASC').querySelector('.download').href`);
    await dropFiles(page, [{ name: 'BLACK.ASC', bytes: Buffer.from(black, 'latin1') }]);
    await page.waitFor(`document.getElementById('preview-name').textContent === 'BLACK.WRL' && !document.getElementById('hint').hidden`);
    const revoked = await page.evaluate(`fetch(${JSON.stringify(oldBlack)}).then(() => 'still there', () => 'revoked')`);
    const blackJobs = await page.evaluate(`korvexaPage.jobs().filter((j) => j.title === 'BLACK.ASC').length`);
    check(revoked === 'revoked' && blackJobs === 1, `the scene dropped again replaces its job (${blackJobs} job), its old download ${revoked}`);
    const [blackAgain] = await pixels(page, [onScreen(await page.evaluate('korvexaPage.view()'), [0, 0.5, 0])]);
    const textures = await page.evaluate('korvexaPage.textures()');
    // The one left is three.js's own lookup table for the glTF view's materials, made once.
    check(textures === 1, `the sail's textures of both views are let go with their world (${textures} texture held, three.js's own)`);
    const hint = await page.evaluate(`[document.getElementById('hint-text').textContent, document.getElementById('grey').getAttribute('aria-pressed')]`);
    check(Math.max(...blackAgain) < 40 && /black/.test(hint[0]) && hint[1] === 'false',
        `the next black world shows black (${blackAgain}) under its hint, the toggle off (${hint[1]})`);

    // A malformed world: the reader's message with the line.
    const broken = nativeWorld.toString('latin1').replace('MaterialBinding { value OVERALL }', 'MaterialBinding { value PER_FACE }');
    const brokenLine = broken.slice(0, broken.indexOf('PER_FACE')).split('\r\n').length;
    await dropFiles(page, [{ name: 'BROKEN.WRL', bytes: Buffer.from(broken, 'latin1') }]);
    const message = await page.waitFor(`!document.getElementById('view-message').hidden && document.getElementById('view-message').textContent`);
    check(message === `BROKEN.WRL, line ${brokenLine}: MaterialBinding value takes OVERALL or DEFAULT, not PER_FACE`,
        `a malformed world shows the reader's message: ${message}`);

    // The glTF run's warnings under its console, each with its line, as the native program gives
    // them: here a face names a vertex past the mesh's count.
    const past = 'Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n\r\nNamed object: "Slab"\r\nTri-mesh, Vertices: 3     Faces: 2\r\n' +
        'Vertex list:\r\nVertex 0:  X:-1.0     Y:0.0     Z:0.0\r\nVertex 1:  X:1.0     Y:0.0     Z:0.0\r\nVertex 2:  X:0.0     Y:0.0     Z:2.0\r\n' +
        'Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\nFace 1:    A:0 B:1 C:7 AB:1 BC:1 CA:1\r\n';
    fs.writeFileSync(path.join(nativeFolder, 'PAST.ASC'), past);
    const pastRun = spawnSync(native, ['--glb', 'PAST.ASC'], { cwd: nativeFolder, env: { PATH: process.env.PATH }, timeout: 60000 });
    const pastWarnings = pastRun.stderr.toString().split('\n').filter((l) => l).map((l) => l.replace(/^korvexa: warning: PAST\.ASC (line \d+):/, '$1'));
    await dropFiles(page, [{ name: 'PAST.ASC', bytes: Buffer.from(past) }]);
    const pastJob = await page.waitFor(`korvexaPage.jobs().find((j) => j.title === 'PAST.ASC' && j.glbName)`);
    // Its world, which the preview cannot read, leaves the glTF scene to be shown.
    const pastShown = await page.waitFor(`!document.querySelector('input[name="view"][value="gltf"]').disabled &&
        [document.getElementById('view-message').textContent, document.getElementById('objects').textContent.trim()]`);
    check(/^PAST\.WRL, line \d+: /.test(pastShown[0]) && pastShown[1] === 'Slab in the glTF scene only',
        `a world the preview cannot read leaves its glTF scene to be shown: ${JSON.stringify(pastShown)}`);
    check(pastWarnings.length === 1 && /^line \d+ /.test(pastWarnings[0]) && JSON.stringify(pastJob.warnings) === JSON.stringify(pastWarnings) &&
        pastJob.gltfNotes === '' && pastJob.gltfConsole.includes('WRITING PAST.GLB'),
        `the glTF run's warnings under its console: ${JSON.stringify(pastJob.warnings)} (the native program's ${JSON.stringify(pastWarnings)})`);

    // A smooth scene of the corpus: the flat world shows its facets' edges as steps in the
    // shading, its glTF scene, smoothed, none.
    const sphere = corpus && path.join(corpus, 'SPHERE01.ASC');
    if (!sphere || !fs.existsSync(sphere)) {
        console.log(`skipped: the smooth corpus scene (no ${sphere || 'corpus folder given'})`);
    } else {
        await dropFiles(page, [{ name: 'SPHERE01.ASC', bytes: fs.readFileSync(sphere) }]);
        await page.waitFor(`document.getElementById('preview-name').textContent === 'SPHERE01.WRL' && !document.querySelector('input[name="view"][value="gltf"]').disabled`);
        const sphereView = await page.evaluate('korvexaPage.view()');
        // The sphere's middle is the view's.
        const middle = [sphereView.left + sphereView.width / 2, sphereView.top + sphereView.height / 2];
        const flat = largestBend(await patch(page, middle, 70));
        await page.evaluate(`document.querySelector('input[name="view"][value="gltf"]').click()`);
        const smooth = largestBend(await patch(page, middle, 70));
        await page.evaluate(`document.querySelector('input[name="view"][value="world"]').click()`);
        check(flat > 20 && smooth <= 6, `SPHERE01: the world's facets show as steps in its shading (up to ${flat.toFixed(1)}), the glTF scene's smoothed faces none (up to ${smooth.toFixed(1)})`);
    }

    // The view in sight without scrolling, with the jobs on the page, on a laptop's screen and a
    // phone's; no job card wider than the page.
    for (const [width, height] of [[1366, 768], [420, 800]]) {
        await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: width < 600 });
        const layout = await page.waitFor(`new Promise((resolve) => requestAnimationFrame(() => {
            scrollTo(0, 0);
            const view = document.getElementById('view').getBoundingClientRect();
            const jobs = [...document.querySelectorAll('.job')].map((j) => j.getBoundingClientRect().right);
            resolve({ top: view.top, viewHeight: view.height, inner: innerHeight, page: document.documentElement.scrollWidth,
                innerWidth, jobs: Math.max(...jobs), panel: document.getElementById('jobs').getBoundingClientRect().right });
        }))`);
        check(layout.top + layout.viewHeight / 2 <= layout.inner && layout.page <= layout.innerWidth && layout.jobs <= layout.panel + 0.5,
            `at ${width}x${height} the view starts at ${Math.round(layout.top)}, half of it in sight, and the jobs keep in the page (${JSON.stringify(layout)})`);
    }
    await page.send('Emulation.clearDeviceMetricsOverride');

    const outside = requests.filter((url) => !url.startsWith(`${origin}/`) && !/^(data|blob):/.test(url));
    check(requests.some((url) => url.endsWith('/korvexa.wasm')), 'the watch on requests sees the worker\'s');
    check(outside.length === 0, `no request outside ${origin} (${requests.length} requests${outside.length ? ': ' + outside.join(' ') : ''})`);
} finally {
    await browser.close();
    stop();
    fs.rmSync(work, { recursive: true, force: true });
}
console.log(`page_test: ${failures} failed`);
process.exitCode = failures ? 1 : 0;
