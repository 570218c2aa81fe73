import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { startBrowser, settle, posted, report, setNormalised } from "./harness.mjs";

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

const KNOBS = [
    // parameter, knob prefix, default text, text at minimum, text at maximum, real default
    ["threshold", "threshold", "-20.0 dB", "-60.0 dB", "0.0 dB", -20],
    ["ratio", "ratio", "2.0:1", "1.0:1", "20.0:1", 2],
    ["attack_time", "attack", "10.0 ms", "0.1 ms", "100.0 ms", 10],
    ["release_time", "release", "100 ms", "10 ms", "1000 ms", 100],
    ["knee", "knee", "6.0 dB", "0.0 dB", "20.0 dB", 6],
    ["output_gain", "output", "+0.0 dB", "-12.0 dB", "+24.0 dB", 0],
];

const ARC_LENGTH = 103.67;

const valueText = (page, prefix) => page.locator(`#${prefix}-value`).textContent();
const arcOffset = async (page, prefix) => Number(await page.locator(`#${prefix}-vine`).getAttribute("stroke-dashoffset"));
const sliderValues = async (page, param) =>
    (await posted(page, "__juce__slider" + param)).filter((m) => m.payload.eventType === "valueChanged").map((m) => m.payload.value);
// Waits until the arc has come to rest (unchanged over a frame) near its target.
const waitForArc = (page, prefix, n) => page.waitForFunction(([p, target]) => {
    const offset = Number(document.getElementById(`${p}-vine`).getAttribute("stroke-dashoffset"));
    window.lastArcOffsets = window.lastArcOffsets || {};
    const resting = window.lastArcOffsets[p] === offset;
    window.lastArcOffsets[p] = offset;
    return resting && Math.abs(offset - target) < 0.011;
}, [prefix, ARC_LENGTH - ARC_LENGTH * n], { polling: "raf" });

const centre = async (page, selector) => {
    const b = await page.locator(selector).boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

test("value texts and arcs at the defaults and at both ends of every range", async () => {
    const { page } = await browser.open();
    for (const [param, prefix, atDefault] of KNOBS)
        assert.equal(await valueText(page, prefix), atDefault, param);
    for (const [n, column] of [[0, 3], [1, 4]]) {
        for (const row of KNOBS)
            await setNormalised(page, row[0], n);
        for (const row of KNOBS) {
            assert.equal(await valueText(page, row[1]), row[column], `${row[0]} at ${n}`);
            await waitForArc(page, row[1], n);
        }
    }
    await page.close();
});

test("output gain shows a plus sign from exactly 0 dB and -0.0 dB just below it", async () => {
    const { page } = await browser.open();
    const cases = [[0, "+0.0 dB"], [-0.04, "-0.0 dB"], [-0.06, "-0.1 dB"], [0.04, "+0.0 dB"], [12, "+12.0 dB"]];
    for (const [value, text] of cases) {
        await report(page, "__juce__slideroutput_gain", { eventType: "valueChanged", value });
        assert.equal(await valueText(page, "output"), text, String(value));
    }
    await page.close();
});

test("the arc glides, closing 15 percent of the distance each frame, while the text jumps", async () => {
    const { page } = await browser.open();
    await setNormalised(page, "knee", 0);
    await waitForArc(page, "knee", 0);
    const steps = await page.evaluate(() => new Promise((resolve) => {
        const arc = document.getElementById("knee-vine");
        const offsets = [];
        window.__JUCE__.backend.emitByBackend("__juce__sliderknee", JSON.stringify({ eventType: "valueChanged", value: 20 }));
        const text = document.getElementById("knee-value").textContent;
        offsets.push(Number(arc.getAttribute("stroke-dashoffset")));
        const sample = (left) => requestAnimationFrame(() => {
            offsets.push(Number(arc.getAttribute("stroke-dashoffset")));
            if (left > 1) sample(left - 1); else resolve({ text, offsets });
        });
        sample(3);
    }));
    assert.equal(steps.text, "20.0 dB");
    assert.ok(Math.abs(steps.offsets[0] - 103.67) < 0.02);
    // The target offset is 0: each frame keeps 85 percent of the remaining offset.
    for (let i = 1; i < steps.offsets.length; i++)
        assert.ok(Math.abs(steps.offsets[i] - steps.offsets[i - 1] * 0.85) < 1e-6, `frame ${i}: ${steps.offsets}`);
    await waitForArc(page, "knee", 1);
    await page.close();
});

test("a 200 px drag covers the whole range and every move sends a value", async () => {
    const { page } = await browser.open();
    await setNormalised(page, "threshold", 0);
    const start = await centre(page, "#threshold-knob .knob-visual");
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    // Downwards first: the value stays at the minimum, then 200 px upwards reach the maximum.
    await page.mouse.move(start.x, start.y + 250, { steps: 5 });
    await page.mouse.move(start.x, start.y + 50, { steps: 20 });
    await settle(page);
    assert.equal(await valueText(page, "threshold"), "0.0 dB");
    const before = (await sliderValues(page, "threshold")).length;
    await page.mouse.move(start.x, start.y + 20, { steps: 3 });
    await page.mouse.move(start.x + 30, start.y + 20, { steps: 2 });   // no vertical movement, still sends
    await page.mouse.up();
    await page.mouse.move(start.x, start.y - 10, { steps: 2 });        // after mouse up nothing is sent
    await settle(page);
    const values = await sliderValues(page, "threshold");
    assert.equal(values.length, before + 5);
    assert.deepEqual(values.slice(before), [0, 0, 0, 0, 0]);
    assert.equal(values[before - 21], -60);   // the last move downwards
    assert.equal(await page.evaluate(() => window.nativeDouble.realValue("threshold")), 0);
    await page.close();
});

test("a drag moves other knobs not at all and stops at the minimum going down", async () => {
    const { page } = await browser.open();
    const start = await centre(page, "#release-knob .knob-visual");
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y + 40, { steps: 4 });   // 0.2 of the range down from 100 ms
    await page.mouse.up();
    await settle(page);
    assert.equal(await valueText(page, "release"), "10 ms");
    assert.equal(await valueText(page, "attack"), "10.0 ms");
    assert.deepEqual(await sliderValues(page, "attack_time"), []);
    await page.close();
});

