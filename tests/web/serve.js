// The page's local server for the tests and tools: tools/serve_web.sh on a free port.
//   const { origin, stop } = await serve(SOURCE_DIR, BUILD);
import { spawn } from 'node:child_process';
import path from 'node:path';

export async function serve(source, build) {
    const server = spawn('sh', [path.join(source, 'tools/serve_web.sh'), path.resolve(build), '0'],
        { stdio: ['ignore', 'pipe', 'pipe'] });
    const origin = await new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => {
            server.kill();
            reject(new Error(`the server named no port within 30 s: ${text}`));
        }, 30 * 1000);
        server.stdout.on('data', (d) => {
            text += d;
            const m = /port (\d+)/.exec(text);
            if (m) {
                clearTimeout(timer);
                resolve(`http://127.0.0.1:${m[1]}`);
            }
        });
        server.on('exit', () => {
            clearTimeout(timer);
            reject(new Error(`the server ended: ${text}`));
        });
    });
    // Whatever ends the caller, the server goes with it.
    const stop = () => server.exitCode === null && server.kill();
    process.on('exit', stop);
    return { origin, stop };
}
