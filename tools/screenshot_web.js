// Takes the picture of the page in docs/: the sample dropped with its list, library and texture,
// converted and previewed, in headless Chromium (light theme, or dark with --dark).
// Usage: node tools/screenshot_web.js BUILD PICTURE.PNG [--dark]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/web/chromium.js';
import { serve } from '../tests/web/serve.js';

const [build, picture] = process.argv.slice(2);
const dark = process.argv.includes('--dark');
const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const sample = path.join(source, 'examples');

const { origin, stop } = await serve(source, build);
const browser = await launch();
try {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 1000, deviceScaleFactor: 1, mobile: false });
    await page.send('Emulation.setEmulatedMedia', { features: [
        { name: 'prefers-color-scheme', value: dark ? 'dark' : 'light' },
        { name: 'prefers-reduced-motion', value: 'reduce' }, // the blinking letters caught lit
    ] });
    await page.send('Page.navigate', { url: `${origin}/` });
    await page.until('Page.loadEventFired');
    await page.waitFor(`typeof korvexaPage === 'object'`);
    const files = ['SHIP.ASC', 'SHIP.LST', 'MATERIAL.DEF', 'sailcloth.gif'].map((name) =>
        ({ name, data: fs.readFileSync(path.join(sample, name)).toString('base64') }));
    await page.evaluate(`(() => {
        const transfer = new DataTransfer();
        for (const f of ${JSON.stringify(files)})
            transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    })()`);
    await page.waitFor(`document.getElementById('counts').textContent !== ''`);
    await new Promise((r) => setTimeout(r, 500)); // the texture, then a frame
    const { data } = await page.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true });
    fs.writeFileSync(picture, Buffer.from(data, 'base64'));
    console.log(`screenshot_web: ${picture}`);
} finally {
    await browser.close();
    stop();
}
