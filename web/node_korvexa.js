// The WebAssembly converter as a command under node, in place of the native program:
//
//   node --no-experimental-fetch web/node_korvexa.js BUILD/page/korvexa.js [WORD...]
//
// It runs in the current folder with the process's KORVEXA, NO_COLOR and KORVEXA_NOSPLASH, and
// gives the console's bytes on standard output, the notes on standard error and the program's
// exit status. The module sees a copy, in memory, of the folders it may touch: the current
// folder, the first word's folder and the folder KORVEXA names, each with its files (bytes and
// permission bits) and its folders (empty). Afterwards every file the run made, changed or erased
// there is made, changed or erased on disk. Standard output counts as a terminal when it is one.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import './run_korvexa.js';

const [modulePath, ...args] = process.argv.slice(2);
const factory = createRequire(import.meta.url)(path.resolve(modulePath));
const wasm = await WebAssembly.compile(
    fs.readFileSync(path.join(path.dirname(path.resolve(modulePath)), 'korvexa.wasm')),
);

const folders = new Set([process.cwd()]);
if (args[0]) folders.add(path.dirname(path.resolve(args[0].replace(/\\/g, '/'))));
if (process.env.KORVEXA) folders.add(path.resolve(process.env.KORVEXA.replace(/\\/g, '/')));

const before = new Map(); // path -> bytes of every file copied in
const job = { files: [], folders: [], cwd: process.cwd(), args, env: {}, terminal: false };
for (const folder of folders) {
    let entries;
    try {
        entries = fs.readdirSync(folder, { withFileTypes: true });
    } catch {
        continue; // a folder that is not there is not there in memory either
    }
    job.folders.push(folder);
    for (const entry of entries) {
        const full = path.join(folder, entry.name);
        const st = fs.statSync(full, { throwIfNoEntry: false });
        if (!st) continue;
        if (st.isDirectory()) job.folders.push(full);
        if (!st.isFile() || before.has(full)) continue;
        const bytes = fs.readFileSync(full);
        before.set(full, bytes);
        job.files.push({ path: full, bytes, mode: st.mode & 0o777 });
    }
}
for (const name of ['KORVEXA', 'NO_COLOR', 'KORVEXA_NOSPLASH', 'TERM'])
    if (process.env[name] !== undefined) job.env[name] = process.env[name];
job.terminal = process.stdout.isTTY === true;

const consoleBytes = [];
const noteBytes = [];
const { status, FS } = await runKorvexa(factory, wasm, job, {
    console: (bytes) => consoleBytes.push(bytes),
    notes: (bytes) => noteBytes.push(bytes),
});

for (const folder of folders) {
    if (!job.folders.includes(folder)) continue;
    const after = new Set();
    for (const name of FS.readdir(folder)) {
        const full = path.join(folder, name);
        if (!FS.isFile(FS.stat(full).mode)) continue;
        after.add(full);
        const bytes = FS.readFile(full);
        const old = before.get(full);
        if (!old || Buffer.compare(Buffer.from(bytes), old) !== 0) fs.writeFileSync(full, bytes);
    }
    for (const full of before.keys())
        if (path.dirname(full) === folder && !after.has(full)) fs.rmSync(full, { force: true });
}
fs.writeSync(1, Buffer.concat(consoleBytes));
fs.writeSync(2, Buffer.concat(noteBytes));
process.exitCode = status;
