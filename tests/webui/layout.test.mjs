import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { startBrowser, settle, STARTED_LINE } from "./harness.mjs";
import { RESOURCES } from "./server.mjs";

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

const box = async (page, selector) => {
    const b = await page.locator(selector).boundingBox();
    return b && { x: Math.round(b.x * 100) / 100, y: Math.round(b.y * 100) / 100, w: b.width, h: b.height };
};

test("groups, meters, panels and header sit where the layout puts them", async () => {
    const { page } = await browser.open();
    const groupAt = (n) => `.container > .control-group:nth-of-type(${n})`;
    const cases = [
        // selector, x, y, width, height (undefined: not fixed by the layout)
        [".container", 0, 0, 620, 360],
        [".header", 10, 0, 530, 22],
        [groupAt(2), 10, 28],
        [groupAt(3), 85, 28],
        [groupAt(4), 160, 28],
        [groupAt(5), 235, 28],
        [groupAt(6), 315, 28],
        [groupAt(7), 395, 28],
        [groupAt(8), 475, 28],
        ["#input-meter", 18, 105, 18, 240],
        [".viz-panel:has(#transferCurveCanvas)", 46, 105, 210, 240],
        [".viz-panel:has(#envelopeCanvas)", 266, 105, 308, 240],
        ["#output-meter", 584, 105, 18, 240],
        // canvases stretched over the panels' inner areas
        ["#transferCurveCanvas", 48, 107, 206, 236],
        ["#envelopeCanvas", 268, 107, 304, 236],
        [".shell-background", 48, 107, 206, 236],
        [".knob-visual >> nth=0", undefined, 28, 52, 52],
        ["#auto-gain-toggle", undefined, undefined, 70, 40],
        ["#preset-prev", undefined, undefined, 18, 16],
        ["#preset-next", undefined, undefined, 18, 16],
        ["#preset-load", undefined, undefined, 32, 16],
        ["#preset-save", undefined, undefined, 32, 16],
    ];
    for (const [selector, x, y, w, h] of cases) {
        const b = await box(page, selector);
        const expected = { x: x ?? b.x, y: y ?? b.y, w: w ?? b.w, h: h ?? b.h };
        assert.deepEqual(b, expected, selector);
    }
    // The title sits at the header's left end and the preset bar at its right end.
    const title = await box(page, ".title");
    const bar = await box(page, ".preset-bar");
    assert.equal(title.x, 10);
    assert.equal(bar.x + bar.w, 540);
    await page.close();
});

test("LED meters stack 14 segments from the bottom, leaving 8 px empty at the top", async () => {
    const { page } = await browser.open();
    for (const meter of ["#input-meter", "#output-meter"]) {
        const segments = await page.locator(`${meter} > .led-segment`).all();
        assert.equal(segments.length, 14);
        const boxes = await Promise.all(segments.map((s) => s.boundingBox()));
        // Inner area: 1 px border and 4 px padding inside 105..345.
        assert.deepEqual([boxes[0].y + boxes[0].height, boxes[0].width, boxes[0].height], [340, 8, 14]);
        assert.equal(boxes[13].y, 118);
        for (let i = 1; i < 14; i++)
            assert.equal(boxes[i - 1].y - (boxes[i].y + boxes[i].height), 2, `gap below segment ${i}`);
    }
    await page.close();
});

test("texts, identifiers and tooltips of the markup", async () => {
    const { page } = await browser.open();
    assert.equal(await page.title(), "Velmarin Compressor");
    assert.equal(await page.locator("html").getAttribute("lang"), "en");
    const cases = [
        // selector, text, tooltip
        [".title", "Velmarin Compressor", null],
        ["#preset-prev", "<", "Previous preset"],
        ["#preset-name", "Default", "Click to browse presets"],
        ["#preset-next", ">", "Next preset"],
        ["#preset-load", "Load", "Load preset"],
        ["#preset-save", "Save", "Save preset"],
        [".control-group:has(#threshold-knob) .param-label", "Threshold", null],
        [".control-group:has(#ratio-knob) .param-label", "Ratio", null],
        [".control-group:has(#attack-knob) .param-label", "Attack", null],
        [".control-group:has(#release-knob) .param-label", "Release", null],
        [".control-group:has(#knee-knob) .param-label", "Knee", null],
        [".control-group:has(#output-knob) .param-label", "Output", null],
        [".control-group:has(#auto-gain-toggle) .param-label", "Auto-Gain", null],
        ["#auto-gain-toggle", "OFF", null],
        [".viz-label", "Transfer Curve", null],
    ];
    for (const [selector, text, tooltip] of cases) {
        const element = page.locator(selector);
        assert.equal(await element.textContent(), text, selector);
        assert.equal(await element.getAttribute("title"), tooltip, selector);
    }
    const knobs = await page.evaluate(() => [...document.querySelectorAll(".knob-container")].map((k) => {
        const svg = k.querySelector(".knob-visual svg");
        const [track, vine] = svg.querySelectorAll("circle");
        const group = k.parentElement;
        return [k.id, svg.getAttribute("viewBox"), track.getAttribute("class"),
            [track.getAttribute("cx"), track.getAttribute("cy"), track.getAttribute("r")].join(","),
            vine.id, vine.getAttribute("class"), vine.getAttribute("stroke-dasharray"),
            group.querySelector(".value-display").id];
    }));
    assert.deepEqual(knobs, ["threshold", "ratio", "attack", "release", "knee", "output"].map((n) =>
        [`${n}-knob`, "0 0 52 52", "knob-track", "26,26,22", `${n}-vine`, "knob-vine", "138.23", `${n}-value`]));
    assert.equal(await page.locator("#transferCurveCanvas").evaluate((c) => `${c.width}x${c.height}`), "210x240");
    assert.equal(await page.locator("#envelopeCanvas").evaluate((c) => `${c.width}x${c.height}`), "308x240");
    await page.close();
});

