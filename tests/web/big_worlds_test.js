// Big and hostile scenes dropped on the page in headless Chromium (software WebGL): a pile of
// 20,000 large triangles over one another, which a software renderer fills slowly, and a crowd of
// 10,000 objects, each with a texture from its list. While each is converted, read and drawn in
// both views, and while it is turned by a drag (drawn coarser meanwhile), the page answers
// clicks: a click's handler runs within 100 ms of the click, and no task of its main thread
// holds it (as the page's own long-task observer reports them, none past TASK_BOUND_MS). The crowd's object list shows a few hundred
// rows with a row for the rest; once a small scene replaces it the page's memory is back near its
// start, and the crowd's world is read again when its card's Preview is clicked.
//
// Usage: node big_worlds_test.js PAGE_BUILD SOURCE_DIR
// Exits 77 (skipped) when Chromium is missing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { CHROMIUM, launch } from './chromium.js';
import { serve } from './serve.js';

const [build, source] = process.argv.slice(2, 4).map((p) => path.resolve(p));
if (!fs.existsSync(CHROMIUM) || !fs.existsSync(path.join(build, 'page/korvexa.wasm'))) {
    console.log(`big_worlds_test: no Chromium at ${CHROMIUM} or no page built in ${build}: skipped`);
    process.exit(77);
}

// A click is answered within 100 ms. A task of the main thread may take up to 250 ms before the
// test fails: a page that holds its thread takes seconds, and a machine loaded by other work
// stretches a task of 70 ms past 100 now and then.
const BOUND_MS = 100, TASK_BOUND_MS = 250;
let failures = 0;
function check(ok, what) {
    console.log(`${ok ? 'ok' : 'FAILED'}: ${what}`);
    if (!ok) failures++;
}

// Scenes as 3D Studio writes them.
function mesh(lines, name, points, faces) {
    lines.push(`Named object: "${name}"`, `Tri-mesh, Vertices: ${points.length}     Faces: ${faces.length}`, 'Vertex list:');
    points.forEach(([x, y, z], i) => lines.push(`Vertex ${i}:  X:${x.toFixed(3)}     Y:${y.toFixed(3)}     Z:${z.toFixed(3)}`));
    lines.push('Face list:');
    faces.forEach(([a, b, c], i) => lines.push(`Face ${i}:    A:${a} B:${b} C:${c} AB:1 BC:1 CA:1`));
    lines.push('');
}
const crlf = (lines) => lines.map((l) => `${l}\r\n`).join('');
let seed = 1;
const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;

function pile(triangles) {
    const lines = ['Ambient light color: Red=0.3 Green=0.3 Blue=0.3', ''];
    const points = [], faces = [];
    for (let t = 0; t < triangles; t++) {
        points.push([-10 + random(), random(), -10 + random()], [10 - random(), random(), -10 + random()], [random(), random(), 10 - random()]);
        faces.push([3 * t, 3 * t + 1, 3 * t + 2]);
    }
    mesh(lines, 'Pile', points, faces);
    return crlf(lines);
}

function crowd(objects) {
    const lines = ['Ambient light color: Red=0.3 Green=0.3 Blue=0.3', ''];
    for (let o = 0; o < objects; o++) {
        const x = (o % 100) * 2, z = Math.floor(o / 100) * 2;
        mesh(lines, `O${o}`, [[x, 0, z], [x + 1, 0, z], [x, 1, z]], [[0, 1, 2]]);
    }
    return crlf(lines);
}
const crowdList = (objects) => crlf(Array.from({ length: objects }, (_, o) => `obj="O${o}" texture="stone.gif"`));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-big-'));
const write = (name, text) => {
    fs.writeFileSync(path.join(work, name), text, 'latin1');
    return path.join(work, name);
};
const CROWD = 10000;
const files = {
    pile: [write('PILE.ASC', pile(20000))],
    crowd: [write('CROWD.ASC', crowd(CROWD)), write('CROWD.LST', crowdList(CROWD))],
    small: [path.join(source, 'tests/fixtures/tri01.asc')],
};