test("wheel steps of 0.02 of the range, downwards unless the wheel moves up", async () => {
    const cases = [
        // parameter, prefix, normalised start, deltaX, deltaY, value sent, text after the report
        ["threshold", "threshold", null, 0, -100, -18.8, "-18.8 dB"],
        ["threshold", "threshold", null, 0, 3, -21.2, "-21.2 dB"],
        ["threshold", "threshold", null, 40, 0, -21.2, "-21.2 dB"],
        ["release_time", "release", null, 0, -1, 120, "120 ms"],
        ["output_gain", "output", 1, 0, -100, 24, "+24.0 dB"],
        ["ratio", "ratio", 0, 0, 100, 1, "1.0:1"],
    ];
    for (const [param, prefix, startAt, dx, dy, sent, text] of cases) {
        const { page } = await browser.open();
        if (startAt !== null)
            await setNormalised(page, param, startAt);
        // Registered after the page's own listener, so it sees whether scrolling was suppressed.
        await page.evaluate(() => document.addEventListener("wheel", (e) => { window.wheelPrevented = e.defaultPrevented; }));
        const at = await centre(page, `#${prefix}-knob`);
        await page.mouse.move(at.x, at.y);
        await page.mouse.wheel(dx, dy);
        await settle(page);
        const values = await sliderValues(page, param);
        assert.equal(values.length, 1, `${param} ${dx},${dy}`);
        assert.ok(Math.abs(values[0] - sent) < 1e-5, `${param} sent ${values[0]}`);
        assert.equal(await valueText(page, prefix), text);
        assert.equal(await page.evaluate(() => window.wheelPrevented), true);
        await page.close();
    }
});

test("double click returns each knob to its default", async () => {
    const { page } = await browser.open();
    for (const [param] of KNOBS)
        await setNormalised(page, param, 1);
    for (const [param, prefix, atDefault, , , real] of KNOBS) {
        await page.dblclick(`#${prefix}-knob`);
        await settle(page);
        assert.equal(await valueText(page, prefix), atDefault, param);
        assert.ok(Math.abs(await page.evaluate((p) => window.nativeDouble.realValue(p), param) - real) < 1e-4, param);
    }
    await page.close();
});

