// The 100 MB scene in the page: how long its conversion takes in the page's worker, against the
// native program and the WebAssembly module under node, and whether the page stays responsive
// meanwhile. Prints figures; fails only when the page's world is not the native one or the
// progress bar never moved.
//
// Usage: node bench/web_bench.js WEB_BUILD NATIVE_KORVEXA [DATA [RUNS]]
//   WEB_BUILD  tools/build_web.sh's folder (build-web): its page/ and korvexa-wasm
//   DATA       where the scene is made once and kept (/tmp/korvexa-bench-web)
//   RUNS       timed runs of each (3)
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/web/chromium.js';
import { serve } from '../tests/web/serve.js';

const [build, native, data = '/tmp/korvexa-bench-web', runsText = '3'] = process.argv.slice(2);
const runs = Number(runsText);
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const scene = path.join(data, 'SCENE.ASC');
const made = 'make_scene.py SCENE.ASC --objects 100 --size-mb 100 --mapped --materials 8 --list --library .';
fs.mkdirSync(data, { recursive: true });
if (!fs.existsSync(path.join(data, 'made-with')) || fs.readFileSync(path.join(data, 'made-with'), 'utf8') !== made) {
    const [script, ...args] = made.split(' ');
    const make = spawnSync('python3', [path.join(source, 'bench', script), ...args], { cwd: data, stdio: 'inherit' });
    if (make.status !== 0) throw new Error('make_scene.py failed');
    fs.writeFileSync(path.join(data, 'made-with'), made);
}
const sha = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A run of a command in a folder of its own holding the scene, its list and the library.
function timed(command) {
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

const nativeRuns = Array.from({ length: runs }, () => timed(path.resolve(native)));
const nodeRuns = Array.from({ length: runs }, () => timed(path.resolve(build, 'korvexa-wasm')));
const nativeWorld = nativeRuns[0].world;

const { origin, stop } = await serve(source, build);
const browser = await launch();
const pageRuns = [];
let ok = true;
try {
    for (let i = 0; i < runs; i++) {
        const page = await browser.newPage();
        await page.send('Page.navigate', { url: `${origin}/` });
        await page.until('Page.loadEventFired');
        await page.waitFor(`typeof korvexaPage === 'object'`);
        // The page's own clock: the longest wait between ticks of a 20 ms timer tells whether
        // the tab hung; the progress bar's values, how it advanced.
        await page.evaluate(`(() => {
            window.bench = { gap: 0, values: [] };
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
        const [job] = await page.evaluate('korvexaPage.jobs()');
        const bench = await page.evaluate('bench');
        const world = await page.evaluate(`(async () => {
            const blob = await (await fetch(document.querySelector('.job .download').href)).arrayBuffer();
            return Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', blob)), (b) => b.toString(16).padStart(2, '0')).join('');
        })()`);
        const advanced = bench.values.filter((v) => v > 0 && v < 1).length;
        pageRuns.push({ seconds: job.seconds, wall, gap: bench.gap, advanced });
        if (job.status !== 0 || world !== nativeWorld) {
            console.log(`web_bench: run ${i + 1}: status ${job.status}, the world ${world === nativeWorld ? 'is' : 'is not'} the native one`);
            ok = false;
        }
        if (advanced < 2) {
            console.log(`web_bench: run ${i + 1}: the progress bar showed ${advanced} values between 0 and 1`);
            ok = false;
        }
        await browser.send('Target.closeTarget', { targetId: (await page.send('Target.getTargetInfo')).targetInfo.targetId });
    }
} finally {
    await browser.close();
    stop();
}

const size = fs.statSync(scene).size / 1e6;
console.log(`scene: ${size.toFixed(1)} MB (${made}), ${runs} runs each, medians`);
console.log(`native program                     ${median(nativeRuns.map((r) => r.seconds)).toFixed(3)} s`);
console.log(`WebAssembly under node             ${median(nodeRuns.map((r) => r.seconds)).toFixed(3)} s (node's start and the files' copies in and out included)`);
console.log(`in the page: the worker's run      ${median(pageRuns.map((r) => r.seconds)).toFixed(3)} s (the module's instance, both phases)`);
console.log(`in the page: pick to verdict       ${median(pageRuns.map((r) => r.wall)).toFixed(3)} s (reading the files in, the run, the world back)`);
console.log(`in the page: longest pause         ${median(pageRuns.map((r) => r.gap)).toFixed(0)} ms between ticks of a 20 ms timer`);
console.log(`in the page: progress values       ${median(pageRuns.map((r) => r.advanced))} between 0 and 1`);
if (nodeRuns.some((r) => r.world !== nativeWorld)) {
    console.log('web_bench: the WebAssembly world under node is not the native one');
    ok = false;
}
process.exitCode = ok ? 0 : 1;
