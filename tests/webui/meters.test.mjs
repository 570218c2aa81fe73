import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { startBrowser, meterScript, setNormalised } from "./harness.mjs";

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

const W = 308;
const H = 240;
const GR_FILL = "rgba(201, 162, 123, 0.6)";
const CURVE_STROKE = "#6b8e4e";

const push = async (page, ...readings) => {
    await page.evaluate(meterScript(...readings));
};

// Pushes run as scripts between frames; one frame later everything pushed is drawn.
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));

const drawing = (page, canvasId) => page.evaluate((id) => window.canvasSpy.frame(id), canvasId);

const litClasses = (page, meterId) => page.evaluate((id) =>
    [...document.querySelectorAll(`#${id} .led-segment`)].map((s) =>
        ["active-low", "active-mid", "active-high"].find((c) => s.classList.contains(c)) || "-"), meterId);

const envelopeParts = (calls) => {
    // The envelope line is the only path stroked 2 px wide in green.
    const line = calls.filter((c) => (c.op === "moveTo" || c.op === "lineTo") && c.strokeStyle === CURVE_STROKE && c.lineWidth === 2);
    const bars = calls.filter((c) => c.op === "fillRect" && c.fillStyle === GR_FILL);
    const texts = calls.filter((c) => c.op === "fillText").map((c) => [c.args[0], c.args[1], c.args[2], c.font, c.fillStyle]);
    return { line, bars, texts };
};

test("LED segments light above -60 + 60 i / 14 dB in three colours", async () => {
    const { page } = await browser.open();
    const L = "active-low", M = "active-mid", X = "active-high", _ = "-";
    const cases = [
        [-60, [_, _, _, _, _, _, _, _, _, _, _, _, _, _]],
        [-59.9, [L, _, _, _, _, _, _, _, _, _, _, _, _, _]],
        [-30, [L, L, L, L, L, L, L, _, _, _, _, _, _, _]],
        [-29.9, [L, L, L, L, L, L, L, M, _, _, _, _, _, _]],
        [-8.5, [L, L, L, L, L, L, L, M, M, M, M, M, X, _]],
        [0, [L, L, L, L, L, L, L, M, M, M, M, M, X, X]],
        [6, [L, L, L, L, L, L, L, M, M, M, M, M, X, X]],
        [-90, [_, _, _, _, _, _, _, _, _, _, _, _, _, _]],
    ];
    for (const [level, expected] of cases) {
        // Input and output are lit separately, from the first and second reading.
        await push(page, level, -60, 0, -60);
        await nextFrame(page);
        assert.deepEqual(await litClasses(page, "input-meter"), expected, `input ${level} dB`);
        assert.deepEqual(await litClasses(page, "output-meter"), Array(14).fill(_));
        await push(page, -60, level, 0, -60);
        await nextFrame(page);
        assert.deepEqual(await litClasses(page, "output-meter"), expected, `output ${level} dB`);
    }
    await push(page, -60, 0, 0, -60);
    await nextFrame(page);
    const colours = await page.evaluate(async () => {
        const segments = document.querySelectorAll("#output-meter .led-segment");
        await Promise.all([...segments].flatMap((s) => s.getAnimations().map((a) => a.finished)));
        return [0, 7, 12].map((i) => getComputedStyle(segments[i]).backgroundColor);
    });
    assert.deepEqual(colours, ["rgb(139, 168, 112)", "rgb(107, 142, 78)", "rgb(201, 162, 123)"]);
    await page.close();
});

test("before any push the envelope view holds only its labels, the line and GR: 0.0 dB", async () => {
    const { page } = await browser.open();
    await nextFrame(page);
    const calls = await drawing(page, "envelopeCanvas");
    const { line, bars, texts } = envelopeParts(calls);
    assert.deepEqual([line.length, bars.length], [0, 0]);
    assert.deepEqual(texts, [
        ["GR: 0.0 dB", 10, 215, "11px Garamond, serif", "#3c2f2f"],
        ["Envelope", 10, 15, "9px Garamond, serif", "#5c4033"],
        ["Gain Reduction", 10, 155, "9px Garamond, serif", "#5c4033"],
    ]);
    const divider = calls.filter((c) => c.lineWidth === 1 && (c.op === "moveTo" || c.op === "lineTo")).map((c) => [c.op, ...c.args]);
    assert.deepEqual(divider, [["moveTo", 0, 130], ["lineTo", 308, 130]]);
    assert.equal(await litClasses(page, "input-meter").then((l) => l.filter((c) => c !== "-").length), 0);
    await page.close();
});

