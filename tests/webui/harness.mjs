// Opens the page in Debian's Chromium with the native double and the canvas spy
// in place, and collects what the page writes to the console.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

import { startServer } from "./server.mjs";
import { installNativeDouble } from "./native-double.mjs";
import { installCanvasSpy } from "./canvas-spy.mjs";

const require = createRequire(new URL("../../webui/package.json", import.meta.url));
const { chromium } = require("playwright-core");

export const VIEWPORT = { width: 620, height: 360 };
export const STARTED_LINE = "Tarsel v1.4.0 UI loaded - vine-arc knobs";

const CHROMIUM_ARGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// One browser and one server per test file; each test opens its own page.
export async function startBrowser() {
    const profile = mkdtempSync(path.join(tmpdir(), "tarsel-webui-"));
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: "/usr/bin/chromium",
        headless: true,
        viewport: VIEWPORT,
        args: CHROMIUM_ARGS,
    });
    const server = await startServer();

    return {
        server,
        // nativeConfig goes to the double; withNative false leaves window.__JUCE__ undefined.
        // beforeLoad: an extra script run before the page's own, after the double's.
        async open({ nativeConfig = {}, withNative = true, path: pagePath = "", waitForStart = true, beforeLoad = null } = {}) {
            const page = await context.newPage();
            const consoleLines = [];
            page.on("console", (message) => consoleLines.push({
                type: message.type(),
                text: message.text(),
            }));
            const pageErrors = [];
            page.on("pageerror", (error) => pageErrors.push(error));
            const dialogs = { accept: false, seen: [] };
            page.on("dialog", (dialog) => {
                dialogs.seen.push(dialog.message());
                return dialogs.accept ? dialog.accept() : dialog.dismiss();
            });
            await page.addInitScript(installCanvasSpy);
            if (withNative)
                await page.addInitScript(installNativeDouble, nativeConfig);
            if (beforeLoad)
                await page.addInitScript(beforeLoad);
            const started = page.waitForEvent("console", (m) => m.text() === STARTED_LINE);
            await page.goto(server.url + pagePath);
            if (waitForStart)
                await started;
            if (withNative && waitForStart)
                await settle(page);
            return { page, consoleLines, pageErrors, dialogs };
        },
        async close() {
            await context.close();
            await server.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// Lets every pending native answer and relay report reach the page, and the page draw.
export async function settle(page) {
    await page.waitForFunction(() => window.nativeDouble.idle());
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// What the page sent to the native side, parsed, optionally only one event id.
export const posted = (page, eventId) => page.evaluate(
    (id) => window.nativeDouble.posted.filter((m) => id === undefined || m.eventId === id), eventId);

export const invocations = async (page, name) =>
    (await posted(page, "__juce__invoke")).map((m) => m.payload).filter((p) => name === undefined || p.name === name);

// A relay report straight from the native side, with any real value.
export const report = (page, eventId, payload) => page.evaluate(
    ([id, body]) => window.__JUCE__.backend.emitByBackend(id, JSON.stringify(body)), [eventId, payload]);

// The editor's meter script, written exactly as the editor writes it.
export function meterScript(input, output, gainReduction, envelope) {
    const n = (v) => v.toFixed(6);
    return `if (typeof updateMeters === 'function') { updateMeters(${n(input)}, ${n(output)}, ${n(gainReduction)}, ${n(envelope)}); }`;
}

export const setNormalised = async (page, id, n) => {
    await page.evaluate(([pid, value]) => window.nativeDouble.setNormalised(pid, value), [id, n]);
    await settle(page);
};