test("the display moves only on the relay's report", async () => {
    const { page } = await browser.open();
    await waitForArc(page, "threshold", 2 / 3);
    await page.evaluate(() => { window.nativeDouble.holdReports = true; });
    const arcBefore = await arcOffset(page, "threshold");
    const at = await centre(page, "#threshold-knob");
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -100);
    await page.dblclick("#ratio-knob");
    await page.click("#auto-gain-toggle");
    await settle(page);
    // Sent, and the parameter changed, but nothing on the page moved.
    const sent = await sliderValues(page, "threshold");
    assert.equal(sent.length, 1);
    assert.ok(Math.abs(sent[0] - -18.8) < 1e-5);
    assert.equal(await valueText(page, "threshold"), "-20.0 dB");
    assert.equal(await arcOffset(page, "threshold"), arcBefore);
    assert.equal(await page.locator("#auto-gain-toggle").textContent(), "OFF");
    await page.evaluate(() => window.nativeDouble.releaseReports());
    await settle(page);
    assert.equal(await valueText(page, "threshold"), "-18.8 dB");
    assert.equal(await page.locator("#auto-gain-toggle").textContent(), "ON");
    await page.close();
});

test("with no relay answering, no input changes the page", async () => {
    const { page } = await browser.open({ nativeConfig: { relaysSilent: true } });
    const snapshot = () => page.evaluate(() => ({
        texts: [...document.querySelectorAll(".value-display")].map((e) => e.textContent),
        arcs: [...document.querySelectorAll(".knob-vine")].map((e) => e.getAttribute("stroke-dashoffset")),
        toggle: document.getElementById("auto-gain-toggle").textContent,
    }));
    const before = await snapshot();
    const at = await centre(page, "#knee-knob .knob-visual");
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x, at.y - 60, { steps: 3 });
    await page.mouse.up();
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, -100);
    await page.dblclick("#attack-knob");
    await page.click("#auto-gain-toggle");
    await settle(page);
    assert.deepEqual(await snapshot(), before);
    assert.equal((await sliderValues(page, "knee")).length, 4);
    await page.close();
});

test("the switch sends the opposite state and shows the reported one", async () => {
    const { page } = await browser.open();
    const toggle = page.locator("#auto-gain-toggle");
    const look = async () => [await toggle.textContent(), await toggle.evaluate((e) => e.classList.contains("active"))];
    assert.deepEqual(await look(), ["OFF", false]);
    await toggle.click();
    await settle(page);
    assert.deepEqual(await look(), ["ON", true]);
    await toggle.click();
    await settle(page);
    assert.deepEqual(await look(), ["OFF", false]);
    const sent = (await posted(page, "__juce__toggleauto_gain")).map((m) => m.payload);
    assert.deepEqual(sent, [
        { eventType: "requestInitialUpdate" },
        { eventType: "valueChanged", value: true },
        { eventType: "valueChanged", value: false },
    ]);
    await setNormalised(page, "auto_gain", 1);          // e.g. host automation
    assert.deepEqual(await look(), ["ON", true]);
    const colours = await toggle.evaluate(async (e) => {
        await Promise.all(e.getAnimations().map((a) => a.finished));
        return [getComputedStyle(e).color, getComputedStyle(e).borderTopColor];
    });
    assert.deepEqual(colours, ["rgb(255, 255, 255)", "rgb(107, 142, 78)"]);
    await page.close();
});

test("changes made elsewhere move the knobs; the page sends nothing back", async () => {
    const { page } = await browser.open();
    await setNormalised(page, "knee", 0.5);
    await setNormalised(page, "attack_time", 0.25);
    assert.equal(await valueText(page, "knee"), "10.0 dB");
    assert.equal(await valueText(page, "attack"), "25.1 ms");
    await waitForArc(page, "knee", 0.5);
    assert.deepEqual(await sliderValues(page, "knee"), []);
    // No drag gestures ever: the page sends only initial-update requests and values.
    const types = new Set((await posted(page)).map((m) => m.payload.eventType).filter(Boolean));
    assert.deepEqual([...types].sort(), ["requestInitialUpdate"]);
    await page.close();
});