const { origin, stop } = await serve(source, build);
const browser = await launch();
try {
    const page = await browser.newPage();
    await page.send('Page.navigate', { url: `${origin}/` });
    await page.until('Page.loadEventFired');
    await page.waitFor(`typeof korvexaPage === 'object'`);
    // The page's own record: its long tasks, and each click on the preview's title from the
    // click's time to its handler's (a click that changes nothing, so that the view's drawing
    // goes on).
    await page.evaluate(`(() => {
        window.record = { tasks: [], clicks: [] };
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) record.tasks.push(Math.round(e.duration));
        }).observe({ type: 'longtask' });
        document.getElementById('preview-title').addEventListener('click', (e) => record.clicks.push(performance.now() - e.timeStamp));
    })()`);
    const { root } = await page.send('DOM.getDocument');
    const { nodeId: pick } = await page.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#pick' });
    const box = await page.evaluate(`(() => { const r = document.getElementById('preview-title').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    const heap = async () => {
        await page.send('HeapProfiler.collectGarbage');
        return (await page.send('Runtime.getHeapUsage')).usedSize / 2 ** 20;
    };
    const heapBefore = await heap();

    // Drops the files (as picked) and clicks the preview's title every 200 ms until the scene's
    // job has its GLB, both views are read and the view is drawn whole, and a second after.
    async function drop(name, title) {
        await page.evaluate('record.tasks = []; record.clicks = []');
        await page.send('DOM.setFileInputFiles', { nodeId: pick, files: files[name] });
        let clicks = 0, settled = false;
        const ready = page.waitFor(`(() => {
            const job = korvexaPage.jobs().find((j) => j.title === ${JSON.stringify(title)});
            return job && job.glbName && !document.querySelector('input[name="view"][value="gltf"]').disabled;
        })()`, 240).then(() => page.evaluate(`document.querySelector('input[name="view"][value="gltf"]').click()`))
            .then(() => page.evaluate('korvexaPage.settled()'))
            .then(() => page.evaluate(`document.querySelector('input[name="view"][value="world"]').click()`))
            .then(() => page.evaluate('korvexaPage.settled()'))
            .then(() => new Promise((resolve) => setTimeout(resolve, 1000)))
            .then(() => { settled = true; });
        while (!settled) {
            for (const type of ['mousePressed', 'mouseReleased'])
                await page.send('Input.dispatchMouseEvent', { type, x: box[0], y: box[1], button: 'left', clickCount: 1 });
            clicks++;
            await Promise.race([ready, new Promise((resolve) => setTimeout(resolve, 200))]);
        }
        await ready;
        const record = await page.waitFor(`record.clicks.length === ${clicks} && record`, 10);
        return { clicks, longest: Math.max(0, ...record.tasks), slowest: Math.max(...record.clicks) };
    }

    // A drag across the view, a step every 50 ms: each step starts the drawing again, with fewer
    // pixels while the drag lasts; the canvas's width is taken halfway and after.
    async function turn() {
        await page.evaluate('record.tasks = []');
        const v = await page.evaluate('korvexaPage.view()');
        const [x, y] = [v.left + v.width / 2, v.top + v.height / 2];
        await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: 1 });
        let during = 0;
        for (let step = 1; step <= 20; step++) {
            await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: x + step * 10, y, button: 'left', buttons: 1 });
            await new Promise((resolve) => setTimeout(resolve, 50));
            if (step === 10) during = await page.evaluate(`document.getElementById('view').width`);
        }
        await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: x + 200, y, button: 'left', buttons: 0, clickCount: 1 });
        await page.evaluate('korvexaPage.settled()');
        const turned = await page.evaluate('korvexaPage.view().eye');
        const after = await page.evaluate(`document.getElementById('view').width`);
        return { turned: turned.some((e, i) => Math.abs(e - v.eye[i]) > 1e-6), during, after, longest: Math.max(0, ...(await page.evaluate('record.tasks'))) };
    }

    for (const [name, title, what] of [['pile', 'PILE.ASC', '20,000 triangles over one another'], ['crowd', 'CROWD.ASC', `${CROWD} objects`]]) {
        const r = await drop(name, title);
        const counts = await page.evaluate(`document.getElementById('counts').textContent`);
        check(r.longest <= TASK_BOUND_MS && r.slowest <= BOUND_MS,
            `${title}, ${what} (${counts}): ${r.clicks} clicks answered within ${r.slowest.toFixed(0)} ms, the longest task ${r.longest} ms`);
        const t = await turn();
        check(t.turned && t.longest <= TASK_BOUND_MS && t.during <= t.after / 4 && t.after > 0,
            `${title} turned by a drag (${t.turned}), the longest task meanwhile ${t.longest} ms, drawn ${t.during} pixels wide while turned, ${t.after} after`);
    }

    const heapCrowd = await heap();
    // The crowd's list: a few hundred rows and one for the rest, which shows more of them.
    const rows = () => page.evaluate(`[document.querySelectorAll('#objects li').length, (document.querySelector('#objects .more button') || {}).textContent]`);
    const listed = await rows();
    await page.evaluate(`document.querySelector('#objects .more button') && document.querySelector('#objects .more button').click()`);
    const more = await rows();
    check(listed[0] === 201 && listed[1] === `${CROWD - 200} more objects: show 200 more` && more[0] === 401 && more[1] === `${CROWD - 400} more objects: show 200 more`,
        `the crowd's list shows ${listed[0]} rows ("${listed[1]}"), ${more[0]} after a click on its last ("${more[1]}")`);

    // A small scene in its place: the crowd's meshes, scene and list are let go.
    await page.send('DOM.setFileInputFiles', { nodeId: pick, files: files.small });
    await page.waitFor(`document.getElementById('preview-name').textContent === 'TRI01.WRL' &&
        !document.querySelector('input[name="view"][value="gltf"]').disabled`, 60);
    await page.evaluate('korvexaPage.settled()');
    const heapAfter = await heap();
    check(heapAfter - heapBefore < (heapCrowd - heapBefore) / 4,
        `the page's heap is back at ${heapAfter.toFixed(1)} MiB from the crowd's ${heapCrowd.toFixed(1)} MiB (${heapBefore.toFixed(1)} MiB at its start)`);
    // Its card's Preview reads the crowd's world again and shows it.
    await page.evaluate(`[...document.querySelectorAll('.job')].find((j) => j.querySelector('.title').textContent === 'CROWD.ASC').querySelector('.show').click()`);
    const again = await page.waitFor(`document.getElementById('preview-name').textContent === 'CROWD.WRL' && document.getElementById('counts').textContent`, 60);
    check(again === `${3 * CROWD} points, ${CROWD} triangles in ${CROWD} objects`, `the crowd's Preview shows it again: ${again}`);
} finally {
    await browser.close();
    stop();
    fs.rmSync(work, { recursive: true, force: true });
}
console.log(`big_worlds_test: ${failures} failed`);
process.exitCode = failures ? 1 : 0;
