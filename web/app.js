// The page: files dropped or picked become jobs for the worker (worker.js), one card each with
// its progress, console, notes and download, and the glTF run's console, warnings and notes
// below; the last world read is shown in the preview.
import { ConsoleView } from './console_view.js';
import { Preview } from './preview.js';

const $ = (id) => document.getElementById(id);

// What the page has been given: scenes and worlds go to jobs at once; the side files stay for
// the scenes of this drop and of later ones.
const kept = {
    lists: new Map(), // upper-case base name -> File
    library: null,
    pictures: new Map(), // lower-case file name -> File
};
const jobs = new Map(); // id -> { card, console, name, model, ... }
let nextId = 1;
let shownId = null;

const worker = new Worker('worker.js');
const preview = new Preview({
    canvas: $('view'), objects: $('objects'), counts: $('counts'), hint: $('hint'), hintText: $('hint-text'), greyToggle: $('grey'),
    headlightToggle: $('headlight'), fit: $('fit'), link: $('link'), message: $('view-message'),
    views: [...document.querySelectorAll('input[name="view"]')], cameras: $('cameras'),
});
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => preview.draw && preview.draw());

const PICTURE = /\.(gif|png|jpe?g|bmp|webp)$/i;

function baseName(name) { // a scene's or a list's name without its extension, in upper case
    return name.replace(/\.[^.]*$/, '').toUpperCase();
}

function take(files) {
    const scenes = [], worlds = [], aside = [];
    for (const file of files) {
        if (/\.ASC$/i.test(file.name)) scenes.push(file);
        else if (/\.WRL$/i.test(file.name)) worlds.push(file);
        else if (/\.LST$/i.test(file.name)) kept.lists.set(baseName(file.name), file);
        else if (file.name.toUpperCase() === 'MATERIAL.DEF') kept.library = file;
        else if (PICTURE.test(file.name) || file.type.startsWith('image/')) kept.pictures.set(file.name.toLowerCase(), file);
        else aside.push(file.name);
    }
    const message = $('drop-message');
    message.hidden = aside.length === 0;
    message.textContent = aside.length
        ? `${aside.join(', ')}: no scene (.ASC), object list (.LST), MATERIAL.DEF, world (.WRL) or picture: left aside.`
        : '';
    showKept();
    for (const scene of scenes) convert(scene);
    for (const world of worlds) read(world);
    if (!scenes.length && !worlds.length && files.length && !aside.length && shownId !== null) {
        // Pictures dropped after the world: show it again with them.
        const job = jobs.get(shownId);
        if (job && job.model) showModel(job);
    }
}

function showKept() {
    const parts = [];
    if (kept.library) parts.push(`library ${kept.library.name}`);
    if (kept.lists.size) parts.push(`object list${kept.lists.size > 1 ? 's' : ''} ${[...kept.lists.values()].map((f) => f.name).join(', ')}`);
    if (kept.pictures.size) parts.push(`picture${kept.pictures.size > 1 ? 's' : ''} ${[...kept.pictures.values()].map((f) => f.name).join(', ')}`);
    $('kept').hidden = parts.length === 0;
    $('kept').textContent = parts.length ? `With the scenes: ${parts.join('; ')}.` : '';
}

// A scene or world dropped again replaces its earlier job: its card goes, and the downloads'
// object URLs are let go with it.
function forget(title) {
    for (const job of jobs.values()) {
        if (job.title !== title) continue;
        for (const a of job.card.querySelectorAll('a[href^="blob:"]')) URL.revokeObjectURL(a.href);
        job.card.remove();
        jobs.delete(job.id);
    }
}