test("gain-reduction text", async () => {
    const { page } = await browser.open();
    const cases = [[0, "GR: 0.0 dB"], [0.04, "GR: -0.0 dB"], [0.05, "GR: -0.1 dB"], [12.345679, "GR: -12.3 dB"], [40, "GR: -40.0 dB"]];
    for (const [gr, text] of cases) {
        await push(page, -10, -12, gr, -15);
        await nextFrame(page);
        assert.equal(envelopeParts(await drawing(page, "envelopeCanvas")).texts[0][0], text, String(gr));
    }
    await page.close();
});

test("history rings after 1, 2 and 305 pushes", async () => {
    const { page } = await browser.open();
    // Push k (from 1) carries envelope -60 + k mod 61 and gain reduction k mod 31.
    const envelopeOf = (k) => -60 + (k % 61);
    const grOf = (k) => k % 31;
    const pushUpTo = async (from, to) => page.evaluate(([a, b]) => {
        for (let k = a; k <= b; k++)
            updateMeters(-20, -25, k % 31, -60 + (k % 61));
    }, [from, to]);

    const yOf = (reading) => H / 2 - ((reading + 60) / 60) * (H / 2 - 20);
    const cases = [
        // pushes so far, readings held, oldest push held
        [1, 1, 1],
        [2, 2, 1],
        [305, 300, 6],
    ];
    let pushed = 0;
    for (const [total, held, oldest] of cases) {
        await pushUpTo(pushed + 1, total);
        pushed = total;
        await nextFrame(page);
        const { line, bars } = envelopeParts(await drawing(page, "envelopeCanvas"));
        assert.equal(bars.length, held, `bars after ${total}`);
        assert.equal(line.length, held > 1 ? held : 0, `line points after ${total}`);
        for (const i of [0, held - 1]) {
            const k = oldest + i;
            assert.deepEqual(bars[i].args.map((v) => Math.round(v * 1e6) / 1e6),
                [i * W / 300, 140, W / 300, Math.round(grOf(k) / 30 * 80 * 1e6) / 1e6].map((v) => Math.round(v * 1e6) / 1e6),
                `bar ${i} after ${total}`);
            if (held > 1) {
                assert.equal(line[i].op, i === 0 ? "moveTo" : "lineTo");
                assert.ok(Math.abs(line[i].args[0] - i / 300 * W) < 1e-9);
                assert.ok(Math.abs(line[i].args[1] - yOf(envelopeOf(k))) < 1e-4, `point ${i} after ${total}`);
            }
        }
    }
    // The newest reading sits at 299/300 of the width once the ring is full.
    const { line } = envelopeParts(await drawing(page, "envelopeCanvas"));
    assert.ok(Math.abs(line[299].args[0] - 299 / 300 * W) < 1e-9);
    await page.close();
});

test("pushes made before the document has loaded are kept and shown", async () => {
    const { page } = await browser.open({
        // Runs before the page's own start-up, once the page's script has been evaluated.
        beforeLoad: () => document.addEventListener("DOMContentLoaded", () => {
            window.updateMeters(-6, -60, 3, -30);
            window.updateMeters(-6, -60, 4, -20);
        }),
    });
    await nextFrame(page);
    const { line, bars, texts } = envelopeParts(await drawing(page, "envelopeCanvas"));
    assert.deepEqual([line.length, bars.length, texts[0][0]], [2, 2, "GR: -4.0 dB"]);
    assert.equal((await litClasses(page, "input-meter")).filter((c) => c !== "-").length, 13);
    await page.close();
});

test("the meter script's readings arrive in order and are drawn on the next frame", async () => {
    const { page } = await browser.open();
    await push(page, -12.5, -30, 6, -20);
    await nextFrame(page);
    const { line, bars, texts } = envelopeParts(await drawing(page, "envelopeCanvas"));
    assert.equal(texts[0][0], "GR: -6.0 dB");
    assert.equal(bars[0].args[3], 6 / 30 * 80);
    assert.equal(line.length, 0);
    assert.equal((await litClasses(page, "input-meter")).filter((c) => c !== "-").length, 12);
    assert.equal((await litClasses(page, "output-meter")).filter((c) => c !== "-").length, 7);
    await page.close();
});

