// Scenes of 10 and 100 MB in the page: how long their conversion takes in the page's worker,
// against the native program and the WebAssembly module under node, how long after the world
// the GLB is ready and the whole view drawn, and whether the page stays responsive meanwhile.
// Prints figures; fails only when the page's world is not the native one or the progress bar
// never moved.
//
// Usage: node bench/web_bench.js WEB_BUILD NATIVE_KORVEXA [DATA [RUNS [SCENES]]]
//   WEB_BUILD  tools/build_web.sh's folder (build-web): its page/ and korvexa-wasm
//   DATA       where the scenes are made once and kept (/tmp/korvexa-bench-web)
//   RUNS       timed runs of each (3)
//   SCENES     the names of the scenes to take, comma-separated (all: "10 MB,one mesh,100 meshes")
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/web/chromium.js';
import { serve } from '../tests/web/serve.js';

const [build, native, dataRoot = '/tmp/korvexa-bench-web', runsText = '3', only = ''] = process.argv.slice(2);
const runs = Number(runsText);
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sha = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The scenes, made once: 100 meshes of 10 MB, one mesh (the phases' own pace) and 100 meshes
// of 100 MB whose materials are all found (a splice for each), all mapped and listed, with a
// library.
const SCENES = [
    ['10 MB', 'make_scene.py SCENE.ASC --objects 100 --size-mb 10 --mapped --materials 8 --list --library .'],
    ['one mesh', 'make_scene.py SCENE.ASC --objects 1 --size-mb 100 --mapped --materials 8 --list --library .'],
    ['100 meshes', 'make_scene.py SCENE.ASC --objects 100 --size-mb 100 --mapped --materials 8 --list --library .'],
].filter(([name]) => !only || only.split(',').includes(name));
function made(name, recipe) {
    const data = path.join(dataRoot, name.replace(/ /g, '-'));
    fs.mkdirSync(data, { recursive: true });
    const stamp = path.join(data, 'made-with');
    if (!fs.existsSync(stamp) || fs.readFileSync(stamp, 'utf8') !== recipe) {
        const [script, ...args] = recipe.split(' ');
        const make = spawnSync('python3', [path.join(source, 'bench', script), ...args], { cwd: data, stdio: 'inherit' });
        if (make.status !== 0) throw new Error('make_scene.py failed');
        fs.writeFileSync(stamp, recipe);
    }
    return data;
}

// A run of a command in a folder of its own holding the scene, its list and the library.
function timed(data, command) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-bench-web-'));
    for (const f of ['SCENE.ASC', 'SCENE.LST', 'MATERIAL.DEF']) fs.linkSync(path.join(data, f), path.join(folder, f));
    const started = process.hrtime.bigint();
    const run = spawnSync(command, ['SCENE'], { cwd: folder, env: { PATH: process.env.PATH, KORVEXA: folder } });
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (run.status !== 0) throw new Error(`${command}: status ${run.status}: ${run.stderr}`);
    const world = sha(path.join(folder, 'SCENE.WRL'));
    fs.rmSync(folder, { recursive: true });
    return { seconds, world };
}

const { origin, stop } = await serve(source, build);
const browser = await launch();
let ok = true;