test("the name box is 70 to 100 px wide and cuts long names with an ellipsis", async () => {
    const long = "An Exceedingly Long Preset Name For The Box";
    const cases = [
        // current preset, expected width, cut
        ["Default", 70, false],
        [long, 100, true],
    ];
    for (const [current, width, cut] of cases) {
        const { page } = await browser.open({ nativeConfig: { currentPreset: current, userPresets: { [long]: {} } } });
        const name = page.locator("#preset-name");
        assert.equal(await name.textContent(), current);
        const measured = await name.evaluate((e) => ({
            width: e.getBoundingClientRect().width,
            cut: e.scrollWidth > e.clientWidth,
            overflow: getComputedStyle(e).textOverflow,
        }));
        assert.deepEqual(measured, { width, cut, overflow: "ellipsis" }, current);
        await page.close();
    }
});

test("the open dropdown lies over the knobs and scrolls past 200 px", async () => {
    const userPresets = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`User ${String(i).padStart(2, "0")}`, {}]));
    const { page } = await browser.open({ nativeConfig: { userPresets } });
    await page.click("#preset-name");
    const dropdown = page.locator("#preset-dropdown");
    const geometry = await dropdown.evaluate((d) => ({
        height: d.getBoundingClientRect().height,
        scrolls: d.scrollHeight > d.clientHeight,
        width: d.getBoundingClientRect().width,
    }));
    assert.equal(geometry.height, 200);
    assert.ok(geometry.scrolls);
    assert.ok(geometry.width >= 120);
    // Centred under the name.
    const name = await box(page, "#preset-name");
    const list = await box(page, "#preset-dropdown");
    assert.ok(Math.abs((name.x + name.w / 2) - (list.x + list.w / 2)) <= 0.5);
    // Whatever lies under the list's middle belongs to the list, not to a knob group.
    const onTop = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).closest("#preset-dropdown") !== null,
        { x: list.x + list.w / 2, y: 80 });
    assert.ok(onTop);
    await page.close();
});

test("no context menu and no text selection anywhere", async () => {
    const { page } = await browser.open();
    const prevented = await page.evaluate(() => {
        const targets = [document.body, document.querySelector(".title"), document.getElementById("envelopeCanvas")];
        return targets.map((t) => !t.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    });
    assert.deepEqual(prevented, [true, true, true]);
    const title = await box(page, ".title");
    await page.mouse.move(title.x + 1, title.y + title.h / 2);
    await page.mouse.down();
    await page.mouse.move(600, 300, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => window.getSelection().toString()), "");
    await page.close();
});

test("the page asks only for documents of the resource table, at both page paths", async () => {
    for (const path of ["", "index.html"]) {
        const { page, consoleLines, pageErrors } = await browser.open({ path });
        const requested = [];
        page.on("request", (r) => requested.push(new URL(r.url()).pathname));
        await page.reload();
        await settle(page);
        // Background images load once their boxes are laid out.
        await page.waitForFunction(() => performance.getEntriesByType("resource").length >= 5);
        const fetched = await page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname));
        for (const p of [...requested, ...fetched].filter((p) => p !== "/favicon.ico"))
            assert.ok(Object.hasOwn(RESOURCES, p), `unexpected request ${p}`);
        for (const p of ["/js/juce/index.js", "/js/juce/check_native_interop.js", "/modules/preset-manager.js", "/paper-bg.jpg", "/shell.png"])
            assert.ok(fetched.includes(p), `never fetched ${p}`);
        assert.deepEqual(pageErrors, []);
        assert.ok(consoleLines.some((l) => l.text === STARTED_LINE));
        await page.close();
    }
});

test("when a module fails to load the page keeps its static markup", async () => {
    const { page } = await browser.open({ waitForStart: false });
    await page.route("**/modules/preset-manager.js", (route) => route.fulfill({ status: 404 }));
    await page.reload({ waitUntil: "load" });
    const state = await page.evaluate(() => ({
        values: [...document.querySelectorAll(".value-display")].map((e) => e.textContent),
        toggle: document.getElementById("auto-gain-toggle").textContent,
        name: document.getElementById("preset-name").textContent,
        lit: document.querySelectorAll(".led-segment[class*=active]").length,
        updateMeters: typeof window.updateMeters,
        arcs: [...document.querySelectorAll(".knob-vine")].map((a) => a.getAttribute("stroke-dashoffset")),
    }));
    assert.deepEqual(state, {
        values: ["-20.0 dB", "4.0:1", "10.0 ms", "100 ms", "6.0 dB", "0.0 dB"],
        toggle: "OFF",
        name: "Default",
        lit: 0,
        updateMeters: "undefined",
        arcs: Array(6).fill("138.23"),
    });
    await page.close();
});
