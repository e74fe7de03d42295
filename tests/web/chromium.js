// Debian's Chromium, headless, driven through its DevTools protocol over a pipe
// (--remote-debugging-pipe: NUL-separated JSON on descriptors 3 and 4), for the page's tests.
//
//   const browser = await launch();            // a fresh profile, removed by close()
//   const page = await browser.newPage();      // a session on a new tab, with its workers
//   await page.send('Page.navigate', { url }); // any method of the protocol
//   await page.until('Page.loadEventFired');   // the next such event (or one already seen)
//   await page.evaluate('1 + 1');              // a value from the page
//   await browser.close();
//
// Every wait has a time limit and fails with what it waited for: a method's answer, an event, a
// value of the page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const CHROMIUM = process.env.KORVEXA_CHROMIUM || '/usr/bin/chromium';

export async function launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korvexa-chromium-'));
    const flags = [
        '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
        // WebGL on the CPU: without a GPU, Chromium now draws with SwiftShader only when asked.
        '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
        '--window-size=1280,1000', '--remote-debugging-pipe', 'about:blank',
    ];
    // Chromium's sandbox cannot start as root; any other user keeps it.
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    const child = spawn(CHROMIUM, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    let log = '';
    child.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
    const browser = new Browser(child, profile, () => log);
    await browser.send('Browser.getVersion');
    return browser;
}

class Browser {
    constructor(child, profile, log) {
        this.child = child;
        this.profile = profile;
        this.log = log;
        this.nextId = 1;
        this.waiting = new Map(); // id -> { resolve, reject, method }
        this.sessions = new Map(); // sessionId -> Session
        this.exited = new Promise((resolve) => child.on('exit', resolve));
        this.exited.then(() => {
            for (const w of this.waiting.values()) w.reject(new Error(`Chromium ended during ${w.method}: ${this.log()}`));
        });
        let pending = '';
        child.stdio[4].on('data', (chunk) => {
            pending += chunk.toString('utf8');
            let end;
            while ((end = pending.indexOf('\0')) >= 0) {
                const message = JSON.parse(pending.slice(0, end));
                pending = pending.slice(end + 1);
                this.dispatch(message);
            }
        });
        this.root = new Session(this, undefined);
    }

    dispatch(message) {
        if (message.id !== undefined) {
            const w = this.waiting.get(message.id);
            if (!w) return; // answered after its time limit
            this.waiting.delete(message.id);
            if (message.error) w.reject(new Error(`${w.method}: ${message.error.message}`));
            else w.resolve(message.result);
            return;
        }
        const session = message.sessionId ? this.sessions.get(message.sessionId) : this.root;
        if (session) session.event(message.method, message.params);
    }

    // The answer to a method of the protocol, within the seconds.
    send(method, params = {}, sessionId, seconds = 120) {
        const id = this.nextId++;
        const message = { id, method, params };
        if (sessionId) message.sessionId = sessionId;
        this.child.stdio[3].write(JSON.stringify(message) + '\0');
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                this.waiting.delete(id);
                reject(new Error(`no answer to ${method} within ${seconds} s`));
            }, seconds * 1000);
            const settle = (done) => (value) => {
                clearTimeout(timer);
                done(value);
            };
            this.waiting.set(id, { resolve: settle(resolve), reject: settle(reject), method });
        });
    }

    // A new tab, attached; its dedicated workers are attached too, with their own sessions
    // (page.workers), so that a test sees their network requests as well.
    async newPage() {
        const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
        const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
        const page = new Session(this, sessionId);
        this.sessions.set(sessionId, page);
        page.on('Target.attachedToTarget', async (params) => {
            const worker = new Session(this, params.sessionId);
            this.sessions.set(params.sessionId, worker);
            page.workers.push(worker);
            for (const handler of page.onWorker) await handler(worker);
            await worker.send('Runtime.runIfWaitingForDebugger');
        });
        await page.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
        await page.send('Page.enable');
        await page.send('Runtime.enable');
        return page;
    }

    async close() {
        try {
            await Promise.race([this.send('Browser.close', {}, undefined, 10), this.exited]);
        } catch {
            // already gone
        }
        if (this.child.exitCode === null) this.child.kill('SIGKILL');
        await this.exited;
        // Its helper processes may go on writing there for a moment after it ended.
        for (let attempt = 1; ; attempt++) {
            try {
                fs.rmSync(this.profile, { recursive: true, force: true });
                return;
            } catch (error) {
                if (attempt === 50) throw error;
                await new Promise((r) => setTimeout(r, 100));
            }
        }
    }
}

class Session {
    constructor(browser, id) {
        this.browser = browser;
        this.id = id;
        this.handlers = new Map(); // method -> [handler]
        this.seen = new Map(); // method -> params of events nobody waited for yet
        this.workers = [];
        this.onWorker = [];
    }

    send(method, params) {
        return this.browser.send(method, params, this.id);
    }

    on(method, handler) {
        if (!this.handlers.has(method)) this.handlers.set(method, []);
        this.handlers.get(method).push(handler);
    }

    event(method, params) {
        const handlers = this.handlers.get(method);
        if (handlers && handlers.length) for (const h of [...handlers]) h(params);
        else this.seen.set(method, params);
    }

    // The next event of that method that the test accepts (or the last one that came while
    // nobody listened, when accepted), with a time limit. Called before what causes the event,
    // it cannot miss it.
    until(method, seconds = 60, accept = () => true) {
        if (this.seen.has(method) && accept(this.seen.get(method))) {
            const params = this.seen.get(method);
            this.seen.delete(method);
            return Promise.resolve(params);
        }
        return new Promise((resolve, reject) => {
            const stop = () => this.handlers.get(method).splice(this.handlers.get(method).indexOf(handler), 1);
            const timer = setTimeout(() => {
                stop();
                reject(new Error(`no ${method} within ${seconds} s`));
            }, seconds * 1000);
            const handler = (params) => {
                if (!accept(params)) return;
                clearTimeout(timer);
                stop();
                resolve(params);
            };
            this.on(method, handler);
        });
    }

    // The value of a JavaScript expression in the page (awaited when it is a promise).
    async evaluate(expression) {
        const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
            expression, awaitPromise: true, returnByValue: true,
        });
        if (exceptionDetails)
            throw new Error(`${expression.slice(0, 80)}: ${exceptionDetails.exception ? exceptionDetails.exception.description : exceptionDetails.text}`);
        return result.value;
    }

    // Waits until the expression gives a true value, checking every 50 ms.
    async waitFor(expression, seconds = 60) {
        const deadline = Date.now() + seconds * 1000;
        for (;;) {
            const value = await this.evaluate(expression);
            if (value) return value;
            if (Date.now() > deadline) throw new Error(`not within ${seconds} s: ${expression}`);
            await new Promise((r) => setTimeout(r, 50));
        }
    }
}