const curvePoints = async (page) => {
    const calls = await drawing(page, "transferCurveCanvas");
    return calls.filter((c) => (c.op === "moveTo" || c.op === "lineTo") && c.lineWidth === 3.5 && c.strokeStyle === CURVE_STROKE)
        .map((c) => c.args);
};

test("transfer curve: the diagonal at ratio 1, a hard bend at -20 dB for 4:1 and no knee", async () => {
    const { page } = await browser.open();
    await setNormalised(page, "ratio", 0);
    let points = await curvePoints(page);
    assert.equal(points.length, 210);
    points.forEach(([x, y], i) => {
        assert.equal(x, i);
        assert.ok(Math.abs(y - (240 - x * 240 / 210)) < 1e-9, `diagonal at ${x}`);
    });

    await setNormalised(page, "threshold", 40 / 60);
    await setNormalised(page, "ratio", 3 / 19);
    await setNormalised(page, "knee", 0);
    points = await curvePoints(page);
    assert.equal(points.length, 210);
    const yFor = (out) => 240 - ((out + 60) / 60) * 240;
    const cases = [
        // column, output in dB
        [0, -60],
        [70, -40],
        [139, 139 / 210 * 60 - 60],
        [140, -20],                                    // input exactly at the threshold
        [175, -20 + (175 / 210 * 60 - 40) / 4],
        [209, -20 + (209 / 210 * 60 - 40) / 4],        // just below 0 dB in: about -15 dB out
    ];
    for (const [x, out] of cases)
        assert.ok(Math.abs(points[x][1] - yFor(out)) < 1e-6, `column ${x}: ${points[x][1]} vs ${yFor(out)}`);
    assert.ok(Math.abs(yFor(-15.07) - points[209][1]) < 0.05);
    assert.ok(points.every(([, y]) => Number.isFinite(y)));
    await page.close();
});

test("transfer curve: a soft knee follows the processor's quadratic", async () => {
    const { page } = await browser.open();
    await setNormalised(page, "threshold", 40 / 60);    // -20 dB
    await setNormalised(page, "ratio", 3 / 19);         // 4:1
    await setNormalised(page, "knee", 0.5);             // 10 dB
    const points = await curvePoints(page);
    const input = (x) => x / 210 * 60 - 60;
    for (const x of [105, 123, 140, 157, 158]) {
        const I = input(x);
        let out;
        if (I < -25) out = I;
        else if (I > -15) out = -20 + (I + 20) / 4;
        else out = I - 0.75 * (I + 25) ** 2 / 20;
        assert.ok(Math.abs(points[x][1] - (240 - ((out + 60) / 60) * 240)) < 1e-6, `column ${x}`);
    }
    await page.close();
});

test("only threshold, ratio and knee redraw the transfer curve", async () => {
    const { page } = await browser.open();
    const clears = () => page.evaluate(() => window.canvasSpy.clears("transferCurveCanvas"));
    const before = await clears();
    await setNormalised(page, "output_gain", 0.9);
    await setNormalised(page, "attack_time", 0.9);
    await setNormalised(page, "release_time", 0.9);
    await setNormalised(page, "auto_gain", 1);
    await push(page, -3, -6, 9, -4);
    await nextFrame(page);
    assert.equal(await clears(), before);
    for (const [param, n] of [["threshold", 0.5], ["ratio", 0.5], ["knee", 0.1]]) {
        const was = await clears();
        await setNormalised(page, param, n);
        assert.equal(await clears(), was + 1, param);
    }
    // Grid: four quarters each way, drawn over the full canvas.
    const grid = (await drawing(page, "transferCurveCanvas")).filter((c) => c.lineWidth === 1 && c.op !== "beginPath" && c.op !== "stroke");
    assert.equal(grid.length, 20);
    assert.deepEqual(grid.slice(0, 4).map((c) => [c.op, ...c.args]),
        [["moveTo", 0, 0], ["lineTo", 0, 240], ["moveTo", 0, 0], ["lineTo", 210, 0]]);
    assert.deepEqual(grid.slice(4, 8).map((c) => c.args[0]), [52.5, 52.5, 0, 210]);
    await page.close();
});
