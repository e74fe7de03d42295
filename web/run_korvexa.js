// Runs the converter's WebAssembly module (korvexa.js, korvexa.wasm) once, as the program runs
// in a folder, on emscripten's in-memory file system. The page's worker and node
// (node_korvexa.js) share it; it is a plain script, so that a worker's importScripts takes it.
//
// runKorvexa(factory, wasm, job, hooks) answers a promise of { status, FS }: the program's exit
// status and the file system as the run left it.
//   factory  KorvexaModule, the module's factory (korvexa.js)
//   wasm     the compiled korvexa.wasm (a WebAssembly.Module): each run gets a fresh instance of
//            it, as each native run gets a fresh process
//   job      { files: [{ path, bytes, mode }], folders: [path], cwd, args: [word], env: { NAME:
//            value }, terminal }: the files and folders to make (absolute paths; mode defaults
//            to 0o666), the current folder, the command-line words, the environment, and whether
//            standard output is a terminal, which makes the console coloured
//   hooks    { console(bytes), notes(bytes), read(path, position, size) }, all optional: the
//            bytes of standard output and standard error as they are written, and each read of
//            a file, with where it stands in it afterwards
(function (root) {
    'use strict';

    // Standard output and standard error: emscripten sends them to the devices of /dev/tty and
    // /dev/tty1, whose own operations decode lines as text. These hand over the bytes unchanged,
    // each write at once. Only a device that sets stream.tty answers isatty().
    function byteDevice(sink, terminal) {
        return {
            open(stream) {
                if (terminal) stream.tty = { ops: {} };
                stream.seekable = false;
            },
            close() {},
            fsync() {},
            read() {
                return 0;
            },
            write(stream, buffer, offset, length) {
                if (sink && length > 0)
                    sink(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
                return length;
            },
        };
    }

    function runKorvexa(factory, wasm, job, hooks) {
        hooks = hooks || {};
        const Module = {
            noInitialRun: true,
            stdin: () => null, // the end of the input, never a terminal: no title picture
            print: () => {},
            printErr: () => {},
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
                return {};
            },
            preRun: [
                (m) => {
                    const FS = m.FS;
                    // MEMFS grows a file past 1 MB by an eighth, copying it whole each time;
                    // doubling makes the copies linear in the file's size.
                    const memfs = FS.filesystems.MEMFS, expand = memfs.expandFileStorage;
                    memfs.expandFileStorage = function (node, capacity) {
                        const had = node.contents ? node.contents.length : 0;
                        if (capacity > had) expand.call(this, node, Math.max(capacity, had * 2));
                    };
                    FS.registerDevice(FS.makedev(5, 0), byteDevice(hooks.console, job.terminal));
                    FS.registerDevice(FS.makedev(6, 0), byteDevice(hooks.notes, false));
                    for (const folder of job.folders || []) FS.mkdirTree(folder);
                    for (const file of job.files) {
                        FS.mkdirTree(file.path.slice(0, file.path.lastIndexOf('/')) || '/');
                        FS.writeFile(file.path, file.bytes);
                        FS.chmod(file.path, file.mode === undefined ? 0o666 : file.mode);
                    }
                    FS.chdir(job.cwd);
                    Object.assign(m.ENV, job.env || {});
                    if (hooks.read) {
                        // Every read(2) of the program passes here: where it stands in the file
                        // tells the share read, at no cost to the run.
                        const read = FS.read;
                        FS.read = function (stream) {
                            const got = read.apply(this, arguments);
                            if (FS.isFile(stream.node.mode))
                                hooks.read(stream.path, stream.position, stream.node.usedBytes);
                            return got;
                        };
                    }
                },
            ],
        };
        return factory(Module).then((m) => ({ status: m.callMain(job.args), FS: m.FS }));
    }

    root.runKorvexa = runKorvexa;
})(typeof self !== 'undefined' ? self : globalThis);