function card(title) {
    forget(title);
    const id = nextId++;
    const li = document.createElement('li');
    li.className = 'job running';
    li.dataset.id = id;
    li.innerHTML = `<h3><span class="title"></span><span class="state">waiting</span></h3>
<progress max="1" value="0" hidden></progress><p class="phase" hidden></p>
<pre class="console" hidden></pre><pre class="notes"></pre>
<div class="gltf-run" hidden><h4>The glTF scene</h4><pre class="console gltf-console"></pre>
<ol class="warnings" aria-label="Warnings of the glTF run"></ol><pre class="notes gltf-notes"></pre></div>
<div class="actions"><a class="download button" hidden></a><a class="download-glb button" hidden></a><button type="button" class="show" hidden>Preview</button><span class="time"></span></div>`;
    li.querySelector('.title').textContent = title;
    $('jobs').prepend(li);
    const job = {
        id, card: li, title, model: null, console: new ConsoleView(li.querySelector('.console')),
        gltfConsole: new ConsoleView(li.querySelector('.gltf-console')),
    };
    li.querySelector('.show').addEventListener('click', () => {
        if (job.model) showModel(job);
        else worker.postMessage({ type: 'read', id: job.id, world: job.world });
    });
    jobs.set(id, job);
    return job;
}

function state(job, text, kind) {
    job.card.querySelector('.state').textContent = text;
    if (kind) job.card.className = `job ${kind}`;
}

function convert(scene) {
    const job = card(scene.name);
    job.scene = scene;
    job.card.querySelector('progress').hidden = false;
    job.card.querySelector('.console').hidden = false;
    state(job, 'converting');
    worker.postMessage({
        type: 'convert', id: job.id, scene, list: kept.lists.get(baseName(scene.name)) || null, library: kept.library,
        pictures: [...kept.pictures.values()],
    });
}

function read(world) {
    const job = card(world.name);
    job.worldName = world.name;
    job.world = world;
    state(job, 'reading');
    worker.postMessage({ type: 'read', id: job.id, world });
}

// A world the preview cannot read is shown empty, with the reader's message, beside its glTF
// scene.
const NO_WORLD = { count: 0, anchors: [], lights: [], totals: { points: 0, triangles: 0 } };

// Only the world shown is held as the preview reads it: another job's is read again from its
// world's bytes when its Preview is asked for.
function showModel(job) {
    for (const other of jobs.values()) if (other !== job) other.model = null;
    shownId = job.id;
    $('preview-name').textContent = job.worldName || '';
    preview.show(job.model || NO_WORLD, kept.pictures, job.worldName);
    if (!job.model) preview.say(job.unreadable);
    if (job.glb) preview.offerGltf(job.glb.arrayBuffer());
}

// The reader's warnings, "korvexa: warning: SCENE line N: TEXT", each in the list with its line;
// the other lines of standard error stay notes.
const LINE_WARNING = /^korvexa: warning: .*? line (\d+): (.*)$/;

function showGltfNotes(job, notes) {
    const list = job.card.querySelector('.warnings');
    const rest = [];
    for (const line of notes.split('\n').filter((l) => l !== '')) {
        const m = LINE_WARNING.exec(line);
        if (!m) {
            rest.push(`${line}\n`);
            continue;
        }
        const item = document.createElement('li');
        const where = document.createElement('span');
        where.className = 'line';
        where.textContent = `line ${m[1]}`;
        item.append(where, ` ${m[2]}`);
        list.append(item);
    }
    job.card.querySelector('.gltf-notes').textContent = rest.join('');
}

const PHASES = { 1: (job) => `Phase 1: ${job.title} read`, 2: () => 'Phase 2: the world reread and joined' };