// A conversion in a fresh tab: the files picked, as a user picks them.
async function inPage(data, nativeWorld) {
    const page = await browser.newPage();
    await page.send('Page.navigate', { url: `${origin}/` });
    await page.until('Page.loadEventFired');
    await page.waitFor(`typeof korvexaPage === 'object'`);
    // The page's own clock: the longest wait between ticks of a 20 ms timer tells whether the
    // tab hung, as does its longest task; the progress bar's values, how it advanced.
    await page.evaluate(`(() => {
        window.bench = { gap: 0, values: [], task: 0 };
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) bench.task = Math.max(bench.task, e.duration);
        }).observe({ type: 'longtask' });
        let last = performance.now();
        setInterval(() => {
            const now = performance.now();
            bench.gap = Math.max(bench.gap, now - last);
            last = now;
            const bar = document.querySelector('.job progress');
            if (bar && bench.values[bench.values.length - 1] !== bar.value) bench.values.push(bar.value);
        }, 20);
    })()`);
    const { root } = await page.send('DOM.getDocument');
    const { nodeId } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick' });
    const started = Date.now();
    await page.send('DOM.setFileInputFiles', { nodeId, files: ['SCENE.ASC', 'SCENE.LST', 'MATERIAL.DEF'].map((f) => path.join(data, f)) });
    await page.waitFor(`korvexaPage.jobs().some((j) => j.status !== undefined)`, 600);
    const wall = (Date.now() - started) / 1000;
    await page.waitFor(`document.getElementById('counts').textContent !== ''`, 600);
    const shown = (Date.now() - started) / 1000;
    await page.waitFor(`korvexaPage.jobs().some((j) => j.glbName)`, 600);
    const glb = (Date.now() - started) / 1000;
    // The whole view drawn, in both views (a page without the frame budget draws at once).
    await page.waitFor(`!document.querySelector('input[name="view"][value="gltf"]').disabled`, 600);
    await page.evaluate(`document.querySelector('input[name="view"][value="gltf"]').click()`);
    await page.evaluate(`korvexaPage.settled ? korvexaPage.settled() : new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`);
    const drawn = (Date.now() - started) / 1000;
    const [job] = await page.evaluate('korvexaPage.jobs()');
    const bench = await page.evaluate('bench');
    const world = await page.evaluate(`(async () => {
        const blob = await (await fetch(document.querySelector('.job .download').href)).arrayBuffer();
        return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', blob)), (b) => b.toString(16).padStart(2, '0')).join('');
    })()`);
    const advanced = bench.values.filter((v) => v > 0 && v < 1).length;
    if (job.status !== 0 || world !== nativeWorld) {
        console.log(`web_bench: status ${job.status}, the world ${world === nativeWorld ? 'is' : 'is not'} the native one`);
        ok = false;
    }
    // A scene of a few MB is converted before the bar is looked at twice.
    if (advanced < 2 && job.seconds > 0.5) {
        console.log(`web_bench: the progress bar showed ${advanced} values between 0 and 1`);
        ok = false;
    }
    await browser.send('Target.closeTarget', { targetId: (await page.send('Target.getTargetInfo')).targetInfo.targetId });
    return { seconds: job.seconds, glbSeconds: job.glbSeconds, wall, shown, glb, drawn, gap: bench.gap, task: bench.task, advanced };
}

try {
    for (const [name, recipe] of SCENES) {
        const data = made(name, recipe);
        const nativeRuns = Array.from({ length: runs }, () => timed(data, path.resolve(native)));
        const nodeRuns = Array.from({ length: runs }, () => timed(data, path.resolve(build, 'korvexa-wasm')));
        const nativeWorld = nativeRuns[0].world;
        const pageRuns = [];
        for (let i = 0; i < runs; i++) pageRuns.push(await inPage(data, nativeWorld));
        if (nodeRuns.some((r) => r.world !== nativeWorld)) {
            console.log('web_bench: the WebAssembly world under node is not the native one');
            ok = false;
        }
        const size = fs.statSync(path.join(data, 'SCENE.ASC')).size / 1e6;
        const m = (rs, key) => median(rs.map((r) => r[key]));
        console.log(`${size.toFixed(1)} MB, ${name} (${recipe}): medians of ${runs} runs`);
        console.log(`  native program                   ${m(nativeRuns, 'seconds').toFixed(3)} s`);
        console.log(`  WebAssembly under node           ${m(nodeRuns, 'seconds').toFixed(3)} s (node's start and the files' copies in and out included)`);
        console.log(`  in the page: the worker's run    ${m(pageRuns, 'seconds').toFixed(3)} s (a fresh instance, both phases)`);
        console.log(`  in the page: the --glb run      ${m(pageRuns, 'glbSeconds').toFixed(3)} s (${median(pageRuns.map((r) => r.glbSeconds / r.seconds)).toFixed(2)} times the world's run)`);
        console.log(`  in the page: pick to verdict     ${m(pageRuns, 'wall').toFixed(3)} s (the files read in, the run, the world back)`);
        console.log(`  in the page: pick to world shown ${m(pageRuns, 'shown').toFixed(3)} s (read for the preview, in its view)`);
        console.log(`  in the page: pick to GLB         ${m(pageRuns, 'glb').toFixed(3)} s (${median(pageRuns.map((r) => r.glb / r.wall)).toFixed(2)} times pick to verdict, ${median(pageRuns.map((r) => r.glb / r.shown)).toFixed(2)} times pick to world shown)`);
        console.log(`  in the page: pick to both drawn  ${m(pageRuns, 'drawn').toFixed(3)} s (the world's view, then the glTF scene's, drawn whole)`);
        console.log(`  in the page: longest pause       ${m(pageRuns, 'gap').toFixed(0)} ms between ticks of a 20 ms timer`);
        console.log(`  in the page: longest task        ${m(pageRuns, 'task').toFixed(0)} ms of the main thread (its long-task observer)`);
        console.log(`  in the page: progress values     ${m(pageRuns, 'advanced')} between 0 and 1`);
    }
} finally {
    await browser.close();
    stop();
}
process.exitCode = ok ? 0 : 1;