worker.onmessage = (event) => {
    const m = event.data;
    const job = jobs.get(m.id);
    if (!job) return;
    switch (m.type) {
    case 'console':
        if (m.run === 'gltf') {
            job.card.querySelector('.gltf-run').hidden = false;
            job.gltfConsole.write(m.bytes);
        } else {
            job.console.write(m.bytes);
        }
        break;
    case 'progress': {
        const bar = job.card.querySelector('progress');
        bar.value = m.phase === 1 ? m.share : 1;
        const phase = job.card.querySelector('.phase');
        phase.hidden = false;
        phase.textContent = `${PHASES[m.phase](job)}: ${Math.floor(m.share * 100)} %`;
        break;
    }
    case 'converted': {
        job.status = m.status;
        job.seconds = m.seconds;
        job.card.querySelector('.notes').textContent = m.notes;
        job.card.querySelector('.time').textContent = `${m.seconds.toFixed(2)} s`;
        const ok = m.status === 0;
        state(job, ok ? 'converted' : 'failed', ok ? 'job succeeded' : 'job failed');
        if (m.world) {
            job.worldName = m.worldName;
            const a = job.card.querySelector('.download');
            job.world = new Blob([m.world], { type: 'model/vrml' });
            a.href = URL.createObjectURL(job.world);
            a.download = m.worldName;
            a.textContent = `Download ${m.worldName}${ok ? '' : ' (as the failed run left it)'}`;
            a.hidden = false;
        }
        if (ok) state(job, 'converted, reading the world', 'job succeeded');
        break;
    }
    case 'gltf':
        job.card.querySelector('.gltf-run').hidden = false;
        showGltfNotes(job, m.notes);
        if (m.glb) {
            // Held once, for the download and the preview both.
            job.glb = new Blob([m.glb], { type: 'model/gltf-binary' });
            job.glbName = m.glbName;
            job.glbSeconds = m.seconds;
            if (shownId === job.id && job.model) preview.offerGltf(job.glb.arrayBuffer());
            else if (shownId === job.id) showModel(job);
            const a = job.card.querySelector('.download-glb');
            a.href = URL.createObjectURL(job.glb);
            a.download = m.glbName;
            a.textContent = `Download ${m.glbName}`;
            a.hidden = false;
        } else {
            job.card.querySelector('.gltf-notes').textContent += `The glTF scene could not be made (status ${m.status}).\n`;
        }
        break;
    case 'model':
        job.model = m.model;
        if (job.status === undefined) state(job, 'read', 'job succeeded');
        else state(job, 'converted', 'job succeeded');
        job.card.querySelector('.show').hidden = false;
        showModel(job);
        break;
    case 'unreadable':
        state(job, job.status === 0 ? 'converted, not previewed' : 'not readable', job.status === 0 ? 'job succeeded' : 'job failed');
        job.card.querySelector('.notes').textContent += `${job.worldName}: ${m.message}\n`;
        shownId = job.id;
        job.unreadable = `${job.worldName}, ${m.message}`;
        preview.clear && preview.clear();
        preview.say(job.unreadable);
        $('preview-name').textContent = job.worldName || '';
        break;
    case 'failed':
        state(job, 'failed', 'job failed');
        job.card.querySelector('.notes').textContent += `The page could not run this job: ${m.message}\n`;
        break;
    }
};
worker.onerror = (event) => {
    $('drop-message').hidden = false;
    $('drop-message').textContent = `The converter could not start: ${event.message || 'its worker failed to load'}.`;
};

// Dropping: anywhere on the page, so that a file dropped beside the target is not opened by the
// browser in the page's place; the target shows where.
const drop = $('drop');
for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => {
        event.preventDefault();
        drop.classList.add('over');
    });
}
document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) drop.classList.remove('over');
});
document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer && event.dataTransfer.files.length) take([...event.dataTransfer.files]);
});
$('pick').addEventListener('change', (event) => {
    take([...event.target.files]);
    event.target.value = '';
});

// For tests and the curious: the jobs as the page sees them, and the preview's camera.
window.korvexaPage = {
    jobs: () => [...jobs.values()].map((j) => ({
        id: j.id, title: j.title, status: j.status, seconds: j.seconds, worldName: j.worldName, glbName: j.glbName, glbSeconds: j.glbSeconds, console: j.console.text(),
        notes: j.card.querySelector('.notes').textContent, gltfConsole: j.gltfConsole.text(),
        gltfNotes: j.card.querySelector('.gltf-notes').textContent,
        warnings: [...j.card.querySelectorAll('.warnings li')].map((li) => li.textContent),
    })),
    view: () => preview.view(),
    // The name of the object under a point of the page, as the view shows it, or null.
    under: (x, y) => {
        const hit = preview.pick({ clientX: x, clientY: y });
        return hit && (hit.object ? hit.object.name : hit.nodes[0].name);
    },
    textures: () => preview.renderer && preview.renderer.info.memory.textures,
    // A promise kept once the view is drawn whole: a large world is drawn over many frames.
    settled: () => preview.settled(),
};
